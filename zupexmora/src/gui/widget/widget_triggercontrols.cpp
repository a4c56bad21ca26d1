#include "gui/widget/widget_triggercontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "zu/app/app_context.h"

namespace zu {

bool triggercontrols_refreshes(u32 flags) {
  return (flags & (CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_ShutterButton | CAMERAUPDATEFLAG_PowerZoom)) != 0;
}

TriggerControls::TriggerControls(QWidget* parent)
    : QWidget(parent), m_actions(GUIApplication::running()->actions()) {
  gridlistener_init(m_listener);
  m_listener.userctx = this;
  m_listener.on_camera_added = [](void* self, gridcamera_t*) { static_cast<TriggerControls*>(self)->updateControls(); };
  m_listener.on_camera_updated = [](void* self, gridcamera_t* camera, u32 flags) {
    auto* panel = static_cast<TriggerControls*>(self);
    if (camera == panel->m_actions->cameraSelection().camera && triggercontrols_refreshes(flags))
      panel->updateControls();
  };
  grid_add_listener(app_grid(), &m_listener);
  buildForm();
  const s32 interval = app_options().triggerInterval;
  m_interval->setValue(interval);
  m_actions->cameraSetTriggerInterval(interval);

  Actions* a = m_actions;
  void (Actions::*const shutter[4])() = {&Actions::cameraPressShutterButton, &Actions::cameraSetShutterButtonOff,
                                         &Actions::cameraSetShutterButtonHalf, &Actions::cameraSetShutterButtonFull};
  for (int i = 0; i < 4; ++i) connect(m_shutter[i], &QPushButton::clicked, a, shutter[i]);
  void (Actions::*const zoom[3])() = {&Actions::cameraPowerZoomWide, &Actions::cameraPowerZoomTele,
                                      &Actions::cameraPowerZoomStop};
  for (int i = 0; i < 3; ++i) connect(m_zoomButtons[i], &QPushButton::clicked, a, zoom[i]);
  const std::pair<const char*, void (Actions::*)()> triggers[] = {
      {"button_cameraEngageLatch", &Actions::cameraEngageLatch},
      {"button_cameraReleaseLatch", &Actions::cameraReleaseLatch},
      {"button_cameraEngageTrigger", &Actions::cameraEngageTrigger},
      {"button_cameraReleaseTrigger", &Actions::cameraReleaseTrigger},
      {"button_cameraCancelTrigger", &Actions::cameraCancelTrigger},
      {"button_cameraSynchronisedTrigger", &Actions::cameraSynchronisedTrigger}};
  for (const auto& t : triggers)
    connect(findChild<QPushButton*>(QString::fromLatin1(t.first)), &QPushButton::clicked, a, t.second);
  connect(m_zoomSpin, qOverload<int>(&QSpinBox::valueChanged), a, &Actions::cameraPowerZoomPosition);
  connect(m_slider, &QSlider::valueChanged, a, &Actions::cameraPowerZoomPosition);
  connect(m_slider, &QSlider::sliderMoved, this, &TriggerControls::setPowerZoomSpin);
  connect(m_interval, qOverload<int>(&QSpinBox::valueChanged), a, &Actions::cameraSetTriggerInterval);
  connect(m_latch, qOverload<int>(&QSpinBox::valueChanged), a, &Actions::cameraSetLatchIndex);
  connect(a, &Actions::cameraSelectionChanged, this, &TriggerControls::updateControls);
  updateControls();
}

TriggerControls::~TriggerControls() { grid_remove_listener(app_grid(), &m_listener); }

QPushButton* TriggerControls::button(const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), this);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

