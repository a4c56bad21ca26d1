#include "gui/widget/widget_cameracontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidgetAction>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_cameragroups.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_registry.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

constexpr u32 CAMERACONTROLS_RefreshMask = 0x3FFD8;

// The property rows: object-name stem, label text, grid row (-1: the Storage box),
// the commands of a choice and of the two steps (null: no step buttons).
struct propertyrow_t {
  const char* stem;
  const char* label;
  int row;
  void (Actions::*set)(const QString&);
  void (Actions::*decr)();
  void (Actions::*incr)();
};

constexpr propertyrow_t kRows[CAMERAPROPERTYTYPE_Count] = {
    {"Aperture", "Aperture:", 1, &Actions::cameraSetAperture, &Actions::cameraDecrAperture,
     &Actions::cameraIncrAperture},
    {"ShutterSpeed", "Shutter Speed:", 2, &Actions::cameraSetShutterSpeed, &Actions::cameraDecrShutterSpeed,
     &Actions::cameraIncrShutterSpeed},
    {"ISO", "ISO:", 3, &Actions::cameraSetISO, &Actions::cameraDecrISO, &Actions::cameraIncrISO},
    {"Exposure", "Exposure \u00b1:", 4, &Actions::cameraSetExposure, &Actions::cameraDecrExposure,
     &Actions::cameraIncrExposure},
    {"Quality", "Quality:", 5, &Actions::cameraSetQuality, nullptr, nullptr},
    {"ProgramMode", "Program Mode:", 6, &Actions::cameraSetProgramMode, nullptr, nullptr},
    {"MeteringMode", "Metering Mode:", 7, &Actions::cameraSetMeteringMode, nullptr, nullptr},
    {"FocusMode", "Focus Mode:", 10, &Actions::cameraSetFocusMode, nullptr, nullptr},
    {"DriveMode", "Drive Mode:", 11, &Actions::cameraSetDriveMode, nullptr, nullptr},
    {"WhiteBalance", "White Balance:", 8, &Actions::cameraSetWhiteBalance, nullptr, nullptr},
    {"ColourTemperature", "Colour Temp:", 9, &Actions::cameraSetColourTemperature, nullptr, nullptr},
    {"Storage", "Storage", -1, &Actions::cameraSetStorage, nullptr, nullptr},
    {"MirrorLockup", "Mirror Lockup:", 12, &Actions::cameraSetMirrorLockup, nullptr, nullptr},
    {"PixelShiftMode", "Pixel Shift:", 13, &Actions::cameraSetPixelShiftMode, nullptr, nullptr},
};

template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QPushButton* button(const char* name, const char* text, QWidget* parent) {
  return named(new QPushButton(QString::fromUtf8(text), parent), name);
}

template <class W>
void enable(W* w, bool on) {
  if (w && w->isEnabled() != on) w->setEnabled(on);
}

template <class W>
void check(W* w, bool on) {
  if (w->isChecked() != on) w->setChecked(on);
}

}  // namespace

u32 cameracontrols_battery_icon(camerapowersource_t source, s32 level) {
  if (source == CAMERAPOWERSOURCE_AC) return APPICON_BatteryPlug;
  if (source != CAMERAPOWERSOURCE_Battery) return APPICON_BatteryExclamation;
  if (level >= 90) return APPICON_BatteryFull;
  if (level >= 35) return APPICON_Battery;
  if (level >= 10) return APPICON_BatteryLow;
  return APPICON_BatteryEmpty;
}

bool cameracontrols_refreshes(u32 flags) { return (flags & CAMERACONTROLS_RefreshMask) != 0; }

connectenable_t cameracontrols_connect_enable(cameraselectionmode_t mode, bool hasCamera, bool connected) {
  if (mode == CAMERASELECTION_Group || mode == CAMERASELECTION_Multiple || mode == CAMERASELECTION_All)
    return {hasCamera, hasCamera};
  if (connected) return {false, true};
  return {hasCamera, false};
}

