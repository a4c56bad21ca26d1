#include "zu/core/core_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>

#include "zu/core/core_buffer.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_log.h"
#include "core_memorymap.h"

namespace zu {
namespace {

std::atomic_ref<s32> refcount_of(memoryheader_t* h) { return std::atomic_ref<s32>(h->ref_count); }

memoryheader_t* header_of(const void* ptr) {
  return reinterpret_cast<memoryheader_t*>(static_cast<u8*>(const_cast<void*>(ptr)) - HEADER_SIZE);
}

u64 raw_alignment_of(u64 alignment) { return alignment < 8 ? 8 : alignment; }
u64 raw_size_of(u64 size, u64 alignment) {
  return zu_ROUND_UP(HEADER_SIZE + zu_ROUND_UP(size, 4) + 4, raw_alignment_of(alignment));
}

memorystate_t& memory_state() { return context_raw().memory; }

// Constant-initialised, so it exists before any code of the process runs.
std::mutex g_memory_mutex;

bool guard_ok(const memoryheader_t* h) { return h->magic_marker == MAGIC_MARKER; }

// Set in a block's flags when it is a mapping of its own (core_memorymap.cpp).
constexpr u32 MEMORYFLAG_Mapped = 0x20000;
// The leak checker looks for pointers in the C library's heaps, not in mappings:
// under it, large blocks (which may hold the only pointer to another) stay there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MAP_LARGE = false;
#else
constexpr bool MAP_LARGE = true;
#endif

bool is_pages(const memoryheader_t* h) { return (h->flags & MEMORYFLAG_Pages) != 0; }
bool is_mapped(const memoryheader_t* h) { return (h->flags & MEMORYFLAG_Mapped) != 0; }

std::mutex g_trim_mutex;
u64 g_trim_started = 0;  // clock ticks; 0: none yet
// The C library's heaps, once for every burst of threads going idle together.
void trim_heaps(u64 freed_before) {
  // Threads that arrive during a trim wait for it, and then find it covered them.
  std::lock_guard<std::mutex> lock(g_trim_mutex);
  if (g_trim_started != 0 && g_trim_started >= freed_before) return;
  g_trim_started = std::max<u64>(clock_ticks(), 1);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void free_block(memoryheader_t* h, bool keep) {
  if (is_mapped(h))
    // A MEMORYFLAG_Pages block must read as zero when made: it never waits for reuse.
    memorymap_free(h, memorymap_size(raw_size_of(h->size, HEADER_SIZE)), keep && !is_pages(h));
  else
    memory_free_raw(h);
}

// Decides, under the allocator mutex, whether a test asked this allocation to fail.
std::atomic<bool> g_fail_armed{false};

bool injected_failure(memorystate_t& s, u32 tag) {
  if (s.fail_count == 0) return false;
  if (s.fail_tag != 0 && s.fail_tag != tag) return false;
  if (s.fail_skip > 0) {
    s.fail_skip--;
    return false;
  }
  if (s.fail_count != UINT32_MAX && --s.fail_count == 0) g_fail_armed.store(false);
  return true;
}

// What the error lines say of a block; copied out so they can be logged after a lock.
struct blocknote_t {
  u32 tag, seq;
  u64 size;
  void* ptr;
};

blocknote_t block_note(memoryheader_t* h) {
  return blocknote_t{h->tag, h->seq, h->size, reinterpret_cast<u8*>(h) + HEADER_SIZE};
}

void log_block(const char* what, const blocknote_t& b) {
  log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "%s: tag=%s seq=%u size=%llu, ptr=%p", what, tag_text(b.tag).text,
             b.seq, (unsigned long long)b.size, b.ptr);
}
void log_block(const char* what, memoryheader_t* h) { log_block(what, block_note(h)); }

}  // namespace

tagtext_t tag_text(u32 tag) {
  tagtext_t t{};
  t.text[0] = char(tag & 0xFF);
  t.text[1] = char((tag >> 8) & 0xFF);
  t.text[2] = char((tag >> 16) & 0xFF);
  t.text[3] = 0;
  return t;
}

void* memory_alloc_raw(u64 num_bytes, u64 alignment) {
  zu_ASSERT(zu_IS_POWER_OF_2(alignment));
  zu_ASSERT(zu_IS_MULTIPLE(num_bytes, alignment));
  void* ptr = std::aligned_alloc(alignment, num_bytes);
  zu_ASSERT(ptr != nullptr);
  return ptr;
}

void memory_free_raw(void* ptr) {
  zu_ASSERT(ptr != nullptr);
  std::free(ptr);
}

void memory_guards(memoryheader_t* header, u32*& front, u32*& back) {
  front = &header->magic_marker;
  back = reinterpret_cast<u32*>(reinterpret_cast<u8*>(header) + HEADER_SIZE + zu_ROUND_UP(header->size, 4));
}

void memory_init(memorystate_t& s) {
#if defined(__GLIBC__)
  // Every thread that allocates would get a heap of its own, up to eight for each
  // processor, and keep its pages for good: a rig's hundred-odd camera threads
  // share a few instead (their large blocks are mappings, see core_memorymap.cpp).
  static std::once_flag arenas;
  std::call_once(arenas, [] { mallopt(M_ARENA_MAX, std::max(2, 2 * s32(std::thread::hardware_concurrency()))); });
#endif
  // Quarantined blocks are ours until now; give them back.
  for (memoryheader_t* h = s.quarantined; h;) {
    memoryheader_t* next = h->next;
    free_block(h, false);
    h = next;
  }
  s = memorystate_t{};
  g_fail_armed.store(false);
}

void* memory_alloc(u64 num_bytes, u64 alignment, u32 tag, u32 flags) {
  context_t& ctx = get_context();
  memorystate_t& s = ctx.memory;
  zu_ASSERT_TEXT(ctx.ref_count.load() > 0, "get_context().ref_count > 0");
  zu_ASSERT(num_bytes > 0);
  zu_ASSERT(alignment <= HEADER_SIZE);
  if (!zu_ASSERT((tag & 0xFF000000) == 0)) tag &= 0x00FFFFFF;
  if (alignment == 0) alignment = 1;
  if (alignment > HEADER_SIZE) alignment = HEADER_SIZE;
  u64 raw_align = raw_alignment_of(alignment);

  // The allocator mutex is taken a second time only while a test armed a failure.
  bool fail = false;
  if (g_fail_armed.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    fail = injected_failure(s, tag);
  }
  // An absurd size would wrap the raw size computation: treat it as a failure.
  void* raw = nullptr;
  bool pages = (flags & MEMORYFLAG_Pages) != 0;
  bool zeroed = false;
  if (!fail && num_bytes < (u64(1) << 48)) {
    // A mapped block's size is known from its header alone: the largest alignment.
    u64 mapped_raw = raw_size_of(num_bytes, HEADER_SIZE);
    if (pages || (MAP_LARGE && mapped_raw >= MEMORYMAP_LargeBytes)) {
      raw = memorymap_alloc(memorymap_size(mapped_raw), !pages, zeroed);
      flags |= MEMORYFLAG_Mapped;
    } else {
      raw = memory_alloc_raw(raw_size_of(num_bytes, alignment), raw_align);
    }
  }
  if (!raw) {
    if ((flags & MEMORYFLAG_DoNotTrack) == 0)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "FATAL ERROR failed to allocate %llu bytes (tag %s)",
                 (unsigned long long)num_bytes, tag_text(tag).text);
    return nullptr;
  }
  // A fresh mapping reads as zero already, and writing it would make it resident.
  if ((flags & MEMORYFLAG_ZeroClear) && !zeroed) std::memset(raw, 0, raw_size_of(num_bytes, alignment));

