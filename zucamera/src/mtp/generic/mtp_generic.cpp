// The hooks of a camera that speaks only the PTP standard: property access,
// event handling, value texts and error counting, and their installer.
#include "zu/mtp/mtp_generic.h"

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_propertyvalue.h"

namespace zu {
namespace {


// Exposure times come in units of 0.1 ms.
void exposure_time_str(string_t& out, s32 n) {
  // Whole seconds: 20000 gives "2". Zero also ends here, as "0", which keeps it away from the
  // division in the last branch.
  if (n % 10000 == 0) {
    string_printf(out, "%d", n / 10000);
  } else if (n > 10000) {
    // %g drops trailing zeros, so 25000 reads "2.5".
    string_printf(out, "%g", double(f32(n) / 10000.0f));
  } else {
    f32 x = 10000.0f / f32(n);
    // Up to 3500 the denominator is rounded to a whole number: 40 gives "1/250" and 3333 gives
    // "1/3". Longer times need its fraction: 4000 gives "1/2.5" and 7692 gives "1/1.3", which
    // rounding would turn into "1/1".
    string_printf(out, n <= 3500 ? "1/%.0f" : "1/%.2g", double(x));
  }
}

}  // namespace

// Base for other installers too: Fujifilm calls it first and then replaces single hooks. Since the
// whole table is cleared here, such replacements must come after this call. obj.deviceinfo must
// already be filled, because it decides which optional hooks are set.
void mtpgeneric_install_hooks(mtpdevice_t& obj) {
  mtphooks_t& h = obj.hooks;
  // Hooks not assigned below return to their defaults, so none survives from an earlier
  // installation.
  h = mtphooks_t{};
  h.read_devicepropdesc = mtpgeneric_read_devicepropdesc;
  h.read_devicepropvalue = mtpgeneric_read_devicepropvalue;
  h.write_devicepropvalue = mtpgeneric_write_devicepropvalue;
  h.poll_events = mtpgeneric_poll_events;
  h.handle_event = mtpgeneric_handle_event;
  h.capture = mtpgeneric_capture;
  h.download_object = mtpgeneric_download_object;
  h.delete_object = mtpgeneric_delete_object;
  h.remove_photo = mtpgeneric_remove_photo;
  h.format_cards = mtpgeneric_format_cards;
  h.read_cards = mtpgeneric_read_cards;
  h.compute_str = mtpgeneric_compute_str;
  h.record_error = mtpgeneric_record_error;
  h.record_zero_read = mtpgeneric_record_zero_read;
  if (mtpdeviceinfo_supports_property(obj.deviceinfo, MTPPROP_BatteryLevel)) h.read_power = mtpgeneric_read_power;
  if (mtpdeviceinfo_supports_property(obj.deviceinfo, MTPPROP_DateTime)) {
    h.read_datetime = mtpgeneric_read_datetime;
    h.write_datetime = mtpgeneric_write_datetime;
  }
  for (cameraproperty_t& prop : obj.cameraproperties) cameraproperty_bind_standard(obj, prop);
  // The download to a file fetches its chunks with this operation; offsets beyond 32 bits are
  // checked separately in mtpgeneric_read_partial.
  if (mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_GetPartialObject))
    h.download_object_to_file = mtpgeneric_download_object_to_file;
}

void mtpgeneric_install(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(obj.protocol == MTPPROTOCOL_Standard, "obj.protocol == MTPPROTOCOL_Standard");
  mtpgeneric_install_hooks(obj);
}

// The caller sets info.property_code beforehand: it is the request's only parameter, and the reply
// is parsed into the same info.
bool mtpgeneric_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info) {
  if (!mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_GetDevicePropDesc)) return false;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return false;
  u32 param = info.property_code;
  if (!mtpdevice_read(obj, *buf, MTPOP_GetDevicePropDesc, &param, 1)) return false;
  u64 cursor = 0;
  if (!mtppropertyinfo_parse(info, *buf, cursor)) return false;
  // The dump is built only when tracing is on, and a missing temporary string skips it without
  // failing the read.
  if (log_is_enabled(LOGLEVEL_Trace, LOGCATEGORY_Camera)) {
    string_t* text = string_push_temp();
    if (text) {
      string_set_const(*text, "PTP property info:");
      mtppropertyinfo_dump(info, *text, 0);
      log_string(LOGLEVEL_Trace, LOGCATEGORY_Camera, *text);
      string_pop_temp();
    }
  }
  return true;
}

