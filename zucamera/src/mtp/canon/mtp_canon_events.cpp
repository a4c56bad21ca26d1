// The Canon event stream: the GetEvent poll that stands in for standard events,
// the walk over its records and the handling of each record type.
#include <cstring>

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_canon.h"
#include "zu/mtp/mtp_context.h"

namespace zu {
namespace {

// Polls the camera with GetEvent, cuts the answer into records and turns them into property
// values, new photos and the ends of captures and autofocus. mtpcanon_poll_events leads to
// mtpcanon_getevent, which hands over photos deferred by set-up before it reads;
// mtpcanon_walk_events then copies each record and passes it to dispatch. A property event stores
// its value first and acts on it afterwards. What must last between events, such as
// transfer_requested, bulb_by_ae_mode and the deferred lists, is kept in obj.canon.
constexpr u32 EVENT_REFRESH_PROPERTIES = CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange;
// The size and type words, 4 bytes each. A record's size includes them, so a size of 12 leaves 4
// bytes of payload.
constexpr u32 EVENT_RECORD_HEADER = 8;
// Unknown records reach the common event entry, which looks at their first words only.
constexpr u32 MAX_EVENT_PARAMS = 8;

const char* event_name(const mtpdevice_t& obj, u32 type) { return string_cstr(mtpevent_name(obj.protocol, type)); }

// A failure costs only this record: the handler returns, and the walk goes on by the record's
// size.
bool read_first(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64& cursor, u32& out) {
  if (mtpbuffer_read_uint32(buf, cursor, out)) return true;
  mtpdevice_log(obj, LOGLEVEL_Error, "Canon event invalid: %s", event_name(obj, type));
  return false;
}

// Passes the current live view and depth-of-field states back unchanged, so only the zoom flag is
// cleared.
void clear_zoom(mtpdevice_t& obj) {
  const cameraliveview_t& lv = obj.camera.liveview;
  mtpdevice_set_liveview_status(obj, lv.is_enabled, false, lv.dof_is_enabled);
}

void event_objectadded(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64 cursor) {
  u32 handle = 0;
  if (!read_first(obj, type, buf, cursor, handle)) return;
  // Fields the name follows, read over; a short record keeps what it has.
  u32 word = 0, size = 0;
  u16 half = 0;
  // Ex2 has one more word before the name; without reading over it the name would start four bytes
  // early. If any read falls short, the name is left empty and the handle is still used.
  bool ok = mtpbuffer_read_uint32(buf, cursor, word) && mtpbuffer_read_uint16(buf, cursor, half) &&
            mtpbuffer_read_uint16(buf, cursor, half) && mtpbuffer_read_uint32(buf, cursor, word) &&
            mtpbuffer_read_uint32(buf, cursor, word) && mtpbuffer_read_uint32(buf, cursor, size) &&
            mtpbuffer_read_uint32(buf, cursor, word) && mtpbuffer_read_uint32(buf, cursor, word) &&
            (type != MTPEVENT_CanonObjectAddedEx2 || mtpbuffer_read_uint32(buf, cursor, word));
  string_t* name = string_push_temp();
  if (!name) return;
  if (!ok || !mtpbuffer_read_cstr(buf, cursor, *name)) string_clear(*name);
  mtpdevice_log(obj, LOGLEVEL_Info, "Canon event: %s (num_bytes: %u, name: '%s')", event_name(obj, type), size,
                string_cstr(*name));
  string_pop_temp();
  mtpcanon_t& c = obj.canon;
  // Photos sent to the computer arrive as transfer requests.
  if (c.wanted_destination == -1 && (c.capture_destination == 1 || c.capture_destination == 2)) return;
  // During set-up the handle is only stored, and connect_at_setup is raised; process_deferred adds
  // the object later.
  if (c.in_setup) {
    if (array_append(c.deferred_objects, handle)) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "Canon object deferred: %u", handle);
      obj.connect_at_setup = true;
    } else {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "Canon object ignored: %u", handle);
    }
    return;
  }
  mtpdevice_object_added(obj, handle, false);
  // A photo that stays on the card brings no transfer request, so its object event is what ends
  // the capture with success.
  if (obj.camera.capture.is_pending) mtpdevice_end_capture(obj, true);
}

