// The Live View window and what lies over live view and photos, drawn in real
// frames on the null back end with input fed as the display window feeds it: the
// AF box and its drag, wheel focus and its badge, the recording clock, the
// live-view loupe, and the Preview's loupe boxes and quick loupe. What a frame drew
// is read back from Dear ImGui's draw data by colour.
#include <imgui_internal.h>

#include <QStandardItemModel>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <fstream>
#include <vector>

#include "gpu_support.h"
#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/gui_actions.h"
#include "gui/gui_metatypes.h"
#include "gui/scene/scene_views.h"
#include "zu/core/core_clock.h"
#include "zu/grid/grid_records.h"

namespace zu::test {
namespace {

// What the views sent to the camera.
struct spy_t {
  std::vector<std::pair<int, int>> positions;
  std::vector<bool> focus;
  std::vector<orientation_t> orientations;
};
spy_t* g_spy = nullptr;
const sceneactions_t g_spy_actions{
    [](int x, int y) { g_spy->positions.emplace_back(x, y); },
    [](bool far) { g_spy->focus.push_back(far); },
    [](gridcamera_t*, orientation_t o) { g_spy->orientations.push_back(o); },
};

constexpr ImU32 kYellow = IM_COL32(255, 255, 0, 255);
constexpr ImU32 kGreen = IM_COL32(0, 255, 0, 255);
constexpr ImU32 kLabel = IM_COL32(255, 0, 255, 255);  // the overlay's label boxes, as the tests colour them

// One camera in live view, the display's current camera, streaming 600 x 400
// frames of its 6000 x 4000 sensor with the AF box in the middle tenth; the scene
// shows one view over the whole 1000 x 500 display.
class SceneLiveViewTest : public SceneViewTest {
 protected:
  void SetUp() override {
    SceneViewTest::SetUp();
    std::ofstream(ini) << "\n";  // an earlier run's settings: no first-run rebuild
    g_spy = &spy;
    scene_set_actions(&g_spy_actions);
    gridcamera_init(camera);
    string_set_const(camera.camera.metadata.cache.name, "Cam 0");
    cameraliveview_t& lv = camera.camera.liveview;
    lv.is_enabled = lv.zoom_is_supported = true;
    lv.num_frames = 1;
    lv.sensor_width = 6000;
    lv.sensor_height = 4000;
    lv.sensor_region = rect_make(0, 0, 6000, 4000);
    lv.af_region = rect_make(2700, 1800, 3300, 2200);
    buffer_t bytes = jpeg_frame(600, 400, 0x60);
    gridcamera_set_liveview_frame(&camera, bytes);
    buffer_free(bytes);
    app->actions()->setCamera(&camera);
    options().photoModel = &photo_model;
  }
  void TearDown() override {
    app->actions()->setCamera(nullptr);
    scene_set_actions(nullptr);
    g_spy = nullptr;
    test.reset();
    for (gridphoto_t& p : photos) gridphoto_free(p);
    gridcamera_free(camera);
    SceneViewTest::TearDown();
  }
  // The main window's view, from the second frame on (the first loads the layout,
  // the live-view frame reaches its texture in the frame after its upload), with
  // the overlay's label boxes in a colour of their own.
  void show(s32 type) {
    frame();
    scene().layout.windows[0].type = type;
    frame();
    ImGui::SetCurrentContext(view.imgui_ctx);
    ImGui::GetStyle().Colors[ImGuiCol_TitleBgCollapsed] = ImGui::ColorConvertU32ToFloat4(kLabel);
    ImGui::SetCurrentContext(nullptr);
    options().pulse = 1.0f;
  }
  template <typename F>
  auto in_imgui(F f) {
    ImGui::SetCurrentContext(view.imgui_ctx);
    auto r = f();
    ImGui::SetCurrentContext(nullptr);
    return r;
  }
  // Where the last frame first drew a texture, in screen pixels.
  ImVec4 drawn_at(const gputexture_t* t) {
    return in_imgui([&] {
      ImDrawData* data = ImGui::GetDrawData();
      for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
          if (cmd.UserCallback || cmd.TextureId != t) continue;
          ImVec4 b(1e9f, 1e9f, -1e9f, -1e9f);
          for (u32 i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
            const ImVec2 v = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(i)])].pos;
            b = ImVec4(std::min(b.x, v.x), std::min(b.y, v.y), std::max(b.z, v.x), std::max(b.w, v.y));
          }
          return b;
        }
      }
      return ImVec4(0, 0, 0, 0);
    });
  }
  ImVec4 picture() {
    frame();
    return drawn_at(liveview_texture());
  }
  // The filled boxes of one colour the last frame drew, and the bounds of every
  // vertex of that colour (outlines); an empty box when there is none.
  std::vector<ImVec4> filled(ImU32 colour) {
    return in_imgui([&] {
      std::vector<ImVec4> boxes;
      ImDrawData* data = ImGui::GetDrawData();
      for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
          if (v[i].col != colour) continue;
          boxes.emplace_back(v[i].pos.x, v[i].pos.y, v[i + 2].pos.x, v[i + 2].pos.y);
          i += 3;
        }
      }
      return boxes;
    });
  }
  ImVec4 bounds(ImU32 colour) {
    return in_imgui([&] {
      ImVec4 b(1e9f, 1e9f, -1e9f, -1e9f);
      ImDrawData* data = ImGui::GetDrawData();
      for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
          if (v.col == colour) b = ImVec4(std::min(b.x, v.pos.x), std::min(b.y, v.pos.y), std::max(b.z, v.pos.x), std::max(b.w, v.pos.y));
      return b.x > b.z ? ImVec4(0, 0, 0, 0) : b;
    });
  }
  bool tooltip_shown() {
    return in_imgui([] {
      ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
      return w != nullptr && w->Active;
    });
  }
  // A label box's width for `text` in one of the scene's fonts.
  f32 label_width(ImFont* font, const char* text) {
    return in_imgui([&] {
      ImFont* f = font ? font : ImGui::GetFont();
      return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text).x + 2 * ImGui::GetStyle().FramePadding.x;
    });
  }
  bool drew(const gputexture_t* t) const {
    for (u64 i = 0; i < array_size(view.used_textures); ++i)
      if (array_data(view.used_textures)[i].texture == t) return true;
    return false;
  }
  gputexture_t* liveview_texture() { return &gputracker_camera(gpu.tracker, &camera)->texture; }
  void move_to(f32 x, f32 y) {
    input.mouse_x = s32(x);
    input.mouse_y = s32(y);
  }
  // Press at a point, drag by (dx, dy) in two steps, release; nothing is sent
  // before the release.
  void drag(f32 x, f32 y, f32 dx, f32 dy) {
    move_to(x, y);
    frame();
    input.mouse_left = 1;
    frame();
    for (int step = 1; step <= 2; ++step) {
      move_to(x + dx * f32(step) / 2, y + dy * f32(step) / 2);
      frame();
    }
    EXPECT_TRUE(spy.positions.empty());
    input.mouse_left = 0;
    frame();
  }
  void wheel(f32 amount) {
    input.wheel = amount;
    frame();
    input.wheel = 0;
  }
  // A stored photo of the camera, `width` x `height`, with texture level `level`
  // loaded, in the photo list.
  gridphoto_t* add_photo(u32 width, u32 height, u32 level) {
    gridphoto_t& p = photos.emplace_back();
    gridphoto_init(p);
    p.saved = true;
    p.photo.is_image = true;
    p.photo.width = width;
    p.photo.height = height;
    p.camera = &camera;
    load(&p, level);
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(&p), Qt::UserRole);
    photo_model.appendRow(item);
    return &p;
  }
  void load(gridphoto_t* p, u32 level) {
    gpuphoto_t* gp = gputracker_photo(gpu.tracker, p);
    EXPECT_TRUE(gputexture_load(gp->levels[level], pinned("photo" + std::to_string(photos.size()) + "_" +
                                                              std::to_string(level),
                                                          p->photo.width >> level, p->photo.height >> level)));
    gp->loaded |= 1u << level;
  }

  gridcamera_t camera;
  std::deque<gridphoto_t> photos;
  QStandardItemModel photo_model;
  spy_t spy;
};

