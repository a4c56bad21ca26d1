#pragma once
// The question before photos are deleted: how many, and whether their
// downloaded files go too. Only deleting the files asks a second time.
#include "gui/dialog/dialog_confirm.h"
#include "gui/gui_prompts.h"

namespace Ui {
class DeleteDialog;
}

namespace zu {

class DeleteDialog : public ConfirmDialog {
  Q_OBJECT

 public:
  DeleteDialog();
  ~DeleteDialog() override;

  // Runs the dialog for the selection; an unusable selection is refused unseen.
  deleteanswer_t confirm(const photoselection_t& selection);

 protected:
  bool asksAgain() const override;

 private:
  Ui::DeleteDialog* m_ui;
};

}  // namespace zu
