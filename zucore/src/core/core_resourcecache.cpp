// The resource cache (first-in, first-out per slot kind) and the pinned table.
#include <atomic>
#include <cstdlib>

#include "core_resourceprivate.h"
#include "zu/core/core_record.h"

namespace zu {
namespace {

constexpr string_t k_cache_key = ZU_STR("zu.resource_cache");
constexpr string_t k_cache_default = ZU_STR("5");
constexpr s64 k_cache_default_limit = 5;

// A pin id: the entry's index in the low 32 bits; above them the slot mask and
// a generation count, so that an id is only good for the pin that made it.
constexpr u64 PIN_MAX_INDEX = u64(1) << 32;
constexpr u32 PIN_MASK_BITS = (1u << RESOURCE_NUM_SLOTS) - 1;
constexpr u32 PIN_GENERATION_BITS = 32 - RESOURCE_NUM_SLOTS;
constexpr u32 PIN_GENERATION_MASK = (1u << PIN_GENERATION_BITS) - 1;

struct cache_t {
  std::atomic<bool> caching;
  std::atomic<s64> limit;
  // One holder for the whole process, so it is read under the cache mutex only.
  stringrecord_t limit_value;
  array_t<resourceblock_t*> lists[RESOURCE_NUM_SLOTS];  // oldest first
};

struct pinentry_t {
  resourceblock_t* block;  // null: free entry
  u32 mask;
  u32 generation;
};

std::mutex g_cache_mutex;
std::mutex g_pinned_mutex;
cache_t g_cache;
array_t<pinentry_t> g_pinned;  // entry 0 stays empty, so no id is 0
u32 g_pin_generation;

// Cache mutex held.
void limit_refresh() {
  if (!record_is_valid(g_cache.limit_value.record) || !stringrecord_changed(g_cache.limit_value)) return;
  // Leading blanks and a sign are allowed; text that is no number gives 0.
  g_cache.limit.store(std::strtoll(string_cstr(stringrecord_get(g_cache.limit_value)), nullptr, 10));
}

// Takes the oldest entry of the first kind that holds more than it may keep
// (everything when `all`) out of its list. The caller logs and uncaches it with
// the cache mutex free, so neither a log line nor freeing its data runs under
// that mutex.
bool cache_pop(bool all, resourceblock_t*& block, u32& slot) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  s64 keep = 0;
  if (!all) {
    limit_refresh();
    keep = g_cache.limit.load() > 0 ? g_cache.limit.load() : 0;
  }
  for (u32 i = 0; i < RESOURCE_NUM_SLOTS; ++i) {
    array_t<resourceblock_t*>& list = g_cache.lists[i];
    if (s64(array_size(list)) <= keep) continue;
    block = *array_get(list, 0);
    slot = i;
    array_remove(list, 0);
    return true;
  }
  return false;
}

void cache_drop(bool all, bool log) {
  resourceblock_t* block = nullptr;
  u32 slot = 0;
  while (cache_pop(all, block, slot)) {
    if (log) resourcecache_log("purged", slot, block);
    resource_uncache(block, slot);
  }
}

u64 pin_id(u64 index, u32 mask, u32 generation) {
  return index | (u64(mask | (generation << RESOURCE_NUM_SLOTS)) << 32);
}

}  // namespace

void resourcecache_log(const char* what, u32 slot, const resourceblock_t* block) {
  if (slot == RESOURCESLOT_Reserved0) return;
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "%s %s: %s", string_cstr(resourceslot_name(slot)), what,
             string_cstr(block->key));
}

bool resourcecache_add(resourceblock_t* block, u32 slot) {
  resourceslotimpl_t& s = block->slots[slot];
  zu_ASSERT_TEXT(s.is_cached == false, "islot.is_cached == false");
  zu_ASSERT_TEXT(s.data != nullptr, "islot.data != nullptr");
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  limit_refresh();
  if (!g_cache.caching.load() || g_cache.limit.load() <= 0) return false;
  if (!array_append(g_cache.lists[slot], block)) return false;
  memory_addref(block);
  s.is_cached = true;
  s.ref_count++;
  return true;
}

