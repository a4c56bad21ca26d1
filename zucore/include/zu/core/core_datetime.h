#pragma once
// Time units and exact conversions between them and counter ticks, calendar
// date-times, countdown timers (which double as stopwatches), a precise sleep and
// the short texts of durations. Every reading of the clocks goes through
// core_clock, so tests can hold the time still or move it.
#include "zu/core/core_ag.h"
#include "zu/core/core_string.h"

namespace zu {

constexpr s64 TIME_INFINITE = INT64_MAX;
constexpr f32 TIME_INFINITE_F = 3.4028235e38f;

s64 clock_frequency();  // counter ticks per second
s64 clock_epoch_us();   // system time, microseconds since 1970-01-01 UTC
s64 clock_epoch_ms();

// Zero converts to 0 and Infinite to TIME_INFINITE; a unit out of range reports
// an assertion and gives 0. Results that do not fit saturate.
s64 timeunit_to_ticks(s64 amount, timeunit_t unit);
s64 timeunit_from_ticks(s64 ticks, timeunit_t unit);
f32 timeunit_from_ticks_f(s64 ticks, timeunit_t unit);
s64 timeunit_convert(s64 amount, timeunit_t from, timeunit_t to);

// Blocks for that long: sleeps, then spins the last 20 ms for an exact wake-up.
void time_sleep(s64 amount, timeunit_t unit);

// An instant (microseconds since 1970 UTC) and its local broken-down fields.
struct datetime_t {
  s64 timestamp;
  s32 year;
  s32 month;  // 1-12
  s32 day;    // 1-31
  s32 hour;
  s32 minute;
  s32 second;
  s32 microsecond;
};

void datetime_init(datetime_t& obj);
void datetime_clear(datetime_t& obj);
void datetime_now(datetime_t& obj);
void datetime_set_timestamp(datetime_t& obj, s64 amount, timeunit_t unit);
// Stores the fields as given and returns the timestamp of that local time.
s64 datetime_set_fields(datetime_t& obj, s32 year, s32 month, s32 day, s32 hour, s32 minute, s32 second,
                        s32 microsecond);
void datetime_add(datetime_t& obj, s64 amount, timeunit_t unit);
// Recomputes the local fields; an instant before 1970 (or one the C library
// cannot represent) leaves the all-zero record.
void datetime_split(datetime_t& obj);
s64 datetime_timestamp(const datetime_t& obj, timeunit_t unit);
// b - a in the unit: positive when b is later.
s64 datetime_diff(const datetime_t& a, const datetime_t& b, timeunit_t unit);
// Appends "YYYYMMDD hh:mm:ss.mmm".
void datetime_format(const datetime_t& obj, string_t& out);

// Replaces the text with the duration in its largest fitting unit ("15ms", "2h").
void duration_format(s64 amount, timeunit_t unit, string_t& out);
// Appends the duration as a clock reading ("1 01:01:01", "00:00:59").
void duration_format_clock(s64 amount, timeunit_t unit, string_t& out);

// A countdown in counter ticks; start 0 means stopped (or expired).
struct timer_t {
  s64 start;
  s64 limit;
  s64 elapsed;
};

void timer_init(timer_t& obj);
void timer_start(timer_t& obj, s64 amount, timeunit_t unit);
// True while running and not expired; reports the expiry once, then stays stopped.
bool timer_update(timer_t& obj);
s64 timer_remaining(timer_t& obj, timeunit_t unit);
s64 timer_elapsed(timer_t& obj, timeunit_t unit);
f32 timer_elapsed_f(timer_t& obj, timeunit_t unit);
void timer_stop(timer_t& obj);

}  // namespace zu
