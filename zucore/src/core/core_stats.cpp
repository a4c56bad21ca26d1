// Runtime statistics: the counters, their sampler and the events-per-second counter.
#include "zu/core/core_stats.h"

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "core_threadslot.h"

namespace zu {
namespace {

corecounters_t& counters() { return context_raw().stats; }

}  // namespace

void corecounters_reset(corecounters_t& c) {
  for (std::atomic<u64>* a : {&c.blocks_in_use, &c.bytes_in_use, &c.allocations, &c.messages, &c.log_lines,
                              &c.bytes_allocated, &c.message_bytes, &c.log_bytes})
    a->exchange(0);
  // Messages counted in the thread slots are a second part of the totals, so they must go to zero
  // along with the shared counters.
  threadslot_reset_counters();
}

// Replaces both figures with the caller's current ones, while the other counters here only grow
// between resets.
void stats_publish_memory(u64 live_blocks, u64 live_bytes) {
  corecounters_t& c = counters();
  c.blocks_in_use.exchange(live_blocks, std::memory_order_relaxed);
  c.bytes_in_use.exchange(live_bytes, std::memory_order_relaxed);
}

void stats_count_allocation(u64 num_bytes) {
  corecounters_t& c = counters();
  c.allocations.fetch_add(1, std::memory_order_relaxed);
  c.bytes_allocated.fetch_add(num_bytes, std::memory_order_relaxed);
}

// Every send counts, so each thread counts in its own slot: a locked add here would
// wait for the message's stores to reach the reader's cache lines.
void stats_count_message(u64 num_bytes) {
  if (threadslot_t* s = threadslot_self()) {
    threadslot_add(s->messages, 1);
    threadslot_add(s->message_bytes, num_bytes);
    return;
  }
  // A thread without a slot counts in the shared counters; stats_message_totals adds both parts,
  // and the return above keeps a message from being counted twice.
  corecounters_t& c = counters();
  c.messages.fetch_add(1, std::memory_order_relaxed);
  c.message_bytes.fetch_add(num_bytes, std::memory_order_relaxed);
}

void stats_message_totals(u64& messages, u64& message_bytes) {
  threadslot_totals(messages, message_bytes);
  corecounters_t& c = counters();
  messages += c.messages.load(std::memory_order_relaxed);
  message_bytes += c.message_bytes.load(std::memory_order_relaxed);
}

void stats_count_log_line(u64 num_bytes) {
  corecounters_t& c = counters();
  c.log_lines.fetch_add(1, std::memory_order_relaxed);
  c.log_bytes.fetch_add(num_bytes, std::memory_order_relaxed);
}

void corestats_init(corestats_t& s) { s = corestats_t{}; }

// Takes one reading of each counter, then feeds the rates. The loads are relaxed and separate, so
// the figures may be a few events apart.
void corestats_update(corestats_t& s) {
  corecounters_t& c = counters();
  u64 blocks = c.blocks_in_use.load(std::memory_order_relaxed);
  u64 bytes = c.bytes_in_use.load(std::memory_order_relaxed);
  u64 allocations = c.allocations.load(std::memory_order_relaxed);
  u64 log_lines = c.log_lines.load(std::memory_order_relaxed);
  u64 bytes_allocated = c.bytes_allocated.load(std::memory_order_relaxed);
  u64 messages = 0, message_bytes = 0;
  stats_message_totals(messages, message_bytes);
  u64 log_bytes = c.log_bytes.load(std::memory_order_relaxed);

  s64 now = s64(clock_ticks());
  f32 seconds = timeunit_from_ticks_f(now - s.last, TIMEUNIT_Seconds);
  // Moves on under the same test as ratestat_update, so the time base and the last counts advance
  // together; after 0.4 seconds neither moves and the next call measures the longer span.
  if (seconds > 1) s.last = now;
  s.blocks = blocks;
  s.bytes = bytes;
  ratestat_update(s.allocations, seconds, allocations, bytes_allocated);
  ratestat_update(s.messages, seconds, messages, message_bytes);
  ratestat_update(s.logs, seconds, log_lines, log_bytes);
}

void ratestat_init(ratestat_t& r) { r = ratestat_t{}; }

// The totals are refreshed on each call, the rates only once more than a second has passed. With
// last_count 100, count 400 and 2 seconds the rate becomes 150 per second, and 400 is the next
// base.
void ratestat_update(ratestat_t& r, f32 seconds, u64 count, u64 bytes) {
  if (seconds > 1) {
    r.count_per_second = u64(f32(count - r.last_count) / seconds);
    r.bytes_per_second = u64(f32(bytes - r.last_bytes) / seconds);
    r.last_count = count;
    r.last_bytes = bytes;
  }
  r.count = count;
  r.bytes = bytes;
}

void ratecounter_init(ratecounter_t& c) { c = ratecounter_t{}; }

void ratecounter_start(ratecounter_t& c) {
  timer_start(c.window, 1, TIMEUNIT_Seconds);
  c.count = 0;
}

// Returns true on the tick that closes a window and has set a new rate; until then the rate of the
// previous window stands.
bool ratecounter_tick(ratecounter_t& c) {
  c.count++;
  if (timer_update(c.window)) return false;
  // An expired window holds exactly its one-second limit, so the rate is the
  // number of events from the window's start through this tick. A window that
  // never ran measured nothing.
  f32 seconds = timer_elapsed_f(c.window, TIMEUNIT_Seconds);
  c.rate = seconds > 0 ? f32(c.count) / seconds : 0.0f;
  // Starts from zero, so the tick that closed this window is not counted again in the next.
  ratecounter_start(c);
  return true;
}

f32 ratecounter_rate(const ratecounter_t& c) { return c.rate; }
void ratecounter_stop(ratecounter_t& c) { timer_stop(c.window); }
void ratecounter_free(ratecounter_t&) {}

}  // namespace zu
