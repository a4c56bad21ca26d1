#pragma once
// The one main window of the windowed run: menus, window-wide shortcuts, the docks
// around the central area with their title bars, the saved geometry and dock
// layout, the default and compact layouts, full screen, the Scripts menu filled
// from the "scripts" folder beside the program, and a close that either hides to
// the tray or ends the program. Where the desktop has no tray, hiding iconifies
// the window and a close always ends the program: nothing could show it again.
//
// Commands reach their receivers by the receivers' slot names: the application's
// commands object (cameraShoot, photoBrowse, …) and the panels (selectAperture,
// runScript, loadScript(QString), promptForScript). An entry whose receiver is not
// part of the build is hidden, so its shortcut does nothing; a menu left with no
// entry is hidden too.
#include <QMainWindow>
#include <QPointer>

#include "gui/gui_mainwindow_docks.h"
#include "zu/grid/grid.h"

class QDockWidget;
class QMessageBox;

namespace Ui {
class MainWindow;
}

namespace zu {

class AboutDialog;
class MainWidget;
class OptionsDialog;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `panels` null: the panels of this build.
  explicit MainWindow(QWidget* parent, const guipanels_t* panels = nullptr);
  ~MainWindow() override;

  // The dock and its Display-menu entry; null when its panel is not built.
  QDockWidget* dock(guidock_t id) const { return m_docks[id]; }
  QAction* dockAction(guidock_t id) const { return m_dockActions[id]; }
  QWidget* panel(guidock_t id) const;
  OptionsDialog* optionsDialog() const { return m_options; }
  // The central tabs, or null when the central widget is something else.
  MainWidget* mainWidget() const;
  // Geometry and dock layout into the Qt settings ("geometry", "windowState").
  void saveLayout();
  // Simulated cameras for work without hardware: asks for a folder of photos and
  // hands it to one simulated camera.
  static void enableDebugCamera(QWidget* parent);
  // The second half: one simulated camera with its photos from the folder; an
  // empty folder (the dialog was cancelled) changes nothing.
  static void useSimulatedCamera(const QString& folder);

 Q_SIGNALS:
  void closeDialogs();

 public Q_SLOTS:
  virtual void show();
  virtual void hide();
  virtual void handleResetLayout();
  virtual void exitFullScreen();
  virtual void toggleFullScreen();
  virtual void checkUpdate();
  virtual void handleLoadScript();
  virtual void launchDocumentation();
  virtual void submitFeedback();
  virtual void handleFilenameValidationFailed(zu::gridphoto_t* photo);
  // An extra display window of its own, closed with the others by closeDialogs().
  virtual void handleNewDisplay();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildDocks(const guipanels_t& panels);
  void bindCommands();
  void buildScriptsMenu();
  void applyDefaultLayout();
  void hideEmptyMenus();
  // The first start's size and a frame kept on its screen (`show`), placed again
  // on the first tick that finds a window manager's frame around the window.
  void placeOnScreen(bool fill);
  void placeOnceFramed();
  // At start: a warning when the options file was unreadable and set aside.
  void reportOptionsKeptAside();

  Ui::MainWindow* m_ui;
  QDockWidget* m_docks[GUIDOCK_Count] = {};
  QAction* m_dockActions[GUIDOCK_Count] = {};
  AboutDialog* m_about = nullptr;
  OptionsDialog* m_options = nullptr;
  QPointer<QMessageBox> m_validationBox;
  QPointer<QMessageBox> m_updateBox;
  bool m_wasMaximised = false;
  bool m_fitScreen = false;  // no saved layout: the first show fills the screen
  bool m_awaitFrame = false;   // shown before a window manager framed it
  bool m_fillOnFrame = false;  // and the first start's fill waits for the frame too
};

}  // namespace zu
