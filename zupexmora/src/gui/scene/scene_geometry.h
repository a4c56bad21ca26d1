#pragma once
// Display geometry: an image fitted into a rectangle of the view, the loupe (a
// magnified window onto part of the image) and its scale rules, and the mapping
// between the displayed image and its stored texture under the eight orientations.
// Rectangle names carry their space: _lsrect the image's own pixels (never
// rotated), _ssrect screen pixels of the view, _uvrect texture space (0..1 of the
// stored texture). All pure; broken inputs are reported and the work goes on.
#include "zu/image/image_geometry.h"
#include "zu/image/image_image.h"

namespace zu {

struct gridphoto_t;

constexpr int LOUPE_MinScale = 20;
constexpr int LOUPE_MaxScale = 400;

int clamp_loupe_scale(int scale);
rect_t surface_rect(const imageinfo_t& info);
void compute_image_geometry(const imageinfo_t& info, const rect_t& image_lsrect, const rect_t& display_ssrect,
                            rect_t& image_ssrect, rect_t& image_uvrect);
int clamp_loupe_scale_to_image(const imageinfo_t& info, const rect_t& loupe_ssrect, int scale, bool clamp);
void compute_loupe_uvrect(const imageinfo_t& info, const rect_t& loupe_ssrect, f32 u, f32 v, int scale,
                          rect_t& loupe_uvrect);
void project_loupe_uvrect(const imageinfo_t& info, const rect_t& image_ssrect, const rect_t& loupe_uvrect,
                          rect_t& loupe_ssrect);
int loupe_scale_fit_width(const imageinfo_t& info, const rect_t& rect);
int loupe_scale_up(int scale);
int loupe_scale_down(int scale);
int loupe_scale_zoom(int scale, f32 amount);
int loupe_scale_zoom_coarse(int scale, f32 amount);

// The texture point (u, v) shown at fractions (x, y) of the displayed image, and back.
vec2_t orientation_map_point(const vec2_t& displayed, orientation_t o);
vec2_t orientation_unmap_point(const vec2_t& texture, orientation_t o);
// A movement on the displayed image as a movement in texture space.
void orientation_map_vec2(vec2_t& out, const vec2_t& delta, orientation_t o);

// How a photo is shown: its EXIF orientation and its camera's mounting orientation,
// each when the display applies it.
orientation_t scene_photo_orientation(const gridphoto_t* photo, bool apply_photo_rotation,
                                      bool apply_camera_rotation);
// The same with the texture's own orientation in place of the EXIF one, when valid.
orientation_t scene_texture_orientation(const imageinfo_t& info, const gridphoto_t* photo,
                                        bool apply_photo_rotation, bool apply_camera_rotation);
bool scene_photo_is_portrait(const gridphoto_t* photo, bool apply_photo_rotation, bool apply_camera_rotation);

// Where a grid's inner lines fall along one axis from `from` to `to` split into
// `cells`: at from + k x step for k = 1 .. count, step the cell size to whole
// pixels, the last cell taking the rest. Lines that would fall on or past `to`
// (more cells than pixels) are not counted.
struct scenegridaxis_t {
  f32 from, step;
  u32 count;
};
scenegridaxis_t scene_grid_axis(f32 from, f32 to, u32 cells);

// The Preview's quick loupe scale for an image shown in `area`: 100 %, or the
// larger scale at which the image would fill the area's width or height, kept
// in the loupe's range.
int quick_loupe_scale(const imageinfo_t& info, const rect_t& area);

}  // namespace zu
