// The windowed application's tick, its change signals, the camera-lost warning and
// the wheel over combo boxes.
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "gui/dialog/dialog_warning.h"
#include "gui/gui_mainwindow.h"
#include "zu/app/app_instance.h"
#include "gui_support.h"

namespace zu::test {
namespace {

// Runs the windowed application with its logic tick replaced by fakes, and checks what a tick and
// a run set off in the signals, the timer, the warning, the screen saver wake, the tray and the
// window. The fakes are plain functions without captures, so each shares state with its test
// through globals that must be reset before use. Tests of a single tick call handleUpdate()
// directly and read what fake_tick recorded. Tests of a whole run call run(), and their tick must
// at some point return LOGICUPDATE_ExitRequested or trigger the tray's exit, or run() would not
// come back.
struct tickcall_t {
  s64 budget;
  timeunit_t unit;
};
std::vector<tickcall_t> g_ticks;
// What fake_tick reports as changed. record() sets it and does not clear it, so a later
// handleUpdate() in the same test reports the same bits again.
u32 g_bits = 0;
u32 fake_tick(applogic_t&, s64 budget, timeunit_t unit) {
  g_ticks.push_back({budget, unit});
  return g_bits;
}
int g_beeps = 0;
void count_beep() { ++g_beeps; }

class GuiApplicationTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_ticks.clear();
    g_bits = 0;
    g_beeps = 0;
    // Set after the base SetUp because app is used here. A test that replaces app loses both fakes
    // and must install its own.
    app->setTickFunction(fake_tick);
    app->setBeeper(count_beep);
  }

  // Every signal of the tick, by name, in the order it came.
  std::vector<std::string> record(u32 bits) {
    std::vector<std::string> order;
    // One table can hold all ten because each signal takes no arguments and so has the same member
    // pointer type.
    const std::pair<void (GUIApplication::*)(), const char*> signals[] = {
        {&GUIApplication::optionsChanged, "options"},   {&GUIApplication::numberingChanged, "numbering"},
        {&GUIApplication::networkChanged, "network"},   {&GUIApplication::camerasChanged, "cameras"},
        {&GUIApplication::nodesChanged, "nodes"},       {&GUIApplication::bandwidthChanged, "bandwidth"},
        {&GUIApplication::transfersChanged, "transfers"}, {&GUIApplication::tickBegin, "tickBegin"},
        {&GUIApplication::tick, "tick"},                {&GUIApplication::tickEnd, "tickEnd"},
    };
    std::vector<QMetaObject::Connection> connections;
    for (const auto& s : signals) {
      const char* name = s.second;
      connections.push_back(QObject::connect(app, s.first, [&order, name] { order.push_back(name); }));
    }
    g_bits = bits;
    app->handleUpdate();
    // The lambdas write to the local order by reference and app outlives this call, so a
    // connection left behind would write to a dead vector at the next tick.
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    return order;
  }
};

// The option is read anew at each handleUpdate(): it is off for ticks 1 and 4, which get budget 0
// and leave the interval at 30, and on for ticks 2 and 3, which get 16 ms and interval 0.
TEST_F(GuiApplicationTest, PriorityModeSwitchesBudgetAndIntervalFromTheNextTick) {
  app->handleUpdate();
  EXPECT_EQ(app->tickTimer().interval(), 30);
  options().networkPriorityMode = true;
  app->handleUpdate();
  EXPECT_EQ(app->tickTimer().interval(), 0);
  app->handleUpdate();
  options().networkPriorityMode = false;
  app->handleUpdate();
  EXPECT_EQ(app->tickTimer().interval(), 30);
  // Stops here on a wrong count, since the loop below indexes four entries.
  ASSERT_EQ(g_ticks.size(), 4u);
  const tickcall_t expected[] = {{0, TIMEUNIT_Zero}, {16, TIMEUNIT_Milliseconds}, {16, TIMEUNIT_Milliseconds},
                                 {0, TIMEUNIT_Zero}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_ticks[i].budget, expected[i].budget) << i;
    EXPECT_EQ(g_ticks[i].unit, expected[i].unit) << i;
  }
}

