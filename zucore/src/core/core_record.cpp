// Records, their process table, and configuration values.
#include "zu/core/core_record.h"

#include <mutex>
#include <new>

#include "zu/core/core_context.h"
#include "zu/core/inline/core_blocktable.h"

namespace zu {

// One value of a record. The mutex is held from record_lock to record_unlock, and the version is
// raised when the data is replaced or the unlock is forced, which is how other handles notice a
// change.
struct recordslotimpl_t {
  std::mutex mutex;
  version_t version;
  void* data;
  memory_atfree_fn atfree_function;
  void* atfree_userctx;
};

struct recordblock_t {
  string_t key;  // the name in the process table
  recordslotimpl_t slots[RECORD_NUM_SLOTS];
};

namespace {

std::mutex g_record_mutex;
// Taken before the record mutex, never after it.
std::mutex g_config_mutex;
blocktable_t<recordblock_t> g_records;
array_t<stringrecord_t> g_kept;  // one holder for every key opened with a default

void record_block_atfree(void* ptr, void*) {
  recordblock_t* block = static_cast<recordblock_t*>(ptr);
  for (recordslotimpl_t& slot : block->slots) {
    version_clear(slot.version);
    if (slot.data && slot.atfree_function) slot.atfree_function(slot.data, slot.atfree_userctx);
    slot.data = nullptr;
  }
  string_free(block->key);
  // The block was built with placement new, so its destructor is called by hand; the memory itself
  // belongs to the allocator.
  block->~recordblock_t();
}

recordblock_t* record_block_create(const string_t& name) {
  void* mem = memory_alloc(sizeof(recordblock_t), alignof(recordblock_t), tag_make("rec"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  // Value-initialisation leaves the slots with no data and no free function, the state the other
  // functions treat as empty.
  recordblock_t* block = new (mem) recordblock_t();
  string_init(block->key);
  string_set(block->key, name);
  for (recordslotimpl_t& slot : block->slots) version_new(slot.version);
  memory_set_atfree(block, record_block_atfree, nullptr);
  return block;
}

bool record_open_impl(record_t& h, u32 slot, const string_t& name, bool& created) {
  created = false;
  // h must have been initialised before, and it is left closed when the open fails.
  record_close(h);
  if (!zu_ASSERT_TEXT(recordslot_is_valid(slot), "recordslot_is_valid(slot)")) return false;
  if (string_is_empty(name)) return false;
  recordblock_t* block = blocktable_open(g_records, name, record_block_create, created);
  if (!block) return false;
  h.impl = block;
  h.slot = slot;
  // The slot's version is not copied, so opening does not count as having seen the current data.
  version_clear(h.version);
  return true;
}

recordslotimpl_t* slot_of(record_t& h) {
  if (!zu_ASSERT_TEXT(record_is_valid(h), "record_is_valid(obj)")) return nullptr;
  return &h.impl->slots[h.slot];
}

// The holder's copy never shares storage with the shared string, so no buffer
// crosses threads.
void string_copy_private(string_t& dst, const string_t& src) {
  // src must be a different string, since dst is emptied before src is read.
  string_clear(dst);
  string_set_n(dst, string_cstr(src), string_length(src));
}

}  // namespace

void record_init(record_t& h) {
  h.impl = nullptr;
  h.slot = RECORDSLOT_None;
  version_init(h.version);
}

bool record_open(record_t& h, u32 slot, const string_t& name) {
  bool created = false;
  return record_open_impl(h, slot, name, created);
}

void record_close(record_t& h) {
  blocktable_release(g_records, h.impl);
  h.impl = nullptr;
  h.slot = RECORDSLOT_None;
  version_clear(h.version);
}

bool record_changed(record_t& h) {
  recordslotimpl_t* slot = slot_of(h);
  // Compares without the slot mutex, so this does not wait for a handle that has the slot locked.
  return slot && version_ne(slot->version, h.version);
}

bool record_lock(record_t& h, void*& data) {
  data = nullptr;
  recordslotimpl_t* slot = slot_of(h);
  if (!slot) return false;
  // Stays locked after the return: a true result needs one record_unlock from the same thread.
  slot->mutex.lock();
  data = slot->data;
  return true;
}

void record_unlock(record_t& h, void* data, memory_atfree_fn function, void* userctx, bool force) {
  recordslotimpl_t* slot = slot_of(h);
  if (!slot) return;
  zu_ASSERT_TEXT(function != nullptr || userctx == nullptr, "function != nullptr || userctx == nullptr");
  // Only the pointers are compared, so data edited in place needs force to count as a change. Data
  // that gets replaced is not freed here.
  if (force || data != slot->data || function != slot->atfree_function || userctx != slot->atfree_userctx) {
    if (slot->data) {
      zu_ASSERT_TEXT(slot->atfree_function == function, "islot.data == nullptr || islot.atfree_function == function");
      zu_ASSERT_TEXT(slot->atfree_userctx == userctx, "islot.data == nullptr || islot.atfree_userctx == userctx");
    }
    slot->data = data;
    slot->atfree_function = data ? function : nullptr;
    slot->atfree_userctx = userctx;
    version_increment(slot->version);
  }
  // The handle that unlocks is up to date with its own change, so record_changed stays false for
  // it until the version is raised again.
  version_copy(h.version, slot->version);
  slot->mutex.unlock();
}

void stringrecord_init(stringrecord_t& h) {
  record_init(h.record);
  string_init(h.cache);
}

bool stringrecord_open(stringrecord_t& h, const string_t& key) { return record_open(h.record, RECORDSLOT_Config, key); }

bool stringrecord_open_default(stringrecord_t& h, const string_t& key, const string_t& value) {
  // Held until the default is stored, so a second open with a default for the same key cannot
  // return while the text is missing.
  std::lock_guard<std::mutex> lock(g_config_mutex);
  // Whether this call made the record, not its reference count: a plain open on
  // another thread may add a reference at any moment.
  bool created = false;
  if (!record_open_impl(h.record, RECORDSLOT_Config, key, created)) return false;
  if (created) {
    stringrecord_set(h, value);
    // The set marked h as up to date; this undoes it, as if h had just been opened.
    version_clear(h.record.version);
    stringrecord_t kept;
    stringrecord_init(kept);
    // This extra reference keeps the record and its text after the other handles close. On success
    // g_kept owns it, so kept is freed only on failure.
    if (!stringrecord_open(kept, key) || !array_append(g_kept, kept)) stringrecord_free(kept);
  }
  return true;
}

bool stringrecord_changed(stringrecord_t& h) { return record_changed(h.record); }

bool stringrecord_lock(stringrecord_t& h, string_t*& s) {
  s = nullptr;
  void* data = nullptr;
  if (!record_lock(h.record, data)) return false;
  if (!data) {
    data = memory_alloc(sizeof(string_t), alignof(string_t), tag_make("cam"), 0);
    if (!data) {
      // The slot still holds nulls, so this releases the mutex without raising the version.
      record_unlock(h.record, nullptr, nullptr, nullptr, false);
      return false;
    }
    // The slot does not have this string until the unlock stores it; the new pointer then raises
    // the version even when force is false.
    string_init(*static_cast<string_t*>(data));
  }
  s = static_cast<string_t*>(data);
  return true;
}

void stringrecord_unlock(stringrecord_t& h, string_t* s, bool force) {
  zu_ASSERT_TEXT(s != nullptr, "ptr != nullptr");
  record_unlock(h.record, s, stringrecord_atfree, nullptr, force);
}

// False can mean that the text was already equal or that the lock failed.
bool stringrecord_set(stringrecord_t& h, const string_t& value) {
  string_t* shared = nullptr;
  if (!stringrecord_lock(h, shared)) return false;
  bool changed = string_ne(*shared, value);
  if (changed) string_copy_private(*shared, value);
  // Also when nothing changed: the unlock marks the holder up to date, so its
  // copy must hold the shared text even if another holder set it first.
  string_copy_private(h.cache, value);
  stringrecord_unlock(h, shared, changed);
  return changed;
}

// Takes the lock only after a change. The reference is to h's own cache, so its text can change
// with the next get or set on h, and threads that share one holder need a lock of their own.
const string_t& stringrecord_get(stringrecord_t& h) {
  if (stringrecord_changed(h)) {
    string_t* shared = nullptr;
    if (stringrecord_lock(h, shared)) {
      string_copy_private(h.cache, *shared);
      stringrecord_unlock(h, shared, false);
    }
  }
  return h.cache;
}

void stringrecord_free(stringrecord_t& h) {
  record_close(h.record);
  string_free(h.cache);
}

void stringrecord_atfree(void* ptr, void*) {
  if (!zu_ASSERT_TEXT(ptr != nullptr, "ptr != nullptr")) return;
  string_free(*static_cast<string_t*>(ptr));
  memory_free(ptr);
}

void recordtable_init() { blocktable_init(g_records, &g_record_mutex); }

void recordtable_free() { blocktable_free(g_records); }

void configvalues_init() {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  array_init(g_kept);
}

void configvalues_free() {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  // Each holder gives back a block of g_records, so this must run before recordtable_free.
  for (u64 i = 0; i < array_size(g_kept); ++i) stringrecord_free(*array_get(g_kept, i));
  array_free(g_kept);
}

}  // namespace zu
