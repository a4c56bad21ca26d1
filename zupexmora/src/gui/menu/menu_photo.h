#pragma once
// The one photo context menu, bound to an Actions object whose photo selection
// every entry acts on. It puts the right photos into that selection before it
// opens (a view's selected rows, a selection change, a photo picked in a display)
// and enables the entries that fit them (photomenu_enabled).
#include <QMenu>

#include "gui/gui_metatypes.h"

class QItemSelection;

namespace zu {

class Actions;

class PhotoMenu : public QMenu {
  Q_OBJECT

 public:
  PhotoMenu(Actions* actions, QWidget* parent);

  const QList<QAction*>& entries() const { return m_entries; }
  // For a photo picked in a display; `global` is in screen coordinates.
  void popupFromScene(zu::gridphoto_t* photo, const QPoint& global);

 public Q_SLOTS:
  void setPhoto(zu::gridphoto_t* photo);
  void setPhoto(const QItemSelection& selected, const QItemSelection& deselected);
  void popupFromTable(const QPoint& pos);
  void updateForSelection();

 private:
  Actions* m_actions;
  QList<QAction*> m_entries;
};

}  // namespace zu