void event_requesttransfer(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64 cursor) {
  u32 handle = 0, word = 0, size = 0;
  u16 format = 0, half = 0;
  if (!read_first(obj, type, buf, cursor, handle)) return;
  // A short record still yields a photo, with size 0 and whatever format was read.
  if (!(mtpbuffer_read_uint16(buf, cursor, format) && mtpbuffer_read_uint16(buf, cursor, half) &&
        mtpbuffer_read_uint32(buf, cursor, word) && mtpbuffer_read_uint32(buf, cursor, size)))
    size = 0;
  mtpdevice_log(obj, LOGLEVEL_Info, "Canon event: %s (num_bytes: %u)", event_name(obj, type), size);
  mtpobjectinfo_t info;
  mtpobjectinfo_init(info);
  info.protocol = obj.protocol;
  info.handle = handle;
  info.format = format;
  info.num_bytes = size;
  // The name is made from the format alone, so transfers of the same format all carry the same
  // name here.
  string_printf(info.filename, "IMG_0000.%s", string_cstr(mtpobjectformat_extension(obj.protocol, format)));
  mtpcanon_t& c = obj.canon;
  if (!c.in_setup) {
    // The info remains this function's own after the call, so it is freed here.
    mtpdevice_add_photo(obj, info, true);
    mtpobjectinfo_free(info);
    return;
  }
  if (array_append(c.deferred_transfers, info)) {
    obj.connect_at_setup = true;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "Canon transfer deferred: %u - %s", handle,
               string_cstr(info.filename));
    return;  // the list owns the info now
  }
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "Canon transfer discarded: %u - %s", handle,
             string_cstr(info.filename));
  // The list did not take the info, so it is freed here and the object is given up at once.
  mtpobjectinfo_free(info);
  mtpdevice_discard_object(obj, handle, true);
}

void event_camerastatus(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64 cursor) {
  u32 status = 0;
  if (!read_first(obj, type, buf, cursor, status)) return;
  mtpdevice_log(obj, LOGLEVEL_Info, "Canon event: %s - %u", event_name(obj, type), status);
  mtpcanon_t& c = obj.canon;
  c.camera_status = status;
  // A capture clears transfer_requested, a transfer event sets it, and status 0 then ends the
  // capture with that flag as its result. Status 0 without a pending capture is only stored.
  if (status == 0 && obj.camera.capture.is_pending) {
    // Without a transfer request a host capture brought no photo.
    mtpdevice_end_capture(obj, c.transfer_requested);
    // Cleared so that this photo is not counted for the next capture.
    c.transfer_requested = false;
  }
}

// Returns early when nothing changes, so repeated shutter speed events do not write the drive mode
// each time.
void update_bulb(mtpdevice_t& obj, bool bulb) {
  if (bulb == obj.camera.bulb.is_enabled) return;
  mtpdevice_set_bulb_enabled(obj, bulb);
  mtpcanon_override_drive_timer(obj, bulb);
}

bool is_bulb_text(const string_t& text) {
  string_t bulb;
  string_init_const(bulb, "Bulb");
  bool eq = string_ieq(text, bulb);
  string_free(bulb);
  return eq;
}

