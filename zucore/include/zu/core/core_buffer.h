#pragma once
// buffer_t: the one byte container. Constant reference, static writable memory or
// a reference-counted memory block shared copy-on-write.
#include "zu/core/core_types.h"

namespace zu {

enum bufferflag_t : u32 {
  BUFFERFLAG_DoNotShare = 4,
  BUFFERFLAG_AutoResize = 8,
  BUFFERFLAG_FreeOnClear = 16,
};

enum bufferstorage_t : u32 {
  BUFFERSTORAGE_ConstReference = 0,
  BUFFERSTORAGE_StaticData = 1,
  BUFFERSTORAGE_DynamicAllocation = 2,
  BUFFERSTORAGE_Unknown = 3,
};

// The most a buffer holds in memory of its own (1 TiB): the capacity shares a word
// with the tag. A larger block is refused like one the allocator cannot give.
constexpr u64 BUFFER_MaxBytes = (u64(1) << 40) - 1;

// Plain value: never copy the structure itself, assign with buffer_set.
// Every text is a buffer and records keep texts by the thousand, so the counts
// share their words with the tag, flags and storage kind: 32 bytes, not 40.
struct buffer_t {
  const void* data;  // first byte, null when empty
  void* mem;         // memory block (dynamic) or writable memory (static)
  u64 num_bytes : 48;  // beyond any address space
  u64 flags : 12;      // bufferflag_t bits
  u64 storage : 4;     // a bufferstorage_t
  u64 max_bytes : 40;  // at most BUFFER_MaxBytes
  u64 tag : 24;        // three characters (tag_make)
};
static_assert(sizeof(buffer_t) == 32);

void buffer_init(buffer_t& buf);
void buffer_init_const(buffer_t& buf, const void* ptr, u64 n);
void buffer_free(buffer_t& buf);
void buffer_clear(buffer_t& buf);
bool buffer_lock(buffer_t& buf, u64 n, void*& out);
// A writable block of n bytes for a writer that fills it anew: the old bytes are
// dropped (byte count 0, the block reused when it is ours and big enough) and a new
// block is not cleared. Set the byte count with buffer_set_num_bytes once written.
bool buffer_lock_discard(buffer_t& buf, u64 n, void*& out);
void buffer_set_num_bytes(buffer_t& buf, u64 n);
bool buffer_reserve(buffer_t& buf, u64 n);
void buffer_set(buffer_t& dst, const buffer_t& src);
void buffer_set_shared(buffer_t& dst, const buffer_t& src);
void buffer_set_bytes(buffer_t& buf, const void* ptr, u64 n);
void buffer_set_const(buffer_t& buf, const void* ptr, u64 n);
// Wraps writable memory owned elsewhere (StaticData): written in place, never released.
void buffer_set_static(buffer_t& buf, void* mem, u64 capacity);
void buffer_append(buffer_t& dst, const buffer_t& src);
void buffer_append_bytes(buffer_t& buf, const void* ptr, u64 n);
bool buffer_consume(buffer_t& buf, u64 n);
void buffer_set_tag(buffer_t& buf, u32 tag);
void buffer_set_flags(buffer_t& buf, u32 flags);
u32 buffer_hash(const buffer_t& key);
// When `ptr` lies inside the buffer's own block, takes a reference on that block
// and returns it, so a copy from there survives the block being replaced; release
// it with memory_free (null is fine).
void* buffer_pin_source(const buffer_t& buf, const void* ptr);

inline u64 buffer_num_bytes(const buffer_t& buf) { return buf.num_bytes; }
inline bool buffer_is_empty(const buffer_t& buf) { return buf.num_bytes == 0; }
inline bool buffer_not_empty(const buffer_t& buf) { return buf.num_bytes != 0; }
inline const u8* buffer_bytes(const buffer_t& buf) { return static_cast<const u8*>(buf.data); }

}  // namespace zu
