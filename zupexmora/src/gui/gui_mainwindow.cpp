// The main window: its form, docks, command bindings, layouts and close.
#include "gui/gui_mainwindow.h"

#include <utility>

#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include "gui/dialog/dialog_about.h"
#include "gui/dialog/dialog_display.h"
#include "gui/dialog/dialog_options.h"
#include "gui/gui_application.h"
#include "gui/gui_screenfit.h"
#include "gui/widget/widget_display.h"
#include "gui/widget/widget_docktitle.h"
#include "gui/widget/widget_main.h"
#include "ui_gui_mainwindow.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/app/app_options_kept.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_record.h"

namespace zu {
namespace {

// A window-only action, its receiver (a dock's panel, or the application's
// commands object when `dock` is GUIDOCK_Count) and the slot it reaches.
struct commandbinding_t {
  QAction* Ui::MainWindow::*action;
  guidock_t dock;
  const char* slot;
};

constexpr commandbinding_t kBindings[] = {
    {&Ui::MainWindow::actionSelectAperture, GUIDOCK_CameraControls, "selectAperture()"},
    {&Ui::MainWindow::actionSelectShutterSpeed, GUIDOCK_CameraControls, "selectShutterSpeed()"},
    {&Ui::MainWindow::actionSelectIso, GUIDOCK_CameraControls, "selectISO()"},
    {&Ui::MainWindow::actionSelectExposure, GUIDOCK_CameraControls, "selectExposure()"},
    {&Ui::MainWindow::actionSelectQuality, GUIDOCK_CameraControls, "selectQuality()"},
    {&Ui::MainWindow::actionSelectMeteringMode, GUIDOCK_CameraControls, "selectMeteringMode()"},
    {&Ui::MainWindow::actionSelectWhiteBalance, GUIDOCK_CameraControls, "selectWhiteBalance()"},
    {&Ui::MainWindow::actionTakePhoto, GUIDOCK_Count, "cameraShoot()"},
    {&Ui::MainWindow::actionMultiShot, GUIDOCK_Count, "cameraMultiShoot()"},
    {&Ui::MainWindow::actionAutofocus, GUIDOCK_Count, "cameraAutofocus()"},
    {&Ui::MainWindow::actionRunScript, GUIDOCK_ScriptControls, "runScript()"},
    {&Ui::MainWindow::actionExitFullScreen, GUIDOCK_Count, nullptr},  // this window's own
    {&Ui::MainWindow::actionBrowse, GUIDOCK_Count, "photoBrowse()"},
    {&Ui::MainWindow::actionDownloadAll, GUIDOCK_Count, "photoDownloadAll()"},
};
// The first twelve are window-only: added to the window so their shortcuts work
// anywhere in it.
constexpr size_t kWindowOnly = 12;

bool has_slot(const QObject* receiver, const char* slot) {
  return receiver && receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot).constData()) >= 0;
}

// Connects the action to the receiver's slot by name, or hides it (and so its
// shortcut) when no such receiver is built.
void bind(QAction* action, QObject* receiver, const char* slot) {
  if (!has_slot(receiver, slot)) {
    action->setVisible(false);
    return;
  }
  const QByteArray code = QByteArray::number(QSLOT_CODE) + slot;
  QObject::connect(action, SIGNAL(triggered()), receiver, code.constData());
}

QString display_name() {
  QString name;
  return qstring_from_string(name, get_appinfo()->display_name);
}

// A panel taller than the room its dock gets scrolls inside the dock instead of
// making the window taller than a laptop's screen. Its width is kept: a panel is
// read down, never sideways.
QScrollArea* scrolling(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->setMinimumWidth(content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
  return scroll;
}

// A message that leaves the window usable: shown, not run, and gone when closed.
QMessageBox* notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
  return box;
}

bool too_tall(const QWidget* window) {
  const QScreen* screen = window->screen();
  return screen && window->frameGeometry().height() > screen->availableGeometry().height();
}

