// Time units, date-times, duration texts and timers. Timers run on a held clock.
#include <string>

#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::CoreTest;

// Ticks are nanoseconds here, as the clock_frequency check below confirms. Zero and Inf are not
// lengths: converting to or from them gives 0 or INT64_MAX whatever the amount, unless both units
// are the same.
constexpr timeunit_t Ticks = TIMEUNIT_Ticks, Us = TIMEUNIT_Microseconds, Ms = TIMEUNIT_Milliseconds,
                     Sec = TIMEUNIT_Seconds, Min = TIMEUNIT_Minutes, Hour = TIMEUNIT_Hours, Day = TIMEUNIT_Days,
                     Zero = TIMEUNIT_Zero, Inf = TIMEUNIT_Infinite;
constexpr timeunit_t Bad = timeunit_t(9);

// Adds a string that the formatting tests write into. It is initialised after the base set-up and
// freed before the base teardown, so it lives entirely within the base fixture's span.
class TimeTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    string_init(text);
  }
  void TearDown() override {
    string_free(text);
    CoreTest::TearDown();
  }
  string_t text;
};

TEST_F(TimeTest, ConvertsBetweenUnits) {
  // Conversion truncates toward zero, so 1999 ms and -1999 ms give 1 and -1. The source unit
  // decides when both are special: Zero to Inf is 0, Inf to Zero is INT64_MAX. Equal units return
  // the amount untouched, even when the unit is unknown.
  const struct {
    s64 amount;
    timeunit_t from, to;
    s64 result;
  } cases[] = {
      {5, Sec, Ms, 5000},
      {1999, Ms, Sec, 1},
      {-1999, Ms, Sec, -1},
      {90, Min, Hour, 1},
      {3, Day, Min, 4320},
      {2, Day, Us, 172800000000},
      {7, Zero, Sec, 0},
      {7, Zero, Inf, 0},
      {7, Inf, Sec, INT64_MAX},
      {7, Inf, Zero, INT64_MAX},
      {7, Sec, Inf, INT64_MAX},
      {7, Sec, Zero, 0},
      {7, Zero, Zero, 7},
      {7, Inf, Inf, 7},
      {7, Bad, Bad, 7},
      {3, Sec, Ticks, 3000000000},
      {-2500, Us, Ticks, -2500000},
      {1999999999, Ticks, Sec, 1},
      {-1999999999, Ticks, Sec, -1},
      {7, Ticks, Zero, 0},
      {7, Ticks, Inf, INT64_MAX},
      {7, Zero, Ticks, 0},
      {7, Inf, Ticks, INT64_MAX},
      // No amount overflows on the way; results that cannot fit saturate.
      {10, Day, Ticks, 864000000000000},
      {864000000000000, Ticks, Day, 10},
      {INT64_MAX / 1000, Sec, Ticks, INT64_MAX},
      {-(INT64_MAX / 1000), Sec, Ticks, INT64_MIN},
      {INT64_MAX, Ticks, Day, INT64_MAX / 86400000000000},
      {INT64_MAX / 2, Day, Us, INT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(timeunit_convert(c.amount, c.from, c.to), c.result)
        << c.amount << " " << string_cstr(timeunit_name(c.from)) << " -> " << string_cstr(timeunit_name(c.to));
  EXPECT_EQ(clock_frequency(), 1000000000);
}

TEST_F(TimeTest, AnUnknownUnitReportsAndGivesZero) {
  allow_asserts();
  // The pair of two unknown units is absent because equal units return the amount without a
  // report, as the table in the previous test shows.
  const struct {
    timeunit_t from, to;
  } cases[] = {{Bad, Sec}, {Sec, Bad}, {Bad, Ticks}, {Ticks, Bad}, {timeunit_t(1000), Ms}};
  for (const auto& c : cases) {
    // Resetting for each case makes the count of exactly one belong to that conversion alone.
    assert_reset();
    EXPECT_EQ(timeunit_convert(5, c.from, c.to), 0);
    EXPECT_EQ(asserts(), 1u);
    EXPECT_NE(last_assert().find("zucore/src/core/core_datetime.cpp:"), std::string::npos) << last_assert();
    // The report quotes a literal 0 as the failed condition, and the check before it pins the
    // source path, so moving the conversion to another file changes what this test must expect.
    EXPECT_NE(last_assert().find(": ASSERT: 0\n"), std::string::npos) << last_assert();
  }
  assert_reset();
  EXPECT_EQ(timeunit_from_ticks_f(5, Bad), 0.0f);
  EXPECT_EQ(asserts(), 1u);
}

TEST_F(TimeTest, FloatTicksConversion) {
  // The fraction must survive: 1500000000 ticks are 1.5 seconds, where the integer conversion
  // would give 1.
  EXPECT_FLOAT_EQ(timeunit_from_ticks_f(1500000000, Sec), 1.5f);
  EXPECT_FLOAT_EQ(timeunit_from_ticks_f(2500, Us), 2.5f);
  EXPECT_FLOAT_EQ(timeunit_from_ticks_f(90000000000, Min), 1.5f);
  EXPECT_EQ(timeunit_from_ticks_f(123, Zero), 0.0f);
  // The largest finite float plays the part that INT64_MAX has in the integer conversion.
  EXPECT_EQ(timeunit_from_ticks_f(123, Inf), 3.4028235e38f);
}

TEST_F(TimeTest, DurationText) {
  // The text uses the largest unit that fits, rounded down, so 59999999 us is 59s and not 1m.
  // Hours are the largest unit, hence 50h, and a negative amount stays in microseconds.
  const struct {
    s64 amount;
    timeunit_t unit;
    const char* text;
  } cases[] = {
      {999, Us, "999us"},        {1000, Us, "1ms"},       {59999999, Us, "59s"}, {60, Sec, "1m"},
      {3599, Sec, "59m"},        {3600, Sec, "1h"},       {50, Hour, "50h"},     {-5, Sec, "-5000000us"},
      {1500000, Ticks, "1ms"},   {0, Zero, "0us"},
  };
  for (const auto& c : cases) {
    // The old text must disappear, because duration_format replaces the string.
    // duration_format_clock and datetime_format append to it instead.
    string_set_cstr(text, "old");
    duration_format(c.amount, c.unit, text);
    EXPECT_STREQ(string_cstr(text), c.text) << c.amount;
  }
}

TEST_F(TimeTest, DurationClockText) {
  // 90061 seconds are 86400 + 3600 + 60 + 1, which gives one day and 01:01:01. The day part is
  // left out when it is zero, and a negative duration appends nothing at all.
  const struct {
    s64 amount;
    timeunit_t unit;
    const char* text;
  } cases[] = {
      {90061, Sec, "> 1 01:01:01"}, {59, Sec, "> 00:00:59"}, {1, Day, "> 1 00:00:00"},
      {366, Day, "> 1 00:00:00"},   // the day count restarts with the year
      {999999, Us, "> 00:00:00"},   {-1, Sec, "> "},         {-5, Day, "> "},
  };
  for (const auto& c : cases) {
    string_set_cstr(text, "> ");
    duration_format_clock(c.amount, c.unit, text);
    EXPECT_STREQ(string_cstr(text), c.text) << c.amount;
  }
}

// Fields are stored as given, so the text is the same in every time zone.
TEST_F(TimeTest, DateTimeTextTruncatesMilliseconds) {
  datetime_t dt;
  datetime_init(dt);
  datetime_set_fields(dt, 2021, 3, 4, 7, 8, 9, 123456);
  string_set_cstr(text, "at ");
  datetime_format(dt, text);
  EXPECT_STREQ(string_cstr(text), "at 20210304 07:08:09.123");
  // Rounding 999999 us would carry into the next second and so into the next year; truncation
  // keeps .999.
  datetime_set_fields(dt, 2021, 12, 31, 23, 59, 59, 999999);
  string_clear(text);
  datetime_format(dt, text);
  EXPECT_STREQ(string_cstr(text), "20211231 23:59:59.999");
}

TEST_F(TimeTest, LocalFieldsAndTimestampAgree) {
  datetime_t a;
  datetime_init(a);
  s64 ts = datetime_set_fields(a, 2021, 7, 15, 12, 30, 45, 250000);
  EXPECT_EQ(ts, a.timestamp);
  // Timestamps count microseconds, so the remainder below one second is the microsecond field just
  // stored.
  EXPECT_EQ(ts % 1000000, 250000);
  datetime_t b;
  datetime_init(b);
  datetime_set_timestamp(b, ts, Us);
  EXPECT_EQ(b.timestamp, ts);
  EXPECT_EQ(b.year, 2021);
  EXPECT_EQ(b.month, 7);
  EXPECT_EQ(b.day, 15);
  EXPECT_EQ(b.hour, 12);
  EXPECT_EQ(b.minute, 30);
  EXPECT_EQ(b.second, 45);
  EXPECT_EQ(b.microsecond, 250000);

  // One day forward and 90 minutes back take 12:30:45 on the 15th to 11:00:45 on the 16th, a net
  // 81000 seconds. The expected hours rely on no local clock change falling in between.
  datetime_add(b, 1, Day);
  EXPECT_EQ(b.day, 16);
  EXPECT_EQ(b.hour, 12);
  datetime_add(b, -90, Min);
  EXPECT_EQ(b.hour, 11);
  EXPECT_EQ(b.minute, 0);
  // The difference is the second argument minus the first, so swapping them flips the sign.
  EXPECT_EQ(datetime_diff(a, b, Sec), 86400 - 5400);
  EXPECT_EQ(datetime_diff(b, a, Min), -(1440 - 90));
  EXPECT_EQ(datetime_timestamp(b, Ms), (ts + (86400 - 5400) * 1000000ll) / 1000);
}

// Seconds since 1970 come back unchanged; an instant before 1970 gives the empty record.
TEST_F(TimeTest, TimestampsRoundTripFrom1970On) {
  datetime_t dt;
  for (s64 x : {0ll, 1ll, 86399ll, 951782400ll /* 2000-02-29 */, 1700000000ll, 4102444800ll /* 2100 */}) {
    datetime_init(dt);
    datetime_set_timestamp(dt, x, Sec);
    EXPECT_EQ(datetime_timestamp(dt, Sec), x);
    // Timestamp 0 is a valid instant and must fill the fields. Only the year tells it from the
    // empty record, whose timestamp is 0 too.
    EXPECT_NE(dt.year, 0) << x;
  }
  for (s64 x : {-1ll, -86400ll}) {
    // Filling the record with a valid time first shows that the failed call clears the old fields
    // rather than leaving them.
    datetime_set_timestamp(dt, 1000, Sec);
    datetime_set_timestamp(dt, x, Sec);
    EXPECT_EQ(dt.timestamp, 0);
    EXPECT_EQ(dt.year, 0);
    EXPECT_EQ(dt.month, 0);
    EXPECT_EQ(dt.day, 0);
    EXPECT_EQ(dt.microsecond, 0);
  }
  // Dividing -1 us down to whole seconds would truncate to 0 and look valid, so the sign has to be
  // judged before that.
  datetime_set_timestamp(dt, -1, Us);
  EXPECT_EQ(dt.timestamp, 0);
}

TEST_F(TimeTest, FieldsBefore1970OrOutOfRangeGiveTheFailedConversion) {
  datetime_t dt;
  datetime_init(dt);
  // A failed conversion counts as -1 second, and the microseconds are still added: -1000000 + 42 =
  // -999958. The fields keep the values given, even for the extreme year below.
  EXPECT_EQ(datetime_set_fields(dt, 1969, 6, 1, 0, 0, 0, 42), -1000000 + 42);
  EXPECT_EQ(dt.year, 1969);
  EXPECT_EQ(dt.microsecond, 42);
  EXPECT_EQ(datetime_set_fields(dt, INT32_MIN, INT32_MIN, 1, 0, 0, 0, 0), -1000000);
  EXPECT_EQ(dt.year, INT32_MIN);
}

TEST_F(TimeTest, NowFollowsTheWallClock) {
  // The first argument sets the wall clock in microseconds, the second the tick counter.
  clock_override_set(1625000000123456, 5000);
  datetime_t dt;
  datetime_now(dt);
  EXPECT_EQ(dt.timestamp, 1625000000123456);
  EXPECT_EQ(dt.microsecond, 123456);
  EXPECT_EQ(clock_epoch_us(), 1625000000123456);
  EXPECT_EQ(clock_epoch_ms(), 1625000000123);
}

// Timers on a held clock.
class TimerTest : public TimeTest {
 protected:
  void SetUp() override {
    TimeTest::SetUp();
    // The clock is held before the timer is initialised, so time moves only when a test advances
    // it. Ticks start at 1000000, so an elapsed time cannot be confused with the raw counter.
    clock_override_set(0, 1000000);
    timer_init(t);
  }
  timer_t t;
};

TEST_F(TimerTest, CountdownExpiresOnce) {
  EXPECT_FALSE(timer_update(t));
  timer_start(t, 10, Ms);
  clock_override_advance_us(4000);
  EXPECT_TRUE(timer_update(t));
  EXPECT_EQ(timer_remaining(t, Ms), 6);
  EXPECT_EQ(timer_remaining(t, Us), 6000);
  EXPECT_EQ(timer_elapsed(t, Us), 4000);
  // This reaches exactly 10 ms, and the timer already counts as expired at its limit, not only
  // past it.
  clock_override_advance_us(6000);
  EXPECT_FALSE(timer_update(t));
  EXPECT_FALSE(timer_update(t));
  EXPECT_EQ(timer_remaining(t, Ms), 0);
  EXPECT_EQ(timer_elapsed(t, Ms), 10);
  // Elapsed time is frozen at expiry, so another minute adds nothing.
  clock_override_advance_us(60000000);
  EXPECT_EQ(timer_elapsed(t, Ms), 10);
}

TEST_F(TimerTest, ZeroTimerExpiresAtOnce) {
  // The Zero unit turns the 5 into no time at all, so the first update already finds the timer
  // expired.
  timer_start(t, 5, Zero);
  EXPECT_FALSE(timer_update(t));
  EXPECT_EQ(t.elapsed, 0);
  EXPECT_EQ(timer_elapsed(t, Us), 0);
}

TEST_F(TimerTest, InfiniteTimerIsAStopwatch) {
  timer_start(t, 0, Inf);
  clock_override_advance_us(1000000LL * 86400 * 400);  // 400 days
  EXPECT_TRUE(timer_update(t));
  EXPECT_EQ(timer_elapsed(t, Day), 400);
  clock_override_advance_us(2500);
  // No update ran since the last advance, so timer_stop itself has to take in the final 2500 us.
  timer_stop(t);
  EXPECT_FALSE(timer_update(t));
  EXPECT_EQ(timer_elapsed(t, Us), 1000000LL * 86400 * 400 + 2500);
  EXPECT_FLOAT_EQ(timer_elapsed_f(t, Day), 400.0f);
  // Stopping again keeps what was measured.
  clock_override_advance_us(7000);
  timer_stop(t);
  EXPECT_EQ(timer_elapsed(t, Us), 1000000LL * 86400 * 400 + 2500);
}

TEST_F(TimeTest, SleepMovesAHeldClock) {
  clock_override_set(0, 1000000);
  // With a held clock, sleeping advances both clocks: 250 ms are 250000000 ticks and 250000 us of
  // wall time. Negative and Zero amounts move neither.
  time_sleep(250, Ms);
  EXPECT_EQ(clock_ticks(), 1000000u + 250000000u);
  EXPECT_EQ(clock_wall_us(), 250000);
  time_sleep(-5, Sec);
  time_sleep(5, Zero);
  EXPECT_EQ(clock_wall_us(), 250000);
}

TEST_F(TimeTest, SleepWaitsAtLeastTheAmount) {
  for (s64 us : {300, 2000, 21000}) {
    u64 t0 = clock_ticks();
    time_sleep(us, Us);
    // Only the lower bound is checked, since the system may wake a thread later than asked.
    // Multiplying by 1000 turns microseconds into ticks.
    EXPECT_GE(clock_ticks() - t0, u64(us) * 1000) << us;
  }
}

}  // namespace
}  // namespace zu
