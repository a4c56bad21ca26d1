// The Canon installer, session set-up, connection and the hooks of property access.
#include "zu/mtp/mtp_canon.h"

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_propertyvalue.h"

namespace zu {
namespace {

// Fills the hook table and property bindings of a Canon device from the operations and properties
// it reports, and supplies the hooks for set-up, connection and property access. Installation
// extends the reported lists before it chooses hooks by them. Set-up then switches the camera to
// remote and event modes and drains its event list; connection turns the modes on again and picks
// a storage destination. Known properties in the Canon event range are answered from what events
// have stored, while other codes go to the generic functions. State shared between these steps
// lives in obj.canon.
bool has_op(const mtpdevice_t& obj, u32 code) { return mtpdeviceinfo_supports_operation(obj.deviceinfo, code); }
bool has_prop(const mtpdevice_t& obj, u32 code) { return mtpdeviceinfo_supports_property(obj.deviceinfo, code); }

bool execute1(mtpdevice_t& obj, u32 op, u32 param) { return mtpdevice_execute(obj, op, &param, 1); }

// The returned info is dropped: the call is made for the read it may start, whose answer set-up
// collects with its second event poll.
void touch_property(mtpdevice_t& obj, u32 code) {
  if (has_prop(obj, code)) mtpdevice_property(obj, code, true);
}

// The extended lists hold 32-bit codes and the device info 16-bit ones, so the upper half is cut:
// 0x0000D101 becomes 0xD101. Codes already present are appended again.
void append_codes(array_t<u16>& to, const array_t<u32>& codes) {
  for (u64 i = 0; i < array_size(codes); ++i) array_append(to, u16(*array_get(codes, i)));
}

// Pairs an index into obj.cameraproperties with the Canon code that backs it.
struct binding_t {
  u32 type;
  u32 code;
};

// Each type appears once, so the order of the rows has no effect. A row whose code the camera does
// not report is skipped.
constexpr binding_t BINDINGS[] = {
    {CAMERAPROPERTYTYPE_Aperture, MTPPROP_CanonAperture},
    {CAMERAPROPERTYTYPE_ShutterSpeed, MTPPROP_CanonShutterSpeed},
    {CAMERAPROPERTYTYPE_ISO, MTPPROP_CanonISOSpeed},
    {CAMERAPROPERTYTYPE_Exposure, MTPPROP_CanonExpCompensation},
    {CAMERAPROPERTYTYPE_Quality, MTPPROP_CanonImageFormat},
    {CAMERAPROPERTYTYPE_ProgramMode, MTPPROP_CanonAutoExposureMode},
    {CAMERAPROPERTYTYPE_MeteringMode, MTPPROP_CanonMeteringMode},
    {CAMERAPROPERTYTYPE_FocusMode, MTPPROP_CanonFocusMode},
    {CAMERAPROPERTYTYPE_DriveMode, MTPPROP_CanonDriveMode},
    {CAMERAPROPERTYTYPE_WhiteBalance, MTPPROP_CanonWhiteBalance},
    {CAMERAPROPERTYTYPE_MirrorLockup, MTPPROP_CanonMirrorLockupState},
    {CAMERAPROPERTYTYPE_Storage, MTPPROP_CanonCaptureDestination},
};

// Runs after cameraproperty_bind_standard, so a Canon code the camera reports replaces the
// standard binding and a missing one leaves it in place.
void canon_bind_properties(mtpdevice_t& obj) {
  for (const binding_t& b : BINDINGS) {
    if (!has_prop(obj, b.code)) continue;
    cameraproperty_t& prop = obj.cameraproperties[b.type];
    cameraproperty_reset(prop);
    prop.code = b.code;
    prop.code2 = CAMERAPROPERTY_NoCode;
    prop.refresh = mtpgeneric_property_refresh;
    prop.set_index = mtpgeneric_property_set_index;
    prop.step = mtpgeneric_property_step;
    prop.compute_str = mtpcanon_compute_str;
    // The storage index selects Card, Disk or Both, which may be emulated, and not a position in
    // the camera's own value list; the generic refresh and setter would misread it.
    if (b.type == CAMERAPROPERTYTYPE_Storage) {
      prop.refresh = mtpcanon_refresh_destination;
      prop.set_index = mtpcanon_set_destination;
    }
  }
}

// Where a feature can be reached in several ways, the first one reported wins. Hooks with neither
// a default from mtpcanon_install nor a match here stay unset, so callers test them, as
// mtpcanon_connect does with set_shutter_button.
void canon_install_conditional_hooks(mtpdevice_t& obj) {
  mtphooks_t& h = obj.hooks;
  if (has_op(obj, MTPOP_GetPartialObject)) h.download_object_to_file = mtpgeneric_download_object_to_file;
  h.read_power = nullptr;
  // Canon's own battery property goes before the standard level when both are reported.
  if (has_prop(obj, MTPPROP_CanonBatterySelect))
    h.read_power = mtpcanon_read_power;
  else if (has_prop(obj, MTPPROP_BatteryLevel))
    h.read_power = mtpgeneric_read_power;
  h.read_datetime = nullptr;
  h.write_datetime = nullptr;
  // Reader and writer are chosen as a pair, so the clock is set through the same property it is
  // read from. UTCTime goes before CameraTime because it does not depend on the camera's local
  // time.
  if (has_prop(obj, MTPPROP_DateTime)) {
    h.read_datetime = mtpgeneric_read_datetime;
    h.write_datetime = mtpgeneric_write_datetime;
  } else if (has_prop(obj, MTPPROP_CanonUTCTime)) {
    h.read_datetime = mtpcanon_read_utctime;
    h.write_datetime = mtpcanon_write_utctime;
  } else if (has_prop(obj, MTPPROP_CanonCameraTime)) {
    h.read_datetime = mtpcanon_read_cameratime;
    h.write_datetime = mtpcanon_write_cameratime;
  }
  if (has_op(obj, MTPOP_CanonGetEvent)) h.poll_events = mtpcanon_poll_events;
  // Both operations are required, since a press that cannot be released would leave the button
  // held. With RemoteRelease alone only capture is replaced, and the bulb and button hooks stay
  // unset; with neither, the generic capture remains.
  bool press = has_op(obj, MTPOP_CanonRemoteReleaseOn) && has_op(obj, MTPOP_CanonRemoteReleaseOff);
  if (press) {
    h.capture = mtpcanon_capture_press;
    h.start_bulb = mtpcanon_start_bulb;
    h.end_bulb = mtpcanon_end_bulb;
    h.set_shutter_button = mtpcanon_set_shutter_button;
  } else if (has_op(obj, MTPOP_CanonRemoteRelease)) {
    h.capture = mtpcanon_capture_remoterelease;
  }
  // DoAf is preferred even when pressing is possible, because mtpcanon_autofocus_doaf falls back
  // to the press by itself when the operation fails.
  if (has_op(obj, MTPOP_CanonDoAf))
    h.autofocus = mtpcanon_autofocus_doaf;
  else if (press)
    h.autofocus = mtpcanon_autofocus_press;
  if (has_prop(obj, MTPPROP_CanonEVFOutputDevice)) {
    h.enable_liveview = mtpcanon_enable_liveview;
    h.read_liveview_status = mtpcanon_read_liveview_status;
    h.read_liveview_image = mtpcanon_read_liveview_image;
  }
  if (has_op(obj, MTPOP_CanonZoom)) h.enable_liveview_zoom = mtpcanon_enable_liveview_zoom;
  if (has_op(obj, MTPOP_CanonZoomPosition)) h.set_liveview_position = mtpcanon_set_liveview_position;
  if (has_op(obj, MTPOP_CanonDriveLens)) h.liveview_focus = mtpcanon_liveview_focus;
  if (has_prop(obj, MTPPROP_CanonDepthOfFieldPreview)) h.enable_liveview_dof = mtpcanon_enable_liveview_dof;
  if (has_prop(obj, MTPPROP_CanonEVFRecordStatus)) {
    h.enable_video = mtpcanon_enable_video;
    h.read_video_status = mtpcanon_read_video_status;
  }
}

}  // namespace

// Both ends are included. Codes in this range have their own size, writer and text functions, so
// widening it changes how their values are sent and shown.
bool mtpcanon_is_imageformat(u32 code) { return code >= MTPPROP_CanonImageFormat && code <= MTPPROP_CanonImageFormatExtHD; }

// Decides whether a property lives on the event stream. A code inside the range that the protocol
// table does not know still takes the generic path.
bool mtpcanon_is_event_property(u32 code) {
  return code >= MTPPROP_CanonAperture && code <= 0xD1DF && mtpproperty_is_known(MTPPROTOCOL_Canon, code);
}

// Needs a device already identified as Canon. The table is cleared first so that no hook of an
// earlier installation survives, then defaults are set, and the conditional hooks overwrite them.
void mtpcanon_install(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(obj.protocol == MTPPROTOCOL_Canon, "obj.protocol == MTPPROTOCOL_Canon");
  mtphooks_t& h = obj.hooks;
  h = mtphooks_t{};
  h.setup = mtpcanon_setup;
  h.connect = mtpcanon_connect;
  h.disconnect = mtpcanon_disconnect;
  h.read_devicepropdesc = mtpcanon_read_devicepropdesc;
  h.read_devicepropvalue = mtpcanon_read_devicepropvalue;
  h.write_devicepropvalue = mtpcanon_write_devicepropvalue;
  h.poll_events = mtpgeneric_poll_events;
  h.capture = mtpgeneric_capture;
  h.download_object = mtpgeneric_download_object;
  h.release_object = mtpcanon_release_object;
  h.delete_object = mtpgeneric_delete_object;
  h.remove_photo = mtpgeneric_remove_photo;
  h.format_cards = mtpgeneric_format_cards;
  h.read_cards = mtpgeneric_read_cards;
  h.record_error = mtpcanon_record_error;
  h.record_zero_read = mtpgeneric_record_zero_read;
  h.compute_str = mtpcanon_compute_str;
  for (cameraproperty_t& prop : obj.cameraproperties) cameraproperty_bind_standard(obj, prop);
  // Must come before the two calls at the end: the properties it appends decide their has_prop
  // tests.
  mtpcanon_query_deviceinfoex(obj);
  if (obj.model_id == CAMERAMODEL_R) obj.chunk_size = 0x100000;
  canon_install_conditional_hooks(obj);
  canon_bind_properties(obj);
}

// Any failure leaves the lists as they were, and the device is then judged by its standard device
// info alone.
void mtpcanon_query_deviceinfoex(mtpdevice_t& obj) {
  if (!has_op(obj, MTPOP_CanonGetDeviceInfoEx)) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_CanonGetDeviceInfoEx, nullptr, 0)) return;
  u64 cursor = 0;
  // Read only to move the cursor past the leading word; the value is not used.
  u32 size = 0;
  array_t<u32> events;
  array_t<u32> props;
  array_init(events);
  array_init(props);
  // The array readers size themselves by the bytes there, not by the counts.
  if (mtpbuffer_read_uint32(*buf, cursor, size) && mtpbuffer_read_auint32(*buf, cursor, events)) {
    // Events are kept even when the property list after them cannot be read.
    append_codes(obj.deviceinfo.supported_events, events);
    if (mtpbuffer_read_auint32(*buf, cursor, props)) append_codes(obj.deviceinfo.supported_properties, props);
  }
  array_free(events);
  array_free(props);
}

