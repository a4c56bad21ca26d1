// How Sony Alpha bodies report their properties: one read returns a record of
// every property, which this system adjusts (hidden values, forced write access,
// dial-driven values) before the bindings see it.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu {
namespace {

// Reads all properties of the camera in one request and brings the device's property table up to
// date from the records. The header gives a count, the walk takes the records one by one, and each
// is parsed into its table entry, adjusted for the protocol version and logged if its text
// changed. The parser is passed in as a function, so the walk does not depend on one record
// layout. Where the camera supports this bulk read, the single description and value reads send
// nothing and only clear their dirty flags.
constexpr u32 ZOOM_POSITION_MAX = 100;

// The edits below put the current value's scalar into the list, which makes sense only if the list
// holds elements of the current value's type. The assertion's result doubles as the condition, so
// a mismatch skips the edit.
bool dataset_matches(const mtppropertyinfo_t& info) {
  return zu_ASSERT_TEXT(info.dataset.values.type == mtpdatatype_to_array(info.current_value.type),
                        "obj.dataset.values.type == mtpdatatype_to_array(obj.current_value.type)");
}

void filter_values(mtppropertyinfo_t& info) {
  if (info.formflag != MTPFORMFLAG_Enumeration || !dataset_matches(info)) return;
  mtpvalue_t element;
  mtpvalue_init(element);
  // The index moves only when nothing was removed, since a removal shifts the next element into
  // place i. The size is read anew on each pass for the same reason.
  for (u64 i = 0; i < mtpvalue_size(info.dataset.values);) {
    mtpvalue_element(element, info.dataset.values, i);
    if (mtpsony_is_hidden_value(info.protocol, info.property_code, element))
      mtpvalue_visit_array(info.dataset.values, [&](auto& a) { array_remove(a, i); });
    else
      ++i;
  }
  mtpvalue_free(element);
}

// The enumeration becomes the current value alone.
void values_from_current(mtppropertyinfo_t& info) {
  if (!dataset_matches(info)) return;
  // A camera may send these codes with a text type: their lists stay as sent.
  const u64 scalar = info.current_value.scalar;
  // The visitor sees the array in its real element type, so the scalar is cast to that type before
  // it is stored.
  mtpvalue_visit_array(info.dataset.values, [&](auto& a) {
    using T = std::remove_reference_t<decltype(*array_get(a, 0))>;
    array_clear(a);
    array_append(a, T(scalar));
  });
}

// Keeps the current value selectable when the camera left it out of its list or filter_values took
// it out. It goes to the end, whatever the order of the rest.
void add_current_value(mtppropertyinfo_t& info) {
  if (!dataset_matches(info) || mtpvalue_contains(info.dataset.values, info.current_value)) return;
  const u64 scalar = info.current_value.scalar;
  mtpvalue_visit_array(info.dataset.values, [&](auto& a) {
    using T = std::remove_reference_t<decltype(*array_get(a, 0))>;
    array_append(a, T(scalar));
  });
}

// The order matters: hidden values go first, then the list may shrink to the current value, and
// the current value is added last so that filtering cannot lose it.
void adjust(mtppropertyinfo_t& info, u32 version) {
  filter_values(info);
  const u32 code = info.property_code;
  if (version == 300) {
    // Version 300 keeps the access the camera reports, except that the exposure program becomes
    // read-only.
    if (code == MTPPROP_ExposureProgramMode) info.getset = 0;
    if (code == MTPPROP_SonyAlpha_ColourTemperature) mtpvalue_expand_range(info.dataset);
  } else {
    // The exposure program is not among the forced codes, so on these versions it keeps the access
    // the camera sent.
    if (mtpsony_is_writeable_code(info.protocol, code)) info.getset = 1;
    switch (code) {
      case MTPPROP_ExposureProgramMode:
        // Only an enumerated program list is cut down; leaving here skips nothing more, as the
        // last step applies to enumerations alone.
        if (info.formflag != MTPFORMFLAG_Enumeration) return;
        [[fallthrough]];
      case MTPPROP_FNumber:
      case MTPPROP_ExposureBiasCompensation:
      case MTPPROP_SonyAlpha_ShutterSpeed:
      case MTPPROP_SonyAlpha_ISO:
        // Older bodies turn these with their dials: only the current value is offered.
        values_from_current(info);
        break;
      case MTPPROP_SonyAlpha_ColourTemperature: mtpvalue_expand_range(info.dataset); break;
      default: break;
    }
  }
  if (info.formflag == MTPFORMFLAG_Enumeration) add_current_value(info);
}

void log_change(mtpdevice_t& obj, const mtppropertyinfo_t& info, const string_t& text) {
  // The name is borrowed from the temporary strings and must be given back at the end. If none is
  // to be had, the change goes unlogged.
  string_t* name = string_push_temp();
  if (!name) return;
  if (mtpproperty_is_known(obj.protocol, info.property_code))
    string_set(*name, mtpproperty_name(obj.protocol, info.property_code));
  else
    string_printf(*name, "%04x", info.property_code);
  const mtpdataset_t& d = info.dataset;
  // Alpha bodies show their ranges; the UMC body logs the value alone.
  if (obj.protocol == MTPPROTOCOL_SonyAlpha && info.formflag == MTPFORMFLAG_Range &&
      mtpdatatype_is_integer(d.min_value.type))
    mtpdevice_log(obj, LOGLEVEL_Info, "PTP property value: %s - %s (min %d, max %d, step %d)", string_cstr(*name),
                  string_cstr(text), mtpvalue_to_int(d.min_value), mtpvalue_to_int(d.max_value),
                  mtpvalue_to_int(d.step));
  else
    mtpdevice_log(obj, LOGLEVEL_Info, "PTP property value: %s - %s", string_cstr(*name), string_cstr(text));
  string_pop_temp();
}

// Fits the parser to the walk's function type by supplying the protocol version from the device.
bool parse_sony_record(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  return mtpsony_parse_propertyinfo(info, obj.sony.protocol_version, buf, cursor);
}

// Parses one record into its property's info and logs a changed value. A record
// of a code the table lacks is parsed into scratch so that the walk can go on.
bool apply_record(mtpdevice_t& obj, mtprecordparse_fn parse, const mtpbuffer_t& buf, u64& cursor, string_t& before,
                  string_t& after) {
  // The code is read through a copy, so that the parser still starts at the beginning of the
  // record.
  u64 peek = cursor;
  u16 code = 0;
  if (!mtpbuffer_read_uint16(buf, peek, code)) return false;
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info) {
    mtppropertyinfo_t scratch;
    mtppropertyinfo_init(scratch);
    mtppropertyinfo_set_code(scratch, obj.protocol, code);
    bool ok = parse(obj, scratch, buf, cursor);
    mtppropertyinfo_free(scratch);
    return ok;
  }
  // This text must be made before the parse, which overwrites the current value.
  obj.hooks.compute_str(obj, before, info->current_value, info->property_code);
  if (!parse(obj, *info, buf, cursor)) return false;
  obj.hooks.compute_str(obj, after, info->current_value, info->property_code);
  // Texts are compared, not raw values. With mtpsony_compute_str as the hook, a drive mode going
  // from 2 to 0x10002 logs nothing, as both read "Continuous High Speed".
  if (!string_eq(before, after)) log_change(obj, *info, after);
  return true;
}

}  // namespace

