// Sony Alpha bodies: the handshake, the controls that press the camera's buttons,
// the capture sequence built from them, autofocus, battery and error counting.
#include "zu/mtp/mtp_sonyalpha.h"

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_object.h"

namespace zu {
namespace {

// Runs a Sony Alpha body: it shakes hands, installs the hooks the body can serve, and works the
// shutter by sending press and release controls. The handshake comes before the hooks are chosen,
// because it adds codes to the lists those choices test. A capture presses S1 and S2 and starts a
// timer; the polls and events then note the photo, let the buttons go and stop the timer, and the
// poll that finds the timer no longer running ends the capture. The progress is shared through
// obj.sony, chiefly capture_sequence, capture_seen and capture_timer. Disconnecting releases the
// buttons and asks for a new handshake at the next connect.
constexpr u16 PRESS = 2;
constexpr u16 RELEASE = 1;
constexpr s64 CAPTURE_TIMEOUT_S = 4;
constexpr s64 AUTOFOCUS_TIMEOUT_S = 4;
constexpr u32 ZOOM_SCALE = 2000;
constexpr u32 PENDING_TRANSFER_READY = 0x8000;

struct sonysensorsize_t {
  u32 model;
  u32 width;
  u32 height;
};

constexpr sonysensorsize_t kSensorSizes[] = {
    {CAMERAMODEL_a1, 8640, 5760},     {CAMERAMODEL_a7_IV, 7008, 4672},   {CAMERAMODEL_a7R, 7360, 4912},
    {CAMERAMODEL_a7R_II, 7952, 5304}, {CAMERAMODEL_a7R_III, 7952, 5304}, {CAMERAMODEL_a7R_IV, 9504, 6336},
    {CAMERAMODEL_a7S, 4240, 2832},    {CAMERAMODEL_a7S_II, 4240, 2832},  {CAMERAMODEL_a7S_III, 4240, 2832},
};

// The extended device info is read between phases 2 and 3. Results are not checked here: each step
// returns early when the body does not list its operation, and the next one still runs.
void handshake(mtpdevice_t& obj) {
  mtpsony_set_pc_mode(obj, 1);
  mtpsony_set_pc_mode(obj, 2);
  mtpsony_read_deviceinfoex(obj);
  mtpsony_set_pc_mode(obj, 3);
}

// Keeps a code from being listed twice when the body reports it more than once, or when the
// handshake is repeated on a reconnect.
void add_code(array_t<u16>& list, u16 code) {
  for (u64 i = 0; i < array_size(list); ++i)
    if (*array_get(list, i) == code) return;
  array_append(list, code);
}

// The control number travels as the operation's parameter and the value as its payload, whose
// width is chosen by put. Nothing is sent, and false is returned, when the body does not list the
// operation or no buffer is available.
bool send(mtpdevice_t& obj, u16 control, bool (*put)(mtpbuffer_t&, u16), u16 value) {
  if (!mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_SendDeviceCommand)) return false;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return false;
  // The buffer belongs to the thread and other calls use it too, so earlier content has to go
  // before the value is written.
  mtpbuffer_reset(*buf);
  if (!put(*buf, value)) return false;
  u32 param = control;
  return mtpdevice_write(obj, *buf, MTPOP_SonyAlpha_SendDeviceCommand, &param, 1);
}

bool put_u16(mtpbuffer_t& buf, u16 value) { return mtpbuffer_write_uint16(buf, value); }
// Takes a u16 only to share put_u16's signature; just the low byte is written.
bool put_u8(mtpbuffer_t& buf, u16 value) { return mtpbuffer_write_uint8(buf, u8(value)); }

// Undoes the S1 press of mtpsony_autofocus. Each outcome goes through here, or the button would
// stay half pressed.
void end_autofocus(mtpdevice_t& obj, bool focused) {
  mtpsony_send_control(obj, SONYCONTROL_S1, RELEASE);
  mtpdevice_end_autofocus(obj, focused);
}

// Results 2 and 6 end the run as focused, 3 and 5 as not focused. Any other result, or a missing
// property, keeps waiting until the timer runs out, which counts as not focused.
void poll_autofocus(mtpdevice_t& obj) {
  mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyAlpha_FocusResult, true);
  s32 result = info ? mtpvalue_to_int(info->current_value) : 0;
  if (result == 2 || result == 6)
    end_autofocus(obj, true);
  else if (result == 3 || result == 5)
    end_autofocus(obj, false);
  else if (!timer_update(obj.autofocus_timer))
    end_autofocus(obj, false);
}

