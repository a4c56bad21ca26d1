// The request handlers of the camera server. Each one returns its own answer for
// the request's task; a handler that hands a camera work first gives the camera a
// share of the task, so the request is answered when every camera has answered.
// A missing required field or an unknown name fails before any camera is touched.
#include "server_private.h"
#include "zu/camera/camera_context.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

u32 share(cameraservertask_t* task) {
  task_add_pending(task);
  return task_mapping(task);
}

const msgdata_t* body_of(const msg_t* request) { return msg_data(request); }

// Runs `fn` on every selected camera; ok only when the selection and every call
// succeeded.
template <class F>
bool each_camera(cameraserver_t& server, const msg_t* request, bool available_only, F fn) {
  array_t<trdevice_t> list;
  array_init(list);
  bool ok = cameraserver_select_cameras(*server.manager, list, request, available_only);
  for (u64 i = 0; i < array_size(list); ++i)
    if (!fn(*array_get(list, i))) ok = false;
  cameraserver_release_cameras(list);
  return ok;
}

template <class F>
bool each_photo(cameraserver_t& server, const msg_t* request, bool available_only, F fn) {
  array_t<trobject_t> list;
  array_init(list);
  bool ok = cameraserver_select_photos(*server.manager, list, request, available_only);
  for (u64 i = 0; i < array_size(list); ++i)
    if (!fn(*array_get(list, i))) ok = false;
  cameraserver_release_photos(list);
  return ok;
}

void publish_if_available(cameraserver_t& server, trdevice_t& device) {
  if (trdevice_is_available(device)) cameraserver_publish(server, device);
}

// A photo of another node: the grid sends photo requests to every node, and only
// the node that holds the photo acts on it.
bool photo_not_held(cameraserver_t& server, const msg_t* request) {
  servertext_t text;
  const msgdata_t* body = body_of(request);
  if (!body || !msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoSelection, text.s) ||
      photoselectionmode_from_name(text.s) != PHOTOSELECTION_Single ||
      !msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoKey, text.s))
    return false;
  trobject_t object;
  trobject_init(object);
  bool found = trmanager_find_object(*server.manager, text.s, object);
  trobject_release(object);
  if (!found)
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "photo not held here: %s", log_quote(logquote_t(), text.s));
  return !found;
}

// Options and numbering ---------------------------------------------------------------

template <class F>
void each_tracked(cameraserver_t& server, F fn) {
  hashtable_t<trdeviceentry_t>& devices = trmanager_devices(*server.manager);
  for (u64 b = 0; b < array_size(devices.buckets); ++b) {
    array_t<trdeviceentry_t>& bucket = *array_get(devices.buckets, b);
    for (u64 i = 0; i < array_size(bucket); ++i) fn(array_get(bucket, i)->device);
  }
}

bool on_set_options(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  const msgdata_t* body = body_of(request);
  cameracontext_t ctx;
  if (!body || !cameracontext_init(ctx)) return false;
  bool auto_connect = cameracontext_auto_connect(ctx);
  bool auto_time = cameracontext_auto_synchronise_time(ctx);
  string_t download, fallback, now;
  string_init(download);
  string_init(fallback);
  string_init(now);
  cameracontext_download_path(ctx, download);
  cameracontext_fallback_path(ctx, fallback);
  const bool read = cameracontext_read_options(ctx, body);
  // Photo files a killed run was writing go when their folder is first (or newly) used.
  cameracontext_download_path(ctx, now);
  if (read && string_ne(now, download)) photo_remove_temporaries(now);
  cameracontext_fallback_path(ctx, now);
  if (read && string_ne(now, fallback)) photo_remove_temporaries(now);
  string_free(now);
  string_free(fallback);
  string_free(download);
  if (!read) return true;
  bool connect = !auto_connect && cameracontext_auto_connect(ctx);
  bool set_time = !auto_time && cameracontext_auto_synchronise_time(ctx);
  each_tracked(server, [&](trdevice_t& d) {
    if (!trdevice_is_available(d)) return;
    if (connect) mtpdevice_connect(trdevice_mtp(d));
    if (set_time) mtpdevice_set_clock(trdevice_mtp(d), 0, TIMEUNIT_Milliseconds);
  });
  return true;
}

bool on_set_sequence_num(cameraserver_t&, cameraservertask_t*, const msg_t* request) {
  u32 value = 0;
  cameracontext_t ctx;
  if (!msgdata_get_u32(body_of(request), nullptr, CAMERAFIELD_PhotoSequenceNum, value) || !cameracontext_init(ctx))
    return false;
  cameracontext_set_sequence_num(ctx, value);
  return true;
}

