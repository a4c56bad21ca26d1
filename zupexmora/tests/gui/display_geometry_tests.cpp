// Display geometry: the known-answer tables, loupe scale steps, the orientation
// table's deltas and corners, grid lines and the drawing commands.
#include <imgui.h>

#include <string>

#include "gui/gpu/gpu_view.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_geometry_cases.h"
#include "gui/scene/scene_selftest.h"
#include "zu/app/app_selftest.h"
#include "zu/camera/camera_photo.h"
#include "zu/grid/grid_records.h"
#include "zu_test.h"

namespace zu::test {
namespace {

// Checks the display's layout arithmetic without a GPU. Pure functions are compared with tables of
// inputs and expected results, some shared with the application's own self test and some written
// here. Where only the drawing call shows the answer, a test opens a throwaway ImGui context,
// draws into a window and reads back the recorded vertices or commands, so nothing is rendered.
// Such a context needs a display size and a built font atlas before its first frame, and is
// destroyed at the test's end. Image descriptions carry only size, format and orientation, no
// pixels.
imageinfo_t info_of(u32 width, u32 height, orientation_t o) {
  imageinfo_t info;
  imageinfo_set(info, width, height, PIXELFORMAT_RGB_888, o);
  return info;
}

// Used only in failure messages; std::to_string prints six decimals, so two rectangles that differ
// by less look the same there.
std::string text(const rect_t& r) {
  return "(" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + ", " + std::to_string(r.max.x) + ", " +
         std::to_string(r.max.y) + ")";
}

using DisplayGeometryTest = CoreTest;

TEST_F(DisplayGeometryTest, FittingAndLoupeRectanglesMatchTheirKnownAnswers) {
  const geometrycases_t& cases = scene_geometry_cases();
  for (u32 i = 0; i < cases.num_image_geometry; ++i) {
    const imagegeometrycase_t& p = cases.image_geometry[i];
    const imageinfo_t info = info_of(p.image_width, p.image_height, p.orientation);
    rect_t ss, uv;
    compute_image_geometry(info, surface_rect(info), rect_make(0, 0, p.display_width, p.display_height), ss, uv);
    EXPECT_TRUE(rect_eq(ss, p.image_ssrect)) << "row " << i << ": " << text(ss);
    // Fitting changes only the screen rectangle: every row, turned or not, keeps the whole
    // texture.
    EXPECT_TRUE(rect_eq(uv, rect_make(0, 0, 1, 1)));
  }
  for (u32 i = 0; i < cases.num_loupe_scale; ++i) {
    const loupescalecase_t& p = cases.loupe_scale[i];
    EXPECT_EQ(clamp_loupe_scale_to_image(info_of(p.image_width, p.image_height, p.orientation),
                                         rect_make(0, 0, p.loupe_width, p.loupe_height), p.scale, true),
              p.clamped_scale)
        << "row " << i;
  }
  // The rows of this table and the next hold no image size; their answers belong to the 400 x 300
  // image built here, so changing it invalidates both tables.
  for (u32 i = 0; i < cases.num_loupe_uv; ++i) {
    const loupeuvcase_t& p = cases.loupe_uv[i];
    rect_t uv;
    compute_loupe_uvrect(info_of(400, 300, p.orientation), rect_make(0, 0, p.loupe_width, p.loupe_height), p.u, p.v,
                         p.scale, uv);
    EXPECT_TRUE(rect_eq(uv, p.loupe_uvrect)) << "row " << i << ": " << text(uv);
  }
  for (u32 i = 0; i < cases.num_loupe_project; ++i) {
    const loupeprojectcase_t& p = cases.loupe_project[i];
    rect_t ss;
    project_loupe_uvrect(info_of(400, 300, p.orientation), p.image_ssrect, p.loupe_uvrect, ss);
    EXPECT_TRUE(rect_eq(ss, p.loupe_ssrect)) << "row " << i << ": " << text(ss);
  }
  // The surface keeps its stored 400 x 300 even for quarter turns, so swapping width and height is
  // left to the code that fits or draws. The loop includes ORIENTATION_Unknown.
  for (u32 o = 0; o <= ORIENTATION_Unknown; ++o)
    EXPECT_TRUE(rect_eq(surface_rect(info_of(400, 300, orientation_t(o))), rect_make(0, 0, 400, 300)));
}

TEST_F(DisplayGeometryTest, TheSceneSelfTestPassesItsFiveCasesInOrder) {
  // The registry is shared, and the output is compared whole, so cases registered earlier would
  // add lines. The second clear keeps these cases out of later runs.
  selftest_clear();
  scene_selftest_register();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(selftest_run(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "passed: SceneSurfaceRect\npassed: SceneComputeImageGeometry\npassed: SceneClampLoupeScale\n"
            "passed: SceneProjectLoupeUVRect\npassed: SceneComputeLoupeUVRect\n");
  selftest_clear();
}

TEST_F(DisplayGeometryTest, LoupeScalesStepZoomAndStayInRange) {
  // Steps are 10 wide up to 100 and 50 wide above it. A scale between steps goes to its neighbour
  // on that side, 125 to 150 or 100; the ends 20 and 400 hold, and 19, below the range, becomes 20
  // either way.
  struct stepcase_t {
    int scale, up, down;
  } steps[] = {{95, 100, 90}, {100, 150, 90}, {125, 150, 100}, {400, 400, 350},
               {101, 150, 100}, {150, 200, 100}, {20, 30, 20},   {19, 20, 20}};
  for (const stepcase_t& c : steps) {
    EXPECT_EQ(loupe_scale_up(c.scale), c.up) << c.scale;
    EXPECT_EQ(loupe_scale_down(c.scale), c.down) << c.scale;
  }
  EXPECT_EQ(loupe_scale_zoom_coarse(100, 1), 110);
  // The amount is a percentage of the current scale, not points: 30 less 50% is 15, raised to 20;
  // 300 plus 50% is 450, cut to 400; 101 plus 0.5% is 101.505, giving 102.
  EXPECT_EQ(loupe_scale_zoom(100, -50), 50);
  EXPECT_EQ(loupe_scale_zoom(30, -50), 20);
  EXPECT_EQ(loupe_scale_zoom(300, 50), 400);
  EXPECT_EQ(loupe_scale_zoom(101, 0.5f), 102);  // to the nearest
  EXPECT_EQ(loupe_scale_fit_width(info_of(400, 300, ORIENTATION_None), rect_make(0, 0, 200, 10)), 50);
  // A quarter turn makes the shown width 300, and 200 / 300 is 66.67%, truncated to 66. The
  // loupe's height of 10 plays no part.
  EXPECT_EQ(loupe_scale_fit_width(info_of(400, 300, ORIENTATION_Rotate90), rect_make(0, 0, 200, 10)), 66);
  // The quick loupe's scale follows the Preview area, not the loupe square.
  struct quickcase_t {
    // The larger of the two area-to-image ratios wins, rounded and then kept within 100 to 400.
    // For 900 x 800 over 400 x 300 the ratios are 2.25 and 2.667, so the scale is 267.
    u32 width, height;
    orientation_t o;
    f32 area_w, area_h;
    int scale;
  } const quick[] = {
      {400, 300, ORIENTATION_None, 1500, 800, 375},      // fills the area's width
      {400, 300, ORIENTATION_None, 600, 1500, 400},      // its height, past the range
      {400, 300, ORIENTATION_None, 900, 800, 267},       //
      {400, 300, ORIENTATION_Rotate90, 900, 800, 300},   // shown 300 x 400: fills the width
      {4000, 3000, ORIENTATION_None, 1500, 800, 100},    // larger than the area
      {40, 30, ORIENTATION_None, 1500, 800, 400},        // tiny: the range's top, no report
  };
  for (const quickcase_t& c : quick)
    EXPECT_EQ(quick_loupe_scale(info_of(c.width, c.height, c.o), rect_make(0, 0, c.area_w, c.area_h)), c.scale)
        << c.width << " x " << c.height << " in " << c.area_w << " x " << c.area_h;
  // A loupe more than four times the image cannot be clamped into range: reported.
  allow_asserts();
  // At 400% a 200 pixel loupe still spans 50 image pixels of the 40 there are: (100 / 400) * (200
  // / 40) is 1.25, over the limit of 1. The top of the range is returned all the same.
  EXPECT_EQ(clamp_loupe_scale_to_image(info_of(40, 30, ORIENTATION_None), rect_make(0, 0, 200, 100), 100, true), 400);
  // Matches the source text of the asserted expression, so rewording or renaming it there means
  // changing this string too.
  EXPECT_NE(last_assert().find("((100.0f / clamped_scale) * u_ratio) <= 1.0f"), std::string::npos);
}

// The orientation table: where a displayed movement goes in the texture, and which
// texture corner each displayed corner shows (TL, TR, BR, BL of the uv rectangle).
TEST_F(DisplayGeometryTest, EachOrientationMovesAndCornersAsItsTableSays) {
  // The values index corner_uv and follow the order of the drawn vertices, clockwise from the top
  // left; all three must stay in step.
  enum corner_t { TL, TR, BR, BL };
  struct orientcase_t {
    orientation_t o;
    // Deltas and corners describe the same turn and can be checked against each other. Under
    // Rotate90 the displayed top left shows BL and the top right shows TL, so moving right climbs
    // the texture: (0, -1).
    f32 dx_u, dx_v, dy_u, dy_v;  // the texture movement of (1, 0) and of (0, 1)
    corner_t corners[4];
  } cases[] = {
      {ORIENTATION_None, 1, 0, 0, 1, {TL, TR, BR, BL}},
      {ORIENTATION_Rotate270, 0, 1, -1, 0, {TR, BR, BL, TL}},
      {ORIENTATION_Rotate180, -1, 0, 0, -1, {BR, BL, TL, TR}},
      {ORIENTATION_Rotate90, 0, -1, 1, 0, {BL, TL, TR, BR}},
      {ORIENTATION_FlipY, 1, 0, 0, -1, {BL, BR, TR, TL}},
      {ORIENTATION_InverseTranspose, 0, -1, -1, 0, {BR, TR, TL, BL}},
      {ORIENTATION_FlipX, -1, 0, 0, 1, {TR, TL, BL, BR}},
      {ORIENTATION_Transpose, 0, 1, 1, 0, {TL, BL, BR, TR}},
      {ORIENTATION_Unknown, 1, 0, 0, 1, {TL, TR, BR, BL}},
  };
  // The v range is off centre on purpose of the check: mirroring about the whole texture would
  // turn 0.5..1 into 0.5..0, which differs from swapping the rectangle's own edges.
  const rect_t uvrect = rect_make(0.25f, 0.5f, 0.75f, 1.0f);
  const vec2_t corner_uv[4] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(200, 200);
  unsigned char* pixels;
  int w, h;
  // Called for its side effect: it builds the font atlas, without which NewFrame asserts. The
  // returned pixels are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  for (const orientcase_t& c : cases) {
    SCOPED_TRACE(c.o);
    vec2_t d;
    orientation_map_vec2(d, vec2_make(1, 0), c.o);
    EXPECT_EQ(d.x, c.dx_u);
    EXPECT_EQ(d.y, c.dx_v);
    orientation_map_vec2(d, vec2_make(0, 1), c.o);
    EXPECT_EQ(d.x, c.dy_u);
    EXPECT_EQ(d.y, c.dy_v);
    // Unequal coordinates away from the middle make a swap or mirror that is not undone visible in
    // the round trip.
    const vec2_t t = orientation_map_point(vec2_make(0.3f, 0.8f), c.o);
    const vec2_t back = orientation_unmap_point(t, c.o);
    EXPECT_FLOAT_EQ(back.x, 0.3f);
    EXPECT_FLOAT_EQ(back.y, 0.8f);

    ImGui::NewFrame();
    ImGui::Begin("image");
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Begin may already have put the window's own background and frame in this list, so the
    // image's vertices are counted from here.
    const int first = list->VtxBuffer.Size;
    scene_draw_image(nullptr, rect_make(10.4f, 20, 50, 60.6f), uvrect, c.o, colour_make(1, 1, 1, 1));
    // Stops the test here if the quad is missing, because the lines below read four vertices
    // through a raw pointer.
    ASSERT_EQ(list->VtxBuffer.Size - first, 4);
    const ImDrawVert* v = list->VtxBuffer.Data + first;
    EXPECT_EQ(v[0].pos.x, 10.0f);  // rounded to whole pixels
    EXPECT_EQ(v[2].pos.y, 61.0f);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(v[k].uv.x, corner_uv[c.corners[k]].x) << "corner " << k;
      EXPECT_FLOAT_EQ(v[k].uv.y, corner_uv[c.corners[k]].y) << "corner " << k;
    }
    ImGui::End();
    ImGui::EndFrame();
  }
  ImGui::DestroyContext(ctx);
}

TEST_F(DisplayGeometryTest, GridLinesSitAtWholePixelStepsAndCommandsCarryTheirArgument) {
  struct axiscase_t {
    f32 from, to;
    u32 cells;
    // The step is the span over the cells, rounded to a whole pixel: 100 / 3 gives 33, 500 / 1000
    // gives 1, and 400 / 1000 gives 0, which means no lines.
    f32 step;
    // Inner lines only, so at most one fewer than the cells, and fewer still when rounding up
    // would carry lines to the far edge.
    u32 count;
  } const axes[] = {
      {10, 110, 3, 33, 2},       // lines at 43 and 76, the last cell takes the rest
      {0, 50, 2, 25, 1},         //
      {0, 100, 1, 0, 0},         // one cell: the outline only
      {0, 2000, 1000, 2, 999},   // every line of the form's largest grid
      {0, 500, 1000, 1, 499},    // more cells than pixels: none past the far edge
      {0, 400, 1000, 0, 0},      // cells under half a pixel: all on the outline
  };
  for (const axiscase_t& c : axes) {
    SCOPED_TRACE(::testing::Message() << c.to << " / " << c.cells);
    const scenegridaxis_t a = scene_grid_axis(c.from, c.to, c.cells);
    EXPECT_EQ(a.step, c.step);
    EXPECT_EQ(a.count, c.count);
    if (a.count > 0) {
      // The last line must fall strictly before the far edge: 10 + 2 * 33 is 76, below 110.
      EXPECT_LT(a.from + f32(a.count) * a.step, c.to);
    }
  }

  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::GetIO().DisplaySize = ImVec2(100, 100);
  unsigned char* pixels;
  int w, h;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::NewFrame();
  ImGui::Begin("commands");
  scene_draw_brightness(0.5f);
  scene_draw_highlights(true);
  const ImVector<ImDrawCmd>& cmds = ImGui::GetWindowDrawList()->CmdBuffer;
  int found = 0;
  for (const ImDrawCmd& cmd : cmds) {
    // These commands put a small code where ImGui expects a function pointer and the argument
    // itself where it expects a data pointer, so both are compared as integers and never called or
    // followed.
    const uintptr_t cb = reinterpret_cast<uintptr_t>(cmd.UserCallback);
    const uintptr_t arg = reinterpret_cast<uintptr_t>(cmd.UserCallbackData);
    // Brightness travels as 0 to 255, truncated: 0.5 * 255 is 127.5, sent as 127. A command with
    // another argument adds nothing to the count.
    if (cb == GPUDRAWCOMMAND_Brightness) found += arg == 127;
    if (cb == GPUDRAWCOMMAND_Highlights) found += arg == 1;
  }
  // One match for each command; a missing, wrong or repeated one changes the sum.
  EXPECT_EQ(found, 2);
  ImGui::End();
  ImGui::EndFrame();
  ImGui::DestroyContext(ctx);
}

TEST_F(DisplayGeometryTest, APhotoIsPortraitByItsShownOrientation) {
  gridphoto_t photo{};
  photo_init(photo.photo);
  // Stored as landscape, 400 x 300, so only the quarter turn, shown as 300 x 400, can make it
  // portrait.
  photo.photo.width = 400;
  photo.photo.height = 300;
  photo.photo.orientation = ORIENTATION_Rotate90;
  EXPECT_EQ(scene_photo_orientation(&photo, true, true), ORIENTATION_Rotate90);
  // With the first flag off the photo's own orientation is ignored, which is why the same photo is
  // not portrait below.
  EXPECT_EQ(scene_photo_orientation(&photo, false, true), ORIENTATION_None);
  EXPECT_TRUE(scene_photo_is_portrait(&photo, true, false));
  EXPECT_FALSE(scene_photo_is_portrait(&photo, false, false));
  // No photo counts as not portrait, whatever the flags.
  EXPECT_FALSE(scene_photo_is_portrait(nullptr, true, true));
  // The texture's own orientation takes the place of the photo's when it is known.
  EXPECT_EQ(scene_texture_orientation(info_of(4, 3, ORIENTATION_Rotate180), &photo, true, false),
            ORIENTATION_Rotate180);
  // An unknown texture orientation falls back to the photo's, here Rotate90.
  EXPECT_EQ(scene_texture_orientation(info_of(4, 3, ORIENTATION_Unknown), &photo, true, false), ORIENTATION_Rotate90);
  photo_free(photo.photo);
}

}  // namespace
}  // namespace zu::test
