// The camera operations of a device: starting and ending captures, bulb
// exposures, identification shots, reshoots, autofocus runs, power-zoom moves and
// video, and the immediate live-view, shutter-button, clock, card and property
// commands. The camera-specific work is the hooks'; vendors report completion
// through the end functions.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_object.h"

namespace zu {
namespace {

// Whether a photo can be taken with the capture hook now: a camera in bulb or
// mirror lock-up mode takes none with a plain release.
bool can_capture(const mtpdevice_t& obj) {
  // Both modes are tested before the hook is even considered, so with either enabled run_capture
  // ends the task as failed without contacting the camera. Bulb exposures go through
  // mtpdevice_capture_bulb instead.
  const camera_t& c = obj.camera;
  return !c.bulb.is_enabled && !c.mirrorlockup.is_enabled && obj.hooks.capture != nullptr;
}

// Steps 2 to 4 of every capture-like task, after the task has started.
void run_capture(mtpdevice_t& obj) {
  // One capture at a time: begin_task has already refused a second task, so a pending capture here
  // means that an earlier one ended its task without clearing its flag.
  zu_ASSERT_TEXT(!obj.camera.capture.is_pending, "obj.camera.capture.is_pending == false");
  // Set before the hook runs, because mtpdevice_end_capture asserts it and a hook may report
  // completion before it returns.
  obj.camera.capture.is_pending = true;
  // True from the hook means started, not finished: the task stays open until
  // mtpdevice_end_capture is called.
  if (can_capture(obj) && obj.hooks.capture(obj)) return;
  // A capture that did not start is unwound here and not through mtpdevice_end_capture, so
  // num_photos_failed does not count it. The identify and reshoot marks are cleared too, since the
  // callers set them before this function and they must not leak into the next capture.
  obj.camera.capture.is_pending = false;
  obj.identify_pending = false;
  obj.reshoot_object = nullptr;
  mtpdevice_end_task(obj, false);
}

}  // namespace

// The checks run in this order because each one guards the next: null before the members are read,
// the index range before the array lookup. A failed check both asserts and yields false, so
// callers can branch on the result.
bool mtpdevice_owns_object(const mtpdevice_t& obj, const mtpobject_t* object) {
  return zu_ASSERT_TEXT(object != nullptr, "object != nullptr") &&
         zu_ASSERT_TEXT(string_eq(obj.camera.key, object->photo.owner), "string_eq(obj.camera.key, object->photo.owner)") &&
         zu_ASSERT_TEXT(object->owner_index < array_size(obj.objects), "object->owner_index < array_size(obj.objects)") &&
         zu_ASSERT_TEXT(object == *array_get(obj.objects, object->owner_index),
                        "object == array_get(obj.objects, object->owner_index)");
}

void mtpdevice_capture(mtpdevice_t& obj, const string_t& origin, u32 task_id) {
  zu_ASSERT_TEXT(task_id != 0, "task_id != 0");
  // When the device is not idle, begin_task has already recorded this id as failed, so returning
  // without a further report loses nothing.
  if (!mtpdevice_begin_task(obj, task_id, origin)) return;
  run_capture(obj);
}

// Runs a capture under task id 0, which leaves no entry in completed_tasks. The latch index is
// valid only while the capture hook is being called; it is back at -1 before this function
// returns, even if the capture is still pending, so a hook that needs it later must keep its own
// copy.
void mtpdevice_latch_capture(mtpdevice_t& obj, s32 latch_index) {
  obj.latch_index = latch_index;
  if (mtpdevice_begin_task(obj, 0, string_empty())) run_capture(obj);
  obj.latch_index = -1;
}

void mtpdevice_identify(mtpdevice_t& obj, u32 task_id) {
  zu_ASSERT_TEXT(task_id != 0, "task_id != 0");
  if (!mtpdevice_begin_task(obj, task_id, string_empty())) return;
  // Set only once the task is ours, so that a refused request cannot turn a capture already in
  // progress into an identification shot. It is cleared when the capture ends or fails to start.
  obj.identify_pending = true;
  run_capture(obj);
}

void mtpdevice_reshoot(mtpdevice_t& obj, mtpobject_t* object, u32 task_id) {
  zu_ASSERT_TEXT(task_id != 0, "task_id != 0");
  if (!mtpdevice_owns_object(obj, object)) {
    // Without an object of this camera there is nothing to reshoot: the task
    // still ends, or its requester waits for ever.
    if (mtpdevice_begin_task(obj, task_id, string_empty())) mtpdevice_end_task(obj, false);
    return;
  }
  // When one release yields several photos, the reshoot is moved to the first of them. This relies
  // on the objects of a capture lying next to each other in obj.objects: an object at index 7 with
  // capture_index 2 leads to index 5. The assertion comes before the subtraction, which would
  // otherwise fall below zero.
  if (obj.camera.photos_per_capture > 1 && object->capture_index != 0 &&
      zu_ASSERT_TEXT(object->owner_index >= object->capture_index, "object->owner_index >= object->capture_index")) {
    mtpobject_t* first = *array_get(obj.objects, object->owner_index - object->capture_index);
    // If the object found is not the first of its capture, the one that was asked for is kept.
    if (zu_ASSERT_TEXT(first->capture_index == 0, "object->capture_index == 0")) object = first;
  }
  if (!mtpdevice_begin_task(obj, task_id, string_empty())) return;
  obj.reshoot_object = object;
  run_capture(obj);
}

void mtpdevice_capture_bulb(mtpdevice_t& obj, const string_t& origin, s64 length, timeunit_t unit, u32 task_id) {
  zu_ASSERT_TEXT(task_id != 0, "task_id != 0");
  if (!mtpdevice_begin_task(obj, task_id, origin)) return;
  camera_t& c = obj.camera;
  c.bulb.is_pending = true;
  // The timer runs from before the hook call, so the time the hook takes counts towards the
  // exposure length. Its expiry is noticed in mtpdevice_poll_timers, which calls
  // mtpdevice_end_bulb; the real length is therefore rounded up to a poll tick.
  timer_start(obj.bulb_timer, length, unit);
  // The reverse of the plain capture rule: bulb mode must be on, and mirror lock-up must still be
  // off.
  if (c.bulb.is_enabled && !c.mirrorlockup.is_enabled && obj.hooks.start_bulb && obj.hooks.start_bulb(obj)) return;
  c.bulb.is_pending = false;
  timer_stop(obj.bulb_timer);
  mtpdevice_end_task(obj, false);
}

void mtpdevice_autofocus(mtpdevice_t& obj, u32 task_id) {
  zu_ASSERT_TEXT(task_id != 0, "task_id != 0");
  if (!mtpdevice_begin_task(obj, task_id, string_empty())) return;
  camera_t& c = obj.camera;
  c.autofocus.is_pending = true;
  // The pending flag precedes the hook, as in a capture. An unsupported or refused run ends the
  // task as failed without raising the autofocus count.
  if (c.autofocus.is_supported && obj.hooks.autofocus && obj.hooks.autofocus(obj)) return;
  c.autofocus.is_pending = false;
  mtpdevice_end_task(obj, false);
}

void mtpdevice_powerzoom_position(mtpdevice_t& obj, s32 position, u32 task_id) {
  zu_ASSERT_TEXT(task_id != 0, "task_id != 0");
  // A running move is asked to stop first. If its task has not ended by the time begin_task looks,
  // the device is not idle and the new id is reported as failed.
  mtpdevice_powerzoom_stop(obj);
  if (!mtpdevice_begin_task(obj, task_id, string_empty())) return;
  camera_t& c = obj.camera;
  c.powerzoom.is_pending = true;
  if (obj.hooks.set_powerzoom_position && obj.hooks.set_powerzoom_position(obj, position)) return;
  c.powerzoom.is_pending = false;
  mtpdevice_end_task(obj, false);
}

// Has two forms. With a task id, the result says whether the request was started, and
// mtpdevice_end_video completes it. With id 0, it can only switch video off, does so at once, and
// gives the outcome by its return value alone.
bool mtpdevice_enable_video(mtpdevice_t& obj, bool enable, u32 task_id) {
  camera_t& c = obj.camera;
  const bool available = c.video.is_supported && obj.hooks.enable_video;
  if (task_id == 0) {
    zu_ASSERT_TEXT(task_id != 0 || enable == false, "task_id != 0 || enable == false");
    // No task is opened on this path, so the idle test that begin_task would make is made here,
    // before the hook is called.
    if (enable || !mtpdevice_is_idle(obj) || !available || !obj.hooks.enable_video(obj, false)) return false;
    c.video.is_enabled = false;
    c.video.is_pending = false;
    c.video.elapsed_time = 0;
    mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Video);
    return true;
  }
  if (!mtpdevice_begin_task(obj, task_id, string_empty())) return false;
  c.video.is_pending = true;
  if (available && obj.hooks.enable_video(obj, enable)) return true;
  c.video.is_pending = false;
  mtpdevice_end_task(obj, false);
  return false;
}

