#pragma once
// The question before memory cards are formatted.
#include "gui/dialog/dialog_confirm.h"

namespace Ui {
class FormatDialog;
}

namespace zu {

class FormatDialog : public ConfirmDialog {
  Q_OBJECT

 public:
  FormatDialog();
  ~FormatDialog() override;

 private:
  Ui::FormatDialog* m_ui;
};

}  // namespace zu
