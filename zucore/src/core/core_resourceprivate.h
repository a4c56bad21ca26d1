#pragma once
// The inside of a resource block, shared by the handle code and the cache.
#include <condition_variable>
#include <mutex>

#include "zu/core/core_resource.h"
#include "zu/core/inline/core_blocktable.h"

namespace zu {

struct resourceslotimpl_t {
  std::mutex mutex;
  std::condition_variable cond;
  bool is_locked;      // one thread has exclusive access
  bool is_cached;      // the slot sits in the cache list of its kind
  s32 num_acquired;    // threads with shared access now
  s32 ref_count;       // handles that used the slot, the cache entry, pins
  void* data;
  u64 value;
  version_t version;
  memory_atfree_fn atfree_function;
  void* atfree_userctx;
  u32 waiters;  // threads waiting for the slot now
};

struct resourceblock_t {
  string_t key;  // the name in the resource table
  resourceslotimpl_t slots[RESOURCE_NUM_SLOTS];
};

void resource_blocks_init();
void resource_blocks_free();
// Drops one block reference (handle, cache entry or pin).
void resource_block_release(resourceblock_t* block);

// With the slot mutex held: hands a slot whose last holder let go to the cache;
// true when the cache took it. The caller logs that once the slot mutex is free.
bool resourcecache_add(resourceblock_t* block, u32 slot);
// The "cached" and "purged" lines. Resource code logs with none of its mutexes
// held: a thread's first log line may take the context mutex, which core
// shutdown holds while it takes them.
void resourcecache_log(const char* what, u32 slot, const resourceblock_t* block);
// Drops the oldest entries of every kind above the limit.
void resourcecache_trim();
// Caching off: a slot whose last holder lets go is freed at once.
void resourcecache_disable();
// Drops every cached entry, oldest first.
void resourcecache_purge_all();
// Gives up the cache's hold on one entry that has left its list.
void resource_uncache(resourceblock_t* block, u32 slot);

}  // namespace zu
