// The views drawn in a real frame on the null back end, with input fed through the
// view as the display window feeds it: what each window draws, which textures it
// asks for, and the commands its clicks send.
#include <imgui_internal.h>

#include <QStandardItemModel>
#include <deque>
#include <filesystem>
#include <fstream>

#include "gpu_support.h"
#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/gui_actions.h"
#include "gui/gui_metatypes.h"
#include "gui/scene/scene_views.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"
#include "zu/core/core_clock.h"
#include "zu/grid/grid_records.h"

namespace zu::test {
namespace {

// One view in the main window, which covers the whole 1000 x 500 display.
class SceneWindowTest : public SceneViewTest {
 protected:
  void SetUp() override {
    SceneViewTest::SetUp();
    std::ofstream(ini) << "\n";  // an earlier run's settings: no first-run rebuild
    options().cameraModel = &camera_model;
    options().photoModel = &photo_model;
  }
  void TearDown() override {
    test.reset();
    for (auto& c : cameras) gridcamera_free(c);
    for (auto& p : photos) gridphoto_free(p);
    SceneViewTest::TearDown();
  }
  // The main window's view, from a frame after the first (which loads the layout).
  void show(s32 type) {
    if (scene().frame_count == 0) frame();
    scene().layout.windows[0].type = type;
  }
  bool drew(const gputexture_t* t) const {
    for (u64 i = 0; i < array_size(view.used_textures); ++i)
      if (array_data(view.used_textures)[i].texture == t) return true;
    return false;
  }
  // The content region below the header row, as Dear ImGui lays it out.
  ImVec4 content() {
    ImGui::SetCurrentContext(view.imgui_ctx);
    const ImGuiStyle& style = ImGui::GetStyle();
    const f32 top = ImGui::GetFrameHeight() + style.ItemSpacing.y;
    const ImVec2 spacing = style.ItemSpacing;
    ImGui::SetCurrentContext(nullptr);
    return ImVec4(0, top, spacing.x, spacing.y);
  }
  // `n` more cameras, the only ones in the list; gives the first one's place.
  u32 add_cameras(u32 n) {
    camera_model.clear();
    const u32 first = u32(cameras.size());
    for (u32 i = first; i < first + n; ++i) {
      gridcamera_t& c = cameras.emplace_back();
      gridcamera_init(c);
      c.index = i;
      string_printf(c.camera.metadata.cache.name, "Cam %u", i);
      auto* item = new QStandardItem();
      item->setData(QVariant::fromValue(&c), Qt::UserRole);
      camera_model.appendRow(item);
    }
    return first;
  }

