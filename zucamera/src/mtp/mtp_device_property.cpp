// The device's property table with refresh on demand, and the common event entry
// that every vendor's event poll feeds.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_device.h"

namespace zu {
namespace {

constexpr u32 REFRESH_PROPERTIES = CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange;

void log_value(mtpdevice_t& obj, const mtppropertyinfo_t& info) {
  if (!zu_ASSERT_TEXT(obj.hooks.compute_str != nullptr, "obj.hooks.compute_str != nullptr")) return;
  // Tested before the text is built, so the vendor's formatting costs nothing when the line would
  // not be logged.
  if (!log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera)) return;
  string_t* text = string_push_temp();
  if (!text) return;
  obj.hooks.compute_str(obj, *text, info.current_value, info.property_code);
  if (mtpproperty_is_known(obj.protocol, info.property_code))
    mtpdevice_log(obj, LOGLEVEL_Info, "PTP property value: %s - %s",
                  string_cstr(mtpproperty_name(obj.protocol, info.property_code)), string_cstr(*text));
  else
    mtpdevice_log(obj, LOGLEVEL_Info, "PTP property value: %04x - %s", info.property_code, string_cstr(*text));
  string_pop_temp();
}

// Events whose first parameter names a property that changed; a few repeat so
// often that they are logged at Verbose.
u32 event_log_level(const mtpdevice_t& obj, u32 code, u32 param) {
  if (obj.protocol == MTPPROTOCOL_Nikon && param == MTPPROP_NikonExposureIndicateStatus) return LOGLEVEL_Verbose;
  if (obj.protocol == MTPPROTOCOL_SonyAlpha && code == MTPEVENT_SonyAlphaDevicePropChanged && param == 0)
    return LOGLEVEL_Verbose;
  return LOGLEVEL_Info;
}

// Reads params[0] only when count is above zero; mtpdevice_handle_event has already turned a null
// pointer into a count of zero.
void log_event(mtpdevice_t& obj, u32 code, const u32* params, u64 count) {
  const char* name = string_cstr(mtpevent_name(obj.protocol, code));
  if (count == 0) {
    mtpdevice_log(obj, LOGLEVEL_Info, "PTP event: %s", name);
  } else if (code == MTPEVENT_DevicePropChanged || code == MTPEVENT_SonyAlphaDevicePropChanged) {
    mtpdevice_log(obj, event_log_level(obj, code, params[0]), "PTP event: %s - %04x - %s", name, params[0],
                  string_cstr(mtpproperty_name(obj.protocol, params[0])));
  } else {
    mtpdevice_log(obj, LOGLEVEL_Info, "PTP event: %s - %04x", name, params[0]);
  }
}

}  // namespace

// Looks only in the table and does not contact the camera. A code without an entry gives null.
mtppropertyinfo_t* mtpdevice_find_property(mtpdevice_t& obj, u32 code) {
  mtppropertyinfo_t** entry = nullptr;
  if (!hashtable_find(obj.properties, code, entry)) return nullptr;
  return *entry;
}

// Returns the entry after reading whatever part of it is stale. With nothing stale and force off,
// the camera is not contacted. Null means an unknown code, a failed or missing read hook, or an
// entry that is not valid.
mtppropertyinfo_t* mtpdevice_property(mtpdevice_t& obj, u32 code, bool force) {
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info) return nullptr;
  if (force) {
    info->value_dirty = true;
    info->desc_dirty = true;
    // The forced read also schedules a refresh, so the camera properties follow on the next poll.
    mtpdevice_request_refresh(obj, REFRESH_PROPERTIES);
  }
  version_t before;
  version_init(before);
  // The version is noted before the reads so that only a real change of value is logged.
  version_copy(before, info->value_version);
  bool ok = true;
  if (info->desc_dirty) ok = obj.hooks.read_devicepropdesc && obj.hooks.read_devicepropdesc(obj, *info);
  // Tested after the description has been read: if that hook also delivered the value and cleared
  // the flag, the second read is saved. A failed description read skips the value.
  if (ok && info->value_dirty) ok = obj.hooks.read_devicepropvalue && obj.hooks.read_devicepropvalue(obj, *info);
  if (ok && !info->is_valid) ok = false;
  if (ok && version_ne(before, info->value_version)) log_value(obj, *info);
  version_free(before);
  return ok ? info : nullptr;
}

