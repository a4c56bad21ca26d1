// The main window: docks and their menu entries, layouts, full screen, close, the
// Scripts menu, command bindings and the filename-validation warning.
#include <QCloseEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "gui/dialog/dialog_display.h"
#include "gui/dialog/dialog_options.h"
#include "gui/gui_mainwindow.h"
#include "gui/gui_screenfit.h"
#include "gui/widget/widget_main.h"
#include "gui/widget/widget_statusbar.h"
#include "gui_support.h"
#include "zu/app/app_photofolder.h"
#include "zu/core/core_path.h"
#include "zu/core/core_record.h"

namespace zu::test {

// A panel standing in for the real ones, with the slots the window reaches by name.
class TestPanel : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // Each slot appends its own name, and loadScript the path after it, so comparing the whole
  // vector checks which slots ran, how often and in what order.
  std::vector<std::string> calls;

 public Q_SLOTS:
  void runScript() { calls.push_back("runScript"); }
  void loadScript(const QString& path) { calls.push_back("loadScript " + path.toStdString()); }
  void promptForScript() { calls.push_back("promptForScript"); }
  void selectAperture() { calls.push_back("selectAperture"); }
};

// Offers two of the application's commands and no more. CommandsReachTheirReceiversOrAreHidden
// counts on a slot being absent when it expects actionAutofocus to be hidden, so a slot added here
// can break that test.
class TestCommands : public QObject {
  Q_OBJECT

 public:
  std::vector<std::string> calls;

 public Q_SLOTS:
  void cameraShoot() { calls.push_back("cameraShoot"); }
  void cameraMultiShoot() { calls.push_back("cameraMultiShoot"); }
};

namespace {

QWidget* make_panel(MainWindow* w) { return new TestPanel(w); }
// One maker for each dock, indexed by guidock_t. A null maker in this table means that the dock
// and its menu entry are not made.
constexpr guipanels_t kAllPanels = {{make_panel, make_panel, make_panel, make_panel, make_panel, make_panel, make_panel}};

// A text as the menu draws it: "&x" underlines x, "&&" is a "&".
std::string shown(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    // Steps over the mark and takes the next character as it is, so "&File" gives "File" and
    // "r&&d" gives "r&d". An "&" at the very end has nothing to underline and is kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out.toStdString();
}

// The entries as the menu shows them: separators collapse at the ends and in runs.
std::vector<std::string> texts(const QMenu* menu) {
  std::vector<std::string> out;
  for (const QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    // Hidden entries were skipped above, so two separators around a hidden group meet here and the
    // second is dropped, as is one before the first visible entry.
    if (a->isSeparator() && (out.empty() || out.back() == "-")) continue;
    out.push_back(a->isSeparator() ? "-" : shown(a->text()));
  }
  // Whether a separator is the last one is known only after the loop. Runs are already collapsed,
  // so at most one is left to take off.
  if (!out.empty() && out.back() == "-") out.pop_back();
  return out;
}

// Owns the window under test. A test sets up what the window should find (options, commands,
// program folder) and then calls make(); the lookups by object name work only after that and give
// null for a name that is not there.
class MainWindowTest : public GuiTest {
 protected:
  MainWindow* make(const guipanels_t* panels = &kAllPanels) {
    // The new window is built before reset() deletes the old one. A test that calls make() twice
    // must therefore have closed the first window already, or the second finds no saved layout.
    window.reset(new MainWindow(nullptr, panels));
    return window.get();
  }
  QMenu* menu(const char* name) { return window->findChild<QMenu*>(name); }
  QAction* action(const char* name) { return window->findChild<QAction*>(name); }
  void TearDown() override {
    // The window is destroyed before the program folder is put back and before the base fixture
    // takes down what the window was built on.
    window.reset();
    std::error_code ec;
    // Stays empty except in the test that writes scripts. The error_code overload keeps a failed
    // removal from throwing out of the teardown.
    if (!scripts.empty()) std::filesystem::remove_all(scripts, ec);
    // Undoes the override for the tests that follow; it runs after tests that set none as well.
    path_override_program_folder(nullptr);
    GuiTest::TearDown();
  }

