/*
 * Shows the state of the current camera in a form and turns the user's input into calls on the
 * application's Actions. The camera list, the mode buttons and the group combo feed
 * applyCameraSelection, which tells Actions which cameras are meant; updateControls then reads the
 * selection back from Actions and repaints everything. Grid listener callbacks and application
 * signals lead to the same repaint. Stored version stamps let the live-view and property rows skip
 * work when nothing changed. Repainting must not look like user input, so commands hang on
 * user-only signals where Qt has them and signals are blocked elsewhere.
 */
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
#include "ui_widget_cameracontrols.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

constexpr u32 CAMERACONTROLS_RefreshMask = 0x3FFD8;

// The property rows in type order: the form's label (null: the Storage row, whose
// caption is its group box), combo and step buttons (null: none), and the
// commands of a choice and of the two steps.
using form_t = Ui::CameraControls;
// Holds pointers to members rather than widgets, so one constant table serves any form instance;
// buildForm resolves the widgets against m_ui and connectControls takes the commands.
struct propertyrow_t {
  QLabel* form_t::*label;
  QComboBox* form_t::*combo;
  QPushButton* form_t::*decrement;
  QPushButton* form_t::*increment;
  void (Actions::*set)(const QString&);
  void (Actions::*decr)();
  void (Actions::*incr)();
};

// Indexed by property type, so the row order must follow the enum. A row left out at the end would
// be zero-filled, and its null combo would then be dereferenced in buildForm. A step command is
// null exactly where its button is null, which lets connectControls test the button alone.
const propertyrow_t kPropertyRows[CAMERAPROPERTYTYPE_Count] = {
    {&form_t::labelAperture, &form_t::comboAperture, &form_t::buttonDecrAperture, &form_t::buttonIncrAperture,
     &Actions::cameraSetAperture, &Actions::cameraDecrAperture, &Actions::cameraIncrAperture},
    {&form_t::labelShutterSpeed, &form_t::comboShutterSpeed, &form_t::buttonDecrShutterSpeed,
     &form_t::buttonIncrShutterSpeed, &Actions::cameraSetShutterSpeed, &Actions::cameraDecrShutterSpeed,
     &Actions::cameraIncrShutterSpeed},
    {&form_t::labelISO, &form_t::comboISO, &form_t::buttonDecrISO, &form_t::buttonIncrISO, &Actions::cameraSetISO,
     &Actions::cameraDecrISO, &Actions::cameraIncrISO},
    {&form_t::labelExposure, &form_t::comboExposure, &form_t::buttonDecrExposure, &form_t::buttonIncrExposure,
     &Actions::cameraSetExposure, &Actions::cameraDecrExposure, &Actions::cameraIncrExposure},
    {&form_t::labelQuality, &form_t::comboQuality, nullptr, nullptr, &Actions::cameraSetQuality, nullptr, nullptr},
    {&form_t::labelProgramMode, &form_t::comboProgramMode, nullptr, nullptr, &Actions::cameraSetProgramMode, nullptr,
     nullptr},
    {&form_t::labelMeteringMode, &form_t::comboMeteringMode, nullptr, nullptr, &Actions::cameraSetMeteringMode, nullptr,
     nullptr},
    {&form_t::labelFocusMode, &form_t::comboFocusMode, nullptr, nullptr, &Actions::cameraSetFocusMode, nullptr,
     nullptr},
    {&form_t::labelDriveMode, &form_t::comboDriveMode, nullptr, nullptr, &Actions::cameraSetDriveMode, nullptr,
     nullptr},
    {&form_t::labelWhiteBalance, &form_t::comboWhiteBalance, nullptr, nullptr, &Actions::cameraSetWhiteBalance, nullptr,
     nullptr},
    {&form_t::labelColourTemperature, &form_t::comboColourTemperature, nullptr, nullptr,
     &Actions::cameraSetColourTemperature, nullptr, nullptr},
    {nullptr, &form_t::comboStorage, nullptr, nullptr, &Actions::cameraSetStorage, nullptr, nullptr},
    {&form_t::labelMirrorLockup, &form_t::comboMirrorLockup, nullptr, nullptr, &Actions::cameraSetMirrorLockup, nullptr,
     nullptr},
    {&form_t::labelPixelShiftMode, &form_t::comboPixelShiftMode, nullptr, nullptr, &Actions::cameraSetPixelShiftMode,
     nullptr, nullptr},
};

