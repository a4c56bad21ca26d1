// The grid's keyed tables: open addressing by string hash with linear probing, and
// removal that moves later entries of the run back, so no slot is ever a tombstone.
#include <cstring>

#include "grid_private.h"

namespace zu {
namespace {

constexpr u64 TABLE_FirstCapacity = 64;

struct probe_t {
  u32 hash;
  const char* key;
  u64 length;
};

probe_t probe_of(const string_t& key) { return probe_t{string_hash(key), string_cstr(key), string_length(key)}; }

bool entry_is(const gridtableentry_t& e, const probe_t& p) {
  return e.hash == p.hash && e.length == p.length && std::memcmp(e.key, p.key, p.length) == 0;
}

// The slot holding the key, or the empty slot where it would go.
u64 slot_of(const gridtable_t& t, const probe_t& p) {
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
  t.slots[hole] = gridtableentry_t{0, 0, nullptr, nullptr};
  t.num_entries--;
}

}  // namespace zu
