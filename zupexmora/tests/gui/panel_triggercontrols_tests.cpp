// The trigger controls dock on a stand-in camera: enabling by what the camera
// supports, the power zoom's display and the commands a drag sends, and the saved
// trigger interval.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "gui/gui_actions.h"
#include "gui/widget/widget_triggercontrols.h"
#include "panel_support.h"

namespace zu::test {
namespace {

class TriggerControlsTest : public GuiPanelTest {
 protected:
  template <class W>
  W* child(TriggerControls& panel, const char* name) {
    W* w = panel.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  int count(u16 id) {
    const std::vector<u16> ids = sent();
    return int(std::count(ids.begin(), ids.end(), id));
  }
};

TEST_F(TriggerControlsTest, FollowsTheCurrentCameraAndItsZoom) {
  options().triggerInterval = 1500;
  gridcamera_t* cam = add_camera("Sony|A7|1", "Zoomy", CAMERASTATUS_Ready);
  cam->camera.shutterbutton.is_supported = true;
  cam->camera.powerzoom.is_supported = true;
  cam->camera.powerzoom.position = 10;
  cam->camera.powerzoom.target = -1;
  TriggerControls panel;
  EXPECT_EQ(actions().triggerInterval(), 1500) << "the saved interval reaches the commands at start";
  EXPECT_EQ(child<QSpinBox>(panel, "spin_cameraTriggerInterval")->value(), 1500);

  // No camera: shutter and zoom disabled, zoom shown empty.
  EXPECT_FALSE(child<QPushButton>(panel, "button_cameraPressShutterButton")->isEnabled());
  EXPECT_FALSE(child<QSlider>(panel, "slider_cameraPowerZoomPosition")->isEnabled());
  EXPECT_EQ(child<QLabel>(panel, "label_cameraPowerZoomStatus")->text(), "");
  EXPECT_FALSE(child<QToolButton>(panel, "buttonStatusIcon")->isVisibleTo(&panel));
  EXPECT_TRUE(child<QPushButton>(panel, "button_cameraSynchronisedTrigger")->isEnabled());

  forget();
  actions().selectCamera(cam);
  EXPECT_TRUE(child<QPushButton>(panel, "button_cameraSetShutterButtonHalf")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(panel, "button_cameraPowerZoomTele")->isEnabled());
  EXPECT_EQ(child<QLabel>(panel, "label_cameraPowerZoomPosition")->text(), "10");
  EXPECT_EQ(child<QLabel>(panel, "label_cameraPowerZoomStatus")->text(), "Ready");
  EXPECT_TRUE(child<QToolButton>(panel, "buttonStatusIcon")->isVisibleTo(&panel));
  EXPECT_FALSE(child<QToolButton>(panel, "buttonBusyIcon")->isVisibleTo(&panel));
  auto* slider = child<QSlider>(panel, "slider_cameraPowerZoomPosition");
  auto* spin = child<QSpinBox>(panel, "spin_cameraPowerZoomPosition");
  EXPECT_EQ(slider->value(), 10);
  EXPECT_EQ(spin->value(), 10);

  // A move to 0 is under way: the widgets keep the position.
  cam->camera.powerzoom.target = 0;
  panel.updateControls();
  EXPECT_EQ(child<QLabel>(panel, "label_cameraPowerZoomStatus")->text(), "Moving to 0");
  EXPECT_TRUE(child<QToolButton>(panel, "buttonBusyIcon")->isVisibleTo(&panel));
  EXPECT_EQ(spin->value(), 10);
  EXPECT_EQ(count(GRIDMSG_PowerZoomPosition), 0) << "a refresh sends nothing";

  // Dragging moves the spin box only; the release sends one command.
  slider->setSliderDown(true);
  slider->setSliderPosition(35);
  slider->setSliderPosition(60);
  EXPECT_EQ(spin->value(), 60);
  EXPECT_EQ(count(GRIDMSG_PowerZoomPosition), 0);
  slider->setSliderDown(false);
  EXPECT_EQ(count(GRIDMSG_PowerZoomPosition), 1);

  // The buttons reach the camera.
  forget();
  child<QPushButton>(panel, "button_cameraPressShutterButton")->click();
  EXPECT_EQ(count(GRIDMSG_SetShutterButton), 2);
  child<QPushButton>(panel, "button_cameraPowerZoomWide")->click();
  EXPECT_EQ(count(GRIDMSG_PowerZoomDirection), 1);

  // A typed interval is kept in the options at once.
  child<QSpinBox>(panel, "spin_cameraTriggerInterval")->setValue(250);
  EXPECT_EQ(options().triggerInterval, 250);
  child<QSpinBox>(panel, "spin_cameraLatchIndex")->setValue(7);
  EXPECT_EQ(actions().latchIndex(), 7);

  // The camera goes away: everything camera-bound is disabled and zeroed.
  cam->camera.status = CAMERASTATUS_Disconnected;
  panel.updateControls();
  EXPECT_FALSE(child<QPushButton>(panel, "button_cameraSetShutterButtonFull")->isEnabled());
  EXPECT_EQ(spin->value(), 0);
  EXPECT_EQ(slider->value(), 0);
  EXPECT_FALSE(child<QToolButton>(panel, "buttonBusyIcon")->isVisibleTo(&panel));
}

TEST(TriggerControlsRules, RefreshesOnStatusShutterAndZoomOnly) {
  EXPECT_TRUE(triggercontrols_refreshes(CAMERAUPDATEFLAG_Status));
  EXPECT_TRUE(triggercontrols_refreshes(CAMERAUPDATEFLAG_ShutterButton));
  EXPECT_TRUE(triggercontrols_refreshes(CAMERAUPDATEFLAG_PowerZoom));
  EXPECT_FALSE(triggercontrols_refreshes(CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_LiveviewImage | CAMERAUPDATEFLAG_Photo));
}

}  // namespace
}  // namespace zu::test
