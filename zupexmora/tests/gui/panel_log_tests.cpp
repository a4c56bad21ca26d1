// The log dock as the log channel's reader: a bounded share per tick under a
// flood, pause and resume, the line history and the level switches.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <algorithm>
#include <ctime>

#include "gui/widget/widget_log.h"
#include "gui_support.h"

namespace zu::test {
namespace {

class LogWidgetTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    drain();
  }
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }
  static void drain() {
    const void* data;
    u64 size;
    while (channel_read(log_channel(), data, size)) channel_read_release(log_channel());
  }
  // The view's lines that carry the marker, without their prefix.
  static QStringList lines(LogWidget& w, const QString& marker) {
    QStringList out;
    const QStringList all = w.findChild<QPlainTextEdit*>(QStringLiteral("textLog"))->toPlainText().split('\n');
    for (const QString& l : all)
      if (l.contains(marker)) out << l.mid(l.indexOf(marker));
    return out;
  }
  void tick_until_drained(int max_ticks = 1000) {
    for (int i = 0; i < max_ticks && channel_not_empty(log_channel()); ++i) Q_EMIT app->tick();
  }
};

// The main thread's own time: a loaded machine may hold the thread off for longer
// than a tick, which is not time the view spent.
s64 thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return s64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

TEST_F(LogWidgetTest, AFloodIsShownOverSeveralShortTicksInOrder) {
  options().lineHistory = 4000;
  LogWidget w;
  QPlainTextEdit* text = w.findChild<QPlainTextEdit*>(QStringLiteral("textLog"));
  auto* waiting = w.findChild<QLabel*>(QStringLiteral("labelWaiting"));
  // The view's first line loads its font once; that is no part of a flood.
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "warm up");
  tick_until_drained();
  std::vector<s64> ticks;
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 1000; ++i) log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "flood %d", round * 1000 + i);
    int this_round = 0;
    while (channel_not_empty(log_channel())) {
      const int before = round == 0 && this_round == 0 ? lines(w, QStringLiteral("flood ")).size() : 0;
      const s64 start = thread_cpu_us();
      Q_EMIT app->tick();
      ticks.push_back(thread_cpu_us() - start);
      ASSERT_LT(++this_round, 1000) << "the view stopped taking lines";
      if (round == 0 && this_round == 1) {
        // The lines not shown yet are counted, within a line's size of digits.
        const u64 left = u64(1000 - (lines(w, QStringLiteral("flood ")).size() - before));
        EXPECT_NEAR(double(w.waitingLines()), double(left), left * 0.05) << waiting->text().toStdString();
        EXPECT_EQ(waiting->text(), QStringLiteral("%1 lines waiting").arg(w.waitingLines()));
      }
    }
    EXPECT_GT(this_round, 1) << "a thousand lines wait for several ticks";
  }
  // The share of a tick is 5 ms. Now and then the view's document compacts its
  // text, a copy of the whole history that the sanitizers' allocator makes in
  // fresh pages (a few hundred faults), and it recycles its quarantine in
  // whichever call allocates: either can pass 16 ms, so a few such ticks are
  // allowed.
  std::sort(ticks.begin(), ticks.end());
  const size_t over = size_t(ticks.end() - std::upper_bound(ticks.begin(), ticks.end(), s64(16000)));
  EXPECT_LT(ticks[ticks.size() / 2], 8000) << "microseconds, the median of " << ticks.size() << " ticks";
  EXPECT_LE(over, ticks.size() / 10) << "ticks over 16 ms";
  EXPECT_EQ(w.waitingLines(), 0u);
  EXPECT_TRUE(waiting->text().isEmpty());
  EXPECT_LE(text->document()->blockCount(), 4000);
  const QStringList shown = lines(w, QStringLiteral("flood "));
  ASSERT_GT(shown.size(), 3900);
  for (int i = 0; i < shown.size(); ++i)
    ASSERT_EQ(shown[i], QStringLiteral("flood %1").arg(100000 - shown.size() + i)) << "newest lines, in order";
}

// Counts the lines the view's document lays out.
class CountingLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
  QRectF blockBoundingRect(const QTextBlock& block) const override {
    laid_out++;
    return QPlainTextDocumentLayout::blockBoundingRect(block);
  }
  mutable int laid_out = 0;
};