void poll_pending_transfer(mtpdevice_t& obj) {
  mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyAlpha_PendingTransfers, true);
  if (!info) return;
  u32 pending = mtpvalue_to_uint(info->current_value);
  mtpsonystate_t& s = obj.sony;
  // From 0x8000 up a photo is ready to fetch, and 0 means none is left. A value in between, such
  // as 3, changes nothing and is looked at again on the next poll.
  if (pending >= PENDING_TRANSFER_READY) {
    if (mtpsony_pending_object_queued(obj)) return;
    if (mtpdevice_object_added(obj, SONY_PENDING_OBJECT, true) && obj.camera.capture.is_pending) {
      // Set before the photo has arrived: it later becomes the result of the capture, and it lets
      // a pending count of 0 be read as finished rather than not yet started.
      s.capture_seen = true;
      mtpsony_release_buttons(obj);
    }
  } else if (pending == 0 && s.capture_seen && obj.camera.capture.is_pending) {
    // Stopping the timer is the signal to finish; poll_capture_end acts on it later in the same
    // poll.
    timer_stop(s.capture_timer);
  }
}

// Ends a sequence once its timer has run out or been stopped. With no photo seen by then,
// capture_seen is still false and is passed on as the result.
void poll_capture_end(mtpdevice_t& obj) {
  mtpsonystate_t& s = obj.sony;
  if (s.capture_sequence == 0 || timer_update(s.capture_timer)) return;
  // Has to come before the sequence is zeroed, because at 0 the release sends nothing and the
  // buttons would stay down.
  mtpsony_release_buttons(obj);
  // The release has already moved the sequence to 3, so the log line reads 3 -> 0.
  s32 before = s.capture_sequence;
  s.capture_sequence = 0;
  if (obj.camera.capture.is_pending) mtpdevice_end_capture(obj, s.capture_seen);
  mtpdevice_log(obj, LOGLEVEL_Verbose, "Sony capture sequence: %d -> %d", before, s.capture_sequence);
}

}  // namespace

// The timers are initialised after the assignment, which would otherwise overwrite them. Version
// 200 holds until the extended device info supplies another, and it selects stepping by control in
// mtpsony_bind_properties.
void mtpsonystate_init(mtpsonystate_t& obj) {
  obj = mtpsonystate_t{};
  obj.protocol_version = 200;
  timer_init(obj.capture_timer);
  timer_init(obj.powerzoom_timer);
  obj.powerzoom_direction = SONY_NO_DIRECTION;
}

