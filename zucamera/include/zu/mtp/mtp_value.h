#pragma once
// mtpvalue_t: a PTP typed value (the data type code and its scalar, array, string
// list or string), and mtpdataset_t: the form data of a property description.
#include "zu/core/core_stringarray.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_datatype.h"

namespace zu {

// The value owns its array, string list or string; copies are deep. Scalars are
// kept zero-extended from their width. The 128-bit types have no storage: a value
// of such a type holds only its code and can be neither read nor written.
struct mtpvalue_t {
  u32 type;
  union {
    u64 scalar;
    array_t<s8> aint8;
    array_t<u8> auint8;
    array_t<s16> aint16;
    array_t<u16> auint16;
    array_t<s32> aint32;
    array_t<u32> auint32;
    array_t<s64> aint64;
    array_t<u64> auint64;
    stringarray_t astr;
    string_t str;
  };
};

struct mtpdataset_t {
  u32 form;
  mtpvalue_t min_value;
  mtpvalue_t max_value;
  mtpvalue_t step;
  mtpvalue_t values;  // the Enumeration, or what a Range expands to
};

// A Range expands to at most this many steps after its minimum.
constexpr u64 MTP_RANGE_MAX_STEPS = 1000;

void mtpvalue_init(mtpvalue_t& value);
void mtpvalue_set_type(mtpvalue_t& value, u32 type);
void mtpvalue_clear(mtpvalue_t& value);
void mtpvalue_free(mtpvalue_t& value);
void mtpvalue_set(mtpvalue_t& value, const mtpvalue_t& source);
// Sets an integer type and its value (cut to the type's width).
void mtpvalue_set_int(mtpvalue_t& value, u32 type, s64 number);
void mtpvalue_set_str(mtpvalue_t& value, const string_t& text);
bool mtpvalue_differs(const mtpvalue_t& a, const mtpvalue_t& b);
u64 mtpvalue_num_bytes(const mtpvalue_t& value);
u64 mtpvalue_size(const mtpvalue_t& value);
mtpvalue_t& mtpvalue_element(mtpvalue_t& out, const mtpvalue_t& array, u64 index);
bool mtpvalue_find(const mtpvalue_t& array, const mtpvalue_t& scalar, u64& index);
bool mtpvalue_contains(const mtpvalue_t& array, const mtpvalue_t& scalar);
s32 mtpvalue_to_int(const mtpvalue_t& value);
u32 mtpvalue_to_uint(const mtpvalue_t& value);
s32 mtpvalue_element_to_int(const mtpvalue_t& array, u64 index);
s64 mtpvalue_element_to_int64(const mtpvalue_t& array, u64 index);
void mtpvalue_to_str(const mtpvalue_t& value, string_t& text);
bool mtpvalue_to_datetime(const mtpvalue_t& value, datetime_t& datetime);
bool mtpvalue_read(mtpvalue_t& value, const mtpbuffer_t& buf, u64& cursor);
bool mtpvalue_read_items(mtpvalue_t& array, const mtpbuffer_t& buf, u64& cursor, u64 count);

void mtpdataset_init(mtpdataset_t& dataset, u32 form, u32 type);
void mtpdataset_free(mtpdataset_t& dataset);
bool mtpdataset_parse(mtpdataset_t& dataset, const mtpbuffer_t& buf, u64& cursor);
bool mtpdataset_parse_range(mtpdataset_t& dataset, const mtpbuffer_t& buf, u64& cursor);
bool mtpdataset_parse_enumeration(mtpdataset_t& dataset, const mtpbuffer_t& buf, u64& cursor);
void mtpvalue_expand_range(mtpdataset_t& dataset);
void mtpdataset_to_str(const mtpdataset_t& dataset, string_t& text);

// Calls f with the typed array member of an integer array value; false for any
// other type.
template <class V, class F>
bool mtpvalue_visit_array(V& v, F&& f) {
  switch (v.type) {
    case MTPDATATYPE_AINT8: f(v.aint8); return true;
    case MTPDATATYPE_AUINT8: f(v.auint8); return true;
    case MTPDATATYPE_AINT16: f(v.aint16); return true;
    case MTPDATATYPE_AUINT16: f(v.auint16); return true;
    case MTPDATATYPE_AINT32: f(v.aint32); return true;
    case MTPDATATYPE_AUINT32: f(v.auint32); return true;
    case MTPDATATYPE_AINT64: f(v.aint64); return true;
    case MTPDATATYPE_AUINT64: f(v.auint64); return true;
    default: return false;
  }
}

}  // namespace zu
