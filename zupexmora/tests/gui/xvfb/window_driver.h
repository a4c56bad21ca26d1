#pragma once
// What the in-process window tests share: a driver that steps the running
// application from its own event loop, and grabs of what a window shows on the
// X server.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <string>

#include "gui/gui_application.h"
#include "gui/gui_mainwindow.h"
#include "zu/app/app_context.h"
#include "zu/app/app_logic.h"
#include "zu/grid/grid.h"

namespace zu::test {

// The window shows what was set before its grab: its pending layout first, then a
// paint that reaches the X server before the grab's request on the same connection.
inline QImage grab_window(QWidget* window) {
  QCoreApplication::sendPostedEvents();
  window->repaint();
  return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

// A window drawn by GL draws on its own: the grab shows its last frame.
inline QImage grab_window(QWindow* window) {
  return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

// How many photos of the grid are saved here by now.
inline u64 photos_saved() {
  u64 saved = 0;
  const array_t<gridphoto_t*>& all = grid_photo_list(app_grid());
  for (u64 i = 0; i < array_size(all); i++) saved += (*array_get(all, i))->saved;
  return saved;
}

// Steps the running application from its own event loop, one step a poll once
// its main window shows, bounded in real time: the cameras run on their own
// thread. `finish` ends the loop with or without a failure.
class WindowDriver : public QObject {
 public:
  explicit WindowDriver(std::string& failure, int seconds = 120)
      : QObject(QCoreApplication::instance()), m_failure(failure) {
    connect(&m_timer, &QTimer::timeout, this, &WindowDriver::tick);
    m_timer.start(100);
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  }

 protected:
  virtual void poll(MainWindow* window) = 0;  // never null
  void finish(const char* failure = nullptr) {
    if (failure) m_failure = failure;
    m_timer.stop();
    QCoreApplication::quit();
  }

 private:
  void tick() {
    if (std::chrono::steady_clock::now() > m_deadline) return finish("timed out");
    GUIApplication* app = GUIApplication::running();
    MainWindow* window = app ? app->window() : nullptr;
    if (window && window->isVisible()) poll(window);
  }

  std::string& m_failure;
  QTimer m_timer;
  std::chrono::steady_clock::time_point m_deadline;
};

// Runs the windowed application with a driver of kind `D`, made as its loop
// starts (the application object's constructor calls the pre-routine) and gone
// with the application; the loop's result.
template <class D>
int window_app_run(appcontext_t& app, applogic_t& logic) {
  gui_resources_init();
  qAddPreRoutine([] { QTimer::singleShot(0, [] { new D(); }); });
  applogic_set_gui_runner(logic, gui_run);
  return appcontext_run(app);
}

}  // namespace zu::test