  std::unique_ptr<MainWindow> window;
  std::string scripts;
};

TEST_F(MainWindowTest, FirstStartShowsOnlyCameraControlsAndTheEntriesFollowTheDocks) {
  make();
  // isVisible() is false for any child of a hidden window, so the docks can be judged only once
  // the window is shown.
  window->show();
  for (u32 id = 0; id < GUIDOCK_Count; ++id) {
    // The right side is true for a single id, so one loop checks both that the camera controls are
    // shown and that every other dock is not.
    EXPECT_EQ(window->dock(guidock_t(id))->isVisible(), id == GUIDOCK_CameraControls) << kGuiDocks[id].dock_name;
    EXPECT_EQ(window->dockAction(guidock_t(id))->isChecked(), id == GUIDOCK_CameraControls) << kGuiDocks[id].title;
  }
  EXPECT_EQ(window->dockWidgetArea(window->dock(GUIDOCK_CameraControls)), Qt::LeftDockWidgetArea);
  // The menu entry shows the log; the dock's own close button hides it again.
  window->dockAction(GUIDOCK_LogViewer)->trigger();
  EXPECT_TRUE(window->dock(GUIDOCK_LogViewer)->isVisible());
  EXPECT_TRUE(window->dockAction(GUIDOCK_LogViewer)->isChecked());
  // Hides the dock without going through its menu entry, which shows that the entry's check mark
  // follows the dock and not just its own clicks.
  window->dock(GUIDOCK_LogViewer)->findChild<QToolButton*>("buttonCloseDockWindow")->click();
  EXPECT_FALSE(window->dock(GUIDOCK_LogViewer)->isVisible());
  EXPECT_FALSE(window->dockAction(GUIDOCK_LogViewer)->isChecked());
  EXPECT_EQ(texts(menu("menuDisplay")),
            (std::vector<std::string>{"New Display Window", "Full Screen", "Minimise to System Tray", "-",
                                      "Camera Controls", "Script Controls", "Recent Photos", "Log", "Camera Presets",
                                      "Filename Options", "Trigger Controls", "-", "Reset Layout ..."}));
}

TEST_F(MainWindowTest, ADockWithoutItsPanelIsAbsentWithItsEntry) {
  // The braces set every maker to null, so the log viewer is the only panel this window gets.
  guipanels_t some{};
  some.make[GUIDOCK_LogViewer] = make_panel;
  make(&some);
  EXPECT_EQ(window->findChildren<QDockWidget*>().size(), 1);
  EXPECT_EQ(window->dock(GUIDOCK_CameraControls), nullptr);
  EXPECT_EQ(action("actionCameraControls"), nullptr);
  EXPECT_EQ(window->dock(GUIDOCK_LogViewer)->objectName(), "dockLogViewer");
  EXPECT_EQ(texts(menu("menuDisplay")),
            (std::vector<std::string>{"New Display Window", "Full Screen", "Minimise to System Tray", "-", "Log", "-",
                                      "Reset Layout ..."}));
  // No script panel: nothing in the Scripts menu can act, so the menu is hidden.
  EXPECT_FALSE(menu("menuScripts")->menuAction()->isVisible());
  EXPECT_FALSE(action("actionRunScript")->isVisible());
}

TEST_F(MainWindowTest, CommandsReachTheirReceiversOrAreHidden) {
  TestCommands commands;
  app->setCommands(&commands);
  make();
  action("actionTakePhoto")->trigger();
  action("actionMultiShot")->trigger();
  action("actionSelectAperture")->trigger();
  action("actionRunScript")->trigger();
  EXPECT_EQ(commands.calls, (std::vector<std::string>{"cameraShoot", "cameraMultiShoot"}));
  // The cast is unchecked; it holds because make_panel builds a TestPanel for every dock.
  EXPECT_EQ(static_cast<TestPanel*>(window->panel(GUIDOCK_CameraControls))->calls,
            std::vector<std::string>{"selectAperture"});
  EXPECT_EQ(static_cast<TestPanel*>(window->panel(GUIDOCK_ScriptControls))->calls,
            std::vector<std::string>{"runScript"});
  // Receivers without the slot: the entry and its shortcut are hidden.
  EXPECT_FALSE(action("actionAutofocus")->isVisible());
  EXPECT_FALSE(action("actionSelectIso")->isVisible());
  EXPECT_TRUE(action("actionTakePhoto")->isVisible());
  EXPECT_EQ(action("actionTakePhoto")->shortcut(), QKeySequence("T"));
  EXPECT_TRUE(window->actions().contains(action("actionTakePhoto")));
  // The receiver is a local, while the window and the application live on until TearDown. The
  // pointer has to be taken back before this function returns.
  app->setCommands(nullptr);
}

TEST_F(MainWindowTest, NewDisplayWindowOpensDisplaysThatCloseWithTheWindowsDialogs) {
  make();
  action("actionNewDisplay")->trigger();
  action("actionNewDisplay")->trigger();
  auto displays = [] {
    // A dialog given to deleteLater() stays among the top-level widgets until its deletion event
    // is delivered. This test runs no event loop, so those events are sent by hand before
    // counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    // qobject_cast gives null for other top-level widgets, the main window among them, so each
    // widget adds 0 or 1.
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<DisplayDialog*>(w) != nullptr;
    return n;
  };
  EXPECT_EQ(displays(), 2);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<DisplayDialog*>(w)) {
      EXPECT_TRUE(d->isVisible() && d->displayWidget());
    }
  }
  Q_EMIT window->closeDialogs();
  EXPECT_EQ(displays(), 0) << "closed and deleted";
}

