#pragma once
// The popup that says a camera connection was lost. While it is open it beeps
// every three seconds, so an operator away from the screen notices; Close keeps
// the "do not show again" choice in the options, Esc leaves them as they were.
#include <QTimer>

#include "gui/dialog/dialog_base.h"

namespace Ui {
class WarningDialog;
}

namespace zu {

class WarningDialog : public Dialog {
  Q_OBJECT

 public:
  explicit WarningDialog(QWidget* parent);
  ~WarningDialog() override;

  static constexpr int kBeepIntervalMs = 3000;
  const QTimer& beepTimer() const { return m_timer; }

 public Q_SLOTS:
  virtual void show();
  void accept() override;
  void reject() override;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  Ui::WarningDialog* m_ui;
  QTimer m_timer;
};

}  // namespace zu