// Polls events twice: the first poll takes in the camera's initial state, the second what the
// property requests between them brought.
bool mtpcanon_setup(mtpdevice_t& obj) {
  mtpcanon_t& c = obj.canon;
  c.is_mirrorless = mtpcanon_is_mirrorless(obj.model_id);
  if (!mtpcanon_sensor_size(obj.model_id, c.sensor_width, c.sensor_height)) c.sensor_width = c.sensor_height = 0;
  // While this is set, photo events are stored in the deferred lists instead of being added. The
  // first mtpcanon_getevent after it is cleared hands them on.
  c.in_setup = true;
  mtpcanon_set_remote_mode(obj, true);
  mtpcanon_set_event_mode(obj, true);
  mtpcanon_getevent(obj);
  touch_property(obj, MTPPROP_CanonSerialNumber);
  touch_property(obj, MTPPROP_CanonCustomFuncEx);
  // The serial number comes as an event after the request, so it needs this further poll.
  mtpcanon_getevent(obj);
  c.in_setup = false;
  return true;
}

// Does nothing on a camera without the operation, so callers need no test of their own.
void mtpcanon_set_remote_mode(mtpdevice_t& obj, bool on) {
  if (!has_op(obj, MTPOP_CanonSetRemoteMode)) return;
  execute1(obj, MTPOP_CanonSetRemoteMode, on ? 1 : 0);
  mtpdevice_log(obj, LOGLEVEL_Info, "Canon remote mode: %s", on ? "enabled" : "disabled");
}

