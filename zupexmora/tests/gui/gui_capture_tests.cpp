// The main window's Capture tab as the tables and the display reach it: a photo
// opened in the Photos table or in Recent Photos comes forward in the Capture
// display, and the display's full-screen button fills the screen with the window.
#include <QAction>
#include <QDockWidget>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "gui/gui_mainwindow.h"
#include "gui/widget/widget_display.h"
#include "gui/widget/widget_main.h"
#include "gui/widget/widget_photodb.h"
#include "gui/widget/widget_photolist.h"
#include "gui_support.h"

namespace zu::test {
namespace {

// Opens photos and full screen through real clicks on the main window, and checks what arrives in
// the Capture display. Photo records are put into the grid before the interface is built, the
// window is then shown at a fixed size, and double clicks go to the item's place on the screen.
// The display is judged by the record pointer in its scene's view_request, so no picture needs to
// be decoded for the check.
class CaptureTabTest : public GuiTest {
 protected:
  gridphoto_t* saved_photo(const char* key, const char* name) {
    gridphoto_t* p = grid_find_photo(app_grid(), text_t(key), true);
    string_set_cstr(p->photo.name, name);
    p->photo.location = PHOTOLOCATION_LocalDisk;
    p->photo.is_image = true;
    p->saved = true;
    return p;
  }
  // Needs buildInterface() first, since app->window() is used unchecked. The window is shown at a
  // real size because the clicks rely on laid out views.
  MainWindow* window() {
    MainWindow* w = app->window();
    w->resize(1200, 800);
    w->show();
    return w;
  }
  static void double_click(QAbstractItemView* view, const QModelIndex& index) {
    const QPoint at = view->visualRect(index).center();
    // A mouse sends a plain click before the double click, so the view gets both, at a point
    // inside the item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  }
};

TEST_F(CaptureTabTest, ADoubleClickedSavedPhotoComesForwardInTheCaptureDisplay) {
  options().enablePhotoDisplay = true;
  gridphoto_t* first = saved_photo("p|1", "first.jpg");
  // Two photos, so that the display can be seen to take the one clicked and not merely the first
  // or the only one.
  gridphoto_t* second = saved_photo("p|2", "second.jpg");
  ASSERT_TRUE(app->buildInterface());
  MainWindow* w = window();
  MainWidget* central = w->mainWidget();
  ASSERT_NE(central, nullptr);
  DisplayWidget* display = central->displayWidget();
  ASSERT_NE(display, nullptr);

  // The Photos table: its page is current while the user clicks in it.
  PhotoDBWidget* table = w->findChild<PhotoDBWidget*>();
  ASSERT_NE(table, nullptr);
  central->tabs()->setCurrentIndex(central->tabs()->indexOf(central->findChild<QWidget*>("tab_Photos")));
  QTableView* view = table->table();
  int row = -1;
  // The row is looked up by its record, because the table's order need not be the order of
  // creation; -1 means not found and stops the test below.
  for (int r = 0; r < view->model()->rowCount(); r++)
    if (gui_record<gridphoto_t>(view->model()->index(r, 0)) == second) row = r;
  ASSERT_GE(row, 0);
  double_click(view, view->model()->index(row, 0));
  EXPECT_EQ(central->tabs()->currentIndex(), 0) << "the Capture tab comes forward";
  EXPECT_EQ(display->scene().view_request, second) << "its display shows the photo";

  // Recent Photos, from another tab.
  central->tabs()->setCurrentIndex(2);
  // The dock may be hidden, and a click needs a visible, laid out list.
  w->dock(GUIDOCK_PhotoList)->show();
  PhotoList* recent = w->findChild<PhotoList*>();
  ASSERT_NE(recent, nullptr);
  QListView* list = recent->list();
  row = -1;
  for (int r = 0; r < list->model()->rowCount(); r++)
    if (gui_record<gridphoto_t>(list->model()->index(r, 0)) == first) row = r;
  ASSERT_GE(row, 0);
  // A list view lays out only its model column; an index from another column has an empty
  // rectangle and the click would miss.
  double_click(list, list->model()->index(row, list->modelColumn()));
  EXPECT_EQ(central->tabs()->currentIndex(), 0);
  // The display held the second photo until now, so the first can only come from this double
  // click.
  EXPECT_EQ(display->scene().view_request, first);
}

TEST_F(CaptureTabTest, TheDisplaysFullScreenButtonFillsTheScreenWithTheWindowAndBack) {
  options().enablePhotoDisplay = true;
  ASSERT_TRUE(app->buildInterface());
  MainWindow* w = window();
  DisplayWidget* display = w->mainWidget()->displayWidget();
  ASSERT_NE(display, nullptr);
  QToolButton* button = display->findChild<QToolButton*>("buttonFullscreen");
  ASSERT_NE(button, nullptr);
  // The same button goes both ways: the first click enters full screen, the second leaves it.
  button->click();
  EXPECT_TRUE(w->isFullScreen());
  button->click();
  EXPECT_FALSE(w->isFullScreen());
}

}  // namespace
}  // namespace zu::test