void TriggerControls::buildForm() {
  setObjectName(QStringLiteral("TriggerControls"));
  setFocusPolicy(Qt::ClickFocus);
  resize(309, 494);
  auto* top = new QVBoxLayout(this);
  top->setObjectName(QStringLiteral("verticalLayout"));
  top->setContentsMargins(6, 6, 6, 6);

  auto* shutterBox = new QGroupBox(QStringLiteral("Shutter Button"), this);
  shutterBox->setObjectName(QStringLiteral("groupBox"));
  auto* shutterGrid = new QGridLayout(shutterBox);
  m_shutter[0] = button("button_cameraPressShutterButton", "Press");
  m_shutter[1] = button("button_cameraSetShutterButtonOff", "Off");
  m_shutter[2] = button("button_cameraSetShutterButtonHalf", "Half");
  m_shutter[3] = button("button_cameraSetShutterButtonFull", "Full");
  m_shutter[0]->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  for (int i = 1; i < 4; ++i) shutterGrid->addWidget(m_shutter[i], i - 1, 0);
  shutterGrid->addWidget(m_shutter[0], 0, 1, 3, 1);
  top->addWidget(shutterBox);

  auto* sync = new QGroupBox(QStringLiteral("Synchronised Trigger"), this);
  sync->setObjectName(QStringLiteral("group_synchronisedTrigger"));
  auto* syncLayout = new QVBoxLayout(sync);
  auto* syncGrid = new QGridLayout();
  syncGrid->addWidget(button("button_cameraCancelTrigger", "Cancel"), 0, 0);
  syncGrid->addWidget(button("button_cameraEngageTrigger", "Engage"), 1, 0);
  syncGrid->addWidget(button("button_cameraReleaseTrigger", "Release"), 2, 0);
  QPushButton* trigger = button("button_cameraSynchronisedTrigger", "Trigger");
  trigger->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  syncGrid->addWidget(trigger, 0, 1, 3, 1);
  syncLayout->addLayout(syncGrid);
  auto* intervalRow = new QHBoxLayout();
  auto* delay = new QLabel(QStringLiteral("Delay between trigger release:"), sync);
  delay->setObjectName(QStringLiteral("label_3"));
  m_interval = new QSpinBox(sync);
  m_interval->setObjectName(QStringLiteral("spin_cameraTriggerInterval"));
  m_interval->setSuffix(QStringLiteral(" ms"));
  m_interval->setRange(0, 999999);
  intervalRow->addWidget(delay);
  intervalRow->addWidget(m_interval);
  syncLayout->addLayout(intervalRow);
  auto* latchBox = new QGroupBox(QStringLiteral("Latch Control"), sync);
  latchBox->setObjectName(QStringLiteral("groupBox_4"));
  auto* latchRow = new QHBoxLayout(latchBox);
  auto* index = new QLabel(QStringLiteral("Index:"), latchBox);
  index->setObjectName(QStringLiteral("label_4"));
  m_latch = new QSpinBox(latchBox);
  m_latch->setObjectName(QStringLiteral("spin_cameraLatchIndex"));
  m_latch->setRange(0, 99);
  latchRow->addWidget(index);
  latchRow->addWidget(m_latch);
  latchRow->addWidget(button("button_cameraEngageLatch", "Engage"));
  latchRow->addWidget(button("button_cameraReleaseLatch", "Release"));
  syncLayout->addWidget(latchBox);
  top->addWidget(sync);

  auto* zoomBox = new QGroupBox(QStringLiteral("Power Zoom"), this);
  zoomBox->setObjectName(QStringLiteral("groupBox_2"));
  auto* zoomLayout = new QVBoxLayout(zoomBox);
  auto* first = new QHBoxLayout();
  auto* position = new QLabel(QStringLiteral("Position:"), zoomBox);
  position->setObjectName(QStringLiteral("label"));
  position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_position = new QLabel(zoomBox);
  m_position->setObjectName(QStringLiteral("label_cameraPowerZoomPosition"));
  m_statusIcon = new QToolButton(zoomBox);
  m_statusIcon->setObjectName(QStringLiteral("buttonStatusIcon"));
  m_busyIcon = new QToolButton(zoomBox);
  m_busyIcon->setObjectName(QStringLiteral("buttonBusyIcon"));
  m_status = new QLabel(zoomBox);
  m_status->setObjectName(QStringLiteral("label_cameraPowerZoomStatus"));
  for (QWidget* w : std::initializer_list<QWidget*>{position, m_position, m_statusIcon, m_busyIcon, m_status})
    first->addWidget(w);
  zoomLayout->addLayout(first);
  auto* second = new QHBoxLayout();
  m_slider = new QSlider(Qt::Horizontal, zoomBox);
  m_slider->setObjectName(QStringLiteral("slider_cameraPowerZoomPosition"));
  m_slider->setRange(0, 100);
  m_slider->setTracking(false);
  m_slider->setTickPosition(QSlider::TicksBelow);
  m_slider->setTickInterval(10);
  m_zoomSpin = new QSpinBox(zoomBox);
  m_zoomSpin->setObjectName(QStringLiteral("spin_cameraPowerZoomPosition"));
  m_zoomSpin->setRange(0, 100);
  m_zoomSpin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  m_zoomSpin->setKeyboardTracking(false);
  second->addWidget(m_slider);
  second->addWidget(m_zoomSpin);
  zoomLayout->addLayout(second);
  auto* third = new QHBoxLayout();
  m_zoomButtons[0] = button("button_cameraPowerZoomWide", "Wide");
  m_zoomButtons[1] = button("button_cameraPowerZoomTele", "Tele");
  m_zoomButtons[2] = button("button_cameraPowerZoomStop", "Stop");
  for (QPushButton* b : m_zoomButtons) third->addWidget(b);
  zoomLayout->addLayout(third);
  top->addWidget(zoomBox);
  top->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void TriggerControls::updateControls() {
  gridcamera_t* camera = m_actions->cameraSelection().camera;
  const bool connected = grid_camera_is_connected(camera);
  const camera_t* c = connected ? &camera->camera : nullptr;
  const bool shutter = c && c->shutterbutton.is_supported;
  for (QPushButton* b : m_shutter) b->setEnabled(shutter);
  const bool zoom = c && c->powerzoom.is_supported;
  m_zoomSpin->setEnabled(zoom);
  m_slider->setEnabled(zoom);
  for (QPushButton* b : m_zoomButtons) b->setEnabled(zoom);
  int shown = 0;
  if (zoom) {
    const bool moving = c->powerzoom.target >= 0;
    m_position->setText(QString::number(c->powerzoom.position));
    m_status->setText(moving ? QStringLiteral("Moving to %1").arg(c->powerzoom.target) : QStringLiteral("Ready"));
    m_statusIcon->setVisible(!moving);
    m_busyIcon->setVisible(moving);
    shown = c->powerzoom.target > 0 ? c->powerzoom.target : c->powerzoom.position;
  } else {
    m_position->clear();
    m_status->clear();
    m_statusIcon->setVisible(false);
    m_busyIcon->setVisible(false);
  }
  setPowerZoomSpin(shown);
  setPowerZoomSlider(shown);
}

void TriggerControls::setPowerZoomSpin(int value) {
  if (m_zoomSpin->value() == value) return;
  const QSignalBlocker block(m_zoomSpin);
  m_zoomSpin->setValue(value);
}

void TriggerControls::setPowerZoomSlider(int value) {
  if (m_slider->value() == value) return;
  const QSignalBlocker block(m_slider);
  m_slider->setValue(value);
}

}  // namespace zu
