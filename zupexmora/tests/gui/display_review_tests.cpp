// The capture display panel as its views use it, offscreen on the null GPU back
// end: the context menus its Cameras and Filmstrip windows open.
#include <QMenu>

#include "gpu_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_camera.h"
#include "gui/menu/menu_photo.h"
#include "gui/widget/widget_display.h"
#include "zu/grid/grid_records.h"

namespace zu::test {
namespace {

using DisplayPanelMenuTest = GpuTest;

// A right click on a camera tile or a thumbnail opens the panel's menu on that one
// camera or photo, chosen in the panel's own commands object so the application's
// selection stays as it was.
TEST_F(DisplayPanelMenuTest, TheViewsMenusActOnThePanelsOwnSelection) {
  gridcamera_t camera;
  gridcamera_init(camera);
  gridphoto_t photo;
  gridphoto_init(photo);
  photo.photo.is_image = true;
  photo.camera = &camera;
  {
    DisplayWidget w;
    CameraMenu* cameras = w.options().cameraMenu;
    PhotoMenu* photos = w.options().photoMenu;
    ASSERT_NE(cameras, nullptr);
    ASSERT_NE(photos, nullptr) << "the Filmstrip's right click opens no menu";

    cameras->popupFromScene(&camera, QPoint(10, 10));
    EXPECT_EQ(w.actions()->cameraSelection().camera, &camera);
    cameras->hide();
    photos->popupFromScene(&photo, QPoint(10, 10));
    EXPECT_EQ(w.actions()->photoSelection().photo, &photo);
    EXPECT_FALSE(photos->entries().isEmpty());
    photos->hide();

    EXPECT_NE(app->actions()->cameraSelection().camera, &camera);
    EXPECT_NE(app->actions()->photoSelection().photo, &photo);
  }
  gridphoto_free(photo);
  gridcamera_free(camera);
}

}  // namespace
}  // namespace zu::test
