/*
 * Hosts one display panel in a window of its own, with the form supplying the full screen actions.
 * Those actions and the panel's own signal lead to the same slots. The panel lives from
 * construction until the first close, and m_display is null afterwards.
 */
#include "gui/dialog/dialog_display.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "gui/gui_application.h"
#include "gui/model/model_text.h"
#include "gui/widget/widget_display.h"
#include "ui_dialog_display.h"
#include "zu/app/app_info.h"
#include "zu/core/core_log.h"

namespace zu {

DisplayDialog::DisplayDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::DisplayDialog) {
  const appinfo_t* info = get_appinfo();
  m_ui->setupUi(this);
  // The identity record may be null here; the title then begins with an empty name and the icon is
  // left alone.
  setWindowTitle(QStringLiteral("%1 Display").arg(info ? qtext(info->display_name) : QString()));
  if (info) setWindowIcon(QIcon(qtext(info->icon_svg)));
  m_display = new DisplayWidget(this);
  setModal(false);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_display);
  // Qt delivers an action's shortcut only through a widget that holds the action, so both are
  // added to the window itself.
  addAction(m_ui->actionFullScreen);
  addAction(m_ui->actionExitFullScreen);
  connect(m_ui->actionFullScreen, &QAction::triggered, this, &DisplayDialog::toggleFullScreen);
  connect(m_ui->actionExitFullScreen, &QAction::triggered, this, &DisplayDialog::exitFullScreen);
  connect(m_display, &DisplayWidget::fullScreenToggled, this, &DisplayDialog::toggleFullScreen);
}

DisplayDialog::~DisplayDialog() { delete m_ui; }

// Also from a maximised window: Esc always brings back the normal size.
void DisplayDialog::exitFullScreen() { showNormal(); }

void DisplayDialog::toggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
    return;
  }
  showFullScreen();
  GUIApplication* app = GUIApplication::running();
  // The hint is sent only on entering full screen, and skipped when no application object is
  // running.
  if (zu_ASSERT(app != nullptr)) Q_EMIT app->statusMessage("Press ESC to exit full screen");
}

void DisplayDialog::handleResetLayout() {
  // The slot can still be called after closing, when the panel is gone.
  if (m_display) m_display->handleResetLayout();
}

// The panel goes first: it saves its scene layout and gives back its GPU view.
void DisplayDialog::closeEvent(QCloseEvent* event) {
  delete m_display;
  // Tells displayWidget() and handleResetLayout() that the panel is gone, and makes a second close
  // delete nothing.
  m_display = nullptr;
  QDialog::closeEvent(event);
}

}  // namespace zu
