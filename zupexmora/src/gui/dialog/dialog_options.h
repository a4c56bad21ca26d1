#pragma once
// The options editor. It keeps no copy of the options: every show fills the
// controls from the record, Apply and OK write every control back, save the file
// and push the options to the grid; Cancel drops what was typed. Reset only
// fills the controls with the defaults: the record takes them, with every option
// this dialog does not show, on the next Apply or OK.
#include "gui/dialog/dialog_base.h"
#include "zu/app/app_options.h"

namespace Ui {
class OptionsDialog;
}

namespace zu {

class OptionsDialog : public Dialog {
  Q_OBJECT

 public:
  explicit OptionsDialog(QWidget* parent);
  ~OptionsDialog() override;

  // Every control from the options record.
  void populate();

 public Q_SLOTS:
  void show();
  // Apply, then close; a file that could not be saved keeps the dialog open.
  void accept() override;
  void handleReset();
  // False when the options file could not be saved (the operator was told).
  bool handleApply();
  void handleBrowsePhotoPath();
  void handleBrowseCustomEditor();
  void handleEditor(bool);
  void handleFilenameExpression(const QString& expression);
  void handleFilenameValidation(const QString& pattern);
  void handleInstallLightroomPlugin();
  void handleApiEndpoints();

 private:
  void fill(const appoptions_t& from);
  void write(appoptions_t& to) const;

  Ui::OptionsDialog* m_ui;
};

}  // namespace zu
