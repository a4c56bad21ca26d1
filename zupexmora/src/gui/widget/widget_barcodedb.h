#pragma once
// The Barcodes page: every barcode read from the grid's photos in a sortable
// table; activating one makes its text the current barcode of the filenames. Its
// own Actions follows the table's selection.
#include <QWidget>

#include "gui/model/model_filteredbarcode.h"

class QMenu;
class QTableView;

namespace Ui {
class BarcodeDBWidget;
}

namespace zu {

class Actions;
class BarcodeMenu;
class TableColumns;

class BarcodeDBWidget : public QWidget {
  Q_OBJECT

 public:
  explicit BarcodeDBWidget(QWidget* parent = nullptr);
  ~BarcodeDBWidget() override;

  void saveHeaderState();
  QTableView* table() const;
  Actions* actions() const { return m_actions; }
  BarcodeMenu* menu() const { return m_menu; }
  QMenu* columnsMenu() const;

 public Q_SLOTS:
  void updateSelection();

 private:
  Ui::BarcodeDBWidget* m_ui;
  FilteredBarcodeModel m_barcodes;
  Actions* m_actions = nullptr;
  BarcodeMenu* m_menu = nullptr;
  TableColumns* m_columns = nullptr;
};

}  // namespace zu
