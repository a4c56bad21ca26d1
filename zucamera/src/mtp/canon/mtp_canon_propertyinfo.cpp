// Property infos of a Canon body, built from its event stream: the type and form
// each code implies, the choice lists and values the camera reports, and the
// fix-ups that make the choices agree with the current value.
#include "zu/core/core_context.h"
#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

u32 type_of(u32 code) {
  if (mtpcanon_is_imageformat(code)) return MTPDATATYPE_UINT64;
  if (code == MTPPROP_CanonSerialNumber) return MTPDATATYPE_STR;
  return MTPDATATYPE_UINT32;
}

u32 form_of(u32 code) { return code == MTPPROP_CanonSerialNumber ? MTPFORMFLAG_None : MTPFORMFLAG_Enumeration; }

// Narrows v to the element type of the array; a value whose type is not one of these integer
// arrays is left alone and gives false.
bool append_scalar(mtpvalue_t& array, u64 v) {
  switch (array.type) {
    case MTPDATATYPE_AINT8: return array_append(array.aint8, s8(v));
    case MTPDATATYPE_AUINT8: return array_append(array.auint8, u8(v));
    case MTPDATATYPE_AINT16: return array_append(array.aint16, s16(v));
    case MTPDATATYPE_AUINT16: return array_append(array.auint16, u16(v));
    case MTPDATATYPE_AINT32: return array_append(array.aint32, s32(v));
    case MTPDATATYPE_AUINT32: return array_append(array.auint32, u32(v));
    case MTPDATATYPE_AINT64: return array_append(array.aint64, s64(v));
    case MTPDATATYPE_AUINT64: return array_append(array.auint64, v);
    default: return false;
  }
}

void clear_choices(mtppropertyinfo_t& info) { mtpvalue_clear(info.dataset.values); }

void description_changed(mtppropertyinfo_t& info) {
  info.desc_dirty = true;
  version_advance(info.desc_version);
}

// A cursor at or past the end gives 0 instead of wrapping round to a huge unsigned count.
u64 bytes_left(const mtpbuffer_t& buf, u64 cursor) {
  u64 size = mtpbuffer_payload_size(buf);
  return cursor < size ? size - cursor : 0;
}

// Replaces the choice list with the one at the cursor. The old list is dropped only once the count
// has been read, so a buffer that ends before it leaves the list intact.
bool read_choices(mtpdevice_t& obj, mtppropertyinfo_t& info, u32 code, const mtpbuffer_t& buf, u64& cursor) {
  u32 count = 0;
  if (!mtpbuffer_read_uint32(buf, cursor, count)) return false;
  clear_choices(info);
  if (mtpcanon_is_imageformat(code)) {
    mtpvalue_t v;
    mtpvalue_init(v);
    // Each value takes at least its 4-byte part count: the walk ends with the data.
    u32 n = 0;
    // Image formats vary in length, so the count cannot be checked by division as below; the walk
    // stops at the first value that fails to read. A short list is logged and still accepted.
    for (; n < count && mtpcanon_read_imageformat(buf, cursor, v); ++n) append_scalar(info.dataset.values, v.scalar);
    mtpvalue_free(v);
    if (n < count) mtpdevice_log(obj, LOGLEVEL_Error, "Canon choice count mismatch: %u (read %u)", count, n);
    return true;
  }
  u64 width = mtpdatatype_width(info.datatype);
  // With 10 bytes left and 4-byte items, 2 fit, so a count of 5 is logged and cut to 2. A width of
  // 0 fits nothing, which also avoids the division by zero.
  u64 fit = width ? bytes_left(buf, cursor) / width : 0;
  if (count > fit) {
    mtpdevice_log(obj, LOGLEVEL_Error, "Canon choice count mismatch: %u (expected <= %llu)", count,
                  (unsigned long long)fit);
    count = u32(fit);
  }
  return mtpvalue_read_items(info.dataset.values, buf, cursor, count);
}

// The result sits behind a table of variable length: a 4-byte head, eight 16-bit words, then
// words[2] records of 8 bytes. With words[2] at 9, 72 bytes are skipped and the result is read 92
// bytes from the start.
bool read_focusinfo(const mtpbuffer_t& buf, u64& cursor, u16& result) {
  u32 head = 0;
  u16 words[8] = {};
  if (!mtpbuffer_read_uint32(buf, cursor, head)) return false;
  for (u16& w : words)
    if (!mtpbuffer_read_uint16(buf, cursor, w)) return false;
  u64 skip = u64(words[2]) * 8;
  // Checked before the cursor moves, so the skip cannot carry it past the payload.
  if (skip > bytes_left(buf, cursor)) return false;
  cursor += skip;
  return mtpbuffer_read_uint16(buf, cursor, result);
}

}  // namespace

