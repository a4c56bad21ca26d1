#pragma once
// mtppropertyinfo_t: one device property as a device session caches it, parsed
// from a DevicePropDesc, with change stamps that bindings compare with their copies.
#include "zu/core/core_version.h"
#include "zu/mtp/mtp_names.h"
#include "zu/mtp/mtp_value.h"

namespace zu {

struct mtppropertyinfo_t {
  mtpprotocol_t protocol;   // whose vocabulary names the property
  u32 property_code;        // the property this info stands for
  version_t value_version;  // bumped when the current value changes
  version_t desc_version;   // bumped when the description was parsed anew
  bool is_valid;            // a description has been parsed successfully
  bool value_dirty;         // read the value again before the next use
  bool desc_dirty;          // read the whole description again before the next use
  u16 code;                 // as the camera sent it
  u16 datatype;
  u8 getset;  // 0 read-only, 1 read/write
  mtpvalue_t default_value;
  mtpvalue_t current_value;
  u8 formflag;
  mtpdataset_t dataset;
  buffer_t raw;  // the description this info holds, as received
};

void mtppropertyinfo_init(mtppropertyinfo_t& info);
void mtppropertyinfo_free(mtppropertyinfo_t& info);
void mtppropertyinfo_set_code(mtppropertyinfo_t& info, u32 protocol, u32 code);
// Parses a DevicePropDesc from the cursor to the end of the payload. The same
// bytes again, on a valid info, change nothing but the dirty flags.
bool mtppropertyinfo_parse(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
// The description's fields from the code on, for the layouts vendors use: Sony's
// records carry one more byte after get/set and, at version 300, a second list
// that replaces the first; only the standard description expands its ranges.
struct mtppropertylayout_t {
  bool byte_after_getset;
  bool second_enumeration;
  bool expand_range;
};
bool mtppropertyinfo_read_fields(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor,
                                 const mtppropertylayout_t& layout);
// Reads a new current value (the data phase of GetDevicePropValue).
bool mtppropertyinfo_update_value(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
void mtppropertyinfo_invalidate(mtppropertyinfo_t& info);
void mtppropertyinfo_dump(const mtppropertyinfo_t& info, string_t& text, u32 indent);

}  // namespace zu