// The result tells only whether the write hook accepted the value. The stored value is not changed
// here; it is marked stale and a refresh is requested.
bool mtpdevice_write_property(mtpdevice_t& obj, u32 code, const mtpvalue_t& value) {
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info) return false;
  bool ok = obj.hooks.write_devicepropvalue && obj.hooks.write_devicepropvalue(obj, *info, value);
  // Whatever the camera answered, what it holds now is read again.
  info->value_dirty = true;
  mtpdevice_request_refresh(obj, REFRESH_PROPERTIES);
  return ok;
}

// Writes one of the values listed in the property's dataset. With 3 values, indexes 0 to 2 are
// accepted and 3 is refused before anything is sent.
bool mtpdevice_write_property_index(mtpdevice_t& obj, u32 code, u64 index) {
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info || index >= mtpvalue_size(info->dataset.values)) return false;
  mtpvalue_t value;
  mtpvalue_init(value);
  bool ok = mtpdevice_write_property(obj, code, mtpvalue_element(value, info->dataset.values, index));
  // Freed only after the write, which may still be using the element placed in it.
  mtpvalue_free(value);
  return ok;
}

// Marks the entry stale without reading it. The camera is asked again when the entry is next
// needed.
bool mtpdevice_invalidate_property(mtpdevice_t& obj, u32 code) {
  mtppropertyinfo_t* info = mtpdevice_find_property(obj, code);
  if (!info) return false;
  mtppropertyinfo_invalidate(*info);
  mtpdevice_request_refresh(obj, REFRESH_PROPERTIES);
  return true;
}

// Queues both codes a camera property can be bound to, leaving out unset ones. A code shared by
// two properties is queued twice, which is harmless because refresh_properties only sets its flags
// again.
void mtpdevice_queue_bound_properties(mtpdevice_t& obj) {
  for (const cameraproperty_t& prop : obj.cameraproperties) {
    for (u32 code : {prop.code, prop.code2})
      if (code != 0 && code != CAMERAPROPERTY_NoCode) array_append(obj.changed_properties, code);
  }
}

// Sorts an event into deferred work. Nothing is read from the camera here: flags and queues are
// filled, and the steps of mtpdevice_poll that follow the event poll act on them.
void mtpdevice_handle_event(mtpdevice_t& obj, u32 code, const u32* params, u64 count) {
  if (count > 0 && !params) count = 0;
  log_event(obj, code, params, count);
  switch (code) {
    case MTPEVENT_StoreAdded:
    case MTPEVENT_StoreRemoved: mtpdevice_request_refresh(obj, CAMERAUPDATEFLAG_MemoryCard); break;
    case MTPEVENT_DevicePropChanged:
      // Without a parameter the camera does not say which property changed:
      // every bound one is read again rather than a code that was never sent.
      if (count > 0) {
        array_append(obj.changed_properties, params[0]);
      } else {
        mtpdevice_queue_bound_properties(obj);
        // Requested as well, so that a refresh takes place even if no property is bound and the
        // queue stayed empty.
        mtpdevice_request_refresh(obj, REFRESH_PROPERTIES);
      }
      break;
    case MTPEVENT_DeviceInfoChanged: mtpdevice_request_refresh(obj, CAMERAUPDATEFLAG_DeviceInfo); break;
    // Anything else goes to the vendor's handle_event hook through pending_events. Only the first
    // parameter is kept, or 0 when there was none.
    default: array_append(obj.pending_events, mtpevent_t{code, count > 0 ? params[0] : 0}); break;
  }
}

}  // namespace zu
