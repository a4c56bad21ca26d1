#pragma once
// The photo tracker: owns every GPU photo and moves their texture levels between
// the image thread and the device. During a frame, photos that want something new
// are queued here; after the frame is rendered the queue becomes DecodeImage
// requests (at most the load limit in flight), the replies become textures, and
// levels nobody drew for the age limit are unloaded. It also keeps the photos
// shown as display backgrounds (assets) until they are released and unloaded.
// Main thread only; the image thread sees only requests and replies.
#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_photo.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/core_record.h"
#include "zu/core/core_stats.h"
#include "zu/core/inline/core_task.h"

namespace zu {

struct gridcamera_t;
struct gridphoto_t;

// An array element: photos are kept unkeyed, in the order they came.
struct gpuphotoref_t {
  gpuphoto_t* photo;
};
struct gpucameraref_t {
  gpucamera_t* camera;
};

// Where requests go: the image thread's node id, starting the thread when needed
// (0 when there is none).
using gputracker_imagenode_fn = u32 (*)(void* userctx);

struct gputracker_t {
  array_t<gpucameraref_t> cameras;  // by the grid camera's index; null = not made yet
  array_t<gpuphotoref_t> photos;  // by the grid photo's index; null = not made yet
  array_t<gpuphotoref_t> assets;
  array_t<gpuphotoref_t> photos_loaded;
  array_t<gpuphotoref_t> photos_pending;
  array_t<gpuphotoref_t> deleted_assets;
  taskmap_t<gpuphoto_t*> tasks;
  msgnode_t node;
  msgwriter_t writer;
  stringrecord_t agelimit_setting;
  stringrecord_t loadlimit_setting;
  s64 age_limit;   // seconds
  u32 load_limit;
  bool started;
  gputracker_imagenode_fn image_node;
  void* image_node_ctx;
  framedecoder_t liveview;  // decodes the cameras' live-view frames while started
  framedecoder_ready_fn liveview_ready;
  void* liveview_ready_ctx;
};

// Live and uploaded textures as the debug view shows them, the rates recomputed
// once more than a second passed.
struct gpumetrics_t {
  u64 last_sample;  // clock ticks
  u64 textures;
  u64 texture_bytes;
  ratestat_t uploads;  // uploads and uploaded bytes
};

void gputracker_init(gputracker_t& t);
void gputracker_free(gputracker_t& t);
void gputracker_start(gputracker_t& t);
void gputracker_stop(gputracker_t& t);
void gputracker_set_image_node(gputracker_t& t, gputracker_imagenode_fn fn, void* userctx);

// The "new live-view frame ready" point: called on a decoder thread whenever a
// camera has a newly decoded frame to upload, so a display that draws only on a
// change can ask for a frame (the upload happens when it draws).
void gputracker_set_liveview_ready(gputracker_t& t, framedecoder_ready_fn fn, void* userctx);

// Null for a null camera, and when memory runs out.
gpucamera_t* gputracker_camera(gputracker_t& t, gridcamera_t* camera);
// Null for a null photo and for one not yet saved on this disk.
gpuphoto_t* gputracker_photo(gputracker_t& t, gridphoto_t* photo);
gpuphoto_t* gputracker_alloc_asset(gputracker_t& t);
void gputracker_release_asset(gputracker_t& t, gpuphoto_t* asset);
// False when the queue or the requests in flight are above the load limit.
bool gputracker_queue(gputracker_t& t, gpuphoto_t* photo);
// Once a frame after rendering, in this order.
void gputracker_flush(gputracker_t& t);
void gputracker_purge(gputracker_t& t);

struct gputexturestats_t;
void gpumetrics_init(gpumetrics_t& m);
void gpumetrics_update(gpumetrics_t& m, const gputexturestats_t& stats);

}  // namespace zu
