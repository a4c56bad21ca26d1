#pragma once
// STAND-IN: the options of the process-wide camera context that a PTP device
// reads at setup and connect, until the camera floor provides the camera context.
// Delete this file then and call its accessors instead.
#include "zu/core/core_types.h"

namespace zu {

struct cameracontextoptions_t {
  bool auto_connect;
  bool auto_synchronise_time;
  u32 batch_num;
  u32 default_liveview_fps;
  u32 default_video_fps;
};

// The options (AutoConnect off, AutoSynchroniseTime off, batch 0, 20 fps);
// tests change them through the mutable form.
const cameracontextoptions_t& cameracontext_standin();
cameracontextoptions_t& cameracontext_standin_mutable();

}  // namespace zu
