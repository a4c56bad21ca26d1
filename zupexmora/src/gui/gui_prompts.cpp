/*
 * Puts the commands' questions to the user through Qt's modal dialogs, so a call returns once the
 * user has answered. Text, number, warning and file questions build a dialog for the one call,
 * while the three confirmations keep theirs in members. The override pointer is merely stored and
 * handed back here; choosing between it and these dialogs is up to the caller.
 */
#include "gui/gui_prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "gui/dialog/dialog_clean.h"
#include "gui/dialog/dialog_delete.h"
#include "gui/dialog/dialog_format.h"
#include "gui/model/model_text.h"
#include "zu/app/app_info.h"

namespace zu {

namespace {

// Borrowed: nothing here deletes it, so whoever sets it keeps it alive until it is replaced. Null
// means no override.
ActionsPrompts* g_override = nullptr;

// A warning box whose default is Cancel: a stray Enter destroys nothing.
bool ask_ok(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Cancel);
  // Escape or closing the box counts as Cancel, so both give false.
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

void actions_override_prompts(ActionsPrompts* prompts) { g_override = prompts; }
ActionsPrompts* actions_prompts_override() { return g_override; }

// Without application info the title is just " Warning", leading space included.
QString prompts_warning_title() {
  const appinfo_t* info = get_appinfo();
  return (info ? qtext(info->display_name) : QString()) + QStringLiteral(" Warning");
}

DialogPrompts::DialogPrompts() = default;

// The confirmations are created without a parent, so no Qt parent deletes them. One that was never
// asked for is still null, which delete ignores.
DialogPrompts::~DialogPrompts() {
  delete m_clean;
  delete m_format;
  delete m_delete;
}

bool DialogPrompts::getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                            QString& out) {
  bool ok = false;
  QString entered = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
  // On Cancel Qt returns a null string; going through `entered` keeps that from wiping the
  // caller's `out`.
  if (ok) out = entered;
  return ok;
}

bool DialogPrompts::getInt(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
                           int step, int& out) {
  bool ok = false;
  int entered = QInputDialog::getInt(parent, title, label, value, min, max, step, &ok);
  if (ok) out = entered;
  return ok;
}

bool DialogPrompts::warn(QWidget* parent, const QString& title, const QString& text) {
  return ask_ok(parent, title, text, QMessageBox::Critical);
}

void DialogPrompts::refuse(QWidget* parent, const QString& title, const QString& text) {
  // A refusal offers nothing to agree to: its one button only closes it.
  QMessageBox::warning(parent, title, text, QMessageBox::Close);
}

// Made at their first use and reused after: the commands exist before a window may.
bool DialogPrompts::confirmClean() {
  if (!m_clean) m_clean = new CleanDialog;
  return m_clean->exec() == QDialog::Accepted;
}

bool DialogPrompts::confirmFormat() {
  if (!m_format) m_format = new FormatDialog;
  return m_format->exec() == QDialog::Accepted;
}

deleteanswer_t DialogPrompts::confirmDelete(const photoselection_t& selection) {
  if (!m_delete) m_delete = new DeleteDialog;
  return m_delete->confirm(selection);
}

QString DialogPrompts::getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                       const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

}  // namespace zu
