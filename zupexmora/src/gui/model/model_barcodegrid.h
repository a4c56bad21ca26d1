#pragma once
// One row per barcode the grid has read from photos, four columns.
#include "gui/model/model_gridtable.h"

namespace zu {

enum barcodecolumn_t : int {
  BARCODECOLUMN_Photo = 0,
  BARCODECOLUMN_Camera,
  BARCODECOLUMN_Added,
  BARCODECOLUMN_Info,
  BARCODECOLUMN_Count,
};

class BarcodeGridModel : public GridTableModel {
  Q_OBJECT

 public:
  explicit BarcodeGridModel(QObject* parent = nullptr);  // over the application's grid
  explicit BarcodeGridModel(grid_t& grid, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 public Q_SLOTS:
  void barcodeAdded(zu::gridbarcode_t* barcode);
  void barcodeUpdated(zu::gridbarcode_t* barcode);
};

}  // namespace zu