TEST_F(MainWindowTest, OptionsEntryOpensTheOptionsDialog) {
  make();
  QAction* options = action("actionOptions");
  EXPECT_TRUE(options->isVisible());
  ASSERT_NE(window->optionsDialog(), nullptr);
  EXPECT_FALSE(window->optionsDialog()->isVisible());
  options->trigger();
  EXPECT_TRUE(window->optionsDialog()->isVisible());
  EXPECT_EQ(window->optionsDialog()->parentWidget(), window.get());
  window->optionsDialog()->reject();
}

TEST_F(MainWindowTest, FullScreenReturnsToTheStateItCameFrom) {
  make();
  // Both starting states are tried, so a window that came back to one fixed state would fail one
  // of the rounds.
  for (bool maximised : {true, false}) {
    if (maximised) {
      window->showMaximized();
    } else {
      window->showNormal();
    }
    action("actionFullScreen")->trigger();
    EXPECT_TRUE(window->isFullScreen());
    action("actionExitFullScreen")->trigger();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->isMaximized(), maximised);
  }
  // Esc in a normal window changes nothing.
  window->showNormal();
  action("actionExitFullScreen")->trigger();
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_FALSE(window->isMaximized());
}

TEST_F(MainWindowTest, CloseHidesToTheTrayWhenStartingMinimisedElseSavesTheLayout) {
  make();
  window->show();
  options().startMinimised = true;
  auto* tray = new QSystemTrayIcon(app);
  app->setTrayIcon(tray);
  // A close event starts out accepted, so finding it not accepted afterwards proves that the
  // window refused to close. Sending it directly, instead of calling close(), keeps the event here
  // to be read.
  QCloseEvent hide_it;
  QApplication::sendEvent(window.get(), &hide_it);
  EXPECT_FALSE(hide_it.isAccepted());
  EXPECT_FALSE(window->isVisible());
  // Hiding is not closing: no layout is saved on this path.
  EXPECT_FALSE(QSettings().contains("windowState"));
  // The application must let go of the icon before it is deleted, and the checks that follow need
  // it to have none.
  app->setTrayIcon(nullptr);
  delete tray;

  // Without a tray nothing could show a hidden window again: "Minimise to System
  // Tray" iconifies it and a close ends the program even when starting minimised.
  window->showNormal();
  action("actionMinimiseToSystemTray")->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isMinimized());
  window->show();
  EXPECT_FALSE(window->isMinimized());
  QCloseEvent end_it;
  QApplication::sendEvent(window.get(), &end_it);
  EXPECT_TRUE(end_it.isAccepted());
  EXPECT_TRUE(QSettings().contains("windowState"));
  // Empties the settings, so that the keys checked below can only come from the last close.
  QSettings().clear();

  options().startMinimised = false;
  window->show();
  // Shows the log, which is hidden by default; seeing it again in the next window proves that the
  // saved layout was read and not the default one.
  window->dockAction(GUIDOCK_LogViewer)->trigger();
  QCloseEvent close_it;
  QApplication::sendEvent(window.get(), &close_it);
  EXPECT_TRUE(close_it.isAccepted());
  EXPECT_TRUE(QSettings().contains("windowState"));
  EXPECT_TRUE(QSettings().contains("geometry"));
  // The next window comes back with the log shown.
  make();
  window->show();
  EXPECT_TRUE(window->dock(GUIDOCK_LogViewer)->isVisible());
  EXPECT_TRUE(window->dock(GUIDOCK_CameraControls)->isVisible());
}

