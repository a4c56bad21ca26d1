#pragma once
// The node context menu, bound to one Actions object whose node selection every
// entry acts on; it follows the table's selected rows and enables its entries by
// them (nodemenu_enabled).
#include <QMenu>

#include "gui/gui_metatypes.h"

class QItemSelection;

namespace zu {

class Actions;

class NodeMenu : public QMenu {
  Q_OBJECT

 public:
  NodeMenu(Actions* actions, QWidget* parent);

  // The entries in menu order, the network-mode submenu's own action last.
  const QList<QAction*>& entries() const { return m_entries; }
  QMenu* networkModeMenu() const { return m_networkMode; }

 public Q_SLOTS:
  void setNode(zu::gridnode_t* node);
  void setNode(const QItemSelection& selected, const QItemSelection& deselected);
  void popupFromTable(const QPoint& pos);
  void setNetworkMode();
  void updateForSelection();
  void updateNetworkModeMenu();

 private:
  Actions* m_actions;
  QMenu* m_networkMode = nullptr;
  QList<QAction*> m_entries;
};

}  // namespace zu
