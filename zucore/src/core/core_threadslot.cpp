// The slot pool and the heavy fence (membarrier).
#include "core_threadslot.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace zu {
namespace {

constexpr u32 NUM_SLOTS = 1024;

threadslot_t g_slots[NUM_SLOTS];
std::mutex g_threadslot_mutex;
u32 g_free[NUM_SLOTS];   // tokens handed back, reused first
u32 g_num_free = 0;
std::atomic<u32> g_used{0};  // slots ever handed out, from the first

u32 slot_take() {
  std::lock_guard<std::mutex> lock(g_threadslot_mutex);
  if (g_num_free > 0) return g_free[--g_num_free];
  u32 used = g_used.load(std::memory_order_relaxed);
  if (used == NUM_SLOTS) return 0;
  g_slots[used].token = used + 1;
  g_used.store(used + 1, std::memory_order_release);
  return used + 1;
}

void slot_give_back(u32 token) {
  std::lock_guard<std::mutex> lock(g_threadslot_mutex);
  g_free[g_num_free++] = token;
}

// The thread's slot token, plain so that it stays readable while other thread
// locals are destroyed; `t_giveback` hands the slot back when the thread ends and
// leaves the thread without one from then on.
thread_local u32 t_token = 0;
thread_local bool t_tried = false;

struct giveback_t {
  ~giveback_t() {
    if (t_token) slot_give_back(t_token);
    t_token = 0;
  }
};
thread_local giveback_t t_giveback;

bool register_fence() {
  return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

threadslot_t* threadslot_self() {
  if (!t_tried) {
    t_tried = true;
    t_token = slot_take();
    if (t_token) (void)&t_giveback;  // constructed now, so destroyed when the thread ends
  }
  return t_token ? &g_slots[t_token - 1] : nullptr;
}

threadslot_t* threadslot_at(u32 token) {
  if (token == 0 || token > g_used.load(std::memory_order_acquire)) return nullptr;
  return &g_slots[token - 1];
}

void threadslot_totals(u64& messages, u64& message_bytes) {
  messages = message_bytes = 0;
  u32 used = g_used.load(std::memory_order_acquire);
  for (u32 i = 0; i < used; ++i) {
    messages += g_slots[i].messages.load(std::memory_order_relaxed);
    message_bytes += g_slots[i].message_bytes.load(std::memory_order_relaxed);
  }
}

void threadslot_reset_counters() {
  u32 used = g_used.load(std::memory_order_acquire);
  for (u32 i = 0; i < used; ++i) {
    g_slots[i].messages.store(0, std::memory_order_relaxed);
    g_slots[i].message_bytes.store(0, std::memory_order_relaxed);
  }
}

bool heavy_fence_available() {
  static const bool ok = register_fence();
  return ok;
}

void heavy_fence() {
  if (!heavy_fence_available() || syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
    full_fence();
}

}  // namespace zu
