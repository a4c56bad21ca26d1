/*
 * Keeps the description of one camera property: its type, default and current value, and the set
 * of allowed values. The property code is set first, then a full description is parsed, and later
 * replies may update the value alone. Two version stamps tell readers whether the description or
 * the value has moved on, and two dirty flags mark what has to be fetched again. A copy of the
 * last raw description lets a repeated answer be recognised without parsing it.
 */
#include "zu/mtp/mtp_propertyinfo.h"

#include <cstring>

#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr u16 PROPERTY_UNDEFINED = 0x5000;

// Names the property by the code that was asked for, not the one read from the buffer, so the
// message is useful even when reading the code itself failed.
bool propertyinfo_fail(const mtppropertyinfo_t& info, const char* field) {
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PTP propertyinfo: %s (%s)", field,
             string_cstr(mtpproperty_name(info.protocol, info.property_code)));
  return false;
}

// True when `raw` holds exactly the payload bytes from the cursor to the end.
bool same_description(const buffer_t& raw, const mtpbuffer_t& buf, u64 cursor) {
  u64 size = mtpbuffer_payload_size(buf);
  // The cursor is compared with size before the subtraction, since size - cursor is unsigned and
  // would wrap to a huge number. An empty raw matches nothing, so clearing raw is enough to force
  // the next parse.
  if (buffer_is_empty(raw) || cursor > size || buffer_num_bytes(raw) != size - cursor) return false;
  return std::memcmp(buffer_bytes(raw), mtpbuffer_payload(buf) + cursor, size - cursor) == 0;
}

}  // namespace

// Starts out invalid and with both dirty flags set, so a new info counts as not yet fetched.
void mtppropertyinfo_init(mtppropertyinfo_t& info) {
  info.protocol = MTPPROTOCOL_Standard;
  info.property_code = 0;
  version_new(info.value_version);
  version_new(info.desc_version);
  info.is_valid = false;
  info.value_dirty = true;
  info.desc_dirty = true;
  info.code = PROPERTY_UNDEFINED;
  info.datatype = 0;
  info.getset = 0;
  mtpvalue_init(info.default_value);
  mtpvalue_init(info.current_value);
  info.formflag = 0;
  mtpdataset_init(info.dataset, MTPFORMFLAG_None, 0);
  buffer_init(info.raw);
  buffer_set_tag(info.raw, tag_make("mtp"));
}

void mtppropertyinfo_free(mtppropertyinfo_t& info) {
  version_free(info.value_version);
  version_free(info.desc_version);
  mtpvalue_free(info.default_value);
  mtpvalue_free(info.current_value);
  mtpdataset_free(info.dataset);
  buffer_free(info.raw);
}

// Must come before a parse, which rejects a description whose code differs from property_code. The
// stored protocol is the one mtpproperty_protocol picks for the code, not necessarily the one
// passed in.
void mtppropertyinfo_set_code(mtppropertyinfo_t& info, u32 protocol, u32 code) {
  info.protocol = mtpproperty_protocol(protocol, code);
  info.property_code = code;
}

bool mtppropertyinfo_parse(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  // Cameras answer with the same description again and again: then nothing changed
  // and the stamps stay. Only a valid info may take this short cut: one whose
  // parse failed must not be reported good when the same bytes come back.
  if (info.is_valid && same_description(info.raw, buf, cursor)) {
    info.value_dirty = false;
    info.desc_dirty = false;
    return true;
  }
  u64 size = mtpbuffer_payload_size(buf);
  // The copy is taken before the fields are read, because reading moves the cursor and the start
  // of the description would be lost.
  if (cursor < size)
    buffer_set_bytes(info.raw, mtpbuffer_payload(buf) + cursor, size - cursor);
  else
    buffer_clear(info.raw);
  return mtppropertyinfo_read_fields(info, buf, cursor, mtppropertylayout_t{false, false, true});
}

