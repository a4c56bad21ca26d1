// Resource blocks and their slots: open, close, shared and exclusive access.
#include "zu/core/core_resource.h"

#include <new>

#include "core_resourceprivate.h"

namespace zu {

namespace {

std::mutex g_resource_mutex;
// Blocks by name. References to a block, dropped by resource_block_release, are separate from the
// ref_count of each of its slots.
blocktable_t<resourceblock_t> g_resources;

bool slot_is_valid(u32 slot) { return zu_ASSERT_TEXT(resourceslot_is_valid(slot), "resourceslot_is_valid(slot)"); }

void slot_clear(resourceslotimpl_t& s) {
  s.is_locked = false;
  s.is_cached = false;
  s.num_acquired = 0;
  s.ref_count = 0;
  s.data = nullptr;
  s.value = 0;
  version_clear(s.version);
  s.atfree_function = nullptr;
  s.atfree_userctx = nullptr;
}

// An empty slot (acquired but never filled) has nothing to free.
void slot_free_data(resourceslotimpl_t& s) {
  // Runs under the slot mutex when a close or an uncache drops the last reference, so the function
  // must not use the same slot.
  if (s.data && s.atfree_function) s.atfree_function(s.data, s.atfree_userctx);
  slot_clear(s);
}

void resource_block_atfree(void* ptr, void*) {
  resourceblock_t* block = static_cast<resourceblock_t*>(ptr);
  for (resourceslotimpl_t& s : block->slots) {
    zu_ASSERT_TEXT(s.is_locked == false, "islot.is_locked == false");
    zu_ASSERT_TEXT(s.is_cached == false, "islot.is_cached == false");
    zu_ASSERT_TEXT(s.ref_count == 0, "islot.ref_count == 0");
    zu_ASSERT_TEXT(s.num_acquired == 0, "islot.num_acquired == 0");
    slot_free_data(s);
  }
  string_free(block->key);
  block->~resourceblock_t();
}

resourceblock_t* resource_block_create(const string_t& name) {
  void* mem = memory_alloc(sizeof(resourceblock_t), alignof(resourceblock_t), tag_make("res"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  resourceblock_t* block = new (mem) resourceblock_t();
  string_init(block->key);
  // Copies the characters, so the key shares no storage with the opener's string.
  string_set_n(block->key, string_cstr(name), string_length(name));
  for (resourceslotimpl_t& s : block->slots) slot_clear(s);
  memory_set_atfree(block, resource_block_atfree, nullptr);
  return block;
}

// The handle's first use of a slot takes one of its references. It is taken
// before any wait, so the slot's data cannot go while the handle waits for it.
void slot_use(resource_t& h, u32 slot, resourceslotimpl_t& s) {
  u32 bit = 1u << slot;
  // One reference per handle and slot, however often the slot is entered: slot 3 sets mask value
  // 8, and a second use finds it set and returns.
  if (h.mask & bit) return;
  h.mask |= bit;
  s.ref_count++;
}

// Shared access waits while the slot is locked, exclusive access until it is
// neither locked nor acquired.
bool slot_enter(resource_t& h, u32 slot, bool exclusive, void*& data, u64& value, version_t& version) {
  data = nullptr;
  value = 0;
  version_clear(version);
  if (!slot_is_valid(slot) || !h.impl) return false;
  resourceslotimpl_t& s = h.impl->slots[slot];
  std::unique_lock<std::mutex> lock(s.mutex);
  slot_use(h, slot, s);
  // num_acquired also counts this handle's own shared access, so that must be released before
  // locking the same slot, or the wait cannot end.
  auto ready = [&] { return !s.is_locked && (!exclusive || s.num_acquired == 0); };
  if (!ready()) {
    s.waiters++;
    s.cond.wait(lock, ready);
    s.waiters--;
  }
  if (exclusive)
    s.is_locked = true;
  else
    s.num_acquired++;
  data = s.data;
  value = s.value;
  version_copy(version, s.version);
  return true;
}

}  // namespace

void resource_blocks_init() { blocktable_init(g_resources, &g_resource_mutex); }
void resource_blocks_free() { blocktable_free(g_resources); }
void resource_block_release(resourceblock_t* block) { blocktable_release(g_resources, block); }

void resource_init(resource_t& h) {
  h.impl = nullptr;
  h.mask = 0;
}

bool resource_open(resource_t& h, const string_t& name) {
  resource_close(h);
  if (string_is_empty(name)) return false;
  bool created = false;
  h.impl = blocktable_open(g_resources, name, resource_block_create, created);
  return h.impl != nullptr;
}

void resource_close(resource_t& h) {
  resourceblock_t* block = h.impl;
  if (!block) return;
  u32 cached = 0;
  for (u32 i = 0; i < RESOURCE_NUM_SLOTS; ++i) {
    if (!(h.mask & (1u << i))) continue;
    resourceslotimpl_t& s = block->slots[i];
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!zu_ASSERT_TEXT(s.ref_count > 0, "islot.ref_count > 0")) continue;
    s.ref_count--;
    // When the count falls from 1 to 0 the cache may take the slot: it adds its own reference, the
    // count is 1 again and the data stays. If it refuses, the count stays 0 and the data is freed
    // below. resourcecache_add takes the cache mutex while the slot mutex is held, so taking them
    // in the opposite order could deadlock.
    if (s.ref_count == 0 && !s.is_cached && s.data && resourcecache_add(block, i)) cached |= 1u << i;
    if (s.ref_count == 0 && s.num_acquired == 0) {
      zu_ASSERT_TEXT(s.is_locked == false, "islot.is_locked == false");
      zu_ASSERT_TEXT(s.is_cached == false, "islot.is_cached == false");
      slot_free_data(s);
    }
  }
  // Logged once the slot mutexes are free, but before the block is released, since the log line
  // reads its key.
  for (u32 i = 0; i < RESOURCE_NUM_SLOTS; ++i)
    if (cached & (1u << i)) resourcecache_log("cached", i, block);
  h.impl = nullptr;
  h.mask = 0;
  resource_block_release(block);
  // Comes last, with no slot mutex held and h already reset, because trimming takes the cache
  // mutex and then slot mutexes, perhaps in the same block.
  resourcecache_trim();
}

bool resource_acquire(resource_t& h, u32 slot, void*& data, u64& value, version_t& version) {
  return slot_enter(h, slot, false, data, value, version);
}

// Ends the shared access but keeps the handle's slot reference, which only resource_close gives
// back, so the data outlives the release.
void resource_release(resource_t& h, u32 slot) {
  if (!slot_is_valid(slot) || !zu_ASSERT_TEXT(h.impl != nullptr, "obj.impl != nullptr")) return;
  resourceslotimpl_t& s = h.impl->slots[slot];
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    zu_ASSERT_TEXT(s.is_locked == false, "islot.is_locked == false");
    if (!zu_ASSERT_TEXT(s.num_acquired > 0, "islot.num_acquired > 0")) return;
    s.num_acquired--;
  }
  s.cond.notify_all();
}

// The matching unlock stores whatever it is given, so a caller that changes nothing must pass back
// the data, value and version it got here.
bool resource_lock(resource_t& h, u32 slot, void*& data, u64& value, version_t& version) {
  return slot_enter(h, slot, true, data, value, version);
}

void resource_unlock(resource_t& h, u32 slot, void* data, u64 value, const version_t& version,
                     memory_atfree_fn function, void* userctx) {
  if (!slot_is_valid(slot) || !zu_ASSERT_TEXT(h.impl != nullptr, "obj.impl != nullptr")) return;
  zu_ASSERT_TEXT(function != nullptr || userctx == nullptr, "function != nullptr || userctx == nullptr");
  resourceslotimpl_t& s = h.impl->slots[slot];
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Storing into a slot this handle did not lock would pull data from under its readers.
    if (!zu_ASSERT_TEXT(s.is_locked, "islot.is_locked")) return;
    zu_ASSERT_TEXT(s.num_acquired == 0, "islot.num_acquired == 0");
    // A replacement must keep the same free function and context. The old data is not freed here;
    // that is up to the holder of the lock.
    if (s.data) {
      zu_ASSERT_TEXT(s.atfree_function == function, "islot.data == nullptr || islot.atfree_function == function");
      zu_ASSERT_TEXT(s.atfree_userctx == userctx, "islot.data == nullptr || islot.atfree_userctx == userctx");
    }
    s.is_locked = false;
    s.data = data;
    s.value = value;
    version_copy(s.version, version);
    s.atfree_function = data ? function : nullptr;
    s.atfree_userctx = data ? userctx : nullptr;
  }
  // Every waiting reader may go in together, and a waiting locker re-checks.
  s.cond.notify_all();
}

