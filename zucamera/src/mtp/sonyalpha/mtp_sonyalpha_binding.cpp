// The camera properties of Sony Alpha bodies: the standard bindings with Sony
// texts, dial stepping on older bodies, and the three composite ones (Quality from
// image size and file format, PixelShiftMode, ColourTemperature).
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu {
namespace {

// Ties the camera properties of a Sony body to the device properties behind them.
// mtpsony_bind_properties gives each property the standard binding and Sony's texts, then replaces
// bindings according to what the body lists. The composite refreshes compare versions and rebuild
// the range before the value, because the value is looked up in the raw_values stored with the
// range. The setters go the other way, from a range index through raw_values to positions in the
// camera's own lists. Quality packs two such positions into one raw value, and pixel shift keeps
// -1 for Off.
constexpr u32 DIAL_PROTOCOL = 300;

// Texts of every enumeration value of a property.
void value_texts(mtpdevice_t& obj, mtp_compute_str_fn text_of, const mtppropertyinfo_t& info, u32 code,
                 stringarray_t& out) {
  // Each successful push needs its pop. If no temporary string is to be had, out stays empty.
  string_t* text = string_push_temp();
  if (!text) return;
  mtpvalue_t element;
  mtpvalue_init(element);
  for (u64 i = 0; i < mtpvalue_size(info.dataset.values); ++i) {
    text_of(obj, *text, mtpvalue_element(element, info.dataset.values, i), code);
    stringarray_append(out, *text);
  }
  mtpvalue_free(element);
  string_pop_temp();
}

// Yields 0 when no size is called "Large", so quality_range still offers RAW once, under the first
// size.
u64 large_index(const stringarray_t& sizes) {
  u64 large = 0;
  for (u64 i = 0; i < stringarray_size(sizes); ++i)
    if (string_eq(stringarray_get(sizes, i), ZU_STR("Large"))) large = i;
  return large;
}

// Matches the whole text only; a combined format such as "RAW + JPEG" is not raw in this sense and
// keeps its choice of sizes.
bool is_raw(const string_t& format) { return string_eq(format, ZU_STR("RAW")); }

// Pairs each size with each format, except that RAW appears once. Sizes {Large, Medium} with
// formats {RAW, JPEG} give "RAW", "JPEG Large" and "JPEG Medium", with raw values 0, 1 and
// 0x10001.
void quality_range(mtpdevice_t& obj, cameraproperty_t& prop, const mtppropertyinfo_t& size, u32 size_code,
                   const mtppropertyinfo_t& format, u32 format_code) {
  stringarray_t sizes, formats, texts;
  stringarray_init(sizes);
  stringarray_init(formats);
  stringarray_init(texts);
  array_t<s32> raws;
  array_init(raws);
  value_texts(obj, prop.compute_str, size, size_code, sizes);
  value_texts(obj, prop.compute_str, format, format_code, formats);
  const u64 large = large_index(sizes);
  string_t* text = string_push_temp();
  for (u64 i = 0; text && i < stringarray_size(sizes); ++i) {
    for (u64 j = 0; j < stringarray_size(formats); ++j) {
      const string_t& f = stringarray_get(formats, j);
      // A raw photo has no size to choose: it is offered once.
      if (is_raw(f) && i != large) continue;
      if (is_raw(f))
        string_set(*text, f);
      else
        string_printf(*text, "%s %s", string_cstr(f), string_cstr(stringarray_get(sizes, i)));
      stringarray_append(texts, *text);
      // The size position goes in the upper 16 bits and the format position in the lower: size 1
      // with format 2 is 0x10002. Texts and raws grow together, so one index serves both.
      array_append(raws, s32((i << 16) | j));
    }
  }
  if (text) string_pop_temp();
  cameraproperty_set_range(obj, prop, texts, raws);
  stringarray_free(sizes);
  stringarray_free(formats);
  stringarray_free(texts);
  array_free(raws);
}

// Packs the positions of the current size and format as quality_range does, then searches
// raw_values for the result. False means the pair is not in the range, and the caller then clears
// the value.
bool quality_value(mtpdevice_t& obj, cameraproperty_t& prop, const mtppropertyinfo_t& size, u32 size_code,
                   const mtppropertyinfo_t& format, u32 format_code) {
  u64 s = 0, f = 0;
  if (!mtpvalue_find(size.dataset.values, size.current_value, s) ||
      !mtpvalue_find(format.dataset.values, format.current_value, f))
    return false;
  stringarray_t sizes;
  stringarray_init(sizes);
  value_texts(obj, prop.compute_str, size, size_code, sizes);
  const u64 large = large_index(sizes);
  stringarray_free(sizes);
  string_t* text = string_push_temp();
  if (!text) return false;
  prop.compute_str(obj, *text, format.current_value, format_code);
  // RAW is in the range only under the large size. In the example above, a camera set to RAW and
  // Medium would give 0x10000, which is not there; taking Large gives 0, the RAW entry.
  if (is_raw(*text)) s = large;
  string_pop_temp();
  const s32 raw = s32((s << 16) | f);
  for (u64 k = 0; k < array_size(prop.raw_values); ++k)
    if (*array_get(prop.raw_values, k) == raw) return cameraproperty_set_value(obj, prop, k, size.getset || format.getset);
  return false;
}

}  // namespace

// Returns false before either version is taken when a property is missing, so the change is still
// noticed once both are present.
bool mtpsony_refresh_quality_by(mtpdevice_t& obj, cameraproperty_t& prop, u32 size_code, u32 format_code) {
  const mtppropertyinfo_t* size = mtpdevice_property(obj, size_code, false);
  const mtppropertyinfo_t* format = mtpdevice_property(obj, format_code, false);
  if (!size || !format) return false;
  // Both copies are taken, whichever moved.
  const bool format_desc = version_update(prop.desc_version, format->desc_version);
  const bool size_desc = version_update(prop.desc_version2, size->desc_version);
  // The two results are joined only after both calls. Calling them inside one || would skip the
  // second whenever the first is true, and its old version would cause another rebuild next time.
  const bool range = format_desc || size_desc;
  if (range) quality_range(obj, prop, *size, size_code, *format, format_code);
  const bool format_value = version_update(prop.value_version, format->value_version);
  const bool size_value = version_update(prop.value_version2, size->value_version);
  const bool value = format_value || size_value;
  if (!value) return true;
  if (!quality_value(obj, prop, *size, size_code, *format, format_code)) {
    mtpdevice_log(obj, LOGLEVEL_Warning, "quality out of sync");
    cameraproperty_clear_value(obj, prop, size->getset || format->getset);
  }
  // Judged by the text on show: "RAW + JPEG Large" holds both words and makes each capture count
  // as two photos.
  const string_t& shown = prop.base->value;
  const bool both = string_contains(shown, ZU_STR("RAW")) && string_contains(shown, ZU_STR("JPEG"));
  mtpdevice_set_photos_per_capture(obj, both ? 2 : 1);
  return true;
}

// Undoes the packing: 0x10002 gives size 1 and format 2. A negative or too large index returns
// false and leaves size and format untouched, which set_quality relies on.
bool mtpsony_quality_pair(const cameraproperty_t& prop, s64 index, u64& size, u64& format) {
  if (index < 0 || u64(index) >= array_size(prop.raw_values)) return false;
  const u32 raw = u32(*array_get(prop.raw_values, u64(index)));
  size = raw >> 16;
  format = raw & 0xFFFF;
  return true;
}

namespace {

// With both set, the format and then the size are written each time. Otherwise only the halves
// that differ from the current entry are written, size first.
bool set_quality(mtpdevice_t& obj, cameraproperty_t& prop, u32 index, u32 format_code, bool both) {
  u64 size = 0, format = 0;
  if (!mtpsony_quality_pair(prop, index, size, format)) return false;
  if (!mtpdevice_property(obj, MTPPROP_SonyAlpha_ImageSize, false) || !mtpdevice_property(obj, format_code, false))
    return false;
  if (both) {
    // Each result is stored before they are combined, so the size is written even if the format
    // write fails.
    const bool f = mtpdevice_write_property_index(obj, format_code, format);
    const bool s = mtpdevice_write_property_index(obj, MTPPROP_SonyAlpha_ImageSize, size);
    return f && s;
  }
  // Without a current value both halves are written.
  u64 old_size = ~u64(0), old_format = ~u64(0);
  // If there is no current entry, the old halves keep all bits set, which no unpacked 16-bit half
  // can equal.
  mtpsony_quality_pair(prop, prop.base->index, old_size, old_format);
  bool ok = true;
  const bool size_written = size != old_size;
  if (size_written) ok = mtpdevice_write_property_index(obj, MTPPROP_SonyAlpha_ImageSize, size);
  if (format == old_format) return ok;
  // The camera needs a moment between the two writes.
  if (size_written) time_sleep(5, TIMEUNIT_Milliseconds);
  // The write stands left of ok, so the format is sent even after a failed size write, while the
  // failure is still returned.
  return mtpdevice_write_property_index(obj, format_code, format) && ok;
}

bool refresh_quality_compression(mtpdevice_t& obj, cameraproperty_t& prop) {
  return mtpsony_refresh_quality_by(obj, prop, MTPPROP_SonyAlpha_ImageSize, MTPPROP_CompressionSetting);
}
// The format property is named here because the binding's own code is CompressionSetting in both
// quality variants.
bool refresh_quality_fileformat(mtpdevice_t& obj, cameraproperty_t& prop) {
  return mtpsony_refresh_quality_by(obj, prop, MTPPROP_SonyAlpha_ImageSize, MTPPROP_SonyAlpha_FileFormat);
}
bool set_quality_compression(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  return set_quality(obj, prop, index, MTPPROP_CompressionSetting, false);
}
// Passes true, so choosing an entry writes both properties even if one of them already has the
// wanted value.
bool set_quality_fileformat(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  return set_quality(obj, prop, index, MTPPROP_SonyAlpha_FileFormat, true);
}

// A body without StorageMode gets one read-only entry, "Disk". It is built once; later calls stop
// at the range test.
bool refresh_storage(mtpdevice_t& obj, cameraproperty_t& prop) {
  if (mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_StorageMode)) return mtpgeneric_property_refresh(obj, prop);
  if (stringarray_not_empty(prop.base->range)) return true;
  stringarray_t texts;
  stringarray_init(texts);
  string_t disk;
  string_init(disk);
  string_set_const(disk, "Disk");
  stringarray_append(texts, disk);
  string_free(disk);
  array_t<s32> none;
  // No camera value stands behind the entry, so the raw list is left empty.
  array_init(none);
  cameraproperty_set_range(obj, prop, texts, none);
  stringarray_free(texts);
  cameraproperty_set_value(obj, prop, 0, false);
  return true;
}

// The fixed "Disk" entry cannot be set: without StorageMode this returns false before the generic
// setter is reached.
bool set_storage(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  return mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_StorageMode) &&
         mtpgeneric_property_set_index(obj, prop, index);
}

