#pragma once
// A GPU photo: up to nine texture levels of one picture (each half the size of the
// one before, as the image thread's pyramid makes them) and its histogram. It
// belongs to a grid photo saved on this disk, or to a plain file (a display
// background). The scene asks it for the level that fits the size it is about to
// show; it asks the tracker for what it lacks and meanwhile shows the best level it
// has. Main thread only.
#include "gui/gpu/gpu_photo_level.h"
#include "gui/gpu/gpu_texture.h"
#include "zu/core/core_msg.h"
#include "zu/core/core_path.h"
#include "zu/image/image_resource.h"

namespace zu {

struct gridphoto_t;

struct gpuphoto_t {
  gridphoto_t* gridobj;
  u32 loaded;       // bit n: level n held; GPUPHOTO_HistogramBit: the histogram held
  u32 pending;      // wanted by the next request
  u32 requested;    // of the request in flight, 0 when none is
  u32 unavailable;  // asked for and not delivered: never asked for again
  s64 histogram_last_use;
  histogramresource_t histogram;
  pathparts_t path;  // a plain file's
  string_t uuid;     // names the file's thumbnail cache entries on the image thread
  gputexture_t levels[GPUPHOTO_NumLevels];
};

gpuphoto_t* gpuphoto_alloc();
void gpuphoto_init(gpuphoto_t& p);
void gpuphoto_free(gpuphoto_t* p);
u32 gpuphoto_loadedbits(const gpuphoto_t& p);
void gpuphoto_set_gridobj(gpuphoto_t& p, gridphoto_t* gridobj);
void gpuphoto_set_path(gpuphoto_t& p, const string_t& path);
gridphoto_t* gpuphoto_gridobj(const gpuphoto_t& p);
const pathparts_t& gpuphoto_path(const gpuphoto_t& p);

void gpuphoto_request(gpuphoto_t& p, u32 bits);
struct displayoptions_t;
// The texture to draw the photo with, fitted into `display_ssrect` (pixels of the
// view) and turned as the display's options say; it may be unloaded.
gputexture_t* gpuphoto_texture(gpuphoto_t& p, const displayoptions_t& options, const rect_t& display_ssrect);
// The texture to show the photo `screen_width` pixels wide across the screen
// (`swap_sides`: its height runs across); it may be unloaded.
gputexture_t* gpuphoto_texture_at(gpuphoto_t& p, f32 screen_width, bool swap_sides);
gputexture_t* gpuphoto_full_texture(gpuphoto_t& p);
// Null while it is not held.
const histogram_t* gpuphoto_histogram(gpuphoto_t& p);

// The DecodeImage request for what is pending, null when it could not be built;
// pending is emptied either way.
msg_t* gpuphoto_build_request(gpuphoto_t& p, msgwriter_t& writer);
// True when the photo held nothing before and holds something now.
bool gpuphoto_on_reply(gpuphoto_t& p, const msg_t* msg);
// A request that was never sent: what it asked for is wanted again.
void gpuphoto_on_unsent(gpuphoto_t& p);
// True when nothing is left loaded.
bool gpuphoto_purge(gpuphoto_t& p, s64 cutoff);
// Drops the full-size level whatever its age, unless a view or the device still
// reads it; true when it went.
bool gpuphoto_release_full(gpuphoto_t& p);

}  // namespace zu
