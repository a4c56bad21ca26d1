#pragma once
// The process's runtime statistics: eight counters that the allocator, the message
// router and the log bump without locks, a sampler that turns them into gauges and
// per-second rates, and an events-per-second counter for loops.
#include <atomic>

#include "zu/core/core_datetime.h"

namespace zu {

// Lives in the process context; reset by the first reference of the process.
struct corecounters_t {
  std::atomic<u64> blocks_in_use;    // gauge
  std::atomic<u64> bytes_in_use;     // gauge
  std::atomic<u64> allocations;      // total
  std::atomic<u64> messages;         // total (of threads without a slot: see stats_message_totals)
  std::atomic<u64> log_lines;        // total
  std::atomic<u64> bytes_allocated;  // total
  std::atomic<u64> message_bytes;    // total
  std::atomic<u64> log_bytes;        // total
};

void corecounters_reset(corecounters_t& c);

// Publishers, one per source.
void stats_publish_memory(u64 live_blocks, u64 live_bytes);
void stats_count_allocation(u64 num_bytes);
void stats_count_message(u64 num_bytes);
// Messages and their bytes sent since the process's first reference, over all threads.
void stats_message_totals(u64& messages, u64& message_bytes);
void stats_count_log_line(u64 num_bytes);

struct ratestat_t {
  u64 count;
  u64 last_count;
  u64 bytes;
  u64 last_bytes;
  u64 count_per_second;
  u64 bytes_per_second;
};

// A sample of the counters, owned by whoever shows it.
struct corestats_t {
  s64 last;  // ticks of the last rate computation, 0 before the first
  u64 blocks;
  u64 bytes;
  ratestat_t allocations;
  ratestat_t messages;
  ratestat_t logs;
};

void corestats_init(corestats_t& s);
// Gauges every call; rates at most once a second, over the whole time since the
// previous renewal.
void corestats_update(corestats_t& s);
void ratestat_init(ratestat_t& r);
void ratestat_update(ratestat_t& r, f32 seconds, u64 count, u64 bytes);

// Events per second over one-second windows.
struct ratecounter_t {
  timer_t window;
  u32 count;
  f32 rate;
};

void ratecounter_init(ratecounter_t& c);
void ratecounter_start(ratecounter_t& c);
// Counts one event; true when a window just ended and the rate was renewed.
bool ratecounter_tick(ratecounter_t& c);
f32 ratecounter_rate(const ratecounter_t& c);
void ratecounter_stop(ratecounter_t& c);
void ratecounter_free(ratecounter_t& c);

}  // namespace zu
