// The whole windowed application in this process on the X display this test is
// given (one Xvfb, `xvfb-run -a`), with three simulated cameras: the window's own
// "Multi Shot" entry shoots through the application's commands, the three photos
// come in as rows of the Photos tab and of the Recent Photos list, and the Cameras
// and Photos tabs (and the Network tab) are grabbed from the X server to PNGs in
// the build folder.
#include <QAction>
#include <QImage>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <cstdlib>
#include <string>

#include "app_support.h"
#include "gui/gui_application.h"
#include "gui/gui_mainwindow.h"
#include "gui/model/model_photogrid.h"
#include "gui/widget/widget_main.h"
#include "gui/widget/widget_photodb.h"
#include "gui/widget/widget_photolist.h"
#include "gui/xvfb/window_driver.h"
#include "zu/app/app_logic.h"
#include "zu/grid/grid.h"

namespace zu::test {
namespace {

// What the run found, read by the test once the event loop has ended.
struct findings_t {
  bool window = false;
  bool cameras = false;
  bool shot = false;
  int table_rows = -1;
  int list_rows = -1;
  QStringList table_names, list_names;
  QImage cameras_tab, photos_tab, network_tab;
  std::string failure;
};

findings_t g_found;

QStringList column_texts(QAbstractItemModel* model, int column) {
  QStringList out;
  for (int row = 0; row < model->rowCount(); row++) out << model->index(row, column).data().toString();
  out.sort();
  return out;
}

// Drives the running application through the window's own entries.
class Driver : public WindowDriver {
 public:
  Driver() : WindowDriver(g_found.failure) {}

 private:
  void poll(MainWindow* window) override {
    g_found.window = true;
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* photos = window->findChild<PhotoDBWidget*>();
    auto* recent = window->findChild<PhotoList*>();
    if (!tabs || !photos || !recent) return finish("the tabs, the photo table or the photo list is missing");
    const gridstats_t* stats = grid_stats(app_grid());
    switch (m_step) {
      case 0:
        if (stats->cameras_connected < 3) return;
        g_found.cameras = true;
        // The Recent Photos dock is not part of the default layout: its own
        // entry in the Display menu shows it.
        if (QAction* show = window->findChild<QAction*>(QStringLiteral("actionPhotos"))) show->trigger();
        if (!recent->isVisible()) return finish("the Recent Photos dock did not show");
        if (QAction* shoot = window->findChild<QAction*>(QStringLiteral("actionMultiShot"))) {
          shoot->trigger();
          g_found.shot = true;
          m_step = 1;
          return;
        }
        return finish("no Multi Shot entry");
      case 1: {
        QAbstractItemModel* table = photos->table()->model();
        QAbstractItemModel* list = recent->list()->model();
        if (photos_saved() < 3 || table->rowCount() < 3 || list->rowCount() < 3) return;
        g_found.table_rows = table->rowCount();
        g_found.list_rows = list->rowCount();
        g_found.table_names = column_texts(table, PHOTOCOLUMN_Name);
        g_found.list_names = column_texts(list, PHOTOCOLUMN_Name);
        tabs->setCurrentIndex(2);
        g_found.cameras_tab = grab_window(window);
        tabs->setCurrentIndex(3);
        g_found.network_tab = grab_window(window);
        tabs->setCurrentIndex(1);
        g_found.photos_tab = grab_window(window);
        return finish();
      }
      default:
        return finish("lost its place");
    }
  }

  int m_step = 0;
};

class PhotosWindowTest : public AppTest {};

TEST_F(PhotosWindowTest, MultiShotBringsThreePhotosIntoThePhotosTabAndTheRecentList) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run -a";
  setting_set("zucamera.num_test_devices", "3");
  const int result = window_app_run<Driver>(app, logic());

  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_found.failure, "");
  EXPECT_TRUE(g_found.window);
  EXPECT_TRUE(g_found.cameras) << "three simulated cameras connected";
  EXPECT_TRUE(g_found.shot);
  EXPECT_EQ(g_found.table_rows, 3);
  EXPECT_EQ(g_found.list_rows, 3);
  EXPECT_EQ(g_found.table_names, g_found.list_names);
  ASSERT_FALSE(g_found.cameras_tab.isNull());
  ASSERT_FALSE(g_found.photos_tab.isNull());
  EXPECT_TRUE(g_found.cameras_tab.save(QString::fromUtf8(CAMERAS_TAB_PNG)));
  EXPECT_TRUE(g_found.photos_tab.save(QString::fromUtf8(PHOTOS_TAB_PNG)));
  EXPECT_TRUE(g_found.network_tab.save(QString::fromUtf8(NETWORK_TAB_PNG)));
  EXPECT_EQ(g_found.cameras_tab.size(), g_found.photos_tab.size());
  EXPECT_NE(g_found.cameras_tab, g_found.photos_tab) << "each grab shows its own tab";
}

}  // namespace
}  // namespace zu::test