// Expects the new value to be in info already, with text computed from it.
void act_on_value(mtpdevice_t& obj, const mtppropertyinfo_t& info, const string_t& text) {
  mtpcanon_t& c = obj.canon;
  // A string has no number to convert, so the numeric cases see 0.
  const u32 value = info.current_value.type == MTPDATATYPE_STR ? 0 : mtpvalue_to_uint(info.current_value);
  switch (info.property_code) {
    // The program mode can hold bulb on by itself: with bulb_by_ae_mode set, a speed other than
    // "Bulb" does not switch it off.
    case MTPPROP_CanonShutterSpeed: update_bulb(obj, c.bulb_by_ae_mode || is_bulb_text(text)); break;
    case MTPPROP_CanonAutoExposureMode:
      c.bulb_by_ae_mode = is_bulb_text(text);
      update_bulb(obj, c.bulb_by_ae_mode);
      break;
    case MTPPROP_CanonCaptureDestination:
      // Only the first value seen is kept, -1 meaning none yet. The storage binding uses it to
      // choose between equivalent values: with 2 stored it prefers 2 for Card and 6 for Both,
      // since 6 - 4 = 2.
      if (c.card_destination_value == -1) c.card_destination_value = s32(value);
      break;
    case MTPPROP_CanonImageFormat:
      mtpdevice_set_photos_per_capture(obj, mtpcanon_imageformat_count(info.current_value));
      mtpdevice_request_refresh(obj, EVENT_REFRESH_PROPERTIES);
      break;
    case MTPPROP_CanonCustomFuncEx:
      // Support follows from whether parsing found the mirror lockup item; the other two states
      // are passed back unchanged.
      mtpdevice_set_mirrorlockup(obj, c.mirrorlockup_item >= 0, obj.camera.mirrorlockup.is_enabled,
                                 obj.camera.mirrorlockup.is_raised);
      break;
    case MTPPROP_CanonSerialNumber:
      // An empty answer must not wipe a serial number that is already known.
      if (string_not_empty(text)) {
        string_set(obj.deviceinfo.serial_number, text);
        camera_normalise_serial(obj.deviceinfo.serial_number);
      }
      break;
    case MTPPROP_CanonEVFMode:
      // Only 2 has an effect, marking video as supported; other values leave the present status
      // alone.
      if (value == 2) mtpdevice_set_video_status(obj, true, obj.camera.video.is_enabled);
      break;
    // 0 means no video support, 4 supported and recording, and any other value supported but idle.
    case MTPPROP_CanonEVFRecordStatus: mtpdevice_set_video_status(obj, value != 0, value == 4); break;
    case MTPPROP_CanonMirrorLockupState:
      // 0 gives off, 1 enabled with the mirror down, 2 enabled with the mirror raised.
      mtpdevice_set_mirrorlockup(obj, obj.camera.mirrorlockup.is_supported, value > 0, value == 2);
      break;
    case MTPPROP_CanonFocusInfoEx:
      // A value of 0 leaves autofocus running until its timer ends. The focus command is undone
      // before success is reported.
      if (obj.camera.autofocus.is_pending && value > 0) {
        mtpcanon_stop_autofocus(obj);
        mtpdevice_end_autofocus(obj, true);
      }
      break;
    default: break;
  }
}

void event_propvalue(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64 cursor) {
  u32 code = 0;
  if (!read_first(obj, type, buf, cursor, code)) return;
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info) return;
  // A value can come before any list of allowed values for its code. The info is then prepared
  // without a buffer, and none only serves as the cursor the call requires.
  if (!info->is_valid) {
    u64 none = 0;
    mtpcanon_parse_propertyinfo(obj, *info, code, nullptr, none);
  }
  mtpcanon_parse_value(obj, *info, buf, cursor);
  const char* name = string_cstr(mtpproperty_name(obj.protocol, code));
  // The value could not be made valid, so the event is logged by name and nothing acts on it.
  if (!info->is_valid) {
    mtpdevice_log(obj, LOGLEVEL_Info, "Canon event: %s - %s", event_name(obj, type), name);
    return;
  }
  mtpdevice_request_refresh(obj, EVENT_REFRESH_PROPERTIES);
  if (!zu_ASSERT_TEXT(obj.hooks.compute_str != nullptr, "obj.hooks.compute_str != nullptr")) return;
  string_t* text = string_push_temp();
  if (!text) return;
  // Computed before act_on_value, which needs the text for bulb and the serial number.
  obj.hooks.compute_str(obj, *text, info->current_value, code);
  act_on_value(obj, *info, *text);
  mtpdevice_log(obj, LOGLEVEL_Info, "Canon event: %s - %s - %s", event_name(obj, type), name, string_cstr(*text));
  string_pop_temp();
}

