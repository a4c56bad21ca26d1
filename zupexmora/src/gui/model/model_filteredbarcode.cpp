/*
 * Puts a sorting and filtering layer over the barcode model, where a hidden barcode is passed on
 * or dropped by one stored switch; flipping it makes Qt ask about the rows again.
 */
#include "gui/model/model_filteredbarcode.h"

#include "gui/gui_metatypes.h"
#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_registry.h"

namespace zu {

FilteredBarcodeModel::FilteredBarcodeModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(GUIROLE_Sort);
  if (gui_models().barcodes) setSourceModel(gui_models().barcodes);
}

void FilteredBarcodeModel::showHidden(bool show) {
  m_showHidden = show;
  invalidateFilter();
}

bool FilteredBarcodeModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  gridbarcode_t* b = gui_record<gridbarcode_t>(sourceModel()->index(sourceRow, 0, sourceParent));
  // A row without a record is kept.
  if (!zu_ASSERT_TEXT(b != nullptr, "barcode != nullptr")) return true;
  return m_showHidden || !b->is_hidden;
}

}  // namespace zu