bool has_tray() {
  GUIApplication* app = GUIApplication::running();
  return app && app->trayIcon();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, const guipanels_t* panels) : QMainWindow(parent), m_ui(new Ui::MainWindow) {
  m_ui->setupUi(this);
  setCentralWidget(new MainWidget(this));
  GUIApplication* app = GUIApplication::running();
  zu_ASSERT(app != nullptr);
  // A window manager's frame comes with no event of its own: looked for on each tick.
  if (app) connect(app, &GUIApplication::tick, this, &MainWindow::placeOnceFramed);
  const appinfo_t* info = get_appinfo();
  QString text;
  setWindowTitle(display_name());
  setWindowIcon(QIcon(qstring_from_string(text, info->icon_svg)));
  buildDocks(panels ? *panels : guipanels_builtin());

  m_about = new AboutDialog(this);
  m_ui->actionAbout->setText(QStringLiteral("&About %1 ...").arg(display_name()));
  connect(m_ui->actionAbout, &QAction::triggered, m_about, &AboutDialog::show);
  m_options = new OptionsDialog(this);
  connect(m_ui->actionOptions, &QAction::triggered, m_options, &OptionsDialog::show);
  // Display windows draw through the application's GPU context.
  if (app) {
    connect(m_ui->actionNewDisplay, &QAction::triggered, this, &MainWindow::handleNewDisplay);
  } else {
    m_ui->actionNewDisplay->setVisible(false);
  }
  if (string_is_empty(info->feedback_url)) m_ui->actionSubmitFeedback->setVisible(false);

  if (app) connect(m_ui->actionExit, &QAction::triggered, app, &QCoreApplication::quit);
  connect(m_ui->actionCheckUpdate, &QAction::triggered, this, &MainWindow::checkUpdate);
  if (app) connect(app, &GUIApplication::filenameValidationFailed, this, &MainWindow::handleFilenameValidationFailed);
  if (app) connect(app, &GUIApplication::appStart, this, &MainWindow::reportOptionsKeptAside);
  connect(m_ui->actionLoadScript, &QAction::triggered, this, &MainWindow::handleLoadScript);
  connect(m_ui->actionResetLayout, &QAction::triggered, this, &MainWindow::handleResetLayout);
  MainWidget* central = mainWidget();
  connect(m_ui->actionResetLayout, &QAction::triggered, central, &MainWidget::handleResetLayout);
  connect(m_ui->actionFullScreen, &QAction::triggered, this, &MainWindow::toggleFullScreen);
  // The Capture display's own full-screen button fills the screen with this window.
  if (DisplayWidget* display = central->displayWidget())
    connect(display, &DisplayWidget::fullScreenToggled, this, &MainWindow::toggleFullScreen);
  connect(m_ui->actionMinimiseToSystemTray, &QAction::triggered, this, &MainWindow::hide);
  if (app) connect(m_ui->actionLocateLog, &QAction::triggered, app, &GUIApplication::locateLog);
  connect(m_ui->actionDocumentation, &QAction::triggered, this, &MainWindow::launchDocumentation);
  connect(m_ui->actionSubmitFeedback, &QAction::triggered, this, &MainWindow::submitFeedback);
  connect(m_ui->actionExitFullScreen, &QAction::triggered, this, &MainWindow::exitFullScreen);
  bindCommands();
  buildScriptsMenu();
  hideEmptyMenus();

  for (QDockWidget* d : m_docks)
    if (d) d->hide();
  QSettings settings;
  if (settings.contains(QStringLiteral("windowState"))) {
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("windowState")).toByteArray(), 0);
    if (isFullScreen()) showNormal();
  } else {
    applyDefaultLayout();
    m_fitScreen = true;
  }
  m_wasMaximised = isMaximized();
}

MainWindow::~MainWindow() { delete m_ui; }

MainWidget* MainWindow::mainWidget() const { return qobject_cast<MainWidget*>(centralWidget()); }

QWidget* MainWindow::panel(guidock_t id) const {
  if (!m_docks[id]) return nullptr;
  auto* scroll = qobject_cast<QScrollArea*>(m_docks[id]->widget());
  return scroll ? scroll->widget() : m_docks[id]->widget();
}