void mtpcanon_set_event_mode(mtpdevice_t& obj, bool on) {
  if (!has_op(obj, MTPOP_CanonSetEventMode)) return;
  execute1(obj, MTPOP_CanonSetEventMode, on ? 1 : 0);
  mtpdevice_log(obj, LOGLEVEL_Info, "Canon event mode: %s", on ? "enabled" : "disabled");
}

// The figures are constants and are not measured from any disk.
void mtpcanon_report_pc_capacity(mtpdevice_t& obj) {
  if (!has_op(obj, MTPOP_CanonPCHDDCapacity)) return;
  const u32 params[] = {0x4FFFFFFF, 0x1000, 1};
  mtpdevice_execute(obj, MTPOP_CanonPCHDDCapacity, params, 3);
}

// The reset comes first because later steps store state in obj.canon again, such as a saved drive
// mode or an emulated destination; a later reset would lose it.
bool mtpcanon_connect(mtpdevice_t& obj) {
  mtpcanon_reset(obj.canon);
  mtpcanon_set_remote_mode(obj, true);
  mtpcanon_set_event_mode(obj, true);
  mtpcanon_report_pc_capacity(obj);
  // update_bulb acts only when the bulb state changes, so a camera already known to be in bulb
  // gets its override here.
  mtpcanon_override_drive_timer(obj, obj.camera.bulb.is_enabled);
  if (has_prop(obj, MTPPROP_CanonCaptureDestination)) {
    cameraproperty_t& storage = obj.cameraproperties[CAMERAPROPERTYTYPE_Storage];
    // The refresh fills raw_values; without it mtpcanon_set_destination would refuse the index as
    // out of range.
    cameraproperty_refresh(obj, storage);
    mtpcanon_set_destination(obj, storage, CAMERASTORAGE_Disk);
  }
  if (obj.hooks.set_shutter_button) mtpdevice_set_shutterbutton(obj, true, 0);
  return true;
}