CameraControls::CameraControls(QWidget* parent)
    : QWidget(parent), m_actions(GUIApplication::running()->actions()) {
  version_clear(m_liveviewVersion);
  for (PropertyControl& row : m_properties) {
    version_clear(row.valueVersion);
    version_clear(row.rangeVersion);
  }
  buildForm();
  m_cameras.showLost(false);
  m_cameras.showAbsent(false);
  m_cameras.filterGroup(false);
  m_cameras.setDynamicSortFilter(true);
  m_cameras.setSortCaseSensitivity(Qt::CaseSensitive);
  m_cameras.sort(CAMERACOLUMN_Name, Qt::AscendingOrder);
  m_cameraList->setModel(&m_cameras);
  m_cameraList->setModelColumn(CAMERACOLUMN_Name);
  if (gui_models().groups) m_cameraGroup->setModel(reinterpret_cast<QAbstractItemModel*>(gui_models().groups));
  m_cameraGroup->setEditable(false);
  m_single->setChecked(true);
  connectControls();
  m_actions->cameraSetBulbTimer(m_bulbTimer->value());

  gridlistener_init(m_listener);
  m_listener.userctx = this;
  m_listener.on_camera_added = [](void* self, gridcamera_t* c) { static_cast<CameraControls*>(self)->cameraAdded(c); };
  m_listener.on_camera_updated = [](void* self, gridcamera_t* c, u32 flags) {
    static_cast<CameraControls*>(self)->cameraUpdated(c, flags);
  };
  m_listener.on_warnings_updated = [](void* self, const gridwarnings_t* w) {
    static_cast<CameraControls*>(self)->warningsUpdated(*w);
  };
  grid_add_listener(app_grid(), &m_listener);

  handleMultiMode(false);
  restoreCameraSelection();
}

CameraControls::~CameraControls() {
  appoptions_t& o = app_options();
  string_set_std(o.cameraSelectionGroup, m_cameraGroup->currentText().toStdString());
  const char* mode = m_single->isChecked() ? "Single" : m_limitToGroup->isChecked() ? "Group" : "All";
  string_set_std(o.cameraSelectionMode, mode);
  grid_remove_listener(app_grid(), &m_listener);
  for (PropertyControl& row : m_properties) {
    version_free(row.valueVersion);
    version_free(row.rangeVersion);
  }
  version_free(m_liveviewVersion);
}

