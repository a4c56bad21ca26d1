#pragma once
// What the clean, format and delete dialogs share: the destructive button
// starts disabled, a ticked check box enables it, and pressing it asks once
// more in a warning whose default is Cancel. Each run starts disarmed again,
// whatever the run before left.
#include "gui/dialog/dialog_base.h"

class QCheckBox;
class QPushButton;

namespace zu {

class ConfirmDialog : public Dialog {
  Q_OBJECT

 public:
  // `title` is also the second question's title.
  ConfirmDialog(const char* title, const char* question);

 public Q_SLOTS:
  int exec() override;
  void accept() override;

 protected:
  // Called by the subclass once its form is set up.
  void arm(QCheckBox* confirmation, QPushButton* destructive, QPushButton* cancel);
  // Whether pressing the destructive button asks the second question.
  virtual bool asksAgain() const { return true; }

 private:
  const char* m_title;
  const char* m_question;
  QCheckBox* m_confirmation = nullptr;
  QPushButton* m_destructive = nullptr;
};

}  // namespace zu
