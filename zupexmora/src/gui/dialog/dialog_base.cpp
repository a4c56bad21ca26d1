/*
 * Passes the shared window flags to QDialog and reads the title as Latin-1.
 */
#include "gui/dialog/dialog_base.h"

namespace zu {

Dialog::Dialog(QWidget* parent, const char* title) : QDialog(parent, kFlags) {
  setWindowTitle(QString::fromLatin1(title));
}

}  // namespace zu
