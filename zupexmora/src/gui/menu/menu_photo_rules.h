#pragma once
// Which entries of the photo context menu make sense for a selection: one bit per
// entry, from the selection's mode and its current photo's place and flags.
// Several photos get every command that works on a list; one photo gets what its
// place allows (a photo only on its camera cannot be viewed, one on another
// node's disk can be transferred here, a file here can be viewed and opened).
#include "zu/camera/camera_ag.h"

namespace zu {

enum photomenuentry_t : u32 {
  PHOTOMENU_Download = 1u << 0,
  PHOTOMENU_Transfer = 1u << 1,
  PHOTOMENU_Reshoot = 1u << 2,
  PHOTOMENU_View = 1u << 3,
  PHOTOMENU_Rename = 1u << 4,
  PHOTOMENU_RecomputeName = 1u << 5,
  PHOTOMENU_ScanBarcode = 1u << 6,
  PHOTOMENU_Hide = 1u << 7,
  PHOTOMENU_Unhide = 1u << 8,
  PHOTOMENU_Delete = 1u << 9,
  PHOTOMENU_DeleteAndRollback = 1u << 10,
  PHOTOMENU_OpenInEditor = 1u << 11,
  PHOTOMENU_BrowseToFolder = 1u << 12,
};

struct photomenustate_t {
  photolocation_t location;
  bool saved;  // the file is on this computer
  bool is_image;
  bool is_hidden;
};

// `has_photo` false: nothing. A single photo whose place is not known yet is
// offered only hiding, like an orphaned one.
u32 photomenu_enabled(bool has_photo, photoselectionmode_t mode, const photomenustate_t& photo);

}  // namespace zu
