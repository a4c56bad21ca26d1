/*
 * Sets up the form and hands its controls to the base class, which runs the confirmation.
 */
#include "gui/dialog/dialog_clean.h"

#include "ui_dialog_clean.h"

namespace zu {

CleanDialog::CleanDialog()
    : ConfirmDialog("Clean photo downloads", "Please confirm you really want to clean affected nodes."),
      m_ui(new Ui::CleanDialog) {
  m_ui->setupUi(this);
  // Must follow setupUi, which creates these widgets.
  arm(m_ui->checkConfirmation, m_ui->buttonClean, m_ui->buttonCancel);
}

CleanDialog::~CleanDialog() { delete m_ui; }

}  // namespace zu