void MainWindow::buildDocks(const guipanels_t& panels) {
  for (guidock_t id : kGuiDockBuildOrder) {
    if (!panels.make[id]) continue;
    QWidget* content = panels.make[id](this);
    if (!content) continue;
    const guidockinfo_t& info = kGuiDocks[id];
    QDockWidget* dock = new QDockWidget(QString::fromLatin1(info.title), this);
    dock->setObjectName(QString::fromLatin1(info.dock_name));
    QFont font = dock->font();
    font.setBold(true);
    dock->setFont(font);
    dock->setWidget(info.scrolls ? scrolling(content) : content);
    addDockWidget(info.area, dock);
    QAction* action = new QAction(QString::fromLatin1(info.action_text), this);
    action->setObjectName(QString::fromLatin1(info.action_name));
    action->setCheckable(true);
    connect(action, &QAction::triggered, dock, &QWidget::setVisible);
    connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
    m_docks[id] = dock;
    m_dockActions[id] = action;
  }
  // The dock entries sit between the Display menu's two separators.
  QList<QAction*> entries = m_ui->menuDisplay->actions();
  QAction* before = entries.at(entries.indexOf(m_ui->actionResetLayout) - 1);
  for (guidock_t id : kGuiDockMenuOrder)
    if (m_dockActions[id]) m_ui->menuDisplay->insertAction(before, m_dockActions[id]);
  for (u32 id = 0; id < GUIDOCK_Count; ++id)
    if (m_docks[id]) m_docks[id]->setTitleBarWidget(new DockTitle(m_docks[id]));
}

void MainWindow::bindCommands() {
  GUIApplication* app = GUIApplication::running();
  QObject* commands = app ? app->commands() : nullptr;
  for (const commandbinding_t& b : kBindings) {
    QAction* action = m_ui->*b.action;
    if (b.slot) bind(action, b.dock == GUIDOCK_Count ? commands : panel(b.dock), b.slot);
  }
  for (size_t i = 0; i < kWindowOnly; ++i) addAction(m_ui->*kBindings[i].action);
}

// Entries for the .py files directly in "scripts" beside the program, named by
// their stem with underscores as spaces, above a separator and Load Custom Script.
void MainWindow::buildScriptsMenu() {
  const bool panel_built = has_slot(panel(GUIDOCK_ScriptControls), "loadScript(QString)");
  m_ui->actionLoadScript->setVisible(panel_built);
  if (!panel_built) return;
  path_t folder;
  path_init(folder);
  path_set_folder(folder, FOLDER_Exe);
  path_append(folder, ZU_STR("scripts"));
  stringarray_t files;
  stringarray_init(files);
  if (filesys_exists(folder)) {
    filesys_list(folder, false, files);
    QString file;
    for (u64 i = 0; i < stringarray_size(files); ++i) {
      qstring_from_string(file, stringarray_get(files, i));
      const int slash = file.lastIndexOf(QLatin1Char('/'));
      const QString name = file.mid(slash + 1);
      if (!name.endsWith(QLatin1String(".py"), Qt::CaseSensitive) || name.size() <= 3) continue;
      QString stem = name.left(name.size() - 3);
      // A "&" in a file name is text, not the entry's mnemonic.
      stem.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('&'), QLatin1String("&&"));
      QAction* entry = new QAction(stem, this);
      entry->setData(file);
      connect(entry, &QAction::triggered, this, &MainWindow::handleLoadScript);
      m_ui->menuScripts->insertAction(m_ui->actionLoadScript, entry);
    }
    m_ui->menuScripts->insertSeparator(m_ui->actionLoadScript);
  }
  stringarray_free(files);
  path_free(folder);
}

void MainWindow::hideEmptyMenus() {
  for (QMenu* menu : {m_ui->menuFile, m_ui->menuDisplay, m_ui->menuPhotos, m_ui->menuScripts, m_ui->menuHelp}) {
    bool any = false;
    for (const QAction* a : menu->actions()) any = any || (a->isVisible() && !a->isSeparator());
    menu->menuAction()->setVisible(any);
  }
}

