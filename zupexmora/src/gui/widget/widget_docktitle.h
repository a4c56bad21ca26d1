#pragma once
// The title bar the main window sets on each of its docks: the dock's title on a
// dark bar (with the program's icon on the camera controls dock), a button that
// floats the dock or docks it again, and one that closes it. The style sheet finds
// its parts by object name ("dockTitle", "dockIcon", "buttonFloatDockWindow",
// "buttonCloseDockWindow"), so the names are part of its interface.
#include <QFrame>

class QDockWidget;

namespace zu {

class DockTitle : public QFrame {
  Q_OBJECT

 public:
  explicit DockTitle(QDockWidget* dock);

 public Q_SLOTS:
  virtual void handleDock();

 private:
  QDockWidget* m_dock;
};

}  // namespace zu
