#pragma once
// Which entries of the barcode context menu make sense for a selection: one bit
// per entry, from the selection's mode, whether the barcode is hidden and whether
// its photo can be shown here (a still image saved on this computer).
#include "zu/grid/grid_records.h"

namespace zu {

enum barcodemenuentry_t : u32 {
  BARCODEMENU_Activate = 1u << 0,
  BARCODEMENU_ViewPhoto = 1u << 1,
  BARCODEMENU_Hide = 1u << 2,
  BARCODEMENU_Unhide = 1u << 3,
};

// `has_barcode` false: nothing.
u32 barcodemenu_enabled(bool has_barcode, barcodeselectionmode_t mode, bool is_hidden, bool viewable);
// The barcode's photo exists, is a still image and its file is on this computer.
bool barcode_is_viewable(const gridbarcode_t* barcode);

}  // namespace zu
