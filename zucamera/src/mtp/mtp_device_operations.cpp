// The camera operations that the session itself calls: the ends of captures,
// bulb exposures, autofocus runs, power-zoom moves and video, dropping the
// download queue, and the live-view, video and clock switches.
#include "zu/mtp/mtp_device.h"

#include "zu/core/core_context.h"

namespace zu {

void mtpdevice_end_capture(mtpdevice_t& obj, bool success) {
  camera_t& c = obj.camera;
  zu_ASSERT_TEXT(c.capture.is_pending, "obj.camera.capture.is_pending");
  if (!success) mtpdevice_log(obj, LOGLEVEL_Error, "capture failed");
  obj.reshoot_object = nullptr;
  obj.identify_pending = false;
  c.capture.is_pending = false;
  if (success)
    c.num_photos_taken++;
  else
    c.num_photos_failed++;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Capture);
  mtpdevice_end_task(obj, success);
}

void mtpdevice_end_bulb(mtpdevice_t& obj, bool capture) {
  camera_t& c = obj.camera;
  if (!c.bulb.is_pending) return;
  c.bulb.is_pending = false;
  timer_stop(obj.bulb_timer);
  bool ended = c.status != CAMERASTATUS_Lost && obj.hooks.end_bulb && obj.hooks.end_bulb(obj);
  if (ended && capture) {
    // The photo that follows completes the task through the capture's end.
    c.capture.is_pending = true;
    return;
  }
  mtpdevice_end_task(obj, false);
}

void mtpdevice_end_autofocus(mtpdevice_t& obj, bool focused) {
  camera_t& c = obj.camera;
  zu_ASSERT_TEXT(c.autofocus.is_pending, "obj.camera.autofocus.is_pending");
  c.autofocus.count++;
  c.autofocus.is_pending = false;
  c.autofocus.is_focused = focused;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Autofocus);
  timer_stop(obj.autofocus_timer);
  mtpdevice_end_task(obj, focused);
}

void mtpdevice_end_powerzoom(mtpdevice_t& obj, bool success) {
  camera_t& c = obj.camera;
  zu_ASSERT_TEXT(c.powerzoom.is_pending, "obj.camera.powerzoom.is_pending");
  mtpdevice_log(obj, LOGLEVEL_Info, "powerzoom finished");
  c.powerzoom.is_pending = false;
  c.powerzoom.target = -1;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PowerZoom);
  mtpdevice_end_task(obj, success);
}

void mtpdevice_end_video(mtpdevice_t& obj, bool recording, bool success) {
  camera_t& c = obj.camera;
  if (!c.video.is_pending) return;
  if (recording)
    timer_start(obj.video_elapsed_timer, 0, TIMEUNIT_Infinite);
  else
    timer_stop(obj.video_elapsed_timer);
  c.video.is_pending = false;
  c.video.is_enabled = recording;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Video);
  mtpdevice_end_task(obj, success);
}

void mtpdevice_cancel_downloads(mtpdevice_t& obj) {
  for (u64 i = 0; i < array_size(obj.pending_downloads); ++i) {
    const mtpdownload_t& d = *array_get(obj.pending_downloads, i);
    if (d.task_id == 0) continue;
    array_append(obj.completed_tasks, mtptaskresult_t{d.task_id, false});
    mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_TaskComplete);
  }
  array_clear(obj.pending_downloads);
  if (obj.camera.status == CAMERASTATUS_Busy && !obj.task_pending) mtpdevice_set_status(obj, CAMERASTATUS_Ready);
}

bool mtpdevice_enable_liveview(mtpdevice_t& obj, bool enable) {
  if (!obj.hooks.enable_liveview || !obj.hooks.enable_liveview(obj, enable)) return false;
  obj.liveview_requested = enable;
  return true;
}

bool mtpdevice_enable_liveview_zoom(mtpdevice_t& obj, bool enable) {
  if (!obj.hooks.enable_liveview_zoom || !obj.hooks.enable_liveview_zoom(obj, enable)) return false;
  obj.liveview_zoom_requested = enable;
  return true;
}

bool mtpdevice_enable_liveview_dof(mtpdevice_t& obj, bool enable) {
  return obj.hooks.enable_liveview_dof && obj.hooks.enable_liveview_dof(obj, enable);
}

bool mtpdevice_enable_video(mtpdevice_t& obj, bool enable, u32 task_id) {
  if (task_id == 0) return obj.hooks.enable_video && obj.hooks.enable_video(obj, enable);
  if (!mtpdevice_begin_task(obj, task_id, string_empty())) return false;
  obj.camera.video.is_pending = true;
  if (obj.hooks.enable_video && obj.hooks.enable_video(obj, enable)) return true;
  obj.camera.video.is_pending = false;
  mtpdevice_end_task(obj, false);
  return false;
}

bool mtpdevice_read_clock(mtpdevice_t& obj) {
  return mtpdevice_is_idle(obj) && obj.hooks.read_datetime && obj.hooks.read_datetime(obj);
}

bool mtpdevice_set_clock(mtpdevice_t& obj, s64 offset, timeunit_t unit) {
  if (!mtpdevice_is_idle(obj) || !obj.hooks.write_datetime || !obj.hooks.write_datetime(obj, offset, unit))
    return false;
  mtpdevice_read_clock(obj);
  return true;
}

bool mtpdevice_set_property(mtpdevice_t& obj, u32 type, const string_t& text) {
  if (!zu_ASSERT(camerapropertytype_is_valid(type))) return false;
  return mtpdevice_is_idle(obj) && cameraproperty_set_str(obj, obj.cameraproperties[type], text);
}

bool mtpdevice_object_added(mtpdevice_t&, u32, bool) { return false; }

}  // namespace zu