TEST_F(SceneLiveViewTest, TheHeaderButtonTurnsTheCameraAQuarterOnlyOnceItSendsFrames) {
  camera.camera.liveview.num_frames = 0;
  show(SCENETYPE_LiveView);
  // Right of the type combo, which is as wide as "Live View".
  const f32 x = label_width(scene().font_text, "Live View") + in_imgui([] { return ImGui::GetStyle().ItemSpacing.x; });
  const f32 y = in_imgui([] { return ImGui::GetFrameHeight() / 2; });
  click(x + 4, y);
  frame();
  EXPECT_TRUE(spy.orientations.empty());
  EXPECT_FALSE(drew(liveview_texture()));

  camera.camera.liveview.num_frames = 1;
  click(x + 4, y);
  camera.camera.metadata.cache.orientation = ORIENTATION_Rotate90;
  click(x + 4, y);
  EXPECT_EQ(spy.orientations, (std::vector<orientation_t>{ORIENTATION_Rotate90, ORIENTATION_Rotate180}));
  EXPECT_TRUE(drew(liveview_texture()));
}

// The Live View window's hover lights the camera's box on a photo; it ends once the
// window is no longer drawn, not at the next layout rebuild.
TEST_F(SceneLiveViewTest, TheLiveViewWindowsHoverEndsWhenTheWindowIsNoLongerDrawn) {
  show(SCENETYPE_LiveView);
  const ImVec4 p = picture();
  move_to((p.x + p.z) / 2, (p.y + p.w) / 2);
  frame();
  const scenecamera_t* sc = scene_camera(scene(), &camera);
  ASSERT_NE(sc, nullptr);
  EXPECT_TRUE(scene_is_hovered(scene(), sc->hovered));
  camera.camera.liveview.is_enabled = false;  // the window draws nothing now
  frame();
  frame();
  EXPECT_FALSE(scene_is_hovered(scene(), sc->hovered));
}