bool refresh_colour_temperature(mtpdevice_t& obj, cameraproperty_t& prop) {
  return mtpsony_refresh_colour_temperature_by(obj, prop, MTPPROP_WhiteBalance);
}

}  // namespace

// Shows a temperature only while the low 16 bits of the white balance are 0x8012. In any other
// mode the value is cleared and read-only, and that still counts as a successful refresh.
bool mtpsony_refresh_colour_temperature_by(mtpdevice_t& obj, cameraproperty_t& prop, u32 white_balance_code) {
  const mtppropertyinfo_t* wb = mtpdevice_property(obj, white_balance_code, true);
  const bool custom = wb && (mtpvalue_to_uint(wb->current_value) & 0xFFFF) == 0x8012;
  const mtppropertyinfo_t* info = mtpdevice_property(obj, prop.code, false);
  if (!info) return false;
  // The range is renewed in every white-balance mode, so it is already current when the mode
  // changes to one that shows a temperature.
  if (version_update(prop.desc_version, info->desc_version)) {
    stringarray_t texts;
    stringarray_init(texts);
    value_texts(obj, prop.compute_str, *info, prop.code, texts);
    array_t<s32> none;
    array_init(none);
    cameraproperty_set_range(obj, prop, texts, none);
    stringarray_free(texts);
  }
  if (!custom) {
    cameraproperty_clear_value(obj, prop, false);
    return true;
  }
  // The value is set on each refresh with no version test, because what is shown also depends on
  // the white balance, which can change while the temperature's own version does not.
  u64 index = 0;
  if (!mtpvalue_find(info->dataset.values, info->current_value, index) ||
      !cameraproperty_set_value(obj, prop, index, info->getset != 0)) {
    mtpdevice_log(obj, LOGLEVEL_Warning, "property value out of sync: %s",
                  string_cstr(mtpproperty_name(obj.protocol, prop.code)));
    cameraproperty_clear_value(obj, prop, info->getset != 0);
  }
  return true;
}

