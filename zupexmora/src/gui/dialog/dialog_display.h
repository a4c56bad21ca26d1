#pragma once
// An extra display window: one display panel filling a non-modal top-level
// dialog, usually dragged to another monitor and put into full screen. Each one
// has its own display options and its own scene layout.
#include <QDialog>

namespace Ui {
class DisplayDialog;
}

namespace zu {

class DisplayWidget;

class DisplayDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DisplayDialog(QWidget* parent = nullptr);
  ~DisplayDialog() override;

  // The panel, or null once the dialog was closed.
  DisplayWidget* displayWidget() const { return m_display; }

 public Q_SLOTS:
  void exitFullScreen();
  void toggleFullScreen();
  void handleResetLayout();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Ui::DisplayDialog* m_ui;
  DisplayWidget* m_display = nullptr;
};

}  // namespace zu
