// Nikon value texts and the Nikon camera-property bindings: shutter speed (which
// tells whether Bulb is set), focus mode (not writeable in fixed MF) and the
// recording media behind the Storage binding.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_nikon.h"

namespace zu {
namespace {

// Turns raw Nikon property values into display texts and keeps three camera bindings in step with
// the device. mtpnikon_compute_str picks the wording by property code and hands text values, and
// codes it has no wording for, to the generic version. The refresh functions first bring the
// binding up to date and then the device state that depends on it, such as the Bulb flag and
// obj.storage. The storage refresh and setter share obj.nikon: the setter notes a wanted mode the
// camera does not offer, and the refresh shows that mode in place of the camera's own.
constexpr u32 SHUTTER_Time = 0xFFFFFFFD;
constexpr u32 SHUTTER_Flash = 0xFFFFFFFE;
constexpr u32 SHUTTER_Bulb = 0xFFFFFFFF;
constexpr s32 FOCUSMODE_FixedMf = 3;
// RecordingMedia values 0-2 and the one past them that is never valid.
constexpr u64 STORAGE_TABLE_SIZE = 4;

// The upper 16 bits hold the numerator and the lower 16 the denominator. The three special values
// must be caught before the split, or 0xFFFFFFFF would print as 65535/65535. 0x000100FA is 1 over
// 250 and prints "1/250"; 0x001E0001 prints "30".
void shutter_speed_str(string_t& out, u32 value) {
  switch (value) {
    case SHUTTER_Time: string_set_const(out, "Time"); return;
    case SHUTTER_Flash: string_set_const(out, "Flash"); return;
    case SHUTTER_Bulb: string_set_const(out, "Bulb"); return;
    default: break;
  }
  u32 num = value >> 16;
  u32 den = value & 0xFFFF;
  if (den == 1) {
    string_printf(out, "%u", num);
  } else if (num == 1 || den == 0 || num == 0) {
    // A zero on either side has no quotient to print.
    string_printf(out, "%u/%u", num, den);
  } else {
    // Both sides are nonzero here, so the quotient and its reciprocal are finite. 25/10 prints
    // "2.5", and 10/13 prints "1/1.3".
    f32 x = f32(num) / f32(den);
    if (x >= 1.0f)
      string_printf(out, "%g", double(x));
    else
      string_printf(out, "1/%g", double(1.0f / x));
  }
}

// `names` for 0 .. count-1, else the number.
void named_str(string_t& out, s32 n, std::initializer_list<const char*> names) {
  if (n >= 0 && u64(n) < names.size())
    string_set_const(out, names.begin()[n]);
  else
    string_printf(out, "%d", n);
}

}  // namespace

void mtpnikon_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code) {
  if (value.type == MTPDATATYPE_STR) {
    mtpgeneric_compute_str(obj, out, value, code);
    return;
  }
  s32 n = mtpvalue_to_int(value);
  switch (code) {
    case MTPPROP_CompressionSetting: mtpnikon_quality_str(out, obj.model_id, n); return;
    case MTPNIKONPROP_WbColorTemp: string_printf(out, "%dK", n); return;
    case MTPNIKONPROP_AfAtLiveView:
      named_str(out, n, {"Face Detection AF", "Wide Area AF", "Normal Area AF", "Target Tracking AF"});
      return;
    // Read again as unsigned, because the special speeds lie above the s32 range.
    case MTPNIKONPROP_ShutterSpeed: shutter_speed_str(out, mtpvalue_to_uint(value)); return;
    case MTPNIKONPROP_ExternalDCIN: named_str(out, n, {"Not Connected", "Connected"}); return;
    case MTPNIKONPROP_USBSpeed: named_str(out, n, {"Full Speed", "High Speed", "Super Speed"}); return;
    case MTPNIKONPROP_AFModeSelect: {
      static const char* const names[] = {"AF Single", "AF Continuous", "AF Auto", "MF (fixed)", "MF"};
      // An unlisted mode reads "unknown" here, where named_str would print its number. Entry 3 is
      // the mode FOCUSMODE_FixedMf tests for.
      string_set_const(out, n >= 0 && n < 5 ? names[n] : "unknown");
      return;
    }
    case MTPNIKONPROP_LiveViewStatus:
    case MTPNIKONPROP_CameraLiveViewStatus:
    case MTPNIKONPROP_ApplicationMode: named_str(out, n, {"disabled", "enabled"}); return;
    case MTPNIKONPROP_LiveViewImageZoomRatio:
    case MTPNIKONPROP_LiveViewZoomArea: string_printf(out, "%d", n); return;
    case MTPNIKONPROP_LiveViewImageSize:
      // Sizes count from 1, hence the n - 1. The range test stays outside named_str, which would
      // otherwise print the shifted number: 4 would come out as "3".
      if (n >= 1 && n <= 3)
        named_str(out, n - 1, {"QVGA", "VGA", "XGA"});
      else
        string_printf(out, "%d", n);
      return;
    default: mtpgeneric_compute_str(obj, out, value, code); return;
  }
}

