// Readers of message fields. Payloads are read with byte copies: a message may
// sit at any address.
#include <cmath>
#include <cstring>
#include <limits>

#include "core_msgprivate.h"

namespace zu {
namespace {

// Copies a scalar out of a node whose datatype and size both match. value is zeroed first, so a
// refused node leaves 0 rather than old contents. A base_offset of 0 means no payload; reading
// there would copy the node's own header.
template <class T>
bool read_scalar(const msgdata_t* node, u32 datatype, T& value) {
  value = T{};
  if (!node || node->datatype != datatype || node->num_bytes != sizeof(T) || node->base_offset == 0) return false;
  std::memcpy(&value, reinterpret_cast<const u8*>(node) + node->base_offset, sizeof(T));
  return true;
}

// A float to an integer type: truncated toward zero, saturated at the type's limits.
template <class T>
T float_to(f32 f) {
  // NaN compares false with both limits and would otherwise reach the cast, which is undefined for
  // it.
  if (std::isnan(f)) return 0;
  f64 d = std::trunc(f64(f));
  // The limits are compared as f64, where the largest s64 rounds up to 2^63, so the >= below
  // catches what the cast could not hold. For u32, -3.7 is truncated to -3 and gives 0, and 5e9
  // gives 4294967295.
  if (d <= f64(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= f64(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(d);
}

// The numeric value of the node cast to T; false for a non-numeric node.
template <class T>
bool to_number(const msgdata_t* node, T& value) {
  value = T{};
  if (!node) return false;
  // Each case reads at the width of the stored datatype and converts afterwards. Integers are
  // plainly cast and do not saturate as floats do: an S32 of -1 read as u32 gives 4294967295,
  // while an F32 of -1 gives 0.
  switch (node->datatype) {
    case MSGDATATYPE_S32: {
      s32 v;
      if (!read_scalar(node, MSGDATATYPE_S32, v)) return false;
      value = T(v);
      return true;
    }
    case MSGDATATYPE_U32: {
      u32 v;
      if (!read_scalar(node, MSGDATATYPE_U32, v)) return false;
      value = T(v);
      return true;
    }
    case MSGDATATYPE_S64: {
      s64 v;
      if (!read_scalar(node, MSGDATATYPE_S64, v)) return false;
      value = T(v);
      return true;
    }
    case MSGDATATYPE_U64: {
      u64 v;
      if (!read_scalar(node, MSGDATATYPE_U64, v)) return false;
      value = T(v);
      return true;
    }
    case MSGDATATYPE_F32: {
      f32 v;
      if (!read_scalar(node, MSGDATATYPE_F32, v)) return false;
      // float_to suits integer targets only: for a floating type, numeric_limits min is the
      // smallest positive normal value, so negative numbers would come out wrong.
      if constexpr (std::is_floating_point_v<T>)
        value = T(v);
      else
        value = float_to<T>(v);
      return true;
    }
    // Bool lands here too; a flag is not turned into a number.
    default: return false;
  }
}

// The typed readers report a node of another datatype or size, then refuse it.
#define ZU_MSGDATA_AS(fn, T, dt, type_text, size_text)                        \
  bool fn(const msgdata_t* obj, T& value) {                                   \
    value = T{};                                                              \
    if (!zu_ASSERT_TEXT(obj != nullptr, "obj != nullptr")) return false;      \
    bool ok = zu_ASSERT_TEXT(obj->datatype == dt, type_text);                 \
    ok = zu_ASSERT_TEXT(obj->num_bytes == sizeof(T), size_text) && ok;        \
    return ok && read_scalar(obj, dt, value);                                 \
  }

// Read as a byte, because using a bool object that holds anything but 0 or 1 is undefined. In the
// macro the size assertion stands left of && ok, so a node wrong in both ways gets both reports.
ZU_MSGDATA_AS(as_bool_byte, u8, MSGDATATYPE_Bool, "msgdata_type(obj) == MSGDATATYPE_Bool",
              "msgdata_num_bytes(obj) == sizeof(uint8_t)")

// Finds the child for a lookup reader and moves the cursor onto it; with a datatype
// given, only a child of that datatype counts (the cursor stays otherwise).
const msgdata_t* lookup(const msgdata_t* container, const msgdata_t** cursor, u16 id, s32 datatype = -1) {
  // Without a cursor the search starts at the first child. Without a datatype the cursor moves as
  // soon as the id is found, even if the caller then fails to convert the value.
  const msgdata_t* found = msgdata_find(container, cursor ? *cursor : nullptr, id);
  if (!found) return nullptr;
  if (datatype >= 0 && found->datatype != u32(datatype)) return nullptr;
  if (cursor) *cursor = found;
  return found;
}

}  // namespace

u32 msgdata_type(const msgdata_t* node) {
  if (!zu_ASSERT_TEXT(node != nullptr, "obj != nullptr")) return MSGDATATYPE_Unknown;
  return node->datatype;
}

u16 msgdata_field(const msgdata_t* node) {
  if (!zu_ASSERT_TEXT(node != nullptr, "obj != nullptr")) return 0;
  return node->field;
}

u32 msgdata_num_bytes(const msgdata_t* node) {
  if (!zu_ASSERT_TEXT(node != nullptr, "obj != nullptr")) return 0;
  return node->num_bytes;
}

// Accepts null without a report, unlike the three readers above. A null result also stands for a
// node that has no payload.
const void* msgdata_payload(const msgdata_t* node) {
  if (!node || node->base_offset == 0) return nullptr;
  return reinterpret_cast<const u8*>(node) + node->base_offset;
}

// A null prev asks for the first child, found from the container's base_offset; later ones are
// found from prev's own next_offset. Offsets are followed without comparing them with the
// message's size, so the tree has to pass msgdata_validate before it is walked.
const msgdata_t* msgdata_next(const msgdata_t* obj, const msgdata_t* prev) {
  if (!obj) return nullptr;
  if (!zu_ASSERT_TEXT(msgdata_type(obj) == MSGDATATYPE_Object || msgdata_type(obj) == MSGDATATYPE_Array,
                      "msgdata_type(obj) == MSGDATATYPE_Object || msgdata_type(obj) == MSGDATATYPE_Array"))
    return nullptr;
  if (!prev) {
    if (obj->base_offset == 0) return nullptr;
    if (!zu_ASSERT_TEXT(msgdata_num_bytes(obj) >= sizeof(msgdata_t), "msgdata_num_bytes(obj) >= sizeof(msgdata_t)"))
      return nullptr;
    return msgdata_at(obj, obj->base_offset);
  }
  if (prev->next_offset == 0) return nullptr;
  return msgdata_at(prev, prev->next_offset);
}

// Searches the children behind the cursor first, then wraps round to those before it, so fields
// read in message order take about one step each. With ids 1, 2, 3 and the cursor on 2, id 3 is
// found at once and id 1 after passing 3. The cursor's own node is tested in neither pass.
const msgdata_t* msgdata_find(const msgdata_t* container, const msgdata_t* cursor, u16 id) {
  if (!container) return nullptr;
  const msgdata_t* first = msgdata_next(container, nullptr);
  // The cursor must be a child of this container, since its next_offset is followed from here.
  for (const msgdata_t* c = cursor ? msgdata_next(container, cursor) : first; c; c = msgdata_next(container, c))
    if (c->field == id) return c;
  if (!cursor) return nullptr;
  for (const msgdata_t* c = first; c && c != cursor; c = msgdata_next(container, c))
    if (c->field == id) return c;
  return nullptr;
}

// Any nonzero byte counts as true; a refused node leaves the byte at 0 and so gives false.
bool msgdata_as_bool(const msgdata_t* node, bool& value) {
  u8 b = 0;
  bool ok = as_bool_byte(node, b);
  value = b != 0;
  return ok;
}

// These convert nothing: an S32 node asked for as u32 is refused here, while msgdata_to_u32 would
// take it.
ZU_MSGDATA_AS(msgdata_as_s32, s32, MSGDATATYPE_S32, "msgdata_type(obj) == MSGDATATYPE_S32",
              "msgdata_num_bytes(obj) == sizeof(int32_t)")
ZU_MSGDATA_AS(msgdata_as_u32, u32, MSGDATATYPE_U32, "msgdata_type(obj) == MSGDATATYPE_U32",
              "msgdata_num_bytes(obj) == sizeof(uint32_t)")
ZU_MSGDATA_AS(msgdata_as_f32, f32, MSGDATATYPE_F32, "msgdata_type(obj) == MSGDATATYPE_F32",
              "msgdata_num_bytes(obj) == sizeof(float)")
ZU_MSGDATA_AS(msgdata_as_s64, s64, MSGDATATYPE_S64, "msgdata_type(obj) == MSGDATATYPE_S64",
              "msgdata_num_bytes(obj) == sizeof(int64_t)")
ZU_MSGDATA_AS(msgdata_as_u64, u64, MSGDATATYPE_U64, "msgdata_type(obj) == MSGDATATYPE_U64",
              "msgdata_num_bytes(obj) == sizeof(uint64_t)")

#undef ZU_MSGDATA_AS

bool msgdata_as_str(const msgdata_t* node, string_t& value) {
  // Cleared before the checks, so a refused node leaves an empty string and not the previous text.
  string_clear(value);
  if (!zu_ASSERT_TEXT(node != nullptr, "obj != nullptr")) return false;
  if (!zu_ASSERT_TEXT(msgdata_type(node) == MSGDATATYPE_Str, "msgdata_type(obj) == MSGDATATYPE_Str")) return false;
  if (!zu_ASSERT_TEXT(msgdata_num_bytes(node) > 0, "msgdata_num_bytes(obj) > 0")) return false;
  const char* text = static_cast<const char*>(msgdata_payload(node));
  if (!text) return false;
  // num_bytes counts the closing NUL and the length does not: 4 bytes hold a text of 3. The check
  // for num_bytes > 0 above keeps the subtraction from wrapping.
  string_set_const_n(value, text, node->num_bytes - 1);
  return true;
}

bool msgdata_as_astr(const msgdata_t* node, stringarray_t& value) {
  stringarray_clear(value);
  if (!zu_ASSERT_TEXT(node != nullptr, "obj != nullptr")) return false;
  if (!zu_ASSERT_TEXT(msgdata_type(node) == MSGDATATYPE_AStr, "msgdata_type(obj) == MSGDATATYPE_AStr")) return false;
  const void* payload = msgdata_payload(node);
  // A list without a payload is an empty list and still a success.
  if (payload) stringarray_set_packed(value, payload, node->num_bytes);
  return true;
}

// Does not look at the datatype; msgdata_get_raw is the one that insists on Raw. Only a null node
// fails, while a node without a payload gives an empty buffer and true.
bool msgdata_as_raw(const msgdata_t* node, buffer_t& value) {
  const void* payload = msgdata_payload(node);
  if (payload)
    buffer_set_const(value, payload, node->num_bytes);
  else
    buffer_clear(value);
  return node != nullptr;
}

bool msgdata_to_s32(const msgdata_t* node, s32& value) { return to_number(node, value); }
bool msgdata_to_u32(const msgdata_t* node, u32& value) { return to_number(node, value); }
bool msgdata_to_f32(const msgdata_t* node, f32& value) { return to_number(node, value); }
bool msgdata_to_s64(const msgdata_t* node, s64& value) { return to_number(node, value); }
bool msgdata_to_u64(const msgdata_t* node, u64& value) { return to_number(node, value); }

// Refuses a node of another datatype without a report, where msgdata_as_bool reports it.
bool msgdata_to_bool(const msgdata_t* node, bool& value) {
  u8 b = 0;
  bool ok = read_scalar(node, MSGDATATYPE_Bool, b);
  value = b != 0;
  return ok;
}

// A missing id and a node that is no number both give false and 0, so only the result tells them
// from a stored 0. The stored datatype may differ from s32, as msgdata_to_s32 converts.
bool msgdata_get_s32(const msgdata_t* c, const msgdata_t** cursor, u16 id, s32& value) {
  value = 0;
  const msgdata_t* n = lookup(c, cursor, id);
  return n && msgdata_to_s32(n, value);
}

bool msgdata_get_u32(const msgdata_t* c, const msgdata_t** cursor, u16 id, u32& value) {
  value = 0;
  const msgdata_t* n = lookup(c, cursor, id);
  return n && msgdata_to_u32(n, value);
}

bool msgdata_get_f32(const msgdata_t* c, const msgdata_t** cursor, u16 id, f32& value) {
  value = 0;
  const msgdata_t* n = lookup(c, cursor, id);
  return n && msgdata_to_f32(n, value);
}

bool msgdata_get_s64(const msgdata_t* c, const msgdata_t** cursor, u16 id, s64& value) {
  value = 0;
  const msgdata_t* n = lookup(c, cursor, id);
  return n && msgdata_to_s64(n, value);
}

bool msgdata_get_u64(const msgdata_t* c, const msgdata_t** cursor, u16 id, u64& value) {
  value = 0;
  const msgdata_t* n = lookup(c, cursor, id);
  return n && msgdata_to_u64(n, value);
}

bool msgdata_get_bool(const msgdata_t* c, const msgdata_t** cursor, u16 id, bool& value) {
  value = false;
  // No datatype is passed, so the cursor moves onto a child with this id even if it is not a Bool
  // and the read then fails.
  const msgdata_t* n = lookup(c, cursor, id);
  return n && msgdata_to_bool(n, value);
}

// A child of another datatype counts as missing and leaves the cursor where it was, so
// msgdata_as_str gets no wrong datatype to report.
bool msgdata_get_str(const msgdata_t* c, const msgdata_t** cursor, u16 id, string_t& value) {
  const msgdata_t* n = lookup(c, cursor, id, MSGDATATYPE_Str);
  if (!n) {
    string_clear(value);
    return false;
  }
  return msgdata_as_str(n, value);
}

bool msgdata_get_astr(const msgdata_t* c, const msgdata_t** cursor, u16 id, stringarray_t& value) {
  const msgdata_t* n = lookup(c, cursor, id, MSGDATATYPE_AStr);
  if (!n) {
    stringarray_clear(value);
    return false;
  }
  return msgdata_as_astr(n, value);
}

bool msgdata_get_raw(const msgdata_t* c, const msgdata_t** cursor, u16 id, buffer_t& value) {
  const msgdata_t* n = lookup(c, cursor, id, MSGDATATYPE_Raw);
  if (!n) {
    buffer_clear(value);
    return false;
  }
  return msgdata_as_raw(n, value);
}

// A failed lookup clears value instead of leaving its old text, and view is freed on both paths.
bool msgdata_copy_str(const msgdata_t* c, const msgdata_t** cursor, u16 id, string_t& value) {
  string_t view;
  string_init(view);
  bool ok = msgdata_get_str(c, cursor, id, view);
  if (ok)
    string_set_n(value, string_cstr(view), string_length(view));
  else
    string_clear(value);
  string_free(view);
  return ok;
}

bool msgdata_copy_astr(const msgdata_t* c, const msgdata_t** cursor, u16 id, stringarray_t& value) {
  stringarray_t view;
  stringarray_init(view);
  // A failed stringarray_set fails the whole call, and value is then cleared just as for a missing
  // field.
  bool ok = msgdata_get_astr(c, cursor, id, view) && stringarray_set(value, view);
  if (!ok) stringarray_clear(value);
  stringarray_free(view);
  return ok;
}

bool msgdata_copy_raw(const msgdata_t* c, const msgdata_t** cursor, u16 id, buffer_t& value) {
  buffer_t view;
  buffer_init(view);
  bool ok = msgdata_get_raw(c, cursor, id, view);
  if (ok)
    buffer_set_bytes(value, view.data, view.num_bytes);
  else
    buffer_clear(value);
  buffer_free(view);
  return ok;
}

// changed is set but not reset here, so one flag can gather several updates if the caller clears
// it first. The result says whether the field could be read, not whether it differed: a stored
// true with target already true returns true and leaves changed alone.
bool msgdata_update_bool(const msgdata_t* c, const msgdata_t** cursor, u16 id, bool& changed, bool& target) {
  bool v = false;
  if (!msgdata_get_bool(c, cursor, id, v)) return false;
  if (v != target) {
    target = v;
    changed = true;
  }
  return true;
}

bool msgdata_update_u32(const msgdata_t* c, const msgdata_t** cursor, u16 id, bool& changed, u32& target) {
  u32 v = 0;
  // The read goes into v, because msgdata_get_u32 zeroes its output on failure; target keeps its
  // old value then.
  if (!msgdata_get_u32(c, cursor, id, v)) return false;
  if (v != target) {
    target = v;
    changed = true;
  }
  return true;
}

bool msgdata_update_str(const msgdata_t* c, const msgdata_t** cursor, u16 id, bool& changed, string_t& target) {
  string_t view;
  string_init(view);
  bool ok = msgdata_get_str(c, cursor, id, view);
  // Unlike msgdata_copy_str, a missing field leaves target as it was, and an equal text is not
  // written again.
  if (ok && string_ne(view, target)) {
    string_set_n(target, string_cstr(view), string_length(view));
    changed = true;
  }
  string_free(view);
  return ok;
}

}  // namespace zu
