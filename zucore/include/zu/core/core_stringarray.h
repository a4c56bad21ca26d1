#pragma once
// stringarray_t: strings packed one after the other, each with its NUL, into one
// character buffer, with an array of constant references into it and their offsets.
#include "zu/core/core_string.h"
#include "zu/core/inline/core_array.h"

namespace zu {

struct stringarray_t {
  buffer_t characters;
  array_t<string_t> array;
  array_t<u64> offsets;
};

void stringarray_init(stringarray_t& a);
void stringarray_free(stringarray_t& a);
void stringarray_clear(stringarray_t& a);
inline u64 stringarray_size(const stringarray_t& a) { return array_size(a.array); }
inline bool stringarray_is_empty(const stringarray_t& a) { return array_is_empty(a.array); }
inline bool stringarray_not_empty(const stringarray_t& a) { return array_not_empty(a.array); }
const string_t& stringarray_get(const stringarray_t& a, u64 index);
bool stringarray_append(stringarray_t& a, const string_t& s);
bool stringarray_insert(stringarray_t& a, const string_t& s, u64 index);
bool stringarray_insert_sorted(stringarray_t& a, const string_t& s);
bool stringarray_lcontains(const stringarray_t& a, const string_t& s);
bool stringarray_lfind(const stringarray_t& a, const string_t& s, u64& index);
bool stringarray_ne(const stringarray_t& a, const stringarray_t& b);
bool stringarray_set(stringarray_t& dst, const stringarray_t& src);
void stringarray_set_packed(stringarray_t& a, const void* bytes, u64 n);
bool stringarray_split(stringarray_t& a, const string_t& s, const string_t& delimiters);

// Test seam: strings moved aside by inserts on this thread so far. An insert in
// the middle moves every string after it; appends in order move none.
u64 stringarray_moved_on_thread();

}  // namespace zu
