// The Photos page and the Recent Photos list: the columns at first start and
// across widgets, the filters behind "Show hidden" and "Show deleted", the menu
// over the selected rows, and the list that follows the newest photo.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_photo.h"
#include "gui/menu/menu_photo_rules.h"
#include "gui/model/model_photogrid.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_photodb.h"
#include "gui/widget/widget_photolist.h"
#include "zu/app/app_options.h"

namespace zu::test {
namespace {

// Runs the photo table page and the recent photos list over the shared grid models. A test creates
// the models, builds a view and lets photos arrive through the grid's change notice, after which
// counts and rows follow without a refresh call. Each view passes its selection to its actions and
// menu, where it decides which entries are enabled. The table's column layout lives in the options
// between pages, so the fixture clears it before and after each test.
class PhotoViewsTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    buffer_clear(options().photodbState);
  }
  void TearDown() override {
    gui_models_free();
    buffer_clear(options().photodbState);
    GuiWidgetTest::TearDown();
  }
  // A photo that arrives while the views exist.
  gridphoto_t* arrive(const std::string& key, photolocation_t where, bool saved, bool hidden = false) {
    gridphoto_t* p = add_photo(key, key + ".jpg", where, saved);
    p->photo.is_hidden = hidden;
    // Sent last, so that the hidden flag is already set when the views hear of the photo and
    // filter it.
    grid_photo_changed(grid(), p, false);
    return p;
  }
  std::string label(QWidget& w) { return w.findChild<QLabel*>(QStringLiteral("labelSelection"))->text().toStdString(); }
};

TEST_F(PhotoViewsTest, TableStartsWithoutNameAndLocationAndKeepsItsColumns) {
  gui_models_create();
  {
    PhotoDBWidget w;
    QHeaderView* header = w.table()->horizontalHeader();
    ASSERT_EQ(header->count(), 17);
    QList<QAction*> entries = w.columnsMenu()->actions();
    ASSERT_EQ(entries.size(), 17);
    // Without a stored layout just one column starts hidden, and each menu entry is checked
    // exactly when its column is shown.
    for (int column = 0; column < 17; column++) {
      EXPECT_EQ(header->isSectionHidden(column), column == PHOTOCOLUMN_NameAndLocation) << column;
      EXPECT_EQ(entries[column]->isChecked(), column != PHOTOCOLUMN_NameAndLocation) << column;
    }
    EXPECT_EQ(entries[16]->text().toStdString(), "Added");
    EXPECT_EQ(header->sortIndicatorSection(), int(PHOTOCOLUMN_Added));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(label(w), "0 photos, 0 selected");
    // Hiding a column also stores the layout, which the second page below restores.
    entries[PHOTOCOLUMN_Camera]->setChecked(false);
    EXPECT_TRUE(header->isSectionHidden(PHOTOCOLUMN_Camera));
    EXPECT_FALSE(buffer_is_empty(options().photodbState));
  }
  PhotoDBWidget again;
  QHeaderView* header = again.table()->horizontalHeader();
  EXPECT_TRUE(header->isSectionHidden(PHOTOCOLUMN_Camera));
  EXPECT_TRUE(header->isSectionHidden(PHOTOCOLUMN_NameAndLocation));
  EXPECT_FALSE(again.columnsMenu()->actions()[PHOTOCOLUMN_Camera]->isChecked());
  // The restored layout hid this column as well; the user can still bring it back from the menu.
  again.columnsMenu()->actions()[PHOTOCOLUMN_NameAndLocation]->setChecked(true);
  EXPECT_FALSE(header->isSectionHidden(PHOTOCOLUMN_NameAndLocation)) << "a stored layout is kept as stored";
}

TEST_F(PhotoViewsTest, TableFiltersFollowTheirBoxesAndTheMenuTheSelectedRows) {
  gui_models_create();
  PhotoDBWidget w;
  auto tester = model_tester(w.table()->model());
  arrive("one", PHOTOLOCATION_LocalDisk, true);
  EXPECT_EQ(label(w), "1 photo, 0 selected");
  // Deleted photos show at first and hidden ones don't, so one, two and gone make 3. Showing
  // hidden photos adds veiled for 4, and leaving out deleted ones drops gone for 3 again.
  arrive("two", PHOTOLOCATION_Camera, false);
  arrive("gone", PHOTOLOCATION_Deleted, false);
  arrive("veiled", PHOTOLOCATION_LocalDisk, true, true);
  EXPECT_EQ(label(w), "3 photos, 0 selected") << "hidden photos are left out at first";
  w.findChild<QCheckBox*>(QStringLiteral("checkShowHidden"))->setChecked(true);
  EXPECT_EQ(label(w), "4 photos, 0 selected");
  w.findChild<QCheckBox*>(QStringLiteral("checkShowDeleted"))->setChecked(false);
  EXPECT_EQ(label(w), "3 photos, 0 selected");

  w.table()->selectAll();
  EXPECT_EQ(label(w), "3 photos, 3 selected");
  EXPECT_EQ(w.actions()->photoSelection().mode, PHOTOSELECTION_Multiple);
  const QList<QAction*>& entries = w.menu()->entries();
  // With three rows selected, the entries that act on a single photo must be off and the others
  // on.
  for (int i = 0; i < entries.size(); i++) {
    const bool single_only = i == 3 || i == 4 || i == 11 || i == 12;  // View, Rename, editor, folder
    EXPECT_EQ(entries[i]->isEnabled(), !single_only) << entries[i]->text().toStdString();
  }
  w.table()->clearSelection();
  // Entry 7 was enabled in the loop above, so its being off now comes from clearing the selection.
  EXPECT_FALSE(entries[7]->isEnabled()) << "a cleared selection disables every entry";
}