// Fails when no zero byte lies in the rest of the payload, and then leaves cursor and out
// unchanged.
bool mtpbuffer_read_cstr(const mtpbuffer_t& buf, u64& cursor, string_t& out) {
  u64 left = bytes_left(buf, cursor);
  if (left == 0) return false;
  const u8* p = mtpbuffer_payload(buf) + cursor;
  for (u64 i = 0; i < left; ++i) {
    if (p[i] == 0) {
      string_set_n(out, p, i);
      cursor += i;
      return true;
    }
  }
  return false;
}

// A value already in the list counts as success and is not added twice, so repeated fix-ups do not
// grow the list.
bool mtppropertyinfo_add_choice(mtppropertyinfo_t& info, u32 value) {
  const mtpvalue_t& values = info.dataset.values;
  for (u64 i = 0; i < mtpvalue_size(values); ++i)
    if (u64(mtpvalue_element_to_int64(values, i)) == value) return true;
  return append_scalar(info.dataset.values, value);
}

// Runs after a new description and after a new value, since either can put the two at odds.
// Code-specific choices come first, because the size and membership tests below decide getset from
// the finished list.
void mtpcanon_fix_enumeration(mtppropertyinfo_t& info) {
  if (info.formflag != MTPFORMFLAG_Enumeration) return;
  switch (info.property_code) {
    case MTPPROP_CanonFocusMode: mtppropertyinfo_add_choice(info, 3); break;
    case MTPPROP_CanonCaptureDestination:
      for (u32 v : {2u, 4u, 6u}) mtppropertyinfo_add_choice(info, v);
      break;
    case MTPPROP_CanonMirrorLockupState:
      // Mirror lock-up "2" is a state the camera reports, not one it can be set to.
      description_changed(info);
      clear_choices(info);
      if (mtpvalue_to_uint(info.current_value) == 2) {
        info.getset = 0;
        append_scalar(info.dataset.values, 2);
      } else {
        info.getset = 1;
        append_scalar(info.dataset.values, 0);
        append_scalar(info.dataset.values, 1);
      }
      break;
    default: break;
  }
  mtpvalue_t& values = info.dataset.values;
  u64 current = info.current_value.scalar;
  // Fewer than two choices leave nothing to pick, so the list becomes just the current value and
  // the property read-only, even if the single entry was a different value.
  if (mtpvalue_size(values) < 2) {
    description_changed(info);
    clear_choices(info);
    append_scalar(values, current);
    info.getset = 0;
    return;
  }
  if (mtpvalue_contains(values, info.current_value)) {
    info.getset = 1;
    return;
  }
  // The camera can report a current value outside its own list; adding it lets the current value
  // be found among the choices.
  append_scalar(values, current);
  info.getset = mtpvalue_size(values) > 1 ? 1 : 0;
}

// Sets up type and form from the code, reads the choices, then runs the fix-up. The caller must
// have set info.property_code to the same code. A null buf reads no choices and keeps those
// already held unless the type changed.
bool mtpcanon_parse_propertyinfo(mtpdevice_t& obj, mtppropertyinfo_t& info, u32 code, const mtpbuffer_t* buf,
                                 u64& cursor) {
  u32 type = type_of(code);
  u32 form = form_of(code);
  bool type_changed = false;
  // Reset only for a new or retyped info, so a repeated description does not lose the current
  // value.
  if (!info.is_valid || info.datatype != type) {
    mtpvalue_set_type(info.default_value, type);
    mtpvalue_set_type(info.current_value, type);
    mtpdataset_free(info.dataset);
    mtpdataset_init(info.dataset, form, type);
    type_changed = true;
  }
  if (info.property_code != code) {
    mtpdevice_log(obj, LOGLEVEL_Error, "PTP propertyinfo code mismatch");
    return false;
  }
  info.is_valid = true;
  info.value_dirty = true;
  info.desc_dirty = true;
  info.code = u16(code);
  info.datatype = u16(type);
  // Read-only until mtpcanon_fix_enumeration finds at least two choices; the serial number has no
  // enumeration form and stays at 0.
  info.getset = 0;
  info.formflag = u8(form);
  version_advance(info.value_version);
  version_advance(info.desc_version);
  // What the description was parsed from no longer stands for this info.
  buffer_clear(info.raw);
  if (buf && form == MTPFORMFLAG_Enumeration && !read_choices(obj, info, code, *buf, cursor)) return false;
  // A freshly typed info has no reported value yet, so the first choice stands in; otherwise the
  // fix-up would work from the blank one.
  if (type_changed && mtpvalue_size(info.dataset.values) > 0)
    mtpvalue_element(info.current_value, info.dataset.values, 0);
  if (code == MTPPROP_CanonCaptureDestination) {
    // Kept before the fix-up adds its choices: the Storage binding must know which
    // destinations the camera can really take, to emulate "Disk" where it cannot.
    u32& offered = obj.canon.offered_destinations;
    offered = 0;
    for (u64 i = 0; i < mtpvalue_size(info.dataset.values); ++i) {
      const s64 v = mtpvalue_element_to_int64(info.dataset.values, i);
      // One bit per destination: choices 2 and 4 give 0x14. The range test keeps the shift within
      // the 32 bits of the mask.
      if (v >= 0 && v < 32) offered |= 1u << v;
    }
  }
  mtpcanon_fix_enumeration(info);
  return true;
}

