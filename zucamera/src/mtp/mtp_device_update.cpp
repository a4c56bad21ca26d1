// The setters of the camera record: each raises its update flag only when a value
// changes (except where noted), so that the camera server publishes only changes.
#include "zu/mtp/mtp_device.h"

#include <cstring>

#include "zu/image/image_geometry.h"

namespace zu {
namespace {

// Stores `value` in `field`; true when it changed.
template <class T>
bool store(T& field, T value) {
  // Equal values leave the field untouched, and the setters raise no flag for them.
  if (field == value) return false;
  field = value;
  return true;
}

// Live-view members carry their own change stamp beside the update flag.
void liveview_changed(mtpdevice_t& obj) {
  // Readers can compare this stamp to detect a change even after the update bits have been
  // cleared.
  version_increment(obj.camera.liveview.status_version);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_LiveviewStatus);
}

}  // namespace

// Bits are only added here. They collect over any number of setters until mtpdevice_clear_updates
// resets them.
void mtpdevice_raise_update(mtpdevice_t& obj, u32 bits) { obj.updates |= bits; }
// These bits ask for work instead of reporting it: a later poll takes each one and reads the
// matching data from the camera.
void mtpdevice_request_refresh(mtpdevice_t& obj, u32 bits) { obj.refresh |= bits; }

void mtpdevice_set_status(mtpdevice_t& obj, camerastatus_t status) {
  if (store(obj.camera.status, status)) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Status);
}

// Raises the status flag even when the number is the same as before, unlike the setters that go
// through store.
void mtpdevice_set_batchnum(mtpdevice_t& obj, u32 batch_num) {
  obj.camera.batch_num = batch_num;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Status);
}

void mtpdevice_set_photos_per_capture(mtpdevice_t& obj, u32 count) {
  if (store(obj.camera.photos_per_capture, count)) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Status);
}

void mtpdevice_set_power(mtpdevice_t& obj, u32 source, s32 level) {
  bool changed = store(obj.camera.power.source, camerapowersource_t(source));
  // The |= matters here and in the setters below: joining the calls with || would skip the later
  // stores once the first had reported a change.
  changed |= store(obj.camera.power.battery_level, level);
  if (changed) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Power);
}

void mtpdevice_set_bulb_enabled(mtpdevice_t& obj, bool enabled) {
  if (store(obj.camera.bulb.is_enabled, enabled)) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Bulb);
}

void mtpdevice_set_mirrorlockup(mtpdevice_t& obj, bool supported, bool enabled, bool vendor_flag) {
  bool changed = store(obj.camera.mirrorlockup.is_supported, supported);
  changed |= store(obj.camera.mirrorlockup.is_enabled, enabled);
  // Whatever the vendor passes as its flag is recorded as the raised state of the mirror.
  changed |= store(obj.camera.mirrorlockup.is_raised, vendor_flag);
  if (changed) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_MirrorLockup);
}

void mtpdevice_set_shutterbutton(mtpdevice_t& obj, bool supported, u32 state) {
  bool changed = store(obj.camera.shutterbutton.is_supported, supported);
  changed |= store(obj.camera.shutterbutton.state, camerashutterbuttonstate_t(state));
  if (changed) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_ShutterButton);
}

// A new target alone also counts as a change. Once a move ends, mtpdevice_end_powerzoom sets the
// target back to -1.
void mtpdevice_set_powerzoom_position(mtpdevice_t& obj, s32 position, s32 target) {
  bool changed = store(obj.camera.powerzoom.position, position);
  changed |= store(obj.camera.powerzoom.target, target);
  if (!changed) return;
  mtpdevice_log(obj, LOGLEVEL_Info, "powerzoom position: %d (target %d)", position, target);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PowerZoom);
}

s64 mtpdevice_set_video_status(mtpdevice_t& obj, bool supported, bool recording) {
  // The elapsed time comes from the timer that mtpdevice_end_video starts, in milliseconds, and is
  // 0 when not recording. Because it grows during a recording, repeated calls raise the video flag
  // even if nothing else changed.
  s64 elapsed = recording ? timer_elapsed(obj.video_elapsed_timer, TIMEUNIT_Milliseconds) : 0;
  bool changed = store(obj.camera.video.is_supported, supported);
  changed |= store(obj.camera.video.is_enabled, recording);
  changed |= store(obj.camera.video.elapsed_time, elapsed);
  if (changed) mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Video);
  return elapsed;
}

