/*
 * Reads a PTP DeviceInfo dataset into a struct, answers which codes the camera supports, and
 * writes the result to the log. mtpdeviceinfo_init comes first and is paired with one
 * mtpdeviceinfo_free, since the two also count the users of a log memory shared by the process.
 * Parsing keeps the raw payload and the position of the serial number in it. mtpdeviceinfo_log
 * compares those bytes with the remembered ones, so a second camera that differs in serial number
 * alone gets one line instead of the full dump. Overrides edit the parsed lists, so they belong
 * after parsing, which empties them.
 */
#include "zu/mtp/mtp_deviceinfo.h"

#include <cstring>
#include <mutex>

#include "zu/camera/camera.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

struct mtpdeviceinfoentry_t {
  u64 type;  // the entry's index, named in the log lines
  buffer_t raw;
};
// Entries are appended with their index as type, so the keys are unique and ascending.
inline u64 element_key(const mtpdeviceinfoentry_t& e) { return e.type; }

// The log-once memory: alive while any DeviceInfo is. Devices are created on the
// camera thread and by the test transport; the lock keeps other threads safe too.
struct mtpdeviceinfocache_t {
  std::mutex mutex;
  // Zero at program start through static storage, so the first cache_addref sees an unused memory.
  s32 refcount;
  // Initialised only while refcount is above zero; whoever touches it checks that under the lock
  // first.
  array_t<mtpdeviceinfoentry_t> entries;
};
mtpdeviceinfocache_t mtpdeviceinfo_cache;

void cache_addref() {
  std::lock_guard<std::mutex> lock(mtpdeviceinfo_cache.mutex);
  // The old value is tested: going from 0 to 1 sets the array up, later users share it.
  if (mtpdeviceinfo_cache.refcount++ == 0) array_init(mtpdeviceinfo_cache.entries);
}

void cache_release() {
  std::lock_guard<std::mutex> lock(mtpdeviceinfo_cache.mutex);
  if (!zu_ASSERT_TEXT(mtpdeviceinfo_cache.refcount > 0, "mtpdeviceinfo_cache.refcount > 0")) return;
  // Other users remain. At zero the entries and their buffers go, and a later first user starts
  // again with type 0.
  if (--mtpdeviceinfo_cache.refcount > 0) return;
  for (mtpdeviceinfoentry_t* e = array_begin(mtpdeviceinfo_cache.entries); e != array_end(mtpdeviceinfo_cache.entries);
       ++e)
    buffer_free(e->raw);
  array_free(mtpdeviceinfo_cache.entries);
}

// Equal length and equal bytes outside the serial number [begin, end).
bool same_but_serial(const buffer_t& a, const buffer_t& b, u64 begin, u64 end) {
  u64 n = buffer_num_bytes(a);
  if (n != buffer_num_bytes(b)) return false;
  // Clamping keeps both memcmp ranges inside the n bytes. With n = 100 and a serial at [80, 94),
  // bytes 0 to 79 and 94 to 99 are compared. An empty range [0, 0) compares everything.
  begin = begin < n ? begin : n;
  end = end < n ? end : n;
  const u8* x = buffer_bytes(a);
  const u8* y = buffer_bytes(b);
  return std::memcmp(x, y, begin) == 0 && std::memcmp(x + end, y + end, n - end) == 0;
}

// Looks the DeviceInfo up and remembers it when new; `type` is the earlier entry's
// or the new one's. False when the memory is not there (no DeviceInfo holds it).
bool cache_find_or_add(const mtpdeviceinfo_t& info, u64& type, bool& seen) {
  // Held over search and append together, so two threads cannot both add the same DeviceInfo.
  std::lock_guard<std::mutex> lock(mtpdeviceinfo_cache.mutex);
  if (!zu_ASSERT_TEXT(mtpdeviceinfo_cache.refcount > 0, "mtpdeviceinfo_cache.refcount > 0")) return false;
  array_t<mtpdeviceinfoentry_t>& entries = mtpdeviceinfo_cache.entries;
  for (const mtpdeviceinfoentry_t* e = array_cbegin(entries); e != array_cend(entries); ++e) {
    // The serial range of the new DeviceInfo serves for both sides: equal bytes before it put the
    // serial at the same offset in the entry. Serials that change the total length make a new
    // entry.
    if (same_but_serial(e->raw, info.raw, info.serial_begin, info.serial_end)) {
      type = e->type;
      seen = true;
      return true;
    }
  }
  mtpdeviceinfoentry_t entry;
  entry.type = array_size(entries);
  buffer_init(entry.raw);
  buffer_set_tag(entry.raw, tag_make("mtp"));
  buffer_set_bytes(entry.raw, buffer_bytes(info.raw), buffer_num_bytes(info.raw));
  // Once appended, the buffer belongs to the array and is freed in cache_release. If the append
  // fails it is freed here, and the DeviceInfo still counts as new for this call.
  if (!array_append(entries, entry)) buffer_free(entry.raw);
  type = entry.type;
  seen = false;
  return true;
}

