#pragma once
// Timed waits on a condition variable measured on the monotonic tick counter, so
// a change of the wall clock neither stretches nor cuts them.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"

namespace zu {

// The tick count `amount` of `unit` from now; TIME_INFINITE for no limit (the
// unit Infinite, or a sum that would overflow).
inline s64 wait_deadline(s64 amount, timeunit_t unit) {
  if (unit == TIMEUNIT_Infinite) return TIME_INFINITE;
  s64 d = timeunit_to_ticks(amount, unit);
  s64 now = s64(clock_ticks());
  if (d >= TIME_INFINITE - now) return TIME_INFINITE;
  return now + d;
}

// Waits (lock held) until `ready()` or until the tick counter reaches `deadline`;
// true when ready.
template <class Pred>
bool wait_until_ticks(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, s64 deadline, Pred ready) {
  constexpr s64 SLICE_MAX_US = 3600000000;  // keeps the system's deadline arithmetic in range
  while (!ready()) {
    if (deadline == TIME_INFINITE) {
      cond.wait(lock);
      continue;
    }
    s64 left = deadline - s64(clock_ticks());
    if (left <= 0) return false;
    s64 us = std::min(timeunit_from_ticks(left, TIMEUNIT_Microseconds) + 1, SLICE_MAX_US);
    // A held test clock moves only when told to: look at it again every millisecond.
    if (clock_is_overridden()) us = std::min<s64>(us, 1000);
    cond.wait_for(lock, std::chrono::microseconds(us));
  }
  return true;
}

}  // namespace zu
