// Trigger latches. A release-all keeps its own deadlines from the moment of the
// call (latch n at n x interval), so the time spent releasing one latch never
// pushes the later ones back.
#include "zu/transport/transport_latch.h"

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

void latch_release(trlatch_t& latch) {
  latch.is_active = false;
  latch.released_at = clock_ticks();
  signal_set(latch.signal, true);
  // The woken latch thread gets the processor now, so the spacing holds.
  std::this_thread::yield();
}

void latch_cancel(trlatch_t& latch) {
  latch.is_active = false;
  signal_set(latch.signal, false);
}

}  // namespace

void trlatches_init(trlatches_t& obj) {
  for (trlatch_t& latch : obj.latches) {
    latch.is_active = false;
    latch.released_at = 0;
    signal_create(latch.signal);
  }
}

void trlatches_free(trlatches_t& obj) {
  for (trlatch_t& latch : obj.latches) {
    zu_ASSERT(!latch.is_active);
    signal_free(latch.signal);
  }
}

bool trlatches_engage(trlatches_t& obj, s32 index) {
  if (!latch_index_valid(index)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "engaging trigger latch: %d", index);
  trlatch_t& latch = obj.latches[index];
  latch.is_active = true;
  signal_reset(latch.signal);
  return true;
}

bool trlatches_release(trlatches_t& obj, s32 index) {
  if (!latch_index_valid(index)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "releasing trigger latch: %d", index);
  latch_release(obj.latches[index]);
  return true;
}

bool trlatches_cancel(trlatches_t& obj, s32 index) {
  if (!latch_index_valid(index)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelling trigger latch: %d", index);
  latch_cancel(obj.latches[index]);
  return true;
}

void trlatches_release_all(trlatches_t& obj, s64 interval_ms) {
  // The interval comes from a request: unclamped, one number could hold the
  // camera thread (and every camera on it) for weeks.
  s64 interval = interval_ms < 0 ? 0 : interval_ms > TRLATCH_MaxIntervalMs ? TRLATCH_MaxIntervalMs : interval_ms;
  if (interval != interval_ms && interval_ms > 0)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "trigger interval of %lld ms cut to %lld ms",
               static_cast<long long>(interval_ms), static_cast<long long>(interval));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "releasing all trigger latches with interval: %lld ms",
             static_cast<long long>(interval));
  s64 start = s64(clock_ticks());
  s64 step = timeunit_to_ticks(interval, TIMEUNIT_Milliseconds);
  for (s32 i = 0; i < TRLATCH_Count; ++i) {
    trlatch_t& latch = obj.latches[i];
    if (!latch.is_active) continue;
    if (step > 0) {
      s64 wait = start + step * i - s64(clock_ticks());
      if (wait > 0) time_sleep(wait, TIMEUNIT_Ticks);
    }
    latch_release(latch);
  }
}

void trlatches_cancel_all(trlatches_t& obj) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelling all trigger latches");
  trlatches_stop(obj);
}

void trlatches_stop(trlatches_t& obj) {
  for (trlatch_t& latch : obj.latches) latch_cancel(latch);
}

bool trlatches_wait(trlatches_t& obj, s32 index) {
  zu_ASSERT(index >= 0);
  if (index < 0 || index >= TRLATCH_Count) return false;
  return signal_wait(obj.latches[index].signal, TRLATCH_WaitLimitHours, TIMEUNIT_Hours);
}

}  // namespace zu