void mtpsony_install(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(obj.protocol == MTPPROTOCOL_SonyAlpha, "obj.protocol == MTPPROTOCOL_SonyAlpha");
  // The standard set, less what these bodies do their own way or only when listed.
  mtpgeneric_install_hooks(obj);
  mtphooks_t& h = obj.hooks;
  h.setup = mtpsony_setup;
  h.connect = mtpsony_connect;
  h.disconnect = mtpsony_disconnect;
  h.poll_events = mtpsony_poll_events;
  h.handle_event = mtpsony_handle_event;
  h.set_shutter_button = mtpsony_set_shutter_button;
  h.compute_str = mtpsony_compute_str;
  h.record_error = mtpsony_record_error;
  h.record_zero_read = mtpsony_record_zero_read;
  // These four are cleared first and set again below only if the body lists what they need, so a
  // null hook here means not supported.
  h.read_power = nullptr;
  h.read_datetime = nullptr;
  h.write_datetime = nullptr;
  h.download_object_to_file = nullptr;

  // Must precede the tests below, since codes found in the extended info count as listed from here
  // on.
  handshake(obj);

  // Sony's own battery property is preferred; the standard one serves only where it is absent.
  if (mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_BatteryLevel))
    h.read_power = mtpsony_read_power;
  else if (mtpdevice_lists_property(obj, MTPPROP_BatteryLevel))
    h.read_power = mtpgeneric_read_power;
  if (mtpdevice_lists_property(obj, MTPPROP_DateTime)) {
    h.read_datetime = mtpgeneric_read_datetime;
    h.write_datetime = mtpgeneric_write_datetime;
  }
  if (mtpdevice_lists_operation(obj, MTPOP_GetPartialObject))
    h.download_object_to_file = mtpgeneric_download_object_to_file;
  // Reading all values at once is enough for both property readers, even on a body without the
  // single-property operations.
  const bool all_values = mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_GetDevicePropValues);
  if (all_values || mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_GetDevicePropDescEx))
    h.read_devicepropdesc = mtpsony_read_devicepropdesc;
  if (all_values || mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_GetDevicePropValueEx))
    h.read_devicepropvalue = mtpsony_read_devicepropvalue;
  if (mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_SetDevicePropValueEx))
    h.write_devicepropvalue = mtpsony_write_devicepropvalue;
  // These hooks work by sending controls. Without the operation they keep what the standard set
  // gave them.
  if (mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_SendDeviceCommand)) {
    h.capture = mtpsony_capture;
    h.autofocus = mtpsony_autofocus;
    h.liveview_focus = mtpsony_liveview_focus;
    h.set_powerzoom_position = mtpsony_set_powerzoom_position;
    h.set_powerzoom_direction = mtpsony_set_powerzoom_direction;
    h.stop_powerzoom = mtpsony_stop_powerzoom;
  }
  mtpsony_install_liveview(obj);
  // Reads the property list and protocol version that the handshake filled in, so it cannot move
  // above it.
  mtpsony_bind_properties(obj);
}

bool mtpsony_send_control(mtpdevice_t& obj, u16 control, u16 value) { return send(obj, control, put_u16, value); }

bool mtpsony_send_control_u8(mtpdevice_t& obj, u16 control, u8 value) { return send(obj, control, put_u8, value); }

// The phase is the first of three parameters and the answer is not looked at. A refusal for a
// phase already passed is filtered out in mtpsony_record_error.
void mtpsony_set_pc_mode(mtpdevice_t& obj, u32 phase) {
  if (!mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_SetPCMode)) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return;
  const u32 params[3] = {phase, 0, 0};
  mtpdevice_read(obj, *buf, MTPOP_SonyAlpha_SetPCMode, params, 3);
}

// The answer holds a 16-bit version followed by two lists of 16-bit codes, read in turn through
// one cursor. If the read fails, the previous version and the lists stay as they were.
void mtpsony_read_deviceinfoex(mtpdevice_t& obj) {
  if (!mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_GetDeviceInfoEx)) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return;
  u32 param = 300;
  if (!mtpdevice_read(obj, *buf, MTPOP_SonyAlpha_GetDeviceInfoEx, &param, 1)) return;
  u64 cursor = 0;
  u16 version = 0;
  if (!mtpbuffer_read_uint16(*buf, cursor, version)) return;
  obj.sony.protocol_version = version;
  mtpdevice_log(obj, LOGLEVEL_Info, "Sony protocol version: %u", u32(version));
  // A short list keeps the codes that were there: map those too.
  array_t<u16> codes;
  array_init(codes);
  for (int list = 0; list < 2; ++list) {
    array_clear(codes);
    bool whole = mtpbuffer_read_auint16(*buf, cursor, codes);
    for (u64 i = 0; i < array_size(codes); ++i) mtpsony_map_code(obj, *array_get(codes, i));
    // Once a list has come up short, the cursor cannot be trusted to stand at the start of the
    // next.
    if (!whole) break;
  }
  array_free(codes);
}

void mtpsony_map_code(mtpdevice_t& obj, u16 code) {
  if (!mtpsony_list_code(obj.deviceinfo, code))
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "unmapped Sony code: %x", u32(code));
}

