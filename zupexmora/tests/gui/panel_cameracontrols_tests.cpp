// The camera controls dock against a started grid with stand-in cameras: which
// updates refresh it, Connect/Disconnect and the battery picture, the saved
// selection, the property rows, and that a refresh never sends a command.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "gui/gui_actions.h"
#include "gui/widget/widget_cameracontrols.h"
#include "panel_support.h"

namespace zu::test {
namespace {

// Exercises the controls panel from both sides: the tests operate its child widgets as an operator
// would, and call its update methods as the application would, then read the widgets, the shared
// selection in actions() and the list of sent messages. Three decisions are tested first as plain
// functions over tables of cases, without a panel. The other tests put camera records and options
// in place before constructing the panel, since it takes its starting state from them. The two
// fixture cameras differ in status and group: left is ready, right is disconnected.
class CameraControlsTest : public GuiPanelTest {
 protected:
  void SetUp() override {
    GuiPanelTest::SetUp();
    left = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready, "left");
    right = add_camera("Canon|R5|2", "Right", CAMERASTATUS_Disconnected, "right");
    gui_models_create();
  }
  // findChild matches the class as well as the object name, and a base class will do, so
  // child<QWidget> finds buttons, check boxes and combos alike. The expectation prints the name of
  // a widget that was not found.
  template <class W>
  W* child(CameraControls& panel, const char* name) {
    W* w = panel.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Replaces the range instead of adding to it, and renews both versions so that the range and the
  // value each count as changed. The value is stored as given, even if it is not in the range,
  // which some tests rely on.
  static void set_range(gridcamera_t* c, camerapropertytype_t t, std::initializer_list<const char*> values,
                        const char* value, bool writeable) {
    camerapropertyinfo_t& p = c->camera.properties[t];
    stringarray_clear(p.range);
    for (const char* v : values) stringarray_append(p.range, text_t(v));
    string_set_std(p.value, value);
    p.is_writeable = writeable;
    version_new(p.range_version);
    version_new(p.value_version);
  }

  gridcamera_t* left = nullptr;
  gridcamera_t* right = nullptr;
};

TEST(CameraControlsRules, OnlyDisplayedStateRefreshes) {
  const u32 refreshing = CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Metadata | CAMERAUPDATEFLAG_PropertyValue |
                         CAMERAUPDATEFLAG_PropertyRange | CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_DateTime |
                         CAMERAUPDATEFLAG_Capture | CAMERAUPDATEFLAG_Autofocus | CAMERAUPDATEFLAG_LiveviewImage |
                         CAMERAUPDATEFLAG_LiveviewStatus | CAMERAUPDATEFLAG_Video | CAMERAUPDATEFLAG_Bulb |
                         CAMERAUPDATEFLAG_MirrorLockup | CAMERAUPDATEFLAG_MemoryCard;
  // Tries one bit at a time up to PowerZoom, so a bit missing from the mask must be refused just
  // as a listed one must be accepted.
  for (u32 bit = 1; bit <= CAMERAUPDATEFLAG_PowerZoom; bit <<= 1)
    EXPECT_EQ(cameracontrols_refreshes(bit), (refreshing & bit) != 0) << std::hex << bit;
  // One displayed bit is enough: Photo alone refreshes nothing, but together with Power it does.
  EXPECT_TRUE(cameracontrols_refreshes(CAMERAUPDATEFLAG_Photo | CAMERAUPDATEFLAG_Power));
}

// The cases sit on both sides of each limit: 90 and above is full, 35 to 89 is the plain battery,
// 10 to 34 is low, and anything below 10, even -1, is empty. The level counts only on battery
// power. Mains shows the plug at level 0, and an unknown source, or a value outside the enum such
// as 7, shows the exclamation mark even when the level is 100.
TEST(CameraControlsRules, BatteryPictureByPowerSourceAndLevel) {
  struct {
    camerapowersource_t source;
    s32 level;
    u32 icon;
  } const cases[] = {
      {CAMERAPOWERSOURCE_AC, 0, APPICON_BatteryPlug},          {CAMERAPOWERSOURCE_Battery, 100, APPICON_BatteryFull},
      {CAMERAPOWERSOURCE_Battery, 90, APPICON_BatteryFull},    {CAMERAPOWERSOURCE_Battery, 89, APPICON_Battery},
      {CAMERAPOWERSOURCE_Battery, 35, APPICON_Battery},        {CAMERAPOWERSOURCE_Battery, 34, APPICON_BatteryLow},
      {CAMERAPOWERSOURCE_Battery, 10, APPICON_BatteryLow},     {CAMERAPOWERSOURCE_Battery, 9, APPICON_BatteryEmpty},
      {CAMERAPOWERSOURCE_Battery, -1, APPICON_BatteryEmpty},   {CAMERAPOWERSOURCE_Unknown, 100, APPICON_BatteryExclamation},
      {camerapowersource_t(7), 50, APPICON_BatteryExclamation},
  };
  for (const auto& c : cases) EXPECT_EQ(cameracontrols_battery_icon(c.source, c.level), c.icon) << c.source << " " << c.level;
}

// In Single mode the connection state decides, and exactly one of the two buttons is enabled.
// Group, Multiple and All may cover cameras in different states, so both are enabled whatever the
// state of the one camera passed in. Without a camera both are off in every mode tested.
TEST(CameraControlsRules, ConnectAndDisconnectBySelectionMode) {
  struct {
    cameraselectionmode_t mode;
    bool camera, connected, connect, disconnect;
  } const cases[] = {
      {CAMERASELECTION_Single, true, true, false, true},    {CAMERASELECTION_Single, true, false, true, false},
      {CAMERASELECTION_Single, false, false, false, false}, {CAMERASELECTION_None, false, false, false, false},
      {CAMERASELECTION_Group, true, false, true, true},     {CAMERASELECTION_All, true, true, true, true},
      {CAMERASELECTION_Multiple, true, false, true, true},  {CAMERASELECTION_All, false, false, false, false},
  };
  for (const auto& c : cases) {
    const connectenable_t e = cameracontrols_connect_enable(c.mode, c.camera, c.connected);
    EXPECT_EQ(e.connect, c.connect) << c.mode << c.camera << c.connected;
    EXPECT_EQ(e.disconnect, c.disconnect) << c.mode << c.camera << c.connected;
  }
}

TEST_F(CameraControlsTest, StartsOnTheFirstCameraSendsTheBulbTimeAndShowsItsState) {
  left->camera.power.source = CAMERAPOWERSOURCE_Battery;
  // 34 is the highest level that still counts as low, which is the picture expected below.
  left->camera.power.battery_level = 34;
  string_set_std(left->battery_text, "34 %");
  left->camera.mirrorlockup.is_enabled = true;
  CameraControls panel;
  // Constructing the panel is enough to set the bulb time in the grid; no widget has been touched
  // yet.
  EXPECT_EQ(grid().bulb_timer, 5000);
  EXPECT_EQ(actions().cameraSelection().mode, CAMERASELECTION_Single);
  EXPECT_EQ(actions().cameraSelection().camera, left);
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryText")->text(), "34 %");
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryIcon")->property("icon").toUInt(), u32(APPICON_BatteryLow));
  EXPECT_FALSE(child<QPushButton>(panel, "buttonShoot")->isEnabled()) << "mirror lock-up is on";
  EXPECT_FALSE(child<QPushButton>(panel, "buttonConnect")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(panel, "buttonDisconnect")->isEnabled());

  // An update of another camera, or one without a shown bit, changes nothing.
  string_set_std(left->battery_text, "90 %");
  // The record already holds 90 %, so a label still at 34 % proves that it was not read again. The
  // two calls are ignored for different reasons: right is not the selected camera, while Photo and
  // DeviceInfo are not among the refreshing bits.
  panel.cameraUpdated(right, CAMERAUPDATEFLAG_Power);
  panel.cameraUpdated(left, CAMERAUPDATEFLAG_Photo | CAMERAUPDATEFLAG_DeviceInfo);
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryText")->text(), "34 %");
  panel.cameraUpdated(left, CAMERAUPDATEFLAG_Power);
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryText")->text(), "90 %");

  // A camera that is not connected, in Single mode and then with Multiple.
  child<QComboBox>(panel, "comboCameraList")->setCurrentIndex(1);
  EXPECT_EQ(actions().cameraSelection().camera, right);
  EXPECT_TRUE(child<QPushButton>(panel, "buttonConnect")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(panel, "buttonDisconnect")->isEnabled());
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryText")->text(), "");
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryIcon")->property("icon").toUInt(), u32(APPICON_BatteryExclamation));
  child<QRadioButton>(panel, "radioMultipleCameras")->setChecked(true);
  // Multiple without a group limit is applied as All. That is why both buttons become enabled here
  // although the camera in the list is disconnected.
  EXPECT_EQ(actions().cameraSelection().mode, CAMERASELECTION_All);
  EXPECT_TRUE(child<QPushButton>(panel, "buttonConnect")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(panel, "buttonDisconnect")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>(panel, "checkLimitToGroup")->isEnabled());
  // The group list stays disabled until checkLimitToGroup is ticked; only the box itself becomes
  // available with Multiple.
  EXPECT_FALSE(child<QComboBox>(panel, "comboCameraGroup")->isEnabled());
}

TEST_F(CameraControlsTest, AnEmptyListSelectsNoCameraAndDisablesEverything) {
  left->camera.status = CAMERASTATUS_Lost;
  right->camera.status = CAMERASTATUS_Absent;
  // SetUp built the models while both cameras could still be listed. They are built anew so that
  // the panel starts from the Lost and Absent states written just above.
  gui_models_free();
  gui_models_create();
  CameraControls panel;
  EXPECT_EQ(child<QComboBox>(panel, "comboCameraList")->count(), 0);
  EXPECT_EQ(actions().cameraSelection().camera, nullptr);
  for (const char* name : {"buttonConnect", "buttonDisconnect", "buttonShoot", "buttonAutofocus", "buttonVideo",
                           "checkLiveview", "buttonFocusNear1", "comboAperture", "buttonIncrAperture", "comboStorage"})
    EXPECT_FALSE(child<QWidget>(panel, name)->isEnabled()) << name;
  EXPECT_EQ(child<QLabel>(panel, "labelBatteryIcon")->property("icon").toUInt(), u32(APPICON_BatteryExclamation));
}

// Each case gives the stored mode and group, then what the panel must make of them; groupIndex is
// the row in the group list, with -1 for no match. An unknown mode such as "Bogus" falls back to
// Single, yet its group is still picked in the list. Group names match by exact letter case, so
// "Right" does not find "right", and the mode stays Group all the same.
TEST_F(CameraControlsTest, SavedSelectionIsRestoredAndWrittenBack) {
  struct {
    const char* mode;
    const char* group;
    cameraselectionmode_t applied;
    bool multiple, limited;
    int groupIndex;
    const char* saved;
  } const cases[] = {
      {"Multiple", "", CAMERASELECTION_All, true, false, -1, "All"},
      {"All", "", CAMERASELECTION_All, true, false, -1, "All"},
      {"Bogus", "right", CAMERASELECTION_Single, false, false, 1, "Single"},
      {"Single", "", CAMERASELECTION_Single, false, false, -1, "Single"},
      {"Group", "right", CAMERASELECTION_Group, true, true, 1, "Group"},
      {"Group", "missing", CAMERASELECTION_Group, true, true, -1, "Group"},
      {"Group", "Right", CAMERASELECTION_Group, true, true, -1, "Group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + "/" + c.group);
    string_set_std(options().cameraSelectionMode, c.mode);
    string_set_std(options().cameraSelectionGroup, c.group);
    {
      // The inner scope destroys the panel before the options are compared, so the mode may be
      // written back as late as its destructor.
      CameraControls panel;
      EXPECT_EQ(child<QRadioButton>(panel, "radioMultipleCameras")->isChecked(), c.multiple);
      EXPECT_EQ(child<QCheckBox>(panel, "checkLimitToGroup")->isChecked(), c.limited);
      EXPECT_EQ(child<QComboBox>(panel, "comboCameraGroup")->currentIndex(), c.groupIndex);
      EXPECT_EQ(child<QComboBox>(panel, "comboCameraGroup")->isEnabled(), c.limited);
      EXPECT_EQ(actions().cameraSelection().mode, c.applied);
      if (c.applied == CAMERASELECTION_Group) {
        // A group that is not in the list is applied as an empty name: "missing" has index -1, so
        // the selection must hold "" and not the stored text.
        EXPECT_EQ(string_to_std(actions().cameraSelection().group), c.groupIndex < 0 ? "" : c.group);
      }
    }
    // The mode is saved under the name of what was applied, so "Multiple" comes back as "All",
    // which the second case shows is restored to the same state.
    EXPECT_EQ(string_to_std(options().cameraSelectionMode), c.saved);
  }
}

TEST_F(CameraControlsTest, ASelectionMadeElsewhereMovesTheListWithoutApplyingIt) {
  CameraControls panel;
  QComboBox* list = child<QComboBox>(panel, "comboCameraList");
  child<QRadioButton>(panel, "radioMultipleCameras")->setChecked(true);
  // The panel started on left at index 0, so the list has to move to index 1 to follow this call.
  actions().setCamera(right);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(actions().cameraSelection().mode, CAMERASELECTION_All) << "the mode is kept";
  // A camera the list hides leaves it where it is.
  right->camera.status = CAMERASTATUS_Lost;
  gridcamera_t* lost = add_camera("Canon|R5|3", "Gone", CAMERASTATUS_Lost);
  // There is no row to move to, and the list must stay at 1 instead of dropping to -1.
  actions().setCamera(lost);
  EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(CameraControlsTest, PropertyRowsShowTheCamerasRangeAndExactValue) {
  // The setup keeps two rules apart: the current item depends on an exact match of the value with
  // the range, while the enabled state depends on is_writeable alone.
  set_range(left, CAMERAPROPERTYTYPE_Aperture, {"f/2.8", "f/4", "f/5.6"}, "f/4", true);
  set_range(left, CAMERAPROPERTYTYPE_ISO, {"100", "200"}, "iso 100", true);
  set_range(left, CAMERAPROPERTYTYPE_WhiteBalance, {"Auto", "Daylight"}, "auto", false);
  set_range(left, CAMERAPROPERTYTYPE_Quality, {}, "", true);
  CameraControls panel;

  // Row order in the grid: each type's label, combo and step buttons on its row.
  auto* grid = child<QGridLayout>(panel, "gridLayout_2");
  // The array index is the grid row, so "Aperture" at index 1 is expected in row 1. The loop
  // leaves out index 0, Bulb, and covers rows 1 to 13.
  const char* const order[] = {"Bulb", "Aperture", "ShutterSpeed", "ISO", "Exposure", "Quality", "ProgramMode",
                               "MeteringMode", "WhiteBalance", "ColourTemperature", "FocusMode", "DriveMode",
                               "MirrorLockup", "PixelShiftMode"};
  for (int row = 1; row < 14; ++row) {
    // Column 1 holds the combo, column 2 the button that steps down and column 3 the one that
    // steps up.
    QLayoutItem* combo = grid->itemAtPosition(row, 1);
    ASSERT_NE(combo, nullptr) << row;
    EXPECT_EQ(combo->widget()->objectName(), QStringLiteral("combo") + QString::fromLatin1(order[row])) << row;
  }
  EXPECT_EQ(grid->itemAtPosition(1, 2)->widget()->objectName(), "buttonDecrAperture");
  EXPECT_EQ(grid->itemAtPosition(4, 3)->widget()->objectName(), "buttonIncrExposure");
  EXPECT_EQ(grid->itemAtPosition(5, 2), nullptr) << "Quality has no step buttons";

  QComboBox* aperture = child<QComboBox>(panel, "comboAperture");
  EXPECT_EQ(aperture->count(), 3);
  EXPECT_EQ(aperture->currentText(), "f/4");
  EXPECT_TRUE(aperture->isEnabled());
  EXPECT_TRUE(child<QPushButton>(panel, "buttonIncrAperture")->isEnabled());
  EXPECT_EQ(child<QComboBox>(panel, "comboISO")->currentIndex(), -1) << "value outside the range";
  QComboBox* wb = child<QComboBox>(panel, "comboWhiteBalance");
  EXPECT_EQ(wb->currentIndex(), -1) << "letter case differs";
  EXPECT_FALSE(wb->isEnabled());
  QComboBox* quality = child<QComboBox>(panel, "comboQuality");
  EXPECT_EQ(quality->count(), 0);
  EXPECT_TRUE(quality->isEnabled()) << "an empty range is still writeable";

  // A new range whose value is unchanged keeps showing the value.
  set_range(left, CAMERAPROPERTYTYPE_Aperture, {"f/4", "f/8"}, "f/8", true);
  // Makes the value versions of camera and control equal, as if f/8 had already been shown, so
  // that only the range is new. Filling a combo again loses its current item, so the value has to
  // be selected once more although its own version has not moved.
  version_copy(left->camera.properties[CAMERAPROPERTYTYPE_Aperture].value_version, panel.propertyControl(0).valueVersion);
  panel.cameraUpdated(left, CAMERAUPDATEFLAG_PropertyRange);
  EXPECT_EQ(aperture->currentText(), "f/8");

  // Choosing an item sends it; a disconnected camera empties and disables the rows.
  forget();
  // Qt emits textActivated only when a user picks an item, not when code changes the index, so the
  // test emits it by hand. The message list was cleared just before, so the one entry expected
  // comes from this choice.
  Q_EMIT aperture->textActivated(QStringLiteral("f/4"));
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_SetProperty}));
  left->camera.status = CAMERASTATUS_Disconnected;
  panel.cameraUpdated(left, CAMERAUPDATEFLAG_Status);
  EXPECT_EQ(aperture->count(), 0);
  EXPECT_FALSE(aperture->isEnabled());
  // The range version is dropped along with the items. One kept from before could still equal the
  // camera's after it connects again, and the emptied combo would then look up to date.
  EXPECT_FALSE(version_is_valid(panel.propertyControl(0).rangeVersion));
}

TEST_F(CameraControlsTest, RefreshNeverSendsACommand) {
  set_range(left, CAMERAPROPERTYTYPE_Aperture, {"f/2.8", "f/4"}, "f/4", true);
  // Everything that can be switched on is on before the panel exists, so that the later refresh
  // has widgets to move and their change signals have a chance to fire.
  left->camera.liveview.is_supported = left->camera.liveview.is_enabled = true;
  left->camera.liveview.zoom_is_supported = left->camera.liveview.zoom_is_enabled = true;
  left->camera.liveview.fps = 12;
  left->camera.video.is_supported = left->camera.video.is_enabled = true;
  left->camera.bulb.is_enabled = true;
  version_new(left->camera.liveview.status_version);
  CameraControls panel;
  // Clears whatever construction sent; only messages from the refreshes below count.
  forget();
  set_range(left, CAMERAPROPERTYTYPE_Aperture, {"f/4", "f/8"}, "f/8", true);
  left->camera.liveview.fps = 25;
  left->camera.video.is_enabled = false;
  version_new(left->camera.liveview.status_version);
  // The range bit is not passed, yet f/8 is expected in the combo and exists only in the new
  // range. A refreshing bit therefore also brings in a range whose version has changed.
  panel.cameraUpdated(left, CAMERAUPDATEFLAG_LiveviewStatus | CAMERAUPDATEFLAG_PropertyValue);
  Q_EMIT qapp->camerasChanged();
  panel.warningsUpdated(*grid_warnings(grid()));
  // These checks prove that the refresh reached the widgets; without them an empty message list
  // could simply mean that nothing had happened.
  EXPECT_TRUE(child<QCheckBox>(panel, "checkZoom")->isChecked());
  EXPECT_EQ(child<QPushButton>(panel, "buttonVideo")->text(), "Video");
  EXPECT_EQ(child<QComboBox>(panel, "comboAperture")->currentText(), "f/8");
  EXPECT_TRUE(sent().empty());
  // Still the time set during construction, so no refresh has replaced it.
  EXPECT_EQ(grid().bulb_timer, 5000);
}

TEST_F(CameraControlsTest, MismatchColoursFollowTheWarningsWhenAskedFor) {
  CameraControls panel;
  gridwarnings_t w{};
  // Only these three mismatches are set. The rest are false from the initialisation, which makes
  // Aperture the counterexample that must stay white in both passes.
  w.liveview = true;
  w.property[CAMERAPROPERTYTYPE_ISO] = true;
  w.property[CAMERAPROPERTYTYPE_Storage] = true;
  // One style text serves labels and group boxes, as it has a rule for each, so the same string
  // can be compared for labelISO and labelStorage.
  const QString orange = "QLabel { color: #f48120; } QGroupBox::title { color: #f48120; }";
  const QString white = "QLabel { color: #ffffff; } QGroupBox::title { color: #ffffff; }";
  // The order matters: the second pass uses the same warnings on the same panel, so it shows that
  // orange is taken back to white once the option is off.
  for (bool shown : {true, false}) {
    options().showMismatchWarning = shown;
    panel.warningsUpdated(w);
    EXPECT_EQ(child<QLabel>(panel, "labelISO")->styleSheet(), shown ? orange : white);
    EXPECT_EQ(child<QGroupBox>(panel, "labelStorage")->styleSheet(), shown ? orange : white);
    EXPECT_EQ(child<QGroupBox>(panel, "groupLiveview")->styleSheet(), shown ? orange : white);
    EXPECT_EQ(child<QLabel>(panel, "labelAperture")->styleSheet(), white);
  }
}

}  // namespace
}  // namespace zu::test
