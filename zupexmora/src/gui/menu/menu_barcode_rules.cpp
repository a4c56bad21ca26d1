/*
 * Turns a barcode selection's state into a mask of menu entries.
 */
#include "gui/menu/menu_barcode_rules.h"

namespace zu {

u32 barcodemenu_enabled(bool has_barcode, barcodeselectionmode_t mode, bool is_hidden, bool viewable) {
  if (!has_barcode) return 0;
  if (mode != BARCODESELECTION_Single) return BARCODEMENU_Hide | BARCODEMENU_Unhide;
  // A single hidden barcode with a viewable photo gives 1 | 2 | 8 = 11: all but Hide.
  return BARCODEMENU_Activate | (viewable ? BARCODEMENU_ViewPhoto : 0u) |
         (is_hidden ? BARCODEMENU_Unhide : BARCODEMENU_Hide);
}

bool barcode_is_viewable(const gridbarcode_t* barcode) {
  return barcode && barcode->photo && barcode->photo->photo.is_image && barcode->photo->saved;
}

}  // namespace zu