void CameraControls::buildForm() {
  setObjectName(QStringLiteral("CameraControls"));
  setWindowTitle(QStringLiteral("Camera Controls"));
  resize(333, 810);
  auto* top = named(new QVBoxLayout(this), "verticalLayout");
  top->setContentsMargins(6, 6, 6, 6);

  auto* active = named(new QGroupBox(QStringLiteral("Active Camera"), this), "groupBox_3");
  auto* activeGrid = named(new QGridLayout(active), "gridLayout_5");
  activeGrid->setContentsMargins(4, 4, 4, 4);
  m_single = named(new QRadioButton(QStringLiteral("Single"), active), "radioSingleCamera");
  m_cameraList = named(new QComboBox(active), "comboCameraList");
  m_cameraList->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  m_multiple = named(new QRadioButton(QStringLiteral("Multiple"), active), "radioMultipleCameras");
  m_limitToGroup = named(new QCheckBox(QStringLiteral("Limit to group:"), active), "checkLimitToGroup");
  m_cameraGroup = named(new QComboBox(active), "comboCameraGroup");
  m_cameraGroup->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  activeGrid->addWidget(m_single, 0, 0);
  activeGrid->addWidget(m_cameraList, 0, 1, 1, 2);
  activeGrid->addWidget(m_multiple, 1, 0);
  activeGrid->addWidget(m_limitToGroup, 1, 1);
  activeGrid->addWidget(m_cameraGroup, 1, 2);
  top->addWidget(active);

  auto* buttons = named(new QGridLayout(), "gridLayout");
  m_detect = button("buttonDetect", "Detect", this);
  m_detect->setToolTip(QStringLiteral("Detect any newly connected cameras and refresh the list"));
  m_disconnect = button("buttonDisconnect", "Disconnect", this);
  m_connect = button("buttonConnect", "Connect", this);
  m_video = button("buttonVideo", "Video", this);
  m_video->setCheckable(true);
  m_autofocus = button("buttonAutofocus", "Auto Focus", this);
  m_shoot = button("buttonShoot", "Shoot", this);
  m_shoot->setDefault(true);
  buttons->addWidget(m_detect, 0, 0);
  buttons->addWidget(m_disconnect, 0, 1);
  buttons->addWidget(m_connect, 0, 2);
  buttons->addWidget(m_video, 1, 0);
  buttons->addWidget(m_autofocus, 1, 1);
  buttons->addWidget(m_shoot, 1, 2);
  top->addLayout(buttons);

  auto* row = named(new QHBoxLayout(), "horizontalLayout");
  row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* column = named(new QVBoxLayout(), "verticalLayout_2");
  column->setContentsMargins(0, 0, 0, 0);
  auto* power = named(new QGroupBox(QStringLiteral("Power"), this), "groupBox");
  auto* powerLayout = new QHBoxLayout(power);
  powerLayout->setContentsMargins(4, 4, 4, 4);
  m_batteryIcon = named(new QLabel(power), "labelBatteryIcon");
  m_batteryIcon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_batteryIcon->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  m_batteryText = named(new QLabel(power), "labelBatteryText");
  powerLayout->addWidget(m_batteryIcon);
  powerLayout->addWidget(m_batteryText);
  column->addWidget(power, 0, Qt::AlignTop);
  m_storage = named(new QGroupBox(QStringLiteral("Storage"), this), "labelStorage");
  auto* storageLayout = new QVBoxLayout(m_storage);
  storageLayout->setContentsMargins(4, 4, 4, 4);
  auto* storageCombo = named(new QComboBox(m_storage), "comboStorage");
  storageLayout->addWidget(storageCombo);
  column->addWidget(m_storage);
  row->addLayout(column);

  m_liveview = named(new QGroupBox(QStringLiteral("Live View"), this), "groupLiveview");
  auto* lv = named(new QGridLayout(m_liveview), "gridLayout_4");
  lv->setContentsMargins(4, 4, 4, 4);
  m_checkLiveview = named(new QCheckBox(QStringLiteral("Enable"), m_liveview), "checkLiveview");
  m_checkLiveview->setToolTip(QStringLiteral("Enable Live View output"));
  m_checkZoom = named(new QCheckBox(QStringLiteral("Zoom"), m_liveview), "checkZoom");
  m_checkZoom->setToolTip(QStringLiteral("Enable the Live View zoom region"));
  m_checkDOF = named(new QCheckBox(QStringLiteral("DOF"), m_liveview), "checkDOF");
  m_checkDOF->setToolTip(QStringLiteral("Enable the Depth of Field Preview"));
  m_liveviewSettings = button("buttonLiveviewSettings", "Settings", m_liveview);
  lv->addWidget(m_checkLiveview, 0, 0);
  lv->addWidget(m_checkZoom, 1, 0);
  lv->addWidget(m_checkDOF, 2, 0);
  lv->addWidget(m_liveviewSettings, 3, 0, 1, 2);
  auto* focus = named(new QGridLayout(), "gridLayout_3");
  static const char* const kFocus[6][2] = {
      {"buttonFocusNear1", "Move the focus distance nearer by a small amount"},
      {"buttonFocusNear2", "Move the focus distance nearer"},
      {"buttonFocusNear3", "Move the focus distance nearer by a large amount"},
      {"buttonFocusFar1", "Move the focus distance farther away by a small amount"},
      {"buttonFocusFar2", "Move the focus distance farther away"},
      {"buttonFocusFar3", "Move the focus distance farther away by a large amount"},
  };
  for (int i = 0; i < 6; ++i) {
    m_focus[size_t(i)] = button(kFocus[i][0], "", m_liveview);
    m_focus[size_t(i)]->setToolTip(QString::fromLatin1(kFocus[i][1]));
    m_focus[size_t(i)]->setMaximumWidth(40);
    focus->addWidget(m_focus[size_t(i)], i % 3, i < 3 ? 1 : 0);
  }
  lv->addLayout(focus, 0, 1, 3, 1);
  row->addWidget(m_liveview);
  top->addLayout(row);

  // The live-view frame rates live in the Settings button's menu.
  auto* menu = new QMenu(m_liveviewSettings);
  auto* holder = new QWidget(menu);
  auto* rates = new QGridLayout(holder);
  m_fps = new QSpinBox(this);
  m_videoFps = new QSpinBox(this);
  const char* const kRates[2][2] = {{"FPS:", "Set desired FPS for live view"},
                                    {"Video FPS:", "Set desired FPS for live view during video recording"}};
  QSpinBox* spins[2] = {m_fps, m_videoFps};
  for (int i = 0; i < 2; ++i) {
    spins[i]->setRange(0, 30);
    spins[i]->setValue(20);
    spins[i]->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spins[i]->setToolTip(QString::fromLatin1(kRates[i][1]));
    auto* label = new QLabel(QString::fromLatin1(kRates[i][0]), holder);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rates->addWidget(label, i + 1, 0);
    rates->addWidget(spins[i], i + 1, 1);
  }
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(holder);
  menu->addAction(action);
  m_liveviewSettings->setMenu(menu);

  auto* grid = named(new QGridLayout(), "gridLayout_2");
  m_bulbLabel = named(new QLabel(QStringLiteral("Bulb Timer:"), this), "labelBulbTimer");
  m_bulbLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_bulbTimer = named(new QDoubleSpinBox(this), "spinBulbTimer");
  m_bulbTimer->setSuffix(QStringLiteral(" seconds"));
  m_bulbTimer->setToolTip(QStringLiteral("Set the exposure time for bulb shooting"));
  m_bulbTimer->setDecimals(2);
  m_bulbTimer->setRange(0.01, 99999.99);
  m_bulbTimer->setValue(5);
  grid->addWidget(m_bulbLabel, 0, 0);
  grid->addWidget(m_bulbTimer, 0, 1, 1, 3);
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
    const propertyrow_t& r = kRows[t];
    PropertyControl& pc = m_properties[t];
    pc.type = camerapropertytype_t(t);
    const QString stem = QString::fromLatin1(r.stem);
    if (r.row < 0) {
      pc.combo = storageCombo;
      continue;
    }
    auto* label = new QLabel(QString::fromUtf8(r.label), this);
    label->setObjectName(QStringLiteral("label") + stem);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labels[t] = label;
    pc.combo = new QComboBox(this);
    pc.combo->setObjectName(QStringLiteral("combo") + stem);
    grid->addWidget(label, r.row, 0);
    grid->addWidget(pc.combo, r.row, 1);
    if (r.decr) {
      pc.decrement = new QPushButton(this);
      pc.decrement->setObjectName(QStringLiteral("buttonDecr") + stem);
      pc.increment = new QPushButton(this);
      pc.increment->setObjectName(QStringLiteral("buttonIncr") + stem);
      pc.decrement->setMaximumWidth(35);
      pc.increment->setMaximumWidth(35);
      grid->addWidget(pc.decrement, r.row, 2);
      grid->addWidget(pc.increment, r.row, 3);
    }
  }
  m_properties[CAMERAPROPERTYTYPE_Aperture].combo->setMinimumWidth(150);
  top->addLayout(grid);
  top->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void CameraControls::connectControls() {
  Actions* a = m_actions;
  connect(m_cameraList, qOverload<int>(&QComboBox::currentIndexChanged), this, &CameraControls::handleCameraList);
  connect(m_multiple, &QRadioButton::toggled, this, &CameraControls::handleMultiMode);
  connect(m_limitToGroup, &QCheckBox::toggled, this, &CameraControls::handleLimitToGroup);
  connect(m_cameraGroup, &QComboBox::currentTextChanged, this, &CameraControls::handleCameraGroup);
  connect(m_detect, &QPushButton::clicked, a, &Actions::detectCameras);
  connect(m_connect, &QPushButton::clicked, a, &Actions::cameraConnect);
  connect(m_disconnect, &QPushButton::clicked, a, &Actions::cameraDisconnect);
  connect(m_shoot, &QPushButton::clicked, a, &Actions::cameraShoot);
  connect(m_autofocus, &QPushButton::clicked, a, &Actions::cameraAutofocus);
  void (Actions::*const focus[6])() = {&Actions::cameraLiveviewFocusNear1, &Actions::cameraLiveviewFocusNear2,
                                       &Actions::cameraLiveviewFocusNear3, &Actions::cameraLiveviewFocusFar1,
                                       &Actions::cameraLiveviewFocusFar2,  &Actions::cameraLiveviewFocusFar3};
  for (size_t i = 0; i < 6; ++i) connect(m_focus[i], &QPushButton::clicked, a, focus[i]);
  connect(m_checkLiveview, &QCheckBox::clicked, a, &Actions::cameraEnableLiveview);
  connect(m_checkZoom, &QCheckBox::clicked, a, &Actions::cameraEnableLiveviewZoom);
  connect(m_checkDOF, &QCheckBox::clicked, a, &Actions::cameraEnableLiveviewDOF);
  connect(m_video, &QPushButton::clicked, a, &Actions::cameraEnableVideo);
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
    PropertyControl& pc = m_properties[t];
    connect(pc.combo, &QComboBox::textActivated, a, kRows[t].set);
    if (pc.decrement) connect(pc.decrement, &QPushButton::clicked, a, kRows[t].decr);
    if (pc.increment) connect(pc.increment, &QPushButton::clicked, a, kRows[t].incr);
  }
  connect(m_bulbTimer, qOverload<double>(&QDoubleSpinBox::valueChanged), a, &Actions::cameraSetBulbTimer);
  connect(m_fps, qOverload<int>(&QSpinBox::valueChanged), a, &Actions::cameraSetLiveviewFPS);
  connect(m_videoFps, qOverload<int>(&QSpinBox::valueChanged), a, &Actions::cameraSetLiveviewVideoFPS);
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::optionsChanged, this, &CameraControls::handleOptionsChanged);
    connect(app, &GUIApplication::camerasChanged, this, &CameraControls::handleCamerasChanged);
  }
  connect(a, &Actions::cameraSelectionChanged, this, &CameraControls::handleCameraSelectionChanged);
}

