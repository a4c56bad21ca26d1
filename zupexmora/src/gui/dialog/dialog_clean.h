#pragma once
// The question before the download folders of nodes are emptied.
#include "gui/dialog/dialog_confirm.h"

namespace Ui {
class CleanDialog;
}

namespace zu {

class CleanDialog : public ConfirmDialog {
  Q_OBJECT

 public:
  CleanDialog();
  ~CleanDialog() override;

 private:
  Ui::CleanDialog* m_ui;
};

}  // namespace zu
