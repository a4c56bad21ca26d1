#include "gui/widget/widget_log.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidgetAction>
#include <algorithm>

#include "gui/gui_application.h"
#include "ui_widget_log.h"
#include "zu/app/app_context.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

constexpr int LOGWIDGET_PauseReserve = 1048576;

struct logcheck_t {
  u32 category;
  const char* text;
};
constexpr logcheck_t kCategories[] = {
    {LOGCATEGORY_App, "App"},         {LOGCATEGORY_Camera, "Camera"},   {LOGCATEGORY_Database, "Database"},
    {LOGCATEGORY_Font, "Font"},       {LOGCATEGORY_General, "General"}, {LOGCATEGORY_Graphics, "Graphics"},
    {LOGCATEGORY_Image, "Image"},     {LOGCATEGORY_Message, "Message"}, {LOGCATEGORY_Network, "Network"},
    {LOGCATEGORY_Script, "Script"},
};
constexpr u32 kLevels[] = {LOGLEVEL_Info, LOGLEVEL_Verbose, LOGLEVEL_Trace};

}  // namespace

LogWidget::LogWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::LogWidget) {
  if (!GUIApplication::running()) assert_failed(ZU_STR("app != nullptr"));
  qRegisterMetaType<logwidgetdata_t>("logwidgetdata_t");
  m_ui->setupUi(this);
  m_ui->checkPause->setChecked(false);
  m_ui->spinLineHistory->setKeyboardTracking(false);
  // The line history is kept by `append`, not by the document's own maximum.
  m_ui->spinLineHistory->setValue(app_options().lineHistory);
  auto* menu = new QMenu(this);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(buildLevelMenu());
  menu->addAction(action);
  m_ui->buttonLogLevels->setMenu(menu);
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::tick, this, &LogWidget::consumeLog);
    connect(m_ui->buttonBrowse, &QPushButton::clicked, app, &GUIApplication::locateLog);
  }
  connect(m_ui->spinLineHistory, qOverload<int>(&QSpinBox::valueChanged), this, &LogWidget::updateLineHistory);
  connect(m_ui->checkPause, &QCheckBox::toggled, this, &LogWidget::checkPauseBuffer);
}

LogWidget::~LogWidget() { delete m_ui; }

QWidget* LogWidget::buildLevelMenu() {
  auto* holder = new QWidget(this);
  auto* row = new QHBoxLayout(holder);
  for (u32 level : kLevels) {
    auto* box = new QGroupBox(QString::fromUtf8(string_cstr(loglevel_name(level))), holder);
    auto* column = new QVBoxLayout(box);
    for (const logcheck_t& c : kCategories) {
      auto* check = new QCheckBox(QString::fromLatin1(c.text), box);
      check->setChecked(log_is_enabled(level, c.category));
      check->setProperty("loglevel", QVariant::fromValue(logwidgetdata_t{level, c.category}));
      connect(check, &QCheckBox::toggled, this, &LogWidget::enableLog);
      column->addWidget(check);
    }
    row->addWidget(box);
  }
  return holder;
}

// Appends lines, each with its line end, then drops the oldest beyond the line
// history. The document could keep that count itself, but it drops lines by
// walking a cursor across them, laying out each one, after every insertion: a
// full view would pay for two lines per line shown. Dropped as one selection they
// cost only their removal. Dropping after inserting also keeps the document's
// two large copies apart: compacting its text, which follows a removal, and
// growing its text buffer, which the next insertion does.
void LogWidget::append(const QByteArray& text) {
  const int history = app_options().lineHistory;
  // Lines that would leave again at once are not inserted.
  int from = 0;
  for (int skip = history > 0 ? int(text.count('\n')) - (history - 1) : 0; skip > 0; --skip) {
    const int end = text.indexOf('\n', from);
    if (end < 0) break;
    from = end + 1;
  }
  if (from >= text.size()) return;
  QTextCursor cursor = m_ui->textLog->textCursor();
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QString::fromUtf8(text.constData() + from, text.size() - from));
  cursor.endEditBlock();
  logwidget_trim(*m_ui->textLog->document(), history);
  m_ui->textLog->setTextCursor(cursor);
}

namespace {

// The channel's bytes from `from` to `to` in its ring.
u64 ring_distance(const channel_t& channel, u64 from, u64 to) {
  const u64 ring = channel_ring_bytes(channel);
  return ring == 0 ? 0 : (to + ring - from) % ring;
}

}  // namespace

void logwidget_trim(QTextDocument& doc, int maxBlocks) {
  if (maxBlocks <= 0) return;  // no limit, as for the document's own maximum
  const QTextBlock keep = doc.findBlockByNumber(doc.blockCount() - maxBlocks);
  if (!keep.isValid() || keep.position() == 0) return;
  // Inside an edit block the cursor lays nothing out while it is placed.
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.endEditBlock();
}

