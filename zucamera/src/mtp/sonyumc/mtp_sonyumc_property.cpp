// How the Sony UMC body's properties reach the system: one read returns a record of
// every property (values arrive only that way), writes go through its own
// operation, and the camera properties are bound with a composite Quality and a
// ColourTemperature shown only in the custom white balance.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_sonyalpha.h"
#include "zu/mtp/mtp_sonyumc.h"

namespace zu {
namespace {

// Adapts the parser to the callback mtpsony_walk_records takes; the device is not needed for
// parsing.
bool parse_record(mtpdevice_t&, mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  return mtpumc_parse_propertyinfo(info, buf, cursor);
}

bool is_bulb(const string_t& text) {
  string_t bulb;
  string_init_const(bulb, "Bulb");
  const bool eq = string_ieq(text, bulb);
  string_free(bulb);
  return eq;
}

// The position is the first byte of an array, so another type or an empty array leaves the old
// position. The current target is passed back unchanged; -1 there would cancel a running move.
void read_zoom_position(mtpdevice_t& obj) {
  const mtppropertyinfo_t* zoom = mtpdevice_property(obj, MTPPROP_SonyUMC_ZoomInfo, true);
  if (!zoom || zoom->current_value.type != MTPDATATYPE_AUINT8 || mtpvalue_size(zoom->current_value) == 0) return;
  const s32 position = s32(mtpvalue_element_to_int64(zoom->current_value, 0));
  mtpdevice_set_powerzoom_position(obj, position, obj.camera.powerzoom.target);
}

}  // namespace

// Applied before anything else uses the thread's buffer. If the read fails, the bulb state and
// zoom position are still worked out, from the values of the last successful read.
void mtpumc_read_all_properties(mtpdevice_t& obj) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (buf && mtpdevice_read(obj, *buf, MTPOP_SonyUMC_GetAllExtDevicePropInfo, nullptr, 0))
    mtpumc_apply_all_properties(obj, *buf);
  const camerapropertyinfo_t& speed = obj.camera.properties[CAMERAPROPERTYTYPE_ShutterSpeed];
  mtpdevice_set_bulb_enabled(obj, is_bulb(speed.value));
  read_zoom_position(obj);
}

void mtpumc_apply_all_properties(mtpdevice_t& obj, const mtpbuffer_t& buf) {
  u64 cursor = 0;
  u64 count = 0;
  // The reply opens with a 64-bit record count; without it no record is walked.
  if (mtpbuffer_read_uint64(buf, cursor, count)) mtpsony_walk_records(obj, buf, cursor, count, parse_record);
}

bool mtpumc_parse_propertyinfo(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  // A byte after get/set, one enumeration, ranges as sent.
  if (!mtppropertyinfo_read_fields(info, buf, cursor, mtppropertylayout_t{true, false, false})) return false;
  // Setting by index needs a list of values. A range from 2500 to 2700 in steps of 100 becomes
  // 2500, 2600, 2700.
  if (info.property_code == MTPPROP_SonyUMC_ColourTemperature) mtpvalue_expand_range(info.dataset);
  return true;
}

// There is no request for a single property, so this and the value read just clear the dirty flag.
// Fresh contents come with the next mtpumc_read_all_properties.
bool mtpumc_read_devicepropdesc(mtpdevice_t&, mtppropertyinfo_t& info) {
  info.desc_dirty = false;
  return true;
}

bool mtpumc_read_devicepropvalue(mtpdevice_t&, mtppropertyinfo_t& info) {
  info.value_dirty = false;
  return true;
}

bool mtpumc_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value) {
  return mtpgeneric_write_devicepropvalue_by(obj, info, value, MTPOP_SonyUMC_SetExtDevicePropValue);
}

bool mtpumc_refresh_quality(mtpdevice_t& obj, cameraproperty_t& prop) {
  return mtpsony_refresh_quality_by(obj, prop, MTPPROP_SonyUMC_ImageSize, MTPPROP_SonyUMC_CompressionSetting);
}