bool mtpsony_parse_propertyinfo(mtppropertyinfo_t& info, u32 version, const mtpbuffer_t& buf, u64& cursor) {
  // A record whose fields cannot be read is not adjusted, and the failure ends the walk.
  if (!mtppropertyinfo_read_fields(info, buf, cursor, mtppropertylayout_t{true, version == 300, false})) return false;
  adjust(info, version);
  return true;
}

// Returns the count from the header, not the number of records parsed; 0 also stands for a header
// that is too short.
u32 mtpsony_apply_all_properties(mtpdevice_t& obj, const mtpbuffer_t& buf) {
  u64 cursor = 0;
  u32 count = 0;
  u32 unused = 0;
  // The second number is not used, but it has to be read to bring the cursor to the first record.
  if (!mtpbuffer_read_uint32(buf, cursor, count) || !mtpbuffer_read_uint32(buf, cursor, unused)) return 0;
  mtpsony_walk_records(obj, buf, cursor, count, parse_sony_record);
  return count;
}

// The cursor is a copy, so the caller's own does not move. The compute_str hook must be set
// beforehand, as each known record needs it.
void mtpsony_walk_records(mtpdevice_t& obj, const mtpbuffer_t& buf, u64 cursor, u64 count, mtprecordparse_fn parse) {
  if (!zu_ASSERT_TEXT(obj.hooks.compute_str != nullptr, "obj.hooks.compute_str != nullptr")) return;
  string_t* before = string_push_temp();
  // The second string is asked for only if the first was had, and each is popped only if it was
  // pushed.
  string_t* after = before ? string_push_temp() : nullptr;
  if (after) {
    // The walk is bounded by the data, never by the count the camera sent; a
    // record that fails leaves the cursor where the next one cannot be found.
    const u64 size = mtpbuffer_payload_size(buf);
    u64 done = 0;
    while (done < count && cursor < size) {
      const u64 at = cursor;
      // A parser that reports success without moving the cursor would read the same record again
      // and again, so that ends the walk too.
      if (!apply_record(obj, parse, buf, cursor, *before, *after) || cursor <= at) break;
      ++done;
    }
    // Covers both data that ran out and a record that failed: if the third of 40 fails, the log
    // says 2 of 40.
    if (done < count)
      mtpdevice_log(obj, LOGLEVEL_Warning, "Sony property records: %llu of %llu read", (unsigned long long)done,
                    (unsigned long long)count);
    string_pop_temp();
  }
  if (before) string_pop_temp();
}