// Walks the groups and items only to find the mirror lock-up item; the other values are skipped.
// The total and group sizes are read to pass over them and do not steer the walk.
bool mtpcanon_parse_customfuncex(mtpdevice_t& obj, const mtpbuffer_t& buf, u64& cursor) {
  u32 total = 0, groups = 0;
  if (!mtpbuffer_read_uint32(buf, cursor, total) || !mtpbuffer_read_uint32(buf, cursor, groups)) return false;
  // Every group and item reads its header first, so the counts cannot outrun the data.
  for (u32 g = 0; g < groups; ++g) {
    u32 group_id = 0, group_size = 0, items = 0;
    if (!mtpbuffer_read_uint32(buf, cursor, group_id) || !mtpbuffer_read_uint32(buf, cursor, group_size) ||
        !mtpbuffer_read_uint32(buf, cursor, items))
      return false;
    for (u32 i = 0; i < items; ++i) {
      u32 item_id = 0, num_values = 0;
      if (!mtpbuffer_read_uint32(buf, cursor, item_id) || !mtpbuffer_read_uint32(buf, cursor, num_values))
        return false;
      // Widened before multiplying: in 32 bits, 0x40000000 values times 4 would wrap to 0 and pass
      // the test.
      if (u64(num_values) * 4 > bytes_left(buf, cursor)) return false;
      cursor += u64(num_values) * 4;
      if (item_id == MTPCANON_MirrorLockupItem) {
        // The group is kept along with the item, as it is known only during this walk. If the item
        // does not appear, both fields keep their earlier values.
        obj.canon.mirrorlockup_group = s32(group_id);
        obj.canon.mirrorlockup_item = s32(item_id);
      }
    }
  }
  return true;
}

// Picks the reader by the code's wire form and marks the value changed only if it succeeded.
// CustomFuncEx fills obj.canon and leaves info.current_value alone.
bool mtpcanon_parse_value(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  u32 code = info.property_code;
  bool ok;
  if (mtpcanon_is_imageformat(code)) {
    ok = mtpcanon_read_imageformat(buf, cursor, info.current_value);
  } else if (code == MTPPROP_CanonCustomFuncEx) {
    ok = mtpcanon_parse_customfuncex(obj, buf, cursor);
  } else if (code == MTPPROP_CanonSerialNumber) {
    string_t* text = string_push_temp();
    ok = text && mtpbuffer_read_cstr(buf, cursor, *text);
    if (ok) mtpvalue_set_str(info.current_value, *text);
    // Popped whether or not the read worked, so each successful push is balanced.
    if (text) string_pop_temp();
  } else if (code == MTPPROP_CanonFocusInfoEx) {
    u16 result = 0;
    ok = read_focusinfo(buf, cursor, result);
    if (ok) mtpvalue_set_int(info.current_value, info.datatype, result);
  } else {
    ok = mtppropertyinfo_update_value(info, buf, cursor);
  }
  if (ok) {
    info.value_dirty = true;
    version_advance(info.value_version);
  }
  // Also runs after a failed read, then working from whatever current value info holds.
  mtpcanon_fix_enumeration(info);
  return ok;
}

}  // namespace zu
