/*
 * Checks a signal that holds a true or false value until it is reset: waits return that value once
 * it is set and block while it is not. The fixture creates a fresh signal for each test and frees
 * it before the core goes down. Blocking is shown by starting waiter threads, sleeping briefly and
 * checking that none has returned; the set or the clock step that follows ends the wait, so the
 * join can finish.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_signal.h"
#include "zu_test.h"

namespace zu {
namespace {

class SignalTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    signal_create(sig);
    ASSERT_NE(sig.impl, nullptr);
  }
  void TearDown() override {
    signal_free(sig);
    EXPECT_EQ(sig.impl, nullptr);
    CoreTest::TearDown();
  }
  // Long enough for a waiter that should have returned to have done so.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
  signal_t sig{};
};

struct wait_t {
  s64 amount;
  timeunit_t unit;
};
// Mixes limited, unlimited and already expired waits; with a value set, none of them may matter.
const wait_t k_waits[] = {{1, TIMEUNIT_Hours},     {0, TIMEUNIT_Seconds}, {5, TIMEUNIT_Zero},
                          {0, TIMEUNIT_Infinite}, {50, TIMEUNIT_Milliseconds}, {-1, TIMEUNIT_Milliseconds}};

TEST_F(SignalTest, ASetValueIsReturnedAtOnceWhateverTheTimeout) {
  for (bool value : {true, false}) {
    signal_set(sig, value);
    for (wait_t w : k_waits) EXPECT_EQ(signal_wait(sig, w.amount, w.unit), value) << w.amount << " " << w.unit;
  }
}

TEST_F(SignalTest, EveryWaiterWakesWithTheValueSet) {
  for (bool value : {true, false}) {
    signal_reset(sig);
    std::atomic<int> woke{0}, got{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
      waiters.emplace_back([&] {
        // A timeout also returns false, so the long limit keeps an expired wait from passing for a
        // set value of false.
        if (signal_wait(sig, 1, TIMEUNIT_Hours) == value) got++;
        woke++;
      });
    settle();
    EXPECT_EQ(woke.load(), 0);
    signal_set(sig, value);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(got.load(), 3);
  }
}

TEST_F(SignalTest, ZeroAmountsAndTheUnitZeroWaitWithoutLimit) {
  for (wait_t w : {wait_t{0, TIMEUNIT_Seconds}, wait_t{9, TIMEUNIT_Zero}, wait_t{0, TIMEUNIT_Infinite}}) {
    signal_reset(sig);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
      EXPECT_TRUE(signal_wait(sig, w.amount, w.unit));
      returned = true;
    });
    settle();
    EXPECT_FALSE(returned) << w.amount << " " << w.unit;
    signal_set(sig, true);
    waiter.join();
  }
}

// The wait runs on the monotonic clock: moving the wall clock either way neither
// ends it nor keeps it from ending once its own time is up.
TEST_F(SignalTest, TimedWaitEndsOnTheMonotonicClockOnly) {
  const s64 wall = 1700000000000000;
  const u64 ticks = 50000000000;
  // Set before the thread starts, so that the waiter takes its deadline from the overridden clock.
  clock_override_set(wall, ticks);
  std::atomic<bool> returned{false};
  // Starts true, so the final false must come from the wait itself.
  std::atomic<bool> result{true};
  std::thread waiter([&] {
    result = signal_wait(sig, 50, TIMEUNIT_Milliseconds);
    returned = true;
  });
  settle();
  clock_override_set(wall + 86400000000, ticks);  // a day ahead
  settle();
  EXPECT_FALSE(returned);
  clock_override_set(wall - 86400000000, ticks);  // a day back
  // 49000 of the 50000 microseconds pass here; the last 1000 below reach the deadline exactly, and
  // that must be enough.
  clock_override_advance_us(49000);
  settle();
  EXPECT_FALSE(returned);
  clock_override_advance_us(1000);
  waiter.join();
  EXPECT_FALSE(result);
}

TEST_F(SignalTest, ResetMakesWaitsBlockAgain) {
  signal_set(sig, true);
  signal_reset(sig);
  EXPECT_FALSE(signal_wait(sig, -1, TIMEUNIT_Milliseconds));  // a deadline already past
  EXPECT_FALSE(signal_wait(sig, 1, TIMEUNIT_Microseconds));
  signal_set(sig, true);
  signal_set(sig, false);  // a later set overwrites the value
  EXPECT_FALSE(signal_wait(sig, 1, TIMEUNIT_Hours));
}

TEST_F(SignalTest, NullHandleIsHarmless) {
  signal_t none{};
  signal_set(none, true);
  signal_reset(none);
  EXPECT_FALSE(signal_wait(none, 0, TIMEUNIT_Infinite));
  signal_free(none);
  memory_fail_inject(tag_make("sig"), 0, 1);
  // Starts with a non-null pointer to show that a failed create clears the handle.
  signal_t failed{reinterpret_cast<signalimpl_t*>(&none)};
  signal_create(failed);
  EXPECT_EQ(failed.impl, nullptr);
}

}  // namespace
}  // namespace zu