// Bits 12 to 14 choose the list and the top bit is ignored, so standard and vendor codes land
// together: 0x9207 gives 0x1000, an operation; 0xC203 gives 0x4000, an event; 0xD20D gives 0x5000,
// a property. A code such as 0x2001 fits none and returns false.
bool mtpsony_list_code(mtpdeviceinfo_t& info, u16 code) {
  switch (code & 0x7000) {
    case 0x1000: add_code(info.supported_operations, code); return true;
    case 0x4000: add_code(info.supported_events, code); return true;
    case 0x5000: add_code(info.supported_properties, code); return true;
    default: return false;
  }
}

// The camera keeps offering the photo under one handle until it is taken: while
// one download of it is queued or running, a second would fetch the same photo.
bool mtpsony_pending_object_queued(const mtpdevice_t& obj) {
  for (u64 i = 0; i < array_size(obj.pending_downloads); ++i) {
    const mtpobject_t* object = array_get(obj.pending_downloads, i)->object;
    if (object && object->in_memory && object->info.handle == SONY_PENDING_OBJECT) return true;
  }
  return false;
}

bool mtpsony_setup(mtpdevice_t& obj) {
  if (obj.make_id != CAMERAMAKE_Sony || obj.model_id == CAMERAMODEL_UMC_R10C) return true;
  // A body outside the known models keeps no size: a guessed one would place the
  // zoom window wrongly on it.
  if (obj.model_id < CAMERAMODEL_a6000 || obj.model_id > CAMERAMODEL_ZV_E10) return true;
  // The default for known models without a row in kSensorSizes. An a7S is then changed to 4240 by
  // 2832.
  obj.sony.sensor_width = 6000;
  obj.sony.sensor_height = 4000;
  for (const sonysensorsize_t& s : kSensorSizes) {
    if (s.model != obj.model_id) continue;
    obj.sony.sensor_width = s.width;
    obj.sony.sensor_height = s.height;
  }
  return true;
}

// Clears what an earlier connection may have left, so that no old capture or zoom movement carries
// on.
bool mtpsony_connect(mtpdevice_t& obj) {
  mtpsonystate_t& s = obj.sony;
  s.capture_sequence = 0;
  s.capture_seen = false;
  timer_stop(s.capture_timer);
  timer_stop(s.powerzoom_timer);
  s.powerzoom_direction = SONY_NO_DIRECTION;
  // Only set by a disconnect. The first connect after mtpsony_install skips this, as the handshake
  // has just been done there.
  if (s.redo_handshake) {
    s.redo_handshake = false;
    handshake(obj);
  }
  if (mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_GetDevicePropValues)) mtpsony_read_all_properties(obj);
  if (obj.camera.shutterbutton.is_supported) mtpdevice_set_shutterbutton(obj, true, CAMERASHUTTERBUTTONSTATE_Off);
  if (obj.camera.powerzoom.is_supported) {
    mtpvalue_t scale;
    mtpvalue_init(scale);
    mtpvalue_set_int(scale, MTPDATATYPE_UINT32, ZOOM_SCALE);
    mtpdevice_write_property(obj, MTPPROP_SonyAlpha_ZoomScale, scale);
    mtpvalue_free(scale);
  }
  return true;
}

// The buttons are released in the reverse order of pressing, S2 before S1, whether or not they are
// down, and failures are ignored. Leave is sent after the releases.
void mtpsony_disconnect(mtpdevice_t& obj) {
  mtpsonystate_t& s = obj.sony;
  mtpsony_powerzoom_reset(obj);
  timer_stop(s.capture_timer);
  timer_stop(s.powerzoom_timer);
  s.capture_sequence = 0;
  mtpsony_send_control(obj, SONYCONTROL_S2, RELEASE);
  mtpsony_send_control(obj, SONYCONTROL_S1, RELEASE);
  if (obj.camera.shutterbutton.is_supported) mtpdevice_set_shutterbutton(obj, true, CAMERASHUTTERBUTTONSTATE_Off);
  s.redo_handshake = true;
  mtpsony_send_control(obj, SONYCONTROL_Leave, 2);
}

