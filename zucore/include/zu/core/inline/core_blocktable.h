#pragma once
// blocktable_t: a process table of named, reference-counted memory blocks (records,
// resources). The table holds no reference of its own. Every reference that a
// lookup hands out is taken under the table mutex, and every reference is dropped
// through blocktable_release, which takes the last one out of the table under the
// same mutex before the block goes. So a lookup never finds a block whose last
// reference is being dropped, and a block never outlives its entry nor the other
// way round.
//
// The block type keeps its name in a `key` member (string_t); its memory block's
// free callback tears it down.
#include <mutex>

#include "zu/core/core_memory.h"
#include "zu/core/inline/core_hashtable.h"

namespace zu {

template <class B>
struct blocktable_t {
  std::mutex* mutex;  // static storage
  hashtable_t<B*> table;
};

// The table itself is made on the first open, so a core that opens nothing holds no block.
template <class B>
void blocktable_init(blocktable_t<B>& t, std::mutex* mutex) {
  t.mutex = mutex;
  t.table = hashtable_t<B*>{};
}

// Blocks still referenced at this point belong to leaked handles; the leak report names them.
template <class B>
void blocktable_free(blocktable_t<B>& t) {
  std::lock_guard<std::mutex> lock(*t.mutex);
  hashtable_free(t.table);
}

// The named block with one more reference, or a new one from `create(name)`
// (a block with one reference, its free callback set) inserted under the name.
// Null when the creation or the insertion fails; `created` tells which it was.
template <class B, class Create>
B* blocktable_open(blocktable_t<B>& t, const string_t& name, Create create, bool& created) {
  created = false;
  std::lock_guard<std::mutex> lock(*t.mutex);
  if (!hashtable_ensure(t.table)) return nullptr;
  B** entry = nullptr;
  if (hashtable_find(t.table, name, entry)) {
    memory_addref(*entry);
    return *entry;
  }
  B* block = create(name);
  if (!block) return nullptr;
  if (!hashtable_insert(t.table, block, entry)) {
    memory_free(block);  // never visible to anyone else
    return nullptr;
  }
  created = true;
  return block;
}

// Drops one reference. The last one leaves the table first; the block is then
// torn down outside the mutex, as nobody can reach it any more.
template <class B>
void blocktable_release(blocktable_t<B>& t, B* block) {
  if (!block) return;
  std::unique_lock<std::mutex> lock(*t.mutex);
  if (memory_refcount(block) > 1) {
    memory_free(block);
    return;
  }
  B** entry = nullptr;
  if (array_size(t.table.buckets) > 0 && hashtable_find(t.table, block->key, entry) && *entry == block)
    hashtable_remove(t.table, block->key);
  lock.unlock();
  memory_free(block);
}

}  // namespace zu
