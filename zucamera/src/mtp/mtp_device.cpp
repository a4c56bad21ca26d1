// The life of a PTP device: init and free, the default state, setup with the
// identification of the camera, connect, the memory cards and the end of a session.
#include "zu/mtp/mtp_device.h"

#include <utility>

#include "zu/camera/camera_context.h"
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_canon.h"
#include "zu/mtp/mtp_fujifilm.h"
#include "zu/mtp/mtp_sonyalpha.h"
#include "zu/mtp/mtp_sonyumc.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_nikon.h"
#include "zu/mtp/mtp_object.h"

namespace zu {
namespace {

constexpr u64 DEFAULT_CHUNK_SIZE = 0x1E00000;
constexpr u64 VIDEO_POLL_INTERVAL_MS = 1000;
constexpr s32 STORAGE_UNBOUND = 3;

constexpr u32 IDENTIFY_UPDATES = 0xC3FFE8;
constexpr u32 IDENTIFY_REFRESH = 0x201C0;
// The masks are written as numbers and checked against their flags here, so renumbering a flag
// stops the build instead of silently changing what an identification announces or refreshes.
static_assert(IDENTIFY_UPDATES ==
              (CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_DeviceInfo | CAMERAUPDATEFLAG_PropertyValue |
               CAMERAUPDATEFLAG_PropertyRange | CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_DateTime |
               CAMERAUPDATEFLAG_Capture | CAMERAUPDATEFLAG_Autofocus | CAMERAUPDATEFLAG_LiveviewImage |
               CAMERAUPDATEFLAG_LiveviewStatus | CAMERAUPDATEFLAG_Video | CAMERAUPDATEFLAG_Bulb |
               CAMERAUPDATEFLAG_MirrorLockup | CAMERAUPDATEFLAG_MemoryCard | CAMERAUPDATEFLAG_ShutterButton |
               CAMERAUPDATEFLAG_PowerZoom));
static_assert(IDENTIFY_REFRESH == (CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange |
                                   CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_MemoryCard));

// The table holds plain pointers, so each info is freed by hand before its bucket is cleared. The
// buckets themselves stay for refilling, and because they are emptied behind the table's back, its
// size has to be reset here as well.
void free_properties(mtpdevice_t& obj) {
  for (u64 b = 0; b < array_size(obj.properties.buckets); ++b) {
    array_t<mtppropertyinfo_t*>& bucket = *array_get(obj.properties.buckets, b);
    for (u64 i = 0; i < array_size(bucket); ++i) {
      mtppropertyinfo_t* info = *array_get(bucket, i);
      mtppropertyinfo_free(*info);
      memory_free(info);
    }
    array_clear(bucket);
  }
  obj.properties.size = 0;
}

// The old infos must go first: inserting a code that is already present keeps the existing info,
// which would leave it set up for the previous protocol.
void build_properties(mtpdevice_t& obj) {
  free_properties(obj);
  mtpdevice_add_listed_properties(obj);
}

}  // namespace

// Makes one info for each property code the camera lists and hands it to the table, which owns it
// from then on. It may also run on a table that already has entries; codes already there keep
// their info and its state. The protocol must be settled before, since each info is set up from
// it.
void mtpdevice_add_listed_properties(mtpdevice_t& obj) {
  const array_t<u16>& codes = obj.deviceinfo.supported_properties;
  for (u64 i = 0; i < array_size(codes); ++i) {
    void* mem = memory_alloc(sizeof(mtppropertyinfo_t), alignof(mtppropertyinfo_t), tag_make("mtp"), 0);
    // Running out of memory ends the loop; the infos inserted so far stay valid.
    if (!mem) return;
    mtppropertyinfo_t* info = static_cast<mtppropertyinfo_t*>(mem);
    mtppropertyinfo_init(*info);
    mtppropertyinfo_set_code(*info, obj.protocol, *array_get(codes, i));
    mtppropertyinfo_t** entry = nullptr;
    if (!hashtable_insert(obj.properties, info, entry)) {  // a code listed twice keeps its first info
      mtppropertyinfo_free(*info);
      memory_free(info);
    }
  }
}

namespace {

// Drops the cached card listing. With the handle list empty, the next mtpdevice_relink_photo asks
// the camera for it again.
void free_relink(mtpdevice_t& obj) {
  for (u64 i = 0; i < array_size(obj.storage_objectinfos); ++i)
    mtpobjectinfo_free(*array_get(obj.storage_objectinfos, i));
  array_clear(obj.storage_objectinfos);
  array_clear(obj.storage_handles);
}

// Appends one list per capture format, in the same order, so that entry i of object_properties
// belongs to entry i of capture_formats. A format whose query is unsupported or fails still gets
// its list, left empty, because skipping it would shift all later ones.
void query_object_properties(mtpdevice_t& obj, mtpbuffer_t& buf) {
  mtpdeviceinfo_t& info = obj.deviceinfo;
  bool listed = mtpdeviceinfo_supports_operation(info, MTPOP_GetObjectPropsSupported);
  for (u64 i = 0; i < array_size(info.capture_formats); ++i) {
    u32 format = *array_get(info.capture_formats, i);
    array_t<u16> list;
    array_init(list);
    if (listed && mtpdevice_read(obj, buf, MTPOP_GetObjectPropsSupported, &format, 1)) {
      u64 cursor = 0;
      if (!mtpbuffer_read_auint16(buf, cursor, list))
        mtpdevice_log(obj, LOGLEVEL_Error, "failed to query object properties for format: %s",
                      string_cstr(mtpobjectformat_name(obj.protocol, format)));
    }
    // A successful append hands the list's storage to object_properties, so it is freed here only
    // when the append fails.
    if (!array_append(info.object_properties, list)) array_free(list);
  }
}

// Lets the vendor code chosen by the protocol put its hooks over the defaults, which must already
// be in place. A protocol without a case of its own gets the generic hooks. The checks afterwards
// cover the six hooks that the default state fills: a vendor may replace them but must not leave
// one null.
void install_vendor(mtpdevice_t& obj) {
  switch (obj.protocol) {
    case MTPPROTOCOL_Standard: mtpgeneric_install(obj); break;
    case MTPPROTOCOL_Canon: mtpcanon_install(obj); break;
    case MTPPROTOCOL_Fujifilm: mtpfujifilm_install(obj); break;
    case MTPPROTOCOL_Nikon: mtpnikon_install(obj); break;
    case MTPPROTOCOL_SonyAlpha: mtpsony_install(obj); break;
    case MTPPROTOCOL_SonyUMC: mtpumc_install(obj); break;
    default: mtpgeneric_install_hooks(obj); break;
  }
  const mtphooks_t& h = obj.hooks;
  zu_ASSERT_TEXT(h.read_devicepropdesc != nullptr, "obj.hooks.read_devicepropdesc != nullptr");
  zu_ASSERT_TEXT(h.read_devicepropvalue != nullptr, "obj.hooks.read_devicepropvalue != nullptr");
  zu_ASSERT_TEXT(h.write_devicepropvalue != nullptr, "obj.hooks.write_devicepropvalue != nullptr");
  zu_ASSERT_TEXT(h.compute_str != nullptr, "obj.hooks.compute_str != nullptr");
  zu_ASSERT_TEXT(h.record_error != nullptr, "obj.hooks.record_error != nullptr");
  zu_ASSERT_TEXT(h.record_zero_read != nullptr, "obj.hooks.record_zero_read != nullptr");
}

// Supported flags follow the installed hooks; once set they stay set, except
// those the default state has just cleared.
void set_capabilities(mtpdevice_t& obj) {
  const mtphooks_t& h = obj.hooks;
  camera_t& c = obj.camera;
  // Bulb needs both hooks, since an exposure that could be started but not ended would be of no
  // use.
  c.bulb.is_supported |= h.start_bulb && h.end_bulb;
  c.autofocus.is_supported |= h.autofocus != nullptr;
  c.liveview.is_supported |= h.enable_liveview != nullptr;
  c.liveview.zoom_is_supported |= h.enable_liveview_zoom != nullptr;
  c.liveview.dof_is_supported |= h.enable_liveview_dof != nullptr;
  c.liveview.focus_is_supported |= h.liveview_focus != nullptr;
  c.video.is_supported |= h.enable_video != nullptr;
  // Mirror lockup has no hook to go by here; it counts as supported when its property has a real
  // code, neither 0 nor CAMERAPROPERTY_NoCode.
  u32 mirror_code = obj.cameraproperties[CAMERAPROPERTYTYPE_MirrorLockup].code;
  c.mirrorlockup.is_supported |= mirror_code != 0 && mirror_code != CAMERAPROPERTY_NoCode;
  c.shutterbutton.is_supported |= h.set_shutter_button != nullptr;
  c.powerzoom.is_supported |= h.set_powerzoom_position || h.set_powerzoom_direction;
}

// What the operator chose for every camera: batch number, frame rates, default
// property values and the clock.
void apply_context_options(mtpdevice_t& obj) {
  cameracontext_t ctx;
  // Without the camera context none of the options is applied, and the clock is neither set nor
  // read.
  if (!cameracontext_init(ctx)) return;
  mtpdevice_set_batchnum(obj, cameracontext_batch_num(ctx));
  mtpdevice_set_liveview_fps(obj, s32(cameracontext_default_liveview_fps(ctx)),
                             s32(cameracontext_default_video_fps(ctx)));
  string_t* text = string_push_temp();
  // The test of text makes the loop do nothing when no temporary string is to be had; the clock is
  // still handled below.
  for (u32 type = 0; text && type < CAMERAPROPERTYTYPE_Count; ++type) {
    cameracontext_default_property(ctx, type, *text);
    // An empty default means that nothing was chosen for this property, so the camera keeps its
    // own value.
    if (string_not_empty(*text)) mtpdevice_set_property(obj, type, *text);
  }
  if (text) string_pop_temp();
  if (cameracontext_auto_synchronise_time(ctx))
    mtpdevice_set_clock(obj, 0, TIMEUNIT_Milliseconds);
  else
    mtpdevice_read_clock(obj);
}

}  // namespace

// Gives each member a valid empty state before mtpdevice_install_default_hooks runs, because that
// function clears strings and resets properties that must already be initialised. What is set here
// and not there, such as the storage mode, the connection flag and the object list, survives a
// later identification.
void mtpdevice_init(mtpdevice_t& obj) {
  camera_init(obj.camera);
  obj.io = mtpio_t{};
  obj.hooks = mtphooks_t{};
  mtpdeviceinfo_init(obj.deviceinfo);
  obj.protocol = MTPPROTOCOL_Standard;
  obj.is_connected = false;
  obj.updates = 0;
  for (timer_t* t : {&obj.poll_timer, &obj.power_timer, &obj.liveview_status_timer, &obj.liveview_frame_timer,
                     &obj.video_timer, &obj.bulb_timer, &obj.autofocus_timer, &obj.video_elapsed_timer})
    timer_init(*t);
  string_init(obj.task_origin);
  array_init(obj.changed_properties);
  array_init(obj.pending_events);
  hashtable_init(obj.properties);
  // Each device property is tied to the camera property of the same index, so both arrays must
  // keep the order of the CAMERAPROPERTYTYPE values.
  for (u32 i = 0; i < CAMERAPROPERTYTYPE_Count; ++i)
    cameraproperty_init(obj.cameraproperties[i], obj.camera.properties[i], i);
  array_init(obj.objects);
  array_init(obj.updated_objects);
  array_init(obj.completed_tasks);
  array_init(obj.pending_downloads);
  array_init(obj.storage_handles);
  array_init(obj.storage_objectinfos);
  mtpbuffer_init(obj.event_buffer);
  mtpnikonstate_init(obj.nikon);
  mtpcanon_init(obj.canon);
  // 0 means that the device is lent to no thread.
  obj.lent_to.store(0);
  mtpdevice_install_default_hooks(obj);
  // Set once: the operator's storage choice outlives a re-identification, else a
  // "Card" or "Both" camera would turn to downloading and deleting.
  obj.storage = STORAGE_UNBOUND;
  mtpsonystate_init(obj.sony);
  mtpumcstate_init(obj.umc);
}

// Expects the session to have ended: completed tasks must have been collected and the download
// queue emptied beforehand, which the checks report but do not do.
void mtpdevice_free(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(array_is_empty(obj.completed_tasks), "array_is_empty(obj.completed_tasks)");
  zu_ASSERT_TEXT(array_is_empty(obj.pending_downloads), "array_is_empty(obj.pending_downloads)");
  camera_free(obj.camera);
  for (cameraproperty_t& prop : obj.cameraproperties) cameraproperty_free(prop);
  // The infos are freed before the table, as hashtable_free has only pointers to them. For the
  // same reason free_relink comes before the array_free of the relink lists.
  free_properties(obj);
  hashtable_free(obj.properties);
  free_relink(obj);
  string_free(obj.task_origin);
  array_free(obj.changed_properties);
  array_free(obj.pending_events);
  // obj.objects is the list that owns the photo objects. updated_objects and pending_downloads
  // point to the same ones, so only their storage is released.
  for (u64 i = 0; i < array_size(obj.objects); ++i) mtpobject_destroy(*array_get(obj.objects, i));
  array_free(obj.objects);
  array_free(obj.updated_objects);
  array_free(obj.completed_tasks);
  array_free(obj.pending_downloads);
  array_free(obj.storage_handles);
  array_free(obj.storage_objectinfos);
  mtpbuffer_free(obj.event_buffer);
  mtpcanon_free(obj.canon);
  mtpdeviceinfo_free(obj.deviceinfo);
}

// Puts back the state that belongs to one identification. It runs from mtpdevice_init and again
// from each successful mtpdevice_query_deviceinfo, so a field reset here loses its value whenever
// the camera is identified anew. Running operations must have been ended before, since the task
// number and its origin are wiped without any report to the requester.
void mtpdevice_install_default_hooks(mtpdevice_t& obj) {
  obj.make_id = CAMERAMAKE_Unknown;
  obj.model_id = CAMERAMODEL_Unknown;
  // Emptying the whole table first keeps hooks of an earlier vendor from staying behind when the
  // next one does not set them.
  obj.hooks = mtphooks_t{};
  obj.hooks.read_devicepropdesc = mtpgeneric_read_devicepropdesc;
  obj.hooks.read_devicepropvalue = mtpgeneric_read_devicepropvalue;
  obj.hooks.write_devicepropvalue = mtpgeneric_write_devicepropvalue;
  obj.hooks.compute_str = mtpgeneric_compute_str;
  obj.hooks.record_error = mtpgeneric_record_error;
  obj.hooks.record_zero_read = mtpgeneric_record_zero_read;

  obj.has_comm_issues = false;
  obj.is_task_running = false;
  obj.connect_at_setup = false;
  obj.empty_read_expected = false;
  obj.poll_interval = 0;
  obj.video_poll_interval = VIDEO_POLL_INTERVAL_MS;
  obj.chunk_size = DEFAULT_CHUNK_SIZE;
  obj.num_minor_errors = 0;
  obj.num_fatal_errors = 0;
  obj.num_zero_reads = 0;
  obj.photos_since_last_capture = 0;
  obj.task_id = 0;
  string_clear(obj.task_origin);
  obj.task_pending = false;
  obj.identify_pending = false;
  obj.liveview_requested = false;
  obj.liveview_zoom_requested = false;
  obj.refresh = 0;
  obj.updated_propertyvalue = 0;
  obj.updated_propertyrange = 0;
  obj.latch_index = -1;
  obj.reshoot_object = nullptr;

  mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
  mtpdevice_set_bulb_enabled(obj, false);
  mtpdevice_set_liveview_status(obj, false, false, false);
  mtpdevice_set_video_status(obj, false, false);
  mtpdevice_set_mirrorlockup(obj, false, false, false);
  mtpdevice_set_shutterbutton(obj, false, CAMERASHUTTERBUTTONSTATE_Unknown);
  for (cameraproperty_t& prop : obj.cameraproperties) cameraproperty_reset(prop);
}

// Brings a newly found camera to the point where it can be connected: transport, identification,
// vendor setup, key, metadata, a first poll and, if wanted, the connection. A false return means
// that one of the steps up to the key failed. A failed connection does not count; the device then
// stays set up and Disconnected.
bool mtpdevice_setup(mtpdevice_t& obj, mtpio_execute_fn execute, mtpio_read_fn read, mtpio_write_fn write,
                     mtpio_has_event_fn has_event, mtpio_pop_event_fn pop_event, mtpio_set_latch_fn set_latch,
                     void* userctx) {
  // The transport has to be stored first, because the identification on the next line already
  // reads through it.
  obj.io = mtpio_t{userctx, execute, read, write, has_event, pop_event, set_latch};
  if (!mtpdevice_query_deviceinfo(obj)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to query PTP device info");
    return false;
  }
  // This hook exists only after the identification has installed the vendor's hooks. A vendor
  // without one needs no extra setup.
  if (obj.hooks.setup && !obj.hooks.setup(obj)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to setup PTP device");
    return false;
  }
  camera_t& c = obj.camera;
  // The key is built from these three strings, and the metadata is opened by the key, so the order
  // of the steps down to the metadata is fixed.
  string_set(c.make, obj.deviceinfo.manufacturer);
  string_set(c.model, obj.deviceinfo.model);
  string_set(c.serial_number, obj.deviceinfo.serial_number);
  if (!camera_make_key(c.key, c.serial_number, c.make, c.model)) {
    // Without a key the camera cannot be told apart from others: say why it is refused.
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to make camera key: make \"%s\", model \"%s\", serial number \"%s\"",
                  string_cstr(c.make), string_cstr(c.model), string_cstr(c.serial_number));
    return false;
  }
  // A camera seen for the first time is named by its serial number until renamed.
  camerametadatarecord_open_default(c.metadata, c.key, c.serial_number);
  mtpdevice_poll(obj);
  mtpdevice_set_status(obj, CAMERASTATUS_Disconnected);
  cameracontext_t ctx;
  bool auto_connect = cameracontext_init(ctx) && cameracontext_auto_connect(ctx);
  // connect_at_setup is cleared by the default state during identification, so it can be true here
  // only if it was set after that. It is used once and cleared below.
  if (auto_connect || obj.connect_at_setup) mtpdevice_connect(obj);
  obj.connect_at_setup = false;
  return true;
}