// Undoes resourcecache_add for an entry that cache_pop has taken out: the flag, the slot reference
// and the block reference. If one handle still uses the slot, the count goes from 2 to 1 and the
// data stays.
void resource_uncache(resourceblock_t* block, u32 slot) {
  resourceslotimpl_t& s = block->slots[slot];
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    zu_ASSERT_TEXT(s.is_cached, "islot.is_cached");
    s.is_cached = false;
    if (zu_ASSERT_TEXT(s.ref_count > 0, "islot.ref_count > 0")) s.ref_count--;
    if (s.ref_count == 0 && s.num_acquired == 0) {
      zu_ASSERT_TEXT(s.is_locked == false, "islot.is_locked == false");
      zu_ASSERT_TEXT(s.data != nullptr, "islot.data != nullptr");
      slot_free_data(s);
    }
  }
  // Outside the lock's scope, as dropping the last reference can destroy the block and the mutex
  // in it.
  resource_block_release(block);
}

// A closed handle or a slot out of range gives 0 without an assert. The count may be out of date
// as soon as it is returned.
u32 resource_slot_waiters(const resource_t& h, u32 slot) {
  if (!h.impl || slot >= RESOURCE_NUM_SLOTS) return 0;
  resourceslotimpl_t& s = h.impl->slots[slot];
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.waiters;
}

}  // namespace zu