void CameraControls::restoreCameraSelection() {
  const appoptions_t& o = app_options();
  m_cameraGroup->setCurrentIndex(m_cameraGroup->findText(qtext(o.cameraSelectionGroup), Qt::MatchExactly | Qt::MatchCaseSensitive));
  const cameraselectionmode_t mode = cameraselectionmode_from_name(o.cameraSelectionMode);
  const bool multiple = mode == CAMERASELECTION_Group || mode == CAMERASELECTION_Multiple || mode == CAMERASELECTION_All;
  if (multiple) {
    m_multiple->setChecked(true);
    if (mode == CAMERASELECTION_Group) m_limitToGroup->setChecked(true);
  } else {
    m_single->setChecked(true);
  }
  applyCameraSelection();
  updateControls();
}

void CameraControls::applyCameraSelection() {
  gridcamera_t* camera = gui_record<gridcamera_t>(m_cameraList->currentData(GUIROLE_Record));
  if (m_single->isChecked())
    m_actions->selectCamera(camera);
  else if (m_limitToGroup->isChecked())
    m_actions->selectCameraGroup(m_cameraGroup->currentText(), camera);
  else
    m_actions->selectAllCameras(camera);
  updateControls();
}

void CameraControls::cameraAdded(gridcamera_t*) { updateControls(); }