void mtpdevice_end_capture(mtpdevice_t& obj, bool success) {
  camera_t& c = obj.camera;
  zu_ASSERT_TEXT(c.capture.is_pending, "obj.camera.capture.is_pending");
  if (!success) mtpdevice_log(obj, LOGLEVEL_Error, "capture failed");
  // The marks are dropped before the task ends, so the next capture starts as an ordinary one.
  obj.reshoot_object = nullptr;
  obj.identify_pending = false;
  c.capture.is_pending = false;
  if (success)
    c.num_photos_taken++;
  else
    c.num_photos_failed++;
  // The status flag is raised as well as the capture flag, whether the shot succeeded or failed,
  // since one of the photo counters has changed in either case.
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Capture);
  mtpdevice_end_task(obj, success);
}

// Ends the exposure either to keep its photo or to abandon it. Expiry of the timer passes true, a
// shutdown of the operations passes false. Calls without a pending bulb are ignored, so a second
// end does no harm.
void mtpdevice_end_bulb(mtpdevice_t& obj, bool capture) {
  camera_t& c = obj.camera;
  if (!c.bulb.is_pending) return;
  c.bulb.is_pending = false;
  timer_stop(obj.bulb_timer);
  // A lost camera is not contacted. The exposure then counts as not ended, and the task fails
  // below.
  bool ended = c.status != CAMERASTATUS_Lost && obj.hooks.end_bulb && obj.hooks.end_bulb(obj);
  if (ended && capture) {
    // The photo that follows completes the task through the capture's end.
    c.capture.is_pending = true;
    return;
  }
  // Reached when the exposure could not be ended or no photo is wanted. The task fails even if the
  // hook succeeded.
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
  // The focus result is also the task result: a run that completes without finding focus is
  // reported as failed.
  mtpdevice_end_task(obj, focused);
}