// Closed 20 rows down with its frame as tall as the screen's free area, the window
// comes back at the same size with its bottom rows on the screen.
TEST_F(MainWindowTest, AWindowClosedPartlyOffTheScreenComesBackInsideIt) {
  make();
  window->show();
  const QRect available = window->screen()->availableGeometry();
  const QMargins margins = frame_margins(window->frameGeometry(), window->geometry());
  // setGeometry() places the area inside the frame, so the margins come off first to make the
  // frame itself fill the free area. With a free area of 800x600 at 0,0 the frame would cover rows
  // 20 to 619, and the last 20 rows would be off the screen.
  window->setGeometry(available.translated(0, 20).marginsRemoved(margins));
  const QRect closed = window->frameGeometry();
  // Checks the setup: without rows below the free area there would be nothing to bring back.
  ASSERT_GT(closed.bottom(), available.bottom());
  ASSERT_LE(closed.height(), available.height()) << "not taller: the compact layout is not what is tried here";
  window->close();  // keeps the layout
  make();
  window->show();
  // Only the place may change. The frame was exactly as tall as the free area, so the one position
  // that fits is the area's own top left corner.
  EXPECT_EQ(window->frameGeometry(), QRect(available.topLeft(), closed.size()))
      << window->frameGeometry().y() << " " << window->frameGeometry().height();
  EXPECT_TRUE(window->dock(GUIDOCK_CameraControls)->isVisible());
}

TEST_F(MainWindowTest, ResetLayoutBringsBackTheDefaultDocks) {
  make();
  window->show();
  window->dock(GUIDOCK_ScriptControls)->setFloating(true);
  // The script controls are hidden at first, so their entry shows them; the camera controls are
  // shown, so theirs hides them. With the floating dock above, three things now differ from the
  // default layout.
  window->dockAction(GUIDOCK_ScriptControls)->trigger();
  window->dockAction(GUIDOCK_CameraControls)->trigger();
  // Any entries will do here: the reset has to empty the saved scene layouts as well as move the
  // docks.
  options().sceneLayouts = {"a", "b"};
  action("actionResetLayout")->trigger();
  EXPECT_TRUE(options().sceneLayouts.empty());
  EXPECT_FALSE(window->dock(GUIDOCK_ScriptControls)->isFloating());
  EXPECT_FALSE(window->dock(GUIDOCK_ScriptControls)->isVisible());
  EXPECT_TRUE(window->dock(GUIDOCK_CameraControls)->isVisible());
  EXPECT_EQ(window->dockWidgetArea(window->dock(GUIDOCK_ScriptControls)), Qt::RightDockWidgetArea);
}