// Accepts null because rows without step buttons pass their null pointers straight through.
template <class W>
void enable(W* w, bool on) {
  if (w && w->isEnabled() != on) w->setEnabled(on);
}

// setChecked still emits toggled when the state changes, but not clicked. The boxes and the Video
// button painted through here send their commands on clicked, so showing the camera's state sends
// nothing back to it.
template <class W>
void check_quietly(W* w, bool on) {
  if (w->isChecked() != on) w->setChecked(on);
}

}  // namespace

// The source is tested before the level, so an unknown source gives the exclamation icon whatever
// the level is. On battery each bound belongs to the higher icon: 35 gives Battery, 34 gives
// BatteryLow, 10 is still BatteryLow and 9 gives BatteryEmpty.
u32 cameracontrols_battery_icon(camerapowersource_t source, s32 level) {
  if (source == CAMERAPOWERSOURCE_AC) return APPICON_BatteryPlug;
  if (source != CAMERAPOWERSOURCE_Battery) return APPICON_BatteryExclamation;
  if (level >= 90) return APPICON_BatteryFull;
  if (level >= 35) return APPICON_Battery;
  if (level >= 10) return APPICON_BatteryLow;
  return APPICON_BatteryEmpty;
}

// One shared bit is enough: flags of 0x8 cause a refresh, while 0x20 alone does not because the
// mask leaves that bit out.
bool cameracontrols_refreshes(u32 flags) { return (flags & CAMERACONTROLS_RefreshMask) != 0; }

// The result is {connect, disconnect}. In the multiple modes `connected` speaks for the current
// camera alone while others may differ, so both buttons are offered as soon as there is a camera.
// In single mode at most one is offered, and neither when there is no camera and no connection.
connectenable_t cameracontrols_connect_enable(cameraselectionmode_t mode, bool hasCamera, bool connected) {
  if (mode == CAMERASELECTION_Group || mode == CAMERASELECTION_Multiple || mode == CAMERASELECTION_All)
    return {hasCamera, hasCamera};
  if (connected) return {false, true};
  return {hasCamera, false};
}

CameraControls::CameraControls(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::CameraControls), m_actions(GUIApplication::running()->actions()) {
  // The version stamps must be in a known state before anything below can reach updateControls,
  // which compares against them.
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
  // The model, its sorting and the initial radio state are set before connectControls, so filling
  // the combo does not yet run the selection handlers.
  m_ui->comboCameraList->setModel(&m_cameras);
  m_ui->comboCameraList->setModelColumn(CAMERACOLUMN_Name);
  if (gui_models().groups)
    m_ui->comboCameraGroup->setModel(reinterpret_cast<QAbstractItemModel*>(gui_models().groups));
  m_ui->comboCameraGroup->setEditable(false);
  m_ui->radioSingleCamera->setChecked(true);
  connectControls();
  // valueChanged fires only on a change, so the starting value has to be handed to Actions once by
  // hand.
  m_actions->cameraSetBulbTimer(m_ui->spinBulbTimer->value());

  // The listener takes plain function pointers, so the lambdas capture nothing and get the widget
  // back from userctx. All fields are filled before grid_add_listener makes the listener
  // reachable.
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

  // The radio button was checked before its signal was connected, so the enabled state of the
  // group controls is set here directly. The saved selection is restored afterwards and may switch
  // multiple mode on again.
  handleMultiMode(false);
  restoreCameraSelection();
}

