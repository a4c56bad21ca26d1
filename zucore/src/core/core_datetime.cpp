/*
 * Converts amounts between time units, holds calendar times as microseconds since 1970 alongside
 * their split local fields, and runs countdown timers on the monotonic clock. Conversions go
 * through timeunit_convert, which passes tick amounts to the two tick functions and scales fixed
 * units directly. In a datetime the timestamp leads: setting or adding changes it first and
 * datetime_split then rebuilds the fields, while datetime_set_fields works the other way round.
 * Timers store raw ticks and convert them only when a result is asked for.
 */
#include "zu/core/core_datetime.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

__extension__ typedef __int128 s128;

// The monotonic clock counts nanoseconds: a whole number of ticks per
// microsecond, so every fixed unit is an exact number of ticks.
constexpr s64 k_frequency = 1000000000;
constexpr s64 k_ticks_per_us = k_frequency / 1000000;
static_assert(k_frequency % 1000000 == 0);

// Microseconds in one of each fixed unit, by unit value.
constexpr s64 k_unit_us[] = {0, 1, 1000, 1000000, 60000000, 3600000000, 86400000000};

// Clamps instead of wrapping, so an oversized product or sum ends at the nearest 64-bit limit and
// keeps its sign.
s64 saturate(s128 v) {
  if (v > s128(INT64_MAX)) return INT64_MAX;
  if (v < s128(INT64_MIN)) return INT64_MIN;
  return s64(v);
}

// Guards each lookup in k_unit_us; ticks, zero and infinite have no fixed length in microseconds
// and are handled separately by the callers.
bool is_fixed_unit(timeunit_t unit) { return unit >= TIMEUNIT_Microseconds && unit <= TIMEUNIT_Days; }

s64 ticks_now() { return s64(clock_ticks()); }

}  // namespace

s64 clock_frequency() { return k_frequency; }
s64 clock_epoch_us() { return clock_wall_us(); }
s64 clock_epoch_ms() { return clock_wall_us() / 1000; }

// Products go through 128 bits: a 64-bit amount x frequency overflows after a
// couple of hours of nanoseconds.
s64 timeunit_to_ticks(s64 amount, timeunit_t unit) {
  if (unit == TIMEUNIT_Ticks) return amount;
  // The factor itself fits 64 bits, so only the product with the amount needs widening. For 3
  // milliseconds it is 3 * (1000 * 1000) = 3000000 ticks.
  if (is_fixed_unit(unit)) return saturate(s128(amount) * (k_ticks_per_us * k_unit_us[unit]));
  if (unit == TIMEUNIT_Zero) return 0;
  if (unit == TIMEUNIT_Infinite) return TIME_INFINITE;
  zu_ASSERT(0);
  return 0;
}

s64 timeunit_from_ticks(s64 ticks, timeunit_t unit) {
  if (unit == TIMEUNIT_Ticks) return ticks;
  // Integer division drops the remainder: 1999999 ticks are 1 millisecond.
  if (is_fixed_unit(unit)) return ticks / (k_ticks_per_us * k_unit_us[unit]);
  if (unit == TIMEUNIT_Zero) return 0;
  if (unit == TIMEUNIT_Infinite) return TIME_INFINITE;
  zu_ASSERT(0);
  return 0;
}

f32 timeunit_from_ticks_f(s64 ticks, timeunit_t unit) {
  // Keeps the fraction that timeunit_from_ticks drops, so 1500000 ticks give 1.5 milliseconds.
  // Single precision has 24 significant bits, so tick counts above 16777216 (about 17 ms) may be
  // rounded.
  f32 t = f32(ticks);
  f32 f = f32(k_frequency);
  switch (unit) {
    case TIMEUNIT_Ticks: return t;
    case TIMEUNIT_Microseconds: return t * 1000000.0f / f;
    case TIMEUNIT_Milliseconds: return t * 1000.0f / f;
    case TIMEUNIT_Seconds: return t / f;
    case TIMEUNIT_Minutes: return t / (f * 60.0f);
    case TIMEUNIT_Hours: return t / (f * 3600.0f);
    case TIMEUNIT_Days: return t / (f * 86400.0f);
    case TIMEUNIT_Zero: return 0.0f;
    case TIMEUNIT_Infinite: return TIME_INFINITE_F;
  }
  zu_ASSERT(0);
  return 0.0f;
}

