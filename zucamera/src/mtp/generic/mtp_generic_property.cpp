// The camera-property hooks of the PTP standard: a binding to one enumerated
// property (refresh, set by index, step) and the Storage binding, which no camera
// property carries: it only chooses what the device does with new photos.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_generic.h"

namespace zu {

bool mtpgeneric_property_refresh(mtpdevice_t& obj, cameraproperty_t& prop) {
  if (!zu_ASSERT_TEXT(prop.compute_str != nullptr, "prop.compute_str != nullptr")) return false;
  const mtppropertyinfo_t* info = mtpdevice_property(obj, prop.code, false);
  if (!info) return false;
  const mtpvalue_t& values = info->dataset.values;
  if (version_update(prop.desc_version, info->desc_version)) {
    stringarray_t texts;
    stringarray_init(texts);
    string_t* text = string_push_temp();
    mtpvalue_t element;
    mtpvalue_init(element);
    for (u64 i = 0; text && i < mtpvalue_size(values); ++i) {
      prop.compute_str(obj, *text, mtpvalue_element(element, values, i), prop.code);
      stringarray_append(texts, *text);
    }
    mtpvalue_free(element);
    if (text) string_pop_temp();
    array_t<s32> none;
    array_init(none);
    cameraproperty_set_range(obj, prop, texts, none);
    stringarray_free(texts);
  }
  if (version_update(prop.value_version, info->value_version)) {
    bool writeable = info->getset != 0;
    u64 index = 0;
    if (!mtpvalue_find(values, info->current_value, index) || !cameraproperty_set_value(obj, prop, index, writeable)) {
      mtpdevice_log(obj, LOGLEVEL_Warning, "property value out of sync: %s",
                    string_cstr(mtpproperty_name(obj.protocol, prop.code)));
      cameraproperty_clear_value(obj, prop, writeable);
    }
  }
  return true;
}

bool mtpgeneric_property_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  return mtpdevice_write_property_index(obj, prop.code, index);
}

bool mtpgeneric_property_step(mtpdevice_t& obj, cameraproperty_t& prop, s32 delta) {
  const camerapropertyinfo_t& base = *prop.base;
  u64 count = stringarray_size(base.range);
  if (base.index < 0 || count == 0) return false;
  s64 next = s64(base.index) + delta;
  if (next < 0) next = 0;
  if (next > s64(count - 1)) next = s64(count - 1);
  if (next == base.index) return true;
  return prop.set_index(obj, prop, u32(next));
}

bool mtpgeneric_storage_refresh(mtpdevice_t& obj, cameraproperty_t& prop) {
  if (stringarray_not_empty(prop.base->range)) return true;
  stringarray_t texts;
  stringarray_init(texts);
  for (u32 s = CAMERASTORAGE_Card; s <= CAMERASTORAGE_Both; ++s) stringarray_append(texts, camerastorage_name(s));
  array_t<s32> none;
  array_init(none);
  cameraproperty_set_range(obj, prop, texts, none);
  stringarray_free(texts);
  // The choice already made (before a re-identification) is shown again and kept.
  // Without one "Disk" is shown but the storage mode stays unset, so photos are
  // downloaded and kept on the card until the operator or DefaultStorage chooses.
  const bool chosen = obj.storage >= s32(CAMERASTORAGE_Card) && obj.storage <= s32(CAMERASTORAGE_Both);
  cameraproperty_set_value(obj, prop, chosen ? u32(obj.storage) : u32(CAMERASTORAGE_Disk), true);
  return true;
}

bool mtpgeneric_storage_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  if (!cameraproperty_set_value(obj, prop, index, true)) return false;
  // What is shown is what happens to new photos: "Disk" removes them from the card.
  obj.storage = s32(camerastorage_from_name(prop.base->value));
  return true;
}

}  // namespace zu
