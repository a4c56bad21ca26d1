#pragma once
// The about box: the program's logo, version, credits and home page, all from
// the identity record.
#include "gui/dialog/dialog_base.h"

namespace Ui {
class AboutDialog;
}

namespace zu {

class AboutDialog : public Dialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent);
  ~AboutDialog() override;

 public Q_SLOTS:
  virtual void show();

 private:
  Ui::AboutDialog* m_ui;
};

}  // namespace zu
