// Large blocks (photos on their way from a camera, JSON texts) are mappings of
// their own, so that what they held goes back to the system instead of staying in
// a thread's heap for good. A freed mapping is kept a while for the next large
// block, as a busy download thread asks for one photo after another, and given
// back once its thread goes idle (memory_trim_freed). Mappings never mix with the
// C library's heaps: a heap's top is not given back once it grew past its trim
// threshold, and that threshold rises with every large block it frees.
#include "core_memorymap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "zu/core/core_clock.h"

namespace zu {
namespace {

constexpr u32 KEPT_MAX = 64;
constexpr u64 KEPT_BYTES_MAX = u64(256) << 20;
// A mapping nobody took again in this long goes back at the next large block,
// should no thread go idle meanwhile (one that polls never does).
constexpr u64 KEPT_TICKS_MAX = u64(1000) * 1000000;

struct keptmap_t {
  void* raw;
  u64 bytes;
  u64 kept_at;  // clock ticks
};

std::mutex g_kept_mutex;
keptmap_t g_kept_maps[KEPT_MAX];
u32 g_num_kept = 0;
u64 g_kept_bytes = 0;

u64 page_size() {
  static const u64 size = u64(sysconf(_SC_PAGESIZE));
  return size;
}

void take_out(u32 i) {
  g_kept_bytes -= g_kept_maps[i].bytes;
  g_kept_maps[i] = g_kept_maps[--g_num_kept];
}

// Gives back the mappings kept too long.
void release_old() {
  u64 now = clock_ticks();
  if (now > KEPT_TICKS_MAX) memorymap_release_kept(now - KEPT_TICKS_MAX);
}

}  // namespace

u64 memorymap_size(u64 raw_bytes) { return zu_ROUND_UP(raw_bytes, page_size()); }

void* memorymap_alloc(u64 bytes, bool reuse, bool& zeroed) {
  zeroed = false;
  release_old();
  if (reuse) {
    void* raw = nullptr;
    u64 have = 0;
    {
      std::lock_guard<std::mutex> lock(g_kept_mutex);
      u32 best = KEPT_MAX;
      for (u32 i = 0; i < g_num_kept; ++i)
        if (g_kept_maps[i].bytes >= bytes && (best == KEPT_MAX || g_kept_maps[i].bytes < g_kept_maps[best].bytes)) best = i;
      if (best != KEPT_MAX) {
        raw = g_kept_maps[best].raw;
        have = g_kept_maps[best].bytes;
        take_out(best);
      }
    }
    if (raw) {
      // The pages beyond the block go back; the ones it keeps are resident already.
      if (have > bytes) munmap(static_cast<u8*>(raw) + bytes, have - bytes);
      return raw;
    }
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  zeroed = true;
  return p;
}

void memorymap_free(void* raw, u64 bytes, bool keep) {
  release_old();
  if (keep) {
    std::lock_guard<std::mutex> lock(g_kept_mutex);
    if (g_num_kept < KEPT_MAX && g_kept_bytes + bytes <= KEPT_BYTES_MAX) {
      g_kept_maps[g_num_kept++] = keptmap_t{raw, bytes, clock_ticks()};
      g_kept_bytes += bytes;
      return;
    }
  }
  munmap(raw, bytes);
}

void memorymap_release_kept(u64 before) {
  keptmap_t out[KEPT_MAX];
  u32 n = 0;
  {
    std::lock_guard<std::mutex> lock(g_kept_mutex);
    if (g_num_kept == 0) return;
    for (u32 i = 0; i < g_num_kept;) {
      if (g_kept_maps[i].kept_at <= before) {
        out[n++] = g_kept_maps[i];
        take_out(i);
      } else {
        ++i;
      }
    }
  }
  for (u32 i = 0; i < n; ++i) munmap(out[i].raw, out[i].bytes);
}

}  // namespace zu