void mtpdevice_end_powerzoom(mtpdevice_t& obj, bool success) {
  camera_t& c = obj.camera;
  zu_ASSERT_TEXT(c.powerzoom.is_pending, "obj.camera.powerzoom.is_pending");
  mtpdevice_log(obj, LOGLEVEL_Info, "powerzoom finished");
  c.powerzoom.is_pending = false;
  // -1 stands for no target once the move is over, whatever its outcome.
  c.powerzoom.target = -1;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PowerZoom);
  mtpdevice_end_task(obj, success);
}

// The two flags are independent: recording is the state the camera is in now, success is whether
// the request worked. A failed stop, for example, is recording true with success false. Calls
// without a pending request are ignored.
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

// The wish is stored only after the hook accepts it. mtpdevice_poll_timers compares it with the
// reported state and asks again when live view has gone off, so switching off must also pass
// through here, or the poll would turn it on again.
bool mtpdevice_enable_liveview(mtpdevice_t& obj, bool enable) {
  if (!mtpdevice_is_idle(obj) || !obj.hooks.enable_liveview || !obj.hooks.enable_liveview(obj, enable)) return false;
  obj.liveview_requested = enable;
  return true;
}

bool mtpdevice_enable_liveview_zoom(mtpdevice_t& obj, bool enable) {
  if (!mtpdevice_is_idle(obj) || !obj.hooks.enable_liveview_zoom || !obj.hooks.enable_liveview_zoom(obj, enable))
    return false;
  // Kept for the frame poll, which requests zoom again while frames arrive without it and no video
  // is recording.
  obj.liveview_zoom_requested = enable;
  return true;
}

