#pragma once
// Shown after the windowed run ended with an error, or when the window could not
// be built: the program's name and version and the whole current log, where to
// find support, and a button that opens the folder holding the log.
#include "gui/dialog/dialog_base.h"

namespace Ui {
class ErrorDialog;
}

namespace zu {

class ErrorDialog : public Dialog {
  Q_OBJECT

 public:
  explicit ErrorDialog(QWidget* parent);
  ~ErrorDialog() override;

 public Q_SLOTS:
  void handleBrowse();

 private:
  Ui::ErrorDialog* m_ui;
};

}  // namespace zu