// The choices are read from the widgets, so they are saved while the form still exists. Multiple
// cameras without the group limit are stored as "All", so a mode restored from "Multiple" is
// written back as "All".
CameraControls::~CameraControls() {
  appoptions_t& o = app_options();
  string_set_std(o.cameraSelectionGroup, m_ui->comboCameraGroup->currentText().toStdString());
  const char* mode = m_ui->radioSingleCamera->isChecked()   ? "Single"
                     : m_ui->checkLimitToGroup->isChecked() ? "Group"
                                                            : "All";
  string_set_std(o.cameraSelectionMode, mode);
  // The listener holds a raw pointer to this widget and must be gone from the grid before the
  // version stamps and the form are freed.
  grid_remove_listener(app_grid(), &m_listener);
  for (PropertyControl& row : m_properties) {
    version_free(row.valueVersion);
    version_free(row.rangeVersion);
  }
  version_free(m_liveviewVersion);
  delete m_ui;
}

void CameraControls::buildForm() {
  m_ui->setupUi(this);
  // The order, near 1 to 3 and then far 1 to 3, must match the command array in connectControls,
  // which pairs the two by index.
  m_focus = {m_ui->buttonFocusNear1, m_ui->buttonFocusNear2, m_ui->buttonFocusNear3,
             m_ui->buttonFocusFar1,  m_ui->buttonFocusFar2,  m_ui->buttonFocusFar3};
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
    const propertyrow_t& r = kPropertyRows[t];
    PropertyControl& pc = m_properties[t];
    pc.type = camerapropertytype_t(t);
    pc.combo = m_ui->*r.combo;
    // Applying a null pointer to member is undefined, so the table entry is tested before it is
    // resolved.
    pc.decrement = r.decrement ? m_ui->*r.decrement : nullptr;
    pc.increment = r.increment ? m_ui->*r.increment : nullptr;
  }

  // The live-view frame rates live in the Settings button's menu.
  auto* menu = new QMenu(m_ui->buttonLiveviewSettings);
  auto* holder = new QWidget(menu);
  auto* rates = new QGridLayout(holder);
  // The spin boxes start as children of this widget; adding them to the layout moves them under
  // `holder`, which setDefaultWidget then hands to the action.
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
  m_ui->buttonLiveviewSettings->setMenu(menu);
}

