#pragma once
// The headless front end (`--cli`): a Qt application with a tray icon, where a
// tray exists, that drives the logic's tick as fast as its event loop allows.
// The tray's menu and its two desktop commands serve the window too.
#include <initializer_list>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "zu/app/app_logic.h"

class QAction;

namespace zu {

class CLIApplication : public QApplication {
  Q_OBJECT

 public:
  CLIApplication(int& argc, char** argv, applogic_t& logic);
  ~CLIApplication() override;
  int run();

 public Q_SLOTS:
  void handleQuit();
  void handleUpdate();
  void handleTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void browsePhotos();
  void locateLog();

 private:
  void buildTray();

  applogic_t& logic_;
  QTimer* timer_;
  QSystemTrayIcon* tray_ = nullptr;
};

// The logic's runner for `--cli`: registered by the program's entry.
int tray_run(applogic_t& logic);

// Whether the desktop has a tray; Qt's answer unless one is set (null: Qt's again),
// so a test runs each path whatever desktop it runs on.
using trayavailable_fn = bool (*)();
void tray_set_available(trayavailable_fn available);
// The tray icon, owned by `owner`, with the program's icon, its name as tool tip
// and a menu of its name in bold, a separator, then the entries (a null entry is
// a separator). Null, with a log line, when the desktop has no tray.
QSystemTrayIcon* tray_create(QObject* owner, std::initializer_list<QAction*> entries);
// A plain click pops the menu up at the mouse; a context click opens it by itself.
void tray_popup(QSystemTrayIcon* tray, QSystemTrayIcon::ActivationReason reason);
// Opens the photo folder (made first when missing) in the file browser.
void tray_browse_photos();
// The clipboard's plain text, for the logic's autofill.
bool tray_read_clipboard(string_t& out, void* userctx);
// Flushes the log and opens the data folder, which holds it.
void tray_locate_log();

}  // namespace zu
