// Many texts in one block: a record kept by the thousand (a photo) would otherwise
// pay a block header and an allocator chunk for each of its two dozen texts.
// Each text becomes a piece of the shared block, holding its own reference, so a
// text set later simply leaves the block and the block goes with its last piece.
#include <cstring>

#include "zu/core/core_memory.h"
#include "zu/core/core_string.h"

namespace zu {

namespace {

// Only texts in blocks of their own are worth moving: a literal or an empty text
// costs nothing, and a text in memory we do not own must stay where it is.
bool is_packable(const string_t& s) {
  return string_not_empty(s) && s.buffer.storage == BUFFERSTORAGE_DynamicAllocation &&
         !(s.buffer.flags & BUFFERFLAG_DoNotShare);
}

}  // namespace

bool string_pack(string_t* const* texts, u64 count, u32 tag) {
  u64 total = 0, pieces = 0;
  for (u64 i = 0; i < count; ++i)
    if (texts[i] && is_packable(*texts[i])) total += texts[i]->buffer.num_bytes, pieces++;
  // One text alone gains nothing from a move.
  if (pieces < 2) return true;
  u8* block = static_cast<u8*>(memory_alloc(total, 4, tag, 0));
  if (!block) return false;
  u64 offset = 0;
  for (u64 i = 0; i < count; ++i) {
    if (!texts[i] || !is_packable(*texts[i])) continue;
    buffer_t& b = texts[i]->buffer;
    std::memcpy(block + offset, b.data, b.num_bytes);
    memory_free(b.mem);
    // A piece never has room to grow in place (max_bytes 0): a write copies the
    // text into a block of its own instead of over its neighbours.
    b.data = block + offset;
    b.mem = block;
    b.max_bytes = 0;
    offset += b.num_bytes;
    memory_addref(block);
  }
  memory_free(block);  // the pieces hold it now
  return true;
}

}  // namespace zu