void resourcecache_trim() { cache_drop(false, true); }

void resourcecache_disable() { g_cache.caching.store(false); }

void resourcecache_purge_all() { cache_drop(true, true); }

void resource_purge_cache() {
  resourcecache_disable();
  resourcecache_purge_all();
}

u64 resource_pin(resource_t& h) {
  if (!h.impl) return 0;
  std::unique_lock<std::mutex> lock(g_pinned_mutex);
  if (array_is_empty(g_pinned) && !array_append(g_pinned, pinentry_t{})) return 0;
  u64 index = array_size(g_pinned);
  if (index >= PIN_MAX_INDEX) {
    lock.unlock();
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to pin resource");
    return 0;
  }
  u32 generation = g_pin_generation = (g_pin_generation + 1) & PIN_GENERATION_MASK;
  if (!array_append(g_pinned, pinentry_t{h.impl, h.mask, generation})) return 0;
  memory_addref(h.impl);
  for (u32 i = 0; i < RESOURCE_NUM_SLOTS; ++i) {
    if (!(h.mask & (1u << i))) continue;
    resourceslotimpl_t& s = h.impl->slots[i];
    std::lock_guard<std::mutex> slot_lock(s.mutex);
    s.ref_count++;
  }
  return pin_id(index, h.mask, generation);
}

bool resource_unpin(resource_t& h, u64 id) {
  resource_close(h);
  if (id == 0) return false;
  std::lock_guard<std::mutex> lock(g_pinned_mutex);
  u64 index = id & 0xFFFFFFFFu;
  if (!zu_ASSERT_TEXT(index < array_size(g_pinned), "id < array_size(ctx.pinned)")) return false;
  pinentry_t& e = *array_get(g_pinned, index);
  if (!zu_ASSERT_TEXT(e.block != nullptr, "impl != nullptr")) return false;
  // An id of an earlier pin at the same index, or one made up, would take
  // references this entry does not hold.
  if (!zu_ASSERT_TEXT(pin_id(index, e.mask, e.generation) == id, "pinned.mask == mask && pinned.generation == generation"))
    return false;
  h.impl = e.block;
  h.mask = e.mask & PIN_MASK_BITS;
  e = pinentry_t{};
  zu_ASSERT_TEXT(array_size(g_pinned) >= 2, "array_size(ctx.pinned) >= 2");
  while (array_size(g_pinned) > 1 && array_get(g_pinned, array_size(g_pinned) - 1)->block == nullptr)
    array_remove(g_pinned, array_size(g_pinned) - 1);
  return true;
}

void resourcecache_init() {
  g_cache.caching.store(true);
  g_cache.limit.store(k_cache_default_limit);
  for (array_t<resourceblock_t*>& list : g_cache.lists) array_init(list);
  array_init(g_pinned);
  g_pin_generation = 0;
  resource_blocks_init();
  stringrecord_init(g_cache.limit_value);
  // Opened with its default now, before anything else can open the key without
  // one (which would leave its text empty and the limit 0 for the whole run).
  stringrecord_open_default(g_cache.limit_value, k_cache_key, k_cache_default);
}

void resourcecache_shutdown() {
  array_t<pinentry_t> pinned;
  {
    std::lock_guard<std::mutex> lock(g_pinned_mutex);
    pinned = g_pinned;
    array_init(g_pinned);
  }
  u32 count = 0;
  for (u64 i = 0; i < array_size(pinned); ++i)
    if (array_get(pinned, i)->block) count++;
  if (count > 0) log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "%u pinned resources", count);
  // Pins nobody took back give their references up like a handle would, so their
  // blocks go too; with caching off, straight away.
  resourcecache_disable();
  for (u64 i = 0; i < array_size(pinned); ++i) {
    pinentry_t* e = array_get(pinned, i);
    if (!e->block) continue;
    resource_t h{e->block, e->mask};
    resource_close(h);
  }
  array_free(pinned);
  cache_drop(true, false);
  {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    stringrecord_free(g_cache.limit_value);
    for (array_t<resourceblock_t*>& list : g_cache.lists) array_free(list);
  }
  resource_blocks_free();
}

}  // namespace zu