void event_availlist(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64 cursor) {
  u32 code = 0, flags = 0;
  if (!read_first(obj, type, buf, cursor, code)) return;
  // The result is not checked because the flags are only logged; the read also moves the cursor on
  // to the list.
  mtpbuffer_read_uint32(buf, cursor, flags);
  mtpdevice_log(obj, LOGLEVEL_Verbose, "Canon event: %s - %s (flags: %x)", event_name(obj, type),
                string_cstr(mtpproperty_name(obj.protocol, code)), flags);
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info) return;
  mtpcanon_parse_propertyinfo(obj, *info, code, &buf, cursor);
  mtpdevice_request_refresh(obj, EVENT_REFRESH_PROPERTIES);
  if (log_is_enabled(LOGLEVEL_Trace, LOGCATEGORY_Camera)) {
    string_t* text = string_push_temp();
    if (text) {
      string_set_const(*text, "PTP property info:");
      mtppropertyinfo_dump(*info, *text, 0);
      log_string(LOGLEVEL_Trace, LOGCATEGORY_Camera, *text);
      string_pop_temp();
    }
  }
}

void event_other(mtpdevice_t& obj, u32 type, const mtpbuffer_t& buf, u64 cursor, u32 size) {
  u32 params[MAX_EVENT_PARAMS] = {};
  // A size of 20 gives (20 - 8) / 4 = 3 parameters; 48 would give 10 and is cut to 8. The walk
  // guarantees a size of at least 8, so the subtraction cannot wrap.
  u32 count = (size - EVENT_RECORD_HEADER) / 4;
  if (count > MAX_EVENT_PARAMS) count = MAX_EVENT_PARAMS;
  for (u32 i = 0; i < count; ++i) mtpbuffer_read_uint32(buf, cursor, params[i]);
  mtpdevice_handle_event(obj, type, params, count);
}

// One record's payload alone, so that no handler reads into the next record.
bool copy_record(mtpbuffer_t& out, const mtpbuffer_t& buf, u64 start, u32 size) {
  mtpbuffer_reset(out);
  // Relies on the walk having brought size between 8 and the bytes left; otherwise the subtraction
  // would wrap or the copy run past the buffer.
  u64 n = size - EVENT_RECORD_HEADER;
  // A bare header is valid and gives an empty record; handlers that need a first word then log it
  // as invalid.
  if (n == 0) return true;
  u8* dst = nullptr;
  if (!mtpbuffer_reserve(out, n, dst)) return false;
  std::memcpy(dst, mtpbuffer_payload(buf) + start + EVENT_RECORD_HEADER, n);
  mtpbuffer_commit(out, n);
  return true;
}

void dispatch(mtpdevice_t& obj, u32 type, const mtpbuffer_t& record, u32 size) {
  switch (type) {
    case MTPEVENT_CanonObjectAddedEx:
    case MTPEVENT_CanonObjectAddedEx2:
      // The cursor starts at 0 because the record holds the payload without its header.
      event_objectadded(obj, type, record, 0);
      clear_zoom(obj);
      break;
    case MTPEVENT_CanonRequestObjectTransfer:
    case MTPEVENT_CanonRequestObjectTransfer2:
      event_requesttransfer(obj, type, record, 0);
      // Set during set-up as well, whether the handler added the photo or deferred it.
      obj.canon.transfer_requested = true;
      clear_zoom(obj);
      break;
    case MTPEVENT_CanonPropValueChanged: event_propvalue(obj, type, record, 0); break;
    case MTPEVENT_CanonAvailListChanged: event_availlist(obj, type, record, 0); break;
    case MTPEVENT_CanonCameraStatusChanged: event_camerastatus(obj, type, record, 0); break;
    default: event_other(obj, type, record, 0, size); break;
  }
}