// The autofocus and button commands go out first, while the camera is still in remote mode.
void mtpcanon_disconnect(mtpdevice_t& obj) {
  if (obj.camera.autofocus.is_pending && has_op(obj, MTPOP_CanonAfCancel)) {
    mtpdevice_execute(obj, MTPOP_CanonAfCancel, nullptr, 0);
    mtpdevice_end_autofocus(obj, false);
  }
  if (obj.hooks.set_shutter_button) obj.hooks.set_shutter_button(obj, camerashutterbuttonstate_t(0));
  mtpcanon_set_remote_mode(obj, false);
  mtpcanon_set_event_mode(obj, false);
}

// Without the release flag the camera is told nothing. Otherwise success selects the completing or
// the cancelling operation, sent only if the camera reports it.
void mtpcanon_release_object(mtpdevice_t& obj, u32 handle, bool release, bool success) {
  if (!release) return;
  u32 op = success ? MTPOP_CanonTransferComplete : MTPOP_CanonCancelTransfer;
  if (has_op(obj, op)) execute1(obj, op, handle);
  // Held back while downloads are pending, so a run of photos does not repeat the report after
  // each object.
  if (array_is_empty(obj.pending_downloads)) mtpcanon_report_pc_capacity(obj);
}

// Turning it on with mode 16 saves 16 and writes 0; turning it off writes 16 back and sets the
// saved mode to -1, meaning none. With mode 0 nothing is saved or written.
void mtpcanon_override_drive_timer(mtpdevice_t& obj, bool on) {
  mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_CanonDriveMode, false);
  if (!info) return;
  mtpcanon_t& c = obj.canon;
  // Signed and wider than the property, so that -1 can mean "nothing to write" beside any mode.
  s64 write = -1;
  if (on) {
    u32 mode = mtpvalue_to_uint(info->current_value);
    // The self-timer modes would hold the bulb release for seconds.
    if (mode == 7 || mode == 16 || mode == 17) {
      c.saved_drive_mode = s32(mode);
      write = 0;
    }
  } else if (c.saved_drive_mode >= 0) {
    write = c.saved_drive_mode;
    // Forgetting the mode makes a second "off" do nothing, so it cannot undo a mode chosen since.
    c.saved_drive_mode = -1;
  }
  if (write < 0) return;
  if (mtpcanon_write_uint32(obj, MTPPROP_CanonDriveMode, u32(write)))
    mtpdevice_log(obj, LOGLEVEL_Info, "Canon drive mode timer override: %s", on ? "enabled" : "disabled");
  else
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to override drive mode timer");
}

// On failure out keeps the value the caller gave it.
bool mtpcanon_read_uint32(mtpdevice_t& obj, u32 code, u32& out) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, code, true);
  if (!info) return false;
  out = mtpvalue_to_uint(info->current_value);
  return true;
}

bool mtpcanon_write_uint32(mtpdevice_t& obj, u32 code, u32 value) {
  mtpvalue_t v;
  mtpvalue_init(v);
  mtpvalue_set_int(v, MTPDATATYPE_UINT32, value);
  bool ok = mtpdevice_write_property(obj, code, v);
  mtpvalue_free(v);
  return ok;
}

// Event properties have no descriptor to ask for: event_availlist fills it. Clearing the flag
// marks the request as settled.
bool mtpcanon_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info) {
  if (!mtpcanon_is_event_property(info.property_code)) return mtpgeneric_read_devicepropdesc(obj, info);
  info.desc_dirty = false;
  return true;
}