// The reply carries a bare value without its data type, so info must already be valid from a
// description read before.
bool mtpgeneric_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info) {
  if (!mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_GetDevicePropValue) || !info.is_valid) return false;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return false;
  u32 param = info.property_code;
  if (!mtpdevice_read(obj, *buf, MTPOP_GetDevicePropValue, &param, 1)) return false;
  u64 cursor = 0;
  return mtppropertyinfo_update_value(info, *buf, cursor);
}

// Only the property code is taken from info; its stored current value is left as it was.
bool mtpgeneric_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value) {
  if (!mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_SetDevicePropValue)) return false;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return false;
  mtpbuffer_reset(*buf);
  if (!mtpbuffer_write_value(*buf, value)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to fill PTP transfer buffer");
    return false;
  }
  u32 param = info.property_code;
  return mtpdevice_write(obj, *buf, MTPOP_SetDevicePropValue, &param, 1);
}

void mtpgeneric_poll_events(mtpdevice_t& obj) {
  // Done before the check for event support, so bound properties are queued even on a transport
  // without events.
  mtpdevice_queue_bound_properties(obj);
  if (!obj.io.pop_event) return;
  // A camera that floods events must not hold the camera thread in this loop:
  // what is left waits in the transport, whose queued events make the next poll
  // come at once.
  mtpevent_t event;
  // The count is tested before the pop, so reaching the limit never takes an event out of the
  // queue unhandled.
  for (u32 n = 0; n < MTP_MAX_EVENTS_PER_POLL && obj.io.pop_event(event, obj.io.userctx); ++n)
    mtpdevice_handle_event(obj, event.code, &event.param, 1);
}

// The new object is registered before its capture is ended. A CaptureComplete that arrives with no
// capture pending is ignored.
void mtpgeneric_handle_event(mtpdevice_t& obj, u32 code, u32 param) {
  if (code == MTPEVENT_ObjectAdded) {
    mtpdevice_object_added(obj, param, false);
    // A camera that never announces the end of a capture ends it with its photo.
    if (obj.camera.capture.is_pending && !mtpdeviceinfo_supports_event(obj.deviceinfo, MTPEVENT_CaptureComplete))
      mtpdevice_end_capture(obj, true);
  } else if (code == MTPEVENT_CaptureComplete && obj.camera.capture.is_pending) {
    mtpdevice_end_capture(obj, true);
  }
}

void mtpgeneric_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code) {
  if (value.type == MTPDATATYPE_STR) {
    string_set(out, value.str);
    return;
  }
  s32 n = mtpvalue_to_int(value);
  switch (code) {
    case MTPPROP_BatteryLevel:
    case MTPPROP_ExposureIndex: string_printf(out, "%d", n); return;
    case MTPPROP_CompressionSetting: string_printf(out, "C%d", n); return;
    case MTPPROP_FNumber:
      // Hundredths: 560 is f/5.6, 800 is f/8.
      if (n % 100 == 0)
        string_printf(out, "%d", n / 100);
      else
        string_printf(out, "%.1f", double(f32(n) / 100.0f));
      return;
    case MTPPROP_ExposureTime: exposure_time_str(out, n); return;
    // Thousandths of a stop: -333 gives "-0.3" and 1000 gives "1.0".
    case MTPPROP_ExposureBiasCompensation: string_printf(out, "%.1f", double(f32(n) / 1000.0f)); return;
    default: mtppropertyvalue_str(obj.protocol, code, value, out); return;
  }
}

// Returns false when the response is not counted as an error. GeneralError and SessionNotOpen
// raise both counters, any other response only the minor one.
bool mtpgeneric_record_error(mtpdevice_t& obj, u32 operation, u32 response) {
  // Cameras answer a capture they cannot take now (no focus, busy) this way.
  if (operation == MTPOP_InitiateCapture && response == MTPRESPONSE_GeneralError) return false;
  obj.num_minor_errors++;
  if (response == MTPRESPONSE_GeneralError || response == MTPRESPONSE_SessionNotOpen) obj.num_fatal_errors++;
  return true;
}

// Empty reads have their own counter, apart from the two error counters, and count alike for every
// operation.
bool mtpgeneric_record_zero_read(mtpdevice_t& obj, u32) {
  obj.num_zero_reads++;
  return true;
}

}  // namespace zu