bool on_set_batch_num(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  u32 value = 0;
  cameracontext_t ctx;
  if (!msgdata_get_u32(body_of(request), nullptr, CAMERAFIELD_PhotoBatchNum, value) || !cameracontext_init(ctx))
    return false;
  cameracontext_set_batch_num(ctx, value);
  each_tracked(server, [&](trdevice_t& d) {
    trdevice_set_batchnum(d, value);
    publish_if_available(server, d);
  });
  return true;
}

// Cameras -------------------------------------------------------------------------------

bool on_detect_cameras(cameraserver_t& server, cameraservertask_t*, const msg_t*) {
  if (!trmanager_detect_devices(*server.manager)) return false;
  each_tracked(server, [&](trdevice_t& d) {
    if (trdevice_is_available(d))
      cameraserver_publish_camera(server, d, CAMERAUPDATEFLAG_All & ~CAMERAUPDATEFLAG_Metadata, 0xFFFFFFFF,
                                  0xFFFFFFFF);
  });
  return true;
}

bool on_connect(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  return each_camera(server, request, true, [&](trdevice_t& d) {
    bool ok = mtpdevice_connect(trdevice_mtp(d));
    cameraserver_publish(server, d);
    return ok;
  });
}

bool on_disconnect(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  return each_camera(server, request, false, [&](trdevice_t& d) {
    trdevice_disconnect(d, share(task));
    publish_if_available(server, d);
    return true;
  });
}

bool on_shoot(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  s64 bulb_ms = -1;
  servertext_t origin;
  const msgdata_t* body = body_of(request);
  bool has_bulb = msgdata_get_s64(body, nullptr, GRIDFIELD_BulbTimer, bulb_ms);
  msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoOrigin, origin.s);
  return each_camera(server, request, false, [&](trdevice_t& d) {
    // A camera busy downloading cannot fire: the reply must not say it did.
    if (!trdevice_is_available(d)) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "camera busy, not shooting: %s", string_cstr(trdevice_key(d)));
      return false;
    }
    mtpdevice_t& mtp = trdevice_mtp(d);
    // A bulb exposure needs its length: without one it would never be ended.
    if (mtp.camera.bulb.is_enabled && (!has_bulb || bulb_ms <= 0)) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "camera is in bulb mode but no bulb time is set, not shooting: %s",
                 string_cstr(trdevice_key(d)));
      return false;
    }
    if (mtp.camera.bulb.is_enabled)
      mtpdevice_capture_bulb(mtp, origin.s, bulb_ms, TIMEUNIT_Milliseconds, share(task));
    else
      mtpdevice_capture(mtp, origin.s, share(task));
    cameraserver_publish(server, d);
    return true;
  });
}

// A camera task on every available selected camera.
template <void (*Call)(mtpdevice_t&, u32)>
bool on_camera_task(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  return each_camera(server, request, true, [&](trdevice_t& d) {
    Call(trdevice_mtp(d), share(task));
    cameraserver_publish(server, d);
    return true;
  });
}

// A direct call on every available selected camera.
template <bool (*Call)(mtpdevice_t&)>
bool on_camera_call(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  return each_camera(server, request, true, [&](trdevice_t& d) {
    bool ok = Call(trdevice_mtp(d));
    cameraserver_publish(server, d);
    return ok;
  });
}

template <bool (*Call)(mtpdevice_t&, bool)>
bool on_enable(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  bool on = false;
  if (!msgdata_get_bool(body_of(request), nullptr, GRIDFIELD_Enable, on)) return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    bool ok = Call(trdevice_mtp(d), on);
    cameraserver_publish(server, d);
    return ok;
  });
}

bool on_set_property(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  servertext_t type_name, value;
  const msgdata_t* body = body_of(request);
  if (!msgdata_get_str(body, nullptr, CAMERAFIELD_CameraPropertyType, type_name.s) ||
      !msgdata_get_str(body, nullptr, CAMERAFIELD_CameraPropertyValue, value.s))
    return false;
  camerapropertytype_t type = camerapropertytype_from_name(type_name.s);
  if (!camerapropertytype_is_valid(type)) return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    bool ok = mtpdevice_set_property(trdevice_mtp(d), type, value.s);
    cameraserver_publish(server, d);
    return ok;
  });
}

