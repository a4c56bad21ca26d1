#include "gui/widget/widget_statusbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "zu/app/app_context.h"
#include "zu/grid/grid.h"

namespace zu {

QString statusbar_text(bool busy, s32 connected, s32 available, s32 lost) {
  if (busy) return QStringLiteral("Busy");
  s32 total = available + lost;
  if (connected == total) return QStringLiteral("%1 ready").arg(total);
  return QStringLiteral("%1 of %2 ready").arg(connected).arg(total);
}

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StatusBarWidget"));
  setWindowTitle(QStringLiteral("Form"));
  resize(783, 22);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  auto* layout = new QHBoxLayout(this);
  layout->setObjectName(QStringLiteral("horizontalLayout"));
  layout->setSpacing(6);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->setContentsMargins(9, 0, 9, 0);
  m_labelStatusText = new QLabel(QStringLiteral("Ready"), this);
  m_labelStatusText->setObjectName(QStringLiteral("labelStatusText"));
  m_labelStatusText->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  m_labelStatusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_progressTransfers = new QProgressBar(this);
  m_progressTransfers->setObjectName(QStringLiteral("progressTransfers"));
  m_progressTransfers->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_progressTransfers->setRange(0, 100);
  m_progressTransfers->setValue(100);
  m_progressTransfers->setTextVisible(true);
  m_progressTransfers->setFormat(QStringLiteral("%m transfers"));
  m_buttonCancelTransfers = new QPushButton(QStringLiteral("Cancel"), this);
  m_buttonCancelTransfers->setObjectName(QStringLiteral("buttonCancelTransfers"));
  m_buttonCancelTransfers->setToolTip(QStringLiteral("Cancel network transfers for any pending photos"));
  m_buttonStatusIcon = new QToolButton(this);
  m_buttonStatusIcon->setObjectName(QStringLiteral("buttonStatusIcon"));
  m_buttonBusyIcon = new QToolButton(this);
  m_buttonBusyIcon->setObjectName(QStringLiteral("buttonBusyIcon"));
  m_buttonCameraIcon = new QToolButton(this);
  m_buttonCameraIcon->setObjectName(QStringLiteral("buttonCameraIcon"));
  m_buttonCameraIcon->setToolTip(QStringLiteral("Take a photo"));
  for (QWidget* w : {static_cast<QWidget*>(m_labelStatusText), static_cast<QWidget*>(m_progressTransfers),
                     static_cast<QWidget*>(m_buttonCancelTransfers), static_cast<QWidget*>(m_buttonStatusIcon),
                     static_cast<QWidget*>(m_buttonBusyIcon), static_cast<QWidget*>(m_buttonCameraIcon)})
    layout->addWidget(w);
  m_progressTransfers->hide();
  m_buttonCancelTransfers->hide();
  m_buttonBusyIcon->hide();
  m_buttonStatusIcon->show();

  // Without the windowed application (tests of the strip alone) nothing drives it.
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::tick, this, &StatusBarWidget::updateStatus);
    connect(app, &GUIApplication::transfersChanged, this, &StatusBarWidget::updateTransfers);
    if (Actions* actions = app->actions()) {
      connect(m_buttonCameraIcon, &QToolButton::clicked, actions, &Actions::cameraShoot);
      connect(m_buttonCancelTransfers, &QPushButton::clicked, actions, &Actions::photoCancelTransfers);
    }
  }
}

void StatusBarWidget::updateStatus() {
  grid_t& grid = app_grid();
  const gridstats_t* stats = grid_stats(grid);
  bool busy = msgnode_has_outstanding(grid.node_grid);
  // The busy state is compared too: a busy grid whose replies arrived shows its
  // counts again even when they did not change.
  if (busy == m_busy && stats->cameras_connected == m_connected && stats->cameras_available == m_available &&
      stats->cameras_lost == m_lost)
    return;
  m_busy = busy;
  m_connected = stats->cameras_connected;
  m_available = stats->cameras_available;
  m_lost = stats->cameras_lost;
  m_labelStatusText->setText(statusbar_text(busy, m_connected, m_available, m_lost));
  m_buttonStatusIcon->setVisible(!busy);
  m_buttonBusyIcon->setVisible(busy);
}

void StatusBarWidget::updateTransfers() {
  const gridstats_t* stats = grid_stats(app_grid());
  bool pending = stats->transfers_queued != 0;
  if (pending) {
    m_progressTransfers->setFormat(QStringLiteral("%1 transfers").arg(stats->transfers_queued));
    m_progressTransfers->setValue(qBound(0, int(stats->transfer_progress), 100));
  }
  m_progressTransfers->setVisible(pending);
  m_buttonCancelTransfers->setVisible(pending);
}

}  // namespace zu