s64 timeunit_convert(s64 amount, timeunit_t from, timeunit_t to) {
  // The order of these tests decides the mixed cases: the source is examined before the target, so
  // zero converted to infinite is 0 and infinite converted to zero is TIME_INFINITE.
  if (from == to) return amount;
  if (to == TIMEUNIT_Ticks) return timeunit_to_ticks(amount, from);
  if (from == TIMEUNIT_Ticks) return timeunit_from_ticks(amount, to);
  if (from == TIMEUNIT_Zero) return 0;
  if (from == TIMEUNIT_Infinite) return TIME_INFINITE;
  if (to == TIMEUNIT_Zero) return 0;
  if (to == TIMEUNIT_Infinite) return TIME_INFINITE;
  if (is_fixed_unit(from) && is_fixed_unit(to)) {
    s64 a = k_unit_us[from];
    s64 b = k_unit_us[to];
    // The factors divide each other exactly, so one multiply or one divide.
    return a > b ? saturate(s128(amount) * (a / b)) : amount / (b / a);
  }
  zu_ASSERT(0);
  return 0;
}

void time_sleep(s64 amount, timeunit_t unit) {
  // The start is read before anything else, so the time spent converting and sleeping counts
  // towards the requested duration.
  s64 t0 = ticks_now();
  s64 d = timeunit_to_ticks(amount, unit);
  if (d <= 0) return;
  if (clock_is_overridden()) {
    // A held clock never moves by itself: sleeping moves it instead.
    clock_override_advance_us(timeunit_from_ticks(d, TIMEUNIT_Microseconds));
    return;
  }
  s64 ms = timeunit_from_ticks(d, TIMEUNIT_Milliseconds);
  // The system sleep may overrun, so it stops 20 ms short and the loop below spins for the rest. A
  // 50 ms request sleeps for 30 ms; one of 20 ms or less only spins.
  if (ms > 20) std::this_thread::sleep_for(std::chrono::milliseconds(ms - 20));
  while (ticks_now() - t0 < d) {
  }
}

void datetime_init(datetime_t& obj) { obj = datetime_t{}; }
void datetime_clear(datetime_t& obj) { obj = datetime_t{}; }

void datetime_now(datetime_t& obj) {
  obj.timestamp = clock_epoch_us();
  datetime_split(obj);
}

void datetime_set_timestamp(datetime_t& obj, s64 amount, timeunit_t unit) {
  obj.timestamp = timeunit_convert(amount, unit, TIMEUNIT_Microseconds);
  datetime_split(obj);
}

s64 datetime_set_fields(datetime_t& obj, s32 year, s32 month, s32 day, s32 hour, s32 minute, s32 second,
                        s32 microsecond) {
  obj.year = year;
  obj.month = month;
  obj.day = day;
  obj.hour = hour;
  obj.minute = minute;
  obj.second = second;
  obj.microsecond = microsecond;
  // Seconds -1 is the calendar conversion's failure, also for instants before 1970.
  s64 seconds = -1;
  // Widened before subtracting, because a year or month near the lower 32-bit limit would
  // overflow. The month needs no upper check, as subtracting 1 cannot take it above INT_MAX.
  s64 tm_year = s64(year) - 1900;
  s64 tm_mon = s64(month) - 1;
  if (tm_year >= INT_MIN && tm_year <= INT_MAX && tm_mon >= INT_MIN) {
    std::tm t{};
    t.tm_year = int(tm_year);
    t.tm_mon = int(tm_mon);
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = -1;
    t.tm_yday = -1;
    // A negative value lets mktime work out whether daylight saving time applies to this local
    // time.
    t.tm_isdst = -1;
    // mktime normalises only the local copy. Month 13 yields a timestamp in January of the next
    // year, while obj.month stays 13 until the next datetime_split.
    time_t r = mktime(&t);
    if (r >= 0) seconds = s64(r);
  }
  obj.timestamp = saturate(s128(seconds) * 1000000 + microsecond);
  return obj.timestamp;
}

void datetime_add(datetime_t& obj, s64 amount, timeunit_t unit) {
  obj.timestamp = saturate(s128(obj.timestamp) + timeunit_convert(amount, unit, TIMEUNIT_Microseconds));
  datetime_split(obj);
}

