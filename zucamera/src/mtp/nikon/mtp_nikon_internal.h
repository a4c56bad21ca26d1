#pragma once
// Helpers the Nikon hook files share.
#include "zu/mtp/mtp_nikon.h"

namespace zu {

inline bool supports_op(const mtpdevice_t& obj, u32 code) {
  return mtpdeviceinfo_supports_operation(obj.deviceinfo, code);
}
inline bool supports_prop(const mtpdevice_t& obj, u32 code) {
  return mtpdeviceinfo_supports_property(obj.deviceinfo, code);
}

// The first entry of the property's enumeration equal to `value`.
bool mtpnikon_find_entry(const mtppropertyinfo_t& info, s64 value, u64& index);
// Live view or a recording changed RecordingMedia: read it again instead of restoring it.
void mtpnikon_release_storage_override(mtpdevice_t& obj);
inline cameraproperty_t& mtpnikon_storage_binding(mtpdevice_t& obj) {
  return obj.cameraproperties[CAMERAPROPERTYTYPE_Storage];
}

}  // namespace zu
