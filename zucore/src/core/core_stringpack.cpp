// Many texts in one block: a record kept by the thousand (a photo) would otherwise
// pay a block header and an allocator chunk for each of its two dozen texts.
// Each text becomes a piece of the shared block, holding its own reference, so a
// text set later simply leaves the block and the block goes with its last piece.
#include <cstring>

#include "zu/core/core_memory.h"
#include "zu/core/core_string.h"
#include "zu/core/core_stringshare.h"

namespace zu {

namespace {

// Only texts in blocks of their own are worth moving: a literal or an empty text
// costs nothing, a text in memory we do not own must stay where it is, and a
// shared text is kept once for every record already.
bool is_packable(const string_t& s) {
  return string_not_empty(s) && s.buffer.storage == BUFFERSTORAGE_DynamicAllocation &&
         !(s.buffer.flags & BUFFERFLAG_DoNotShare) && !string_is_shared(s);
}

// The text that holds text i at its end (with its terminator), the longest such,
// the first of equals: i itself when none holds it. A record's file name ends its
// path and names often repeat, so those take no bytes of their own.
u64 holder_of(string_t* const* texts, u64 count, u64 i) {
  const buffer_t& b = texts[i]->buffer;
  u64 best = i;
  for (u64 j = 0; j < count; ++j) {
    if (j == i || !texts[j] || !is_packable(*texts[j])) continue;
    const buffer_t& h = texts[j]->buffer;
    const u64 have = texts[best]->buffer.num_bytes;
    if (h.num_bytes < have || (h.num_bytes == have && j > best) || h.num_bytes < b.num_bytes) continue;
    if (std::memcmp(static_cast<const u8*>(h.data) + h.num_bytes - b.num_bytes, b.data, b.num_bytes) == 0) best = j;
  }
  return best;
}

}  // namespace

bool string_pack(string_t* const* texts, u64 count, u32 tag) {
  constexpr u64 MAX_Texts = 64;
  // Refused whole rather than packed in parts: a caller that keys a table by one of
  // the texts must be able to trust "false" to mean nothing moved.
  if (count > MAX_Texts) return false;
  u64 total = 0, pieces = 0;
  // Each text's holder, then where each holder starts in the block.
  u64 holder[MAX_Texts], offset[MAX_Texts];
  for (u64 i = 0; i < count; ++i) {
    if (!texts[i] || !is_packable(*texts[i])) continue;
    pieces++;
    holder[i] = holder_of(texts, count, i);
    if (holder[i] == i) offset[i] = total, total += texts[i]->buffer.num_bytes;
  }
  // One text alone gains nothing from a move.
  if (pieces < 2) return true;
  u8* block = static_cast<u8*>(memory_alloc(total, 4, tag, 0));
  if (!block) return false;
  for (u64 i = 0; i < count; ++i)
    if (texts[i] && is_packable(*texts[i]) && holder[i] == i)
      std::memcpy(block + offset[i], texts[i]->buffer.data, texts[i]->buffer.num_bytes);
  for (u64 i = 0; i < count; ++i) {
    if (!texts[i] || !is_packable(*texts[i])) continue;
    buffer_t& b = texts[i]->buffer;
    const u64 h = holder[i];
    const u64 at = offset[h] + texts[h]->buffer.num_bytes - b.num_bytes;
    memory_free(b.mem);
    // A piece never has room to grow in place (max_bytes 0): a write copies the
    // text into a block of its own instead of over its neighbours.
    b.data = block + at;
    b.mem = block;
    b.max_bytes = 0;
    memory_addref(block);
  }
  memory_free(block);  // the pieces hold it now
  return true;
}

}  // namespace zu
