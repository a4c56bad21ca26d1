/*
 * Builds the barcode context menu and keeps its entries in step with the selection held by the
 * Actions object. Signals from a table, or a direct call with one barcode, first change that
 * selection; updateForSelection then reads it back and turns it into a mask of enabled entries.
 */
#include "gui/menu/menu_barcode.h"

#include <QAbstractItemView>

#include "gui/gui_actions.h"
#include "gui/menu/menu_barcode_rules.h"
#include "gui/menu/menu_rows.h"
#include "zu/app/app_icons.h"

namespace zu {

namespace {

// Kept in the order of the BARCODEMENU_ bits (Hide is third, 1u << 2), because menu_enable gets
// just a list and a mask.
const menuentry_t BARCODE_ENTRIES[] = {
    {"Activate", APPICON_Barcode, &Actions::barcodeActivate},
    {"View photo", APPICON_ImageArrow, &Actions::barcodeView},
    {"Hide", APPICON_Location4, &Actions::barcodeHide},
    {"Unhide", APPICON_Location4, &Actions::barcodeUnhide},
};

}  // namespace

BarcodeMenu::BarcodeMenu(Actions* actions, QWidget* parent) : QMenu(parent), m_actions(actions) {
  m_entries = menu_add_entries(this, m_actions, BARCODE_ENTRIES);
  menu_enable(m_entries, 0);
  connect(this, &QMenu::aboutToShow, this, &BarcodeMenu::updateForSelection);
}

void BarcodeMenu::setBarcode(gridbarcode_t* barcode) {
  m_actions->selectBarcode(barcode);
  updateForSelection();
}

void BarcodeMenu::setBarcode(const QItemSelection& selected, const QItemSelection&) {
  m_actions->selectBarcodeList(menu_selected_rows(sender(), selected));
  updateForSelection();
}

void BarcodeMenu::popupFromTable(const QPoint& pos) {
  auto* view = qobject_cast<QAbstractItemView*>(sender());
  if (!view) return;
  m_actions->selectBarcodeList(menu_view_rows(view));
  updateForSelection();
  // `pos` is taken as relative to the viewport, not the view, whose headers would shift the menu.
  popup(view->viewport()->mapToGlobal(pos));
}

void BarcodeMenu::updateForSelection() {
  const barcodeselection_t& sel = m_actions->barcodeSelection();
  const gridbarcode_t* b = sel.barcode;
  menu_enable(m_entries, barcodemenu_enabled(b != nullptr, sel.mode, b && b->is_hidden, barcode_is_viewable(b)));
}

}  // namespace zu