void CameraControls::cameraUpdated(gridcamera_t* camera, uint32_t flags) {
  if (camera == m_actions->cameraSelection().camera && cameracontrols_refreshes(flags)) updateControls();
}

void CameraControls::warningsUpdated(gridwarnings_t warnings) {
  const QString sheet = QStringLiteral("QLabel { color: %1; } QGroupBox::title { color: %1; }");
  const QString normal = sheet.arg(QColor(255, 255, 255).name());
  const QString warning = sheet.arg(QColor(244, 129, 32).name());
  const bool show = app_options().showMismatchWarning;
  m_liveview->setStyleSheet(show && warnings.liveview ? warning : normal);
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t)
    warningWidget(int(t))->setStyleSheet(show && warnings.property[t] ? warning : normal);
  updateControls();
}

QWidget* CameraControls::warningWidget(int type) const {
  if (type == CAMERAPROPERTYTYPE_Storage) return m_storage;
  return m_labels[size_t(type)];
}

void CameraControls::handleCameraSelectionChanged() {
  gridcamera_t* current = m_actions->cameraSelection().camera;
  if (!current) return;
  for (int i = 0; i < m_cameraList->count(); ++i) {
    if (gui_record<gridcamera_t>(m_cameraList->itemData(i, GUIROLE_Record)) == current) {
      const QSignalBlocker block(m_cameraList);
      m_cameraList->setCurrentIndex(i);
      return;
    }
  }
}

