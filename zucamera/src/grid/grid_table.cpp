// The grid's keyed tables: 100 buckets by string hash, each bucket an array kept
// sorted by the byte order of the keys and searched by halving.
#include "grid_private.h"

namespace zu {
namespace {

bool bucket_find(const array_t<gridtableentry_t>& b, const string_t& key, gridkey_fn key_of, u64& index) {
  u64 lo = 0, hi = array_size(b);
  const gridtableentry_t* e = array_data(b);
  while (lo < hi) {
    u64 mid = lo + (hi - lo) / 2;
    int c = string_cmp(key, key_of(e[mid].object));
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return false;
}

array_t<gridtableentry_t>* bucket_of(const gridtable_t& t, const string_t& key) {
  if (!t.buckets) return nullptr;
  return &t.buckets[string_hash(key) % GRIDTABLE_NumBuckets];
}

}  // namespace

void gridtable_init(gridtable_t& t) {
  t.num_entries = 0;
  t.buckets = static_cast<array_t<gridtableentry_t>*>(memory_alloc(sizeof(array_t<gridtableentry_t>) * GRIDTABLE_NumBuckets,
                                                         alignof(array_t<gridtableentry_t>), tag_make("h[]"), 0));
  if (!t.buckets) return;
  for (u32 i = 0; i < GRIDTABLE_NumBuckets; ++i) {
    array_init(t.buckets[i]);
    array_set_tag(t.buckets[i], tag_make("buk"));
  }
}

void gridtable_free(gridtable_t& t) {
  if (t.buckets) {
    for (u32 i = 0; i < GRIDTABLE_NumBuckets; ++i) array_free(t.buckets[i]);
    memory_free(t.buckets);
  }
  t.buckets = nullptr;
  t.num_entries = 0;
}

void* gridtable_find(const gridtable_t& t, const string_t& key, gridkey_fn key_of) {
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  u64 index = 0;
  if (!b || !bucket_find(*b, key, key_of, index)) return nullptr;
  return array_get(*b, index)->object;
}

bool gridtable_insert(gridtable_t& t, void* object, gridkey_fn key_of) {
  const string_t& key = key_of(object);
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  u64 index = 0;
  if (!b || bucket_find(*b, key, key_of, index)) return false;
  if (!array_insert(*b, gridtableentry_t{object}, index)) return false;
  t.num_entries++;
  return true;
}

void gridtable_remove(gridtable_t& t, const string_t& key, gridkey_fn key_of) {
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  u64 index = 0;
  if (!b || !bucket_find(*b, key, key_of, index)) return;
  array_remove(*b, index);
  t.num_entries--;
}

}  // namespace zu
