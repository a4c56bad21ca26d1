// Trigger latches. A release-all keeps its own deadlines from the moment of the
// call (latch n at n x interval), so the time spent releasing one latch never
// pushes the later ones back; with no interval it sets every engaged latch under
// one lock and wakes the waiters with one broadcast.
#include "zu/transport/transport_latch.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// Tested unsigned, so a negative index is refused too; logged as given.
bool latch_index_valid(s32 index) {
  if (u32(index) < u32(TRLATCH_Count)) return true;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "invalid trigger latch: %d", index);
  return false;
}

// Lock held.
void latch_set(trlatch_t& latch, bool value) {
  latch.is_active = false;
  latch.is_set = true;
  latch.value = value;
  if (value) latch.released_at = clock_ticks();
}

// Sets one latch and wakes its thread, which then gets the processor at once so
// the spacing of a release-all holds.
void latch_set_one(trlatches_t& obj, trlatch_t& latch, bool value) {
  {
    std::lock_guard<std::mutex> guard(obj.lock);
    latch_set(latch, value);
  }
  obj.changed.notify_all();
  if (value) std::this_thread::yield();
}

}  // namespace

void trlatches_init(trlatches_t& obj) {
  for (trlatch_t& latch : obj.latches) latch = trlatch_t{};
}

void trlatches_free(trlatches_t& obj) {
  for (const trlatch_t& latch : obj.latches) zu_ASSERT(!latch.is_active);
}

bool trlatches_engage(trlatches_t& obj, s32 index) {
  if (!latch_index_valid(index)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "engaging trigger latch: %d", index);
  std::lock_guard<std::mutex> guard(obj.lock);
  trlatch_t& latch = obj.latches[index];
  latch.is_active = true;
  latch.is_set = false;
  latch.value = false;
  return true;
}

bool trlatches_release(trlatches_t& obj, s32 index) {
  if (!latch_index_valid(index)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "releasing trigger latch: %d", index);
  latch_set_one(obj, obj.latches[index], true);
  return true;
}

bool trlatches_cancel(trlatches_t& obj, s32 index) {
  if (!latch_index_valid(index)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelling trigger latch: %d", index);
  latch_set_one(obj, obj.latches[index], false);
  return true;
}

void trlatches_release_all(trlatches_t& obj, s64 interval_ms) {
  // The interval comes from a request: unclamped, one number could hold the
  // camera thread (and every camera on it) for weeks.
  s64 interval = std::clamp<s64>(interval_ms, 0, TRLATCH_MaxIntervalMs);
  if (interval != interval_ms && interval_ms > 0)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "trigger interval of %lld ms cut to %lld ms",
               static_cast<long long>(interval_ms), static_cast<long long>(interval));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "releasing all trigger latches with interval: %lld ms",
             static_cast<long long>(interval));
  if (interval == 0) {
    {
      std::lock_guard<std::mutex> guard(obj.lock);
      for (trlatch_t& latch : obj.latches)
        if (latch.is_active) latch_set(latch, true);
    }
    obj.changed.notify_all();
    return;
  }
  s64 start = s64(clock_ticks());
  s64 step = timeunit_to_ticks(interval, TIMEUNIT_Milliseconds);
  for (s32 i = 0; i < TRLATCH_Count; ++i) {
    trlatch_t& latch = obj.latches[i];
    if (!latch.is_active) continue;
    s64 wait = start + step * i - s64(clock_ticks());
    if (wait > 0) time_sleep(wait, TIMEUNIT_Ticks);
    latch_set_one(obj, latch, true);
  }
}

void trlatches_cancel_all(trlatches_t& obj) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelling all trigger latches");
  trlatches_stop(obj);
}

void trlatches_stop(trlatches_t& obj) {
  {
    std::lock_guard<std::mutex> guard(obj.lock);
    for (trlatch_t& latch : obj.latches) latch_set(latch, false);
  }
  obj.changed.notify_all();
}

bool trlatches_wait(trlatches_t& obj, s32 index) {
  zu_ASSERT(index >= 0);
  if (index < 0 || index >= TRLATCH_Count) return false;
  const trlatch_t& latch = obj.latches[index];
  const s64 limit = timeunit_to_ticks(TRLATCH_WaitLimitHours, TIMEUNIT_Hours);
  const s64 start = s64(clock_ticks());
  std::unique_lock<std::mutex> lock(obj.lock);
  while (!latch.is_set) {
    s64 left = start + limit - s64(clock_ticks());
    if (left <= 0) return false;  // an hour without an answer counts as called off
    // A held test clock moves only when told to: look at it again every millisecond.
    s64 us = clock_is_overridden() ? 1000 : timeunit_from_ticks(left, TIMEUNIT_Microseconds) + 1;
    obj.changed.wait_for(lock, std::chrono::microseconds(us));
  }
  return latch.value;
}

}  // namespace zu