  std::deque<gridcamera_t> cameras;
  std::deque<gridphoto_t> photos;
  QStandardItemModel camera_model, photo_model;
};

TEST_F(SceneWindowTest, CamerasTileInANearSquareGridAndAClickMakesTheCameraCurrent) {
  const struct {
    u32 n, columns, rows;
  } cases[] = {{1, 1, 1}, {5, 3, 2}, {10, 4, 3}};
  show(SCENETYPE_Cameras);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const u32 first = add_cameras(c.n);
    frame();
    const ImVec4 area = content();
    const f32 w = 1000.0f / f32(c.columns), h = (500.0f - area.y) / f32(c.rows);
    // The centre of every place: each camera's own, then the empty ones select nothing.
    for (u32 k = 0; k < c.columns * c.rows; ++k) {
      SCOPED_TRACE(k);
      app->actions()->setCamera(nullptr);
      click(w * f32(k % c.columns) + (w - area.z) / 2, area.y + h * f32(k / c.columns) + (h - area.w) / 2);
      EXPECT_EQ(app->actions()->cameraSelection().camera, k < c.n ? &cameras[first + k] : nullptr);
    }
  }
  app->actions()->setCamera(nullptr);
}

class SceneCamerasTest : public SceneWindowTest {
 protected:
  // A stored photo of a camera, its full-size texture loaded as the tracker leaves it.
  gridphoto_t* add_photo(gridcamera_t* camera, bool loaded) {
    gridphoto_t& p = photos.emplace_back();
    gridphoto_init(p);
    p.index = photos.size() - 1;
    p.saved = true;
    p.photo.is_image = true;
    p.photo.width = 600;
    p.photo.height = 400;
    p.camera = camera;
    if (loaded) {
      gpuphoto_t* gp = gputracker_photo(gpu.tracker, &p);
      EXPECT_TRUE(gputexture_load(gp->levels[0], pinned("photo" + std::to_string(p.index), 600, 400)));
      gp->loaded |= 1;
    }
    return &p;
  }
  gputexture_t* photo_texture(gridphoto_t* p) { return &gputracker_photo(gpu.tracker, p)->levels[0]; }
};

TEST_F(SceneCamerasTest, ATileShowsItsCamerasPhotoElseItsLiveViewAndKeepsTheScenesPhoto) {
  show(SCENETYPE_Cameras);
  add_cameras(3);
  gridphoto_t* first = add_photo(&cameras[0], true);
  gridphoto_t* second = add_photo(&cameras[0], true);
  array_append(cameras[0].photos, first);
  array_append(cameras[0].photos, second);
  gridphoto_t* other = add_photo(&cameras[1], true);
  buffer_t bytes = jpeg_frame(64, 48, 0x60);
  gridcamera_set_liveview_frame(&cameras[2], bytes);
  buffer_free(bytes);
  cameras[2].camera.liveview.is_enabled = true;
  cameras[2].camera.liveview.num_frames = 1;

  frame();
  frame();  // the live-view frame reaches its texture in the frame after the upload
  EXPECT_TRUE(drew(photo_texture(second)));  // the camera's newest
  EXPECT_FALSE(drew(photo_texture(first)));
  EXPECT_FALSE(drew(photo_texture(other)));  // not in the camera's list, not on view
  EXPECT_TRUE(drew(&gputracker_camera(gpu.tracker, &cameras[2])->texture));

  // The scene's photo belongs to camera 0: that tile takes it, and keeps it once
  // the scene moves on to another camera's photo.
  scene().view_request = first;
  frame();
  EXPECT_TRUE(drew(photo_texture(first)));
  EXPECT_FALSE(drew(photo_texture(second)));
  scene().view_request = other;
  frame();
  EXPECT_TRUE(drew(photo_texture(first)));
  EXPECT_TRUE(drew(photo_texture(other)));
  EXPECT_FALSE(drew(photo_texture(second)));
}

class SceneFilmstripTest : public SceneCamerasTest {
 protected:
  // `n` more stored photos, the only ones in the list, none loaded; `portrait` of
  // them turned on their side. Gives the first one's place.
  u32 add_photos(u32 n, u32 portrait, bool loaded = false) {
    photo_model.clear();
    const u32 first = u32(photos.size());
    for (u32 i = 0; i < n; ++i) {
      gridphoto_t* p = add_photo(nullptr, loaded);
      if (i < portrait) std::swap(p->photo.width, p->photo.height);
      auto* item = new QStandardItem();
      item->setData(QVariant::fromValue(p), Qt::UserRole);
      photo_model.appendRow(item);
    }
    return first;
  }
  // The strip's tile height: the content below the header less the scroll bar.
  f32 strip_height() {
    const f32 top = content().y;
    ImGui::SetCurrentContext(view.imgui_ctx);
    const f32 h = f32(input.height) - top - ImGui::GetStyle().ScrollbarSize;
    ImGui::SetCurrentContext(nullptr);
    return h;
  }
  // The photos drawn in the last frame, and those whose texture was ever asked for.
  std::string drawn() {
    std::string s;
    for (gridphoto_t& p : photos) s += drew(photo_texture(&p)) ? 'x' : '.';
    return s;
  }
  std::string requested() {
    std::string s;
    for (gridphoto_t& p : photos) s += gputracker_photo(gpu.tracker, &p)->pending ? 'x' : '.';
    return s;
  }
  // The strip counted again and scrolled to its first photo, as a display starts.
  void from_the_start(u32 first) {
    scene_adjust(scene());
    scene_view_photo(scene(), &photos[first]);
    frame();
    frame();
  }
};

TEST_F(SceneFilmstripTest, TilesTakeTheShapeOfTheListAndAClickPutsThePhotoOnView) {
  const struct {
    u32 portrait;
    f32 aspect;
  } cases[] = {{0, 1.5f}, {1, 1.0f}, {6, 2.0f / 3.0f}};
  input.height = 200;  // a strip of four tiles or more
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portrait);
    test = std::make_unique<testscene_t>();  // the shapes are counted as a scene starts
    options().photoModel = &photo_model;
    show(SCENETYPE_Filmstrip);
    const u32 first = add_photos(6, c.portrait);
    from_the_start(first);
    const f32 h = strip_height(), w = h * c.aspect;
    ImGui::SetCurrentContext(view.imgui_ctx);
    const f32 spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCurrentContext(nullptr);
    for (u32 k : {1u, 3u}) {
      click(f32(k) * (w + spacing) + w / 2, content().y + h / 2);
      EXPECT_EQ(scene().photo, &photos[first + k]) << k;
    }
  }
}