// Bulb is recognised by the text in the binding, so the word compared here must stay the one
// shutter_speed_str writes. The flag is set even when the generic refresh fails.
bool mtpnikon_shutterspeed_refresh(mtpdevice_t& obj, cameraproperty_t& prop) {
  bool ok = mtpgeneric_property_refresh(obj, prop);
  string_t bulb;
  string_init_const(bulb, "Bulb");
  mtpdevice_set_bulb_enabled(obj, string_ieq(prop.base->value, bulb));
  return ok;
}

// The generic refresh runs first; the value is then set again with a writeable flag taken from
// AFModeSelect. Without that property the generic result stands.
bool mtpnikon_focusmode_refresh(mtpdevice_t& obj, cameraproperty_t& prop) {
  bool ok = mtpgeneric_property_refresh(obj, prop);
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_AFModeSelect, false);
  if (!info) return ok;
  bool writeable = mtpvalue_to_int(info->current_value) != FOCUSMODE_FixedMf;
  u64 index = 0;
  // A mode missing from the camera's own list, or refused by the binding, clears the value so that
  // no stale mode stays on show.
  if (!mtpvalue_find(info->dataset.values, info->current_value, index) ||
      !cameraproperty_set_value(obj, prop, index, writeable)) {
    mtpdevice_log(obj, LOGLEVEL_Warning, "focusmode out of sync");
    cameraproperty_clear_value(obj, prop, writeable);
    return false;
  }
  return ok;
}

bool mtpnikon_storage_refresh(mtpdevice_t& obj, cameraproperty_t& prop) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_RecordingMedia, false);
  if (!info) return false;
  mtpnikonstate_t& n = obj.nikon;
  // Range and value carry separate versions, so a new value alone does not rebuild the range.
  if (version_update(prop.desc_version, info->desc_version)) {
    array_t<s32> table;
    array_init(table);
    // Slot v will hold the position of mode v in the camera's list, and -1 marks a mode it does
    // not offer. A camera listing 0 and 2 gives {0, -1, 1, -1}.
    for (u64 v = 0; v < STORAGE_TABLE_SIZE; ++v) array_append(table, s32(-1));
    const mtpvalue_t& values = info->dataset.values;
    for (u64 i = 0; i < mtpvalue_size(values); ++i) {
      s32 v = mtpvalue_element_to_int(values, i);
      if (v >= 0 && v <= s32(CAMERASTORAGE_Both) && u64(v) < array_size(table))
        *array_get(table, u64(v)) = s32(i);
      else
        mtpdevice_log(obj, LOGLEVEL_Error, "Nikon storage mode invalid: %d", v);
    }
    stringarray_t texts;
    stringarray_init(texts);
    // The setter compares a range index with CAMERASTORAGE_Disk, so the texts must stay in enum
    // order.
    for (u32 s = CAMERASTORAGE_Card; s <= CAMERASTORAGE_Both; ++s) stringarray_append(texts, camerastorage_name(s));
    cameraproperty_set_range(obj, prop, texts, table);
    stringarray_free(texts);
    array_free(table);
  }
  if (version_update(prop.value_version, info->value_version)) {
    // An invalid value is logged and the last valid recording_media stays in use.
    s32 v = mtpvalue_to_int(info->current_value);
    if (v >= 0 && v <= s32(CAMERASTORAGE_Both))
      n.recording_media = v;
    else
      mtpdevice_log(obj, LOGLEVEL_Error, "Nikon storage value invalid: %d", v);
    bool writeable = info->getset != 0 && !n.storage_overridden;
    // A wanted mode other than -1 takes precedence over what the camera reports.
    cameraproperty_set_value(obj, prop, u64(n.wanted_storage != -1 ? n.wanted_storage : n.recording_media), writeable);
    // Taken from the text on show, so obj.storage follows the wanted mode too.
    obj.storage = s32(camerastorage_from_name(prop.base->value));
  }
  return true;
}

bool mtpnikon_storage_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  if (!mtpdevice_property(obj, MTPNIKONPROP_RecordingMedia, false)) return false;
  if (index >= array_size(prop.raw_values) || index >= stringarray_size(prop.base->range)) return false;
  mtpnikonstate_t& n = obj.nikon;
  // Without a card every other request is turned into Disk.
  if (obj.camera.num_cards == 0 && index != CAMERASTORAGE_Disk) {
    mtpdevice_log(obj, LOGLEVEL_Warning, "no memory card present so unable to set storage mode: %s",
                  string_cstr(stringarray_get(prop.base->range, index)));
    index = CAMERASTORAGE_Disk;
  }
  s32 wanted_before = n.wanted_storage;
  n.wanted_storage = -1;
  s32 v = *array_get(prop.raw_values, index);
  // With the table {0, -1, 1, -1}, index 1 is not offered: wanted_storage becomes 1 and the camera
  // is sent entry 0 of its list.
  if (v == -1) {
    // The camera keeps photos on its card while the binding shows the wanted mode.
    n.wanted_storage = s32(index);
    v = *array_get(prop.raw_values, 0);
    if (v == -1) return false;
  }
  bool ok = mtpdevice_write_property_index(obj, MTPNIKONPROP_RecordingMedia, u64(v));
  // The camera's value may stay the same while what the binding shows changes.
  if (n.wanted_storage != wanted_before) cameraproperty_invalidate(prop);
  return ok;
}

}  // namespace zu