void MainWindow::applyDefaultLayout() {
  for (u32 id = 0; id < GUIDOCK_Count; ++id)
    if (m_docks[id]) addDockWidget(kGuiDocks[id].area, m_docks[id]);
  for (u32 id = 0; id < GUIDOCK_Count; ++id)
    if (m_docks[id]) m_docks[id]->setVisible(id == GUIDOCK_CameraControls);
}

void MainWindow::saveLayout() {
  QSettings settings;
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("windowState"), saveState(0));
  settings.sync();
}

void MainWindow::show() {
  QWidget::show();
  if (isFullScreen() || isMinimized()) showNormal();
  placeOnScreen(std::exchange(m_fitScreen, false));
}

// A first start takes the screen's free area: the tabs' tables and settings need
// the width, and a laptop's screen is not much larger than the window's least size.
// Every show keeps the frame inside the free area: a layout saved on another screen,
// or with the window partly off it, would otherwise come back with its bottom rows
// out of reach. A window manager frames a window only after it is shown, so until
// a frame is known the window is placed again when one comes (`placeOnceFramed`,
// on each tick): else the title bar it adds pushes the bottom rows off the screen.
void MainWindow::placeOnScreen(bool fill) {
  const QScreen* s = screen();
  if (!s) return;
  const QRect available = s->availableGeometry();
  const QMargins margins = frame_margins(frameGeometry(), geometry());
  m_awaitFrame = margins.isNull();
  m_fillOnFrame = fill && m_awaitFrame;  // filled again with the frame's real margins
  if (fill) setGeometry(available.marginsRemoved(margins));
  if (!isMaximized()) {
    const QRect frame = frameGeometry();
    const QRect inside = frame_move_inside(frame, available);
    if (inside != frame) move(inside.topLeft());
  }
  if (too_tall(this)) handleResetLayout();
}

// An iconified window waits until it is restored: placing it would restore it.
void MainWindow::placeOnceFramed() {
  if (m_awaitFrame && isVisible() && !isMinimized() && !frame_margins(frameGeometry(), geometry()).isNull())
    placeOnScreen(m_fillOnFrame);
}

// Hidden, only the tray icon brings the window back; without one it is iconified.
void MainWindow::hide() {
  if (has_tray()) {
    QWidget::hide();
  } else {
    showMinimized();
  }
}

void MainWindow::handleResetLayout() {
  appoptions_clear_scene_layouts(app_options());
  showNormal();
  setUpdatesEnabled(false);
  for (QDockWidget* d : m_docks) {
    if (!d) continue;
    d->hide();
    d->setFloating(false);
  }
  applyDefaultLayout();
  adjustSize();
  // Compact layout for a small screen: recent photos to the right, the log floating.
  if (too_tall(this)) {
    QDockWidget* controls = m_docks[GUIDOCK_CameraControls];
    QDockWidget* photos = m_docks[GUIDOCK_PhotoList];
    QDockWidget* log = m_docks[GUIDOCK_LogViewer];
    if (controls) controls->hide();
    if (photos) photos->hide();
    if (log) {
      log->setFloating(true);
      log->hide();
    }
    if (controls) addDockWidget(Qt::LeftDockWidgetArea, controls);
    if (photos) addDockWidget(Qt::RightDockWidgetArea, photos);
    if (controls) controls->show();
    if (photos) photos->hide();
    adjustSize();
  }
  setUpdatesEnabled(true);
}

void MainWindow::toggleFullScreen() {
  if (isFullScreen()) {
    if (m_wasMaximised) {
      showMaximized();
    } else {
      showNormal();
    }
    return;
  }
  m_wasMaximised = isMaximized();
  showFullScreen();
  GUIApplication* app = GUIApplication::running();
  if (zu_ASSERT(app != nullptr)) Q_EMIT app->statusMessage("Press ESC to exit full screen");
}

void MainWindow::exitFullScreen() {
  if (!isFullScreen()) return;
  if (m_wasMaximised) {
    showMaximized();
  } else {
    showNormal();
  }
}