// Identifies the camera, at setup or again later, and rebuilds all that depends on its identity.
// The order matters: the default state wipes the previous vendor, the make and model give the
// protocol, the protocol chooses the hooks, the hooks decide the capabilities, and the property
// infos are built last from the protocol.
bool mtpdevice_query_deviceinfo(mtpdevice_t& obj) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_GetDeviceInfo, nullptr, 0)) return false;
  // The answer is parsed into a separate value, so that a damaged one leaves the present identity
  // untouched. After the swap, next holds the old information, and the one free below serves both
  // outcomes.
  mtpdeviceinfo_t next;
  mtpdeviceinfo_init(next);
  u64 cursor = 0;
  bool ok = mtpdeviceinfo_parse(next, *buf, cursor);
  if (ok) std::swap(obj.deviceinfo, next);
  mtpdeviceinfo_free(next);
  if (!ok) return false;

  // A camera re-identified while connected drops what it was doing: the running
  // task must still be reported once, or its requester waits for ever.
  if (obj.is_connected) mtpdevice_end_operations(obj);

  // This reads into the same buffer and overwrites the device info answer, so it has to come after
  // the parsing.
  query_object_properties(obj, *buf);
  mtpdevice_install_default_hooks(obj);
  obj.make_id = mtpdeviceinfo_make(obj.deviceinfo);
  obj.model_id = mtpdeviceinfo_model(obj.deviceinfo, obj.make_id);
  obj.protocol = cameramake_protocol(obj.make_id, obj.model_id);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "identified camera as: %s %s (%s)",
             string_cstr(cameramake_name(obj.make_id)), string_cstr(cameramodel_name(obj.model_id)),
             string_cstr(mtpprotocol_name(obj.protocol)));
  install_vendor(obj);
  set_capabilities(obj);
  mtpdeviceinfo_log(obj.deviceinfo, obj.protocol);

  mtpdevice_raise_update(obj, IDENTIFY_UPDATES);
  mtpdevice_request_refresh(obj, IDENTIFY_REFRESH);
  // A new identity may allow other values for any property, so all ranges are reported as changed.
  for (u32 type = 0; type < CAMERAPROPERTYTYPE_Count; ++type) mtpdevice_property_range_changed(obj, type);
  build_properties(obj);
  return true;
}

