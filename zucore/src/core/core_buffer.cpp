/*
 * Holds bytes that are either a reference to constant memory, caller-supplied static memory or a
 * reference-counted block that several buffers may share. `data` is where the contents are read,
 * `mem` and `max_bytes` the room for writing. Changes to the contents go through lock_block, which
 * writes in place only when nobody else can see the block and otherwise moves the buffer to a new
 * one. A lock does not set the length, so its caller does that afterwards.
 */
#include "zu/core/core_buffer.h"

#include <cstring>

#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_string.h"

namespace zu {
namespace {

// Drops this buffer's reference to an allocated block; constant and static memory belong to the
// caller. The fields stay stale, so callers must overwrite them.
void release_storage(buffer_t& buf) {
  if (buf.storage == BUFFERSTORAGE_DynamicAllocation) memory_free(buf.mem);
}

// A block with a second reference is never written, since another buffer or a pin still reads it.
bool is_writable_in_place(const buffer_t& buf, u64 n) {
  if (buf.max_bytes < n) return false;
  if (buf.storage == BUFFERSTORAGE_StaticData) return true;
  return buf.storage == BUFFERSTORAGE_DynamicAllocation && memory_refcount(buf.mem) == 1;
}

}  // namespace

void buffer_init(buffer_t& buf) {
  buf = buffer_t{};
  buf.tag = tag_make("buf");
  buf.storage = BUFFERSTORAGE_Unknown;
}

void buffer_init_const(buffer_t& buf, const void* ptr, u64 n) {
  buffer_init(buf);
  buffer_set_const(buf, ptr, n);
}

// Drops the block whatever the flags say, and resets tag and flags too, unlike buffer_clear.
void buffer_free(buffer_t& buf) {
  release_storage(buf);
  buf = buffer_t{};
  buf.storage = BUFFERSTORAGE_Unknown;
}

// Keeps the block for reuse unless BUFFERFLAG_FreeOnClear is set; `data` is null until a lock or
// buffer_set_num_bytes points it at the block again.
void buffer_clear(buffer_t& buf) {
  buf.data = nullptr;
  buf.num_bytes = 0;
  if (buf.flags & BUFFERFLAG_FreeOnClear) {
    release_storage(buf);
    buf.mem = nullptr;
    buf.max_bytes = 0;
    buf.storage = BUFFERSTORAGE_Unknown;
  }
}

namespace {

// The writable block both locks share; `keep` copies the old bytes into a new block
// and clears the rest, else a new block is handed out as the allocator gives it.
bool lock_block(buffer_t& buf, u64 n, void*& out, bool keep_bytes) {
  zu_ASSERT_TEXT(n > 0, "num_bytes > 0");
  if (is_writable_in_place(buf, n)) {
    buf.data = buf.mem;
    out = buf.mem;
    return true;
  }
  // Only a buffer that is too small and may resize gets spare room: 100 bytes become 150, and 8
  // become 12, then 16. Copying a shared block that was large enough takes exactly n.
  u64 size = n;
  if (buf.max_bytes < n && (buf.flags & BUFFERFLAG_AutoResize)) {
    // 3n/2 without overflow; a request this large fails in the allocator anyway.
    size = n > (UINT64_MAX / 3) ? n : (n * 3) / 2;
    if (size < 16) size = 16;
  }
  // The spare room alone must not push a request that fits over the limit.
  if (size > BUFFER_MaxBytes && n <= BUFFER_MaxBytes) size = BUFFER_MaxBytes;
  void* block = size > BUFFER_MaxBytes ? nullptr : memory_alloc(size, 4, u32(buf.tag), u32(buf.flags));
  if (!block) {
    if (size > BUFFER_MaxBytes)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "FATAL ERROR failed to allocate %llu bytes (tag %s)",
                 (unsigned long long)size, tag_text(u32(buf.tag)).text);
    // The buffer still has its old block and contents after a failure.
    out = nullptr;
    return false;
  }
  if (keep_bytes) {
    u64 keep = buf.data ? (buf.num_bytes < size ? buf.num_bytes : size) : 0;
    if (keep) std::memcpy(block, buf.data, keep);
    std::memset(static_cast<u8*>(block) + keep, 0, size - keep);
  }
  // Only after the copy above, which reads from the old block.
  release_storage(buf);
  buf.data = block;
  buf.mem = block;
  buf.max_bytes = size;
  buf.storage = BUFFERSTORAGE_DynamicAllocation;
  out = block;
  return true;
}

}  // namespace

bool buffer_lock(buffer_t& buf, u64 n, void*& out) { return lock_block(buf, n, out, true); }

// For callers that overwrite everything: the old contents are gone even when the block is reused,
// and buffer_set_num_bytes makes the new ones visible.
bool buffer_lock_discard(buffer_t& buf, u64 n, void*& out) {
  if (!lock_block(buf, n, out, false)) return false;
  buf.num_bytes = 0;
  buf.data = nullptr;
  return true;
}

void buffer_set_num_bytes(buffer_t& buf, u64 n) {
  if (!zu_ASSERT_TEXT(buf.max_bytes >= n, "obj.max_bytes >= num_bytes")) return;
  zu_ASSERT_TEXT(buf.storage != BUFFERSTORAGE_DynamicAllocation || memory_refcount(buf.mem) == 1,
                 "obj.storage != BUFFERSTORAGE_DynamicAllocation || memory_refcount(obj.mem) == 1");
  buf.num_bytes = n;
  if (n > 0 && buf.mem) buf.data = buf.mem;
}

bool buffer_reserve(buffer_t& buf, u64 n) {
  if (n == 0) return true;
  void* p = nullptr;
  return buffer_lock(buf, n, p);
}