bool on_sync_clocks(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s64 offset = 0;
  if (!msgdata_get_s64(body_of(request), nullptr, CAMERAFIELD_CameraDateTimeOffset, offset)) return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    bool ok = mtpdevice_set_clock(trdevice_mtp(d), offset, TIMEUNIT_Milliseconds);
    cameraserver_publish(server, d);
    return ok;
  });
}

bool on_clean_node(cameraserver_t& server, cameraservertask_t*, const msg_t*) {
  trmanager_clean_objects(*server.manager);
  each_tracked(server, [&](trdevice_t& d) { publish_if_available(server, d); });
  return true;
}

// Every available selected camera after a named enumeration field: an unknown name
// fails before any camera is touched.
template <class E, class F>
bool on_named(cameraserver_t& server, const msg_t* request, u16 field, E (*from_name)(const string_t&),
              bool (*is_valid)(u64), bool available_only, F fn) {
  servertext_t name;
  if (!msgdata_get_str(body_of(request), nullptr, field, name.s)) return false;
  E value = from_name(name.s);
  if (!is_valid(u64(value))) return false;
  return each_camera(server, request, available_only, [&](trdevice_t& d) { return fn(d, value); });
}

bool on_liveview_focus(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  return on_named(server, request, CAMERAFIELD_CameraLiveviewFocusStep, liveviewfocusstep_from_name,
                  liveviewfocusstep_is_valid, true, [&](trdevice_t& d, liveviewfocusstep_t step) {
                    bool ok = mtpdevice_liveview_focus(trdevice_mtp(d), step);
                    cameraserver_publish(server, d);
                    return ok;
                  });
}

bool on_powerzoom_direction(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  return on_named(server, request, CAMERAFIELD_CameraPowerZoomDirection, camerapowerzoomdirection_from_name,
                  camerapowerzoomdirection_is_valid, true, [&](trdevice_t& d, camerapowerzoomdirection_t dir) {
                    bool ok = mtpdevice_powerzoom_direction(trdevice_mtp(d), dir);
                    cameraserver_publish(server, d);
                    return ok;
                  });
}

bool on_shutter_button(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  return on_named(server, request, CAMERAFIELD_CameraShutterButton, camerashutterbuttonstate_from_name,
                  camerashutterbuttonstate_is_valid, false, [&](trdevice_t& d, camerashutterbuttonstate_t state) {
                    trdevice_set_shutter_button(d, share(task), u32(state));
                    publish_if_available(server, d);
                    return true;
                  });
}

bool on_increment_property(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s32 step = 0;
  if (!msgdata_get_s32(body_of(request), nullptr, CAMERAFIELD_CameraPropertyStep, step)) return false;
  return on_named(server, request, CAMERAFIELD_CameraPropertyType, camerapropertytype_from_name,
                  camerapropertytype_is_valid, true, [&](trdevice_t& d, camerapropertytype_t type) {
                    bool ok = mtpdevice_step_property(trdevice_mtp(d), type, step);
                    cameraserver_publish(server, d);
                    return ok;
                  });
}

bool on_liveview_position(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s32 x = 0, y = 0;
  const msgdata_t* body = body_of(request);
  if (!msgdata_get_s32(body, nullptr, CAMERAFIELD_CameraLiveviewPositionX, x) ||
      !msgdata_get_s32(body, nullptr, CAMERAFIELD_CameraLiveviewPositionY, y))
    return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    bool ok = mtpdevice_set_liveview_position(trdevice_mtp(d), x, y);
    cameraserver_publish(server, d);
    return ok;
  });
}

bool on_enable_video(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  bool on = false;
  if (!msgdata_get_bool(body_of(request), nullptr, GRIDFIELD_Enable, on)) return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    // The camera answers its share itself, also when it refuses.
    mtpdevice_enable_video(trdevice_mtp(d), on, share(task));
    cameraserver_publish(server, d);
    return true;
  });
}

bool on_powerzoom_position(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  s32 position = 0;
  if (!msgdata_get_s32(body_of(request), nullptr, CAMERAFIELD_CameraPowerZoomPosition, position)) return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    mtpdevice_powerzoom_position(trdevice_mtp(d), position, share(task));
    cameraserver_publish(server, d);
    return true;
  });
}

