#pragma once
// A GPU camera: the display side of one camera's live view. Its one texture takes
// each new decoded frame once, whichever views show the camera that frame, and it
// counts the frames over one-second windows. Main thread only.
#include "gui/gpu/gpu_texture.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_version.h"

namespace zu {

struct gridcamera_t;

struct gpucamera_t {
  gridcamera_t* gridobj;
  gputexture_t texture;
  version_t frame_version;  // of the frame uploaded last
  timer_t fps_timer;        // the running one-second window
  s32 count;                // frames uploaded in the running window
  u32 fps;                  // frames counted in the last finished window
};

gpucamera_t* gpucamera_alloc();
void gpucamera_init(gpucamera_t& c);
void gpucamera_free(gpucamera_t* c);
gridcamera_t* gpucamera_gridobj(const gpucamera_t& c);
// Uploads the camera's newest frame when it is new; the texture may be unloaded.
gputexture_t* gpucamera_texture(gpucamera_t& c);
u32 gpucamera_fps(const gpucamera_t& c);

}  // namespace zu