  memoryheader_t* h = static_cast<memoryheader_t*>(raw);
  {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    h->prev = nullptr;
    h->next = s.head;
    h->size = num_bytes;
    h->atfree_function = nullptr;
    h->atfree_userctx = nullptr;
    h->ref_count = 1;
    h->tag = tag;
    h->flags = flags;
    h->seq = s.alloc_count;
    h->freed_marker = 0;
    h->magic_marker = MAGIC_MARKER;
    if (s.head) s.head->prev = h;
    s.head = h;
    s.alloc_count++;
    s.live_blocks++;
    s.live_bytes += num_bytes;
    if (s.live_blocks > s.peak_blocks) s.peak_blocks = s.live_blocks;
    if (s.live_bytes > s.peak_bytes) s.peak_bytes = s.live_bytes;
    stats_publish_memory(s.live_blocks, s.live_bytes);
    stats_count_allocation(num_bytes);
  }
  u32 *front, *back;
  memory_guards(h, front, back);
  *front = MAGIC_MARKER;
  if (!pages) *back = MAGIC_MARKER;
  return static_cast<u8*>(raw) + HEADER_SIZE;
}

void memory_addref(void* ptr) {
  if (!ptr) return;
  memoryheader_t* h = header_of(ptr);
  zu_ASSERT_TEXT(guard_ok(h), "ref->magic_marker == MAGIC_MARKER");
  zu_ASSERT_TEXT((h->flags & BUFFERFLAG_DoNotShare) == 0, "(ref->flags & BUFFERFLAG_DoNotShare) == 0");
  s32 before = refcount_of(h).fetch_add(1);
  zu_ASSERT_TEXT(before != 0, "ref_count != 0");
}

