#pragma once
// The log dock: the lines the core log writes to its log channel, appended to a
// read-only view. The main thread is the channel's single reader; each tick takes
// a bounded share of the waiting lines, so a flood never stalls the window, and
// shows how much is still waiting. Pausing holds up to the line history aside.
#include <QByteArray>
#include <QWidget>

#include "zu/core/core_types.h"

class QTextDocument;

namespace Ui {
class LogWidget;
}

namespace zu {

struct logwidgetdata_t {
  u32 level;
  u32 category;
};

// At most this many lines, and at most this long (reading and showing them), go
// to the view per tick.
constexpr int LOGWIDGET_MaxLinesPerTick = 256;
constexpr s64 LOGWIDGET_TickBudgetMs = 5;

// Whether a tick that has spent `elapsedUs` of `budgetUs` on `lines` lines reads
// one more, when showing a line costs `insertUsPerLine`.
bool logwidget_lines_for_tick(s64 elapsedUs, s64 budgetUs, s64 insertUsPerLine, int lines);

// Removes the document's oldest blocks (lines) beyond `maxBlocks` in one edit,
// laying none of them out. The view keeps its line history with this rather
// than with the document's own maximum (see LogWidget::append).
void logwidget_trim(QTextDocument& doc, int maxBlocks);

class LogWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LogWidget(QWidget* parent = nullptr);
  ~LogWidget() override;

  int pausedLines() const { return m_pausedLines; }
  // The lines left in the log channel after the last tick (from their size).
  u64 waitingLines() const { return m_waitingLines; }

 public Q_SLOTS:
  void consumeLog();
  void updateLineHistory(int lines);
  void enableLog(bool enable);
  void checkPauseBuffer(bool paused);

 private:
  QWidget* buildLevelMenu();
  void append(const QByteArray& text);
  void showWaiting(u64 bytes);

  Ui::LogWidget* m_ui;
  int m_pausedLines = 0;
  QByteArray m_pauseBuffer;
  // What showing one line cost lately, while the view grows and once it is full.
  s64 m_insertUsPerLine[2] = {10, 40};
  u64 m_recordBytes = 96;      // a record's size in the channel, from the last tick
  u64 m_waitingLines = 0;
};

}  // namespace zu

Q_DECLARE_METATYPE(zu::logwidgetdata_t)
