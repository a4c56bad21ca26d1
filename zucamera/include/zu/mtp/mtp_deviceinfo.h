#pragma once
// mtpdeviceinfo_t: the DeviceInfo dataset a camera answers GetDeviceInfo with, and
// the process-wide log-once memory of the DeviceInfos seen, so that a grid of
// identical cameras logs the full description once.
#include "zu/core/core_string.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_names.h"

namespace zu {

// The per-format lists of object properties are kept in capture-format order and
// never sorted or searched by key.
inline u32 element_key(const array_t<u16>&) { return 0; }

struct mtpdeviceinfo_t {
  u16 standard_version;
  u32 extension_id;
  u16 mtp_version;
  string_t extensions;
  u16 functional_mode;
  array_t<u16> supported_operations;
  array_t<u16> supported_events;
  array_t<u16> supported_properties;
  array_t<u16> capture_formats;
  array_t<u16> playback_formats;
  string_t manufacturer;
  string_t model;
  string_t device_version;
  string_t serial_number;
  // For each capture format, in capture_formats order, the object property codes
  // the camera supports for it (filled by the device session).
  array_t<array_t<u16>> object_properties;
  buffer_t raw;      // the whole DeviceInfo payload as received
  u64 serial_begin;  // payload offsets of the serial number string in `raw`
  u64 serial_end;
};

// Every initialised DeviceInfo holds a reference on the log-once memory.
void mtpdeviceinfo_init(mtpdeviceinfo_t& info);
void mtpdeviceinfo_free(mtpdeviceinfo_t& info);
bool mtpdeviceinfo_parse(mtpdeviceinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
bool mtpdeviceinfo_supports_operation(const mtpdeviceinfo_t& info, u32 code);
bool mtpdeviceinfo_supports_event(const mtpdeviceinfo_t& info, u32 code);
bool mtpdeviceinfo_supports_property(const mtpdeviceinfo_t& info, u32 code);
bool mtpdeviceinfo_supports_object_property(const mtpdeviceinfo_t& info, u32 format, u32 property);
// Corrects what a camera reports: adds or removes the code in the list.
void mtpdeviceinfo_override_operation(mtpdeviceinfo_t& info, u32 protocol, u32 code, bool supported);
void mtpdeviceinfo_override_property(mtpdeviceinfo_t& info, u32 protocol, u32 code, bool supported);
// Logs the full description the first time such a DeviceInfo is seen (serial
// number aside), else one short line naming the earlier one.
void mtpdeviceinfo_log(const mtpdeviceinfo_t& info, u32 protocol);
void mtpdeviceinfo_dump(const mtpdeviceinfo_t& info, u32 protocol, string_t& text, u32 indent);

}  // namespace zu