// Starts a session. Everything learned in an earlier one is treated as outdated: the card listing
// and queued events are dropped, and every property is marked for reading again. Connecting a
// connected device succeeds without doing anything.
bool mtpdevice_connect(mtpdevice_t& obj) {
  if (obj.is_connected) return true;
  obj.is_connected = true;
  mtpdevice_set_status(obj, CAMERASTATUS_Ready);
  free_relink(obj);
  array_clear(obj.changed_properties);
  array_clear(obj.pending_events);
  for (u64 b = 0; b < array_size(obj.properties.buckets); ++b) {
    const array_t<mtppropertyinfo_t*>& bucket = *array_get(obj.properties.buckets, b);
    for (u64 i = 0; i < array_size(bucket); ++i) {
      mtppropertyinfo_t* info = *array_get(bucket, i);
      // Both the value and the description are marked, and the code is queued, so that nothing
      // from before the connection is taken as current. The queue was emptied above, and the table
      // holds a code once, so no code is queued twice.
      info->value_dirty = true;
      info->desc_dirty = true;
      array_append(obj.changed_properties, info->property_code);
    }
  }
  for (cameraproperty_t& prop : obj.cameraproperties) cameraproperty_invalidate(prop);
  if (obj.hooks.connect && !obj.hooks.connect(obj)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to connect PTP device");
    // Left connected and Ready, the device would pass for working and every
    // later connect would do nothing; status Error counts as connected too, so
    // the operator could not connect it again without disconnecting first.
    obj.is_connected = false;
    mtpdevice_set_status(obj, CAMERASTATUS_Disconnected);
    return false;
  }
  // The cards are read on the next line, so the refresh that the identification requested for them
  // would only repeat the work. Refreshes for other things stay requested.
  obj.refresh &= ~u32(CAMERAUPDATEFLAG_MemoryCard);
  mtpdevice_query_cards(obj);
  // Operator defaults are applied only after the vendor's connect hook has succeeded; a failed one
  // returns above without touching the camera's settings.
  apply_context_options(obj);
  if (obj.hooks.read_power) obj.hooks.read_power(obj);
  return true;
}