TEST_F(SceneLiveViewTest, DraggingTheAFBoxSendsOneRequestInSensorPixelsThroughTheShownOrientation) {
  show(SCENETYPE_LiveView);
  const struct {
    bool mirror;
    orientation_t orientation;
    f32 dx, dy;
    f32 u, v;  // the drag along the frame's own axes, in screen pixels
  } cases[] = {
      {false, ORIENTATION_None, 40, 0, 40, 0},      // a purely horizontal move is sent
      {false, ORIENTATION_None, 0, -30, 0, -30},    // and a purely vertical one
      {true, ORIENTATION_None, 40, 20, -40, 20},    // mirrored: the camera moves the way the picture did
      {false, ORIENTATION_Rotate90, 40, 0, 0, -40}, // on its side: across the screen is down the sensor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mirror << " " << c.orientation << " " << c.dx << " " << c.dy);
    options().mirror = c.mirror;
    camera.camera.metadata.cache.orientation = c.orientation;
    const bool side = c.orientation == ORIENTATION_Rotate90;
    const ImVec4 p = picture();
    spy.positions.clear();
    drag((p.x + p.z) / 2, (p.y + p.w) / 2, c.dx, c.dy);
    ASSERT_EQ(spy.positions.size(), 1u);
    // The frame's width runs along the picture's height once on its side.
    const f32 across = side ? p.w - p.y : p.z - p.x, down = side ? p.z - p.x : p.w - p.y;
    EXPECT_NEAR(spy.positions[0].first, c.u * 6000 / across, 1.0);
    EXPECT_NEAR(spy.positions[0].second, c.v * 4000 / down, 1.0);
    frame();
    EXPECT_EQ(spy.positions.size(), 1u);  // once, on release
  }

  // Beyond the picture's edge the box stops there: its centre moves 45 % of the width.
  options().mirror = false;
  camera.camera.metadata.cache.orientation = ORIENTATION_None;
  const ImVec4 p = picture();
  spy.positions.clear();
  drag((p.x + p.z) / 2, (p.y + p.w) / 2, 600, 0);
  ASSERT_EQ(spy.positions.size(), 1u);
  EXPECT_NEAR(spy.positions[0].first, 2700, 15);

  // With zoom on there is no AF box to drag.
  camera.camera.liveview.zoom_is_enabled = true;
  spy.positions.clear();
  drag((p.x + p.z) / 2, (p.y + p.w) / 2, 40, 0);
  EXPECT_TRUE(spy.positions.empty());
}