// One Quality entry stands for a size and a format. Both properties must exist and the index must
// resolve to a pair before either is written, so a bad index changes nothing on the camera.
bool mtpumc_set_quality(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  u64 size = 0, format = 0;
  if (!mtpdevice_property(obj, MTPPROP_SonyUMC_ImageSize, false) ||
      !mtpdevice_property(obj, MTPPROP_SonyUMC_CompressionSetting, false) ||
      !mtpsony_quality_pair(prop, index, size, format))
    return false;
  // Leaving RAW the format changes first: the camera refuses a size while in RAW.
  const bool from_raw = string_contains(prop.base->value, ZU_STR("RAW"));
  bool ok;
  if (from_raw) {
    ok = mtpdevice_write_property_index(obj, MTPPROP_SonyUMC_CompressionSetting, format);
    // The write stands before "&& ok" so that it is made even if the first one failed; the other
    // way round it would be skipped. The result is true only if both succeeded.
    ok = mtpdevice_write_property_index(obj, MTPPROP_SonyUMC_ImageSize, size) && ok;
  } else {
    ok = mtpdevice_write_property_index(obj, MTPPROP_SonyUMC_ImageSize, size);
    ok = mtpdevice_write_property_index(obj, MTPPROP_SonyUMC_CompressionSetting, format) && ok;
  }
  return ok;
}

bool mtpumc_refresh_colour_temperature(mtpdevice_t& obj, cameraproperty_t& prop) {
  return mtpsony_refresh_colour_temperature_by(obj, prop, MTPPROP_SonyUMC_WhiteBalance);
}

// The property's code serves as the control's number, and the value is a relative step in one
// signed byte: -1 becomes 0xFF and 1 becomes 0x01. Steps must lie within -128 to 127 to keep their
// size and sign.
bool mtpumc_step_by_control(mtpdevice_t& obj, cameraproperty_t& prop, s32 delta) {
  if (delta == 0) return true;
  return mtpumc_send_control(obj, u16(prop.code), u16(u8(s8(delta))));
}

// Runs at install and again after a late description. Each property gets its standard binding
// first and the listed ones are then replaced, so the loop has to come before the rest.
void mtpumc_bind_properties(mtpdevice_t& obj) {
  for (cameraproperty_t& prop : obj.cameraproperties) {
    cameraproperty_bind_standard(obj, prop);
    prop.compute_str = mtpumc_compute_str;
  }
  // Quality combines the two, so with one missing it keeps the standard binding.
  if (mtpdevice_lists_property(obj, MTPPROP_SonyUMC_ImageSize) &&
      mtpdevice_lists_property(obj, MTPPROP_SonyUMC_CompressionSetting))
    mtpsony_bind(obj.cameraproperties[CAMERAPROPERTYTYPE_Quality], MTPPROP_SonyUMC_CompressionSetting,
         MTPPROP_SonyUMC_ImageSize, mtpumc_refresh_quality, mtpumc_set_quality, mtpgeneric_property_step);
  if (mtpdevice_lists_property(obj, MTPPROP_SonyUMC_ColourTemperature))
    mtpsony_bind(obj.cameraproperties[CAMERAPROPERTYTYPE_ColourTemperature], MTPPROP_SonyUMC_ColourTemperature,
         CAMERAPROPERTY_NoCode, mtpumc_refresh_colour_temperature, mtpgeneric_property_set_index,
         mtpgeneric_property_step);
  // A dial entry steps through mtpumc_step_by_control, which sends the camera a relative move; the
  // others step through the generic function. Setting by index works the same for both kinds.
  const struct {
    u32 type;
    u32 code;
    bool dial;
  } plain[] = {
      {CAMERAPROPERTYTYPE_ProgramMode, MTPPROP_SonyUMC_ExposureMode, false},
      {CAMERAPROPERTYTYPE_FocusMode, MTPPROP_SonyUMC_FocusMode, false},
      {CAMERAPROPERTYTYPE_DriveMode, MTPPROP_SonyUMC_DriveMode, false},
      {CAMERAPROPERTYTYPE_WhiteBalance, MTPPROP_SonyUMC_WhiteBalance, false},
      {CAMERAPROPERTYTYPE_Storage, MTPPROP_SonyUMC_SaveMedia, false},
      {CAMERAPROPERTYTYPE_Aperture, MTPPROP_SonyUMC_FNumber, true},
      {CAMERAPROPERTYTYPE_ShutterSpeed, MTPPROP_SonyUMC_ShutterSpeed, true},
      {CAMERAPROPERTYTYPE_ISO, MTPPROP_SonyUMC_ISO, true},
      {CAMERAPROPERTYTYPE_Exposure, MTPPROP_SonyUMC_ExposureCompensation, true},
  };
  // Codes the body does not list are skipped, which leaves the standard binding from the first
  // loop in place.
  for (const auto& p : plain)
    if (mtpdevice_lists_property(obj, p.code))
      mtpsony_bind(obj.cameraproperties[p.type], p.code, CAMERAPROPERTY_NoCode, mtpgeneric_property_refresh,
           mtpgeneric_property_set_index, p.dial ? mtpumc_step_by_control : mtpgeneric_property_step);
}

}  // namespace zu
