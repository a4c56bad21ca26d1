// The photo and barcode context menus: their entries by selection, place and
// flags, as a table of the rules and through a menu bound to a table's rows.
#include <QAction>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_barcode.h"
#include "gui/menu/menu_barcode_rules.h"
#include "gui/menu/menu_photo.h"
#include "gui/menu/menu_photo_rules.h"

namespace zu::test {
namespace {
// The entries' short names below are this menu's own; other menus' tests use the same.
namespace photomenu {

// Checks the enabled entries of two menus as bit masks, using a table for each rule function and
// then real menus over photos and barcodes in the test grid. One fixture helper turns either
// menu's entries into a mask by position. The widget tests edit the selected row in place and emit
// the menu's opening signal, which must bring the entries up to date without the row being
// selected again. Clearing the selection must leave both menus with nothing enabled.
constexpr u32 DOWNLOAD = PHOTOMENU_Download, TRANSFER = PHOTOMENU_Transfer, RESHOOT = PHOTOMENU_Reshoot,
              VIEW = PHOTOMENU_View, RENAME = PHOTOMENU_Rename, RECOMPUTE = PHOTOMENU_RecomputeName,
              SCAN = PHOTOMENU_ScanBarcode, HIDE = PHOTOMENU_Hide, UNHIDE = PHOTOMENU_Unhide,
              DELETE = PHOTOMENU_Delete, ROLLBACK = PHOTOMENU_DeleteAndRollback, EDIT = PHOTOMENU_OpenInEditor,
              BROWSE = PHOTOMENU_BrowseToFolder;
// The mask for several photos, whatever the state passed with them. HIDE and UNHIDE are both in
// it, whereas a single photo gets one or the other; VIEW, RENAME, EDIT and BROWSE are left to a
// single photo.
constexpr u32 LIST = DOWNLOAD | TRANSFER | RESHOOT | RECOMPUTE | SCAN | HIDE | UNHIDE | DELETE | ROLLBACK;
// Goes together for a single photo on a camera or a local disk, and is absent for one that is
// deleted, orphaned or of unknown place.
constexpr u32 NAMED = RENAME | RECOMPUTE | DELETE | ROLLBACK;

// For a single photo the location is decided first: deleted, orphaned and unknown leave just HIDE
// or UNHIDE, even with saved and image set. LocalDisk then splits on saved: false means another
// node's disk and offers TRANSFER, true offers EDIT and BROWSE. The image flag adds RESHOOT, and
// for a saved photo VIEW and SCAN too, so a saved, hidden video ends with EDIT | BROWSE | NAMED |
// UNHIDE.
TEST(PhotoMenuRules, EntriesByModeLocationAndFlags) {
  const struct {
    const char* what;
    bool has_photo;
    photoselectionmode_t mode;
    photomenustate_t photo;  // location, saved, image, hidden
    u32 expected;
  } cases[] = {
      {"nothing", false, PHOTOSELECTION_Single, {PHOTOLOCATION_LocalDisk, true, true, false}, 0},
      {"several of any kind", true, PHOTOSELECTION_Multiple, {PHOTOLOCATION_Deleted, false, false, true}, LIST},
      {"all", true, PHOTOSELECTION_All, {PHOTOLOCATION_Camera, false, true, false}, LIST},
      {"deleted", true, PHOTOSELECTION_Single, {PHOTOLOCATION_Deleted, true, true, false}, HIDE},
      {"deleted and hidden", true, PHOTOSELECTION_Single, {PHOTOLOCATION_Deleted, false, true, true}, UNHIDE},
      {"orphaned", true, PHOTOSELECTION_Single, {PHOTOLOCATION_Orphaned, true, true, false}, HIDE},
      {"place not known yet", true, PHOTOSELECTION_Single, {PHOTOLOCATION_Unknown, true, true, true}, UNHIDE},
      {"on camera, still", true, PHOTOSELECTION_Single, {PHOTOLOCATION_Camera, false, true, false},
       DOWNLOAD | RESHOOT | NAMED | HIDE},
      {"on camera, video", true, PHOTOSELECTION_Single, {PHOTOLOCATION_Camera, false, false, false},
       DOWNLOAD | NAMED | HIDE},
      {"another node's disk", true, PHOTOSELECTION_Single, {PHOTOLOCATION_LocalDisk, false, true, false},
       TRANSFER | RESHOOT | NAMED | HIDE},
      {"saved here, still", true, PHOTOSELECTION_Single, {PHOTOLOCATION_LocalDisk, true, true, false},
       RESHOOT | VIEW | SCAN | EDIT | BROWSE | NAMED | HIDE},
      {"saved here, video, hidden", true, PHOTOSELECTION_Single, {PHOTOLOCATION_LocalDisk, true, false, true},
       EDIT | BROWSE | NAMED | UNHIDE},
  };
  for (const auto& c : cases) EXPECT_EQ(photomenu_enabled(c.has_photo, c.mode, c.photo), c.expected) << c.what;
}

// The hidden and viewable flags matter for a single barcode alone. With several, both hide entries
// are expected whatever the flags, and ACTIVATE and VIEWPHOTO drop out.
TEST(BarcodeMenuRules, EntriesByModeHiddenAndViewablePhoto) {
  constexpr u32 ACTIVATE = BARCODEMENU_Activate, VIEWPHOTO = BARCODEMENU_ViewPhoto, BHIDE = BARCODEMENU_Hide,
                BUNHIDE = BARCODEMENU_Unhide;
  const struct {
    bool has_barcode;
    barcodeselectionmode_t mode;
    bool hidden, viewable;
    u32 expected;
  } cases[] = {
      {false, BARCODESELECTION_Single, false, true, 0},
      {true, BARCODESELECTION_Single, false, true, ACTIVATE | VIEWPHOTO | BHIDE},
      {true, BARCODESELECTION_Single, false, false, ACTIVATE | BHIDE},
      {true, BARCODESELECTION_Single, true, false, ACTIVATE | BUNHIDE},
      {true, BARCODESELECTION_Multiple, false, true, BHIDE | BUNHIDE},
      {true, BARCODESELECTION_All, true, true, BHIDE | BUNHIDE},
  };
  int row = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(barcodemenu_enabled(c.has_barcode, c.mode, c.hidden, c.viewable), c.expected) << "row " << row;
    row++;
  }
}

class PhotoMenuTest : public GuiWidgetTest {
 protected:
  // Takes the list rather than a menu so that the photo and barcode menus can share it. Entry i
  // sets bit i, so the lists must keep the order of their PHOTOMENU_ and BARCODEMENU_ bits.
  static u32 enabled(const QList<QAction*>& entries) {
    u32 on = 0;
    for (int i = 0; i < entries.size(); i++) on |= entries[i]->isEnabled() ? 1u << i : 0u;
    return on;
  }
};

TEST_F(PhotoMenuTest, APhotoMenuFollowsItsPhotoAndClearsWithTheSelection) {
  gridphoto_t* p = add_photo("p|1", "one.jpg", PHOTOLOCATION_Camera, false);
  Actions actions;
  PhotoMenu menu(&actions, nullptr);
  // Stops the test if the count differs, since entries up to index 12 are read next.
  ASSERT_EQ(menu.entries().size(), 13);
  EXPECT_EQ(menu.entries()[2]->text().toStdString(), "Reshoot with same name");
  EXPECT_EQ(menu.entries()[12]->text().toStdString(), "Browse to folder");
  EXPECT_EQ(enabled(menu.entries()), 0u);
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(enabled(menu.entries()), 0u) << "opened with nothing selected";
  menu.setPhoto(p);
  EXPECT_EQ(enabled(menu.entries()), DOWNLOAD | RESHOOT | NAMED | HIDE);
  // Downloaded under the same selection: the next opening shows what it can do now.
  p->photo.location = PHOTOLOCATION_LocalDisk;
  // Both fields have to change: LocalDisk with saved still false is a photo on another node's
  // disk, which would offer TRANSFER instead of VIEW, EDIT and BROWSE.
  p->saved = true;
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(enabled(menu.entries()), RESHOOT | VIEW | SCAN | EDIT | BROWSE | NAMED | HIDE);
  menu.setPhoto(nullptr);
  EXPECT_EQ(enabled(menu.entries()), 0u);
}

TEST_F(PhotoMenuTest, ABarcodeMenuViewsOnlyAPhotoSavedHere) {
  gridphoto_t* p = add_photo("p|1", "one.jpg", PHOTOLOCATION_Camera, false);
  gridbarcode_t* b = grid_add_barcode(grid(), nullptr, text_t("ORDER-1"));
  b->photo = p;
  // Its photo is left unset, for the case further down where the menu has no photo to look at.
  gridbarcode_t* lone = grid_add_barcode(grid(), nullptr, text_t("ORDER-2"));
  Actions actions;
  BarcodeMenu menu(&actions, nullptr);
  ASSERT_EQ(menu.entries().size(), 4);
  EXPECT_EQ(enabled(menu.entries()), 0u);
  menu.setBarcode(b);
  // The photo is still on the camera, so viewing is off although the barcode has a photo. The cast
  // makes the combined enumerators a u32 like the helper's result.
  EXPECT_EQ(enabled(menu.entries()), u32(BARCODEMENU_Activate | BARCODEMENU_Hide));
  p->photo.location = PHOTOLOCATION_LocalDisk;
  p->saved = true;
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(enabled(menu.entries()), u32(BARCODEMENU_Activate | BARCODEMENU_ViewPhoto | BARCODEMENU_Hide));
  // Location and saved stay as they were, so the image flag alone must turn the entry off.
  p->photo.is_image = false;
  Q_EMIT menu.aboutToShow();
  EXPECT_FALSE(menu.entries()[1]->isEnabled()) << "a video is not viewed";
  // Moves straight from a barcode with a photo to one without, so nothing of the earlier photo may
  // carry over and the missing photo must be handled.
  menu.setBarcode(lone);
  EXPECT_EQ(enabled(menu.entries()), u32(BARCODEMENU_Activate | BARCODEMENU_Hide)) << "no photo at all";
  menu.setBarcode(nullptr);
  EXPECT_EQ(enabled(menu.entries()), 0u);
}

}  // namespace photomenu
}  // namespace
}  // namespace zu::test
