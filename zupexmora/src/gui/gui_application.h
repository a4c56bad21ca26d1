#pragma once
// The windowed application: the Qt application object of a run without `--cli`.
// `run` applies the style, builds the main window, the camera-lost warning and
// the tray icon, then runs the event loop, in which a timer drives the logic's
// tick on the main thread and turns its change bits into signals the window, the
// panels and the displays follow. An event filter keeps the mouse wheel from
// changing combo boxes, so a scrolling panel scrolls instead.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

#include "gui/gpu/gpu_context.h"
#include "gui/gui_metatypes.h"
#include "zu/app/app_instance.h"
#include "zu/app/app_logic.h"

namespace zu {

class Actions;
class BarcodeGridModel;
class CameraGridModel;
class CameraGroupsModel;
class MainWindow;
class NodeGridModel;
class PhotoGridModel;
class WarningDialog;

// One tick of the logic (the seam tests replace).
using guitick_fn = u32 (*)(applogic_t& logic, s64 budget, timeunit_t unit);
using guibeep_fn = void (*)();

class GUIApplication : public QApplication {
  Q_OBJECT

 public:
  static constexpr int kTickIntervalMs = 30;
  static constexpr s64 kPriorityBudgetMs = 16;

  GUIApplication(int& argc, char** argv, applogic_t& logic);
  ~GUIApplication() override;

  // The running windowed application, or null.
  static GUIApplication* running();

  int run();
  // Builds the main window and the warning dialog (done by `run`).
  bool buildInterface();
  // What one tick's change bits do: quit, or the change signals then the tick's.
  void applyChangeBits(u32 bits);

  MainWindow* window() const { return m_window; }
  // What the display windows share on the GPU.
  gpu_t& gpu() { return m_gpu; }
  WarningDialog* warningDialog() const { return m_warningDialog; }
  const QTimer& tickTimer() const { return m_timer; }
  // Null where the desktop has no tray: a hidden window could not come back there.
  QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
  // The tray icon as `run` would make it (tests, where no tray exists).
  void setTrayIcon(QSystemTrayIcon* tray) { m_trayIcon = tray; }
  // The application's own user commands, whose selection the camera controls, the
  // trigger controls and the displays follow.
  Actions* actions() const { return m_actions.get(); }
  // The application's grid models (null before `buildInterface` and after shutdown).
  BarcodeGridModel* barcodeGridModel() const;
  CameraGridModel* cameraGridModel() const;
  NodeGridModel* nodeGridModel() const;
  PhotoGridModel* photoGridModel() const;
  CameraGroupsModel* cameraGroupsModel() const;
  // The application's commands object, which menu entries, shortcuts and the tray
  // reach by slot name; null while it is not part of the build. Set it before the
  // interface is built: the window binds its entries once, at construction.
  QObject* commands() const { return m_commands; }
  void setCommands(QObject* commands) { m_commands = commands; }

  void setTickFunction(guitick_fn fn) { m_tick = fn; }
  void setBeeper(guibeep_fn fn) { m_beep = fn; }
  // The D-Bus connection (by name) the screen saver is asked on; empty: the session bus.
  void setScreensaverBus(const QString& name) { m_screensaverBus = name; }

  bool eventFilter(QObject* object, QEvent* event) override;

 Q_SIGNALS:
  void appStart();
  void tickBegin();
  void tick();
  void tickEnd();
  void optionsChanged();
  void numberingChanged();
  void networkChanged();
  void camerasChanged();
  void nodesChanged();
  void bandwidthChanged();
  void transfersChanged();
  void statusMessage(const char* cstr);
  void photoSaved(zu::gridphoto_t* photo);
  void photoTaken(zu::gridphoto_t* photo);
  void filenameValidationFailed(zu::gridphoto_t* photo);

 public Q_SLOTS:
  void locateLog();
  void handleQuit();
  void handleUpdate();
  void playCameraLostSound();
  void wakeScreensaver();
  void handleTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void handleLastWindowClosed();
  void showWindow();

 private:
  void buildTray();
  // A second start of the program asks this one, here, to show its window.
  void listenForRaise();

  applogic_t& m_logic;
  gpu_t m_gpu;
  QTimer m_timer;
  std::unique_ptr<Actions> m_actions;
  QObject* m_commands = nullptr;
  MainWindow* m_window = nullptr;
  WarningDialog* m_warningDialog = nullptr;
  QSystemTrayIcon* m_trayIcon = nullptr;
  instanceserver_t m_instance{};
  guitick_fn m_tick;
  guibeep_fn m_beep;
  QString m_screensaverBus;
  bool m_screensaverAbsent = false;
  bool m_screensaverAsking = false;
};

// The logic's runner for the windowed run: registered by the program's entry.
int gui_run(applogic_t& logic);
// Registers the window's compiled-in resources (icons, images, style sheet);
// the program's entry calls it once before anything uses them.
void gui_resources_init();

}  // namespace zu