void CameraControls::connectControls() {
  Actions* a = m_actions;
  connect(m_ui->comboCameraList, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CameraControls::handleCameraList);
  // toggled also fires with false, so leaving multiple mode runs through handleMultiMode as well.
  connect(m_ui->radioMultipleCameras, &QRadioButton::toggled, this, &CameraControls::handleMultiMode);
  connect(m_ui->checkLimitToGroup, &QCheckBox::toggled, this, &CameraControls::handleLimitToGroup);
  connect(m_ui->comboCameraGroup, &QComboBox::currentTextChanged, this, &CameraControls::handleCameraGroup);
  connect(m_ui->buttonDetect, &QPushButton::clicked, a, &Actions::detectCameras);
  connect(m_ui->buttonConnect, &QPushButton::clicked, a, &Actions::cameraConnect);
  connect(m_ui->buttonDisconnect, &QPushButton::clicked, a, &Actions::cameraDisconnect);
  connect(m_ui->buttonShoot, &QPushButton::clicked, a, &Actions::cameraShoot);
  connect(m_ui->buttonAutofocus, &QPushButton::clicked, a, &Actions::cameraAutofocus);
  void (Actions::*const focus[6])() = {&Actions::cameraLiveviewFocusNear1, &Actions::cameraLiveviewFocusNear2,
                                       &Actions::cameraLiveviewFocusNear3, &Actions::cameraLiveviewFocusFar1,
                                       &Actions::cameraLiveviewFocusFar2,  &Actions::cameraLiveviewFocusFar3};
  for (size_t i = 0; i < 6; ++i) connect(m_focus[i], &QPushButton::clicked, a, focus[i]);
  connect(m_ui->checkLiveview, &QCheckBox::clicked, a, &Actions::cameraEnableLiveview);
  connect(m_ui->checkZoom, &QCheckBox::clicked, a, &Actions::cameraEnableLiveviewZoom);
  connect(m_ui->checkDOF, &QCheckBox::clicked, a, &Actions::cameraEnableLiveviewDOF);
  connect(m_ui->buttonVideo, &QPushButton::clicked, a, &Actions::cameraEnableVideo);
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
    PropertyControl& pc = m_properties[t];
    // textActivated fires only when the user picks an item. The setCurrentIndex in updateProperty
    // therefore does not send the camera's own value back as a command.
    connect(pc.combo, &QComboBox::textActivated, a, kPropertyRows[t].set);
    if (pc.decrement) connect(pc.decrement, &QPushButton::clicked, a, kPropertyRows[t].decr);
    if (pc.increment) connect(pc.increment, &QPushButton::clicked, a, kPropertyRows[t].incr);
  }
  connect(m_ui->spinBulbTimer, qOverload<double>(&QDoubleSpinBox::valueChanged), a, &Actions::cameraSetBulbTimer);
  // valueChanged also fires for setValue calls from code, which is why updateLiveview blocks the
  // signals of both spin boxes while it fills them.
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
  // The group is set before the mode, because checking the buttons below runs their handlers at
  // once and those read the group combo. A saved name that no longer exists gives index -1, which
  // leaves no group chosen.
  m_ui->comboCameraGroup->setCurrentIndex(m_ui->comboCameraGroup->findText(qtext(o.cameraSelectionGroup), Qt::MatchExactly | Qt::MatchCaseSensitive));
  const cameraselectionmode_t mode = cameraselectionmode_from_name(o.cameraSelectionMode);
  const bool multiple = mode == CAMERASELECTION_Group || mode == CAMERASELECTION_Multiple || mode == CAMERASELECTION_All;
  if (multiple) {
    m_ui->radioMultipleCameras->setChecked(true);
    if (mode == CAMERASELECTION_Group) m_ui->checkLimitToGroup->setChecked(true);
  } else {
    m_ui->radioSingleCamera->setChecked(true);
  }
  // Needed even after the buttons were set: if none of them changed state, no handler has run.
  applyCameraSelection();
  updateControls();
}

// The camera in the list is passed on in all three modes, so a group or all-cameras selection
// still has a current camera for the form to show. updateControls must come after the select call
// because it reads the selection from Actions, not from the widgets.
void CameraControls::applyCameraSelection() {
  gridcamera_t* camera = gui_record<gridcamera_t>(m_ui->comboCameraList->currentData(GUIROLE_Record));
  if (m_ui->radioSingleCamera->isChecked())
    m_actions->selectCamera(camera);
  else if (m_ui->checkLimitToGroup->isChecked())
    m_actions->selectCameraGroup(m_ui->comboCameraGroup->currentText(), camera);
  else
    m_actions->selectAllCameras(camera);
  updateControls();
}

void CameraControls::cameraAdded(gridcamera_t*) { updateControls(); }

void CameraControls::cameraUpdated(gridcamera_t* camera, uint32_t flags) {
  // Only the current camera is painted here, so updates of the other cameras in a multiple
  // selection are ignored.
  if (camera == m_actions->cameraSelection().camera && cameracontrols_refreshes(flags)) updateControls();
}

// Each call sets either the warning or the normal colour on every caption, so a warning that ended
// is cleared again. With showMismatchWarning off everything gets the normal colour, whatever the
// warnings say. arg replaces both %1 marks, so a label and a group box title take the same colour,
// #f48120 for a warning.
void CameraControls::warningsUpdated(gridwarnings_t warnings) {
  const QString sheet = QStringLiteral("QLabel { color: %1; } QGroupBox::title { color: %1; }");
  const QString normal = sheet.arg(QColor(255, 255, 255).name());
  const QString warning = sheet.arg(QColor(244, 129, 32).name());
  const bool show = app_options().showMismatchWarning;
  m_ui->groupLiveview->setStyleSheet(show && warnings.liveview ? warning : normal);
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t)
    warningWidget(int(t))->setStyleSheet(show && warnings.property[t] ? warning : normal);
  updateControls();
}

