#pragma once
// The barcode context menu, bound to an Actions object whose barcode selection
// every entry acts on; it follows a table's selected rows and enables its entries
// by them (barcodemenu_enabled).
#include <QMenu>

#include "gui/gui_metatypes.h"

class QItemSelection;

namespace zu {

class Actions;

class BarcodeMenu : public QMenu {
  Q_OBJECT

 public:
  BarcodeMenu(Actions* actions, QWidget* parent);

  const QList<QAction*>& entries() const { return m_entries; }

 public Q_SLOTS:
  void setBarcode(zu::gridbarcode_t* barcode);
  void setBarcode(const QItemSelection& selected, const QItemSelection& deselected);
  void popupFromTable(const QPoint& pos);
  void updateForSelection();

 private:
  Actions* m_actions;
  QList<QAction*> m_entries;
};

}  // namespace zu