void CameraControls::handleCamerasChanged() { updateControls(); }

void CameraControls::handleCameraList(int) { applyCameraSelection(); }

void CameraControls::handleMultiMode(bool isEnabled) {
  m_limitToGroup->setEnabled(isEnabled);
  m_cameraGroup->setEnabled(isEnabled && m_limitToGroup->isChecked());
  applyCameraSelection();
}

void CameraControls::handleLimitToGroup(bool limitToGroup) {
  m_cameraGroup->setEnabled(limitToGroup);
  applyCameraSelection();
}

void CameraControls::handleCameraGroup(QString) { applyCameraSelection(); }

void CameraControls::handleOptionsChanged() { warningsUpdated(*grid_warnings(app_grid())); }

void CameraControls::selectRow(camerapropertytype_t type) {
  m_properties[type].combo->setFocus(Qt::ShortcutFocusReason);
}
void CameraControls::selectAperture() { selectRow(CAMERAPROPERTYTYPE_Aperture); }
void CameraControls::selectShutterSpeed() { selectRow(CAMERAPROPERTYTYPE_ShutterSpeed); }
void CameraControls::selectISO() { selectRow(CAMERAPROPERTYTYPE_ISO); }
void CameraControls::selectExposure() { selectRow(CAMERAPROPERTYTYPE_Exposure); }
void CameraControls::selectQuality() { selectRow(CAMERAPROPERTYTYPE_Quality); }
void CameraControls::selectProgramMode() { selectRow(CAMERAPROPERTYTYPE_ProgramMode); }
void CameraControls::selectMeteringMode() { selectRow(CAMERAPROPERTYTYPE_MeteringMode); }
void CameraControls::selectFocusMode() { selectRow(CAMERAPROPERTYTYPE_FocusMode); }
void CameraControls::selectDriveMode() { selectRow(CAMERAPROPERTYTYPE_DriveMode); }
void CameraControls::selectWhiteBalance() { selectRow(CAMERAPROPERTYTYPE_WhiteBalance); }
void CameraControls::selectColourTemperature() { selectRow(CAMERAPROPERTYTYPE_ColourTemperature); }
void CameraControls::selectStorage() { selectRow(CAMERAPROPERTYTYPE_Storage); }
void CameraControls::selectMirrorLockup() { selectRow(CAMERAPROPERTYTYPE_MirrorLockup); }
void CameraControls::selectPixelShiftMode() { selectRow(CAMERAPROPERTYTYPE_PixelShiftMode); }

void CameraControls::showEvent(QShowEvent* event) {
  updateControls();
  QWidget::showEvent(event);
}

