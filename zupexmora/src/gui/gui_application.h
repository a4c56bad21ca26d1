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

#include "gui/gpu/gpu_context.h"
#include "zu/app/app_logic.h"

namespace zu {

class MainWindow;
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
  QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
  // The application's commands object, which menu entries and shortcuts reach by
  // slot name; null while it is not part of the build.
  QObject* commands() const { return m_commands; }
  void setCommands(QObject* commands) { m_commands = commands; }

  void setTickFunction(guitick_fn fn) { m_tick = fn; }
  void setBeeper(guibeep_fn fn) { m_beep = fn; }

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

  applogic_t& m_logic;
  gpu_t m_gpu;
  QTimer m_timer;
  QObject* m_commands = nullptr;
  MainWindow* m_window = nullptr;
  WarningDialog* m_warningDialog = nullptr;
  QSystemTrayIcon* m_trayIcon = nullptr;
  guitick_fn m_tick;
  guibeep_fn m_beep;
  bool m_screensaverChecked = false;
  bool m_screensaverAbsent = false;
};

// The logic's runner for the windowed run: registered by the program's entry.
int gui_run(applogic_t& logic);
// Registers the window's compiled-in resources (icons, images, style sheet);
// the program's entry calls it once before anything uses them.
void gui_resources_init();

}  // namespace zu