// A panel taller than any screen.
QWidget* tall_panel(MainWindow* w) {
  QWidget* panel = new TestPanel(w);
  panel->setMinimumHeight(3000);
  return panel;
}

// The dock's form scrolls inside it: the window keeps to the screen, and the
// panel is still the one the window's commands reach.
TEST_F(MainWindowTest, ATallPanelScrollsInItsDockInsteadOfGrowingTheWindow) {
  // Only the first maker, the camera controls', gives the tall panel.
  const guipanels_t tall = {{tall_panel, make_panel, make_panel, make_panel, make_panel, make_panel, make_panel}};
  make(&tall);
  window->show();
  action("actionResetLayout")->trigger();
  EXPECT_LE(window->frameGeometry().height(), window->screen()->availableGeometry().height());
  QWidget* controls = window->panel(GUIDOCK_CameraControls);
  // panel() has to return the panel itself and not the scrolling widget around it, or slots looked
  // up by name would not be found.
  ASSERT_NE(qobject_cast<TestPanel*>(controls), nullptr);
  EXPECT_TRUE(controls->isVisible());
  // The panel keeps its minimum of 3000 rows while the dock stays within the window, so being
  // taller than its dock means that part of it is scrolled out of sight.
  EXPECT_GT(controls->height(), window->dock(GUIDOCK_CameraControls)->height()) << "scrolls";
  EXPECT_NE(controls->parentWidget(), window->dock(GUIDOCK_CameraControls));
}

// A window whose middle is taller than the screen makes the layout compact.
TEST_F(MainWindowTest, ResetOnALowScreenMakesTheLayoutCompact) {
  make();
  // The middle alone is 100 rows taller than the free area, so no arrangement of the docks can
  // make the window fit.
  window->centralWidget()->setMinimumHeight(window->screen()->availableGeometry().height() + 100);
  window->show();
  action("actionResetLayout")->trigger();
  ASSERT_GT(window->frameGeometry().height(), window->screen()->availableGeometry().height());
  QDockWidget* controls = window->dock(GUIDOCK_CameraControls);
  QDockWidget* photos = window->dock(GUIDOCK_PhotoList);
  QDockWidget* log_dock = window->dock(GUIDOCK_LogViewer);
  EXPECT_TRUE(controls->isVisible());
  EXPECT_EQ(window->dockWidgetArea(controls), Qt::LeftDockWidgetArea);
  EXPECT_FALSE(photos->isVisible());
  EXPECT_EQ(window->dockWidgetArea(photos), Qt::RightDockWidgetArea);
  // In the compact layout the photo list stays docked but hidden, while the log is taken out of
  // the window altogether and hidden too.
  EXPECT_TRUE(log_dock->isFloating());
  EXPECT_FALSE(log_dock->isVisible());
}

// Stands in for the real check of the photo folder and returns an errno value, so the test needs
// no read-only disk. Zero, as in folder_fine, means that photos can be saved.
s32 folder_read_only(const string_t&) { return EROFS; }
s32 folder_fine(const string_t&) { return 0; }

// Layouts settle as the event loop would let them before the next paint.
void settle() {
  // Layout requests are posted events, and the test using this runs no event loop to deliver them.
  // A round with nothing pending does nothing.
  for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
}

