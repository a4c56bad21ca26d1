/*
 * Sets up the form and leaves the two-step confirmation to the base class.
 */
#include "gui/dialog/dialog_format.h"

#include "ui_dialog_format.h"

namespace zu {

FormatDialog::FormatDialog()
    : ConfirmDialog("Format memory card", "Please confirm you really want to format affected memory cards."),
      m_ui(new Ui::FormatDialog) {
  m_ui->setupUi(this);
  // The form has to exist by now, as arm() connects its buttons at once.
  arm(m_ui->checkConfirmation, m_ui->buttonFormat, m_ui->buttonCancel);
}

FormatDialog::~FormatDialog() { delete m_ui; }

}  // namespace zu
