#pragma once
// The headless front end (`--cli`): a Qt application with a tray icon, where a
// tray exists, that drives the logic's tick as fast as its event loop allows.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "zu/app/app_logic.h"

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

}  // namespace zu