bool on_liveview_fps(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s32 fps = -1, video_fps = -1;
  const msgdata_t* body = body_of(request);
  bool has_fps = msgdata_get_s32(body, nullptr, CAMERAFIELD_CameraLiveviewFPS, fps);
  bool has_video = msgdata_get_s32(body, nullptr, CAMERAFIELD_CameraLiveviewVideoFPS, video_fps);
  if (!has_fps && !has_video) return false;
  return each_camera(server, request, true, [&](trdevice_t& d) {
    mtpdevice_t& mtp = trdevice_mtp(d);
    // A negative rate leaves that rate as it was.
    mtpdevice_set_liveview_fps(mtp, fps < 0 ? s32(mtp.camera.liveview.fps) : fps,
                               video_fps < 0 ? s32(mtp.camera.liveview.video_fps) : video_fps);
    cameraserver_publish(server, d);
    return true;
  });
}

// Photos --------------------------------------------------------------------------------

bool on_reshoot(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  return each_photo(server, request, true, [&](trobject_t& o) {
    trdevice_t device;
    trdevice_init(device);
    trdevice_set(device, trobject_device(o));
    mtpdevice_reshoot(trdevice_mtp(device), trobject_mtp(o), share(task));
    cameraserver_publish(server, device);
    trdevice_release(device);
    return true;
  });
}

bool on_rename_photo(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  servertext_t name;
  if (!msgdata_get_str(body_of(request), nullptr, CAMERAFIELD_PhotoComputedName, name.s)) return false;
  if (photo_not_held(server, request)) return true;
  // A name that leads out of the photo folder would make every later save of the
  // photo fail: refused, and the photo keeps the name it has.
  if (string_not_empty(name.s) && !mtpdevice_name_stays_in_folder(name.s)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo name leaves the photo folder: %s",
               log_quote(logquote_t(), name.s));
    return false;
  }
  return each_photo(server, request, true, [&](trobject_t& o) {
    string_set(trobject_mtp(o)->photo.computed_name, name.s);
    return true;
  });
}

bool on_download(cameraserver_t& server, cameraservertask_t* task, const msg_t* request) {
  return each_photo(server, request, false, [&](trobject_t& o) {
    trdevice_t device;
    trdevice_init(device);
    trdevice_set(device, trobject_device(o));
    trdevice_queue_download(device, trobject_mtp(o), share(task));
    publish_if_available(server, device);
    trdevice_release(device);
    return true;
  });
}

bool on_delete(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  if (photo_not_held(server, request)) return true;
  return each_photo(server, request, true, [&](trobject_t& o) {
    trdevice_t device;
    trdevice_init(device);
    trdevice_set(device, trobject_device(o));
    bool ok = mtpdevice_delete_photo(trdevice_mtp(device), trobject_mtp(o));
    cameraserver_publish(server, device);
    trdevice_release(device);
    return ok;
  });
}

// A photo this node held before (a restart, a reconnected camera) is found again
// on its camera's cards.
bool on_relink_photo(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  const msgdata_t* body = body_of(request);
  servertext_t mode, photo_key, camera_key, path, persistent_id, computed_name, session_name;
  u32 storage_id = 0, session_num = 0, batch_num = 0, sequence_num = 0;
  bool ok = msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoSelection, mode.s) &&
            photoselectionmode_from_name(mode.s) == PHOTOSELECTION_Single &&
            msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoKey, photo_key.s) &&
            msgdata_get_str(body, nullptr, CAMERAFIELD_CameraKey, camera_key.s) &&
            msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoOriginalPath, path.s) &&
            msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoPersistentID, persistent_id.s) &&
            msgdata_get_u32(body, nullptr, CAMERAFIELD_PhotoStorageID, storage_id) &&
            msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoComputedName, computed_name.s) &&
            msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoSessionName, session_name.s) &&
            msgdata_get_u32(body, nullptr, CAMERAFIELD_PhotoSessionNum, session_num) &&
            msgdata_get_u32(body, nullptr, CAMERAFIELD_PhotoBatchNum, batch_num) &&
            msgdata_get_u32(body, nullptr, CAMERAFIELD_PhotoSequenceNum, sequence_num);
  if (!ok) return false;
  trobject_t object;
  trobject_init(object);
  bool stored = trmanager_find_object(*server.manager, photo_key.s, object);
  bool valid = stored && trobject_is_valid(object);
  trobject_release(object);
  if (stored) return valid;
  trdevice_t device;
  trdevice_init(device);
  ok = trmanager_find_device(*server.manager, camera_key.s, device) && trdevice_is_available(device) &&
       mtpdevice_relink_photo(trdevice_mtp(device), photo_key.s, path.s, persistent_id.s, storage_id,
                              computed_name.s, session_name.s, session_num, batch_num, sequence_num);
  if (ok) cameraserver_publish(server, device);
  trdevice_release(device);
  return ok;
}