// Counts the slots that hold a card and reports only a change of that number. If the read fails,
// the old count stays, so a passing error does not look like removed cards.
bool mtpdevice_query_cards(mtpdevice_t& obj) {
  if (!obj.hooks.read_cards) return false;
  array_t<u32> ids;
  array_init(ids);
  bool ok = obj.hooks.read_cards(obj, ids);
  if (!ok) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to query camera memory cards");
  } else {
    u32 count = 0;
    // Only the low 16 bits tell whether a slot is filled: the ids 0x00010001 and 0x00020000 give a
    // count of 1.
    for (u64 i = 0; i < array_size(ids); ++i) count += (*array_get(ids, i) & 0xFFFF) != 0;  // 0: empty slot
    if (count != obj.camera.num_cards) {
      mtpdevice_log(obj, LOGLEVEL_Info,
                    count > obj.camera.num_cards ? "memory card(s) detected in camera: %u card(s)"
                                                 : "memory card(s) removed in camera: %u card(s)",
                    count);
      obj.camera.num_cards = count;
      mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_MemoryCard);
    }
  }
  array_free(ids);
  return ok;
}

// Ends a session for both a wanted disconnect and a lost camera. For a lost one, the vendor's
// disconnect hook and the switching off of live view and video are left out, as there is no camera
// to answer. Tasks and downloads are ended in both cases, so that requesters get their result. The
// state resets at the end run even if the device was never connected.
void mtpdevice_end_session(mtpdevice_t& obj, bool lost) {
  // Lost is set before the downloads are cancelled: mtpdevice_cancel_downloads turns only a Busy
  // status into Ready and therefore leaves this one alone.
  if (lost) mtpdevice_set_status(obj, CAMERASTATUS_Lost);
  if (obj.is_connected) {
    if (array_not_empty(obj.pending_downloads)) {
      mtpdevice_log(obj, LOGLEVEL_Warning, "PTP device has pending downloads: %llu",
                    (unsigned long long)array_size(obj.pending_downloads));
      // The queue is emptied while the device still counts as connected and before the vendor hook
      // closes the session, because releasing the photos may need the camera.
      mtpdevice_cancel_downloads(obj);
    }
    if (!lost && obj.hooks.disconnect) obj.hooks.disconnect(obj);
    mtpdevice_end_operations(obj);
    if (!lost) {
      mtpdevice_enable_liveview_dof(obj, false);
      mtpdevice_enable_liveview(obj, false);
      if (obj.camera.video.is_enabled) mtpdevice_enable_video(obj, false, 0);
    }
    obj.is_connected = false;
  }
  mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
  mtpdevice_set_bulb_enabled(obj, false);
  mtpdevice_set_liveview_status(obj, false, false, false);
  // The present support flag is passed on, so a disconnect does not make the camera look unable to
  // record video; the default state passes false here.
  mtpdevice_set_video_status(obj, obj.camera.video.is_supported, false);
  mtpdevice_set_mirrorlockup(obj, false, false, false);
  if (!lost) mtpdevice_set_status(obj, CAMERASTATUS_Disconnected);
}

