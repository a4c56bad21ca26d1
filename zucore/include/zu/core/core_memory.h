#pragma once
// Tagged, reference-counted memory blocks in one process-wide live list.
#include <mutex>

#include "zu/core/core_types.h"

namespace zu {

constexpr u64 HEADER_SIZE = 64;
constexpr u32 MAGIC_MARKER = 0xABCD0123u;

enum memoryflag_t : u32 {
  MEMORYFLAG_DoNotTrack = 1,
  MEMORYFLAG_ZeroClear = 2,
  // Mapped straight from the system: the block reads as zero and its pages take
  // memory only once written (a large ring that is mostly idle). Above the flags
  // of the other allocators that pass theirs through.
  MEMORYFLAG_Pages = 0x10000,
};

using memory_atfree_fn = void (*)(void* ptr, void* userctx);

struct memoryheader_t {
  memoryheader_t* prev;  // next newer block
  memoryheader_t* next;  // next older block
  u64 size;
  memory_atfree_fn atfree_function;
  void* atfree_userctx;
  s32 ref_count;  // accessed atomically
  u32 tag;
  u32 flags;
  u32 seq;
  u32 freed_marker;
  u32 magic_marker;
};
static_assert(sizeof(memoryheader_t) <= HEADER_SIZE);

// Guarded by the allocator mutex, which lives in static storage (constructed before
// the program's entry, so an allocation before the first context_create finds it);
// nothing logs or allocates while holding it.
struct memorystate_t {
  memoryheader_t* head;
  u32 alloc_count;
  u32 live_blocks;
  u32 peak_blocks;
  u64 live_bytes;
  u64 peak_bytes;
  // Test seam: keep released blocks (instead of returning them to the system) so
  // that a release of an already released block is detected without touching
  // memory we no longer own. Off unless a test asks for it.
  bool quarantine;
  memoryheader_t* quarantined;
  // Test seam: allocation-failure injection.
  u32 fail_tag;    // 0: any tag
  u32 fail_skip;   // matching allocations to let through first
  u32 fail_count;  // matching allocations to fail after that (UINT32_MAX: all)
};

void* memory_alloc(u64 num_bytes, u64 alignment, u32 tag, u32 flags);
void memory_addref(void* ptr);
void memory_free(void* ptr);
void memory_set_atfree(void* ptr, memory_atfree_fn function, void* userctx);
u32 memory_refcount(const void* ptr);
u64 memory_num_bytes(const void* ptr);
// Gives back the whole pages of [ptr + offset, ptr + offset + n) of a block made with
// MEMORYFLAG_Pages: they read as zero and take no memory until written again.
void memory_release_pages(void* ptr, u64 offset, u64 n);
// Gives the C library's free memory back to the system (a thread that freed large
// buffers and went idle), unless a trim that started at or after `freed_before`
// (clock ticks) already did: a burst of threads going idle together trims once.
void memory_trim_freed(u64 freed_before);
// Lets the C library's heaps keep up to `max_bytes` freed at their top instead of
// giving it back to the system on the free that leaves it there: for a program
// whose every frame frees and takes again the same working memory (the software
// renderer's). Process-wide, and it holds the heaps' size for mapping large blocks
// at its default. False where the heap is not glibc's own (under the sanitizers).
bool memory_keep_freed(u64 max_bytes);
u32 memory_tag(const void* ptr);
void memory_dump(const char* path);
void memory_report();
void memory_init(memorystate_t& state);
void memory_guards(memoryheader_t* header, u32*& front, u32*& back);

void* memory_alloc_raw(u64 num_bytes, u64 alignment);
void memory_free_raw(void* ptr);

// Live counters, for tests and the statistics.
u32 memory_live_blocks();
u64 memory_live_bytes();
u32 memory_alloc_count();

// Test seams.
void memory_set_quarantine(bool on);
void memory_fail_inject(u32 tag, u32 skip, u32 count);
void memory_fail_clear();

// Text of a tag ("str"), for messages.
struct tagtext_t {
  char text[4];
};
tagtext_t tag_text(u32 tag);

}  // namespace zu
