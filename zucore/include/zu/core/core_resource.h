#pragma once
// The resource cache: named, reference-counted blocks (for files: the path) with
// nine typed slots (file bytes, decoded image, histogram ...). Many threads may
// read a slot at once (acquire), one at a time may fill it (lock). A slot whose
// last holder lets go joins a small first-in, first-out cache per slot kind, so
// data asked for again shortly is not made again. A pin parks a handle's
// references under an id that travels to another thread, which takes them back
// exactly once.
#include "zu/core/core_ag.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_string.h"
#include "zu/core/core_version.h"

namespace zu {

constexpr u32 RESOURCE_NUM_SLOTS = 9;

struct resourceblock_t;

struct resource_t {
  resourceblock_t* impl;
  u32 mask;  // bit i: this handle used slot i and holds one of its references
};

void resource_init(resource_t& h);
bool resource_open(resource_t& h, const string_t& name);
// Gives up every slot reference and the block; the last holder of a filled slot
// hands it to the cache.
void resource_close(resource_t& h);
inline bool resource_is_open(const resource_t& h) { return h.impl != nullptr; }

// Shared access: waits while the slot is locked. An empty slot is acquired too
// (null data). Each true result is followed by resource_release.
bool resource_acquire(resource_t& h, u32 slot, void*& data, u64& value, version_t& version);
void resource_release(resource_t& h, u32 slot);
// Exclusive access: waits until the slot is neither locked nor acquired. Each
// true result is followed by resource_unlock, which stores the slot's object,
// value and version. The previous object is not freed there: fill it in place,
// or free it before storing null.
bool resource_lock(resource_t& h, u32 slot, void*& data, u64& value, version_t& version);
void resource_unlock(resource_t& h, u32 slot, void* data, u64 value, const version_t& version,
                     memory_atfree_fn function, void* userctx);

// Parks a second set of the handle's references; 0 on failure. The handle keeps
// its own and is still closed by its owner.
u64 resource_pin(resource_t& h);
// Closes the handle, then gives it the references parked under `id`. An id is
// taken back once: a repeated, stale or made-up id is refused.
bool resource_unpin(resource_t& h, u64 id);

// Caching off and every cached entry dropped; later last releases free at once.
void resource_purge_cache();

// Core start-up and shutdown.
void resourcecache_init();
void resourcecache_shutdown();

// Test seam: threads waiting for the slot right now.
u32 resource_slot_waiters(const resource_t& h, u32 slot);

}  // namespace zu
