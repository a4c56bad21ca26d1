#pragma once
// A GPU camera: the display side of one camera's live view. Its one texture takes
// each new decoded frame once, whichever views show the camera that frame, and it
// counts the frames over one-second windows. Frames are decoded on the live-view
// decoder's threads, at the size the views draw them, and only while a view draws
// the camera: a frame asked for now is uploaded by a later ask. Main thread only.
#include "gui/gpu/gpu_texture.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_version.h"
#include "zu/image/image_framedecoder.h"

namespace zu {

struct gridcamera_t;

struct gpucamera_t {
  gridcamera_t* gridobj;
  gputexture_t texture;
  version_t frame_version;  // of the frame uploaded last
  timer_t fps_timer;        // the running one-second window
  s32 count;                // frames uploaded in the running window
  u32 fps;                  // frames counted in the last finished window
  framedecoder_t* decoder;  // the tracker's; null: nothing is decoded
  frameslot_t* slot;        // this camera's frames on their way through the decoder
  u32 box_width, box_height;            // the largest box a view drew the picture in this frame
  u32 last_box_width, last_box_height;  // and in the frame before
};

// A view that looks closely (a loupe) wants the frame at full size.
constexpr u32 GPUCAMERA_FullSize = 0xFFFFFFFFu;

gpucamera_t* gpucamera_alloc(framedecoder_t* decoder);
void gpucamera_init(gpucamera_t& c);
// Gives the camera a slot in the decoder (once); false when memory runs out.
bool gpucamera_attach(gpucamera_t& c, framedecoder_t& decoder);
void gpucamera_free(gpucamera_t* c);
gridcamera_t* gpucamera_gridobj(const gpucamera_t& c);
// Uploads the newest decoded frame when it is new, and hands the camera's newest
// frame to the decoder to be drawn fitted into box_width x box_height (in the
// texture's own axes; the largest box of this frame and the last wins); the
// texture may be unloaded.
gputexture_t* gpucamera_texture(gpucamera_t& c, u32 box_width, u32 box_height);
// Once a frame after rendering: the boxes drawn this frame become the last frame's.
void gpucamera_flush(gpucamera_t& c);
u32 gpucamera_fps(const gpucamera_t& c);

}  // namespace zu
