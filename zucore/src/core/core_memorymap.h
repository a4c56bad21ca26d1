#pragma once
// Large blocks as mappings of their own (see core_memorymap.cpp).
#include "zu/core/core_types.h"

namespace zu {

// Blocks of this many bytes or more (header included) are mapped, not taken from
// the C library's heaps.
constexpr u64 MEMORYMAP_LargeBytes = 1048576;

// The bytes of the mapping that holds `raw_bytes`: whole pages.
u64 memorymap_size(u64 raw_bytes);
// A mapping of `bytes` (whole pages). `reuse`: it may be one given up earlier (its
// old contents left in it); `zeroed` says whether it reads as zero.
void* memorymap_alloc(u64 bytes, bool reuse, bool& zeroed);
// `keep`: the mapping may wait for the next large block instead of going back now.
void memorymap_free(void* raw, u64 bytes, bool keep);
// Gives back the kept mappings given up at or before `before` (clock ticks).
void memorymap_release_kept(u64 before);

}  // namespace zu