// Like the other one-line commands, this opens no task: the return value is the whole answer, and
// false covers a device that is not idle, a missing hook and a refusal alike.
bool mtpdevice_enable_liveview_dof(mtpdevice_t& obj, bool enable) {
  return mtpdevice_is_idle(obj) && obj.hooks.enable_liveview_dof && obj.hooks.enable_liveview_dof(obj, enable);
}

bool mtpdevice_set_liveview_position(mtpdevice_t& obj, s32 x, s32 y) {
  return mtpdevice_is_idle(obj) && obj.hooks.set_liveview_position && obj.hooks.set_liveview_position(obj, x, y);
}

bool mtpdevice_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step) {
  return mtpdevice_is_idle(obj) && obj.hooks.liveview_focus && obj.hooks.liveview_focus(obj, step);
}

bool mtpdevice_set_shutter_button(mtpdevice_t& obj, camerashutterbuttonstate_t state) {
  return mtpdevice_is_idle(obj) && obj.hooks.set_shutter_button && obj.hooks.set_shutter_button(obj, state);
}

// Stops any targeted move first. While that move's task is still open the device is not idle, and
// this returns false.
bool mtpdevice_powerzoom_direction(mtpdevice_t& obj, camerapowerzoomdirection_t direction) {
  mtpdevice_powerzoom_stop(obj);
  return mtpdevice_is_idle(obj) && obj.hooks.set_powerzoom_direction &&
         obj.hooks.set_powerzoom_direction(obj, direction);
}

// Returns true when there is nothing to stop. It makes no idle test, because the move to be
// stopped is itself what keeps the device from being idle. The pending flag and the task stay
// until mtpdevice_end_powerzoom is called.
bool mtpdevice_powerzoom_stop(mtpdevice_t& obj) {
  if (!obj.camera.powerzoom.is_pending) return true;
  return obj.hooks.stop_powerzoom && obj.hooks.stop_powerzoom(obj);
}

bool mtpdevice_read_clock(mtpdevice_t& obj) {
  return mtpdevice_is_idle(obj) && obj.hooks.read_datetime && obj.hooks.read_datetime(obj);
}

bool mtpdevice_set_clock(mtpdevice_t& obj, s64 offset, timeunit_t unit) {
  if (!mtpdevice_is_idle(obj) || !obj.hooks.write_datetime || !obj.hooks.write_datetime(obj, offset, unit))
    return false;
  mtpdevice_read_clock(obj);  // what the camera shows now; the write itself succeeded
  return true;
}

bool mtpdevice_format_cards(mtpdevice_t& obj) { return obj.hooks.format_cards && obj.hooks.format_cards(obj); }

bool mtpdevice_step_property(mtpdevice_t& obj, u32 type, s32 delta) {
  // The type indexes obj.cameraproperties directly, so it must be checked before the lookup.
  if (!zu_ASSERT_TEXT(camerapropertytype_is_valid(type), "camerapropertytype_is_valid(type)")) return false;
  return mtpdevice_is_idle(obj) && cameraproperty_step(obj, obj.cameraproperties[type], delta);
}

bool mtpdevice_set_property(mtpdevice_t& obj, u32 type, const string_t& text) {
  if (!zu_ASSERT_TEXT(camerapropertytype_is_valid(type), "camerapropertytype_is_valid(type)")) return false;
  return mtpdevice_is_idle(obj) && cameraproperty_set_str(obj, obj.cameraproperties[type], text);
}

}  // namespace zu