void mtpsony_poll_events(mtpdevice_t& obj) {
  if (obj.io.pop_event) {
    // Bounded like the standard poll: what is left waits for the next poll.
    mtpevent_t event;
    for (u32 n = 0; n < MTP_MAX_EVENTS_PER_POLL && obj.io.pop_event(event, obj.io.userctx); ++n)
      mtpdevice_handle_event(obj, event.code, &event.param, 1);
  }
  // Read before the polls below so that they work with the values of this round.
  if (mtpdevice_lists_operation(obj, MTPOP_SonyAlpha_GetDevicePropValues)) mtpsony_read_all_properties(obj);
  if (obj.camera.autofocus.is_pending) poll_autofocus(obj);
  // Must run before poll_capture_end: it may record the photo and stop the timer, and the capture
  // then ends in this poll instead of the next.
  poll_pending_transfer(obj);
  poll_capture_end(obj);
  if (obj.camera.powerzoom.is_pending) mtpsony_powerzoom_step(obj);
  mtpsony_poll_liveview_zoom(obj);
}

void mtpsony_handle_event(mtpdevice_t& obj, u32 code, u32 param) {
  mtpsonystate_t& s = obj.sony;
  if (code == MTPEVENT_ObjectAdded) {
    mtpdevice_object_added(obj, param, param == SONY_PENDING_OBJECT);
    // A body that lists CaptureComplete reports the end itself, so its timer is left alone here.
    // For the others the arriving photo marks the end.
    if (obj.camera.capture.is_pending && !mtpdeviceinfo_supports_event(obj.deviceinfo, MTPEVENT_CaptureComplete) &&
        obj.photos_since_last_capture == 0) {
      s.capture_seen = true;
      timer_stop(s.capture_timer);
    }
  } else if (code == MTPEVENT_CaptureComplete) {
    if (obj.camera.capture.is_pending) timer_stop(s.capture_timer);
  } else if (code == MTPEVENT_SonyAlphaDevicePropChanged) {
    // The code is only queued here; no property is read while the event is handled.
    array_append(obj.changed_properties, param);
  }
}

// S1 has to be down before S2, with the latch applied in between. If S2 is refused, S1 is let go
// again, so a failed start leaves no button held and the sequence at 0.
bool mtpsony_capture(mtpdevice_t& obj) {
  mtpsonystate_t& s = obj.sony;
  s.capture_sequence = 0;
  s.capture_seen = false;
  if (!mtpsony_send_control(obj, SONYCONTROL_S1, PRESS)) return false;
  mtpdevice_apply_latch(obj);
  if (!mtpsony_send_control(obj, SONYCONTROL_S2, PRESS)) {
    mtpsony_send_control(obj, SONYCONTROL_S1, RELEASE);
    return false;
  }
  // 2 records that both buttons are down, which tells mtpsony_release_buttons to let go of both.
  s.capture_sequence = 2;
  timer_start(s.capture_timer, CAPTURE_TIMEOUT_S, TIMEUNIT_Seconds);
  mtpdevice_log(obj, LOGLEVEL_Verbose, "Sony capture sequence started: -> %d", 2);
  return true;
}

// Reads the sequence to know what to release: 0 is idle, 1 means S2 alone, 2 means both, and 3
// means already released. It ends at 3, so a repeated call sends nothing, and only
// poll_capture_end takes it on to 0.
void mtpsony_release_buttons(mtpdevice_t& obj) {
  mtpsonystate_t& s = obj.sony;
  const s32 before = s.capture_sequence;
  if (before == 0) return;
  if (before == 1 || before == 2) mtpsony_send_control(obj, SONYCONTROL_S2, RELEASE);
  if (before == 2) mtpsony_send_control(obj, SONYCONTROL_S1, RELEASE);
  s.capture_sequence = 3;
  if (before != 3) mtpdevice_log(obj, LOGLEVEL_Verbose, "Sony capture sequence: %d -> %d", before, 3);
}