// A row with a null label is the Storage row, whose caption does not fit the table's QLabel column
// and is named here directly.
QWidget* CameraControls::warningWidget(int type) const {
  const propertyrow_t& r = kPropertyRows[size_t(type)];
  if (!r.label) return m_ui->labelStorage;
  return m_ui->*r.label;
}

void CameraControls::handleCameraSelectionChanged() {
  gridcamera_t* current = m_actions->cameraSelection().camera;
  if (!current) return;
  for (int i = 0; i < m_ui->comboCameraList->count(); ++i) {
    if (gui_record<gridcamera_t>(m_ui->comboCameraList->itemData(i, GUIROLE_Record)) == current) {
      // Without the block, setCurrentIndex would run handleCameraList and apply a selection again
      // from within the notice of a selection. If the list does not contain the camera, the combo
      // stays as it is.
      const QSignalBlocker block(m_ui->comboCameraList);
      m_ui->comboCameraList->setCurrentIndex(i);
      return;
    }
  }
}

void CameraControls::handleCamerasChanged() { updateControls(); }

void CameraControls::handleCameraList(int) { applyCameraSelection(); }

void CameraControls::handleMultiMode(bool isEnabled) {
  m_ui->checkLimitToGroup->setEnabled(isEnabled);
  // The group combo needs both conditions: in single mode it stays disabled even while the limit
  // box is checked.
  m_ui->comboCameraGroup->setEnabled(isEnabled && m_ui->checkLimitToGroup->isChecked());
  applyCameraSelection();
}

// Does not look at the radio buttons, because the box is enabled only in multiple mode and
// restoreCameraSelection turns that mode on before checking it.
void CameraControls::handleLimitToGroup(bool limitToGroup) {
  m_ui->comboCameraGroup->setEnabled(limitToGroup);
  applyCameraSelection();
}

void CameraControls::handleCameraGroup(QString) { applyCameraSelection(); }

// Replays the grid's present warnings, so a change of showMismatchWarning recolours the captions
// without waiting for the next warning.
void CameraControls::handleOptionsChanged() { warningsUpdated(*grid_warnings(app_grid())); }

// Moves the keyboard focus only; the value stays and no command is sent.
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
  // `c` is null unless the camera is connected, so each test below falls to its off state for a
  // missing or disconnected camera alike.
  const camera_t* c = connected ? &camera->camera : nullptr;
  const bool mirror = c && c->mirrorlockup.is_enabled;
  const bool video = c && c->video.is_enabled;
  const bool bulb = c && c->bulb.is_enabled;
  enable(m_ui->buttonShoot, connected && !mirror);
  enable(m_ui->buttonAutofocus, c && c->autofocus.is_supported);
  enable(m_ui->buttonVideo, c && c->video.is_supported);
  check_quietly(m_ui->buttonVideo, video);
  m_ui->buttonVideo->setText(video ? QStringLiteral("STOP Video") : QStringLiteral("Video"));
  enable(m_ui->spinBulbTimer, bulb);
  enable(m_ui->labelBulbTimer, bulb);
  m_ui->spinBulbTimer->setVisible(bulb);
  m_ui->labelBulbTimer->setVisible(bulb);

  const connectenable_t ce = cameracontrols_connect_enable(m_actions->cameraSelection().mode, camera, connected);
  enable(m_ui->buttonConnect, ce.connect);
  enable(m_ui->buttonDisconnect, ce.disconnect);

  const camerapowersource_t source = c ? c->power.source : CAMERAPOWERSOURCE_Unknown;
  m_ui->labelBatteryText->setText(c ? qtext(camera->battery_text) : QString());
  const u32 icon = cameracontrols_battery_icon(source, c ? c->power.battery_level : 0);
  // The icon number is kept as a property on the label so the pixmap is replaced only on a change.
  // The validity test is for the first run: a property never set reads as 0 and could pass for an
  // icon numbered 0.
  if (m_ui->labelBatteryIcon->property("icon").toUInt() != icon || !m_ui->labelBatteryIcon->property("icon").isValid()) {
    m_ui->labelBatteryIcon->setProperty("icon", icon);
    m_ui->labelBatteryIcon->setPixmap(modelicon(int(icon)).value<QPixmap>());
  }
  updateLiveview(camera, connected);
  updateProperties(camera, connected);
}

