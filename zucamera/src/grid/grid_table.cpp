// The grid's keyed tables: 100 buckets by string hash, each bucket an array kept
// sorted by the byte order of the keys and searched by halving. An entry carries
// its key's first bytes and text, so a search does not visit the objects.
#include <algorithm>
#include <cstring>

#include "grid_private.h"

namespace zu {
namespace {

// A key as the buckets compare it: byte order, as string_cmp gives it.
struct probe_t {
  u64 prefix;
  const char* key;
  u64 length;
};

probe_t probe_of(const string_t& key) {
  probe_t p{0, string_cstr(key), string_length(key)};
  for (u64 i = 0; i < 8; ++i) p.prefix = (p.prefix << 8) | (i < p.length ? u8(p.key[i]) : 0);
  return p;
}

int probe_compare(const probe_t& a, const gridtableentry_t& e) {
  if (a.prefix != e.prefix) return a.prefix < e.prefix ? -1 : 1;
  int c = std::memcmp(a.key, e.key, std::min(a.length, e.length));
  if (c != 0) return c;
  return a.length < e.length ? -1 : a.length > e.length ? 1 : 0;
}

bool bucket_find(const array_t<gridtableentry_t>& b, const probe_t& key, u64& index) {
  u64 lo = 0, hi = array_size(b);
  const gridtableentry_t* e = array_data(b);
  while (lo < hi) {
    u64 mid = lo + (hi - lo) / 2;
    int c = probe_compare(key, e[mid]);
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
  t.buckets =
      static_cast<array_t<gridtableentry_t>*>(memory_alloc(sizeof(array_t<gridtableentry_t>) * GRIDTABLE_NumBuckets,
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

void* gridtable_find(const gridtable_t& t, const string_t& key) {
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  u64 index = 0;
  if (!b || !bucket_find(*b, probe_of(key), index)) return nullptr;
  return array_get(*b, index)->object;
}

bool gridtable_insert(gridtable_t& t, void* object, gridkey_fn key_of) {
  const string_t& key = key_of(object);
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  probe_t p = probe_of(key);
  u64 index = 0;
  if (!b || bucket_find(*b, p, index)) return false;
  if (!array_insert(*b, gridtableentry_t{p.prefix, p.key, p.length, object}, index)) return false;
  t.num_entries++;
  return true;
}

void gridtable_rekey(gridtable_t& t, const string_t& key) {
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  u64 index = 0;
  if (b && bucket_find(*b, probe_of(key), index)) array_get(*b, index)->key = string_cstr(key);
}

void gridtable_remove(gridtable_t& t, const string_t& key) {
  array_t<gridtableentry_t>* b = bucket_of(t, key);
  u64 index = 0;
  if (!b || !bucket_find(*b, probe_of(key), index)) return;
  array_remove(*b, index);
  t.num_entries--;
}

}  // namespace zu