// A focus mode of 1 counts as manual. When the property is missing the answer is false, so
// autofocus is still attempted.
bool mtpsony_is_manual_focus(mtpdevice_t& obj) {
  mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_FocusMode, true);
  return info && mtpvalue_to_int(info->current_value) == 1;
}

// Leaves S1 pressed on success; poll_autofocus decides when to release it. The timer starts only
// after an accepted press and bounds the wait to 4 seconds.
bool mtpsony_autofocus(mtpdevice_t& obj) {
  if (mtpsony_is_manual_focus(obj)) return false;
  bool ok = mtpsony_send_control(obj, SONYCONTROL_S1, PRESS);
  if (ok) timer_start(obj.autofocus_timer, AUTOFOCUS_TIMEOUT_S, TIMEUNIT_Seconds);
  return ok;
}

bool mtpsony_set_shutter_button(mtpdevice_t& obj, camerashutterbuttonstate_t state) {
  u32 current = obj.camera.shutterbutton.state;
  zu_ASSERT_TEXT(camerashutterbuttonstate_is_valid(current),
                 "camerashutterbuttonstate_is_valid(obj.camera.shutterbutton.state)");
  // An unknown state is taken as Off, so the presses start from S1.
  if (current == CAMERASHUTTERBUTTONSTATE_Unknown) current = CAMERASHUTTERBUTTONSTATE_Off;
  if (current > CAMERASHUTTERBUTTONSTATE_Unknown) {
    zu_ASSERT_TEXT(false, "false");
    return false;
  }
  if (state == current) return true;
  bool ok = true;
  // Moves between Off and Full pass through Half: pressing sends S1 then S2, releasing sends S2
  // then S1.
  if (current == CAMERASHUTTERBUTTONSTATE_Off) {
    ok = mtpsony_send_control(obj, SONYCONTROL_S1, PRESS);
    if (ok && state == CAMERASHUTTERBUTTONSTATE_Full) ok = mtpsony_send_control(obj, SONYCONTROL_S2, PRESS);
  } else if (current == CAMERASHUTTERBUTTONSTATE_Half) {
    // The target cannot be Half here, since equal states have already returned, so only Off and
    // Full remain.
    ok = state == CAMERASHUTTERBUTTONSTATE_Off ? mtpsony_send_control(obj, SONYCONTROL_S1, RELEASE)
                                               : mtpsony_send_control(obj, SONYCONTROL_S2, PRESS);
  } else {
    ok = mtpsony_send_control(obj, SONYCONTROL_S2, RELEASE);
    if (ok && state == CAMERASHUTTERBUTTONSTATE_Off) ok = mtpsony_send_control(obj, SONYCONTROL_S1, RELEASE);
  }
  if (!ok) return false;
  mtpdevice_set_shutterbutton(obj, true, state);
  return true;
}

void mtpsony_read_power(mtpdevice_t& obj) {
  mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyAlpha_BatteryLevel, false);
  if (!info) {
    mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
    return;
  }
  // Only the low byte counts: 0x0155 gives 85, reported as battery power.
  s32 level = s32(mtpvalue_to_uint(info->current_value) & 0xFF);
  // Above 100 the camera runs from its power adapter.
  mtpdevice_set_power(obj, level <= 100 ? CAMERAPOWERSOURCE_Battery : CAMERAPOWERSOURCE_AC, level);
}

bool mtpsony_record_error(mtpdevice_t& obj, u32 operation, u32 response) {
  // Bodies refuse a handshake phase they are already past.
  if (operation == MTPOP_SonyAlpha_SetPCMode && response == MTPRESPONSE_GeneralError) return false;
  return mtpgeneric_record_error(obj, operation, response);
}

// An empty answer to GetObjectInfo is not counted; one to any other operation raises
// num_zero_reads.
bool mtpsony_record_zero_read(mtpdevice_t& obj, u32 operation) {
  if (operation == MTPOP_GetObjectInfo) return false;
  obj.num_zero_reads++;
  return true;
}

}  // namespace zu