void CameraControls::updateControls() {
  gridcamera_t* camera = m_actions->cameraSelection().camera;
  const bool connected = grid_camera_is_connected(camera);
  const camera_t* c = connected ? &camera->camera : nullptr;
  const bool mirror = c && c->mirrorlockup.is_enabled;
  const bool video = c && c->video.is_enabled;
  const bool bulb = c && c->bulb.is_enabled;
  enable(m_shoot, connected && !mirror);
  enable(m_autofocus, c && c->autofocus.is_supported);
  enable(m_video, c && c->video.is_supported);
  check(m_video, video);
  m_video->setText(video ? QStringLiteral("STOP Video") : QStringLiteral("Video"));
  enable(m_bulbTimer, bulb);
  enable(m_bulbLabel, bulb);
  m_bulbTimer->setVisible(bulb);
  m_bulbLabel->setVisible(bulb);

  const connectenable_t ce = cameracontrols_connect_enable(m_actions->cameraSelection().mode, camera, connected);
  enable(m_connect, ce.connect);
  enable(m_disconnect, ce.disconnect);

  const camerapowersource_t source = c ? c->power.source : CAMERAPOWERSOURCE_Unknown;
  m_batteryText->setText(c ? qtext(camera->battery_text) : QString());
  const u32 icon = cameracontrols_battery_icon(source, c ? c->power.battery_level : 0);
  if (m_batteryIcon->property("icon").toUInt() != icon || !m_batteryIcon->property("icon").isValid()) {
    m_batteryIcon->setProperty("icon", icon);
    m_batteryIcon->setPixmap(modelicon(int(icon)).value<QPixmap>());
  }
  updateLiveview(camera, connected);
  updateProperties(camera, connected);
}

void CameraControls::updateLiveview(gridcamera_t* camera, bool connected) {
  QCheckBox* checks[3] = {m_checkLiveview, m_checkZoom, m_checkDOF};
  const QSignalBlocker b0(m_checkLiveview), b1(m_checkZoom), b2(m_checkDOF), b3(m_fps), b4(m_videoFps);
  if (!connected) {
    version_clear(m_liveviewVersion);
    for (QCheckBox* box : checks) {
      enable(box, false);
      check(box, false);
    }
    enable(m_liveviewSettings, false);
    for (QPushButton* f : m_focus) enable(f, false);
    m_fps->setValue(0);
    m_videoFps->setValue(0);
    return;
  }
  const cameraliveview_t& lv = camera->camera.liveview;
  if (!version_update(m_liveviewVersion, lv.status_version)) return;
  enable(m_checkLiveview, lv.is_supported);
  enable(m_checkZoom, lv.is_enabled && lv.zoom_is_supported);
  enable(m_checkDOF, lv.is_enabled && lv.dof_is_supported);
  enable(m_liveviewSettings, lv.is_supported);
  for (QPushButton* f : m_focus) enable(f, lv.is_enabled && lv.focus_is_supported);
  check(m_checkLiveview, lv.is_enabled);
  check(m_checkZoom, lv.zoom_is_enabled);
  check(m_checkDOF, lv.dof_is_enabled);
  m_fps->setValue(int(lv.fps));
  m_videoFps->setValue(int(lv.video_fps));
}

void CameraControls::updateProperties(gridcamera_t* camera, bool connected) {
  for (PropertyControl& row : m_properties) updateProperty(row, camera, connected);
}

void CameraControls::updateProperty(PropertyControl& row, gridcamera_t* camera, bool connected) {
  if (!connected) {
    if (row.combo->count() > 0) row.combo->clear();
    enable(row.combo, false);
    enable(row.decrement, false);
    enable(row.increment, false);
    version_clear(row.valueVersion);
    version_clear(row.rangeVersion);
    return;
  }
  const camerapropertyinfo_t& p = camera->camera.properties[row.type];
  if (version_update(row.rangeVersion, p.range_version)) {
    row.combo->clear();
    for (u32 i = 0; i < stringarray_size(p.range); ++i) row.combo->addItem(qtext(stringarray_get(p.range, i)));
    version_clear(row.valueVersion);  // a refill loses the current item
  }
  if (version_update(row.valueVersion, p.value_version))
    row.combo->setCurrentIndex(row.combo->findData(qtext(p.value), Qt::DisplayRole, Qt::MatchCaseSensitive | Qt::MatchExactly));
  enable(row.combo, p.is_writeable);
  enable(row.decrement, p.is_writeable);
  enable(row.increment, p.is_writeable);
}

}  // namespace zu