TEST_F(SceneFilmstripTest, OnlyTilesInViewAskForTexturesAndAPhotoPutOnViewScrollsIntoIt) {
  show(SCENETYPE_Filmstrip);
  add_photos(12, 0, true);
  photo_model.setData(photo_model.index(4, 0), QVariant(), Qt::UserRole);  // a row without a photo
  from_the_start(0);
  // 1000 wide, tiles about 690 wide: the two in view and one more.
  EXPECT_EQ(drawn(), "xxx.........");
  scene_view_photo(scene(), &photos[9]);
  frame();
  frame();  // scrolled: tile 9 in the middle
  EXPECT_EQ(drawn(), "........xxx.");
  EXPECT_EQ(requested().substr(3, 5), ".....");  // the tiles passed over were never asked for
  EXPECT_EQ(scene().photo_index.row(), 9);
}

TEST_F(SceneCamerasTest, InfoTurnsCompactBelowTwoCaptionWidthsAndAsksForAHistogramOnlyOfAStoredPhoto) {
  show(SCENETYPE_Info);
  gridphoto_t* photo = add_photo(nullptr, false);
  string_set_const(photo->photo.iso, "200");
  scene().view_request = photo;
  frame();
  ImGui::SetCurrentContext(view.imgui_ctx);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The window padding is the display's photo spacing, 0 here.
  const f32 edge = 2 * ImGui::CalcTextSize("SHUTTER SPEED").x + 2 * style.ItemSpacing.x + style.ScrollbarSize;
  const f32 line = ImGui::GetTextLineHeightWithSpacing();
  ImGui::SetCurrentContext(nullptr);
  // The content height in lines below the header row: the wide layout has a
  // caption over each value and the size on two lines.
  auto lines_at = [&](f32 width) {
    input.width = s32(std::ceil(width));
    frame();
    frame();
    ImGui::SetCurrentContext(view.imgui_ctx);
    ImGuiWindow* w = ImGui::FindWindowByName(string_cstr(scene().layout.windows[0].name));
    const f32 height = w ? w->ContentSize.y - ImGui::GetFrameHeightWithSpacing() : 0.0f;
    ImGui::SetCurrentContext(nullptr);
    return int(std::lround(height / line));
  };
  EXPECT_EQ(lines_at(edge - 1), 4);  // name, ISO and aperture, focal length and shutter speed, size
  EXPECT_EQ(lines_at(edge + 1), 6);  // three captions over their values in the taller column

  const struct {
    bool saved, shown, asked;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (f32 width : {edge - 1, edge + 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << width << " " << c.saved << c.shown);
      photo->saved = true;
      gpuphoto_t* gp = gputracker_photo(gpu.tracker, photo);
      gp->pending = 0;
      photo->saved = c.saved;
      options().showHistogram = c.shown;
      input.width = s32(std::ceil(width));
      frame();
      EXPECT_EQ((gp->pending & GPUPHOTO_HistogramBit) != 0, c.asked);
    }
  }
}

