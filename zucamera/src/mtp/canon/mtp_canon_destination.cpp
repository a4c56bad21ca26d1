// The Storage binding of a Canon body: "Card", "Disk" and "Both" realised by the
// camera's CaptureDestination values, and "Disk" emulated on a camera that cannot
// send photos to the computer directly (it shoots to the card, and the device
// downloads and deletes each photo).
#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

constexpr u32 NUM_TEXTS = 3;  // Card, Disk, Both

// The camera's destination class of a CaptureDestination value; -1 for a value
// this system does not know.
s32 destination_of(u32 value) {
  switch (value) {
    case 1:
    case 2: return 0;
    case 4: return 1;
    case 5:
    case 6: return 2;
    default: return -1;
  }
}

void build_raw_values(mtpdevice_t& obj, const mtppropertyinfo_t& info, array_t<s32>& raw) {
  array_clear(raw);
  for (u32 i = 0; i <= NUM_TEXTS; ++i) array_append(raw, s32(-1));
  s32 card = obj.canon.card_destination_value;
  const mtpvalue_t& values = info.dataset.values;
  for (u64 i = 0; i < mtpvalue_size(values); ++i) {
    u32 v = u32(mtpvalue_element_to_int64(values, i));
    if (v < 32 && !(obj.canon.offered_destinations & (1u << v))) continue;  // added by the fix-up only
    s32* slot = nullptr;
    bool preferred = false;
    switch (v) {
      case 1:
      case 2:
        slot = array_get(raw, CAMERASTORAGE_Card);
        preferred = s32(v) == card;
        break;
      case 4: slot = array_get(raw, CAMERASTORAGE_Disk); break;
      case 5:
      case 6:
        slot = array_get(raw, CAMERASTORAGE_Both);
        preferred = card == s32(v) - 4;
        break;
      default: mtpdevice_log(obj, LOGLEVEL_Error, "Canon capture destination invalid: %d", s32(v)); break;
    }
    if (slot && (*slot < 0 || preferred)) *slot = s32(i);
  }
}

}  // namespace

bool mtpcanon_refresh_destination(mtpdevice_t& obj, cameraproperty_t& prop) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_CanonCaptureDestination, false);
  if (!info) return false;
  mtpcanon_t& c = obj.canon;
  if (version_update(prop.desc_version, info->desc_version)) {
    array_t<s32> raw;
    array_init(raw);
    build_raw_values(obj, *info, raw);
    array_remove(raw, NUM_TEXTS);
    stringarray_t texts;
    stringarray_init(texts);
    for (u32 s = CAMERASTORAGE_Card; s <= CAMERASTORAGE_Both; ++s) stringarray_append(texts, camerastorage_name(s));
    cameraproperty_set_range(obj, prop, texts, raw);
    stringarray_free(texts);
    array_free(raw);
  }
  if (version_update(prop.value_version, info->value_version)) {
    u32 value = mtpvalue_to_uint(info->current_value);
    s32 dest = destination_of(value);
    if (dest < 0)
      mtpdevice_log(obj, LOGLEVEL_Error, "Canon capture destination invalid: %d", s32(value));
    else
      c.capture_destination = dest;
    s32 shown = c.wanted_destination >= 0 ? c.wanted_destination : c.capture_destination;
    if (shown >= 0 && shown < s32(NUM_TEXTS) && cameraproperty_set_value(obj, prop, u64(shown), !c.video_forced_card))
      obj.storage = s32(camerastorage_from_name(prop.base->value));
  }
  return true;
}

bool mtpcanon_set_destination(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  if (!mtpdevice_find_property(obj, MTPPROP_CanonCaptureDestination)) return false;
  if (index >= array_size(prop.raw_values) || index >= NUM_TEXTS) return false;
  mtpcanon_t& c = obj.canon;
  if (obj.camera.num_cards == 0 && index != CAMERASTORAGE_Disk) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "no memory card present so unable to set storage mode: %s",
               string_cstr(camerastorage_name(index)));
    index = CAMERASTORAGE_Disk;
  }
  c.wanted_destination = -1;
  s32 raw = *array_get(prop.raw_values, index);
  if (raw < 0) {
    c.wanted_destination = s32(index);
    raw = *array_get(prop.raw_values, CAMERASTORAGE_Card);
    if (raw < 0) return false;
  }
  bool ok = mtpdevice_write_property_index(obj, MTPPROP_CanonCaptureDestination, u64(raw));
  mtpcanon_report_pc_capacity(obj);
  // The camera may keep the value it had (an emulated destination writes the card
  // value again): the text shown is derived anew either way.
  version_clear(prop.value_version);
  mtpcanon_refresh_destination(obj, prop);
  return ok;
}

}  // namespace zu
