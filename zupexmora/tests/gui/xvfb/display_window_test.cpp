// The whole windowed application in this process on the X display this test is
// given (one Xvfb, `xvfb-run -a`, Mesa's software renderer), with three simulated
// cameras: the Capture tab's display and one extra display window opened by "New
// Display Window" both show the photos of a Multi Shot. The Capture tab's display
// is laid out as Preview, Filmstrip and Cameras, and its pixels show the photo,
// the thumbnails and a tile for each camera; both windows are grabbed to PNGs in the
// build folder. The screen is a common laptop's, 1366 x 768: the main window with
// its default docks lies inside it, and every text of its tabs and docks shows whole.
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app_support.h"
#include "gui/dialog/dialog_display.h"
#include "gui/gui_application.h"
#include "gui/gui_mainwindow.h"
#include "gui/scene/scene.h"
#include "gui/scene/scene_cameras.h"
#include "gui/widget/widget_display.h"
#include "gui/widget/widget_main.h"
#include "gui/widget/window_bgfx.h"
#include "gui/xvfb/window_driver.h"
#include "zu/app/app_logic.h"

namespace zu::test {
namespace {

// The cameras' photos are fully saturated colour, and nothing else the display
// draws is: its clear colour, panels and text are greys. A pixel of strong colour
// is a photo's (which a missing texture, drawn black, is not).
bool photo_pixel(QRgb p) {
  const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
  return hi - lo > 100;
}

// The share of the pixels of `r` that show a photo.
double drawn_share(const QImage& image, const QRect& r) {
  const QRect in = r.intersected(image.rect());
  if (in.isEmpty()) return 0;
  u64 drawn = 0;
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) drawn += photo_pixel(image.pixel(x, y));
  return double(drawn) / double(u64(in.width()) * u64(in.height()));
}

// A photo of every hue across, fully saturated, a little darker downwards; each
// starts at its own hue.
bool write_photo(const QString& path, int hue) {
  QImage image(900, 600, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, QColor::fromHsv((hue + x * 360 / image.width()) % 360, 255, 255 - y * 80 / image.height()).rgb());
  return image.save(path, "JPG", 90);
}

QRect qrect(const rect_t& r) {
  return QRect(QPoint(int(r.min.x), int(r.min.y)), QPoint(int(r.max.x) - 1, int(r.max.y) - 1));
}

// The middle of `r`: `fx` of its width and `fy` of its height around its centre,
// clear of the window's header row and of a picture's letterbox.
QRect middle(const QRect& r, double fx, double fy) {
  const int w = int(r.width() * fx), h = int(r.height() * fy);
  return QRect(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
}

// How much of the photo, of the thumbnails and of each camera's tile shows a
// photo; the fourth cell of the 2 x 2 camera grid stays empty.
struct displayshares_t {
  double preview = 0, filmstrip = 0, empty_cell = 1;
  double cells[3] = {};
  bool all_drawn() const {
    return preview > 0.9 && filmstrip > 0.3 && cells[0] > 0.1 && cells[1] > 0.1 && cells[2] > 0.1;
  }
};

constexpr u32 WINDOW_Preview = 0, WINDOW_Filmstrip = 1, WINDOW_Cameras = 4;

// Where window `index` of a display's layout sits on the display's picture.
QRect window_tile(const QImage& image, u32 index) {
  scenelayout_t layout;
  scenelayout_init(layout);
  layout.ssrect = rect_make(0, 0, f32(image.width()), f32(image.height()));
  rect_t tiles[SCENE_NumWindows];
  bool shown[SCENE_NumWindows];
  scenelayout_tile(layout, true, true, tiles, shown);
  scenelayout_free(layout);
  return qrect(tiles[index]);
}

double preview_share(const QImage& image) {
  return drawn_share(image, middle(window_tile(image, WINDOW_Preview), 0.5, 0.3));
}

displayshares_t display_shares(const QImage& image) {
  displayshares_t out;
  out.preview = preview_share(image);
  // A band across the middle of the strip's left half, where its three thumbnails are.
  const QRect strip = window_tile(image, WINDOW_Filmstrip);
  out.filmstrip = drawn_share(image, QRect(strip.left(), strip.center().y() - 4, strip.width() / 2, 8));
  const scenecamerasgrid_t grid = scene_cameras_grid(3);
  const QRect cameras = window_tile(image, WINDOW_Cameras);
  const int cw = cameras.width() / int(grid.columns), ch = cameras.height() / int(grid.rows);
  for (u32 k = 0; k < 4; ++k) {
    const QRect cell(cameras.left() + int(k % grid.columns) * cw, cameras.top() + int(k / grid.columns) * ch, cw, ch);
    const double share = drawn_share(image, cell);
    if (k < 3)
      out.cells[k] = share;
    else  // clear of its neighbours: the tiles sit below the window's header row
      out.empty_cell = drawn_share(image, middle(cell, 0.8, 0.8));
  }
  return out;
}

struct findings_t {
  bool cameras = false, shot = false, dialog = false;
  QRect frame, screen;  // the main window's frame and the screen's free area
  std::vector<std::string> clipped;  // texts of the window's tabs and docks not shown whole
  u64 capture_frames = 0, dialog_frames = 0;
  QString dialog_title;
  QImage main_window, capture_display, dialog_window, dialog_display;
  displayshares_t shares;
  std::string failure;
};

findings_t g_found;

DisplayDialog* display_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<DisplayDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Opens a display window, lays out the Capture tab's display, shoots, and grabs
// both windows once their displays show the photos.
class Driver : public WindowDriver {
 public:
  Driver() : WindowDriver(g_found.failure) {}

 private:
  void poll(MainWindow* window) override {
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* main = window->findChild<MainWidget*>();
    DisplayWidget* capture = main ? main->displayWidget() : nullptr;
    if (!tabs || !capture) return finish("no tabs or no display in the Capture tab");
    DisplayDialog* dialog = display_dialog();
    switch (m_step) {
      case 0: {
        if (grid_stats(app_grid())->cameras_connected < 3) return;
        g_found.cameras = true;
        g_found.frame = window->frameGeometry();
        g_found.screen = window->screen()->availableGeometry();
        tabs->setCurrentIndex(0);
        QAction* open = window->findChild<QAction*>(QStringLiteral("actionNewDisplay"));
        if (!open || !open->isVisible()) return finish("no New Display Window entry");
        open->trigger();
        m_step = 1;
        return;
      }
      case 1: {
        if (!dialog || !dialog->displayWidget()) return;
        g_found.dialog = true;
        g_found.dialog_title = dialog->windowTitle();
        dialog->resize(800, 600);
        // The views each window shows are chosen once it has drawn: a first frame
        // lays the windows out afresh.
        if (capture->scene().frame_count == 0 || dialog->displayWidget()->scene().frame_count == 0) return;
        scenelayout_t& layout = capture->scene().layout;
        layout.windows[WINDOW_Preview].type = SCENETYPE_Preview;
        layout.windows[WINDOW_Filmstrip].type = SCENETYPE_Filmstrip;
        layout.windows[WINDOW_Cameras].type = SCENETYPE_Cameras;
        QAction* shoot = window->findChild<QAction*>(QStringLiteral("actionMultiShot"));
        if (!shoot) return finish("no Multi Shot entry");
        shoot->trigger();
        g_found.shot = true;
        m_step = 2;
        return;
      }
      case 2:
        if (!dialog || !dialog->displayWidget()) return finish("the display window closed");
        if (photos_saved() < 3) return;
        // Every tab's texts with the photos in, at the window's default size.
        for (int i = 0; i < tabs->count(); ++i) {
          tabs->setCurrentIndex(i);
          QCoreApplication::sendPostedEvents();
          for (const std::string& t : clipped_texts(window))
            g_found.clipped.push_back(tabs->tabText(i).toStdString() + ": " + t);
        }
        tabs->setCurrentIndex(0);
        // Without a window manager the windows overlap, and a grab shows only what
        // is on top: each is raised, and grabbed once it drew again.
        window->raise();
        m_frames = capture->scene().frame_count;
        m_step = 3;
        return;
      case 3: {
        if (capture->scene().frame_count < m_frames + 2) return;
        // The photos reach the display as textures from the image thread: the
        // frames show them some time after the photos are saved.
        g_found.capture_display = grab_window(capture->window());
        g_found.shares = display_shares(g_found.capture_display);
        if (!g_found.shares.all_drawn()) return;
        g_found.main_window = grab_window(window);
        g_found.capture_frames = capture->scene().frame_count;
        dialog->raise();
        m_frames = dialog->displayWidget()->scene().frame_count;
        m_step = 4;
        return;
      }
      case 4:
        if (!dialog || !dialog->displayWidget()) return finish("the display window closed");
        if (dialog->displayWidget()->scene().frame_count < m_frames + 2) return;
        g_found.dialog_frames = dialog->displayWidget()->scene().frame_count;
        g_found.dialog_display = grab_window(dialog->displayWidget()->window());
        g_found.dialog_window = grab_window(dialog);
        return finish();
      default:
        return finish("lost its place");
    }
  }

  int m_step = 0;
  u64 m_frames = 0;  // the display's frame count when its window was raised
};

class TwoDisplaysTest : public AppTest {};

TEST_F(TwoDisplaysTest, MultiShotShowsInTheCaptureTabAndAnExtraDisplayWindow) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run -a";
  const std::string photos = make_temp_dir("display_photos");
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(write_photo(QString::fromStdString(photos + "/photo" + std::to_string(i) + ".jpg"), i * 120));
  setting_set("zucamera.test_photo_path", photos);
  setting_set("zucamera.num_test_devices", "3");
  const int result = window_app_run<Driver>(app, logic());

  EXPECT_EQ(result, 0);
  // Kept also when the test fails: the picture shows what the display drew.
  if (!g_found.capture_display.isNull()) g_found.capture_display.save(QString::fromUtf8(CAPTURE_DISPLAY_PNG));
  EXPECT_TRUE(g_found.cameras) << "three simulated cameras connected";
  const QRect& f = g_found.frame;
  EXPECT_TRUE(g_found.screen.contains(f)) << "frame " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height()
                                          << " on " << g_found.screen.width() << "x" << g_found.screen.height();
  EXPECT_TRUE(g_found.dialog);
  EXPECT_EQ(g_found.dialog_title, QStringLiteral("Tavrix 4 Display"));
  EXPECT_TRUE(g_found.shot);
  EXPECT_EQ(g_found.clipped, std::vector<std::string>{});
  const displayshares_t& s = g_found.shares;
  EXPECT_EQ(g_found.failure, "") << "preview " << s.preview << ", filmstrip " << s.filmstrip << ", cameras "
                                 << s.cells[0] << " " << s.cells[1] << " " << s.cells[2];
  // The empty cell beside the three tiles shows none: the shares measure the
  // photos the views draw, not the window around them.
  EXPECT_EQ(s.empty_cell, 0);
  EXPECT_GT(g_found.capture_frames, 0u);
  EXPECT_GT(g_found.dialog_frames, 0u);
  ASSERT_FALSE(g_found.main_window.isNull());
  ASSERT_FALSE(g_found.dialog_window.isNull());
  EXPECT_TRUE(g_found.main_window.save(QString::fromUtf8(CAPTURE_TAB_PNG)));
  EXPECT_TRUE(g_found.dialog_window.save(QString::fromUtf8(DISPLAY_WINDOW_PNG)));
  // The extra window draws the same photo with its own default layout.
  EXPECT_GT(preview_share(g_found.dialog_display), 0.9);
  EXPECT_NE(g_found.dialog_display, g_found.capture_display);
}

}  // namespace
}  // namespace zu::test
