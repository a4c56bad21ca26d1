// The camera context menu: its entries by selection mode and camera status, the
// orientation values it sends, and presets that become usable once added.
#include <QAction>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_camera.h"
#include "gui/menu/menu_camera_rules.h"

namespace zu::test {
namespace {
// The entries' short names below are this menu's own; other menus' tests use the same.
namespace cameramenu {

// Checks which entries are enabled as bit masks, first from the rule function alone and then from
// a real menu over a camera in the test grid. The constants name the entries' bits, and the
// fixture packs the widget's entries into a mask by position, so both kinds of test compare
// against the same names. The widget tests change the camera or the presets directly, then call
// the menu's update before reading it again. The orientation test goes the other way, triggering
// entries and reading the camera's record.
constexpr u32 SHOOT = CAMERAMENU_Shoot, FOCUS = CAMERAMENU_AutoFocus, CONNECT = CAMERAMENU_Connect,
              DISCONNECT = CAMERAMENU_Disconnect, IDENTIFY = CAMERAMENU_Identify, RENAME = CAMERAMENU_Rename,
              NODE = CAMERAMENU_RenameNode, GROUP = CAMERAMENU_SetGroup, TRIGGER = CAMERAMENU_SetTriggerIndex,
              ORIENT = CAMERAMENU_SetOrientation, PRESET = CAMERAMENU_ApplyPreset, SELECT = CAMERAMENU_SelectInControls;
// Expected in every row that has a camera, whatever its status or the selection mode. SELECT is
// expected without a camera too, so it alone remains when the selection is empty.
constexpr u32 RECORDS = GROUP | TRIGGER | ORIENT | SELECT;

// A single camera is judged by its status. The rows for several cameras, a group or all expect
// entries that the status would rule out for one: Multiple with an Absent camera still has CONNECT
// and DISCONNECT together, but not RENAME or NODE. SHOOT and PRESET also depend on their own
// flags, so the Error row, with can_shoot false and presets true, expects PRESET without SHOOT.
TEST(CameraMenuRules, EntriesBySelectionStatusMirrorLockupAndPresets) {
  const struct {
    bool has_camera;
    cameraselectionmode_t mode;
    camerastatus_t status;
    bool can_shoot, presets;
    u32 expected;
  } cases[] = {
      {false, CAMERASELECTION_None, CAMERASTATUS_Ready, true, true, SELECT},
      {true, CAMERASELECTION_Single, CAMERASTATUS_Absent, true, true, RECORDS | RENAME},
      {true, CAMERASELECTION_Single, CAMERASTATUS_Lost, true, true, RECORDS | RENAME},
      {true, CAMERASELECTION_Single, CAMERASTATUS_Disconnected, true, true, RECORDS | RENAME | NODE | CONNECT},
      {true, CAMERASELECTION_Single, CAMERASTATUS_Ready, true, true,
       RECORDS | RENAME | NODE | SHOOT | FOCUS | DISCONNECT | IDENTIFY | PRESET},
      {true, CAMERASELECTION_Single, CAMERASTATUS_Busy, true, false,
       RECORDS | RENAME | NODE | SHOOT | FOCUS | DISCONNECT | IDENTIFY},
      {true, CAMERASELECTION_Single, CAMERASTATUS_Error, false, true,
       RECORDS | RENAME | NODE | FOCUS | DISCONNECT | IDENTIFY | PRESET},
      {true, CAMERASELECTION_Multiple, CAMERASTATUS_Absent, true, true,
       RECORDS | CONNECT | SHOOT | FOCUS | DISCONNECT | IDENTIFY | PRESET},
      {true, CAMERASELECTION_Group, CAMERASTATUS_Ready, false, false,
       RECORDS | CONNECT | FOCUS | DISCONNECT | IDENTIFY},
      {true, CAMERASELECTION_All, CAMERASTATUS_Disconnected, true, false,
       RECORDS | CONNECT | SHOOT | FOCUS | DISCONNECT | IDENTIFY},
  };
  int row = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(cameramenu_enabled(c.has_camera, c.mode, c.status, c.can_shoot, c.presets), c.expected) << "row " << row;
    row++;
  }
}

class CameraMenuTest : public GuiWidgetTest {
 protected:
  // Entry i sets bit i, so the result matches the CAMERAMENU_ masks only while the menu lists its
  // entries in the order of those bits. Inserting or moving an entry on one side alone breaks the
  // comparisons.
  u32 enabled(CameraMenu& menu) {
    u32 on = 0;
    for (int i = 0; i < menu.entries().size(); i++) on |= menu.entries()[i]->isEnabled() ? 1u << i : 0u;
    return on;
  }
};

TEST_F(CameraMenuTest, EntriesFollowTheSelectionAndApplyPresetWakesWhenAPresetArrives) {
  gridcamera_t* cam = add_camera("c|1|1", "one", CAMERASTATUS_Disconnected);
  Actions actions;
  CameraMenu menu(&actions, nullptr);
  // An assertion that stops the test, because entries()[10] is read next and must exist.
  ASSERT_EQ(menu.entries().size(), 12);
  EXPECT_EQ(menu.entries()[10]->text().toStdString(), "Apply Preset");
  EXPECT_EQ(enabled(menu), SELECT);
  menu.setCamera(cam);
  EXPECT_EQ(enabled(menu), RECORDS | RENAME | NODE | CONNECT);
  // The selected camera stays the same and only its status field changes, so the update has to
  // reread it. CONNECT gives way to the entries of a connected camera, while PRESET stays off
  // because no preset has been added.
  cam->camera.status = CAMERASTATUS_Ready;
  menu.updateForSelection();
  EXPECT_EQ(enabled(menu), RECORDS | RENAME | NODE | SHOOT | FOCUS | DISCONNECT | IDENTIFY);

  // The same camera, status and mode: the new preset still turns the entry on.
  camerapresets_add(*appcontext_presets(app), text_t("zeta"));
  camerapresets_add(*appcontext_presets(app), text_t("alpha"));
  // "zeta" was added before "alpha", so finding "alpha" first below cannot come from insertion
  // order.
  menu.updateForSelection();
  EXPECT_TRUE(menu.entries()[10]->isEnabled());
  ASSERT_EQ(menu.presetsMenu()->actions().size(), 2);
  EXPECT_EQ(menu.presetsMenu()->actions()[0]->text().toStdString(), "alpha") << "sorted by name";
  menu.setCamera(nullptr);
  EXPECT_EQ(enabled(menu), SELECT);
}

TEST_F(CameraMenuTest, OrientationEntriesCarryTheirValuesAndSendThem) {
  gridcamera_t* cam = add_camera("c|1|1", "one", CAMERASTATUS_Ready);
  Actions actions;
  CameraMenu menu(&actions, nullptr);
  menu.setCamera(cam);
  // The numbers run against the labels: Rotate90 carries 3 and Rotate270 carries 1. Numbering the
  // entries by position would therefore send the wrong turn for both.
  const struct {
    const char* text;
    int value;
  } cases[] = {{"None", 0}, {"Rotate90", 3}, {"Rotate180", 2}, {"Rotate270", 1}};
  QList<QAction*> entries = menu.orientationMenu()->actions();
  ASSERT_EQ(entries.size(), 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(entries[i]->text().toStdString(), cases[i].text);
    EXPECT_EQ(int(entries[i]->data().value<orientation_t>()), cases[i].value);
    // Another entry is triggered first so that the record holds a different value before the one
    // under test. For i = 0 it goes to 3 and then to 0; without this step a record already at 0
    // would pass even if "None" sent nothing.
    entries[(i + 1) % 4]->trigger();
    entries[i]->trigger();
    EXPECT_EQ(int(camerametadatarecord_get(cam->camera.metadata).orientation), cases[i].value) << cases[i].text;
  }
}

}  // namespace cameramenu
}  // namespace
}  // namespace zu::test
