#pragma once
// The Cameras window's rules: every camera of the display's camera list as a tile
// of a near-square grid whose shape follows the camera count alone.
#include "zu/core/core_types.h"

namespace zu {

struct scenecamerasgrid_t {
  u32 columns, rows;
};

// ceil(sqrt(n)) columns and as many rows as the cameras fill; 0 x 0 for none.
scenecamerasgrid_t scene_cameras_grid(u64 num_cameras);

}  // namespace zu