// What the views sent to the camera.
std::vector<std::pair<int, int>>* g_positions = nullptr;
std::vector<bool>* g_focus = nullptr;
void spy_position(int x, int y) { g_positions->emplace_back(x, y); }
void spy_focus(bool far) { g_focus->push_back(far); }
const sceneactions_t g_window_spy{spy_position, spy_focus};

class ScenePreviewTest : public SceneFilmstripTest {
 protected:
  void SetUp() override {
    SceneFilmstripTest::SetUp();
    g_positions = &positions;
    g_focus = &focus;
    scene_set_actions(&g_window_spy);
  }
  void TearDown() override {
    scene_set_actions(nullptr);
    SceneFilmstripTest::TearDown();
  }
  // A camera in live view with zoom, its sensor 6000 x 4000 and the region the
  // middle half of it, whose 600 x 400 photo is the last in the list.
  gridphoto_t* zoomed_camera_photo() {
    add_cameras(1);
    cameraliveview_t& lv = cameras[0].camera.liveview;
    lv.is_enabled = lv.zoom_is_supported = lv.zoom_is_enabled = true;
    lv.num_frames = 1;
    lv.sensor_width = 6000;
    lv.sensor_height = 4000;
    lv.sensor_region = rect_make(1500, 1000, 4500, 3000);
    lv.af_region = rect_make(2900, 1900, 3100, 2100);
    gridphoto_t* p = add_photo(&cameras[0], true);
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(p), Qt::UserRole);
    photo_model.appendRow(item);
    return p;
  }
  // The photo's width on screen: 600 x 400 fitted into the content region.
  f32 photo_width() { return (500.0f - content().y) * 1.5f; }
  void drag_from_centre(f32 dx, f32 dy) {
    const f32 cx = 500, cy = content().y + (500 - content().y) / 2;
    input.mouse_x = s32(cx);
    input.mouse_y = s32(cy);
    frame();
    input.mouse_left = 1;
    frame();
    for (int step = 1; step <= 2; ++step) {
      input.mouse_x = s32(cx + dx * f32(step) / 2);
      input.mouse_y = s32(cy + dy * f32(step) / 2);
      frame();
    }
    input.mouse_left = 0;
    frame();
  }

  std::vector<std::pair<int, int>> positions;
  std::vector<bool> focus;
};

TEST_F(ScenePreviewTest, TheBackgroundShowsOutsideAReviewAndThePhotoDuringIt) {
  show(SCENETYPE_Preview);
  gridphoto_t* p = add_photo(nullptr, true);
  auto* item = new QStandardItem();
  item->setData(QVariant::fromValue(p), Qt::UserRole);
  photo_model.appendRow(item);
  gpuphoto_t* back = gputracker_alloc_asset(gpu.tracker);
  ASSERT_TRUE(gputexture_load(back->levels[0], pinned("background", 300, 200)));
  back->loaded |= 1;
  scene().background = back;
  options().showBackground = true;
  options().reviewTime = 2;
  frame();
  EXPECT_TRUE(drew(&back->levels[0]));
  EXPECT_FALSE(drew(photo_texture(p)));
  scene_view_photo(scene(), p);
  frame();
  EXPECT_FALSE(drew(&back->levels[0]));
  EXPECT_TRUE(drew(photo_texture(p)));
  clock_override_advance_us(2000000);
  frame();
  EXPECT_TRUE(drew(&back->levels[0]));
  options().showBackground = false;
  frame();
  EXPECT_TRUE(drew(photo_texture(p)));
}