// The photo folder's warning beside the tabs: however long the path, the window
// keeps its width, the tabs stay whole, the strip shows what fits and its tooltip
// the whole text; the window keeps its width when the warning goes again.
TEST_F(MainWindowTest, AFolderWarningBesideTheTabsNeverWidensTheWindow) {
  make();
  window->show();
  window->resize(1366, 768);
  settle();
  // If the window's minimum width were above 1366 the resize would not take, and the later
  // comparisons with 1366 would say nothing about the warning.
  ASSERT_EQ(window->width(), 1366);
  auto* bar = window->findChild<StatusBarWidget*>();
  ASSERT_NE(bar, nullptr);
  auto* label = bar->findChild<QLabel*>(QStringLiteral("labelFolderWarning"));
  QTabWidget* tabs = window->mainWidget()->tabs();
  // The path is 314 characters long, too long for the strip in a 1366 pixel window. The folder is
  // never created, since the probe answers in its place.
  const std::string folder = "/media/" + std::string(300, 'x') + "/Photos";
  path_set(options().photoPath, text_t(folder));
  // Built from the same reason function as the warning, so the test does not depend on the wording
  // for EROFS.
  const QString whole = QString::fromStdString("Photos cannot be saved in " + folder + ": ") +
                        QString::fromUtf8(photofolder_reason(EROFS));
  bar->setFolderProbe(folder_read_only);
  bar->checkPhotoFolder();
  settle();
  EXPECT_EQ(window->width(), 1366);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->toolTip(), whole);
  // The start and the end of the text, the middle given up for an ellipsis.
  const QString shown = label->text();
  // U+2026 is the single-character ellipsis. If "abcdefgh" were shown as "ab…gh", cut would be 2,
  // left(2) the start "ab" and mid(3) the end "gh". A missing ellipsis gives -1 and stops the test
  // at the next line.
  const int cut = shown.indexOf(QChar(0x2026));
  ASSERT_GT(cut, 0) << shown.toStdString();
  EXPECT_TRUE(whole.startsWith(shown.left(cut))) << shown.toStdString();
  EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1))) << shown.toStdString();
  EXPECT_LT(shown.size(), whole.size());
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  // Strip and tab bar are both mapped to the window's coordinates; positions relative to their own
  // parents could not be compared.
  const QRect strip(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
  const QRect tabbar(tabs->tabBar()->mapTo(window.get(), QPoint(0, 0)), tabs->tabBar()->size());
  // A tab bar narrower than its size hint has to shorten or scroll its tabs.
  EXPECT_GE(tabbar.width(), tabs->tabBar()->sizeHint().width()) << "every tab whole";
  EXPECT_FALSE(strip.intersects(tabbar));
  EXPECT_LE(strip.right(), window->width());
  EXPECT_TRUE(window->grab().save(QStringLiteral(GUI_PICTURES "/main_window_folder_warning.png")));

  bar->setFolderProbe(folder_fine);
  bar->checkPhotoFolder();
  settle();
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(window->width(), 1366);
}

TEST_F(MainWindowTest, ScriptsMenuListsPythonFilesByTheirSpacedStem) {
  // A folder of the test's own: other test programs list the real one meanwhile.
  const std::string program = make_temp_dir("program");
  // Has to come before make(), as the window lists the scripts of the program folder in force.
  path_override_program_folder(program.c_str());
  // Hands the folder to TearDown, which removes it even when a check fails.
  scripts = program + "/scripts";
  // The text file, the ".bak" file and the upper-case ".PY" must not be listed. "b_c_.py" shows
  // that every underscore becomes a space, the last one too, and "r&d.py" that the "&" of a name
  // is shown and not taken as a mnemonic.
  for (const char* name : {"my_first_script.py", "notes.txt", "x.PY", "b_c_.py", "script.py.bak", "r&d.py"})
    write_file(scripts + "/" + name, "print(1)\n");
  // A folder whose name ends in ".py" must not be listed either.
  std::filesystem::create_directories(scripts + "/sub_folder.py");
  make();
  window->show();
  EXPECT_EQ(texts(menu("menuScripts")),
            (std::vector<std::string>{"b c ", "my first script", "r&d", "-", "Load Custom Script ..."}));
  // Counts the menu's raw actions, in which the sorted scripts come first: 0 is "b c ", 1 is "my
  // first script".
  QAction* first = menu("menuScripts")->actions().at(1);
  first->trigger();
  action("actionLoadScript")->trigger();
  // The entry passes on the full path with its underscores, not the spaced title it shows.
  EXPECT_EQ(static_cast<TestPanel*>(window->panel(GUIDOCK_ScriptControls))->calls,
            (std::vector<std::string>{"loadScript " + scripts + "/my_first_script.py", "promptForScript"}));
  EXPECT_TRUE(window->dock(GUIDOCK_ScriptControls)->isVisible());
}

