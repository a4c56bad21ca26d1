/*
 * Shows the grid's barcode list as a table whose cells are read from the records on demand, with
 * no copy kept here. The listener callbacks receive a context pointer, cast it back to the model
 * and call the matching slot. An added barcode is passed on as newly arrived rows, an updated one
 * as a refresh of its row's cells.
 */
#include "gui/model/model_barcodegrid.h"

#include "gui/model/model_photogrid.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

const char* const BARCODE_HEADERS[BARCODECOLUMN_Count] = {"Photo", "Camera", "Added", "Info"};

u64 barcode_list_size(const grid_t& g) { return array_size(grid_barcode_list(g)); }

QVariant barcode_cell(gridbarcode_t* b, int column) {
  switch (column) {
    case BARCODECOLUMN_Photo:
      // A barcode without a photo shows an empty cell, as one without a camera does in the next
      // column.
      return b->photo ? qtext(gridphoto_shown_name(b->photo)) : QString();
    case BARCODECOLUMN_Camera:
      return b->camera ? qtext(camerametadatarecord_get(b->camera->camera.metadata).name) : QString();
    case BARCODECOLUMN_Added:
      return qtext(b->added_time);
    case BARCODECOLUMN_Info:
      return qtext(b->display_text);
    default:
      return QVariant();
  }
}

}  // namespace

BarcodeGridModel::BarcodeGridModel(QObject* parent) : BarcodeGridModel(app_grid(), parent) {}

BarcodeGridModel::BarcodeGridModel(grid_t& grid, QObject* parent)
    : GridTableModel(grid, barcode_list_size, BARCODE_HEADERS, BARCODECOLUMN_Count, parent) {
  m_listener.on_barcode_added = [](void* u, gridbarcode_t* b) { static_cast<BarcodeGridModel*>(u)->barcodeAdded(b); };
  m_listener.on_barcode_updated = [](void* u, gridbarcode_t* b) {
    static_cast<BarcodeGridModel*>(u)->barcodeUpdated(b);
  };
  // The callbacks get this pointer back as their first argument, so it is set before listen() is
  // called.
  m_listener.userctx = this;
  listen();
}

QVariant BarcodeGridModel::data(const QModelIndex& index, int role) const {
  if (!inRange(index)) return QVariant();
  gridbarcode_t* b = *array_get(grid_barcode_list(*m_grid), u64(index.row()));
  if (!b) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case GUIROLE_Sort:  // no number columns
      return barcode_cell(b, index.column());
    case Qt::TextAlignmentRole:
      return GRIDMODEL_Alignment;
    case GUIROLE_Record:
      return gui_variant(b);
    default:
      return QVariant();
  }
}

void BarcodeGridModel::barcodeAdded(gridbarcode_t*) { rowsArrived(); }

void BarcodeGridModel::barcodeUpdated(gridbarcode_t* barcode) {
  // The barcode's own index is used as its row, so it must match its position in the grid's list.
  if (barcode) cellsChanged(barcode->index, 0, BARCODECOLUMN_Count - 1);
}

}  // namespace zu