// The quick loupe's square magnifies as much as fills the Preview with the
// photo: its outline on a 600 x 400 photo is the square's side at that scale.
TEST_F(ScenePreviewTest, TheQuickLoupeScaleFollowsThePreviewArea) {
  show(SCENETYPE_Preview);
  gridphoto_t* p = add_photo(nullptr, true);
  scene().view_request = p;
  const f32 top = content().y, area_w = 1000, area_h = 500 - top;
  input.mouse_x = 500;
  input.mouse_y = s32(top + area_h / 2);
  frame();
  frame();
  ImGui::SetCurrentContext(view.imgui_ctx);
  ImGuiWindow* w = ImGui::FindWindowByName(string_cstr(scene().layout.windows[0].name));
  ASSERT_NE(w, nullptr);
  f32 x0 = 1e9f, x1 = -1e9f;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == IM_COL32(255, 255, 0, 255)) {
      x0 = std::min(x0, v.pos.x);
      x1 = std::max(x1, v.pos.x);
    }
  ImGui::SetCurrentContext(nullptr);
  ASSERT_LT(x0, x1) << "no outline";
  // 600 x 400 fills the area's width first: 1000 / 600 is 167 %.
  const f32 scale = std::ceil(100.0f * std::max(area_w / 600.0f, area_h / 400.0f));
  const f32 side = 500 * 20 / 100.0f;  // a fifth of the display's shorter side
  const f32 photo_w = std::min(area_w, area_h * 1.5f);
  EXPECT_NEAR(x1 - x0 - 3, side * 100.0f / scale / 600.0f * photo_w, 2.0);
}

TEST_F(ScenePreviewTest, AZoomDragSendsOnePositionInSensorPixelsThroughTheDrawnOrientation) {
  show(SCENETYPE_Preview);
  zoomed_camera_photo();
  const struct {
    bool mirror;
    orientation_t orientation;
    f32 dx, dy;
    f32 sx, sy;  // the direction each screen component takes on the sensor
  } cases[] = {
      {false, ORIENTATION_None, 40, 0, 1, 1},   // a purely horizontal move is sent
      {true, ORIENTATION_None, 40, 0, -1, 1},   // mirrored: the camera moves the way the picture showed
      {false, ORIENTATION_None, 0, -30, 1, 1},  // and a purely vertical one
      {true, ORIENTATION_None, 30, 20, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mirror << " " << c.dx << " " << c.dy);
    options().mirror = c.mirror;
    cameras[0].camera.metadata.cache.orientation = c.orientation;
    positions.clear();
    drag_from_centre(c.dx, c.dy);
    ASSERT_EQ(positions.size(), 1u);
    const f32 width = photo_width(), height = width / 1.5f;
    EXPECT_NEAR(positions[0].first, c.sx * c.dx * 6000.0f / width, 1.0);
    EXPECT_NEAR(positions[0].second, c.sy * c.dy * 4000.0f / height, 1.0);
  }
}

TEST_F(ScenePreviewTest, AZeroSensorSizeGetsNoOverlayAndTheWheelFocusesInsideTheArea) {
  show(SCENETYPE_Preview);
  zoomed_camera_photo();
  options().mouseWheelFocus = true;
  input.mouse_x = 500;
  input.mouse_y = s32(content().y + (500 - content().y) / 2);
  frame();
  for (f32 wheel : {1.0f, -1.0f}) {
    input.wheel = wheel;
    frame();
    input.wheel = 0;
    frame();
  }
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
  EXPECT_EQ(scene_camera(scene(), &cameras[0])->focus_timestamp, scene().frame_timestamp);
  input.mouse_x = 200;  // on the photo, left of the live-view area
  input.wheel = 1;
  frame();
  input.wheel = 0;
  EXPECT_EQ(focus.size(), 2u);

  cameras[0].camera.liveview.sensor_width = 0;
  drag_from_centre(40, 0);
  EXPECT_TRUE(positions.empty());
  input.mouse_x = 500;
  input.wheel = 1;
  frame();
  EXPECT_EQ(focus.size(), 2u);
}

