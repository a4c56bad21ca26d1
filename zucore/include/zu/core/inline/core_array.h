/*
 * Keeps byte-copied elements side by side in one buffer, with the element count next to the
 * buffer's own byte count. Inserting, removing and copying follow one path: array_lock gives
 * writable room, the bytes are moved, and array_set_size brings both counts into step. Lookups
 * compare keys through core_key.h; array_bfind relies on is_sorted, while array_lfind scans and
 * does not need it.
 */
#pragma once
// array_t: a growable array over a buffer_t that remembers whether it is sorted by
// key. Elements are plain values moved with byte copies.
#include <cstring>
#include <type_traits>

#include "zu/core/core_buffer.h"
#include "zu/core/core_log.h"
#include "zu/core/inline/core_key.h"

namespace zu {

template <class T>
struct array_t {
  static_assert(std::is_trivially_copyable_v<T>, "array elements are moved with byte copies");
  u64 size;
  // Tells whether array_bfind may be used. False does not prove disorder: array_append clears it
  // even when the new element lands in order.
  bool is_sorted;
  buffer_t buffer;
};

void array_report_failure();

template <class T>
void array_init(array_t<T>& a) {
  a.size = 0;
  a.is_sorted = true;
  buffer_init(a.buffer);
  buffer_set_tag(a.buffer, tag_make("a[]"));
  buffer_set_flags(a.buffer, BUFFERFLAG_AutoResize);
}

template <class T>
void array_free(array_t<T>& a) {
  a.size = 0;
  buffer_free(a.buffer);
}

template <class T>
void array_clear(array_t<T>& a) {
  a.size = 0;
  a.is_sorted = true;
  buffer_clear(a.buffer);
}

template <class T> u64 array_size(const array_t<T>& a) { return a.size; }
template <class T> bool array_is_empty(const array_t<T>& a) { return a.size == 0; }
template <class T> bool array_not_empty(const array_t<T>& a) { return a.size != 0; }
template <class T> bool array_is_sorted(const array_t<T>& a) { return a.is_sorted; }
template <class T> const T* array_data(const array_t<T>& a) { return static_cast<const T*>(a.buffer.data); }
template <class T> void array_set_tag(array_t<T>& a, u32 tag) { buffer_set_tag(a.buffer, tag); }
template <class T> bool array_reserve(array_t<T>& a, u64 n) { return buffer_reserve(a.buffer, n * sizeof(T)); }

// Makes room for n elements but leaves a.size alone, so the caller writes through `out` and then
// calls array_set_size. On failure `out` is null and the size is unchanged.
template <class T>
bool array_lock(array_t<T>& a, u64 n, T*& out) {
  void* p = nullptr;
  bool ok = buffer_lock(a.buffer, n * sizeof(T), p);
  if (!ok) {
    array_report_failure();
    out = nullptr;
    return false;
  }
  out = static_cast<T*>(p);
  return true;
}

template <class T>
void array_set_size(array_t<T>& a, u64 n) {
  a.size = n;
  buffer_set_num_bytes(a.buffer, n * sizeof(T));
}

// Writable element; null (after the report) for an index out of range.
template <class T>
T* array_get(array_t<T>& a, u64 index) {
  if (!zu_ASSERT_TEXT(index < a.size, "index < obj.size")) return nullptr;
  if (!zu_ASSERT_TEXT(a.buffer.storage != BUFFERSTORAGE_ConstReference,
                      "obj.buffer.storage != BUFFERSTORAGE_ConstReference"))
    return nullptr;
  return static_cast<T*>(a.buffer.mem) + index;
}

template <class T>
const T* array_get(const array_t<T>& a, u64 index) {
  if (!zu_ASSERT_TEXT(index < a.size, "index < obj.size")) return nullptr;
  return array_data(a) + index;
}

template <class T>
bool array_insert(array_t<T>& a, const T& element, u64 index) {
  // An index equal to the size is valid and adds at the end.
  if (!zu_ASSERT_TEXT(index <= a.size, "index <= obj.size")) return false;
  // The element may live inside this array's own storage: copy it first.
  T copy;
  std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(&element), sizeof(T));
  T* p = nullptr;
  if (!array_lock(a, a.size + 1, p)) return false;
  // Opens a gap of one element. With size 4 and index 1, elements 1 to 3 move to 2 to 4; the
  // ranges overlap, so memcpy would not do.
  std::memmove(static_cast<void*>(p + index + 1), static_cast<const void*>(p + index),
               (a.size - index) * sizeof(T));
  std::memcpy(static_cast<void*>(p + index), static_cast<const void*>(&copy), sizeof(T));
  array_set_size(a, a.size + 1);
  if constexpr (!keyed<T>) {
    a.is_sorted = false;
  } else if (a.is_sorted) {
    // The rest was in order before, so checking the two neighbours is enough. Between 10 and 30, a
    // 20 keeps the flag and a 40 clears it; equal keys keep it.
    bool before = index == 0 || element_compare(p[index - 1], p[index]) <= 0;
    bool after = index + 1 == a.size || element_compare(p[index], p[index + 1]) <= 0;
    a.is_sorted = before && after;
  }
  return true;
}

