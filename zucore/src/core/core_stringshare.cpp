// The table of shared texts. It holds no reference of its own: a block leaves the
// table when its last text lets it go (its at-free hook), so a table entry never
// keeps a text alive and never outlives the bytes it is keyed by.
#include "zu/core/core_stringshare.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "zu/core/core_memory.h"

namespace zu {

namespace {

constexpr u32 TAG_Shared = tag_make("shr");

struct sharetable_t {
  std::mutex mutex;
  std::unordered_map<std::string_view, void*> blocks;  // keyed by the block's own bytes
};

// Never destroyed: the last text may let its block go while the process ends.
sharetable_t& table() {
  static sharetable_t* t = new sharetable_t;
  return *t;
}

memoryheader_t* header_of(void* block) { return reinterpret_cast<memoryheader_t*>(static_cast<u8*>(block) - HEADER_SIZE); }

// A reference on a block the table still names, unless its last text is letting
// it go this moment (its count already 0, its at-free hook waiting for the mutex).
bool try_addref(void* block) {
  std::atomic_ref<s32> count(header_of(block)->ref_count);
  s32 now = count.load();
  while (now > 0)
    if (count.compare_exchange_weak(now, now + 1)) return true;
  return false;
}

std::string_view bytes_of(const buffer_t& b) { return {static_cast<const char*>(b.data), b.num_bytes}; }

void on_last_text(void* block, void*) {
  sharetable_t& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(std::string_view(static_cast<const char*>(block), memory_num_bytes(block)));
  // A text that asked meanwhile may have put a new block in its place.
  if (it != t.blocks.end() && it->second == block) t.blocks.erase(it);
}

}  // namespace

bool string_is_shared(const string_t& s) {
  return s.buffer.storage == BUFFERSTORAGE_DynamicAllocation && s.buffer.mem && s.buffer.data == s.buffer.mem &&
         memory_tag(s.buffer.mem) == TAG_Shared;
}

void string_share(string_t& s) {
  buffer_t& b = s.buffer;
  if (string_is_empty(s) || b.storage != BUFFERSTORAGE_DynamicAllocation || (b.flags & BUFFERFLAG_DoNotShare) ||
      string_is_shared(s))
    return;
  sharetable_t& t = table();
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.blocks.find(bytes_of(b));
    if (it != t.blocks.end() && try_addref(it->second)) {
      block = it->second;
    } else {
      // Without memory the text simply keeps its own block.
      block = memory_alloc(b.num_bytes, 1, TAG_Shared, 0);
      if (!block) return;
      std::memcpy(block, b.data, b.num_bytes);
      memory_set_atfree(block, on_last_text, nullptr);
      if (it != t.blocks.end()) t.blocks.erase(it);
      t.blocks.emplace(std::string_view(static_cast<const char*>(block), b.num_bytes), block);
    }
  }
  memory_free(b.mem);
  // No room to grow in place (max_bytes 0): a write copies the text out first.
  b.data = block;
  b.mem = block;
  b.max_bytes = 0;
}

}  // namespace zu
