/*
 * Holds one PTP value of a type known only at run time, and converts it to and from numbers, text
 * and the bytes of a PTP buffer. The type field selects which member is live, so it is set before
 * anything is read, and changing it releases the old contents. Integers sit in one 64-bit scalar
 * as zero-extended raw bits; the sign is applied only when a number is taken out. Datasets build
 * on this: initialised with a form and a type, they are parsed into limits or a list, and a range
 * can then be expanded into the same kind of list.
 */
#include "zu/mtp/mtp_value.h"

#include <cstring>
#include <type_traits>

#include "zu/core/core_log.h"
#include "zu/mtp/mtp_names.h"

namespace zu {
namespace {

// Signed and unsigned integer codes alternate, the signed ones being odd. Arrays are judged by
// their element type.
bool is_signed_type(u32 type) { return (mtpdatatype_from_array(type) & 1) != 0; }

// Types whose values this program stores: the integers, their arrays, ASTR and STR.
bool has_storage(u32 type) {
  if (mtpdatatype_is_integer(type) || type == MTPDATATYPE_STR) return true;
  return type == MTPDATATYPE_ASTR ||
         (mtpdatatype_is_array(type) && mtpdatatype_is_integer(mtpdatatype_from_array(type)));
}

bool is_integer_array(u32 type) {
  return mtpdatatype_is_array(type) && mtpdatatype_is_integer(mtpdatatype_from_array(type));
}

// A shift by 64 would be undefined, hence the separate case for 8 bytes. Width 2 gives 0xFFFF, and
// width 0 gives 0.
u64 width_mask(u32 width) { return width >= 8 ? ~u64(0) : (u64(1) << (8 * width)) - 1; }

// The number held in `raw` (zero-extended from `width` bytes), sign-extended when
// the type is signed.
s64 extend(u64 raw, u32 type) {
  // For an array type this is the element width, so callers can pass the array's own type along
  // with one element.
  u32 width = mtpdatatype_width(type);
  raw &= width_mask(width);
  if (!is_signed_type(type) || width >= 8) return s64(raw);
  // Flipping the sign bit and subtracting it extends the sign without a branch. For INT8, 0xFE
  // becomes 0x7E, and minus 0x80 that is -2; 0x05 becomes 0x85 and then 5 again. The type must be
  // an integer, as a width of 0 has no sign bit to shift to.
  u64 sign = u64(1) << (8 * width - 1);
  return s64((raw ^ sign) - sign);
}

// Element `index` as raw bits zero-extended from the element width; 0 when absent.
u64 element_raw(const mtpvalue_t& array, u64 index) {
  u64 raw = 0;
  mtpvalue_visit_array(array, [&](const auto& a) {
    const auto* e = array_get(a, index);
    // Widening a negative element fills the upper bits with ones, and the mask removes them: an
    // INT8 of -2 turns into 0xFE, the same form a scalar is stored in.
    if (e) raw = u64(*e) & width_mask(sizeof(*e));
  });
  return raw;
}

// Appends to the text, with the separator after the number. The number must already be extended
// for its type.
void append_number(string_t& text, s64 number, u32 type, const char* separator) {
  u32 width = mtpdatatype_width(type);
  if (width == 8) {
    if (is_signed_type(type))
      string_appendf(text, "%lld%s", (long long)number, separator);
    else
      string_appendf(text, "%llu%s", (unsigned long long)number, separator);
  } else {
    // One 32-bit format serves widths 1, 2 and 4, because the number has been extended and fits.
    if (is_signed_type(type))
      string_appendf(text, "%d%s", s32(number), separator);
    else
      string_appendf(text, "%u%s", u32(number), separator);
  }
}

// Fills the list with minimum, minimum + step and so on while the maximum is not passed. Limits 0
// to 10 with step 4 give 0, 4 and 8. The minimum goes in before any comparison, so the list has at
// least that entry unless the append fails.
template <class T>
void expand(const mtpdataset_t& dataset, array_t<T>& values) {
  using U = std::make_unsigned_t<T>;
  // The scalars hold raw bits, so the cast to T brings back the sign: 0xFE read as a signed byte
  // is -2.
  const T min = T(dataset.min_value.scalar);
  const T max = T(dataset.max_value.scalar);
  const T step = T(dataset.step.scalar);
  array_clear(values);
  T v = min;
  for (;;) {
    if (!array_append(values, v)) return;
    // Stepping in the type's own width: a wrap-around lands at or below the minimum.
    v = T(U(U(v) + U(step)));
    // A step of 0 leaves v equal to the minimum and ends here with a single value, where a test
    // against the maximum alone would keep going.
    if (v > max || v <= min) return;
    // Bounds the list when a device reports a huge range or a tiny step. Since the test follows
    // the append, up to MTP_RANGE_MAX_STEPS + 1 values are kept: that many steps plus the starting
    // value.
    if (array_size(values) > MTP_RANGE_MAX_STEPS) return;
  }
}

}  // namespace

// Gives the element width for arrays and 0 for strings and unknown types. Several callers use the
// 0 as a sign that the type is no integer.
u32 mtpdatatype_width(u32 type) {
  static constexpr u32 widths[] = {1, 1, 2, 2, 4, 4, 8, 8};
  u32 base = mtpdatatype_is_array(type) ? mtpdatatype_from_array(type) : type;
  // Integer codes start at 1, so code 4 reads widths[3], which is 2 bytes. The integer test keeps
  // the index inside the table.
  return mtpdatatype_is_integer(base) ? widths[base - 1] : 0;
}

// Overwrites without releasing anything, so use it on fresh storage or after the contents have
// been freed.
void mtpvalue_init(mtpvalue_t& value) { std::memset(static_cast<void*>(&value), 0, sizeof(value)); }

// The value must have been initialised, because its current type decides what is freed. When the
// type is unchanged the contents stay, so callers wanting an empty value must clear it as well.
void mtpvalue_set_type(mtpvalue_t& value, u32 type) {
  if (value.type == type) return;
  mtpvalue_free(value);
  value.type = type;
  // The visitor goes by value.type, which is why the new type is stored first.
  if (mtpvalue_visit_array(value, [](auto& a) { array_init(a); })) return;
  if (type == MTPDATATYPE_ASTR)
    stringarray_init(value.astr);
  else if (type == MTPDATATYPE_STR)
    string_init(value.str);
}

// Empties the contents but keeps the type, so the value is ready for another read of the same
// kind.
void mtpvalue_clear(mtpvalue_t& value) {
  if (mtpvalue_visit_array(value, [](auto& a) { array_clear(a); })) return;
  if (value.type == MTPDATATYPE_ASTR)
    stringarray_clear(value.astr);
  else if (value.type == MTPDATATYPE_STR)
    string_clear(value.str);
  else if (mtpdatatype_is_integer(value.type))
    value.scalar = 0;
}

void mtpvalue_free(mtpvalue_t& value) {
  if (!mtpvalue_visit_array(value, [](auto& a) { array_free(a); })) {
    if (value.type == MTPDATATYPE_ASTR)
      stringarray_free(value.astr);
    else if (value.type == MTPDATATYPE_STR)
      string_free(value.str);
  }
  // Zeroing resets the type too, so a later set_type finds no old contents to release.
  mtpvalue_init(value);
}

void mtpvalue_set(mtpvalue_t& value, const mtpvalue_t& source) {
  if (&value == &source) return;
  // Once the types agree, the matching member of the target is initialised and can be assigned
  // below.
  mtpvalue_set_type(value, source.type);
  switch (source.type) {
    case MTPDATATYPE_AINT8: array_set(value.aint8, source.aint8); break;
    case MTPDATATYPE_AUINT8: array_set(value.auint8, source.auint8); break;
    case MTPDATATYPE_AINT16: array_set(value.aint16, source.aint16); break;
    case MTPDATATYPE_AUINT16: array_set(value.auint16, source.auint16); break;
    case MTPDATATYPE_AINT32: array_set(value.aint32, source.aint32); break;
    case MTPDATATYPE_AUINT32: array_set(value.auint32, source.auint32); break;
    case MTPDATATYPE_AINT64: array_set(value.aint64, source.aint64); break;
    case MTPDATATYPE_AUINT64: array_set(value.auint64, source.auint64); break;
    case MTPDATATYPE_ASTR: stringarray_set(value.astr, source.astr); break;
    case MTPDATATYPE_STR: string_set(value.str, source.str); break;
    default:
      // A type without storage here passes on its type code only.
      if (mtpdatatype_is_integer(source.type)) value.scalar = source.scalar;
      break;
  }
}

void mtpvalue_set_int(mtpvalue_t& value, u32 type, s64 number) {
  // A type that is no integer leaves the value untouched.
  if (!zu_ASSERT(mtpdatatype_is_integer(type))) return;
  mtpvalue_set_type(value, type);
  // Cutting to the type's width gives the form that mtpvalue_read stores: -1 as INT16 becomes
  // 0xFFFF, not 64 one bits.
  value.scalar = u64(number) & width_mask(mtpdatatype_width(type));
}

// The text must not belong to a value that holds another type, such as an entry of its own string
// list, because changing the type frees that list before the copy.
void mtpvalue_set_str(mtpvalue_t& value, const string_t& text) {
  mtpvalue_set_type(value, MTPDATATYPE_STR);
  string_set(value.str, text);
}

bool mtpvalue_differs(const mtpvalue_t& a, const mtpvalue_t& b) {
  // A type without storage cannot be compared, so it is reported as different even from itself.
  if (a.type != b.type || !has_storage(a.type)) return true;
  if (mtpdatatype_is_integer(a.type)) {
    u64 mask = width_mask(mtpdatatype_width(a.type));
    return (a.scalar & mask) != (b.scalar & mask);
  }
  switch (a.type) {
    case MTPDATATYPE_AINT8: return array_ne(a.aint8, b.aint8);
    case MTPDATATYPE_AUINT8: return array_ne(a.auint8, b.auint8);
    case MTPDATATYPE_AINT16: return array_ne(a.aint16, b.aint16);
    case MTPDATATYPE_AUINT16: return array_ne(a.auint16, b.auint16);
    case MTPDATATYPE_AINT32: return array_ne(a.aint32, b.aint32);
    case MTPDATATYPE_AUINT32: return array_ne(a.auint32, b.auint32);
    case MTPDATATYPE_AINT64: return array_ne(a.aint64, b.aint64);
    case MTPDATATYPE_AUINT64: return array_ne(a.auint64, b.auint64);
    case MTPDATATYPE_ASTR: return stringarray_ne(a.astr, b.astr);
    // Only STR is left here, since has_storage turned away the other types.
    default: return string_ne(a.str, b.str);
  }
}

// The size the value takes in a PTP buffer. An array is a 4 byte count plus its elements, so three
// UINT16 take 4 + 3 * 2 = 10 bytes.
u64 mtpvalue_num_bytes(const mtpvalue_t& value) {
  if (mtpdatatype_is_integer(value.type)) return mtpdatatype_width(value.type);
  if (is_integer_array(value.type)) return 4 + mtpvalue_size(value) * mtpdatatype_width(value.type);
  // Two bytes per UTF-16 unit, plus one byte for the length and two for the terminator: "ABC"
  // takes 9.
  if (value.type == MTPDATATYPE_STR) return 2 * mtpstring_num_units(value.str) + 3;
  if (value.type == MTPDATATYPE_ASTR) {
    u64 n = 4;
    for (u64 i = 0; i < stringarray_size(value.astr); ++i)
      n += 2 * mtpstring_num_units(stringarray_get(value.astr, i)) + 3;
    return n;
  }
  return 0;
}

u64 mtpvalue_size(const mtpvalue_t& value) {
  // Anything but an array trips the assertion and then counts as one element.
  if (!zu_ASSERT_TEXT(mtpdatatype_is_array(value.type), "mtpdatatype_is_array(obj.type)")) return 1;
  u64 n = 0;
  if (mtpvalue_visit_array(value, [&](const auto& a) { n = array_size(a); })) return n;
  return value.type == MTPDATATYPE_ASTR ? stringarray_size(value.astr) : 0;
}

// Copies one element into out, which must be a different value from the array because setting its
// type may free it. An integer index past the end gives 0, so check the size first where 0 is a
// valid element.
mtpvalue_t& mtpvalue_element(mtpvalue_t& out, const mtpvalue_t& array, u64 index) {
  if (!zu_ASSERT_TEXT(mtpdatatype_is_array(array.type), "mtpdatatype_is_array(obj.type)")) return out;
  if (array.type == MTPDATATYPE_ASTR) {
    // A copy: a reference into the list would dangle once the list changes.
    mtpvalue_set_str(out, stringarray_get(array.astr, index));
    return out;
  }
  mtpvalue_set_type(out, mtpdatatype_from_array(array.type));
  if (mtpdatatype_is_integer(out.type)) out.scalar = element_raw(array, index);
  return out;
}

// Finds the first match. For integer arrays, index is written only when one is found.
bool mtpvalue_find(const mtpvalue_t& array, const mtpvalue_t& scalar, u64& index) {
  if (!zu_ASSERT_TEXT(mtpdatatype_is_array(array.type), "mtpdatatype_is_array(obj.type)")) return false;
  // The types must correspond exactly: a UINT16 is not found in an AINT16 list, even when the bits
  // agree.
  if (array.type != mtpdatatype_to_array(scalar.type)) return false;
  if (array.type == MTPDATATYPE_ASTR) return stringarray_lfind(array.astr, scalar.str, index);
  bool found = false;
  u64 wanted = scalar.scalar & width_mask(mtpdatatype_width(scalar.type));
  mtpvalue_visit_array(array, [&](const auto& a) {
    const auto* e = array_data(a);
    for (u64 i = 0; i < array_size(a) && !found; ++i) {
      // Both sides are cut to the element width, so a stored INT16 of -1 matches a scalar kept as
      // 0xFFFF.
      if ((u64(e[i]) & width_mask(sizeof(e[i]))) == wanted) {
        index = i;
        found = true;
      }
    }
  });
  return found;
}

bool mtpvalue_contains(const mtpvalue_t& array, const mtpvalue_t& scalar) {
  u64 index = 0;
  return mtpvalue_find(array, scalar, index);
}

// The assertions only report misuse; strings and arrays still get 0. A 64-bit value keeps its low
// 32 bits.
s32 mtpvalue_to_int(const mtpvalue_t& value) {
  zu_ASSERT_TEXT(mtpdatatype_is_array(value.type) == false, "mtpdatatype_is_array(obj.type) == false");
  zu_ASSERT_TEXT(value.type != MTPDATATYPE_STR, "obj.type != MTPDATATYPE_STR");
  if (!mtpdatatype_is_integer(value.type)) return 0;
  return s32(u32(u64(extend(value.scalar, value.type))));
}

u32 mtpvalue_to_uint(const mtpvalue_t& value) {
  zu_ASSERT_TEXT(mtpdatatype_is_array(value.type) == false, "mtpdatatype_is_array(obj.type) == false");
  zu_ASSERT_TEXT(value.type != MTPDATATYPE_STR, "obj.type != MTPDATATYPE_STR");
  if (!mtpdatatype_is_integer(value.type)) return 0;
  // Signed types are extended first, so an INT16 holding 0xFFFF gives 0xFFFFFFFF and not 65535.
  return u32(u64(extend(value.scalar, value.type)));
}

s32 mtpvalue_element_to_int(const mtpvalue_t& array, u64 index) {
  return s32(u32(u64(mtpvalue_element_to_int64(array, index))));
}

// An index past the end gives 0, the same as a stored zero.
s64 mtpvalue_element_to_int64(const mtpvalue_t& array, u64 index) {
  zu_ASSERT_TEXT(mtpdatatype_is_array(array.type), "mtpdatatype_is_array(obj.type)");
  zu_ASSERT_TEXT(array.type != MTPDATATYPE_ASTR, "obj.type != MTPDATATYPE_ASTR");
  if (!is_integer_array(array.type)) return 0;
  return extend(element_raw(array, index), array.type);
}

// Appends without clearing the text. Each list entry is followed by the separator, the last one
// too: 1 and 2 give "1, 2, ".
void mtpvalue_to_str(const mtpvalue_t& value, string_t& text) {
  if (mtpdatatype_is_integer(value.type)) {
    append_number(text, extend(value.scalar, value.type), value.type, "");
  } else if (is_integer_array(value.type)) {
    for (u64 i = 0; i < mtpvalue_size(value); ++i)
      append_number(text, extend(element_raw(value, i), value.type), value.type, ", ");
  } else if (value.type == MTPDATATYPE_ASTR) {
    for (u64 i = 0; i < stringarray_size(value.astr); ++i)
      string_appendf(text, "%s, ", string_cstr(stringarray_get(value.astr, i)));
  } else if (value.type == MTPDATATYPE_STR) {
    string_append(text, value.str);
  }
}

// The caller sets the type beforehand, as it decides how many bytes are taken and which member
// receives them.
bool mtpvalue_read(mtpvalue_t& value, const mtpbuffer_t& buf, u64& cursor) {
  if (mtpdatatype_is_integer(value.type)) {
    u32 width = mtpdatatype_width(value.type);
    u64 raw = 0;
    bool ok = false;
    switch (width) {
      case 1: {
        u8 v = 0;
        ok = mtpbuffer_read_uint8(buf, cursor, v);
        raw = v;
        break;
      }
      case 2: {
        u16 v = 0;
        ok = mtpbuffer_read_uint16(buf, cursor, v);
        raw = v;
        break;
      }
      case 4: {
        u32 v = 0;
        ok = mtpbuffer_read_uint32(buf, cursor, v);
        raw = v;
        break;
      }
      default: ok = mtpbuffer_read_uint64(buf, cursor, raw); break;
    }
    // A failed read leaves the previous scalar in place.
    if (ok) value.scalar = raw;
    return ok;
  }
  switch (value.type) {
    case MTPDATATYPE_AINT8: return mtpbuffer_read_aint8(buf, cursor, value.aint8);
    case MTPDATATYPE_AUINT8: return mtpbuffer_read_auint8(buf, cursor, value.auint8);
    case MTPDATATYPE_AINT16: return mtpbuffer_read_aint16(buf, cursor, value.aint16);
    case MTPDATATYPE_AUINT16: return mtpbuffer_read_auint16(buf, cursor, value.auint16);
    case MTPDATATYPE_AINT32: return mtpbuffer_read_aint32(buf, cursor, value.aint32);
    case MTPDATATYPE_AUINT32: return mtpbuffer_read_auint32(buf, cursor, value.auint32);
    case MTPDATATYPE_AINT64: return mtpbuffer_read_aint64(buf, cursor, value.aint64);
    case MTPDATATYPE_AUINT64: return mtpbuffer_read_auint64(buf, cursor, value.auint64);
    case MTPDATATYPE_ASTR: return mtpbuffer_read_astr(buf, cursor, value.astr);
    case MTPDATATYPE_STR: return mtpbuffer_read_str(buf, cursor, value.str);
    default: return false;
  }
}

// Takes the element count from the caller, for lists whose count is not stored in front of them as
// a 32-bit number.
bool mtpvalue_read_items(mtpvalue_t& array, const mtpbuffer_t& buf, u64& cursor, u64 count) {
  if (!zu_ASSERT_TEXT(mtpdatatype_is_array(array.type), "mtpdatatype_is_array(obj.type)")) return false;
  switch (array.type) {
    case MTPDATATYPE_AINT8: return mtpbuffer_read_aint8_items(buf, cursor, array.aint8, count);
    case MTPDATATYPE_AUINT8: return mtpbuffer_read_auint8_items(buf, cursor, array.auint8, count);
    case MTPDATATYPE_AINT16: return mtpbuffer_read_aint16_items(buf, cursor, array.aint16, count);
    case MTPDATATYPE_AUINT16: return mtpbuffer_read_auint16_items(buf, cursor, array.auint16, count);
    case MTPDATATYPE_AINT32: return mtpbuffer_read_aint32_items(buf, cursor, array.aint32, count);
    case MTPDATATYPE_AUINT32: return mtpbuffer_read_auint32_items(buf, cursor, array.auint32, count);
    case MTPDATATYPE_AINT64: return mtpbuffer_read_aint64_items(buf, cursor, array.aint64, count);
    case MTPDATATYPE_AUINT64: return mtpbuffer_read_auint64_items(buf, cursor, array.auint64, count);
    case MTPDATATYPE_ASTR: return mtpbuffer_read_astr_items(buf, cursor, array.astr, count);
    default: return false;
  }
}

bool mtpbuffer_read_value(const mtpbuffer_t& buf, u64& cursor, mtpvalue_t& value) {
  return mtpvalue_read(value, buf, cursor);
}

bool mtpbuffer_read_items(const mtpbuffer_t& buf, u64& cursor, mtpvalue_t& value, u64 count) {
  return mtpvalue_read_items(value, buf, cursor, count);
}

// Meant for integers and strings. An array also has a non-zero width, that of its elements, so the
// switch would not turn one away; the precondition is on the caller.
bool mtpbuffer_write_value(mtpbuffer_t& buf, const mtpvalue_t& value) {
  zu_ASSERT_TEXT(mtpdatatype_is_array(value.type) == false, "mtpdatatype_is_array(value.type) == false");
  switch (mtpdatatype_width(value.type)) {
    case 1: return mtpbuffer_write_uint8(buf, u8(value.scalar));
    case 2: return mtpbuffer_write_uint16(buf, u16(value.scalar));
    case 4: return mtpbuffer_write_uint32(buf, u32(value.scalar));
    case 8: return mtpbuffer_write_uint64(buf, value.scalar);
    default: break;
  }
  if (value.type == MTPDATATYPE_STR) return mtpbuffer_write_str(buf, value.str);
  return false;
}

// Datasets ---------------------------------------------------------------------

void mtpdataset_init(mtpdataset_t& dataset, u32 form, u32 type) {
  dataset.form = form;
  // The values are zeroed first because mtpvalue_set_type looks at the old type and frees what it
  // names. A dataset already in use therefore has to go through mtpdataset_free before being
  // initialised again.
  mtpvalue_init(dataset.min_value);
  mtpvalue_init(dataset.max_value);
  mtpvalue_init(dataset.step);
  mtpvalue_init(dataset.values);
  mtpvalue_set_type(dataset.min_value, type);
  mtpvalue_set_type(dataset.max_value, type);
  mtpvalue_set_type(dataset.step, type);
  mtpvalue_set_type(dataset.values, mtpdatatype_to_array(type));
}

void mtpdataset_free(mtpdataset_t& dataset) {
  mtpvalue_free(dataset.min_value);
  mtpvalue_free(dataset.max_value);
  mtpvalue_free(dataset.step);
  mtpvalue_free(dataset.values);
  dataset.form = MTPFORMFLAG_None;
}

// Form and type come from mtpdataset_init. Without a form nothing is read and the cursor stays
// put, while an unknown form fails because its length cannot be known.
bool mtpdataset_parse(mtpdataset_t& dataset, const mtpbuffer_t& buf, u64& cursor) {
  switch (dataset.form) {
    case MTPFORMFLAG_None: return true;
    case MTPFORMFLAG_Range: return mtpdataset_parse_range(dataset, buf, cursor);
    case MTPFORMFLAG_Enumeration: return mtpdataset_parse_enumeration(dataset, buf, cursor);
    default: return false;
  }
}

bool mtpbuffer_read_dataset(const mtpbuffer_t& buf, u64& cursor, mtpdataset_t& dataset) {
  return mtpdataset_parse(dataset, buf, cursor);
}

// Minimum, maximum and step follow each other in the buffer in this order. A failure midway leaves
// the earlier fields already overwritten.
bool mtpdataset_parse_range(mtpdataset_t& dataset, const mtpbuffer_t& buf, u64& cursor) {
  if (!mtpvalue_read(dataset.min_value, buf, cursor)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PTP dataset: min_value");
    return false;
  }
  if (!mtpvalue_read(dataset.max_value, buf, cursor)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PTP dataset: max_value");
    return false;
  }
  if (!mtpvalue_read(dataset.step, buf, cursor)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PTP dataset: step");
    return false;
  }
  if (!mtpdatatype_is_integer(dataset.min_value.type)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "invalid type for dataset range: %s",
               string_cstr(mtpdatatype_name(dataset.min_value.type)));
    return false;
  }
  // Drops the list of an earlier parse. The new one stays empty until mtpvalue_expand_range is
  // called.
  mtpvalue_clear(dataset.values);
  return true;
}