void datetime_split(datetime_t& obj) {
  std::tm t{};
  s32 ms = 0;
  // Instants before 1970 and failed conversions reset the whole object, timestamp included, so
  // datetime_add can end in a cleared value.
  if (obj.timestamp < 0 || !clock_local(obj.timestamp, t, ms)) {
    datetime_clear(obj);
    return;
  }
  obj.year = t.tm_year + 1900;
  obj.month = t.tm_mon + 1;
  obj.day = t.tm_mday;
  obj.hour = t.tm_hour;
  obj.minute = t.tm_min;
  obj.second = t.tm_sec;
  // Taken from the timestamp itself, since clock_local's ms is too coarse: 1234567 gives 234567.
  obj.microsecond = s32(obj.timestamp % 1000000);
}

s64 datetime_timestamp(const datetime_t& obj, timeunit_t unit) {
  return timeunit_convert(obj.timestamp, TIMEUNIT_Microseconds, unit);
}

s64 datetime_diff(const datetime_t& a, const datetime_t& b, timeunit_t unit) {
  // Positive when b is the later one. The subtraction is widened because timestamps at opposite
  // extremes would overflow 64 bits.
  return timeunit_convert(saturate(s128(b.timestamp) - a.timestamp), TIMEUNIT_Microseconds, unit);
}

void datetime_format(const datetime_t& obj, string_t& out) {
  string_appendf(out, "%04d%02d%02d %02d:%02d:%02d.%03d", obj.year, obj.month, obj.day, obj.hour, obj.minute,
                 obj.second, obj.microsecond / 1000);
}

void duration_format(s64 amount, timeunit_t unit, string_t& out) {
  // Picks the largest unit that fits and truncates: 90 seconds are 90000000 microseconds, past the
  // seconds limit and below an hour, and print as "1m".
  long long c = timeunit_convert(amount, unit, TIMEUNIT_Microseconds);
  if (c < 1000) string_printf(out, "%lldus", c);
  else if (c < 1000000) string_printf(out, "%lldms", c / 1000);
  else if (c < 60000000) string_printf(out, "%llds", c / 1000000);
  else if (c >= 3600000000) string_printf(out, "%lldh", c / 3600000000);
  else string_printf(out, "%lldm", c / 60000000);
}

void duration_format_clock(s64 amount, timeunit_t unit, string_t& out) {
  s64 seconds = timeunit_convert(amount, unit, TIMEUNIT_Microseconds) / 1000000;
  // Negative durations have no clock reading.
  if (seconds < 0) return;
  time_t t = time_t(seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return;
  // The duration is read as an instant after the epoch, so the day of the year counts whole days:
  // 90061 seconds give "1 01:01:01", and anything under a day has no day prefix.
  if (tm.tm_yday > 0) string_appendf(out, "%d ", tm.tm_yday);
  string_appendf(out, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void timer_init(timer_t& obj) { obj = timer_t{}; }

void timer_start(timer_t& obj, s64 amount, timeunit_t unit) {
  obj.start = ticks_now();
  obj.limit = timeunit_to_ticks(amount, unit);
  obj.elapsed = 0;
}

bool timer_update(timer_t& obj) {
  // A start of 0 marks a timer that is not running; elapsed is then left alone, so the last
  // measurement stays readable.
  if (obj.start == 0) return false;
  s64 d = ticks_now() - obj.start;
  obj.elapsed = d;
  if (d < obj.limit) return true;
  // On expiry elapsed is cut to the limit, so a late update still reports the requested duration.
  // It must be copied before the limit is zeroed.
  obj.elapsed = obj.limit;
  obj.start = 0;
  obj.limit = 0;
  return false;
}

s64 timer_remaining(timer_t& obj, timeunit_t unit) {
  // The update comes first because it refreshes elapsed and, on expiry, zeroes the limit used
  // below.
  if (!timer_update(obj)) return 0;
  zu_ASSERT(obj.elapsed <= obj.limit);
  return timeunit_from_ticks(obj.limit - obj.elapsed, unit);
}

s64 timer_elapsed(timer_t& obj, timeunit_t unit) {
  timer_update(obj);
  return timeunit_from_ticks(obj.elapsed, unit);
}

f32 timer_elapsed_f(timer_t& obj, timeunit_t unit) {
  timer_update(obj);
  return timeunit_from_ticks_f(obj.elapsed, unit);
}

// A stopped or expired timer keeps the duration it measured.
void timer_stop(timer_t& obj) {
  // Not cut to the limit: a timer stopped late, before any update noticed its expiry, reports the
  // longer real time.
  if (obj.start != 0) obj.elapsed = ticks_now() - obj.start;
  obj.start = 0;
  obj.limit = 0;
}

}  // namespace zu