class SceneLoupeTest : public SceneCamerasTest {
 protected:
  // A 2000 x 1000 photo on view in a Loupe filling the display, its full-size
  // texture `loaded` or still on its way.
  sceneloupe_t& loupe_on(bool loaded) {
    show(SCENETYPE_Loupe);
    gridphoto_t* p = add_photo(nullptr, false);
    p->photo.width = 2000;
    p->photo.height = 1000;
    if (loaded) {
      gpuphoto_t* gp = gputracker_photo(gpu.tracker, p);
      EXPECT_TRUE(gputexture_load(gp->levels[0], pinned("loupe", 2000, 1000)));
      gp->loaded |= 1;
    }
    scene().view_request = p;
    frame();
    return scene().loupes[scene().layout.windows[0].loupe];
  }
  f32 top() { return content().y; }
  f32 frame_height() {
    ImGui::SetCurrentContext(view.imgui_ctx);
    const f32 f = ImGui::GetFrameHeight();
    ImGui::SetCurrentContext(nullptr);
    return f;
  }
  void press(u8 windowinput_t::*button, f32 x, f32 y) {
    input.mouse_x = s32(x);
    input.mouse_y = s32(y);
    frame();
    input.*button = 1;
    frame();
    input.*button = 0;
    frame();
  }
};

TEST_F(SceneLoupeTest, ButtonsWheelAndMiddleClickStepTheZoomAndADragPans) {
  sceneloupe_t& l = loupe_on(true);
  EXPECT_EQ(l.photo, scene().photo);
  const f32 f = frame_height(), bottom = 500;
  const f32 image_x = 600, image_y = (top() + bottom) / 2;
  l.zoom = 300;
  press(&windowinput_t::mouse_middle, image_x, image_y);
  EXPECT_EQ(l.zoom, 100);
  input.wheel = 1;
  frame();
  input.wheel = 0;
  frame();
  EXPECT_EQ(l.zoom, 110);
  press(&windowinput_t::mouse_left, f / 2, bottom - 1.5f * f);  // "+"
  EXPECT_EQ(l.zoom, 150);
  press(&windowinput_t::mouse_left, f / 2, bottom - 0.5f * f);  // "-"
  EXPECT_EQ(l.zoom, 100);

  // A drag to the left by 100 pixels at 100 % moves the centre 100 image pixels right.
  const f32 cx = l.cx;
  input.mouse_x = s32(image_x);
  frame();
  input.mouse_left = 1;
  frame();
  input.mouse_x = s32(image_x - 50);
  frame();
  input.mouse_x = s32(image_x - 100);
  frame();
  input.mouse_left = 0;
  frame();
  EXPECT_NEAR(l.cx, cx + 100.0f / 2000.0f, 1e-4);
}

TEST_F(SceneLoupeTest, TheZoomSnapsBackToTheFillZoomAndNothingShowsBeforeTheFullTexture) {
  sceneloupe_t& l = loupe_on(true);
  l.zoom = 20;
  frame();
  // The image area: right of the controls, below the header.
  ImGui::SetCurrentContext(view.imgui_ctx);
  const f32 width = 1000 - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCurrentContext(nullptr);
  const f32 height = 500 - top();
  EXPECT_NEAR(l.zoom, 100 * std::max(width / 2000, height / 1000), 1.0);
  const int fill = l.zoom;
  frame();
  EXPECT_EQ(l.zoom, fill);

  test = std::make_unique<testscene_t>();
  sceneloupe_t& waiting = loupe_on(false);
  frame();
  EXPECT_EQ(waiting.photo, nullptr);
  EXPECT_EQ(waiting.zoom, 100);
}

}  // namespace
}  // namespace zu::test