// Alt and the underlined letter opens a menu; no two entries of one menu share a
// letter; the shortcuts the menus show act from the keyboard.
TEST_F(MainWindowTest, MenusOpenFromTheKeyboardAndTheirShortcutsWork) {
  make();
  window->show();
  // The window's shortcuts act only while it is the active window, and nobody clicks on it here to
  // make it so.
  QApplication::setActiveWindow(window.get());
  // mnemonic() turns "&File" into "Alt+F" and gives an empty sequence for a text without a marked
  // letter.
  auto mnemonics = [](const QList<QAction*>& actions) {
    std::vector<std::string> keys;
    for (const QAction* a : actions)
      if (a->isVisible() && !a->isSeparator()) keys.push_back(QKeySequence::mnemonic(a->text()).toString().toStdString());
    return keys;
  };
  EXPECT_EQ(mnemonics(window->menuBar()->actions()),
            (std::vector<std::string>{"Alt+F", "Alt+D", "Alt+P", "Alt+S", "Alt+H"}));
  for (const QMenu* m : window->menuBar()->findChildren<QMenu*>()) {
    std::vector<std::string> keys = mnemonics(m->actions());
    std::sort(keys.begin(), keys.end());
    // Sorting puts equal letters side by side, so adjacent_find reaches the end only when no
    // letter is used twice.
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << m->objectName().toStdString();
    // An empty key is a visible entry without a letter.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), ""), 0) << m->objectName().toStdString();
  }
  QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(menu("menuDisplay")->isVisible());
  // An open menu is a popup and would keep the next keys from reaching the window's shortcuts.
  menu("menuDisplay")->close();

  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(window->optionsDialog()->isVisible());
  window->optionsDialog()->reject();
  // The options dialog may have become the active window, so the main window is made active again
  // before F2 is sent.
  QApplication::setActiveWindow(window.get());
  QTest::keyClick(window.get(), Qt::Key_F2);
  EXPECT_TRUE(window->isFullScreen());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
}

TEST_F(MainWindowTest, AnOptionsFileSetAsideIsSaidOnceAtStart) {
  make();
  Q_EMIT app->appStart();
  EXPECT_TRUE(window->findChildren<QMessageBox*>().isEmpty()) << "a readable file says nothing";
  // The object is never closed, so the text is not valid JSON and the load has to set the file
  // aside.
  write_file(options_path(), "{ \"sessionName\": ");
  appoptions_load(options());
  const std::string kept = options_path() + ".broken";
  // The start is signalled twice after the one failed load; a second box would show that the
  // message was not used up by the first.
  Q_EMIT app->appStart();
  Q_EMIT app->appStart();
  const QList<QMessageBox*> boxes = window->findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0]->isVisible());
  EXPECT_EQ(boxes[0]->icon(), QMessageBox::Warning);
  EXPECT_EQ(boxes[0]->text().toStdString(),
            "The options file could not be read. It was set aside as " + kept + " and the default options are used.");
  std::filesystem::remove(kept);
}

// This platform has no update checker of its own: the entry says where updates come from.
TEST_F(MainWindowTest, CheckForUpdateSaysUpdatesComeFromThePackageManager) {
  make();
  action("actionCheckUpdate")->trigger();
  action("actionCheckUpdate")->trigger();
  const QList<QMessageBox*> boxes = window->findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1) << "a second check shows the same box";
  EXPECT_TRUE(boxes[0]->isVisible());
  EXPECT_FALSE(boxes[0]->isModal());
  EXPECT_EQ(boxes[0]->text(),
            "Updates of Tavrix 4 come from your system's package manager: use it to check for and install a newer "
            "version.");
}

