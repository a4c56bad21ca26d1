#pragma once
// The status strip beside the main tabs: how many cameras are ready (or "Busy"
// while the grid awaits replies), the transfer bar with its Cancel button, and a
// button that shoots with the application's selection.
#include <QWidget>

#include "zu/core/core_types.h"

namespace Ui {
class StatusBarWidget;
}

namespace zu {

struct grid_t;

// "Busy", "%d ready" or "%d of %d ready"; absent cameras count nowhere.
QString statusbar_text(bool busy, s32 connected, s32 available, s32 lost);

class StatusBarWidget : public QWidget {
  Q_OBJECT

 public:
  explicit StatusBarWidget(QWidget* parent = nullptr);
  ~StatusBarWidget() override;

 public Q_SLOTS:
  void updateStatus();
  void updateTransfers();

 private:
  Ui::StatusBarWidget* m_ui;
  bool m_busy = false;
  s32 m_connected = -1;
  s32 m_available = -1;
  s32 m_lost = -1;
};

}  // namespace zu
