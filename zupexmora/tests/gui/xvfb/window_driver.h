#pragma once
// What the in-process window tests share: a driver that steps the running
// application from its own event loop, and grabs of what a window shows on the
// X server.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <string>
#include <vector>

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

// Every text of `root` that does not show whole: a label or button narrower than its
// text needs, or one reaching past the right edge of the scroll area it sits in
// (the operator would have to scroll sideways to read it). Hidden widgets and
// labels that wrap their lines are left out.
inline std::vector<std::string> clipped_texts(QWidget* root) {
  std::vector<std::string> out;
  auto check = [&](QWidget* w, const QString& text, int needed) {
    if (text.isEmpty() || !w->isVisibleTo(root) || !w->isVisible()) return;
    const std::string name = w->objectName().toStdString() + " \"" + text.toStdString() + "\"";
    if (w->width() < needed) out.push_back(name + " is narrower than its text");
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
      auto* scroll = qobject_cast<QAbstractScrollArea*>(p);
      if (!scroll) continue;
      const QPoint right = w->mapTo(scroll->viewport(), QPoint(w->width(), 0));
      const int reach = right.x() - scroll->horizontalScrollBar()->value();
      if (reach > scroll->viewport()->width())
        out.push_back(name + " reaches past the right edge (" + std::to_string(reach) + " of " +
                      std::to_string(scroll->viewport()->width()) + ")");
      break;
    }
  };
  for (QLabel* l : root->findChildren<QLabel*>())
    if (!l->wordWrap() && l->textFormat() != Qt::RichText) check(l, l->text(), l->sizeHint().width());
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) check(b, b->text(), b->minimumSizeHint().width());
  return out;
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