void memory_free(void* ptr) {
  if (!ptr) return;
  memoryheader_t* h = header_of(ptr);
  zu_ASSERT_TEXT(guard_ok(h), "ref->magic_marker == MAGIC_MARKER");
  s32 before = refcount_of(h).fetch_sub(1);
  if (u32(before) > 1) return;
  if (before == 0 || !guard_ok(h) || h->freed_marker == MAGIC_MARKER) {
    log_block("double free detected", h);
    return;
  }
  u32 *front, *back;
  memory_guards(h, front, back);
  if (*front != MAGIC_MARKER) log_block("memory trampling detected pre", h);
  if (!is_pages(h) && *back != MAGIC_MARKER) log_block("memory trampling detected post", h);
  if (h->atfree_function) h->atfree_function(ptr, h->atfree_userctx);

  memorystate_t& s = memory_state();
  bool keep = false;
  {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    if (s.head == h) s.head = h->next;
    if (h->prev) h->prev->next = h->next;
    if (h->next) h->next->prev = h->prev;
    s.live_blocks--;
    s.live_bytes -= h->size;
    stats_publish_memory(s.live_blocks, s.live_bytes);
    h->freed_marker = MAGIC_MARKER;
    if (s.quarantine) {
      h->prev = nullptr;
      h->next = s.quarantined;
      s.quarantined = h;
      keep = true;
    }
  }
  if (!keep) free_block(h, true);
}

void memory_release_pages(void* ptr, u64 offset, u64 n) {
  if (!ptr || n == 0) return;
  memoryheader_t* h = header_of(ptr);
  if (!zu_ASSERT_TEXT(guard_ok(h) && is_pages(h), "MEMORYFLAG_Pages block")) return;
  if (!zu_ASSERT_TEXT(offset <= h->size && n <= h->size - offset, "offset + n <= size")) return;
  const uintptr_t page = uintptr_t(memorymap_size(1));
  uintptr_t first = uintptr_t(ptr) + offset;
  uintptr_t begin = zu_ROUND_UP(first, page);
  uintptr_t end = (first + n) / page * page;
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void memory_trim_freed(u64 freed_before) {
  memorymap_release_kept(freed_before);
  trim_heaps(freed_before);
}

bool memory_keep_freed(u64 max_bytes) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  return mallopt(M_TRIM_THRESHOLD, int(std::min<u64>(max_bytes, INT32_MAX))) == 1;
#else
  (void)max_bytes;
  return false;
#endif
}

