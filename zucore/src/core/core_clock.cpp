/*
 * Reads wall time in microseconds and monotonic ticks in nanoseconds from the system, or from
 * stored values while an override is on, and converts wall time to local calendar fields.
 */
#include "zu/core/core_clock.h"

#include <atomic>
#include <chrono>

namespace zu {
namespace {
std::atomic<bool> g_overridden{false};
std::atomic<s64> g_wall_us{0};
std::atomic<u64> g_ticks{0};
}  // namespace

s64 clock_wall_us() {
  if (g_overridden.load(std::memory_order_acquire)) return g_wall_us.load();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return s64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

u64 clock_ticks() {
  if (g_overridden.load(std::memory_order_acquire)) return g_ticks.load();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

bool clock_local(s64 wall_us, std::tm& out, s32& milliseconds) {
  s64 secs = wall_us / 1000000;
  s64 rem = wall_us % 1000000;
  // Division truncates toward zero: -1 gives secs 0 and rem -1, which the borrow turns into -1 and
  // 999999, so 999 ms.
  if (rem < 0) {
    rem += 1000000;
    secs -= 1;
  }
  time_t t = time_t(secs);
  out = std::tm{};
  milliseconds = s32(rem / 1000);
  if (localtime_r(&t, &out) != nullptr) return true;
  out = std::tm{};
  return false;
}

void clock_override_set(s64 wall_us, u64 ticks) {
  g_wall_us.store(wall_us);
  g_ticks.store(ticks);
  // Stored last, so a reader that sees the flag also sees both values.
  g_overridden.store(true, std::memory_order_release);
}

void clock_override_advance_us(s64 us) {
  g_wall_us.fetch_add(us);
  // A negative step wraps in u64, moving the ticks back.
  g_ticks.fetch_add(u64(us) * 1000u);
}

void clock_override_clear() { g_overridden.store(false, std::memory_order_release); }
bool clock_is_overridden() { return g_overridden.load(std::memory_order_acquire); }

}  // namespace zu