void mtpdevice_set_liveview_status(mtpdevice_t& obj, bool enabled, bool zoom, bool dof) {
  // The enabled state has its own setter, which also logs and resets the frame count. If it
  // changes together with zoom or depth of field, the status version advances twice.
  mtpdevice_set_liveview_enabled(obj, enabled);
  bool changed = store(obj.camera.liveview.zoom_is_enabled, zoom);
  changed |= store(obj.camera.liveview.dof_is_enabled, dof);
  if (changed) liveview_changed(obj);
}

void mtpdevice_set_liveview_enabled(mtpdevice_t& obj, bool enabled) {
  if (!store(obj.camera.liveview.is_enabled, enabled)) return;
  mtpdevice_log(obj, LOGLEVEL_Info, "liveview status changed: %s", enabled ? "enabled" : "disabled");
  // The count restarts on both transitions, on and off, so it covers the current live-view session
  // only.
  obj.camera.liveview.num_frames = 0;
  liveview_changed(obj);
}

void mtpdevice_set_liveview_geometry(mtpdevice_t& obj, u32 width, u32 height, const rect_t& sensor_region,
                                     const rect_t& af_region) {
  cameraliveview_t& lv = obj.camera.liveview;
  bool changed = store(lv.sensor_width, width);
  changed |= store(lv.sensor_height, height);
  // Rectangles are compared with rect_eq and then assigned, in place of store. All four parts are
  // stored before the single notification.
  if (!rect_eq(lv.sensor_region, sensor_region)) {
    lv.sensor_region = sensor_region;
    changed = true;
  }
  if (!rect_eq(lv.af_region, af_region)) {
    lv.af_region = af_region;
    changed = true;
  }
  if (changed) liveview_changed(obj);
}

// Counts a frame whose image is already in place. The frame version marks a new picture; the
// status version advances too, because num_frames belongs to the status.
void mtpdevice_add_liveview_frame(mtpdevice_t& obj) {
  obj.camera.liveview.num_frames++;
  version_increment(obj.camera.liveview.frame_version);
  liveview_changed(obj);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_LiveviewImage);
}

// Copies the frame into the shared image buffer. If the buffer cannot be locked, it returns false
// and no frame is counted.
bool mtpdevice_put_liveview_frame(mtpdevice_t& obj, const u8* data, u64 n) {
  buffer_t& image = obj.camera.liveview.image;
  void* out = nullptr;
  // The block of the last frame is reused when it is big enough: no allocation per frame.
  if (!buffer_lock_discard(image, n, out)) return false;
  // An empty frame is accepted: the copy is skipped, so data is not read, and the frame still
  // counts with a size of 0.
  if (n > 0) std::memcpy(out, data, n);
  buffer_set_num_bytes(image, n);
  mtpdevice_add_liveview_frame(obj);
  return true;
}

// A negative rate leaves that value as it was, so one can be set without the other; 0 is stored
// and stops the frame reads in mtpdevice_poll_timers. The change is announced even when both rates
// stay the same.
void mtpdevice_set_liveview_fps(mtpdevice_t& obj, s32 fps, s32 video_fps) {
  if (fps >= 0) obj.camera.liveview.fps = u32(fps);
  if (video_fps >= 0) obj.camera.liveview.video_fps = u32(video_fps);
  liveview_changed(obj);
}

void mtpdevice_property_value_changed(mtpdevice_t& obj, u32 type) {
  if (!zu_ASSERT(type < CAMERAPROPERTYTYPE_Count)) return;
  // One bit for each property type, so type 3 sets 1 << 3 = 8. The range check above keeps the
  // shift within the known types.
  obj.updated_propertyvalue |= 1u << type;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PropertyValue);
}

void mtpdevice_property_range_changed(mtpdevice_t& obj, u32 type) {
  if (!zu_ASSERT(type < CAMERAPROPERTYTYPE_Count)) return;
  // A new range also marks the value as changed, so whoever watches only values looks at the
  // property again.
  obj.updated_propertyvalue |= 1u << type;
  obj.updated_propertyrange |= 1u << type;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange);
}

}  // namespace zu