TEST_F(SceneLiveViewTest, TheWheelFocusesAndShowsFocusForAQuarterSecondThenTheRecordingBadge) {
  show(SCENETYPE_LiveView);
  options().mouseWheelFocus = true;
  const ImVec4 p = picture();
  move_to(p.x + 60, p.w - 60);  // on the picture, away from the AF box
  frame();
  auto badge = [&]() -> f32 {  // the width of the label box at the picture's top, 0 when none
    for (const ImVec4& b : filled(kLabel))
      if (b.y < (p.y + p.w) / 2) return b.z - b.x;
    return 0;
  };
  EXPECT_EQ(badge(), 0);
  wheel(1);
  wheel(-1);
  EXPECT_EQ(spy.focus, (std::vector<bool>{true, false}));
  EXPECT_NEAR(badge(), label_width(scene().font_text, "FOCUS"), 1.0);
  // Its top-right corner a frame height in from the picture's.
  const f32 h = in_imgui([] { return ImGui::GetFrameHeight(); });
  for (const ImVec4& b : filled(kLabel)) {
    EXPECT_NEAR(b.z, std::round(p.z - h), 1.0);
    EXPECT_NEAR(b.y, std::round(p.y + h), 1.0);
  }

  // Recording from here: the clock at the bottom, "RECORD" once FOCUS has had its 250 ms.
  camera.camera.video.is_enabled = true;
  camera.camera.video.elapsed_time = 90061000;
  clock_override_advance_us(250000);
  frame();
  EXPECT_NEAR(badge(), label_width(scene().font_text, "FOCUS"), 1.0);
  clock_override_advance_us(1000);
  frame();  // past its time: forgotten, still drawn this frame
  EXPECT_NEAR(badge(), label_width(scene().font_text, "FOCUS"), 1.0);
  frame();
  EXPECT_NEAR(badge(), label_width(scene().font_text, "RECORD"), 1.0);
  bool clock = false;
  for (const ImVec4& b : filled(kLabel))
    if (b.y > (p.y + p.w) / 2) {
      clock = true;
      EXPECT_NEAR(b.z - b.x, label_width(scene().font_mono, "1 01:01:01"), 1.0);
      EXPECT_NEAR(b.w, std::round(p.w - h), 1.0);
    }
  EXPECT_TRUE(clock);

  // Off, or outside the window, the wheel does nothing.
  options().mouseWheelFocus = false;
  wheel(1);
  options().mouseWheelFocus = true;
  move_to(500, 600);
  wheel(1);
  EXPECT_EQ(spy.focus.size(), 2u);
}

