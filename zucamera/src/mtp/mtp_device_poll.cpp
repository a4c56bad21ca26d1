// Camera tasks and the poll of a device: one task at a time, events and property
// refreshes handled on the camera-thread tick, an event poll whose interval follows
// the task and the power, and the timed work of the vendor hooks.
#include "zu/mtp/mtp_device.h"

namespace zu {
namespace {

constexpr s32 GOOD_BATTERY_ABOVE = 90;
constexpr s64 POWER_INTERVAL_S = 60;
constexpr s64 LIVEVIEW_STATUS_ON_S = 2;
constexpr s64 LIVEVIEW_STATUS_OFF_S = 5;
constexpr s64 VIDEO_IDLE_S = 5;

// Good power: mains, or a battery above 90 %. A weak or unknown battery is
// spared the fast poll.
s64 choose_poll_interval(const mtpdevice_t& obj) {
  const camera_t& c = obj.camera;
  bool good = c.power.source == CAMERAPOWERSOURCE_AC ||
              (c.power.source == CAMERAPOWERSOURCE_Battery && c.power.battery_level > GOOD_BATTERY_ABOVE);
  // The limit is exclusive: a battery at 91 % gives 20 ms during a task and 100 ms otherwise, one
  // at exactly 90 % gives 100 ms and 1000 ms.
  if (good) return obj.is_task_running ? 20 : 100;
  return obj.is_task_running ? 100 : 1000;
}

void poll_events(mtpdevice_t& obj) {
  // An event already waiting in the transport cancels the rest of the interval, since a stopped
  // timer no longer holds back the poll below.
  if (obj.io.has_event && obj.io.has_event(obj.io.userctx)) timer_stop(obj.poll_timer);
  if (!obj.hooks.poll_events || timer_update(obj.poll_timer)) return;
  obj.hooks.poll_events(obj);
  // Chosen after the hook, so a task that ended inside it already gets the slower idle rate.
  s64 interval = choose_poll_interval(obj);
  if (interval != obj.poll_interval) {
    obj.poll_interval = interval;
    mtpdevice_log(obj, LOGLEVEL_Info, "camera poll timer updated to: %lld", (long long)interval);
  }
  timer_start(obj.poll_timer, interval, TIMEUNIT_Milliseconds);
}

void handle_pending_events(mtpdevice_t& obj) {
  if (array_is_empty(obj.pending_events)) return;
  // A handler may queue further events; they wait for the next poll.
  array_t<mtpevent_t> events = obj.pending_events;
  // The batch is detached from the member before any handler runs, so an append to pending_events
  // cannot disturb the array being walked.
  array_init(obj.pending_events);
  // Without a handler the batch is dropped, but it is still freed.
  if (obj.hooks.handle_event) {
    for (u64 i = 0; i < array_size(events); ++i) {
      const mtpevent_t& e = *array_get(events, i);
      obj.hooks.handle_event(obj, e.code, e.param);
    }
  }
  array_free(events);
}

// Marks the reported properties as stale, then lets every camera property refresh. Either a queued
// code or a refresh flag is enough to start it.
void refresh_properties(mtpdevice_t& obj) {
  constexpr u32 PROPERTIES = CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange;
  if (array_is_empty(obj.changed_properties) && !(obj.refresh & PROPERTIES)) return;
  // Flags are cleared before the work, so a request raised while the properties refresh survives
  // until the next poll.
  obj.refresh &= ~PROPERTIES;
  for (u64 i = 0; i < array_size(obj.changed_properties); ++i) {
    mtppropertyinfo_t* info = mtpdevice_find_property(obj, *array_get(obj.changed_properties, i));
    // Codes that are not in this camera's table are skipped.
    if (!info) continue;
    info->value_dirty = true;
    info->desc_dirty = true;
  }
  array_clear(obj.changed_properties);
  for (cameraproperty_t& prop : obj.cameraproperties) cameraproperty_refresh(obj, prop);
}

// Tests and clears one request bit. Clearing it before the caller acts keeps a request that
// arrives during that work.
bool take_refresh(mtpdevice_t& obj, u32 bit) {
  if (!(obj.refresh & bit)) return false;
  obj.refresh &= ~bit;
  return true;
}

}  // namespace

// Busy alone does not block: it also covers downloads still pending after a task has ended, and a
// new task may start then. An open task or a communication problem does block.
bool mtpdevice_is_idle(const mtpdevice_t& obj) {
  if (obj.has_comm_issues || obj.task_pending) return false;
  return obj.camera.status == CAMERASTATUS_Ready || obj.camera.status == CAMERASTATUS_Busy;
}

// Opens the single task slot. A refused request with an id gets a failed result at once, so its
// requester is answered either way; one with id 0 learns of it only from the return value.
bool mtpdevice_begin_task(mtpdevice_t& obj, u32 task_id, const string_t& origin) {
  mtpdevice_check_thread(obj);
  if (!mtpdevice_is_idle(obj)) {
    if (task_id != 0) {
      array_append(obj.completed_tasks, mtptaskresult_t{task_id, false});
      mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_TaskComplete);
    }
    return false;
  }
  obj.task_pending = true;
  obj.is_task_running = true;
  obj.task_id = task_id;
  string_set(obj.task_origin, origin);
  // Makes the next poll read events immediately and choose the faster interval of a running task.
  timer_stop(obj.poll_timer);
  mtpdevice_set_status(obj, CAMERASTATUS_Busy);
  return true;
}