// The inner lists own their storage, so they are freed one by one before the outer array is
// emptied. The outer array stays usable: parsing reuses it, and mtpdeviceinfo_free frees it
// afterwards.
void free_object_properties(array_t<array_t<u16>>& lists) {
  for (array_t<u16>* list = array_begin(lists); list != array_end(lists); ++list) array_free(*list);
  array_clear(lists);
}

// Returns false in every case so that a failed read can be logged and returned in one statement.
bool deviceinfo_fail(const char* field) {
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PTP DeviceInfo: %s", field);
  return false;
}

// The comparison is done in 32 bits, so a code above 0xFFFF matches nothing: 0x19201 is not taken
// for 0x9201.
bool list_contains(const array_t<u16>& list, u32 code) {
  for (const u16* c = array_cbegin(list); c != array_cend(list); ++c)
    if (*c == code) return true;
  return false;
}

// Adding a code already listed or removing an absent one leaves the list as it is. The code must
// fit in 16 bits, the width of the list elements.
void override_code(array_t<u16>& list, const string_t& name, u32 code, bool supported) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "overriding %s to: %s", string_cstr(name),
             supported ? "supported" : "unsupported");
  for (u64 i = 0; i < array_size(list); ++i) {
    if (*array_get(list, i) == code) {
      if (!supported) array_remove(list, i);
      // Leaving right after the removal means the shifted list is not walked any further.
      return;
    }
  }
  if (supported) array_append(list, u16(code));
}

using codename_fn = const string_t& (*)(u32 protocol, u32 code);

// The width in "%*s" applied to an empty string produces the indentation: indent 2 puts the title
// after two spaces and the codes after four.
void dump_codes(string_t& text, const char* title, const array_t<u16>& codes, codename_fn name, u32 protocol,
                u32 indent) {
  string_appendf(text, "\n%*s%s", int(indent), "", title);
  for (const u16* c = array_cbegin(codes); c != array_cend(codes); ++c)
    string_appendf(text, "\n%*s%04X - %s", int(indent + 2), "", u32(*c), string_cstr(name(protocol, *c)));
}

void trim(string_t& s) { string_trim(s, utf8_is_space); }

}  // namespace

// Takes a reference on the log memory, so calling it twice without a free in between would leave
// the count too high.
void mtpdeviceinfo_init(mtpdeviceinfo_t& info) {
  info.standard_version = 0;
  info.extension_id = 0;
  info.mtp_version = 0;
  string_init(info.extensions);
  info.functional_mode = 0;
  array_init(info.supported_operations);
  array_init(info.supported_events);
  array_init(info.supported_properties);
  array_init(info.capture_formats);
  array_init(info.playback_formats);
  string_init(info.manufacturer);
  string_init(info.model);
  string_init(info.device_version);
  string_init(info.serial_number);
  array_init(info.object_properties);
  buffer_init(info.raw);
  buffer_set_tag(info.raw, tag_make("mtp"));
  info.serial_begin = 0;
  info.serial_end = 0;
  cache_addref();
}

void mtpdeviceinfo_free(mtpdeviceinfo_t& info) {
  string_free(info.extensions);
  array_free(info.supported_operations);
  array_free(info.supported_events);
  array_free(info.supported_properties);
  array_free(info.capture_formats);
  array_free(info.playback_formats);
  string_free(info.manufacturer);
  string_free(info.model);
  string_free(info.device_version);
  string_free(info.serial_number);
  free_object_properties(info.object_properties);
  array_free(info.object_properties);
  buffer_free(info.raw);
  cache_release();
}