TEST_F(GuiApplicationTest, EveryChangeBitSignalsInItsOrderThenTheTick) {
  options().checkForUpdates = false;
  // The exit bit is masked out because with it no signal comes at all, as the next test shows.
  const std::vector<std::string> all = record(0xFFFFu & ~u32(LOGICUPDATE_ExitRequested));
  const std::vector<std::string> expected = {"options", "numbering", "network",  "cameras", "nodes",
                                             "bandwidth", "transfers", "tickBegin", "tick",    "tickEnd"};
  EXPECT_EQ(all, expected);
  EXPECT_EQ(record(0), (std::vector<std::string>{"tickBegin", "tick", "tickEnd"}));
  // The caller's bits carry no order of their own: bandwidth is written first here, yet nodes is
  // signalled first. The three tick signals follow whatever changed.
  EXPECT_EQ(record(LOGICUPDATE_BandwidthChanged | LOGICUPDATE_NodesChanged),
            (std::vector<std::string>{"nodes", "bandwidth", "tickBegin", "tick", "tickEnd"}));
}

TEST_F(GuiApplicationTest, AnExitTickQuitsAndSignalsNothing) {
  // Exit wins over the other bits set with it: not even tickBegin arrives.
  EXPECT_TRUE(record(0xFFFFu).empty());
  EXPECT_EQ(g_beeps, 0);
}

// The beep comes in each case, while the window needs both the option on and no --lightroom on the
// command line. With the option on, the flag alone still keeps the warning hidden.
TEST_F(GuiApplicationTest, CameraLostBeepsOnceAndShowsTheWarningOnlyWhenAllowed) {
  struct lostcase_t {
    bool popup;
    const char* flag;  // a command-line word, or null
    bool shown;
  };
  const lostcase_t cases[] = {
      {true, nullptr, true},
      {false, nullptr, false},
      {true, "--lightroom", false},
  };
  ASSERT_TRUE(app->buildInterface());
  for (const lostcase_t& c : cases) {
    // The first case leaves the dialog open, which would make the second, expecting it hidden,
    // fail for the wrong reason.
    app->warningDialog()->hide();
    options().showCameraLostPopup = c.popup;
    ASSERT_TRUE(c.flag ? parse_args({c.flag}) : parse_args({}));
    g_beeps = 0;
    record(LOGICUPDATE_CameraLost);
    EXPECT_EQ(g_beeps, 1) << c.popup << " " << (c.flag ? c.flag : "");
    EXPECT_EQ(app->warningDialog()->isVisible(), c.shown) << c.popup << " " << (c.flag ? c.flag : "");
    // The dialog's own repeating beep must run just as long as it is shown; a hidden dialog that
    // kept beeping could not be silenced by closing it.
    EXPECT_EQ(app->warningDialog()->beepTimer().isActive(), c.shown);
  }
  // The last case parsed --lightroom, so an empty command line is parsed over it.
  parse_args({});
}