// Must be called exactly once for each successful begin_task. It records the result under the
// task's id, then frees the slot.
void mtpdevice_end_task(mtpdevice_t& obj, bool success) {
  camerastatus_t s = obj.camera.status;
  zu_ASSERT_TEXT(s == CAMERASTATUS_Busy || s == CAMERASTATUS_Lost || s == CAMERASTATUS_Disconnected,
                 "obj.camera.status == CAMERASTATUS_Busy || obj.camera.status == CAMERASTATUS_Lost || "
                 "obj.camera.status == CAMERASTATUS_Disconnected");
  zu_ASSERT_TEXT(obj.task_pending, "obj.task_pending");
  if (obj.task_id != 0) {
    array_append(obj.completed_tasks, mtptaskresult_t{obj.task_id, success});
    mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_TaskComplete);
  }
  obj.is_task_running = false;
  obj.task_id = 0;
  obj.task_pending = false;
  string_clear(obj.task_origin);
  // With downloads still queued the status stays Busy although the slot is free. A lost or
  // disconnected status is left alone, so ending a task cannot make such a camera look ready.
  if (s == CAMERASTATUS_Busy && array_is_empty(obj.pending_downloads)) mtpdevice_set_status(obj, CAMERASTATUS_Ready);
}

// Closes whatever is in progress as failed, through the same end functions the vendors use, so
// that flags, timers and task results stay consistent.
void mtpdevice_end_operations(mtpdevice_t& obj) {
  camera_t& c = obj.camera;
  if (c.capture.is_pending) mtpdevice_end_capture(obj, false);
  if (c.autofocus.is_pending) mtpdevice_end_autofocus(obj, false);
  if (c.bulb.is_pending) mtpdevice_end_bulb(obj, false);
  // Needs no test, as it returns at once when no video request is pending. Passing the current
  // state keeps is_enabled unchanged.
  mtpdevice_end_video(obj, c.video.is_enabled, false);
  if (c.powerzoom.is_pending) mtpdevice_end_powerzoom(obj, false);
  // A task with no pending operation of its own still ends, once.
  if (obj.task_pending) mtpdevice_end_task(obj, false);
  obj.identify_pending = false;
  obj.reshoot_object = nullptr;
}

