/*
 * Subclasses hand over their controls through arm(), which must happen before exec(), as the
 * pointers are null until then. exec() disarms the form, and accept() closes it directly or after
 * the second question, as asksAgain() decides.
 */
#include "gui/dialog/dialog_confirm.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace zu {

// Both texts are kept as pointers, so they must outlive the dialog; string literals do.
ConfirmDialog::ConfirmDialog(const char* title, const char* question)
    : Dialog(nullptr, title), m_title(title), m_question(question) {}

void ConfirmDialog::arm(QCheckBox* confirmation, QPushButton* destructive, QPushButton* cancel) {
  m_confirmation = confirmation;
  m_destructive = destructive;
  connect(destructive, &QPushButton::clicked, this, &ConfirmDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ConfirmDialog::reject);
  connect(confirmation, &QCheckBox::toggled, destructive, &QPushButton::setEnabled);
}

int ConfirmDialog::exec() {
  // Disabled explicitly: unticking a box that is already clear emits no toggled signal.
  m_destructive->setEnabled(false);
  m_confirmation->setChecked(false);
  return QDialog::exec();
}

void ConfirmDialog::accept() {
  if (!asksAgain()) return QDialog::accept();
  // Cancel is the default: a stray Enter destroys nothing.
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(m_title), QString::fromLatin1(m_question),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Cancel);
  if (box.exec() == QMessageBox::Ok) {
    QDialog::accept();
  } else {
    // Cancelling the second question closes the whole dialog as rejected, without returning to the
    // form.
    QDialog::reject();
  }
}

}  // namespace zu
