#pragma once
// How containers find an element's key: an unsigned number compares as itself, a
// string with string_cmp, a pointer by the record it points at, and a record by its
// `key` member (records keyed otherwise provide element_key for their type).
#include <type_traits>

#include "zu/core/core_string.h"

namespace zu {

template <class T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
constexpr T element_key(const T& e) {
  return e;
}
inline const string_t& element_key(const string_t& s) { return s; }
template <class T>
decltype(auto) element_key(T* const& p) {
  return element_key(*p);
}
template <class T>
  requires requires(const T& t) { t.key; }
decltype(auto) element_key(const T& e) {
  return element_key(e.key);
}

template <class K>
  requires std::is_integral_v<K> || std::is_enum_v<K>
constexpr int key_compare(K a, K b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
inline int key_compare(const string_t& a, const string_t& b) { return string_cmp(a, b); }

// Element types without a key (arrays of buckets, plain records) are never sorted.
template <class T>
concept keyed = requires(const T& t) { element_key(t); };

template <class T>
using element_key_t = std::remove_cvref_t<decltype(element_key(std::declval<const T&>()))>;

template <class T>
int element_compare(const T& a, const T& b) {
  return key_compare(element_key(a), element_key(b));
}

}  // namespace zu
