/*
 * Turns a photo selection into an answer of two flags: whether to delete, and whether the files go
 * too. confirm() settles unusable selections and switched-off confirmations without opening the
 * dialog; otherwise it runs the base class's exec().
 */
#include "gui/dialog/dialog_delete.h"

#include "ui_dialog_delete.h"
#include "zu/app/app_context.h"

namespace zu {

DeleteDialog::DeleteDialog()
    : ConfirmDialog("Delete photos", "Please confirm you really want to delete selected photos."),
      m_ui(new Ui::DeleteDialog) {
  m_ui->setupUi(this);
  arm(m_ui->checkConfirmation, m_ui->buttonDelete, m_ui->buttonCancel);
}

DeleteDialog::~DeleteDialog() { delete m_ui; }

// Read at the moment the button is pressed, so the operator's last choice counts.
bool DeleteDialog::asksAgain() const { return m_ui->checkDeleteFiles->isChecked(); }

namespace {

QString delete_text(const photoselection_t& selection) {
  // Tested first, as this mode's text needs no count.
  if (selection.mode == PHOTOSELECTION_All) return QStringLiteral("This will delete ALL photos.");
  if (selection.mode == PHOTOSELECTION_Single || array_size(selection.photos) == 1)
    return QStringLiteral("This will delete 1 photo.");
  return QStringLiteral("This will delete %1 photos.").arg(array_size(selection.photos));
}

}  // namespace

deleteanswer_t DeleteDialog::confirm(const photoselection_t& selection) {
  if (!selection_is_valid(selection)) return {false, false};
  // Confirmations off: the operator chose to delete without being asked, files
  // and all, as a ticked dialog would.
  if (!app_options().confirmDeleteOperations) return {true, true};
  // Ticked anew for each run, whatever was chosen before.
  m_ui->checkDeleteFiles->setChecked(true);
  m_ui->labelInfo->setText(delete_text(selection));
  const bool accepted = exec() == QDialog::Accepted;
  // The second flag reports the check box even after a refusal, so callers must look at the first
  // one.
  return {accepted, m_ui->checkDeleteFiles->isChecked()};
}

}  // namespace zu
