// The windowed application's tick, its change signals, the camera-lost warning and
// the wheel over combo boxes.
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "gui/dialog/dialog_warning.h"
#include "gui_support.h"

namespace zu::test {
namespace {

struct tickcall_t {
  s64 budget;
  timeunit_t unit;
};
std::vector<tickcall_t> g_ticks;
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
    app->setTickFunction(fake_tick);
    app->setBeeper(count_beep);
  }

  // Every signal of the tick, by name, in the order it came.
  std::vector<std::string> record(u32 bits) {
    std::vector<std::string> order;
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
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    return order;
  }
};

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
  const std::vector<std::string> all = record(0xFFFFu & ~u32(LOGICUPDATE_ExitRequested));
  const std::vector<std::string> expected = {"options", "numbering", "network",  "cameras", "nodes",
                                             "bandwidth", "transfers", "tickBegin", "tick",    "tickEnd"};
  EXPECT_EQ(all, expected);
  EXPECT_EQ(record(0), (std::vector<std::string>{"tickBegin", "tick", "tickEnd"}));
  EXPECT_EQ(record(LOGICUPDATE_BandwidthChanged | LOGICUPDATE_NodesChanged),
            (std::vector<std::string>{"nodes", "bandwidth", "tickBegin", "tick", "tickEnd"}));
}

TEST_F(GuiApplicationTest, AnExitTickQuitsAndSignalsNothing) {
  EXPECT_TRUE(record(0xFFFFu).empty());
  EXPECT_EQ(g_beeps, 0);
}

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
    app->warningDialog()->hide();
    options().showCameraLostPopup = c.popup;
    ASSERT_TRUE(c.flag ? parse_args({c.flag}) : parse_args({}));
    g_beeps = 0;
    record(LOGICUPDATE_CameraLost);
    EXPECT_EQ(g_beeps, 1) << c.popup << " " << (c.flag ? c.flag : "");
    EXPECT_EQ(app->warningDialog()->isVisible(), c.shown) << c.popup << " " << (c.flag ? c.flag : "");
    EXPECT_EQ(app->warningDialog()->beepTimer().isActive(), c.shown);
  }
  parse_args({});
}

TEST_F(GuiApplicationTest, WheelOverAComboBoxScrollsThePanelAndKeepsTheValue) {
  app->installEventFilter(app);
  QScrollArea area;
  area.resize(200, 100);
  QWidget* content = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(content);
  QComboBox* combo = new QComboBox;
  combo->addItems({"f/2.8", "f/4", "f/5.6"});
  layout->addWidget(combo);
  layout->addSpacing(2000);
  area.setWidget(content);
  area.show();
  ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
  const QPoint at = combo->rect().center();
  QWheelEvent wheel(QPointF(at), QPointF(combo->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);  // as from the mouse: Qt offers it to the parents
  app->notify(combo, &wheel);  // not sendEvent, which would make it non-spontaneous
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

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

}  // namespace
}  // namespace zu::test
