// What the views do with the mouse beyond a plain click, in real frames on the
// null back end over a started grid answered by the stand-in camera server: a
// right click opens the context menu of the camera or photo under the mouse at
// the mouse's place on the screen, and a double click downloads a photo still on
// its camera.
#include <QStandardItemModel>
#include <QWindow>

#include "gpu_support.h"
#include "gridgui_support.h"
#include "gui/gui_actions.h"
#include "gui/gui_metatypes.h"
#include "gui/menu/menu_camera.h"
#include "gui/menu/menu_photo.h"
#include "gui/scene/scene_views.h"

namespace zu::test {
namespace {

class SceneMenuTest : public SceneViewTest {
 protected:
  void SetUp() override {
    SceneViewTest::SetUp();
    start_served_grid(grid(), server, make_temp_dir("gui_download"));
    std::ofstream(ini) << "\n";  // an earlier run's settings: no first-run rebuild
    window = std::make_unique<QWindow>();
    window->setGeometry(20, 30, 1000, 500);  // screen coordinates = view + (20, 30)
    options().window = window.get();
    options().cameraModel = &camera_model;
    options().photoModel = &photo_model;
    frame();
  }
  void TearDown() override {
    options().window = nullptr;
    test.reset();
    stop_served_grid(grid(), server);
    window.reset();
    SceneViewTest::TearDown();
  }
  grid_t& grid() { return *appcontext_grid(AppTest::app); }
  void show(s32 type) { scene().layout.windows[0].type = type; }

  gridcamera_t* camera(const char* key) {
    gridcamera_t* c = grid_find_camera(grid(), text_t(key), true);
    c->camera.status = CAMERASTATUS_Ready;
    gridnode_add_camera(grid().local_node, c);
    return c;
  }
  gridcamera_t* add_camera(const char* key) {
    gridcamera_t* c = camera(key);
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(c), Qt::UserRole);
    camera_model.appendRow(item);
    return c;
  }
  gridphoto_t* add_photo(const char* key, photolocation_t where, bool saved, bool image) {
    gridphoto_t* p = grid_find_photo(grid(), text_t(key), true);
    p->photo.location = where;
    p->photo.is_image = image;
    p->saved = saved;
    p->camera = camera("Canon|R5|1");
    p->node = grid().local_node;
    gridnode_add_photo(grid().local_node, p);
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(p), Qt::UserRole);
    photo_model.appendRow(item);
    return p;
  }
  void press(u8 windowinput_t::*button, s32 x, s32 y) {
    input.mouse_x = x;
    input.mouse_y = y;
    frame();
    input.*button = 1;
    frame();
    input.*button = 0;
    frame();
  }
  // The requests the grid sent since the last call.
  std::vector<u16> sent() {
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    std::vector<u16> ids;
    for (const msg_t& m : server.requests) ids.push_back(msg_id(&m));
    server.requests.clear();
    server.frames.clear();
    return ids;
  }

  server_t server;
  std::unique_ptr<QWindow> window;
  QStandardItemModel camera_model, photo_model;
};

TEST_F(SceneMenuTest, ARightClickOnACameraTileOpensTheCameraMenuForThatCameraAtTheMouse) {
  Actions own;
  CameraMenu menu(&own, nullptr);
  options().cameraMenu = &menu;
  show(SCENETYPE_Cameras);
  gridcamera_t* left = add_camera("Canon|R5|1");
  gridcamera_t* right = add_camera("Canon|R5|2");  // two tiles side by side, 500 wide
  app->actions()->setCamera(nullptr);
  press(&windowinput_t::mouse_right, 100, 120);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.pos(), QPoint(120, 150));
  EXPECT_EQ(own.cameraSelection().camera, left);
  EXPECT_EQ(app->actions()->cameraSelection().camera, nullptr);  // not made current
  menu.hide();
  press(&windowinput_t::mouse_right, 600, 120);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(own.cameraSelection().camera, right);
  menu.hide();
  options().cameraMenu = nullptr;
}

TEST_F(SceneMenuTest, ARightClickOnAFilmstripPhotoOpensThePhotoMenuForItWithoutPuttingItOnView) {
  Actions own;
  PhotoMenu menu(&own, nullptr);
  options().photoMenu = &menu;
  show(SCENETYPE_Filmstrip);
  gridphoto_t* first = add_photo("p1", PHOTOLOCATION_Camera, false, true);
  gridphoto_t* second = add_photo("p2", PHOTOLOCATION_Camera, false, true);
  scene().view_request = second;
  frame();
  press(&windowinput_t::mouse_right, 40, 100);  // the first tile's left end
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.pos(), QPoint(60, 130));
  EXPECT_EQ(own.photoSelection().photo, first);
  EXPECT_EQ(scene().photo, second);  // the right click changed nothing on view
  menu.hide();
  options().photoMenu = nullptr;
  EXPECT_TRUE(sent().empty());
}

TEST_F(SceneMenuTest, ADoubleClickDownloadsAPhotoThatIsOnlyOnItsCameraOnce) {
  show(SCENETYPE_Filmstrip);
  const struct {
    const char* name;
    photolocation_t where;
    bool saved, image;
    std::vector<u16> sends;
  } cases[] = {
      {"on the card", PHOTOLOCATION_Camera, false, true, {GRIDMSG_Download}},
      {"saved here", PHOTOLOCATION_LocalDisk, true, true, {}},
      {"a video on the card", PHOTOLOCATION_Camera, false, false, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    photo_model.clear();
    gridphoto_t* p = add_photo(("p" + std::to_string(n++)).c_str(), c.where, c.saved, c.image);
    sent();
    press(&windowinput_t::mouse_left, 40, 100);
    EXPECT_EQ(scene().photo, p);
    EXPECT_TRUE(sent().empty()) << "a single click downloads nothing";
    for (int i = 0; i < 30; ++i) frame();  // past the double-click time
    press(&windowinput_t::mouse_left, 40, 100);
    input.mouse_left = 1;  // the second press of a double click
    frame();
    input.mouse_left = 0;
    frame();
    frame();
    EXPECT_EQ(sent(), c.sends);
  }
}

}  // namespace
}  // namespace zu::test
