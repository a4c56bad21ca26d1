/*
 * Runs a repeating timer from show until the dialog closes or is hidden, and carries the checkbox
 * to and from the options.
 */
#include "gui/dialog/dialog_warning.h"

#include "gui/gui_application.h"
#include "ui_dialog_warning.h"
#include "zu/app/app_context.h"
#include "zu/core/core_log.h"

namespace zu {

WarningDialog::WarningDialog(QWidget* parent) : Dialog(parent, "Warning"), m_ui(new Ui::WarningDialog) {
  m_ui->setupUi(this);
  connect(m_ui->button_Close, &QPushButton::clicked, this, &WarningDialog::accept);
  GUIApplication* app = GUIApplication::running();
  if (zu_ASSERT(app != nullptr))
    connect(&m_timer, &QTimer::timeout, app, &GUIApplication::playCameraLostSound);
}

WarningDialog::~WarningDialog() { delete m_ui; }

void WarningDialog::show() {
  // The box says "disable" and the option says "show", so the value is inverted here and again in
  // accept.
  m_ui->check_DisablePopup->setChecked(!app_options().showCameraLostPopup);
  m_timer.start(kBeepIntervalMs);  // a further loss restarts it
  QWidget::show();
}

// Stores the choice before closing; reject closes without this step.
void WarningDialog::accept() {
  app_options().showCameraLostPopup = !m_ui->check_DisablePopup->isChecked();
  m_timer.stop();
  QDialog::accept();
}

// However it goes away (shutdown included), a hidden dialog stops beeping.
void WarningDialog::hideEvent(QHideEvent* event) {
  // Stopping a timer that accept or reject has already stopped does nothing.
  m_timer.stop();
  Dialog::hideEvent(event);
}

void WarningDialog::reject() {
  m_timer.stop();
  QDialog::reject();
}

}  // namespace zu
