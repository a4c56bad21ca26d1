#pragma once
// Known answers of the display geometry, checked by the built-in self-test and the
// unit tests alike.
#include "zu/image/image_geometry.h"
#include "zu/image/image_image.h"

namespace zu {

struct imagegeometrycase_t {
  u32 image_width, image_height;
  f32 display_width, display_height;
  orientation_t orientation;
  rect_t image_ssrect;
};

struct loupescalecase_t {
  f32 loupe_width, loupe_height;
  u32 image_width, image_height;
  orientation_t orientation;
  int scale;
  int clamped_scale;
};

struct loupeuvcase_t {
  f32 loupe_width, loupe_height;
  orientation_t orientation;
  f32 u, v;
  int scale;
  rect_t loupe_uvrect;  // of a 400 x 300 image
};

struct loupeprojectcase_t {
  rect_t image_ssrect;
  orientation_t orientation;
  rect_t loupe_uvrect;
  rect_t loupe_ssrect;  // of a 400 x 300 image
};

struct geometrycases_t {
  const imagegeometrycase_t* image_geometry;
  u32 num_image_geometry;
  const loupescalecase_t* loupe_scale;
  u32 num_loupe_scale;
  const loupeuvcase_t* loupe_uv;
  u32 num_loupe_uv;
  const loupeprojectcase_t* loupe_project;
  u32 num_loupe_project;
};

const geometrycases_t& scene_geometry_cases();

}  // namespace zu
