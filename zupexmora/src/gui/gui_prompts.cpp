#include "gui/gui_prompts.h"

#include <QInputDialog>
#include <QMessageBox>

#include "gui/model/model_text.h"
#include "zu/app/app_info.h"

namespace zu {

namespace {

ActionsPrompts* g_override = nullptr;

// A warning box whose default is Cancel: a stray Enter destroys nothing.
bool ask_ok(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

void actions_override_prompts(ActionsPrompts* prompts) { g_override = prompts; }
ActionsPrompts* actions_prompts_override() { return g_override; }

QString prompts_warning_title() {
  const appinfo_t* info = get_appinfo();
  return (info ? qtext(info->display_name) : QString()) + QStringLiteral(" Warning");
}

bool DialogPrompts::getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                            QString& out) {
  bool ok = false;
  QString entered = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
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
  QMessageBox::warning(parent, title, text);
}

// Until the confirmation dialogs exist, the destructive commands ask their second
// question alone.
bool DialogPrompts::confirmClean() {
  return ask_ok(nullptr, QStringLiteral("Clean photo downloads"),
                QStringLiteral("Please confirm you really want to clean affected nodes."), QMessageBox::Warning);
}

bool DialogPrompts::confirmFormat() {
  return ask_ok(nullptr, QStringLiteral("Format memory card"),
                QStringLiteral("Please confirm you really want to format affected memory cards."),
                QMessageBox::Warning);
}

deleteanswer_t DialogPrompts::confirmDelete(const photoselection_t& selection) {
  if (!selection_is_valid(selection)) return {false, false};
  // The files stay: deleting them is a choice this question does not offer.
  return {ask_ok(nullptr, QStringLiteral("Delete photos"),
                 QStringLiteral("Please confirm you really want to delete selected photos."), QMessageBox::Warning),
          false};
}

}  // namespace zu
