#pragma once
// Makes a camera preset from the current camera: each preset property offers the
// camera's allowed values with its current one chosen, and the operator picks the
// properties the preset includes. A name in use is overwritten only when the
// operator confirms it.
#include <array>

#include "gui/dialog/dialog_base.h"
#include "zu/app/app_presets.h"

class QCheckBox;
class QComboBox;

namespace Ui {
class AddPresetDialog;
}

namespace zu {

class Actions;

class AddPresetDialog : public Dialog {
  Q_OBJECT

 public:
  explicit AddPresetDialog(QWidget* parent = nullptr);
  ~AddPresetDialog() override;

  // Fills the rows from the current camera; false (after telling the operator)
  // when there is none.
  bool prepare();
  // Prepares and runs the dialog modally.
  void showDialog();

 public Q_SLOTS:
  void accept() override;
  void validateName(const QString& text);

 private:
  struct row_t {
    QComboBox* values;
    QCheckBox* include;
  };
  Ui::AddPresetDialog* m_ui;
  Actions* m_actions;
  std::array<row_t, CAMERAPRESETPROPERTY_Count> m_rows{};
};

}  // namespace zu
