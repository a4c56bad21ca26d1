#pragma once
// Per-thread slots that outlive their threads, and the process-wide heavy fence.
//
// A slot holds what other threads read of one thread without locks: its message
// counters and the channel whose record it is writing without the state mutex.
// Slots are never freed; a thread takes one on first use and hands it back when it
// ends, and the next thread to take it carries its counts on (the totals read
// every slot, so nothing is lost when a thread ends).
//
// The heavy fence makes a full memory barrier run on every thread of the process,
// so the fast side of a two-sided handshake needs only a compiler barrier between
// its store and its load; the slow side pays for both.
#include <atomic>

#include "zu/core/core_ag.h"

namespace zu {

struct threadslot_t {
  alignas(64) std::atomic<u64> messages;
  std::atomic<u64> message_bytes;
  std::atomic<const void*> writing;  // a channel this thread writes into without its lock
  u32 token;                         // index + 1: never 0
};

// The calling thread's slot; null when every slot is taken.
threadslot_t* threadslot_self();
// The slot with this token; null for a token no slot has.
threadslot_t* threadslot_at(u32 token);
// Sums every slot's counters.
void threadslot_totals(u64& messages, u64& message_bytes);
void threadslot_reset_counters();

// Adds to a counter only this thread writes: no locked instruction.
inline void threadslot_add(std::atomic<u64>& counter, u64 n) {
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// True when the heavy fence works here; otherwise the fast sides must fence themselves.
bool heavy_fence_available();
void heavy_fence();

// A full fence of this thread alone (a locked instruction; the thread sanitizer
// knows no stand-alone fence).
inline void full_fence() {
  static std::atomic<u32> fence_word{0};
  fence_word.fetch_add(0, std::memory_order_seq_cst);
}

// The fast side's half: a store, this, then a load.
inline void light_fence() {
  if (heavy_fence_available())
    std::atomic_signal_fence(std::memory_order_seq_cst);
  else
    full_fence();
}

}  // namespace zu
