#include "gui/widget/widget_statusbar.h"

#include <QTabBar>
#include <QTabWidget>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/widget/widget_elidedlabel.h"
#include "ui_widget_statusbar.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"
#include "zu/app/app_photofolder.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid.h"

namespace zu {

QString statusbar_text(bool busy, s32 connected, s32 available, s32 lost) {
  if (busy) return QStringLiteral("Busy");
  s32 total = available + lost;
  if (connected == total) return QStringLiteral("%1 ready").arg(total);
  return QStringLiteral("%1 of %2 ready").arg(connected).arg(total);
}

StatusBarWidget::StatusBarWidget(QWidget* parent)
    : QWidget(parent), m_probe(photofolder_probe), m_ui(new Ui::StatusBarWidget) {
  m_ui->setupUi(this);
  m_ui->labelFolderWarning->hide();
  m_ui->labelFolderWarning->setStyleSheet(QStringLiteral("color: #ffb347;"));
  m_ui->progressTransfers->setRange(0, 100);
  m_ui->progressTransfers->hide();
  m_ui->buttonCancelTransfers->hide();
  m_ui->buttonBusyIcon->hide();
  m_ui->buttonStatusIcon->show();

  // Without the windowed application (tests of the strip alone) nothing drives it.
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::tick, this, &StatusBarWidget::updateStatus);
    connect(app, &GUIApplication::transfersChanged, this, &StatusBarWidget::updateTransfers);
    // A photo on its way is about to be saved; a saved one may have gone to the
    // fallback folder, so it is asked again rather than taken as proof.
    connect(app, &GUIApplication::photoTaken, this, &StatusBarWidget::photoArrived);
    connect(app, &GUIApplication::photoSaved, this, &StatusBarWidget::photoArrived);
    if (Actions* actions = app->actions()) {
      connect(m_ui->buttonCameraIcon, &QToolButton::clicked, actions, &Actions::cameraShoot);
      connect(m_ui->buttonCancelTransfers, &QPushButton::clicked, actions, &Actions::photoCancelTransfers);
    }
  }
}

StatusBarWidget::~StatusBarWidget() { delete m_ui; }

// The tab widget gives its corner the width the corner asks for: no more than
// the tabs leave, so the folder's warning is elided instead of covering the tabs.
QSize StatusBarWidget::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  if (const auto* tabs = qobject_cast<const QTabWidget*>(parentWidget())) {
    const int room = tabs->width() - tabs->tabBar()->sizeHint().width();
    hint.setWidth(qMax(minimumSizeHint().width(), qMin(hint.width(), room)));
  }
  return hint;
}

void StatusBarWidget::updateStatus() {
  if (clock_ticks() >= m_nextFolderCheck) checkPhotoFolder();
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
  m_ui->labelStatusText->setText(statusbar_text(busy, m_connected, m_available, m_lost));
  m_ui->buttonStatusIcon->setVisible(!busy);
  m_ui->buttonBusyIcon->setVisible(busy);
}

void StatusBarWidget::checkPhotoFolder() {
  m_nextFolderCheck = clock_ticks() + kFolderCheckNs;
  const string_t& folder = path_string(app_options().photoPath);
  const s32 error = m_probe(folder);
  if (error == m_folderError) return;
  m_folderError = error;
  if (error) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "photos cannot be saved in: %s (%s)", string_cstr(folder),
               photofolder_reason(error));
    const QString text = QStringLiteral("Photos cannot be saved in %1: %2")
                             .arg(QString::fromUtf8(string_cstr(folder)), QString::fromUtf8(photofolder_reason(error)));
    m_ui->labelFolderWarning->setFullText(text);
  } else {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "photos can be saved again in: %s", string_cstr(folder));
  }
  m_ui->labelFolderWarning->setVisible(error != 0);
}

void StatusBarWidget::photoArrived() {
  if (m_folderError != 0 || clock_ticks() + kFolderCheckNs >= m_nextFolderCheck + kFolderBurstNs) checkPhotoFolder();
}

void StatusBarWidget::updateTransfers() {
  const gridstats_t* stats = grid_stats(app_grid());
  bool pending = stats->transfers_queued != 0;
  if (pending) {
    m_ui->progressTransfers->setFormat(QStringLiteral("%1 transfers").arg(stats->transfers_queued));
    m_ui->progressTransfers->setValue(qBound(0, int(stats->transfer_progress), 100));
  }
  m_ui->progressTransfers->setVisible(pending);
  m_ui->buttonCancelTransfers->setVisible(pending);
}

}  // namespace zu
