#pragma once
// Walks over the manager's tables: bucket 0 to 99, in key order inside a bucket.
#include "zu/transport/transport_manager.h"

namespace zu {

template <class Entry, class Fn>
void trtable_each(hashtable_t<Entry>& table, Fn fn) {
  for (u64 b = 0; b < array_size(table.buckets); ++b) {
    array_t<Entry>& bucket = *array_get(table.buckets, b);
    for (u64 i = 0; i < array_size(bucket); ++i) fn(*array_get(bucket, i));
  }
}

// Hands every entry to `fn`, then empties the table.
template <class Entry, class Fn>
void trtable_drain(hashtable_t<Entry>& table, Fn fn) {
  trtable_each(table, fn);
  for (u64 b = 0; b < array_size(table.buckets); ++b) array_clear(*array_get(table.buckets, b));
  table.size = 0;
}

}  // namespace zu