TEST_F(LogWidgetTest, DroppingTheOldestLinesLaysNoneOfThemOut) {
  options().lineHistory = 100;
  LogWidget w;
  QPlainTextEdit* text = w.findChild<QPlainTextEdit*>(QStringLiteral("textLog"));
  QTextDocument doc;
  auto* layout = new CountingLayout(&doc);
  doc.setDocumentLayout(layout);
  text->setDocument(&doc);
  int ticks = 0;
  for (int i = 0; i < 5000; ++i) log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "drop %d", i);
  for (; ticks < 1000 && channel_not_empty(log_channel()); ++ticks) Q_EMIT app->tick();
  // A cursor walked across the 4,900 dropped lines would lay out each one; the
  // view lays out only around its own cursor, a few blocks a tick however many
  // lines it shows.
  EXPECT_LE(layout->laid_out, 10 * ticks) << ticks << " ticks";
  EXPECT_EQ(doc.blockCount(), 100);
  EXPECT_EQ(lines(w, "drop").front(), "drop 4901");
  EXPECT_EQ(lines(w, "drop").back(), "drop 4999");
  // Lowering the history drops lines the same way.
  layout->laid_out = 0;
  w.findChild<QSpinBox*>(QStringLiteral("spinLineHistory"))->setValue(10);
  EXPECT_EQ(layout->laid_out, 0);
  EXPECT_EQ(lines(w, "drop"), (QStringList{"drop 4991", "drop 4992", "drop 4993", "drop 4994", "drop 4995",
                                           "drop 4996", "drop 4997", "drop 4998", "drop 4999"}));
  text->setDocument(nullptr);
}

TEST(LogWidgetRules, ATickReadsWhileItsShareLastsAndAtLeastOneLine) {
  struct {
    s64 elapsed, cost;
    int lines;
    bool more;
  } const cases[] = {
      {0, 0, 0, true},        {9000, 500, 0, true},   // the first line always
      {1000, 10, 100, true},  {1000, 40, 100, false},  // 1000 + 101 x 40 passes 5000
      {4000, 0, 10, true},    {0, 0, LOGWIDGET_MaxLinesPerTick, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(logwidget_lines_for_tick(c.elapsed, 5000, c.cost, c.lines), c.more) << c.elapsed << " " << c.cost << " " << c.lines;
}

TEST_F(LogWidgetTest, PauseKeepsTheFirstLinesAndResumeAppendsThem) {
  options().lineHistory = 3;
  LogWidget w;
  auto* pause = w.findChild<QCheckBox*>(QStringLiteral("checkPause"));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "mark before");
  tick_until_drained();
  pause->setChecked(true);
  for (int i = 0; i < 5; ++i) log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "mark paused %d", i);
  tick_until_drained();
  EXPECT_EQ(lines(w, "mark"), QStringList{"mark before"}) << "the view does not change while paused";
  EXPECT_EQ(w.pausedLines(), 3);
  w.findChild<QSpinBox*>(QStringLiteral("spinLineHistory"))->setValue(100);
  pause->setChecked(false);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "mark live");
  tick_until_drained();
  // The first three paused lines were kept; each line is on its own.
  EXPECT_EQ(lines(w, "mark"), (QStringList{"mark before", "mark paused 0", "mark paused 1", "mark paused 2", "mark live"}));
  // Resuming with nothing held changes nothing; Clear empties the view only.
  pause->setChecked(true);
  pause->setChecked(false);
  EXPECT_EQ(lines(w, "mark").size(), 5);
  w.findChild<QPushButton*>(QStringLiteral("buttonClear"))->click();
  EXPECT_TRUE(lines(w, "mark").isEmpty());
}

TEST_F(LogWidgetTest, LineHistoryCutsTheViewAndIsKeptInTheOptions) {
  options().lineHistory = 4000;
  LogWidget w;
  for (int i = 0; i < 300; ++i) log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "hist %d", i);
  tick_until_drained();
  auto* spin = w.findChild<QSpinBox*>(QStringLiteral("spinLineHistory"));
  EXPECT_EQ(spin->value(), 4000);
  spin->setValue(100);
  EXPECT_EQ(options().lineHistory, 100);
  const QStringList shown = lines(w, "hist");
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_LE(shown.size(), 100);
  EXPECT_EQ(shown.back(), "hist 299");
}

TEST_F(LogWidgetTest, LevelSwitchesTurnCategoriesOffAtTheSource) {
  LogWidget w;
  QCheckBox* camera_info = nullptr;
  for (QGroupBox* box : w.findChildren<QGroupBox*>())
    if (box->title() == "Info")
      for (QCheckBox* c : box->findChildren<QCheckBox*>())
        if (c->text() == "Camera") camera_info = c;
  ASSERT_NE(camera_info, nullptr);
  const QStringList texts = {"App", "Camera", "Database", "Font", "General", "Graphics", "Image", "Message", "Network", "Script"};
  for (QGroupBox* box : w.findChildren<QGroupBox*>()) {
    QStringList got;
    for (QCheckBox* c : box->findChildren<QCheckBox*>()) got << c->text();
    EXPECT_EQ(got, texts) << box->title().toStdString();
  }
  ASSERT_TRUE(camera_info->isChecked());
  camera_info->setChecked(false);
  EXPECT_FALSE(log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera));
  EXPECT_TRUE(log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_App));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "level camera");
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "level app");
  tick_until_drained();
  EXPECT_EQ(lines(w, "level"), QStringList{"level app"});
  camera_info->setChecked(true);
  EXPECT_TRUE(log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera));
}

}  // namespace
}  // namespace zu::test
