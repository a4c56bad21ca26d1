// Camera property bindings: the binding record, its life cycle, the standard
// binding of each type, and the three calls through which every hook changes the
// texts the operator sees (each marks the type for publishing).
#include "zu/mtp/mtp_cameraproperty.h"

#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_generic.h"

namespace zu {
namespace {

// Bindings are made only for properties that the camera's device info lists.
bool code_is_listed(const mtpdevice_t& device, u32 code) {
  return mtpdeviceinfo_supports_property(device.deviceinfo, code);
}

// Fills in the whole binding at once. The step function is the same for each type; a null
// compute_str is allowed, as the storage binding shows.
void bind(cameraproperty_t& prop, u32 code, u32 code2, cameraproperty_refresh_fn refresh,
          cameraproperty_set_index_fn set_index, mtp_compute_str_fn compute_str) {
  prop.code = code;
  prop.code2 = code2;
  prop.refresh = refresh;
  prop.set_index = set_index;
  prop.step = mtpgeneric_property_step;
  prop.compute_str = compute_str;
}

// The PTP property of the standard that carries each single-code type; 0: none.
constexpr u32 STANDARD_CODES[CAMERAPROPERTYTYPE_Count] = {
    MTPPROP_FNumber,           MTPPROP_ExposureTime,      MTPPROP_ExposureIndex, MTPPROP_ExposureBiasCompensation,
    0 /* Quality: two codes */, MTPPROP_ExposureProgramMode, MTPPROP_ExposureMeteringMode,
    MTPPROP_FocusMode,         MTPPROP_StillCaptureMode,  MTPPROP_WhiteBalance,  0 /* ColourTemperature */,
    0 /* Storage: none */,     0 /* MirrorLockup */,      0 /* PixelShiftMode */};

}  // namespace

// Ties the binding to the public record it fills; base is kept as a pointer, so it must outlive
// prop. The array and versions have to be initialised before the reset, which clears them.
void cameraproperty_init(cameraproperty_t& prop, camerapropertyinfo_t& base, u32 type) {
  prop.base = &base;
  prop.type = type;
  array_init(prop.raw_values);
  version_init(prop.value_version);
  version_init(prop.desc_version);
  version_init(prop.value_version2);
  version_init(prop.desc_version2);
  cameraproperty_reset(prop);
}

// Frees what the binding owns; the texts and versions in base belong to the camera and are left to
// it.
void cameraproperty_free(cameraproperty_t& prop) {
  array_free(prop.raw_values);
  version_free(prop.value_version);
  version_free(prop.desc_version);
  version_free(prop.value_version2);
  version_free(prop.desc_version2);
}

// Unbinds the type and empties its public record. With the functions null, refresh, step and
// set_str return false until a new binding is made. Nothing is marked for publishing here.
void cameraproperty_reset(cameraproperty_t& prop) {
  if (!zu_ASSERT_TEXT(prop.base != nullptr, "obj.base != nullptr")) return;
  camerapropertyinfo_t& base = *prop.base;
  base.is_writeable = false;
  base.index = -1;
  string_clear(base.value);
  stringarray_clear(base.range);
  version_clear(base.value_version);
  version_clear(base.range_version);
  prop.code = CAMERAPROPERTY_NoCode;
  prop.code2 = CAMERAPROPERTY_NoCode;
  array_clear(prop.raw_values);
  prop.refresh = nullptr;
  prop.set_index = nullptr;
  prop.step = nullptr;
  prop.compute_str = nullptr;
  version_clear(prop.value_version);
  version_clear(prop.desc_version);
  version_clear(prop.value_version2);
  version_clear(prop.desc_version2);
}

// Forgets the versions but keeps the binding, the texts and the index, unlike
// cameraproperty_reset.
void cameraproperty_invalidate(cameraproperty_t& prop) {
  if (!zu_ASSERT_TEXT(prop.base != nullptr, "obj.base != nullptr")) return;
  version_clear(prop.base->value_version);
  version_clear(prop.base->range_version);
  version_clear(prop.value_version);
  version_clear(prop.desc_version);
  version_clear(prop.value_version2);
  version_clear(prop.desc_version2);
}

bool cameraproperty_refresh(mtpdevice_t& device, cameraproperty_t& prop) {
  return prop.refresh && prop.refresh(device, prop);
}

bool cameraproperty_step(mtpdevice_t& device, cameraproperty_t& prop, s32 delta) {
  // Refreshed first so that is_writeable reflects the camera's present state; the step is decided
  // by that flag and not by the refresh result.
  cameraproperty_refresh(device, prop);
  return prop.step && prop.base->is_writeable && prop.step(device, prop, delta);
}

bool cameraproperty_set_str(mtpdevice_t& device, cameraproperty_t& prop, const string_t& text) {
  // The range must be current before the search, because the index found in it is what set_index
  // receives.
  cameraproperty_refresh(device, prop);
  if (!prop.set_index || !prop.base->is_writeable) return false;
  u64 index = 0;
  // A text that is not in the range is refused here, so nothing is sent to the camera for it.
  if (!stringarray_lfind(prop.base->range, text, index)) return false;
  return prop.set_index(device, prop, u32(index));
}

void cameraproperty_bind_standard(mtpdevice_t& device, cameraproperty_t& prop) {
  if (!zu_ASSERT_TEXT(prop.base != nullptr, "obj.base != nullptr")) return;
  // Comes before the checks, so a type the camera does not support ends up unbound instead of
  // keeping an older binding.
  cameraproperty_reset(prop);
  // Guards the lookup in STANDARD_CODES, which has one entry for each type below the count.
  if (prop.type >= CAMERAPROPERTYTYPE_Count) return;
  switch (prop.type) {
    case CAMERAPROPERTYTYPE_Quality:
      // Quality is made of two properties; with only one of them listed the type stays unbound.
      if (code_is_listed(device, MTPPROP_CompressionSetting) && code_is_listed(device, MTPPROP_ImageSize))
        bind(prop, MTPPROP_CompressionSetting, MTPPROP_ImageSize, mtpgeneric_quality_refresh,
             mtpgeneric_quality_set_index, mtpgeneric_compute_str);
      return;
    case CAMERAPROPERTYTYPE_Storage:
      // Storage has no property code, so it is bound without asking the device info.
      bind(prop, CAMERAPROPERTY_NoCode, CAMERAPROPERTY_NoCode, mtpgeneric_storage_refresh,
           mtpgeneric_storage_set_index, nullptr);
      return;
    default: break;
  }
  u32 code = STANDARD_CODES[prop.type];
  // A 0 in the table leaves the type unbound: ColourTemperature, for example, gets no standard
  // binding.
  if (code != 0 && code_is_listed(device, code))
    bind(prop, code, CAMERAPROPERTY_NoCode, mtpgeneric_property_refresh, mtpgeneric_property_set_index,
         mtpgeneric_compute_str);
}

// Takes over the list of choices. raw_values runs parallel to texts, so both must come from the
// same enumeration in the same order. Call it before cameraproperty_set_value, which looks its
// index up in the stored range.
void cameraproperty_set_range(mtpdevice_t& device, cameraproperty_t& prop, const stringarray_t& texts,
                              const array_t<s32>& raw_values) {
  camerapropertyinfo_t& base = *prop.base;
  if (!stringarray_ne(base.range, texts)) {
    // The same texts may now sit at other places of the camera's enumeration:
    // writing the old raw values would set the wrong value.
    array_set(prop.raw_values, raw_values);
    return;
  }
  stringarray_set(base.range, texts);
  // The old value may be missing from the new list, so value, index and writeable flag are dropped
  // and stay empty until the next cameraproperty_set_value.
  string_clear(base.value);
  base.is_writeable = false;
  base.index = -1;
  version_advance(base.range_version);
  array_set(prop.raw_values, raw_values);
  mtpdevice_property_range_changed(device, prop.type);
}

// Selects an entry of the stored range by index; an index past its end returns false and changes
// nothing.
bool cameraproperty_set_value(mtpdevice_t& device, cameraproperty_t& prop, u64 index, bool writeable) {
  camerapropertyinfo_t& base = *prop.base;
  if (index >= stringarray_size(base.range)) return false;
  const string_t& text = stringarray_get(base.range, index);
  // Compared before the assignments below, which would hide the difference. Setting the same text
  // and flag again advances no version and marks nothing.
  if (base.is_writeable != writeable || string_ne(base.value, text)) {
    version_advance(base.value_version);
    mtpdevice_property_value_changed(device, prop.type);
  }
  string_set(base.value, text);
  base.is_writeable = writeable;
  // Stored even when nothing was marked: the same text may have moved, say from index 2 to 3,
  // after the range changed.
  base.index = s32(index);
  zu_ASSERT_TEXT(stringarray_lcontains(base.range, base.value) ||
                     (string_is_empty(base.value) && stringarray_is_empty(base.range)),
                 "stringarray_lcontains(obj.base->range, obj.base->value) || (string_is_empty(obj.base->value) && "
                 "stringarray_is_empty(obj.base->range))");
  return true;
}

// For a camera value that has no entry in the range: the text becomes empty and the index -1,
// while the range stays available for choosing.
void cameraproperty_clear_value(mtpdevice_t& device, cameraproperty_t& prop, bool writeable) {
  camerapropertyinfo_t& base = *prop.base;
  // Clearing an already empty value with the same flag counts as no change, so repeated calls do
  // not publish again.
  if (base.is_writeable != writeable || string_not_empty(base.value)) {
    version_advance(base.value_version);
    mtpdevice_property_value_changed(device, prop.type);
  }
  string_clear(base.value);
  base.is_writeable = writeable;
  base.index = -1;
}

}  // namespace zu
