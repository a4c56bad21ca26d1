/*
 * Does all its work in the constructor: it writes a heading with name and version, then appends
 * the log below it, or a note with the expected path. The log is read once, so later lines don't
 * appear.
 */
#include "gui/dialog/dialog_error.h"

#include "ui_dialog_error.h"
#include "zu/app/app_info.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"

namespace zu {

ErrorDialog::ErrorDialog(QWidget* parent) : Dialog(parent, "Error"), m_ui(new Ui::ErrorDialog) {
  const appinfo_t* info = get_appinfo();
  QString name, version;
  qstring_from_string(name, info->display_name);
  qstring_from_string(version, info->version);
  setWindowTitle(QStringLiteral("%1 Error").arg(name));
  m_ui->setupUi(this);
  m_ui->labelTitle->setText(QStringLiteral("An error has caused %1 to close").arg(name));
  // setPlainText replaces the content, so it comes before the appends.
  m_ui->text->setPlainText(QStringLiteral("%1 %2 (linux-x64)\n").arg(name, version));
  const string_t& log_path = context_log_path().path;
  string_t log;
  string_init(log);
  s64 timestamp = 0;
  QString text;
  // Evaluated left to right: the file is looked up only for a non-empty path, and read only when
  // it exists. A failed read takes the same branch as an absent file.
  if (string_not_empty(log_path) && filesys_exists_str(log_path) && filesys_load_text_str(log_path, log, timestamp)) {
    m_ui->text->appendPlainText(qstring_from_string(text, log));
  } else {
    m_ui->buttonBrowse->setEnabled(false);
    m_ui->text->appendPlainText(QStringLiteral("Log file does not exist: "));
    m_ui->text->appendPlainText(qstring_from_string(text, log_path));
  }
  // Reached from both branches, as the text was initialised before the test.
  string_free(log);
  connect(m_ui->buttonBrowse, &QPushButton::clicked, this, &ErrorDialog::handleBrowse);
}

ErrorDialog::~ErrorDialog() { delete m_ui; }

// Opens the data folder, not the log file itself.
void ErrorDialog::handleBrowse() { shell_open_path(context_data_folder()); }

}  // namespace zu