// Three cameras in live view and none with a photo: every tile of the Cameras window
// draws a live view, and a notch over one of them is one focus step, not three.
TEST_F(SceneLiveViewTest, OneWheelNotchOverACamerasTileFocusesOnce) {
  std::deque<gridcamera_t> others(2);
  QStandardItemModel cameras;
  for (gridcamera_t* c : {&camera, &others[0], &others[1]}) {
    if (c != &camera) {
      gridcamera_init(*c);
      c->index = u64(cameras.rowCount());
      cameraliveview_t& lv = c->camera.liveview;
      lv.is_enabled = true;
      lv.num_frames = 1;
      lv.sensor_width = 6000;
      lv.sensor_height = 4000;
      buffer_t bytes = jpeg_frame(600, 400, 0x60);
      gridcamera_set_liveview_frame(c, bytes);
      buffer_free(bytes);
    }
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(c), Qt::UserRole);
    cameras.appendRow(item);
  }
  options().cameraModel = &cameras;
  options().mouseWheelFocus = true;
  show(SCENETYPE_Cameras);
  frame();
  for (gridcamera_t* c : {&camera, &others[0], &others[1]})
    EXPECT_TRUE(drew(&gputracker_camera(gpu.tracker, c)->texture)) << "every tile shows its live view";
  move_to(250, 150);  // inside the first tile of the 2 x 2 grid
  wheel(1);
  EXPECT_EQ(spy.focus, (std::vector<bool>{true}));
  options().cameraModel = nullptr;
  test.reset();  // the scene lets go of the cameras first
  for (gridcamera_t& c : others) gridcamera_free(c);
}

// The background shown with no photo on view carries no loupe boxes: a loupe that
// looks at nothing (or still holds the rect of an earlier photo) looks not at it.
TEST_F(SceneLiveViewTest, TheBackgroundWithoutAPhotoCarriesNoLoupeBoxes) {
  camera.camera.liveview.is_enabled = false;
  show(SCENETYPE_Preview);
  gpuphoto_t* back = gputracker_alloc_asset(gpu.tracker);
  ASSERT_TRUE(gputexture_load(back->levels[0], pinned("background", 300, 200)));
  back->loaded |= 1;
  scene().background = back;
  options().showBackground = true;
  options().showQuickLoupe = false;
  options().reviewTime = 0;
  scene().loupes[0].uvrect = rect_make(0.25f, 0.25f, 0.75f, 0.75f);
  frame();
  ASSERT_TRUE(drew(&back->levels[0]));
  const ImVec4 yellow = bounds(kYellow);
  EXPECT_TRUE(yellow.x == 0 && yellow.z == 0) << yellow.x << " " << yellow.z;
}

TEST_F(SceneLiveViewTest, ACameraWithoutASensorSizeShowsItsPictureWithoutOverlay) {
  show(SCENETYPE_LiveView);
  options().showLiveviewIndicator = true;
  const ImVec4 p = picture();
  frame();
  const f32 h = in_imgui([] { return ImGui::GetFrameHeight(); });
  const ImVec4 indicator = bounds(kGreen);
  EXPECT_NEAR(indicator.x, std::round(p.x + h), 1.0);
  EXPECT_NEAR(indicator.y, std::round(p.y + h), 1.0);

  camera.camera.liveview.sensor_height = 0;
  drag((p.x + p.z) / 2, (p.y + p.w) / 2, 40, 0);
  EXPECT_TRUE(drew(liveview_texture()));
  EXPECT_EQ(bounds(kGreen).z, 0);
  EXPECT_TRUE(spy.positions.empty());
}

TEST_F(SceneLiveViewTest, TheLiveViewLoupeMagnifiesUnderTheMouseUnlessTheAFBoxIsHovered) {
  show(SCENETYPE_LiveView);
  options().showLiveviewQuickLoupe = true;
  const ImVec4 p = picture();
  move_to(p.x + 100, p.y + 100);
  frame();
  ASSERT_TRUE(tooltip_shown());
  // At least 300 %: the 100-pixel square shows a third of 100 frame pixels.
  const ImVec4 box = bounds(kYellow);
  const f32 side = 100.0f / 3 * (p.z - p.x) / 600;
  EXPECT_NEAR(box.z - box.x, side + 3, 2.0);  // the outline is 3 pixels thick
  EXPECT_NEAR((box.x + box.z) / 2, p.x + 100, 2.0);

  move_to((p.x + p.z) / 2, (p.y + p.w) / 2);  // over the AF box
  frame();
  frame();
  EXPECT_FALSE(tooltip_shown());
  EXPECT_EQ(bounds(kYellow).z, 0);
}