// The list is preceded by a 16-bit count, unlike an ordinary PTP array with its 32-bit one, so the
// count is read here and handed on. Three UINT16 choices take 2 + 6 = 8 bytes.
bool mtpdataset_parse_enumeration(mtpdataset_t& dataset, const mtpbuffer_t& buf, u64& cursor) {
  u16 count = 0;
  if (!mtpbuffer_read_uint16(buf, cursor, count)) return false;
  // A property of no known type has no list to read into.
  if (!mtpdatatype_is_array(dataset.values.type)) return false;
  return mtpvalue_read_items(dataset.values, buf, cursor, count);
}

void mtpvalue_expand_range(mtpdataset_t& dataset) {
  if (dataset.form != MTPFORMFLAG_Range || !mtpdatatype_is_integer(dataset.min_value.type)) return;
  // The list's element type becomes T in expand, so it has to match the type of the limits or the
  // casts there would change them.
  if (dataset.values.type != mtpdatatype_to_array(dataset.min_value.type)) return;
  mtpvalue_visit_array(dataset.values, [&](auto& a) { expand(dataset, a); });
}

// Writes only the list of values, so a range gives no text until it has been expanded.
void mtpdataset_to_str(const mtpdataset_t& dataset, string_t& text) { mtpvalue_to_str(dataset.values, text); }

}  // namespace zu