namespace {

// Puts Off first, with raw value -1, followed by the photo counts above 1. A camera listing 1, 4
// and 16 gets three entries with the raw values -1, 1 and 2.
void pixel_shift_range(mtpdevice_t& obj, cameraproperty_t& prop, const mtppropertyinfo_t& photos) {
  stringarray_t texts;
  stringarray_init(texts);
  array_t<s32> raws;
  array_init(raws);
  string_t* text = string_push_temp();
  if (text) {
    string_set_const(*text, "Off");
    stringarray_append(texts, *text);
    array_append(raws, s32(-1));
    mtpvalue_t element;
    mtpvalue_init(element);
    for (u64 i = 0; i < mtpvalue_size(photos.dataset.values); ++i) {
      mtpvalue_element(element, photos.dataset.values, i);
      if (mtpvalue_to_uint(element) <= 1) continue;
      mtpsony_compute_str(obj, *text, element, MTPPROP_SonyAlpha_PXPhotos);
      stringarray_append(texts, *text);
      // Stores the position in the camera's list, not in the range, since skipped counts make the
      // two differ.
      array_append(raws, s32(i));
    }
    mtpvalue_free(element);
    string_pop_temp();
  }
  cameraproperty_set_range(obj, prop, texts, raws);
  stringarray_free(texts);
  array_free(raws);
}

// The range entry of the camera's pixel-shift state; false when it has none.
bool pixel_shift_entry(const cameraproperty_t& prop, const mtppropertyinfo_t& status,
                       const mtppropertyinfo_t& photos, u64& entry) {
  // Status 0 means Off whatever the photo count says, and Off is entry 0 by construction.
  if (mtpvalue_to_uint(status.current_value) == 0) {
    entry = 0;
    return true;
  }
  u64 index = 0;
  if (!mtpvalue_find(photos.dataset.values, photos.current_value, index)) return false;
  // Looks for the entry that carries the camera's position. With counts 1, 4 and 16, a current
  // count of 16 is position 2 and gives entry 2; a count of 1 is position 0, has no entry and
  // returns false.
  for (u64 k = 0; k < array_size(prop.raw_values); ++k) {
    if (*array_get(prop.raw_values, k) != s32(index)) continue;
    entry = k;
    return true;
  }
  return false;
}

// Follows the same order as the quality refresh: both versions are taken, the range is rebuilt if
// either description moved, and then the value is looked up. A state without an entry clears the
// value but still returns true.
bool refresh_pixel_shift(mtpdevice_t& obj, cameraproperty_t& prop) {
  const mtppropertyinfo_t* status = mtpdevice_property(obj, MTPPROP_SonyAlpha_PXShootStatus, false);
  const mtppropertyinfo_t* photos = mtpdevice_property(obj, MTPPROP_SonyAlpha_PXPhotos, false);
  if (!status || !photos) return false;
  const bool photos_desc = version_update(prop.desc_version, photos->desc_version);
  const bool status_desc = version_update(prop.desc_version2, status->desc_version);
  if (photos_desc || status_desc) pixel_shift_range(obj, prop, *photos);
  const bool photos_value = version_update(prop.value_version, photos->value_version);
  const bool status_value = version_update(prop.value_version2, status->value_version);
  if (!photos_value && !status_value) return true;
  const bool writeable = status->getset || photos->getset;
  u64 entry = 0;
  if (!pixel_shift_entry(prop, *status, *photos, entry) || !cameraproperty_set_value(obj, prop, entry, writeable)) {
    mtpdevice_log(obj, LOGLEVEL_Warning, "pixel shift mode out of sync");
    cameraproperty_clear_value(obj, prop, writeable);
  }
  return true;
}

bool set_pixel_shift(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  if (!mtpdevice_property(obj, MTPPROP_SonyAlpha_PXShootStatus, false) ||
      !mtpdevice_property(obj, MTPPROP_SonyAlpha_PXPhotos, false) || index >= array_size(prop.raw_values))
    return false;
  const s32 raw = *array_get(prop.raw_values, index);
  // Off needs only the control with value 1; the photo count on the camera is left as it is.
  if (raw < 0) return mtpsony_send_control(obj, SONYCONTROL_PixelShift, 1);
  // Kept in a variable so that the photo count is written even if switching on fails; success
  // needs both.
  const bool on = mtpsony_send_control(obj, SONYCONTROL_PixelShift, 2);
  return mtpdevice_write_property_index(obj, MTPPROP_SonyAlpha_PXPhotos, u64(raw)) && on;
}

}  // namespace