TEST_F(MainWindowTest, WithoutAScriptsFolderOnlyLoadCustomScriptIsListed) {
  path_override_program_folder(make_temp_dir("program").c_str());
  make();
  // A separator above this entry would not show up here, as texts() drops leading ones.
  EXPECT_EQ(texts(menu("menuScripts")), std::vector<std::string>{"Load Custom Script ..."});
}

TEST_F(MainWindowTest, FilenameFailuresGatherInOneNonModalWarning) {
  make();
  gridphoto_t first{}, second{};
  photo_init(first.photo);
  photo_init(second.photo);
  string_set_cstr(first.photo.name, "PXM_0001");
  string_set_cstr(second.photo.name, "PXM_0002");
  // The window has to take the name during the signal: both photos are locals and are freed at the
  // end of this test, while the box lives on with the window.
  Q_EMIT app->filenameValidationFailed(&first);
  Q_EMIT app->filenameValidationFailed(&second);
  const QList<QMessageBox*> boxes = window->findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_FALSE(boxes[0]->isModal());
  EXPECT_EQ(boxes[0]->windowTitle(), "Tavrix 4 Warning");
  // The second failure adds its name on a line of its own to the box already open, in the order of
  // the signals.
  EXPECT_EQ(boxes[0]->text(), "The photo did not pass filename validation:\nPXM_0001\nPXM_0002");
  EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
  photo_free(first.photo);
  photo_free(second.photo);
}

TEST_F(MainWindowTest, ASimulatedCameraTakesItsPhotosFromTheChosenFolder) {
  MainWindow::useSimulatedCamera(QString());  // cancelled: nothing set
  stringrecord_t count, folder;
  stringrecord_init(count);
  stringrecord_init(folder);
  // Both records are opened before the second call and read after it, so they also show that an
  // open handle sees values set later.
  ASSERT_TRUE(stringrecord_open_default(count, ZU_STR("zucamera.num_test_devices"), string_empty()));
  ASSERT_TRUE(stringrecord_open_default(folder, ZU_STR("zucamera.test_photo_path"), string_empty()));
  EXPECT_EQ(string_to_std(stringrecord_get(count)), "");
  MainWindow::useSimulatedCamera("/photos/sample set");
  EXPECT_EQ(string_to_std(stringrecord_get(count)), "1");
  EXPECT_EQ(string_to_std(stringrecord_get(folder)), "/photos/sample set");
  stringrecord_free(count);
  stringrecord_free(folder);
}

TEST_F(MainWindowTest, MenusAndTitlesCarryTheProgramsName) {
  make();
  EXPECT_EQ(window->windowTitle(), "Tavrix 4");
  EXPECT_EQ(window->objectName(), "MainWindow");
  EXPECT_EQ(texts(menu("menuHelp")),
            (std::vector<std::string>{"Locate Log File", "Check for Update", "Documentation ...", "About Tavrix 4 ..."}));
  EXPECT_EQ(texts(menu("menuFile")), (std::vector<std::string>{"Options", "-", "Exit"}));
  std::vector<std::string> bar;
  for (const QAction* a : window->menuBar()->actions())
    if (a->isVisible()) bar.push_back(shown(a->text()));
  // The application's own commands serve the Photos menu.
  EXPECT_EQ(bar, (std::vector<std::string>{"File", "Display", "Photos", "Scripts", "Help"}));
  EXPECT_EQ(texts(menu("menuPhotos")), (std::vector<std::string>{"Browse ...", "Download All"}));
}

}  // namespace
}  // namespace zu::test

#include "gui_mainwindow_tests.moc"
