/*
 * Connects the panel's shutter, zoom, latch and trigger controls to the application's actions and
 * keeps them in step with the selected camera. User input goes out through Qt connections to
 * Actions; camera state comes back through a grid listener and the selection signal, which both
 * end in updateControls(). That method writes the zoom position with signals blocked, so a refresh
 * is not sent out again as a zoom command. The panel needs a running GUIApplication when it is
 * built, since its actions are fetched through it.
 */
#include "gui/widget/widget_triggercontrols.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "ui_widget_triggercontrols.h"
#include "zu/app/app_context.h"

namespace zu {

// One matching bit is enough: an update carrying Status among other flags refreshes the panel,
// while one with none of these three leaves it alone.
bool triggercontrols_refreshes(u32 flags) {
  return (flags & (CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_ShutterButton | CAMERAUPDATEFLAG_PowerZoom)) != 0;
}

TriggerControls::TriggerControls(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TriggerControls), m_actions(GUIApplication::running()->actions()) {
  gridlistener_init(m_listener);
  // The callbacks are captureless lambdas used as plain function pointers, so the panel reaches
  // them through userctx.
  m_listener.userctx = this;
  m_listener.on_camera_added = [](void* self, gridcamera_t*) { static_cast<TriggerControls*>(self)->updateControls(); };
  m_listener.on_camera_updated = [](void* self, gridcamera_t* camera, u32 flags) {
    auto* panel = static_cast<TriggerControls*>(self);
    // Updates of cameras other than the selected one are dropped here, as the panel shows only
    // that one.
    if (camera == panel->m_actions->cameraSelection().camera && triggercontrols_refreshes(flags))
      panel->updateControls();
  };
  grid_add_listener(app_grid(), &m_listener);
  m_ui->setupUi(this);
  const s32 interval = app_options().triggerInterval;
  m_ui->spin_cameraTriggerInterval->setValue(interval);
  // Passed on by hand because the spin box is connected to this action only further down, so the
  // setValue() above does not reach it.
  m_actions->cameraSetTriggerInterval(interval);

  Actions* a = m_actions;
  const std::pair<QPushButton*, void (Actions::*)()> buttons[] = {
      {m_ui->button_cameraPressShutterButton, &Actions::cameraPressShutterButton},
      {m_ui->button_cameraSetShutterButtonOff, &Actions::cameraSetShutterButtonOff},
      {m_ui->button_cameraSetShutterButtonHalf, &Actions::cameraSetShutterButtonHalf},
      {m_ui->button_cameraSetShutterButtonFull, &Actions::cameraSetShutterButtonFull},
      {m_ui->button_cameraPowerZoomTele, &Actions::cameraPowerZoomTele},
      {m_ui->button_cameraPowerZoomWide, &Actions::cameraPowerZoomWide},
      {m_ui->button_cameraPowerZoomStop, &Actions::cameraPowerZoomStop},
      {m_ui->button_cameraEngageLatch, &Actions::cameraEngageLatch},
      {m_ui->button_cameraReleaseLatch, &Actions::cameraReleaseLatch},
      {m_ui->button_cameraEngageTrigger, &Actions::cameraEngageTrigger},
      {m_ui->button_cameraReleaseTrigger, &Actions::cameraReleaseTrigger},
      {m_ui->button_cameraCancelTrigger, &Actions::cameraCancelTrigger},
      {m_ui->button_cameraSynchronisedTrigger, &Actions::cameraSynchronisedTrigger}};
  for (const auto& b : buttons) connect(b.first, &QPushButton::clicked, a, b.second);
  QSlider* slider = m_ui->slider_cameraPowerZoomPosition;
  connect(m_ui->spin_cameraPowerZoomPosition, qOverload<int>(&QSpinBox::valueChanged), a,
          &Actions::cameraPowerZoomPosition);
  connect(slider, &QSlider::valueChanged, a, &Actions::cameraPowerZoomPosition);
  // sliderMoved comes only from the user's dragging. The spin box follows with its signals
  // blocked, so the drag sends its position through the slider's connection alone and not a second
  // time through the spin box.
  connect(slider, &QSlider::sliderMoved, this, &TriggerControls::setPowerZoomSpin);
  connect(m_ui->spin_cameraTriggerInterval, qOverload<int>(&QSpinBox::valueChanged), a,
          &Actions::cameraSetTriggerInterval);
  connect(m_ui->spin_cameraLatchIndex, qOverload<int>(&QSpinBox::valueChanged), a, &Actions::cameraSetLatchIndex);
  connect(a, &Actions::cameraSelectionChanged, this, &TriggerControls::updateControls);
  // The selection may already hold a camera, for which no selection signal would arrive.
  updateControls();
}

TriggerControls::~TriggerControls() {
  // The grid was given the address of a member whose callbacks use m_ui, so it has to let go
  // before either is destroyed.
  grid_remove_listener(app_grid(), &m_listener);
  delete m_ui;
}

void TriggerControls::updateControls() {
  gridcamera_t* camera = m_actions->cameraSelection().camera;
  const bool connected = grid_camera_is_connected(camera);
  // Null for a camera that is not connected, which makes both support tests below false and
  // disables the shutter and zoom controls.
  const camera_t* c = connected ? &camera->camera : nullptr;
  const Ui::TriggerControls& ui = *m_ui;
  const bool shutter = c && c->shutterbutton.is_supported;
  for (QPushButton* b : {ui.button_cameraPressShutterButton, ui.button_cameraSetShutterButtonOff,
                         ui.button_cameraSetShutterButtonHalf, ui.button_cameraSetShutterButtonFull})
    b->setEnabled(shutter);
  const bool zoom = c && c->powerzoom.is_supported;
  // The list's type is spelled out because it mixes spin box, slider and buttons, from which no
  // common element type is deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{ui.spin_cameraPowerZoomPosition, ui.slider_cameraPowerZoomPosition,
                                                    ui.button_cameraPowerZoomTele, ui.button_cameraPowerZoomWide,
                                                    ui.button_cameraPowerZoomStop})
    w->setEnabled(zoom);
  int shown = 0;
  if (zoom) {
    const bool moving = c->powerzoom.target >= 0;
    ui.label_cameraPowerZoomPosition->setText(QString::number(c->powerzoom.position));
    ui.label_cameraPowerZoomStatus->setText(moving ? QStringLiteral("Moving to %1").arg(c->powerzoom.target)
                                                   : QStringLiteral("Ready"));
    ui.buttonStatusIcon->setVisible(!moving);
    ui.buttonBusyIcon->setVisible(moving);
    // During a move the controls show where the zoom is heading: at position 10 with target 40
    // they show 40 while the label shows 10. With target -1 the status is "Ready" and they show
    // 10.
    shown = c->powerzoom.target > 0 ? c->powerzoom.target : c->powerzoom.position;
  } else {
    ui.label_cameraPowerZoomPosition->clear();
    ui.label_cameraPowerZoomStatus->clear();
    ui.buttonStatusIcon->setVisible(false);
    ui.buttonBusyIcon->setVisible(false);
  }
  setPowerZoomSpin(shown);
  setPowerZoomSlider(shown);
}

void TriggerControls::setPowerZoomSpin(int value) {
  QSpinBox* spin = m_ui->spin_cameraPowerZoomPosition;
  if (spin->value() == value) return;
  // Holds until the function returns. Without it, setValue() would emit valueChanged and send a
  // reported position back to the camera as a new zoom command.
  const QSignalBlocker block(spin);
  spin->setValue(value);
}

void TriggerControls::setPowerZoomSlider(int value) {
  QSlider* slider = m_ui->slider_cameraPowerZoomPosition;
  if (slider->value() == value) return;
  // Needed as for the spin box, since this slider's valueChanged is connected to the same zoom
  // action.
  const QSignalBlocker block(slider);
  slider->setValue(value);
}

}  // namespace zu
