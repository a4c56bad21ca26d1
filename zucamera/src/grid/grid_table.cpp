// The grid's keyed tables: open addressing by the key's hash with linear probing, and
// removal that moves later entries of the run back, so no slot is ever a tombstone.
#include <bit>
#include <cstring>

#include "grid_private.h"

namespace zu {
namespace {

constexpr u64 TABLE_FirstCapacity = 64;

u64 load64(const char* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  return v;
}

u64 load32(const char* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The key's 8-byte words folded in by multiplying, then murmur3's finaliser, so the
// low bits that choose the slot depend on every byte. string_hash (CityHash32) of a
// UUID was about a quarter of a lookup's time.
inline u32 key_hash(const char* p, u64 n) {
  constexpr u64 K = 0x9e3779b97f4a7c15ull;
  u64 h = n * K;
  auto fold = [&h](u64 w) { h = (std::rotl(h, 23) ^ w) * K; };
  if (n >= 8) {
    for (u64 i = 0; i + 8 < n; i += 8) fold(load64(p + i));
    fold(load64(p + n - 8));  // the last word may overlap the one before
  } else if (n >= 4) {
    fold(load32(p) | load32(p + n - 4) << 32);
  } else if (n > 0) {
    fold(u64(u8(p[0])) | u64(u8(p[n / 2])) << 8 | u64(u8(p[n - 1])) << 16);
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return u32(h);
}

// Whether n bytes match, a word at a time (the last word may overlap), without a
// call to memcmp: a key is a few words.
bool text_equal(const char* a, const char* b, u64 n) {
  if (n < 8) return std::memcmp(a, b, n) == 0;
  u64 diff = load64(a + n - 8) ^ load64(b + n - 8);
  for (u64 i = 0; i + 8 < n; i += 8) diff |= load64(a + i) ^ load64(b + i);
  return diff == 0;
}

struct probe_t {
  u32 hash;
  const char* key;
  u64 length;
};

// The key is not empty (the callers checked), so its text and length are read
// directly: a lookup of a key in the cache is some 20 ns, and calls count there.
probe_t probe_of(const string_t& key) {
  const char* text = static_cast<const char*>(key.buffer.data);
  const u64 length = key.buffer.num_bytes - 1;
  return probe_t{key_hash(text, length), text, length};
}

bool entry_is(const gridtableentry_t& e, const probe_t& p) {
  return e.hash == p.hash && e.length == p.length && text_equal(e.key, p.key, p.length);
}

// The slot holding the key, or the empty slot where it would go.
inline u64 slot_of(const gridtable_t& t, const probe_t& p) {
  const u64 mask = t.capacity - 1;
  u64 i = p.hash & mask;
  while (t.slots[i].length != 0 && !entry_is(t.slots[i], p)) i = (i + 1) & mask;
  return i;
}

gridtableentry_t* find_entry(const gridtable_t& t, const string_t& key) {
  if (t.capacity == 0 || string_is_empty(key)) return nullptr;
  gridtableentry_t* e = &t.slots[slot_of(t, probe_of(key))];
  return e->length != 0 ? e : nullptr;
}

// Twice the slots (or the first ones), every entry moved to its place there.
bool table_grow(gridtable_t& t) {
  const u64 capacity = t.capacity ? t.capacity * 2 : TABLE_FirstCapacity;
  auto* slots = static_cast<gridtableentry_t*>(memory_alloc(sizeof(gridtableentry_t) * capacity,
                                                            alignof(gridtableentry_t), tag_make("h[]"),
                                                            MEMORYFLAG_ZeroClear));
  if (!slots) return false;
  const u64 mask = capacity - 1;
  for (u64 k = 0; k < t.capacity; ++k) {
    const gridtableentry_t& e = t.slots[k];
    if (e.length == 0) continue;
    u64 i = e.hash & mask;
    while (slots[i].length != 0) i = (i + 1) & mask;
    slots[i] = e;
  }
  memory_free(t.slots);
  t.slots = slots;
  t.capacity = capacity;
  return true;
}

}  // namespace

u32 gridtable_hash(const char* text, u64 length) { return key_hash(text, length); }

void gridtable_init(gridtable_t& t) {
  t.num_entries = 0;
  t.capacity = 0;
  t.slots = nullptr;
}

void gridtable_free(gridtable_t& t) {
  memory_free(t.slots);
  gridtable_init(t);
}

void* gridtable_find(const gridtable_t& t, const string_t& key) {
  const gridtableentry_t* e = find_entry(t, key);
  return e ? e->object : nullptr;
}

bool gridtable_insert(gridtable_t& t, void* object, gridkey_fn key_of) {
  const string_t& key = key_of(object);
  if (string_is_empty(key) || string_length(key) > UINT32_MAX) return false;
  if (find_entry(t, key)) return false;
  if ((t.num_entries + 1) * 4 > t.capacity * 3 && !table_grow(t)) return false;
  const probe_t p = probe_of(key);
  t.slots[slot_of(t, p)] = gridtableentry_t{p.hash, u32(p.length), p.key, object};
  t.num_entries++;
  return true;
}

void gridtable_rekey(gridtable_t& t, const string_t& key) {
  if (gridtableentry_t* e = find_entry(t, key)) e->key = string_cstr(key);
}

void gridtable_remove(gridtable_t& t, const string_t& key) {
  gridtableentry_t* e = find_entry(t, key);
  if (!e) return;
  // Later entries of the run whose home slot lies at or before the hole move into it.
  const u64 mask = t.capacity - 1;
  u64 hole = u64(e - t.slots);
  for (u64 i = (hole + 1) & mask; t.slots[i].length != 0; i = (i + 1) & mask) {
    const u64 home = t.slots[i].hash & mask;
    // Whether home lies cyclically in (hole, i]: then the entry stays.
    const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (stays) continue;
    t.slots[hole] = t.slots[i];
    hole = i;
  }
  t.slots[hole] = gridtableentry_t{};
  t.num_entries--;
}

}  // namespace zu
