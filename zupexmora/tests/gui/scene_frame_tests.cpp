// The scene's frame on the null back end, its Dear ImGui fed through the view as
// the display window feeds it: the five tiled windows and which view each draws,
// the first frame's layout, rebuilds, the swap button, and the photo, camera and
// review period chosen every frame.
#include <imgui_internal.h>

#include <QStandardItemModel>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gpu_support.h"
#include "gui/gui_actions.h"
#include "gui/gui_metatypes.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"
#include "zu/core/core_clock.h"
#include "zu/grid/grid_records.h"

namespace zu::test {
namespace {

// What each view saw when it was drawn: the window, its kind, where the window
// sits and the last header item before the view (the swap button when there is one).
struct viewcall_t {
  u32 window;
  s32 type;
  ImVec2 pos, size;
  ImVec2 item_min, item_max;
};
std::vector<viewcall_t>* g_view_calls = nullptr;

template <s32 Type>
void record_view(scene_t& scene, displayoptions_t&) {
  g_view_calls->push_back(viewcall_t{scene.window, Type, ImGui::GetWindowPos(), ImGui::GetWindowSize(),
                                     ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

class SceneFrameTest : public SceneViewTest {
 protected:
  void SetUp() override {
    SceneViewTest::SetUp();
    use_recording_views();
    g_view_calls = &calls;
  }
  void use_recording_views() {
    scene().views[SCENETYPE_Preview] = record_view<SCENETYPE_Preview>;
    scene().views[SCENETYPE_Filmstrip] = record_view<SCENETYPE_Filmstrip>;
    scene().views[SCENETYPE_Info] = record_view<SCENETYPE_Info>;
    scene().views[SCENETYPE_Loupe] = record_view<SCENETYPE_Loupe>;
    scene().views[SCENETYPE_LiveView] = record_view<SCENETYPE_LiveView>;
    scene().views[SCENETYPE_Cameras] = record_view<SCENETYPE_Cameras>;
    options().showFilmstripPanel = options().showToolPanels = true;
    options().photoSpacing = 8;
  }
  void frame() override {
    calls.clear();
    SceneViewTest::frame();
  }
  const viewcall_t* drawn(u32 window) const {
    for (const viewcall_t& c : calls)
      if (c.window == window) return &c;
    return nullptr;
  }
  std::string kinds() const {
    std::string s;
    for (const scenewindow_t& w : test->scene.layout.windows) s += char('A' + w.type);
    return s;
  }
  // One click at the centre of a rectangle.
  void click(ImVec2 min, ImVec2 max) { SceneViewTest::click((min.x + max.x) / 2, (min.y + max.y) / 2); }
  // A settings file of the view, as an earlier run of the display leaves it.
  void earlier_run() { std::ofstream(ini) << "\n"; }

  std::vector<viewcall_t> calls;
};

TEST_F(SceneFrameTest, AFreshDisplayTilesTheFiveDefaultViewsAndSavesTheirLetters) {
  scene().layout.windows[0].type = SCENETYPE_Cameras;  // undone by the first run's rebuild
  frame();
  ASSERT_EQ(calls.size(), 5u);
  const struct {
    s32 type;
    ImVec2 pos, size;
  } expected[] = {
      {SCENETYPE_Preview, {200, 0}, {800, 400}}, {SCENETYPE_Filmstrip, {0, 400}, {1000, 100}},
      {SCENETYPE_Info, {0, 0}, {200, 120}},      {SCENETYPE_Loupe, {0, 120}, {200, 140}},
      {SCENETYPE_LiveView, {0, 260}, {200, 140}},
  };
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const viewcall_t* c = drawn(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, expected[i].type);
    EXPECT_NEAR(c->pos.x, expected[i].pos.x, 0.5);
    EXPECT_NEAR(c->pos.y, expected[i].pos.y, 0.5);
    EXPECT_NEAR(c->size.x, expected[i].size.x, 0.5);
    EXPECT_NEAR(c->size.y, expected[i].size.y, 0.5);
  }
  EXPECT_EQ(scene().view_index, 0u);
  EXPECT_EQ(scene().frame_count, 1u);
  EXPECT_FALSE(scene().rebuild_layout);
  test.reset();
  text_t saved("");
  appoptions_scene_layout(app_options(), 0, saved.s);
  EXPECT_STREQ(string_cstr(saved.s), "ABCDE");
}

TEST_F(SceneFrameTest, AnEarlierRunsLettersSetTheKindsAndOnlyAPanelChangeRebuilds) {
  earlier_run();
  appoptions_set_scene_layout(app_options(), 0, text_t("FA"));
  frame();
  EXPECT_EQ(kinds(), "FACDE");
  EXPECT_EQ(drawn(0)->type, SCENETYPE_Cameras);
  EXPECT_EQ(drawn(1)->type, SCENETYPE_Preview);

  // The filmstrip goes, the tools stay: the main window takes the bottom too, and
  // the layout is rebuilt once.
  options().showFilmstripPanel = false;
  frame();
  EXPECT_EQ(kinds(), "ABCDE");
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(drawn(1), nullptr);
  EXPECT_NEAR(drawn(0)->size.y, 500, 0.5);
  EXPECT_NEAR(drawn(4)->pos.y + drawn(4)->size.y, 500, 0.5);
  scene().layout.windows[2].type = SCENETYPE_Cameras;
  frame();
  EXPECT_EQ(kinds(), "ABFDE");

  // The reset-layout command rebuilds too, and puts the loupes back.
  scene().loupes[3].zoom = 250;
  scene_reset_layout(scene());
  frame();
  EXPECT_EQ(kinds(), "ABCDE");
  EXPECT_EQ(scene().loupes[3].zoom, 100);
}

TEST_F(SceneFrameTest, TheArrowButtonSwapsAWindowsViewIntoTheMainWindow) {
  earlier_run();
  frame();
  const viewcall_t loupe = *drawn(3);
  ASSERT_EQ(loupe.type, SCENETYPE_Loupe);
  click(loupe.item_min, loupe.item_max);
  EXPECT_EQ(kinds(), "DBCAE");
  EXPECT_EQ(scene().layout.windows[0].loupe, 3u);
  EXPECT_EQ(scene().layout.windows[3].loupe, 0u);
  frame();
  EXPECT_EQ(drawn(0)->type, SCENETYPE_Loupe);
  EXPECT_EQ(drawn(3)->type, SCENETYPE_Preview);
  // The main window and the filmstrip offer no swap: their last header item is
  // the type combo; window 3 keeps its button beside the combo.
  EXPECT_EQ(drawn(0)->item_min.x, drawn(0)->pos.x + 8);
  EXPECT_EQ(drawn(1)->item_min.x, drawn(1)->pos.x + 8);
  EXPECT_GT(drawn(3)->item_min.x, drawn(3)->pos.x + 8);
}

TEST_F(SceneFrameTest, TheTypeComboOffersDebugOnlyWithShiftAndAChoiceShowsFromTheNextFrame) {
  earlier_run();
  frame();
  const viewcall_t info = *drawn(2);
  ImGui::SetCurrentContext(view.imgui_ctx);
  const f32 spacing = ImGui::GetStyle().ItemSpacing.y;
  ImGui::SetCurrentContext(nullptr);
  // Open the combo of window 2 (Info), on the header row left of its swap button.
  const f32 combo_x = info.pos.x + 8 + 4;
  const f32 combo_y = (info.item_min.y + info.item_max.y) / 2;
  click(ImVec2(combo_x, combo_y), ImVec2(combo_x, combo_y));
  frame();
  ImGui::SetCurrentContext(view.imgui_ctx);
  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ImGui::SetCurrentContext(nullptr);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Active);
  const f32 without_shift = popup->ContentSize.y;
  input.key_shift = 1;
  frame();
  frame();  // the content size follows a frame behind
  const f32 row_height = popup->ContentSize.y - without_shift;
  ASSERT_GT(row_height, spacing);
  EXPECT_NEAR((without_shift + spacing) / row_height, 6.0, 0.01);  // six kinds without Debug
  input.key_shift = 0;
  frame();
  frame();
  // Row 5 is Cameras; the frame of the choice still draws Info.
  const f32 y = popup->DC.CursorStartPos.y + 5 * row_height + (row_height - spacing) / 2;
  SceneViewTest::click(popup->Pos.x + 20, y);
  EXPECT_EQ(drawn(2)->type, SCENETYPE_Info);
  EXPECT_EQ(scene().layout.windows[2].type, SCENETYPE_Cameras);
  frame();
  EXPECT_EQ(drawn(2)->type, SCENETYPE_Cameras);
}

// The display as a later run opens it: a new view on the same settings file and
// a new scene.
class SceneDividerTest : public SceneFrameTest {
 protected:
  void reopen() {
    test.reset();
    gpu_view_destroy(gpu, view);  // writes the view's settings file
    gpuview_free(view);
    gpuview_init(view);
    gpu_view_create(gpu, view, nullptr, 1000, 500);
    test = std::make_unique<testscene_t>();
    SceneFrameTest::use_recording_views();
  }
  void drag(f32 x0, f32 y0, f32 x1, f32 y1) {
    input.mouse_x = s32(x0);
    input.mouse_y = s32(y0);
    frame();
    input.mouse_left = 1;
    frame();
    input.mouse_x = s32(x1);
    input.mouse_y = s32(y1);
    frame();
    input.mouse_left = 0;
    frame();
  }
  // The filmstrip's top and the tool column's right edge, as drawn.
  std::pair<f32, f32> borders() {
    frame();
    return {drawn(1)->pos.y, drawn(2)->pos.x + drawn(2)->size.x};
  }
};

TEST_F(SceneDividerTest, DraggedDividersResizeTheTilesAreKeptForTheNextRunAndResetByResetLayout) {
  earlier_run();
  EXPECT_EQ(borders(), std::make_pair(400.0f, 200.0f));
  // A small filmstrip and a wider tool column, each taken a little off its border.
  drag(500, 401, 500, 451);
  drag(199, 200, 299, 200);
  EXPECT_FLOAT_EQ(scene().layout.splits[SCENESPLIT_Filmstrip], 0.1f);
  EXPECT_FLOAT_EQ(scene().layout.splits[SCENESPLIT_Tools], 0.3f);
  EXPECT_EQ(borders(), std::make_pair(450.0f, 300.0f));
  EXPECT_NEAR(drawn(0)->size.x, 700, 0.5);
  EXPECT_NEAR(drawn(0)->size.y, 450, 0.5);
  EXPECT_NEAR(drawn(4)->pos.y + drawn(4)->size.y, 450, 1.0);  // whole pixels
  // A click inside a window moves nothing.
  click(ImVec2(600, 200), ImVec2(600, 200));
  EXPECT_FLOAT_EQ(scene().layout.splits[SCENESPLIT_Filmstrip], 0.1f);

  reopen();
  EXPECT_EQ(borders(), std::make_pair(450.0f, 300.0f));

  scene_reset_layout(scene());
  EXPECT_EQ(borders(), std::make_pair(400.0f, 200.0f));
  reopen();
  EXPECT_EQ(borders(), std::make_pair(400.0f, 200.0f));
}

TEST(SceneRules, FontsFollowThePixelRatioAndSizeAndDebugNeedsShift) {
  const struct {
    f32 ratio;
    u32 size;
    u32 text, icons, large;
  } cases[] = {
      {1.0f, 16, GPUFONTTYPE_Sans16, GPUFONTTYPE_Icons16, GPUFONTTYPE_Sans24},
      {1.25f, 12, GPUFONTTYPE_Sans12, GPUFONTTYPE_Icons12, GPUFONTTYPE_Sans18},
      {1.5f, 16, GPUFONTTYPE_Sans32, GPUFONTTYPE_Icons32, GPUFONTTYPE_Sans48},
      {2.0f, 14, GPUFONTTYPE_Sans24, GPUFONTTYPE_Icons24, GPUFONTTYPE_Sans36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ratio << " " << c.size);
    u32 out[4];
    scene_font_types(c.ratio, c.size, out);
    EXPECT_EQ(out[0], c.text);
    EXPECT_EQ(out[1], c.icons);
    EXPECT_EQ(out[2], c.large);
    EXPECT_EQ(out[3], u32(GPUFONTTYPE_Mono14));
  }
  for (u32 t = 0; t <= SCENETYPE_Unknown; ++t) {
    EXPECT_EQ(scene_type_offered(t, false), t < SCENETYPE_Debug) << t;
    EXPECT_EQ(scene_type_offered(t, true), t <= SCENETYPE_Debug) << t;
  }
}

class ScenePhotoTest : public SceneFrameTest {
 protected:
  void SetUp() override {
    SceneFrameTest::SetUp();
    earlier_run();
    for (int i = 0; i < 4; ++i) {
      gridcamera_init(cameras[i]);
      cameras[i].index = u64(i);
      gridphoto_init(photos[i]);
      photos[i].index = u64(i);
      photos[i].photo.width = i == 1 ? 4000 : 6000;  // the second is portrait
      photos[i].photo.height = i == 1 ? 6000 : 4000;
      photos[i].camera = &cameras[i];
      add_row(photo_model, QVariant::fromValue(&photos[i]));
      add_row(camera_model, QVariant::fromValue(&cameras[i]));
    }
    add_row(photo_model, QVariant());  // a row without a photo
    options().photoModel = &photo_model;
    options().cameraModel = &camera_model;
  }
  void TearDown() override {
    test.reset();
    for (int i = 0; i < 4; ++i) {
      gridphoto_free(photos[i]);
      gridcamera_free(cameras[i]);
    }
    SceneFrameTest::TearDown();
  }
  static void add_row(QStandardItemModel& model, const QVariant& value) {
    auto* item = new QStandardItem();
    item->setData(value, Qt::UserRole);
    model.appendRow(item);
  }
  // One frame with a key held (Left 1, Right 2, Home 7, End 8), then released.
  void key(int index) {
    input.keys[index] = 1;
    frame();
    input.keys[index] = 0;
    frame();
  }

  gridcamera_t cameras[4];
  gridphoto_t photos[4];
  QStandardItemModel photo_model, camera_model;
};

TEST_F(ScenePhotoTest, TheLastRowIsShownUntilKeysOrAReviewChooseAnother) {
  frame();
  EXPECT_EQ(scene().photo, nullptr);  // the last row has no photo
  EXPECT_EQ(scene().photo_index.row(), 4);
  EXPECT_EQ(scene().num_portrait, 1u);
  EXPECT_EQ(scene().num_landscape, 4u);  // the empty row counts as landscape
  key(1);
  EXPECT_EQ(scene().photo, &photos[3]);
  key(8);
  EXPECT_EQ(scene().photo_index.row(), 4);
  key(7);
  EXPECT_EQ(scene().photo, &photos[0]);
  key(1);  // before the first row: nothing moves
  EXPECT_EQ(scene().photo, &photos[0]);

  // A photo put on view: reviewed for the review time, and no row is current, so
  // Right goes to the first row.
  options().reviewTime = 4;
  scene_view_photo(scene(), &photos[2]);
  frame();
  EXPECT_EQ(scene().photo, &photos[2]);
  EXPECT_FALSE(scene().photo_index.isValid());
  EXPECT_TRUE(scene().reviewing);
  clock_override_advance_us(3999999);
  frame();
  EXPECT_TRUE(scene().reviewing);
  clock_override_advance_us(1);
  frame();
  EXPECT_FALSE(scene().reviewing);
  key(2);
  EXPECT_EQ(scene().photo, &photos[0]);

  // A row inserted before the current one: the index follows its photo.
  photo_model.insertRow(0, new QStandardItem());
  frame();
  EXPECT_EQ(scene().photo_index.row(), 1);
  key(2);
  EXPECT_EQ(scene().photo, &photos[1]);
}

TEST_F(ScenePhotoTest, TheCameraIsTheSelectedOneElseThePhotosElseTheFirstConnected) {
  cameras[0].camera.status = CAMERASTATUS_Disconnected;
  cameras[1].camera.status = CAMERASTATUS_Lost;
  cameras[2].camera.status = CAMERASTATUS_Busy;
  cameras[3].camera.status = CAMERASTATUS_Ready;
  frame();  // no selection, no photo: the first connected row
  EXPECT_EQ(scene().camera, &cameras[2]);
  scene_view_photo(scene(), &photos[1]);
  frame();
  EXPECT_EQ(scene().camera, &cameras[1]);
  app->actions()->selectCamera(&cameras[0]);
  frame();
  EXPECT_EQ(scene().camera, &cameras[0]);
  app->actions()->selectCamera(nullptr);
}

TEST_F(ScenePhotoTest, CameraRecordsAreMadeOnDemandAndABackgroundGoesBackToTheTracker) {
  EXPECT_EQ(scene_camera(scene(), nullptr), nullptr);
  scenecamera_t* c = scene_camera(scene(), &cameras[3]);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(string_cstr(c->name), "CAMERA 3");
  EXPECT_EQ(array_size(scene().cameras), 4u);
  EXPECT_EQ(scene_camera(scene(), &cameras[3]), c);
  c->photo = &photos[0];
  c->drag_x[2] = 5;
  EXPECT_EQ(scene_view_photo(scene(), &photos[3]), c);
  EXPECT_EQ(c->photo, nullptr);
  EXPECT_TRUE(scene().view_photo);
  frame();
  EXPECT_FALSE(scene().view_photo);
  scene_reset_layout(scene());
  frame();
  EXPECT_EQ(c->drag_x[2], 0.0f);

  scene_set_background(scene(), text_t("/photos/back1.jpg"));
  gpuphoto_t* first = scene().background;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(string_cstr(gpuphoto_path(*first).name), "back1.jpg");
  scene_set_background(scene(), text_t("/photos/back2.jpg"));
  EXPECT_NE(scene().background, first);
  EXPECT_EQ(array_size(gpu.tracker.assets), 1u);
  // Nothing loaded: freed at the next purge.
  gputracker_purge(gpu.tracker);
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 0u);
  test.reset();
  EXPECT_EQ(array_size(gpu.tracker.assets), 0u);
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 1u);
}

TEST_F(ScenePhotoTest, ANeverDrawnSceneLeavesTheSavedLayoutAlone) {
  appoptions_set_scene_layout(app_options(), 0, text_t("FA"));
  test.reset();
  text_t saved("");
  appoptions_scene_layout(app_options(), 0, saved.s);
  EXPECT_STREQ(string_cstr(saved.s), "FA");
}

}  // namespace
}  // namespace zu::test
