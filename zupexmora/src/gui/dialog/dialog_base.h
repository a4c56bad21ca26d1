#pragma once
// The base of the application's dialogs: one decoration for all of them (a title
// bar with the system menu and a close button; no minimise, maximise or "?"
// button) and the title given at construction.
#include <QDialog>

namespace zu {

class Dialog : public QDialog {
  Q_OBJECT

 public:
  // Title, system menu and close button; as no window type is among them, the
  // window is a plain dialog.
  static constexpr Qt::WindowFlags kFlags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

  Dialog(QWidget* parent, const char* title);
};

}  // namespace zu