void CameraControls::updateLiveview(gridcamera_t* camera, bool connected) {
  QCheckBox* checks[3] = {m_ui->checkLiveview, m_ui->checkZoom, m_ui->checkDOF};
  // The blockers last until the function returns, on the early returns too. They matter most for
  // the spin boxes, whose setValue would otherwise send the shown rate to Actions as a new
  // command.
  const QSignalBlocker b0(m_ui->checkLiveview), b1(m_ui->checkZoom), b2(m_ui->checkDOF), b3(m_fps), b4(m_videoFps);
  if (!connected) {
    // Forgetting the version makes the next connected update fill these controls again instead of
    // stopping at the version test.
    version_clear(m_liveviewVersion);
    for (QCheckBox* box : checks) {
      enable(box, false);
      check_quietly(box, false);
    }
    enable(m_ui->buttonLiveviewSettings, false);
    for (QPushButton* f : m_focus) enable(f, false);
    m_fps->setValue(0);
    m_videoFps->setValue(0);
    return;
  }
  const cameraliveview_t& lv = camera->camera.liveview;
  if (!version_update(m_liveviewVersion, lv.status_version)) return;
  enable(m_ui->checkLiveview, lv.is_supported);
  // Zoom, depth of field and the focus steps need live view running as well as supported. With
  // live view supported but off, only its own box and the Settings button can be used.
  enable(m_ui->checkZoom, lv.is_enabled && lv.zoom_is_supported);
  enable(m_ui->checkDOF, lv.is_enabled && lv.dof_is_supported);
  enable(m_ui->buttonLiveviewSettings, lv.is_supported);
  for (QPushButton* f : m_focus) enable(f, lv.is_enabled && lv.focus_is_supported);
  check_quietly(m_ui->checkLiveview, lv.is_enabled);
  check_quietly(m_ui->checkZoom, lv.zoom_is_enabled);
  check_quietly(m_ui->checkDOF, lv.dof_is_enabled);
  // The spin boxes hold 0 to 30, so a rate of 45 shows as 30; with signals blocked that cut value
  // is not sent to the camera.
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
  // The range is handled before the value because a value can only be found among items already in
  // the combo. Refilling an emptied combo makes its first item current: with a range of 100, 200,
  // 400 and a value of 400 it would show 100 until the value step below finds index 2.
  if (version_update(row.rangeVersion, p.range_version)) {
    row.combo->clear();
    for (u32 i = 0; i < stringarray_size(p.range); ++i) row.combo->addItem(qtext(stringarray_get(p.range, i)));
    version_clear(row.valueVersion);  // a refill loses the current item
  }
  // A value missing from the range gives index -1, so the combo shows no choice rather than a
  // wrong one. The match is exact and case-sensitive.
  if (version_update(row.valueVersion, p.value_version))
    row.combo->setCurrentIndex(row.combo->findData(qtext(p.value), Qt::DisplayRole, Qt::MatchCaseSensitive | Qt::MatchExactly));
  enable(row.combo, p.is_writeable);
  enable(row.decrement, p.is_writeable);
  enable(row.increment, p.is_writeable);
}

}  // namespace zu