bool logwidget_lines_for_tick(s64 elapsedUs, s64 budgetUs, s64 insertUsPerLine, int lines) {
  if (lines >= LOGWIDGET_MaxLinesPerTick) return false;
  if (lines == 0) return true;  // every tick shows at least one line, so the view never stops
  return elapsedUs + (lines + 1) * insertUsPerLine < budgetUs;
}

void LogWidget::consumeLog() {
  const int history = app_options().lineHistory;
  const bool paused = m_ui->checkPause->isChecked();
  channel_t& channel = log_channel();
  timer_t budget;
  timer_init(budget);
  timer_start(budget, LOGWIDGET_TickBudgetMs, TIMEUNIT_Milliseconds);
  const s64 budgetUs = LOGWIDGET_TickBudgetMs * 1000;
  const u64 startPos = channel_get_pos(channel);
  const u64 startRing = channel_ring_bytes(channel);
  QByteArray shown;
  int lines = 0;
  const void* data = nullptr;
  u64 size = 0;
  // The 5 ms pay for reading and for showing the lines, which costs more once
  // the view is full and drops a line for each one it shows: the share is cut
  // short by what that kind of insertion cost per line lately.
  const bool full = m_ui->textLog->document()->blockCount() >= history;
  const s64 insertCost = paused ? 0 : m_insertUsPerLine[full];
  while (timer_update(budget) &&
         logwidget_lines_for_tick(timer_elapsed(budget, TIMEUNIT_Microseconds), budgetUs, insertCost, lines) &&
         channel_read(channel, data, size)) {
    // A record is one formatted line with its line end, then a NUL.
    const char* text = static_cast<const char*>(data);
    const int length = int(size > 0 && text[size - 1] == '\0' ? size - 1 : size);
    if (paused) {
      if (m_pauseBuffer.isEmpty()) {
        m_pausedLines = 0;
        m_pauseBuffer.reserve(LOGWIDGET_PauseReserve);
      }
      if (m_pausedLines < history) {
        m_pausedLines++;
        m_pauseBuffer.append(text, length);
      }
    } else {
      shown.append(text, length);
    }
    channel_read_release(channel);
    lines++;
  }
  // A ring the reads resized has moved its positions: the sizes of this tick's
  // records cannot be told then.
  if (lines > 0 && channel_ring_bytes(channel) == startRing) {
    const u64 recordBytes = ring_distance(channel, startPos, channel_get_pos(channel)) / u64(lines);
    if (recordBytes > 0) m_recordBytes = recordBytes;
  }
  timer_stop(budget);
  if (!shown.isEmpty()) {
    // Timed on its own: the share's countdown stops counting once it runs out.
    timer_t insertion;
    timer_init(insertion);
    timer_start(insertion, 1, TIMEUNIT_Seconds);
    append(shown);
    const s64 perLine = timer_elapsed(insertion, TIMEUNIT_Microseconds) / lines;
    timer_stop(insertion);
    // A dearer insertion counts at once, a cheaper one slowly: one long tick too many.
    s64& cost = m_insertUsPerLine[full];
    cost = perLine > cost ? perLine : (3 * cost + perLine) / 4;
  }
  showWaiting(channel_not_empty(channel) ? ring_distance(channel, channel_get_pos(channel), channel_put_pos(channel)) : 0);
}

void LogWidget::showWaiting(u64 bytes) {
  // The channel knows bytes, not lines; the records just read give their size.
  m_waitingLines = bytes == 0 ? 0 : (bytes + m_recordBytes - 1) / m_recordBytes;
  const QString text = m_waitingLines == 0 ? QString() : QStringLiteral("%1 lines waiting").arg(m_waitingLines);
  if (m_ui->labelWaiting->text() != text) m_ui->labelWaiting->setText(text);
}

void LogWidget::checkPauseBuffer(bool paused) {
  if (paused || m_pauseBuffer.isEmpty()) return;
  append(m_pauseBuffer);
  m_pauseBuffer.clear();
  m_pauseBuffer.squeeze();
  m_pausedLines = 0;
}

void LogWidget::updateLineHistory(int lines) {
  app_options().lineHistory = lines;
  logwidget_trim(*m_ui->textLog->document(), lines);
}

void LogWidget::enableLog(bool enable) {
  const QObject* from = sender();
  if (!from) return;
  QVariant v = from->property("loglevel");
  if (!v.isValid()) return;
  if (v.userType() != qMetaTypeId<logwidgetdata_t>() && !v.convert(qMetaTypeId<logwidgetdata_t>())) return;
  const logwidgetdata_t d = v.value<logwidgetdata_t>();
  log_set_enabled(d.level, d.category, enable);
}

}  // namespace zu