void mtpsony_read_all_properties(mtpdevice_t& obj) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_SonyAlpha_GetDevicePropValues, nullptr, 0)) return;
  if (mtpsony_apply_all_properties(obj, *buf) != 0)
    mtpdevice_request_refresh(obj, CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange);

  mtppropertyinfo_t* zoom = mtpdevice_property(obj, MTPPROP_SonyAlpha_ZoomInfo, true);
  if (zoom) {
    // Only the low 24 bits hold the position, capped at 100: 0x01000032 gives 50. The target is
    // passed back unchanged below.
    u32 position = mtpvalue_to_uint(zoom->current_value) & 0xFFFFFF;
    if (position > ZOOM_POSITION_MAX) position = ZOOM_POSITION_MAX;
    mtpdevice_set_powerzoom_position(obj, s32(position), obj.camera.powerzoom.target);
  }
}

bool mtpsony_is_hidden_value(u32 protocol, u32 code, const mtpvalue_t& value) {
  // The same codes have texts in kDrive. A mode added here needs one there too, or it is offered
  // without a text of its own.
  static constexpr u32 kDriveModes[] = {1,       2,       0x8003,  0x8004,  0x8005,  0x8010,  0x8012,  0x8015,
                                        0x8018,  0x8019,  0x8028,  0x8029,  0x10002, 0x18010, 0x18012, 0x18015,
                                        0x38003, 0x38004, 0x38005, 0x68018, 0x68028, 0x68029, 0x78019};
  if (code == MTPPROP_StillCaptureMode) {
    const u32 v = mtpvalue_to_uint(value);
    for (u32 mode : kDriveModes)
      if (mode == v) return false;
    // For drive modes the list says what is shown, so an unknown mode is hidden.
    return true;
  }
  if (code == MTPPROP_SonyAlpha_ISO && protocol == MTPPROTOCOL_SonyAlpha)
    return mtpvalue_to_int(value) > 0xFFFFFF;
  return false;
}

// Consulted by adjust for versions other than 300. Shutter speed and ISO are forced only under the
// Alpha protocol.
bool mtpsony_is_writeable_code(u32 protocol, u32 code) {
  switch (code) {
    case MTPPROP_WhiteBalance:
    case MTPPROP_FNumber:
    case MTPPROP_FocusMode:
    case MTPPROP_ExposureMeteringMode:
    case MTPPROP_ExposureBiasCompensation:
    case MTPPROP_StillCaptureMode: return true;
    case MTPPROP_SonyAlpha_ShutterSpeed:
    case MTPPROP_SonyAlpha_ISO: return protocol == MTPPROTOCOL_SonyAlpha;
    default: return false;
  }
}

// Tries the bulk operation first, then the single description request. True in the first case
// means that no request is needed, not that one was made.
bool mtpsony_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info) {
  if (mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_SonyAlpha_GetDevicePropValues)) {
    // The poll's all-properties read keeps the descriptions current.
    info.desc_dirty = false;
    return true;
  }
  if (!mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_SonyAlpha_GetDevicePropDescEx)) return false;
  return mtpgeneric_read_devicepropdesc_by(obj, info, MTPOP_SonyAlpha_GetDevicePropDescEx);
}

bool mtpsony_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info) {
  if (mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_SonyAlpha_GetDevicePropValues)) {
    info.value_dirty = false;
    return true;
  }
  // The single value request also needs a valid info, which the description read does not ask for.
  if (!mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_SonyAlpha_GetDevicePropValueEx) || !info.is_valid)
    return false;
  return mtpgeneric_read_devicepropvalue_by(obj, info, MTPOP_SonyAlpha_GetDevicePropValueEx);
}

// Writing has no bulk form, so it goes through the one operation whichever way the properties are
// read.
bool mtpsony_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value) {
  return mtpgeneric_write_devicepropvalue_by(obj, info, value, MTPOP_SonyAlpha_SetDevicePropValueEx);
}

}  // namespace zu
