// The decoded picture of a grid camera's newest live-view frame. Decoding is lazy:
// a frame is decoded when someone asks for it, once, into the slot not shown.
#include "grid_private.h"

namespace zu {

void gridcamera_set_liveview_frame(gridcamera_t* camera, const buffer_t& frame) {
  if (!camera) return;
  cameraliveview_t& lv = camera->camera.liveview;
  buffer_set(lv.image, frame);
  if (version_is_valid(lv.frame_version))
    version_increment(lv.frame_version);
  else
    version_new(lv.frame_version);
}

const decodedimage_t* gridcamera_liveview_image(gridcamera_t* camera, version_t& version) {
  if (!camera) return nullptr;
  gridliveview_t& lv = camera->liveview;
  const version_t& newest = camera->camera.liveview.frame_version;
  if (version_eq(lv.decoded_version, newest)) {
    if (!lv.slot_ready[lv.current]) return nullptr;
    version_copy(version, lv.decoded_version);
    return &lv.slots[lv.current];
  }
  // Taken before decoding: a frame that fails is not tried again.
  version_copy(lv.decoded_version, newest);
  if (buffer_num_bytes(camera->camera.liveview.image) == 0) return nullptr;  // no frame yet
  u32 next = lv.current ^ 1;
  lv.slot_ready[next] = false;
  timer_t stopwatch;
  timer_init(stopwatch);
  timer_start(stopwatch, 0, TIMEUNIT_Ticks);
  if (!decodedimage_decode(lv.slots[next], camera->camera.liveview.image)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to decode live view frame");
    return nullptr;
  }
  log_printf(LOGLEVEL_Perf, LOGCATEGORY_App, "decoded live view frame in %.2f ms",
             f64(timer_elapsed_f(stopwatch, TIMEUNIT_Milliseconds)));
  lv.current = next;
  lv.slot_ready[next] = true;
  version_copy(version, lv.decoded_version);
  return &lv.slots[next];
}

}  // namespace zu