void buffer_set_bytes(buffer_t& buf, const void* ptr, u64 n) {
  if (n == 0) {
    buffer_clear(buf);
    return;
  }
  // The source may lie inside this buffer's own block, which the lock may release.
  void* pinned = buffer_pin_source(buf, ptr);
  void* out = nullptr;
  if (buffer_lock(buf, n, out)) {
    // A source in this buffer's allocated block is pinned, which forces the lock onto a new block.
    // With static storage both may still overlap, hence memmove.
    std::memmove(out, ptr, n);
    buf.num_bytes = n;
  }
  memory_free(pinned);
}

// Keeps only the pointer, so the memory must outlive its use here. With no room recorded, the
// first lock copies the bytes before anything is written.
void buffer_set_const(buffer_t& buf, const void* ptr, u64 n) {
  release_storage(buf);
  buf.data = ptr;
  buf.mem = nullptr;
  buf.max_bytes = 0;
  buf.num_bytes = n;
  buf.storage = BUFFERSTORAGE_ConstReference;
}

// Starts empty and writes into the caller's memory; a lock for more than `capacity` moves the
// contents to an allocated block.
void buffer_set_static(buffer_t& buf, void* mem, u64 capacity) {
  if (!zu_ASSERT(capacity <= BUFFER_MaxBytes)) capacity = BUFFER_MaxBytes;
  release_storage(buf);
  buf.data = nullptr;
  buf.mem = mem;
  buf.max_bytes = capacity;
  buf.num_bytes = 0;
  buf.storage = BUFFERSTORAGE_StaticData;
}

// Shares an allocated block by adding a reference; bytes in constant or static memory are copied,
// so `dst` does not depend on their lifetime.
void buffer_set(buffer_t& dst, const buffer_t& src) {
  if (&dst == &src) return;
  if (src.num_bytes == 0) {
    buffer_clear(dst);
    return;
  }
  if ((src.flags & BUFFERFLAG_DoNotShare) || src.storage != BUFFERSTORAGE_DynamicAllocation) {
    buffer_set_bytes(dst, src.data, src.num_bytes);
    return;
  }
  memory_addref(src.mem);
  release_storage(dst);
  dst.data = src.data;
  dst.mem = src.mem;
  dst.num_bytes = src.num_bytes;
  dst.max_bytes = src.max_bytes;
  // Sharing takes over the source's flags, while the copying path leaves those of `dst`; the tag
  // stays in both.
  dst.flags = src.flags;
  dst.storage = src.storage;
}

// Unlike buffer_set, passes a constant reference on without copying, so that memory must outlive
// `dst` as well.
void buffer_set_shared(buffer_t& dst, const buffer_t& src) {
  if (&dst == &src) return;
  if (src.num_bytes == 0) {
    buffer_clear(dst);
    return;
  }
  if ((src.flags & BUFFERFLAG_DoNotShare) || src.storage != BUFFERSTORAGE_ConstReference) {
    buffer_set(dst, src);
    return;
  }
  release_storage(dst);
  dst.data = src.data;
  dst.mem = src.mem;
  dst.num_bytes = src.num_bytes;
  dst.max_bytes = src.max_bytes;
  dst.flags = src.flags;
  dst.storage = src.storage;
}

// Also works with `dst` as its own source: pointer and length are read before the lock changes
// anything.
void buffer_append(buffer_t& dst, const buffer_t& src) { buffer_append_bytes(dst, src.data, src.num_bytes); }

void buffer_append_bytes(buffer_t& buf, const void* ptr, u64 n) {
  if (n == 0) return;
  void* pinned = buffer_pin_source(buf, ptr);
  u64 old = buf.num_bytes;
  void* out = nullptr;
  if (buffer_lock(buf, old + n, out)) {
    std::memmove(static_cast<u8*>(out) + old, ptr, n);
    buf.num_bytes = old + n;
  }
  memory_free(pinned);
}

// Removes bytes from the front by moving the rest down: 4 of 10 leaves 6 at the start. Taking as
// many as there are, or more, clears the buffer. False only when a needed private copy cannot be
// allocated.
bool buffer_consume(buffer_t& buf, u64 n) {
  if (n == 0 || buf.num_bytes == 0) return true;
  if (n < buf.num_bytes) {
    void* out = nullptr;
    if (!buffer_lock(buf, buf.num_bytes, out)) return false;
    std::memmove(out, static_cast<u8*>(out) + n, buf.num_bytes - n);
    buf.num_bytes -= n;
    return true;
  }
  buffer_clear(buf);
  return true;
}

void buffer_set_tag(buffer_t& buf, u32 tag) { buf.tag = tag; }
void buffer_set_flags(buffer_t& buf, u32 flags) {
  // The flags have 12 bits of the buffer's word: a wider one would be lost quietly.
  zu_ASSERT_TEXT(flags < (1u << 12), "flags fit the buffer's 12 bits");
  buf.flags = flags & 0xFFF;
}

// Returns an extra reference when `ptr` lies in the buffer's allocated block, else null. The
// caller must give it back with memory_free after copying.
void* buffer_pin_source(const buffer_t& buf, const void* ptr) {
  if (buf.storage != BUFFERSTORAGE_DynamicAllocation || !buf.mem) return nullptr;
  const u8* b = static_cast<const u8*>(buf.mem);
  const u8* p = static_cast<const u8*>(ptr);
  // The whole block, not the buffer's room: a piece of a shared block has none.
  if (p < b || p >= b + memory_num_bytes(buf.mem)) return nullptr;
  memory_addref(buf.mem);
  return buf.mem;
}

u32 buffer_hash(const buffer_t& key) { return hash32(key.data, key.num_bytes); }

}  // namespace zu