// One tick of the camera thread. Events come first because they raise the refresh requests and
// queue the property codes that the later steps serve in the same tick. The returned bits
// accumulate until mtpdevice_clear_updates.
u32 mtpdevice_poll(mtpdevice_t& obj) {
  mtpdevice_check_thread(obj);
  // Busy must mean an open task or a pending download, and any other status must mean neither.
  if (obj.camera.status == CAMERASTATUS_Busy)
    zu_ASSERT(obj.task_pending || array_not_empty(obj.pending_downloads));
  else
    zu_ASSERT(obj.task_pending == false && array_is_empty(obj.pending_downloads));
  if (!obj.is_connected || mtpdevice_has_comm_issues(obj)) return obj.updates;
  poll_events(obj);
  handle_pending_events(obj);
  if (take_refresh(obj, CAMERAUPDATEFLAG_DeviceInfo)) mtpdevice_query_deviceinfo(obj);
  if (take_refresh(obj, CAMERAUPDATEFLAG_MemoryCard)) mtpdevice_query_cards(obj);
  refresh_properties(obj);
  mtpdevice_poll_timers(obj);
  return obj.updates;
}

void mtpdevice_poll_timers(mtpdevice_t& obj) {
  const mtphooks_t& h = obj.hooks;
  camera_t& c = obj.camera;
  if (h.read_power) {
    // Taken before the timer test so that the request bit is cleared in either case; a requested
    // read also restarts the 60 s interval.
    bool requested = take_refresh(obj, CAMERAUPDATEFLAG_Power);
    if (requested || !timer_update(obj.power_timer)) {
      h.read_power(obj);
      timer_start(obj.power_timer, POWER_INTERVAL_S, TIMEUNIT_Seconds);
    }
  }
  if (h.read_liveview_status && !timer_update(obj.liveview_status_timer)) {
    h.read_liveview_status(obj);
    timer_start(obj.liveview_status_timer, c.liveview.is_enabled ? LIVEVIEW_STATUS_ON_S : LIVEVIEW_STATUS_OFF_S,
                TIMEUNIT_Seconds);
    // Live view that was requested but is now off is asked for again, except during a capture.
    if (obj.liveview_requested && !c.liveview.is_enabled && !c.capture.is_pending)
      mtpdevice_enable_liveview(obj, true);
  }
  if (h.read_liveview_image && c.liveview.is_enabled && !c.capture.is_pending &&
      !timer_update(obj.liveview_frame_timer)) {
    u32 fps = c.video.is_enabled ? c.liveview.video_fps : c.liveview.fps;
    // A rate of 0 stops frame reads and avoids the division below. At 30 fps the interval is 1000
    // / 30 = 33 ms, rounded down.
    if (fps > 0) {
      h.read_liveview_image(obj);
      if (!c.video.is_enabled && obj.liveview_zoom_requested && !c.liveview.zoom_is_enabled)
        mtpdevice_enable_liveview_zoom(obj, true);
      timer_start(obj.liveview_frame_timer, 1000 / fps, TIMEUNIT_Milliseconds);
    }
  }
  if (h.read_video_status && !timer_update(obj.video_timer)) {
    h.read_video_status(obj);
    if (c.video.is_enabled)
      timer_start(obj.video_timer, s64(obj.video_poll_interval), TIMEUNIT_Milliseconds);
    else
      timer_start(obj.video_timer, VIDEO_IDLE_S, TIMEUNIT_Seconds);
  }
  // The exposure time is up: end it and keep the photo.
  if (c.bulb.is_pending && !timer_update(obj.bulb_timer)) mtpdevice_end_bulb(obj, true);
}

// Resets only what has been reported. The refresh bits are work still to be done and stay set.
void mtpdevice_clear_updates(mtpdevice_t& obj) {
  obj.updates = 0;
  obj.updated_propertyvalue = 0;
  obj.updated_propertyrange = 0;
  array_clear(obj.updated_objects);
  array_clear(obj.completed_tasks);
}

}  // namespace zu