TEST_F(SceneLiveViewTest, LiveViewWithoutZoomOnAPhotoHidesItsLoupeBoxesAndQuickLoupe) {
  gridphoto_t* photo = add_photo(600, 400, 0);
  show(SCENETYPE_Preview);
  options().showQuickLoupe = true;
  camera.camera.liveview.sensor_region = rect_make(3000, 2000, 6000, 4000);  // the lower right quarter
  sceneloupe_t& l = scene().loupes[3];  // its window is not drawn: the loupe keeps looking at the photo
  l.photo = photo;
  l.uvrect = rect_make(0.1f, 0.1f, 0.3f, 0.3f);
  frame();
  const ImVec4 p = drawn_at(&gputracker_photo(gpu.tracker, photo)->levels[0]);
  move_to(p.x + 0.6f * (p.z - p.x), p.y + 20);  // on the photo, beside both
  frame();
  EXPECT_EQ(bounds(kYellow).z, 0);
  EXPECT_FALSE(tooltip_shown());

  camera.camera.liveview.is_enabled = false;
  options().showQuickLoupe = false;
  frame();
  const ImVec4 box = bounds(kYellow);
  EXPECT_NEAR(box.x, p.x + 0.1f * (p.z - p.x), 1.5);
  EXPECT_NEAR(box.z, p.x + 0.3f * (p.z - p.x), 1.5);

  // Dragging the box moves the loupe's centre by the same share of the photo.
  const f32 cx = l.cx, cy = l.cy;
  drag((box.x + box.z) / 2, (box.y + box.w) / 2, 60, -20);
  EXPECT_NEAR(l.cx, cx + 60 / (p.z - p.x), 1e-3);
  EXPECT_NEAR(l.cy, cy - 20 / (p.w - p.y), 1e-3);
}

TEST_F(SceneLiveViewTest, TheQuickLoupeMagnifiesTheFullPhotoOnceLoadedAndGivesWayToALoupeBox) {
  camera.camera.liveview.is_enabled = false;
  gridphoto_t* photo = add_photo(2000, 1000, 1);  // the level on screen only
  show(SCENETYPE_Preview);
  options().showQuickLoupe = true;
  gpuphoto_t* gp = gputracker_photo(gpu.tracker, photo);
  EXPECT_FALSE(gp->pending & 1);
  frame();
  const ImVec4 p = drawn_at(&gp->levels[1]);
  const f32 w = p.z - p.x;
  move_to(p.x + w / 4, (p.y + p.w) / 2);
  frame();
  ASSERT_TRUE(tooltip_shown());
  EXPECT_TRUE(gp->pending & 1);  // the full size is asked for
  // At 100 % of the level on screen (1000 pixels wide) the 100-pixel square is a tenth of it...
  EXPECT_NEAR(bounds(kYellow).z - bounds(kYellow).x, w / 10 + 3, 2.0);
  load(photo, 0);
  frame();
  // ...and a twentieth of the full photo once that has arrived, drawn from it.
  EXPECT_NEAR(bounds(kYellow).z - bounds(kYellow).x, w / 20 + 3, 2.0);
  EXPECT_TRUE(drew(&gp->levels[0]));

  // A loupe box under the mouse takes the mouse.
  sceneloupe_t& l = scene().loupes[3];
  l.photo = photo;
  l.uvrect = rect_make(0.2f, 0.4f, 0.3f, 0.6f);
  frame();
  frame();
  EXPECT_FALSE(tooltip_shown());
  EXPECT_FALSE(drew(&gp->levels[0]));
}

}  // namespace
}  // namespace zu::test