template <class T>
bool array_append(array_t<T>& a, const T& element) {
  bool ok = array_insert(a, element, a.size);
  if (ok) a.is_sorted = false;
  return ok;
}

// Binary search over the half-open range lo to hi. On a miss, index is the place where the key
// would keep the order: for 25 in 10, 20, 30 the search tests 20, then 30, and ends with index 2.
// With duplicate keys it may stop at any of the equal elements.
template <class T, class K>
bool array_bfind(const array_t<T>& a, const K& key, u64& index) {
  zu_ASSERT_TEXT(a.is_sorted, "obj.is_sorted");
  const T* e = array_data(a);
  u64 lo = 0, hi = a.size;
  while (lo < hi) {
    u64 mid = lo + (hi - lo) / 2;
    // Converts the caller's key to the element's key type first, because key_compare takes two
    // values of the same type.
    int c = key_compare(static_cast<const element_key_t<T>&>(key), element_key(e[mid]));
    if (c > 0) {
      lo = mid + 1;
    } else if (c < 0) {
      hi = mid;
    } else {
      index = mid;
      return true;
    }
  }
  index = lo;
  return false;
}

template <class T>
bool array_insert_sorted(array_t<T>& a, const T& element) {
  zu_ASSERT_TEXT(a.is_sorted, "obj.is_sorted");
  u64 index = 0;
  // Found or not, index is a place that keeps the order, so the result is not needed. A duplicate
  // key is inserted in front of the equal element found.
  array_bfind(a, element_key(element), index);
  return array_insert(a, element, index);
}

template <class T>
bool array_remove(array_t<T>& a, u64 index) {
  if (!zu_ASSERT_TEXT(index < a.size, "index < obj.size")) return false;
  T* p = nullptr;
  if (!array_lock(a, a.size, p)) return false;
  std::memmove(static_cast<void*>(p + index), static_cast<const void*>(p + index + 1),
               (a.size - index - 1) * sizeof(T));
  array_set_size(a, a.size - 1);
  // Closing the gap keeps the order, so the flag otherwise stays as it was; an empty array counts
  // as sorted again.
  if (a.size == 0) a.is_sorted = true;
  return true;
}

// Works on unsorted arrays and returns the first match. Unlike array_bfind, it leaves index
// untouched on a miss.
template <class T, class K>
bool array_lfind(const array_t<T>& a, const K& key, u64& index) {
  const T* e = array_data(a);
  for (u64 i = 0; i < a.size; ++i) {
    if (key_compare(static_cast<const element_key_t<T>&>(key), element_key(e[i])) == 0) {
      index = i;
      return true;
    }
  }
  return false;
}

template <class T, class K>
bool array_lcontains(const array_t<T>& a, const K& key) {
  u64 index = 0;
  return array_lfind(a, key, index);
}

// Compares keys only: records with equal keys count as equal even if their other members differ.
template <keyed T>
bool array_ne(const array_t<T>& a, const array_t<T>& b) {
  if (a.size != b.size) return true;
  for (u64 i = 0; i < a.size; ++i)
    if (element_compare(array_data(a)[i], array_data(b)[i]) != 0) return true;
  return false;
}

template <class T>
bool array_set(array_t<T>& dst, const array_t<T>& src) {
  if (src.size == 0) {
    array_clear(dst);
    return true;
  }
  T* p = nullptr;
  if (!array_lock(dst, src.size, p)) return false;
  std::memmove(static_cast<void*>(p), src.buffer.data, src.size * sizeof(T));
  array_set_size(dst, src.size);
  dst.is_sorted = src.is_sorted;
  return true;
}

template <class T>
T* array_begin(array_t<T>& a) {
  zu_ASSERT_TEXT(a.buffer.storage != BUFFERSTORAGE_ConstReference,
                 "obj.buffer.storage != BUFFERSTORAGE_ConstReference");
  return static_cast<T*>(a.buffer.mem);
}
template <class T> T* array_end(array_t<T>& a) { return array_begin(a) + a.size; }
template <class T> const T* array_cbegin(const array_t<T>& a) { return array_data(a); }
template <class T> const T* array_cend(const array_t<T>& a) { return array_data(a) + a.size; }

}  // namespace zu