// Latches -------------------------------------------------------------------------------

bool on_release_trigger(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s32 interval = 0;
  if (!msgdata_get_s32(body_of(request), nullptr, CAMERAFIELD_CameraTriggerInterval, interval)) return false;
  trmanager_release_all_latches(*server.manager, interval);
  return true;
}

bool on_cancel_trigger(cameraserver_t& server, cameraservertask_t*, const msg_t*) {
  trmanager_cancel_all_latches(*server.manager);
  return true;
}

template <bool (*Call)(trmanager_t&, s32)>
bool on_latch(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s32 index = 0;
  if (!msgdata_get_s32(body_of(request), nullptr, CAMERAFIELD_CameraLatchIndex, index)) return false;
  return Call(*server.manager, index);
}

bool on_engage_latch(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  s32 index = 0;
  if (!msgdata_get_s32(body_of(request), nullptr, CAMERAFIELD_CameraLatchIndex, index) ||
      !trmanager_engage_latch(*server.manager, index))
    return false;
  return each_camera(server, request, true, [&](trdevice_t& d) { return trdevice_request_latch(d, index); });
}

bool on_engage_trigger(cameraserver_t& server, cameraservertask_t*, const msg_t* request) {
  return each_camera(server, request, true, [&](trdevice_t& d) {
    s32 index = trdevice_trigger_index(d);
    if (index < 0) return true;
    return trmanager_engage_latch(*server.manager, index) && trdevice_request_latch(d, index);
  });
}

}  // namespace

cameraserver_handler_fn cameraserver_handler(u16 msg_id) {
  switch (msg_id) {
    case GRIDMSG_SetOptions: return on_set_options;
    case GRIDMSG_SetSequenceNum: return on_set_sequence_num;
    case GRIDMSG_SetBatchNum: return on_set_batch_num;
    case GRIDMSG_RenamePhoto: return on_rename_photo;
    case GRIDMSG_DetectCameras: return on_detect_cameras;
    case GRIDMSG_Connect: return on_connect;
    case GRIDMSG_Disconnect: return on_disconnect;
    case GRIDMSG_Shoot: return on_shoot;
    case GRIDMSG_Autofocus: return on_camera_task<mtpdevice_autofocus>;
    case GRIDMSG_Identify: return on_camera_task<mtpdevice_identify>;
    case GRIDMSG_EnableLiveview: return on_enable<mtpdevice_enable_liveview>;
    case GRIDMSG_EnableLiveviewZoom: return on_enable<mtpdevice_enable_liveview_zoom>;
    case GRIDMSG_EnableLiveviewDOF: return on_enable<mtpdevice_enable_liveview_dof>;
    case GRIDMSG_SetProperty: return on_set_property;
    case GRIDMSG_Download: return on_download;
    case GRIDMSG_Delete: return on_delete;
    case GRIDMSG_Reshoot: return on_reshoot;
    case GRIDMSG_RelinkPhoto: return on_relink_photo;
    case GRIDMSG_LiveviewFocus: return on_liveview_focus;
    case GRIDMSG_LiveviewPosition: return on_liveview_position;
    case GRIDMSG_EnableVideo: return on_enable_video;
    case GRIDMSG_LiveviewFPS: return on_liveview_fps;
    case GRIDMSG_SetShutterButton: return on_shutter_button;
    case GRIDMSG_IncrementProperty: return on_increment_property;
    case GRIDMSG_PowerZoomPosition: return on_powerzoom_position;
    case GRIDMSG_PowerZoomDirection: return on_powerzoom_direction;
    case GRIDMSG_Format: return on_camera_call<mtpdevice_format_cards>;
    case GRIDMSG_SyncClocks: return on_sync_clocks;
    case GRIDMSG_CheckClocks: return on_camera_call<mtpdevice_read_clock>;
    case GRIDMSG_CleanNode: return on_clean_node;
    case GRIDMSG_PowerZoomStop: return on_camera_call<mtpdevice_powerzoom_stop>;
    case GRIDMSG_EngageLatch: return on_engage_latch;
    case GRIDMSG_ReleaseLatch: return on_latch<trmanager_release_latch>;
    case GRIDMSG_CancelLatch: return on_latch<trmanager_cancel_latch>;
    case GRIDMSG_EngageTrigger: return on_engage_trigger;
    case GRIDMSG_ReleaseTrigger: return on_release_trigger;
    case GRIDMSG_CancelTrigger: return on_cancel_trigger;
    default: return nullptr;
  }
}

}  // namespace zu