// Leaves compute_str alone, so the Sony texts assigned beforehand survive a new binding.
void mtpsony_bind(cameraproperty_t& prop, u32 code, u32 code2, cameraproperty_refresh_fn refresh,
                  cameraproperty_set_index_fn set_index, cameraproperty_step_fn step) {
  prop.code = code;
  prop.code2 = code2;
  prop.refresh = refresh;
  prop.set_index = set_index;
  prop.step = step;
}

// Sends the property's code as the control and the step as a 16-bit value, a negative one in two's
// complement: -1 goes out as 0xFFFF. A step of 0 sends nothing.
bool mtpsony_step_by_control(mtpdevice_t& obj, cameraproperty_t& prop, s32 delta) {
  if (delta == 0) return true;
  return mtpsony_send_control(obj, u16(prop.code), u16(delta));
}

void mtpsony_bind_properties(mtpdevice_t& obj) {
  // Comes first so that a property the body does not list below keeps a working standard binding.
  for (cameraproperty_t& prop : obj.cameraproperties) {
    cameraproperty_bind_standard(obj, prop);
    prop.compute_str = mtpsony_compute_str;
  }
  // Only version 300 exactly steps through the range; any other, including the initial 200, sends
  // the step as a control.
  cameraproperty_step_fn dial =
      obj.sony.protocol_version == DIAL_PROTOCOL ? mtpgeneric_property_step : mtpsony_step_by_control;
  const struct {
    u32 type;
    u32 code;
  } dials[] = {{CAMERAPROPERTYTYPE_Aperture, MTPPROP_FNumber},
               {CAMERAPROPERTYTYPE_ShutterSpeed, MTPPROP_SonyAlpha_ShutterSpeed},
               {CAMERAPROPERTYTYPE_ISO, MTPPROP_SonyAlpha_ISO},
               {CAMERAPROPERTYTYPE_Exposure, MTPPROP_ExposureBiasCompensation}};
  for (const auto& d : dials)
    if (mtpdevice_lists_property(obj, d.code))
      mtpsony_bind(obj.cameraproperties[d.type], d.code, CAMERAPROPERTY_NoCode, mtpgeneric_property_refresh,
           mtpgeneric_property_set_index, dial);
  cameraproperty_t& quality = obj.cameraproperties[CAMERAPROPERTYTYPE_Quality];
  // FileFormat is preferred when the body lists it, and CompressionSetting serves as the format
  // half otherwise. With neither pair complete, Quality keeps its standard binding.
  if (mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_ImageSize) &&
      mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_FileFormat))
    mtpsony_bind(quality, MTPPROP_CompressionSetting, MTPPROP_SonyAlpha_ImageSize, refresh_quality_fileformat,
         set_quality_fileformat, mtpgeneric_property_step);
  else if (mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_ImageSize) &&
           mtpdevice_lists_property(obj, MTPPROP_CompressionSetting))
    mtpsony_bind(quality, MTPPROP_CompressionSetting, MTPPROP_SonyAlpha_ImageSize, refresh_quality_compression,
         set_quality_compression, mtpgeneric_property_step);
  if (mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_ColourTemperature))
    mtpsony_bind(obj.cameraproperties[CAMERAPROPERTYTYPE_ColourTemperature], MTPPROP_SonyAlpha_ColourTemperature,
         CAMERAPROPERTY_NoCode, refresh_colour_temperature, mtpgeneric_property_set_index, mtpgeneric_property_step);
  // Both properties are required, because the refresh and the setter return false when either is
  // missing.
  if (mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_PXShootStatus) &&
      mtpdevice_lists_property(obj, MTPPROP_SonyAlpha_PXPhotos))
    mtpsony_bind(obj.cameraproperties[CAMERAPROPERTYTYPE_PixelShiftMode], MTPPROP_SonyAlpha_PXPhotos,
         MTPPROP_SonyAlpha_PXShootStatus, refresh_pixel_shift, set_pixel_shift, mtpgeneric_property_step);
  // Bound without a test: refresh_storage itself covers a body that does not list StorageMode.
  mtpsony_bind(obj.cameraproperties[CAMERAPROPERTYTYPE_Storage], MTPPROP_SonyAlpha_StorageMode, CAMERAPROPERTY_NoCode,
       refresh_storage, set_storage, mtpgeneric_property_step);
}

}  // namespace zu