bool mtpcanon_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info) {
  if (!mtpcanon_is_event_property(info.property_code)) return mtpgeneric_read_devicepropvalue(obj, info);
  // The camera sends its serial number as an event when asked: asked only once it
  // had sent it, a camera that waits to be asked would never send it.
  if (info.property_code == MTPPROP_CanonSerialNumber) {
    // Success means only that the request was accepted; the value follows in a later event.
    info.value_dirty = false;
    return execute1(obj, MTPOP_CanonRequestDevicePropValue, MTPPROP_CanonSerialNumber);
  }
  // No event has brought a value yet, so the read fails and the value stays marked as dirty.
  if (!info.is_valid) return false;
  info.value_dirty = false;
  return true;
}

namespace {

// The leading size counts itself and the code, 8 bytes together: a UINT32 value gives 8 + 4 = 12.
// The size passed in must match what the value writer produces, hence the separate size function
// for image formats.
bool write_sized(mtpbuffer_t& buf, u32 code, u32 size, const mtpvalue_t& value, bool imageformat) {
  if (!mtpbuffer_write_uint32(buf, 8 + size) || !mtpbuffer_write_uint32(buf, code)) return false;
  return imageformat ? mtpcanon_write_imageformat(buf, value) : mtpbuffer_write_value(buf, value);
}

// The caller must have checked that the group is not negative, as -1 would be sent as 0xFFFFFFFF.
// The size words come from a constant, so adding or removing a word means changing that constant
// too.
bool write_customfuncex(mtpbuffer_t& buf, const mtpcanon_t& c, const mtpvalue_t& value) {
  const u32 words[] = {8 + MTPCANON_CustomFuncExSize,
                       MTPPROP_CanonCustomFuncEx,
                       MTPCANON_CustomFuncExSize,
                       1,
                       u32(c.mirrorlockup_group),
                       20,
                       1,
                       MTPCANON_MirrorLockupItem,
                       1,
                       mtpvalue_to_uint(value)};
  for (u32 w : words)
    if (!mtpbuffer_write_uint32(buf, w)) return false;
  return true;
}

}  // namespace

// The code travels inside the payload, so the operation itself takes no parameters.
bool mtpcanon_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value) {
  u32 code = info.property_code;
  if (!mtpcanon_is_event_property(code)) return mtpgeneric_write_devicepropvalue(obj, info, value);
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return false;
  // The buffer is shared by the whole thread and may still hold an earlier transfer.
  mtpbuffer_reset(*buf);
  bool filled;
  if (mtpcanon_is_imageformat(code)) {
    filled = write_sized(*buf, code, mtpcanon_imageformat_size(value), value, true);
  } else if (code != MTPPROP_CanonMirrorLockupState) {
    filled = write_sized(*buf, code, u32(mtpvalue_num_bytes(value)), value, false);
  } else if (obj.canon.mirrorlockup_item >= 0 && obj.canon.mirrorlockup_group >= 0) {
    // Mirror lockup is not written under its own code. It goes through the custom function when
    // parsing has found both item and group, otherwise through MirrorUpSetting, and fails if
    // neither exists.
    filled = write_customfuncex(*buf, obj.canon, value);
  } else if (has_prop(obj, MTPPROP_CanonMirrorUpSetting)) {
    filled = write_sized(*buf, MTPPROP_CanonMirrorUpSetting, u32(mtpvalue_num_bytes(value)), value, false);
  } else {
    return false;
  }
  if (!filled) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to fill PTP transfer buffer");
    return false;
  }
  return mtpdevice_write(obj, *buf, MTPOP_CanonSetDevicePropValueEx, nullptr, 0);
}

bool mtpcanon_record_error(mtpdevice_t& obj, u32 operation, u32 response) {
  // Answers that mean "not now", not a fault.
  if (response == MTPRESPONSE_GeneralError &&
      (operation == MTPOP_CanonRequestDevicePropValue || operation == MTPOP_CanonDoAf))
    return false;
  if (operation == MTPOP_CanonGetViewFinderData && response == MTPRESPONSE_CanonObjectNotReady) return false;
  return mtpgeneric_record_error(obj, operation, response);
}

// The event code compares this text with "Bulb" to detect bulb mode, so the wording of shutter
// speeds and program modes affects behaviour as well as display.
void mtpcanon_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code) {
  if (mtpcanon_is_imageformat(code)) {
    mtpcanon_imageformat_str(out, value);
    return;
  }
  mtpgeneric_compute_str(obj, out, value, code);
}

}  // namespace zu
