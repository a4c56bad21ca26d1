/*
 * Narrows the command mask step by step: no photo gives 0, several photos give a fixed set, and a
 * single photo gains bits as its place and flags allow.
 */
#include "gui/menu/menu_photo_rules.h"

namespace zu {

u32 photomenu_enabled(bool has_photo, photoselectionmode_t mode, const photomenustate_t& p) {
  if (!has_photo) return 0;
  // The state is not looked at here, so Hide and Unhide are both offered: the list may hold hidden
  // and shown photos together.
  if (mode != PHOTOSELECTION_Single)
    return PHOTOMENU_Download | PHOTOMENU_Transfer | PHOTOMENU_Reshoot | PHOTOMENU_RecomputeName |
           PHOTOMENU_ScanBarcode | PHOTOMENU_Hide | PHOTOMENU_Unhide | PHOTOMENU_Delete | PHOTOMENU_DeleteAndRollback;
  u32 on = p.is_hidden ? PHOTOMENU_Unhide : PHOTOMENU_Hide;
  if (p.location != PHOTOLOCATION_Camera && p.location != PHOTOLOCATION_LocalDisk) return on;
  on |= PHOTOMENU_Rename | PHOTOMENU_RecomputeName | PHOTOMENU_Delete | PHOTOMENU_DeleteAndRollback;
  if (p.is_image) on |= PHOTOMENU_Reshoot;
  if (p.location == PHOTOLOCATION_Camera) return on | PHOTOMENU_Download;
  // From here the place is the local disk. An unsaved, visible image ends with Hide, Rename,
  // Recompute name, both deletions, Reshoot and Transfer.
  if (!p.saved) return on | PHOTOMENU_Transfer;
  on |= PHOTOMENU_OpenInEditor | PHOTOMENU_BrowseToFolder;
  if (p.is_image) on |= PHOTOMENU_View | PHOTOMENU_ScanBarcode;
  return on;
}

}  // namespace zu
