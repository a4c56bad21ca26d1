#pragma once
// hashtable_t: exactly 100 buckets, each an array sorted by key; no rehashing.
// Entries are records keyed by an unsigned number (bucket = key % 100) or by a
// string (bucket = string_hash % 100).
#include "zu/core/inline/core_array.h"

namespace zu {

constexpr u64 HASHTABLE_NUM_BUCKETS = 100;

template <class E>
struct hashtable_t {
  u64 size;
  array_t<array_t<E>> buckets;
};

template <class K>
  requires std::is_integral_v<K> || std::is_enum_v<K>
u64 hashtable_bucket_of(K key) {
  return u64(key) % HASHTABLE_NUM_BUCKETS;
}
inline u64 hashtable_bucket_of(const string_t& key) { return string_hash(key) % HASHTABLE_NUM_BUCKETS; }

template <class E>
bool hashtable_check(const hashtable_t<E>& t) {
  return zu_ASSERT_TEXT(array_size(t.buckets) > 0, "array_size(obj.buckets) > 0");
}

template <class E>
void hashtable_init(hashtable_t<E>& t) {
  t.size = 0;
  array_init(t.buckets);
  array_set_tag(t.buckets, tag_make("h[]"));
  array_reserve(t.buckets, HASHTABLE_NUM_BUCKETS);
  for (u64 i = 0; i < HASHTABLE_NUM_BUCKETS; ++i) {
    array_t<E> bucket;
    array_init(bucket);
    array_set_tag(bucket, tag_make("buk"));
    if (!array_append(t.buckets, bucket)) break;
  }
}

// For a zero-initialised table made when first needed: makes its buckets unless
// it has them; false when that fails (the table stays empty).
template <class E>
bool hashtable_ensure(hashtable_t<E>& t) {
  if (array_size(t.buckets) > 0) return true;
  hashtable_init(t);
  if (array_size(t.buckets) == HASHTABLE_NUM_BUCKETS) return true;
  hashtable_free(t);
  return false;
}

template <class E>
void hashtable_free(hashtable_t<E>& t) {
  t.size = 0;
  for (u64 i = 0; i < array_size(t.buckets); ++i) array_free(*array_get(t.buckets, i));
  array_free(t.buckets);
}

// For a table made when first needed: true when it is made, making it first when
// `create` is set (a lookup in a table never made finds nothing).
template <class E>
bool hashtable_ready(hashtable_t<E>& t, bool create) {
  return array_size(t.buckets) > 0 || (create && hashtable_ensure(t));
}

template <class E> u64 hashtable_size(const hashtable_t<E>& t) { return t.size; }
template <class E> bool hashtable_is_empty(const hashtable_t<E>& t) { return t.size == 0; }

template <class E, class K>
bool hashtable_find(hashtable_t<E>& t, const K& key, E*& entry) {
  entry = nullptr;
  if (!hashtable_check(t)) return false;
  const element_key_t<E>& k = key;
  array_t<E>& bucket = *array_get(t.buckets, hashtable_bucket_of(k));
  u64 index = 0;
  if (!array_bfind(bucket, k, index)) return false;
  entry = array_get(bucket, index);
  return true;
}

template <class E>
bool hashtable_insert(hashtable_t<E>& t, const E& e, E*& entry) {
  entry = nullptr;
  if (!hashtable_check(t)) return false;
  array_t<E>& bucket = *array_get(t.buckets, hashtable_bucket_of(element_key(e)));
  u64 index = 0;
  if (array_bfind(bucket, element_key(e), index)) {
    entry = array_get(bucket, index);
    return false;
  }
  if (!array_insert(bucket, e, index)) return false;
  t.size++;
  entry = array_get(bucket, index);
  return true;
}

template <class E, class K>
bool hashtable_remove(hashtable_t<E>& t, const K& key) {
  if (!hashtable_check(t)) return false;
  const element_key_t<E>& k = key;
  array_t<E>& bucket = *array_get(t.buckets, hashtable_bucket_of(k));
  u64 index = 0;
  if (!array_bfind(bucket, k, index)) return false;
  if (!array_remove(bucket, index)) return false;
  t.size--;
  return true;
}

}  // namespace zu

#include "zu/core/inline/core_range.h"