TEST_F(GuiApplicationTest, WheelOverAComboBoxScrollsThePanelAndKeepsTheValue) {
  // A filter on the application object sees the events of the other objects too, so the combo box
  // needs no filter of its own.
  app->installEventFilter(app);
  QScrollArea area;
  area.resize(200, 100);
  QWidget* content = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(content);
  QComboBox* combo = new QComboBox;
  combo->addItems({"f/2.8", "f/4", "f/5.6"});
  layout->addWidget(combo);
  // Makes the content far taller than the 100 pixel area, so that there is something to scroll;
  // the assertion on the maximum below confirms it.
  layout->addSpacing(2000);
  area.setWidget(content);
  area.show();
  ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
  const QPoint at = combo->rect().center();
  // An angle delta of -120 is one wheel notch downwards. Unfiltered it would select the next
  // entry, so index 0 afterwards shows that the combo box did not take it.
  QWheelEvent wheel(QPointF(at), QPointF(combo->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);  // as from the mouse: Qt offers it to the parents
  app->notify(combo, &wheel);  // not sendEvent, which would make it non-spontaneous
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

// The counterpart of the test before: the same notch moves the selection from 0 to 1 once the
// filter is off, which proves that the filter is what protects the value.
TEST_F(GuiApplicationTest, WithoutTheFilterTheWheelChangesTheComboBox) {
  app->installEventFilter(app);
  QComboBox combo;
  combo.addItems({"a", "b", "c"});
  combo.show();
  app->removeEventFilter(app);
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  app->notify(&combo, &wheel);
  EXPECT_EQ(combo.currentIndex(), 1);
}

TEST_F(GuiApplicationTest, ScreenSaverWakeHonoursTheOptionAndSaysOnceWhenThereIsNoService) {
  // No socket exists at this path, so the connection named "absent" is never made and the
  // application finds no service behind that name.
  QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zu-test-bus"), QStringLiteral("absent"));
  app->setScreensaverBus(QStringLiteral("absent"));
  options().wakeScreenSaver = false;
  app->wakeScreensaver();
  EXPECT_FALSE(log.contains("screen"));
  options().wakeScreenSaver = true;
  app->wakeScreensaver();
  // The second call must add no further line: the count below is 1 after two calls.
  app->wakeScreensaver();
  EXPECT_EQ(log.count("no screen saver service: the screen is not woken for new photos", LOGLEVEL_Info), 1u);
  EXPECT_FALSE(log.contains("waking up from screen saver"));
}

// A screen saver on a bus of its own (a private dbus-daemon), asked as the desktop's
// would be: woken only while it runs.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  // The answer GetActive gives; the test flips it to play a screen saver that starts.
  bool active = false;
  int asked = 0;
  int woken = 0;

 public Q_SLOTS:
  // The slot names are the D-Bus method names, because ExportAllSlots publishes slots under their
  // own names. Renaming one breaks the call.
  bool GetActive() {
    ++asked;
    return active;
  }
  void SimulateUserActivity() { ++woken; }
};

TEST_F(GuiApplicationTest, ScreenSaverIsWokenOnlyWhileItRuns) {
  const std::string folder = make_temp_dir("saver_bus");
  const std::string address = "unix:path=" + folder + "/bus";
  // With --fork the daemon goes to the background and the started command ends, so pclose() does
  // not hang; --print-pid writes the daemon's process id to the pipe, the only handle for stopping
  // it later.
  const std::string command = "dbus-daemon --session --fork --print-pid --address=" + address;
  FILE* started = popen(command.c_str(), "r");
  ASSERT_TRUE(started);
  int daemon = 0;
  ASSERT_EQ(fscanf(started, "%d", &daemon), 1);
  pclose(started);
  {
    // Both ends live in this process under different connection names, so the calls really travel
    // over the private bus and the desktop's own screen saver is not touched.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(address), "saver");
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(address), "client");
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    FakeScreenSaver saver;
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(service.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
    app->setScreensaverBus("client");
    options().wakeScreenSaver = true;
    // Not running: asked once however often a photo changes meanwhile, never woken.
    for (int i = 0; i < 5; ++i) app->wakeScreensaver();
    // A question of our own behind it on the same connection arrives after it.
    const QDBusMessage ours = QDBusMessage::createMethodCall(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetActive");
    // BlockWithGui keeps events running while it waits. The fake answers on this same thread, so a
    // plain blocking call would wait for a reply that could not be produced.
    EXPECT_EQ(client.call(ours, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    // One question from the five wake calls together and one from the test itself.
    EXPECT_EQ(saver.asked, 2);
    EXPECT_EQ(saver.woken, 0);
    saver.active = true;
    // Asking and waking go through messages, so a single call has no result yet when it returns.
    // qWaitFor handles events between the tries until the fake has been woken, for at most five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      app->wakeScreensaver();
      return saver.woken > 0;
    }, 5000));
    // Compared with the counter and not with 1, since several tries may each have led to a wake;
    // each must have logged one line.
    EXPECT_EQ(log.count("waking up from screen saver", LOGLEVEL_Info), u64(saver.woken));
    QDBusConnection::disconnectFromBus("saver");
    QDBusConnection::disconnectFromBus("client");
  }
  kill(daemon, SIGTERM);
  // Signal 0 sends nothing and only tests whether the process exists. Waiting for it to go keeps
  // the daemon from working in the folder while that is removed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kill(daemon, 0) != 0; }, 5000));  // it removes its socket going
  std::error_code ec;
  // The overload with an error code does not throw, so a failed clean-up does not fail the test.
  std::filesystem::remove_all(folder, ec);
}

TEST_F(GuiApplicationTest, ShowWindowShowsTheHiddenWindow) {
  ASSERT_TRUE(app->buildInterface());
  EXPECT_FALSE(app->window()->isVisible());
  app->showWindow();
  EXPECT_TRUE(app->window()->isVisible());
}

// Quits on the third tick, as a console signal would.
int g_runs = 0;
// Counts before it compares: calls one and two return 0, the third asks for the exit, and g_runs
// ends at 3.
u32 exit_on_third(applogic_t&, s64, timeunit_t) { return ++g_runs >= 3 ? u32(LOGICUPDATE_ExitRequested) : 0u; }

TEST_F(GuiApplicationTest, RunShowsOrHidesTheWindowAndEndsWithZeroOnASignal) {
  struct runcase_t {
    bool tray;
    bool start_minimised;
    const char* flag;
    bool visible;  // at start
    bool minimised;
  };
  // With a tray, starting minimised hides the window behind the tray icon; without
  // one it is iconified instead: hidden, nothing could bring it back.
  const runcase_t cases[] = {
      {false, false, nullptr, true, false},      {false, true, nullptr, true, true},
      {false, false, "--minimised", true, true}, {true, false, nullptr, true, false},
      {true, true, nullptr, false, false},       {true, false, "--minimised", false, false},
  };
  for (const runcase_t& c : cases) {
    const std::string name = std::string(c.tray ? "tray " : "no tray ") + (c.start_minimised ? "startMinimised " : "") +
                             (c.flag ? c.flag : "");
    tray_set_available(c.tray ? tray_present : tray_absent);
    // Qt allows one application object at a time, so the old one must go before the next is made.
    // The tray state is set first, so the new object meets it from its construction on.
    delete app;
    // QApplication keeps references to argc and argv for its whole life, which is longer than this
    // loop's body, hence static storage.
    static int argc = 1;
    static char name_arg[] = "zupexmora_gui_tests";
    static char* argv[] = {name_arg, nullptr};
    app = new GUIApplication(argc, argv, logic());
    app->setTickFunction(exit_on_third);
    options().startMinimised = c.start_minimised;
    ASSERT_TRUE(c.flag ? parse_args({c.flag}) : parse_args({}));
    g_runs = 0;
    int started = 0;
    bool visible_at_start = false, minimised_at_start = false, tray_at_start = false;
    // The state is copied while the run starts, because run() tears the interface down and
    // window() is null once it returns.
    QObject::connect(app, &GUIApplication::appStart, [&] {
      ++started;
      visible_at_start = app->window()->isVisible();
      minimised_at_start = app->window()->isMinimized();
      tray_at_start = app->trayIcon() && app->trayIcon()->isVisible();
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(tray_at_start, c.tray) << name;
    EXPECT_EQ(visible_at_start, c.visible) << name;
    EXPECT_EQ(minimised_at_start, c.minimised) << name;
    EXPECT_EQ(g_runs, 3);
    // The shutdown ran: the interface is gone and the layout kept.
    EXPECT_EQ(app->window(), nullptr);
    EXPECT_EQ(app->warningDialog(), nullptr);
    EXPECT_FALSE(app->tickTimer().isActive());
    EXPECT_TRUE(QSettings().contains("windowState"));
    EXPECT_FALSE(app->quitOnLastWindowClosed());
    // The layout this case saved would otherwise be there for the next one, and its check for
    // windowState would pass without any saving.
    QSettings().clear();
  }
  parse_args({});
}

// With a tray, the round a user makes: the window starts hidden behind the tray
// icon, the tray's "Show Window" brings it, closing it hides it again while the
// program goes on ticking, and the tray's "Exit" ends the run with 0.
GUIApplication* g_tray_app = nullptr;
// The window's state at the start of each tick, before that tick acts, so each entry shows the
// effect of the action before it.
std::vector<std::string> g_tray_seen;
u32 tray_round(applogic_t&, s64, timeunit_t) {
  MainWindow* w = g_tray_app->window();
  QSystemTrayIcon* tray = g_tray_app->trayIcon();
  // Ends the run when a piece is missing, so the test fails on its expectations and does not hang.
  if (!w || !tray || !tray->contextMenu()) return LOGICUPDATE_ExitRequested;
  auto entry = [&](const char* text) {
    for (QAction* a : tray->contextMenu()->actions())
      if (a->text() == text) a->trigger();
  };
  g_tray_seen.push_back(w->isVisible() ? "shown" : "hidden");
  // Tick 1 sees "hidden" and shows the window, tick 2 sees "shown" and closes it, tick 3 sees
  // "hidden" and exits. A fourth tick would make g_runs 4 and fail the test.
  switch (++g_runs) {
    case 1:
      entry("Show Window");
      break;
    case 2:
      w->close();
      break;
    case 3:
      entry("Exit");
      break;
    default:
      return LOGICUPDATE_ExitRequested;  // "Exit" did not end it
  }
  return 0;
}

TEST_F(GuiApplicationTest, WithATrayTheWindowStartsHiddenComesBackAndACloseHidesIt) {
  tray_set_available(tray_present);
  options().startMinimised = true;
  app->setTickFunction(tray_round);
  g_tray_app = app;
  g_tray_seen.clear();
  g_runs = 0;
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(g_tray_seen, (std::vector<std::string>{"hidden", "shown", "hidden"}));
  EXPECT_EQ(g_runs, 3);
  options().startMinimised = false;
}

// A second start of the program, as its entry asks, while this one runs: the
// iconified window comes back. Ends at once when it does, else after 300 ticks.
int g_raise_ticks = 0;
bool g_raised = false;
GUIApplication* g_raised_app = nullptr;
// Started inside the tick but joined by the test after run(); a std::thread still joinable when
// destroyed would end the program.
std::thread g_second_start;
u32 start_again_then_watch(applogic_t&, s64, timeunit_t) {
  // Only the first tick asks, and from another thread, so the ticks that should bring the window
  // back go on meanwhile.
  if (++g_raise_ticks == 1) g_second_start = std::thread([] { instance_ask_raise(); });
  MainWindow* w = g_raised_app->window();
  g_raised = w && w->isVisible() && !w->isMinimized();
  return g_raised || g_raise_ticks >= 300 ? u32(LOGICUPDATE_ExitRequested) : 0u;
}

TEST_F(GuiApplicationTest, ASecondStartBringsTheRunningWindowForward) {
  // Must come before run(); instance_release() at the end gives the lock back.
  ASSERT_FALSE(check_single_instance()) << "this copy holds the lock, as the program's entry takes it";
  options().startMinimised = true;
  app->setTickFunction(start_again_then_watch);
  g_raise_ticks = 0;
  g_raised_app = app;
  g_raised = false;
  bool iconified_at_start = false;
  QObject::connect(app, &GUIApplication::appStart, [&] { iconified_at_start = app->window()->isMinimized(); });
  EXPECT_EQ(app->run(), 0);
  if (g_second_start.joinable()) g_second_start.join();
  // Without this the test could pass on a window that was never iconified.
  EXPECT_TRUE(iconified_at_start);
  EXPECT_TRUE(g_raised) << "after " << g_raise_ticks << " ticks";
  EXPECT_LT(g_raise_ticks, 300);
  instance_release();
  options().startMinimised = false;
}

}  // namespace
}  // namespace zu::test

#include "gui_application_tests.moc"