// Everything from an earlier parse is emptied first, so one struct can be parsed into repeatedly.
// On a failed read the function stops there: fields before it are filled, later ones stay empty or
// zero. The object property lists are only emptied here.
bool mtpdeviceinfo_parse(mtpdeviceinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  info.standard_version = 0;
  info.extension_id = 0;
  info.mtp_version = 0;
  info.functional_mode = 0;
  string_clear(info.extensions);
  string_clear(info.manufacturer);
  string_clear(info.model);
  string_clear(info.device_version);
  string_clear(info.serial_number);
  array_clear(info.supported_operations);
  array_clear(info.supported_events);
  array_clear(info.supported_properties);
  array_clear(info.capture_formats);
  array_clear(info.playback_formats);
  free_object_properties(info.object_properties);
  info.serial_begin = 0;
  info.serial_end = 0;

  // The reads follow the field order of the dataset and share one cursor, so none can be moved or
  // left out without misreading the rest.
  if (!mtpbuffer_read_uint16(buf, cursor, info.standard_version)) return deviceinfo_fail("standard_version");
  if (!mtpbuffer_read_uint32(buf, cursor, info.extension_id)) return deviceinfo_fail("extension_id");
  if (!mtpbuffer_read_uint16(buf, cursor, info.mtp_version)) return deviceinfo_fail("mtp_version");
  if (!mtpbuffer_read_str(buf, cursor, info.extensions)) return deviceinfo_fail("extensions");
  if (!mtpbuffer_read_uint16(buf, cursor, info.functional_mode)) return deviceinfo_fail("functional_mode");
  if (!mtpbuffer_read_auint16(buf, cursor, info.supported_operations)) return deviceinfo_fail("supported_operations");
  if (!mtpbuffer_read_auint16(buf, cursor, info.supported_events)) return deviceinfo_fail("supported_events");
  if (!mtpbuffer_read_auint16(buf, cursor, info.supported_properties)) return deviceinfo_fail("supported_properties");
  if (!mtpbuffer_read_auint16(buf, cursor, info.capture_formats)) return deviceinfo_fail("capture_formats");
  if (!mtpbuffer_read_auint16(buf, cursor, info.playback_formats)) return deviceinfo_fail("playback_formats");
  if (!mtpbuffer_read_str(buf, cursor, info.manufacturer)) return deviceinfo_fail("manufacturer");
  if (!mtpbuffer_read_str(buf, cursor, info.model)) return deviceinfo_fail("model");
  if (!mtpbuffer_read_str(buf, cursor, info.device_version)) return deviceinfo_fail("device_version");
  // Taken before the read, so the range covers all that the serial's field occupies in the
  // payload. The offsets are later applied to raw, which requires a cursor counting from the start
  // of the payload.
  u64 begin = cursor;
  if (!mtpbuffer_read_str(buf, cursor, info.serial_number)) return deviceinfo_fail("serial_number");
  info.serial_begin = begin;
  info.serial_end = cursor;

  // Tidying changes the strings only; raw keeps the bytes as the camera sent them, which is what
  // the log memory compares.
  trim(info.manufacturer);
  trim(info.model);
  trim(info.device_version);
  camera_normalise_serial(info.serial_number);
  // The whole payload is kept, including anything behind the last field read, so such bytes also
  // count in the comparison.
  buffer_set_bytes(info.raw, mtpbuffer_payload(buf), mtpbuffer_payload_size(buf));
  return true;
}

bool mtpdeviceinfo_supports_operation(const mtpdeviceinfo_t& info, u32 code) {
  return list_contains(info.supported_operations, code);
}

bool mtpdeviceinfo_supports_event(const mtpdeviceinfo_t& info, u32 code) {
  return list_contains(info.supported_events, code);
}

bool mtpdeviceinfo_supports_property(const mtpdeviceinfo_t& info, u32 code) {
  return list_contains(info.supported_properties, code);
}