TEST_F(PhotoViewsTest, ListLeavesOutHiddenAndDeletedAndViewsWhatIsSelected) {
  gui_models_create();
  PhotoList w;
  auto tester = model_tester(w.list()->model());
  EXPECT_EQ(w.list()->modelColumn(), int(PHOTOCOLUMN_NameAndLocation));
  gridphoto_t* here = arrive("here", PHOTOLOCATION_LocalDisk, true);
  arrive("card", PHOTOLOCATION_Camera, false);
  arrive("gone", PHOTOLOCATION_Deleted, false);
  arrive("veiled", PHOTOLOCATION_LocalDisk, true, true);
  QStringList names;
  // Read through the list's own model, so rows it filters out don't appear. Sorted by name,
  // card.jpg would come before here.jpg.
  for (int row = 0; row < w.list()->model()->rowCount(); row++)
    names << w.list()->model()->index(row, PHOTOCOLUMN_Name).data().toString();
  EXPECT_EQ(names, QStringList({"here.jpg", "card.jpg"})) << "in the order they arrived";

  // No windowed application here to show the photo in: viewing reports it.
  allow_asserts();
  // The spy has to exist before the first row is chosen, or an early signal would go unseen.
  QSignalSpy viewed(w.actions(), &Actions::viewPhoto);
  // Row 1 is the photo that is still on its camera; row 0, chosen next, is saved on the local
  // disk.
  w.list()->setCurrentIndex(w.list()->model()->index(1, PHOTOCOLUMN_NameAndLocation));
  EXPECT_EQ(viewed.count(), 0) << "a photo still on its camera is not shown";
  EXPECT_TRUE(w.menu()->entries()[0]->isEnabled()) << "but it can be downloaded";
  w.list()->setCurrentIndex(w.list()->model()->index(0, PHOTOCOLUMN_NameAndLocation));
  ASSERT_EQ(viewed.count(), 1);
  EXPECT_EQ(viewed.at(0).at(0).value<gridphoto_t*>(), here);
  w.list()->clearSelection();
  EXPECT_EQ(w.actions()->photoSelection().photo, nullptr);
  EXPECT_FALSE(w.menu()->entries()[9]->isEnabled());
}

TEST_F(PhotoViewsTest, ListScrollsToTheNewestPhotoOnlyWhileShown) {
  // Far more rows than fit the height of 120 set below, so the scroll bar has a range to move in.
  for (int i = 0; i < 40; i++) add_photo("p" + std::to_string(100 + i), "photo", PHOTOLOCATION_LocalDisk, true);
  gui_models_create();
  PhotoList w;
  auto tester = model_tester(w.list()->model());
  w.resize(200, 120);
  QScrollBar* bar = w.list()->verticalScrollBar();
  // The call made while hidden is skipped without marking the photos as seen; that is why the same
  // call scrolls once the list is shown.
  w.checkScrollToBottom();
  EXPECT_EQ(bar->value(), 0) << "not shown: no scrolling";
  w.show();
  w.checkScrollToBottom();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Stands for an operator who scrolled back up to look at older photos.
  bar->setValue(0);
  w.checkScrollToBottom();
  EXPECT_EQ(bar->value(), 0) << "no new photo: the operator's place is kept";
  // This photo gets no row in the list, so the scrolling is triggered by the arrival and not by a
  // change in the rows.
  arrive("veiled", PHOTOLOCATION_LocalDisk, true, true);
  w.checkScrollToBottom();
  EXPECT_EQ(bar->value(), bar->maximum()) << "a new photo counts even when the list leaves it out";
  w.hide();
  // Back at the top while hidden, so that the scroll after the next show can only come from the
  // late photo.
  bar->setValue(0);
  arrive("late", PHOTOLOCATION_LocalDisk, true);
  w.checkScrollToBottom();
  EXPECT_EQ(bar->value(), 0);
  w.show();
  w.checkScrollToBottom();
  EXPECT_EQ(bar->value(), bar->maximum()) << "shown again: to the end at the next tick";
  EXPECT_TRUE(w.grab().save(QString::fromUtf8(GUI_PICTURES "/photo_list.png")));
}

}  // namespace
}  // namespace zu::test
