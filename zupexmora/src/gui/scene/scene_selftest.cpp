// The "Scene" cases of the built-in self-test (`--test`): the display geometry
// against its known answers. Each failed check prints its line and marks the case
// failed; the case goes on with its remaining rows.
#include <cstdio>

#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_geometry_cases.h"
#include "gui/scene/scene_selftest.h"
#include "zu/app/app_selftest.h"

namespace zu {
namespace {

// Check numbers are fixed: they name the check in the printed line.
void selftest_check(bool ok, const char* test, int number, const char* expression) {
  // A check that holds prints nothing, so output from here means a failure.
  if (ok) return;
  std::printf("ERROR: (%s:%d) ASSERT_TRUE: %s\n", test, number, expression);
  // Flushed at once, so the line is not lost in the buffer if a later check ends the process.
  std::fflush(stdout);
  test_fail();
}

// Only size and orientation vary between the rows; the pixel format is the same for all of them.
imageinfo_t info_of(u32 width, u32 height, orientation_t o) {
  imageinfo_t info;
  imageinfo_set(info, width, height, PIXELFORMAT_RGBA_8888, o);
  return info;
}

void test_surface_rect() {
  // The bound is inclusive, so ORIENTATION_Unknown is checked too. The expected rect stays 400 x
  // 300 even for orientations that swap the sides: the surface is measured in the image's own
  // axes, before any turn.
  for (u32 o = 0; o <= ORIENTATION_Unknown; ++o) {
    const rect_t rect = surface_rect(info_of(400, 300, orientation_t(o)));
    selftest_check(rect_eq(rect, rect_make(0, 0, 400, 300)), "SceneSurfaceRect", 40, "rect_eq(rect, p.rect)");
  }
}

void test_compute_image_geometry() {
  const geometrycases_t& cases = scene_geometry_cases();
  for (u32 i = 0; i < cases.num_image_geometry; ++i) {
    const imagegeometrycase_t& p = cases.image_geometry[i];
    const imageinfo_t info = info_of(p.image_width, p.image_height, p.orientation);
    rect_t image_ssrect, image_uvrect;
    compute_image_geometry(info, surface_rect(info), rect_make(0, 0, p.display_width, p.display_height),
                           image_ssrect, image_uvrect);
    selftest_check(rect_eq(image_ssrect, p.image_ssrect), "SceneComputeImageGeometry", 105,
                   "rect_eq(image_ssrect, p.image_ssrect)");
    // The whole surface goes in as the source, so each row expects the full 0 to 1 range, whatever
    // the fit or the turn.
    selftest_check(rect_eq(image_uvrect, rect_make(0, 0, 1, 1)), "SceneComputeImageGeometry", 106,
                   "rect_eq(image_uvrect, p.image_uvrect)");
  }
}

void test_clamp_loupe_scale() {
  // Paired by index, five of each. The limits are tested on both sides: 400 and 20 pass unchanged,
  // 401 drops to 400 and 19 rises to 20.
  const int in[] = {100, 400, 401, 20, 19}, out[] = {100, 400, 400, 20, 20};
  for (int i = 0; i < 5; ++i) {
    const int clamped_scale = clamp_loupe_scale(in[i]);
    selftest_check(clamped_scale == out[i], "SceneClampLoupeScale", 163, "clamped_scale == p.clamped_scale");
  }
  // The second half clamps against an image and a loupe size. Its check number, 166 against 163
  // above, tells which half failed, as the printed expression is the same.
  const geometrycases_t& cases = scene_geometry_cases();
  for (u32 i = 0; i < cases.num_loupe_scale; ++i) {
    const loupescalecase_t& p = cases.loupe_scale[i];
    const imageinfo_t info = info_of(p.image_width, p.image_height, p.orientation);
    const int clamped_scale =
        clamp_loupe_scale_to_image(info, rect_make(0, 0, p.loupe_width, p.loupe_height), p.scale, true);
    selftest_check(clamped_scale == p.clamped_scale, "SceneClampLoupeScale", 166, "clamped_scale == p.clamped_scale");
  }
}

void test_project_loupe_uvrect() {
  const geometrycases_t& cases = scene_geometry_cases();
  for (u32 i = 0; i < cases.num_loupe_project; ++i) {
    const loupeprojectcase_t& p = cases.loupe_project[i];
    rect_t loupe_ssrect;
    // The image is always 400 x 300, so a row varies only the orientation, the rect on screen and
    // the loupe's uv.
    project_loupe_uvrect(info_of(400, 300, p.orientation), p.image_ssrect, p.loupe_uvrect, loupe_ssrect);
    selftest_check(rect_eq(loupe_ssrect, p.loupe_ssrect), "SceneProjectLoupeUVRect", 240,
                   "rect_eq(loupe_ssrect, p.loupe_ssrect)");
  }
}

void test_compute_loupe_uvrect() {
  const geometrycases_t& cases = scene_geometry_cases();
  for (u32 i = 0; i < cases.num_loupe_uv; ++i) {
    const loupeuvcase_t& p = cases.loupe_uv[i];
    rect_t loupe_uvrect;
    // Here the loupe starts at the origin and only its size matters; u and v say where on the
    // image it looks.
    compute_loupe_uvrect(info_of(400, 300, p.orientation), rect_make(0, 0, p.loupe_width, p.loupe_height), p.u,
                         p.v, p.scale, loupe_uvrect);
    selftest_check(rect_eq(loupe_uvrect, p.loupe_uvrect), "SceneComputeLoupeUVRect", 343,
                   "rect_eq(loupe_uvrect, p.loupe_uvrect)");
  }
}

}  // namespace

// The group and the case name joined give the name a failed check prints: "Scene" and
// "SurfaceRect" make "SceneSurfaceRect". Keep the two in step when renaming a case.
void scene_selftest_register() {
  selftest_register("Scene", "SurfaceRect", test_surface_rect);
  selftest_register("Scene", "ComputeImageGeometry", test_compute_image_geometry);
  selftest_register("Scene", "ClampLoupeScale", test_clamp_loupe_scale);
  selftest_register("Scene", "ProjectLoupeUVRect", test_project_loupe_uvrect);
  selftest_register("Scene", "ComputeLoupeUVRect", test_compute_loupe_uvrect);
}

}  // namespace zu