void memory_set_atfree(void* ptr, memory_atfree_fn function, void* userctx) {
  if (!zu_ASSERT(ptr != nullptr)) return;
  memoryheader_t* h = header_of(ptr);
  zu_ASSERT_TEXT(guard_ok(h), "ref->magic_marker == MAGIC_MARKER");
  zu_ASSERT_TEXT(h->atfree_function == nullptr || function == nullptr,
                 "ref->atfree_function == nullptr || function == nullptr");
  h->atfree_userctx = userctx;
  h->atfree_function = function;
}

u32 memory_refcount(const void* ptr) {
  if (!ptr) return 0;
  memoryheader_t* h = header_of(ptr);
  zu_ASSERT_TEXT(guard_ok(h), "ref->magic_marker == MAGIC_MARKER");
  return u32(refcount_of(h).load());
}

u64 memory_num_bytes(const void* ptr) {
  if (!ptr) return 0;
  memoryheader_t* h = header_of(ptr);
  zu_ASSERT_TEXT(guard_ok(h), "ref->magic_marker == MAGIC_MARKER");
  return h->size;
}

u32 memory_tag(const void* ptr) { return ptr ? header_of(ptr)->tag : 0; }

void memory_dump(const char* path) {
  filestream_scope stream;
  string_t text;
  string_init_const(text, path);
  if (!filestream_open_str(stream.get(), text, FILEFLAG_Write)) return;
  FILE* f = stream.get().fp;
  memorystate_t& s = memory_state();
  {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    std::fputs("seq, tag, size, ptr\n", f);
    for (memoryheader_t* h = s.head; h; h = h->next)
      std::fprintf(f, "%u, %s, %llu, %p\n", h->seq, tag_text(h->tag).text, (unsigned long long)h->size,
                   static_cast<void*>(reinterpret_cast<u8*>(h) + HEADER_SIZE));
  }
}

void memory_report() {
  memorystate_t& s = memory_state();
  u32 leaks = 0;
  u32 peak_blocks, allocs;
  u64 peak_bytes;
  // The leaked blocks are noted under the allocator mutex and logged after it: the
  // log path takes the log mutex and may allocate, so it never runs inside this one.
  std::vector<blocknote_t> found;
  {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    for (memoryheader_t* h = s.head; h; h = h->next) {
      if (h->flags & MEMORYFLAG_DoNotTrack) continue;
      found.push_back(block_note(h));
    }
    peak_blocks = s.peak_blocks;
    peak_bytes = s.peak_bytes;
    allocs = s.alloc_count;
  }
  for (const blocknote_t& b : found) log_block("memory leak", b);
  leaks = u32(found.size());
  if (leaks) log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "%u unfreed memory allocations", leaks);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_General, "memory usage: %.02f MB peak (%u blocks), %u allocs, %u leaks",
             double(float(peak_bytes) / 1048576.0f), peak_blocks, allocs, leaks);
}

u32 memory_live_blocks() {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  return memory_state().live_blocks;
}
u64 memory_live_bytes() {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  return memory_state().live_bytes;
}
u32 memory_alloc_count() {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  return memory_state().alloc_count;
}

void memory_set_quarantine(bool on) {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  memory_state().quarantine = on;
}

void memory_fail_inject(u32 tag, u32 skip, u32 count) {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  memory_state().fail_tag = tag;
  memory_state().fail_skip = skip;
  memory_state().fail_count = count;
  g_fail_armed.store(count != 0);
}

void memory_fail_clear() { memory_fail_inject(0, 0, 0); }

}  // namespace zu