void MainWindow::checkUpdate() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  updater_check_with_ui(*appcontext_updater(ctx));
  appcontext_release(ctx);
  // Updates come from the package manager here: the checker only logs that it is
  // not available, and the entry would do nothing visible.
  if (!m_updateBox) {
    m_updateBox = notice(this, QMessageBox::Information, QStringLiteral("Check for Update"),
                         QStringLiteral("Updates of %1 come from your system's package manager: use it to check for "
                                        "and install a newer version.")
                             .arg(display_name()));
  }
  m_updateBox->raise();
}

void MainWindow::handleLoadScript() {
  QWidget* scripts = panel(GUIDOCK_ScriptControls);
  if (!scripts) return;
  const QAction* action = qobject_cast<QAction*>(sender());
  if (action && action->data().isValid()) {
    QMetaObject::invokeMethod(scripts, "loadScript", Q_ARG(QString, action->data().toString()));
  } else {
    QMetaObject::invokeMethod(scripts, "promptForScript");
  }
  m_docks[GUIDOCK_ScriptControls]->show();
}

void MainWindow::handleNewDisplay() {
  DisplayDialog* dialog = new DisplayDialog(nullptr);
  connect(m_ui->actionResetLayout, &QAction::triggered, dialog, &DisplayDialog::handleResetLayout);
  connect(this, &MainWindow::closeDialogs, dialog, &QWidget::close);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void MainWindow::launchDocumentation() { open_url(get_appinfo()->documentation_url); }
void MainWindow::submitFeedback() { open_url(get_appinfo()->feedback_url); }

// One box gathers a burst of failures: a modal box per photo would nest an event
// loop per photo while ticks (and further failures) go on inside it.
void MainWindow::handleFilenameValidationFailed(zu::gridphoto_t* photo) {
  if (!photo) return;
  QString name;
  qstring_from_string(name, photo->photo.name);
  if (m_validationBox) {
    m_validationBox->setText(m_validationBox->text() + QLatin1Char('\n') + name);
    return;
  }
  m_validationBox = notice(this, QMessageBox::Critical, QStringLiteral("%1 Warning").arg(display_name()),
                          QStringLiteral("The photo did not pass filename validation:\n%1").arg(name));
}

// Every setting went back to its default: without a word the operator would only
// find out shot by shot. Said once, however often the start signal comes.
void MainWindow::reportOptionsKeptAside() {
  const std::string kept = appoptions_take_kept_as();
  if (kept.empty()) return;
  notice(this, QMessageBox::Warning, QStringLiteral("%1 Warning").arg(display_name()),
         QStringLiteral("The options file could not be read. It was set aside as %1 and the default options are used.")
             .arg(QString::fromStdString(kept)));
}

void MainWindow::enableDebugCamera(QWidget* parent) {
  // The dialog may change the working directory; relative paths elsewhere rely on it.
  const QString cwd = QDir::currentPath();
  const QString folder = QFileDialog::getExistingDirectory(
      parent, QCoreApplication::translate("MainWindow", "Select the folder to get simulated photos"), QDir::homePath(),
      QFileDialog::ShowDirsOnly);
  useSimulatedCamera(folder);
  QDir::setCurrent(cwd);
}

void MainWindow::useSimulatedCamera(const QString& folder) {
  if (folder.isEmpty()) return;
  struct setting_t {
    string_t key;
    QString value;
  };
  const setting_t settings[] = {{ZU_STR("zucamera.num_test_devices"), QStringLiteral("1")},
                                {ZU_STR("zucamera.test_photo_path"), folder}};
  string_t value;
  string_init(value);
  for (const setting_t& s : settings) {
    stringrecord_t record;
    stringrecord_init(record);
    stringrecord_open_default(record, s.key, string_empty());
    string_from_qstring(value, s.value);
    stringrecord_set(record, value);
    stringrecord_free(record);
  }
  string_free(value);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  GUIApplication* app = GUIApplication::running();
  zu_ASSERT(app != nullptr);
  // Without a tray icon a hidden window could never come back: the close ends the program.
  if ((app_options().startMinimised || cmdline_is_minimised()) && has_tray()) {
    event->ignore();
    hide();
    return;
  }
  Q_EMIT closeDialogs();
  saveLayout();
  event->accept();
  QCoreApplication::quit();
}

}  // namespace zu
