// Hooks made of standard PTP operations and properties only: battery, capture,
// deleting an object and the memory cards.
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"

namespace zu {
namespace {

constexpr u32 HANDLE_NONE = 0xFFFFFFFF;
constexpr s32 BATTERY_MAX_LEVEL = 100;

}  // namespace

void mtpgeneric_read_power(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_BatteryLevel, false);
  if (!info) {
    mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
    return;
  }
  // A level above 100 % is how cameras on mains power report themselves.
  s32 level = s32(mtpvalue_to_uint(info->current_value) & 0xFF);
  mtpdevice_set_power(obj, level <= BATTERY_MAX_LEVEL ? CAMERAPOWERSOURCE_Battery : CAMERAPOWERSOURCE_AC, level);
}

bool mtpgeneric_capture(mtpdevice_t& obj) {
  if (obj.camera.liveview.is_enabled && obj.hooks.enable_liveview) obj.hooks.enable_liveview(obj, false);
  mtpdevice_apply_latch(obj);
  return mtpdevice_execute(obj, MTPOP_InitiateCapture, nullptr, 0);
}

bool mtpgeneric_read_datetime(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_DateTime, true);
  if (!info) return false;
  datetime_t now, camera;
  datetime_init(now);
  datetime_init(camera);
  datetime_now(now);
  if (!mtpvalue_to_datetime(info->current_value, camera)) return false;
  // The camera's text has whole seconds: the offset includes the computer's fraction.
  obj.camera.datetime_offset = datetime_diff(now, camera, TIMEUNIT_Milliseconds);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_DateTime);
  return true;
}

bool mtpgeneric_delete_object(mtpdevice_t& obj, u32 handle, bool) {
  if (handle == HANDLE_NONE) return false;
  return mtpdevice_execute(obj, MTPOP_DeleteObject, &handle, 1);
}

bool mtpgeneric_read_cards(mtpdevice_t& obj, array_t<u32>& storage_ids) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_GetStorageIDs, nullptr, 0)) return false;
  u64 cursor = 0;
  return mtpbuffer_read_auint32(*buf, cursor, storage_ids);
}

}  // namespace zu
