/*
 * Fills the form once, in the constructor, from the application's identity record; showing the box
 * again shows the same texts.
 */
#include "gui/dialog/dialog_about.h"

#include "ui_dialog_about.h"
#include "zu/app/app_info.h"
#include "zu/app/app_qt.h"

namespace zu {

AboutDialog::AboutDialog(QWidget* parent) : Dialog(parent, "About"), m_ui(new Ui::AboutDialog) {
  const appinfo_t* info = get_appinfo();
  QString text;
  setWindowTitle(QStringLiteral("About %1").arg(qstring_from_string(text, info->display_name)));
  m_ui->setupUi(this);
  connect(m_ui->buttonOK, &QPushButton::clicked, this, &AboutDialog::accept);
  m_ui->label_Version->setText(qstring_from_string(text, info->version));
  m_ui->label_AboutText->setText(qstring_from_string(text, info->about_text));
  m_ui->label_Logo->setPixmap(QPixmap(qstring_from_string(text, info->logo_image)));
  // Leaves the address in `text` for the next line, which uses it as both link target and visible
  // text. Escaping keeps a quote or ampersand in it from breaking the markup.
  qstring_from_string(text, info->home_url);
  m_ui->label_SupportWebsite->setText(QStringLiteral("<A href=\"%1\">%1</A>").arg(text.toHtmlEscaped()));
}

AboutDialog::~AboutDialog() { delete m_ui; }

void AboutDialog::show() { QDialog::show(); }

}  // namespace zu
