#pragma once
// Trigger latches: a camera in a latch capture blocks right before the command
// that fires its shutter until its latch is released (the command goes) or called
// off (the capture is given up). Releasing them together, or one after another at
// a fixed spacing, is what makes many cameras fire as one.
//
// Engage, release and cancel run on the camera thread only (is_active and
// released_at are its own); waits run on latch threads. The set flags and values
// of all latches share one lock and one condition variable: a release-all then
// wakes every latch thread with a single broadcast, as fast as the platform can
// wake a group of threads, instead of one wake-up after another.
#include <condition_variable>
#include <mutex>

#include "zu/core/core_ag.h"

namespace zu {

constexpr s32 TRLATCH_Count = 100;
// The longest spacing of a release-all: a request asking for more gets this, so
// the camera thread is never held longer than 99 such steps.
constexpr s64 TRLATCH_MaxIntervalMs = 10000;
constexpr s64 TRLATCH_WaitLimitHours = 1;

struct trlatch_t {
  bool is_active;   // between an engage and the next release or cancel
  bool is_set;      // under the set's lock: released or called off
  bool value;       // under the set's lock: true released, false called off
  u64 released_at;  // clock ticks of the last release, 0 = never
};

struct trlatches_t {
  std::mutex lock;
  std::condition_variable changed;
  trlatch_t latches[TRLATCH_Count];
};

void trlatches_init(trlatches_t& obj);
// Every latch must be inactive (trlatches_stop makes them so).
void trlatches_free(trlatches_t& obj);

// Camera thread. An index outside 0-99 logs "invalid trigger latch: %d" and
// answers false.
bool trlatches_engage(trlatches_t& obj, s32 index);
bool trlatches_release(trlatches_t& obj, s32 index);
bool trlatches_cancel(trlatches_t& obj, s32 index);
// Releases every engaged latch, latch n about n x interval ms after the call
// (interval clamped to 0..TRLATCH_MaxIntervalMs).
void trlatches_release_all(trlatches_t& obj, s64 interval_ms);
void trlatches_cancel_all(trlatches_t& obj);
// As cancel-all, without the log line: at a stop no capture may stay blocked.
void trlatches_stop(trlatches_t& obj);

// Latch thread: true when the latch was released, false when it was called off,
// the index is above 99 or an hour went by.
bool trlatches_wait(trlatches_t& obj, s32 index);

}  // namespace zu