void process_deferred(mtpdevice_t& obj) {
  mtpcanon_t& c = obj.canon;
  if (array_not_empty(c.deferred_transfers)) {
    mtpdevice_log(obj, LOGLEVEL_Info, "Processing %llu deferred transfers",
                  (unsigned long long)array_size(c.deferred_transfers));
    for (u64 i = 0; i < array_size(c.deferred_transfers); ++i) {
      mtpobjectinfo_t* info = array_get(c.deferred_transfers, i);
      mtpdevice_add_photo(obj, *info, true);
      // The list has owned the info since it was deferred, so it is freed here before the list is
      // cleared.
      mtpobjectinfo_free(*info);
    }
    array_clear(c.deferred_transfers);
  }
  if (array_not_empty(c.deferred_objects)) {
    mtpdevice_log(obj, LOGLEVEL_Info, "Processing %llu deferred objects",
                  (unsigned long long)array_size(c.deferred_objects));
    for (u64 i = 0; i < array_size(c.deferred_objects); ++i)
      mtpdevice_object_added(obj, *array_get(c.deferred_objects, i), false);
    array_clear(c.deferred_objects);
  }
}

}  // namespace

void mtpcanon_walk_events(mtpdevice_t& obj, const mtpbuffer_t& buf) {
  const u64 total = mtpbuffer_payload_size(buf);
  mtpbuffer_t record;
  mtpbuffer_init(record);
  u64 start = 0;
  // Sizes are cut to the bytes left, so start never passes total and the unsigned difference
  // cannot wrap. With 32 bytes and records of 12 and 20, start goes 0, 12, 32 and the loop ends. A
  // tail shorter than a header is ignored.
  while (total - start >= EVENT_RECORD_HEADER) {
    u64 cursor = start;
    u32 size = 0, type = 0;
    mtpbuffer_read_uint32(buf, cursor, size);
    mtpbuffer_read_uint32(buf, cursor, type);
    const u64 left = total - start;
    if (size < EVENT_RECORD_HEADER) {
      mtpdevice_log(obj, LOGLEVEL_Error, "Canon event size mismatch: %u (expected >= 8)", size);
      // Raised to the header size so that each pass advances; a size of 0 would otherwise read the
      // same record forever.
      size = EVENT_RECORD_HEADER;
    } else if (size > left) {
      mtpdevice_log(obj, LOGLEVEL_Error, "Canon event size mismatch: %u (expected <= %u)", size, u32(left));
      size = u32(left);
    }
    // The terminator: what follows it is not part of the list.
    if (type == 0) break;
    // If the copy fails only this record is skipped, as start moves on either way.
    if (copy_record(record, buf, start, size)) dispatch(obj, type, record, size);
    start += size;
  }
  mtpbuffer_free(record);
}

void mtpcanon_getevent(mtpdevice_t& obj) {
  // Deferred photos go first, so they are added before the ones in the new list.
  if (!obj.canon.in_setup) process_deferred(obj);
  // Uses the device's own buffer: a handler may write a property during the walk, which resets the
  // thread buffer.
  if (!mtpdevice_read(obj, obj.event_buffer, MTPOP_CanonGetEvent, nullptr, 0)) return;
  mtpcanon_walk_events(obj, obj.event_buffer);
}

void mtpcanon_poll_events(mtpdevice_t& obj) {
  // Canon bodies report through GetEvent: what the transport queued says nothing more.
  mtpevent_t event;
  // Limited to 1024 events, so a queue that keeps filling cannot hold up the poll.
  if (obj.io.pop_event)
    for (u32 n = 0; n < 1024 && obj.io.pop_event(event, obj.io.userctx); ++n) {
    }
  mtpcanon_getevent(obj);
  // Checked after the events, so focus found in this same poll counts as success before the time
  // limit applies.
  if (obj.camera.autofocus.is_pending && !timer_update(obj.autofocus_timer)) {
    mtpcanon_stop_autofocus(obj);
    // A half press holds focus when its time runs out; DoAf has failed to find it.
    mtpdevice_end_autofocus(obj, !obj.canon.af_by_doaf);
  }
}

}  // namespace zu