// Clears the old contents first and sets is_valid only at the very end, so a failure at any point
// leaves the info invalid. Version stamps and dirty flags do not change on failure. The raw copy
// is not touched here; mtppropertyinfo_parse looks after it.
bool mtppropertyinfo_read_fields(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor,
                                 const mtppropertylayout_t& layout) {
  info.is_valid = false;
  info.code = PROPERTY_UNDEFINED;
  info.datatype = 0;
  info.getset = 0;
  info.formflag = 0;
  mtpvalue_free(info.default_value);
  mtpvalue_free(info.current_value);
  mtpdataset_free(info.dataset);

  if (!mtpbuffer_read_uint16(buf, cursor, info.code)) return propertyinfo_fail(info, "code");
  if (!mtpbuffer_read_uint16(buf, cursor, info.datatype)) return propertyinfo_fail(info, "datatype");
  if (!mtpbuffer_read_uint8(buf, cursor, info.getset)) return propertyinfo_fail(info, "getset");
  // Keeps the description of another property from being stored under this one.
  if (info.code != info.property_code) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Camera, "PTP propertyinfo code mismatch");
    return false;
  }
  u8 unused = 0;
  // Some layouts carry one more byte here. It is read only to move the cursor to the default
  // value.
  if (layout.byte_after_getset && !mtpbuffer_read_uint8(buf, cursor, unused))
    return propertyinfo_fail(info, "default_value");
  // mtpvalue_read gets no datatype argument, so both values must know their type before they are
  // read.
  mtpvalue_set_type(info.default_value, info.datatype);
  mtpvalue_set_type(info.current_value, info.datatype);
  if (!mtpvalue_read(info.default_value, buf, cursor)) return propertyinfo_fail(info, "default_value");
  if (!mtpvalue_read(info.current_value, buf, cursor)) return propertyinfo_fail(info, "current_value");
  if (!mtpbuffer_read_uint8(buf, cursor, info.formflag)) return propertyinfo_fail(info, "formflag");
  mtpdataset_init(info.dataset, info.formflag, info.datatype);
  if (!mtpdataset_parse(info.dataset, buf, cursor)) return propertyinfo_fail(info, "dataset");
  if (layout.second_enumeration && info.formflag == MTPFORMFLAG_Enumeration) {
    // The list that follows replaces the first: the values that can be set now.
    mtpvalue_clear(info.dataset.values);
    if (!mtpdataset_parse(info.dataset, buf, cursor)) return propertyinfo_fail(info, "dataset");
  }

  if (layout.expand_range) mtpvalue_expand_range(info.dataset);
  info.is_valid = true;
  info.value_dirty = false;
  info.desc_dirty = false;
  // Both stamps rise after every full parse, even if the new value equals the old one.
  version_increment(info.desc_version);
  version_increment(info.value_version);
  return true;
}

// Reads into a temporary of the current type, so a failed read leaves the current value as it was.
// The type comes from an earlier description, which must therefore have been parsed. Only a value
// that differs raises value_version; desc_version stays.
bool mtppropertyinfo_update_value(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  mtpvalue_t value;
  mtpvalue_init(value);
  mtpvalue_set_type(value, info.current_value.type);
  bool ok = mtpvalue_read(value, buf, cursor);
  if (ok) {
    info.value_dirty = false;
    if (mtpvalue_differs(value, info.current_value)) {
      mtpvalue_set(info.current_value, value);
      version_increment(info.value_version);
      // The info no longer equals the description it came from: the next
      // description must be parsed, even when it repeats the old one.
      buffer_clear(info.raw);
    }
  }
  // Reached on success and failure alike, as the temporary may own memory for text or arrays.
  mtpvalue_free(value);
  return ok;
}

// Marks everything as out of date and tells readers so through the stamps. The values, is_valid
// and raw stay, so if the camera then repeats the same description, the parse only clears the
// flags.
void mtppropertyinfo_invalidate(mtppropertyinfo_t& info) {
  info.value_dirty = true;
  info.desc_dirty = true;
  version_increment(info.desc_version);
  version_increment(info.value_version);
}

void mtppropertyinfo_dump(const mtppropertyinfo_t& info, string_t& text, u32 indent) {
  int in = int(indent);
  string_appendf(text, "\n%*sProperty:  %s", in, "", string_cstr(mtpproperty_name(info.protocol, info.property_code)));
  string_appendf(text, "\n%*sData type: %s", in, "", string_cstr(mtpdatatype_name(info.datatype)));
  string_appendf(text, "\n%*sGet/Set:   %u", in, "", u32(info.getset));
  string_appendf(text, "\n%*sDefault:   ", in, "");
  mtpvalue_to_str(info.default_value, text);
  string_appendf(text, "\n%*sCurrent:   ", in, "");
  mtpvalue_to_str(info.current_value, text);
  string_appendf(text, "\n%*sForm flag: %s", in, "", string_cstr(mtpformflag_name(info.formflag)));
  // The label is printed only when there is a form, since formflag 0 means that no set of allowed
  // values follows.
  if (info.formflag != 0) string_appendf(text, "\n%*sData set:  ", in, "");
  mtpdataset_to_str(info.dataset, text);
}

}  // namespace zu