void mtpdevice_disconnect(mtpdevice_t& obj) { mtpdevice_end_session(obj, false); }
void mtpdevice_set_lost(mtpdevice_t& obj) { mtpdevice_end_session(obj, true); }

namespace {
// The address of a thread-local variable differs between threads that are alive at the same time
// and is never null, so it can identify the thread, and 0 stays free to mean "not lent".
u64 this_thread_mark() {
  static thread_local char mark;
  return u64(reinterpret_cast<uintptr_t>(&mark));
}
}  // namespace

// Stores the mark of the calling thread, so it must be called on the thread that is going to use
// the device, not on the one giving it away.
void mtpdevice_lend(mtpdevice_t& obj) { obj.lent_to.store(this_thread_mark()); }
void mtpdevice_return(mtpdevice_t& obj) { obj.lent_to.store(0); }

// Passes when the device is not lent or is lent to the calling thread. In builds with NDEBUG it
// checks nothing, so correct lending must not depend on it.
void mtpdevice_check_thread(const mtpdevice_t& obj) {
#ifndef NDEBUG
  u64 lent = obj.lent_to.load();
  zu_ASSERT_TEXT(lent == 0 || lent == this_thread_mark(), "device used by a second thread while it is lent");
#else
  (void)obj;
#endif
}

}  // namespace zu