// Property lists run parallel to the capture formats: the format at index 1 is described by list
// 1. The first matching format decides.
bool mtpdeviceinfo_supports_object_property(const mtpdeviceinfo_t& info, u32 format, u32 property) {
  for (u64 i = 0; i < array_size(info.capture_formats); ++i) {
    if (*array_get(info.capture_formats, i) != format) continue;
    // Fewer lists than formats may be present; a format without its list supports no properties.
    if (i >= array_size(info.object_properties)) return false;
    return list_contains(*array_get(info.object_properties, i), property);
  }
  return false;
}

void mtpdeviceinfo_override_operation(mtpdeviceinfo_t& info, u32 protocol, u32 code, bool supported) {
  override_code(info.supported_operations, mtpoperation_name(protocol, code), code, supported);
}

void mtpdeviceinfo_override_property(mtpdeviceinfo_t& info, u32 protocol, u32 code, bool supported) {
  override_code(info.supported_properties, mtpproperty_name(protocol, code), code, supported);
}

void mtpdeviceinfo_log(const mtpdeviceinfo_t& info, u32 protocol) {
  u64 type = 0;
  bool seen = false;
  // Without a live reference there is nothing to compare with, and nothing is logged.
  if (!cache_find_or_add(info, type, seen)) return;
  if (seen) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "PTP device info: serial number %s, see previous %s (type %d)",
               string_cstr(info.serial_number), string_cstr(info.model), int(type));
    return;
  }
  // Building the dump looks up a name for every code, so it is skipped when the message would be
  // dropped.
  if (!log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera)) return;
  // Each pushed temporary string needs its pop; the early return below is taken only when the push
  // gave none.
  string_t* text = string_push_temp();
  if (!text) return;
  string_printf(*text, "PTP device info: %s (type %d)", string_cstr(info.model), int(type));
  mtpdeviceinfo_dump(info, protocol, *text, 0);
  log_string(LOGLEVEL_Info, LOGCATEGORY_Camera, *text);
  string_pop_temp();
}

// Each line starts with its newline, so the text continues whatever heading the caller has already
// written and ends without a line break.
void mtpdeviceinfo_dump(const mtpdeviceinfo_t& info, u32 protocol, string_t& text, u32 indent) {
  int in = int(indent);
  string_appendf(text, "\n%*sStandard Version:        %u", in, "", u32(info.standard_version));
  string_appendf(text, "\n%*sPTP Vendor Extension ID: %u", in, "", info.extension_id);
  string_appendf(text, "\n%*sPTP Version:             %u", in, "", u32(info.mtp_version));
  string_appendf(text, "\n%*sPTP Extensions:          %s", in, "", string_cstr(info.extensions));
  string_appendf(text, "\n%*sFunctional Mode:         %u", in, "", u32(info.functional_mode));
  dump_codes(text, "Operations Supported:", info.supported_operations, mtpoperation_name, protocol, indent);
  dump_codes(text, "Events Supported:", info.supported_events, mtpevent_name, protocol, indent);
  dump_codes(text, "Device Properties Supported:", info.supported_properties, mtpproperty_name, protocol, indent);
  dump_codes(text, "Capture Formats:", info.capture_formats, mtpobjectformat_name, protocol, indent);
  dump_codes(text, "Playback Formats:", info.playback_formats, mtpobjectformat_name, protocol, indent);
  string_appendf(text, "\n%*sManufacturer:            %s", in, "", string_cstr(info.manufacturer));
  string_appendf(text, "\n%*sModel:                   %s", in, "", string_cstr(info.model));
  string_appendf(text, "\n%*sDevice Version:          %s", in, "", string_cstr(info.device_version));
  string_appendf(text, "\n%*sSerial Number:           %s", in, "", string_cstr(info.serial_number));
  for (u64 i = 0; i < array_size(info.object_properties); ++i) {
    // A list beyond the capture formats is printed under format 0 instead of reading past the
    // array.
    u32 format = i < array_size(info.capture_formats) ? *array_get(info.capture_formats, i) : 0;
    string_t* title = string_push_temp();
    if (!title) return;
    string_printf(*title, "Object Properties Supported for: %s", string_cstr(mtpobjectformat_name(protocol, format)));
    dump_codes(text, string_cstr(*title), *array_get(info.object_properties, i), mtpproperty_name, protocol, indent);
    string_pop_temp();
  }
}

}  // namespace zu
