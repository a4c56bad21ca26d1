// Hooks made of standard PTP operations and properties only: battery, capture,
// deleting an object or a photo, and the memory cards.
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_object.h"

namespace zu {
namespace {

// In a DeleteObject request this value means every object on the device, so
// mtpgeneric_delete_object has to stop it before it is sent as a handle.
constexpr u32 HANDLE_NONE = 0xFFFFFFFF;
constexpr s32 BATTERY_MAX_LEVEL = 100;

}  // namespace

// Without the battery property the source is unknown and the level 0, so look at the source before
// trusting the level.
void mtpgeneric_read_power(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_BatteryLevel, false);
  if (!info) {
    mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
    return;
  }
  // A level above 100 % is how cameras on mains power report themselves.
  s32 level = s32(mtpvalue_to_uint(info->current_value) & 0xFF);
  // The mask leaves 0 to 255: 100 counts as battery, 101 as mains power, and the raw level is
  // passed on either way.
  mtpdevice_set_power(obj, level <= BATTERY_MAX_LEVEL ? CAMERAPOWERSOURCE_Battery : CAMERAPOWERSOURCE_AC, level);
}

bool mtpgeneric_capture(mtpdevice_t& obj) {
  if (obj.camera.liveview.is_enabled && obj.hooks.enable_liveview) obj.hooks.enable_liveview(obj, false);
  mtpdevice_apply_latch(obj);
  return mtpdevice_execute(obj, MTPOP_InitiateCapture, nullptr, 0);
}

bool mtpgeneric_delete_object(mtpdevice_t& obj, u32 handle, bool) {
  if (handle == HANDLE_NONE) return false;
  return mtpdevice_execute(obj, MTPOP_DeleteObject, &handle, 1);
}

bool mtpgeneric_remove_photo(mtpdevice_t& obj, mtpobject_t& object) {
  const mtpobjectinfo_t& info = mtpobject_info(object);
  bool ok = mtpgeneric_delete_object(obj, info.handle, false);
  if (ok)
    mtpdevice_log(obj, LOGLEVEL_Info, "photo removed from camera: %s", string_cstr(info.filename));
  else
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to remove photo from camera: %s", string_cstr(info.filename));
  return ok;
}

// Formatting stops at the first card that fails, and the cards before it are already erased by
// then. A successful query with no ids returns true.
bool mtpgeneric_format_cards(mtpdevice_t& obj) {
  if (!obj.hooks.read_cards) return false;
  array_t<u32> ids;
  array_init(ids);
  bool ok = obj.hooks.read_cards(obj, ids);
  if (!ok) mtpdevice_log(obj, LOGLEVEL_Error, "failed to query memory cards");
  for (u64 i = 0; ok && i < array_size(ids); ++i) ok = mtpgeneric_format_card(obj, *array_get(ids, i));
  array_free(ids);
  return ok;
}

// 0x00010001 is sent to the camera, while 0x00010000 is refused before any operation is executed.
bool mtpgeneric_format_card(mtpdevice_t& obj, u32 storage_id) {
  // The low half numbers the card in its slot: 0 is an empty slot.
  if ((storage_id & 0xFFFF) == 0) {
    mtpdevice_log(obj, LOGLEVEL_Info, "ignoring format request for memory card: %08x", storage_id);
    return false;
  }
  mtpdevice_log(obj, LOGLEVEL_Info, "formatting memory card: %08x", storage_id);
  bool ok = mtpdevice_execute(obj, MTPOP_FormatStore, &storage_id, 1);
  if (!ok) mtpdevice_log(obj, LOGLEVEL_Error, "failed to format memory card: %08x", storage_id);
  return ok;
}

// The reply is a 32-bit count and then the ids. If fewer ids arrive than were counted, the result
// is false although storage_ids holds those that came.
bool mtpgeneric_read_cards(mtpdevice_t& obj, array_t<u32>& storage_ids) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_GetStorageIDs, nullptr, 0)) return false;
  u64 cursor = 0;
  return mtpbuffer_read_auint32(*buf, cursor, storage_ids);
}

}  // namespace zu
