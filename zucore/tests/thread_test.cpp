/*
 * Tests starting, joining, detaching and freeing a thread, then the core's counters and rates. The
 * thread tests run a body that raises `started`, parks on `release` and sets `done` just before it
 * returns, so a test can tell whether a join really waited. The context's reference count shows
 * when a detached body has gone. Tests that depend on time hold the clock and move it by hand, so
 * elapsed time is exact.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_signal.h"
#include "zu/core/core_stats.h"
#include "zu/core/core_thread.h"
#include "zu_test.h"

namespace zu {
namespace {

// A body that parks until released, and tells what it saw of its own context.
struct parked_t {
  signal_t release;
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::atomic<u32> thread_number{0};
  std::atomic<s32> references{0};
};

void parked_body(void* userctx) {
  parked_t* p = static_cast<parked_t*>(userctx);
  p->thread_number = get_tls()->id;
  p->references = context_raw().ref_count.load();
  // The body's own context: memory and logging work from its first line.
  void* block = memory_alloc(32, 0, tag_make("tst"), 0);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "parked body running");
  memory_free(block);
  // Set after the thread number and reference count are stored, so a test that has seen it may
  // read both.
  p->started = true;
  signal_wait(p->release, 0, TIMEUNIT_Infinite);
  p->done = true;
}

class ThreadTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    signal_create(parked.release);
  }
  void TearDown() override {
    // The body must have ended by now, since a parked one is still using this signal; tests that
    // detach it therefore wait before they return.
    signal_free(parked.release);
    CoreTest::TearDown();
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void start() { ASSERT_TRUE(thread_start(thread, ZU_STR("zu test"), parked_body, &parked)); }
  // A detached body drops its record and then its core reference when it ends.
  void release_and_wait_for_the_detached_body() {
    EXPECT_TRUE(test::wait_until([&] { return parked.started.load(); }));
    signal_set(parked.release, true);
    // One reference is the test's own, taken in SetUp. As the body drops its record first, a count
    // of 1 means that the record is gone too and will not show up as a leak.
    EXPECT_TRUE(test::wait_until([] { return context_raw().ref_count.load() <= 1; }));
  }
  parked_t parked;
  thread_t thread{};
};

TEST_F(ThreadTest, BodyRunsInItsOwnContextAndAJoinWithoutLimitWaitsForIt) {
  struct limitless_t {
    s64 amount;
    timeunit_t unit;
  };
  // An infinite unit waits whatever the amount, and an amount of zero or less waits without limit
  // in the finite units tried here.
  for (limitless_t c : {limitless_t{0, TIMEUNIT_Infinite}, {7, TIMEUNIT_Infinite}, {0, TIMEUNIT_Seconds},
                        {-3, TIMEUNIT_Milliseconds}}) {
    // Still true from the previous pass, which would let the check after the join succeed without
    // any wait.
    parked.done = false;
    start();
    ASSERT_TRUE(test::wait_until([&] { return parked.started.load(); }));
    EXPECT_TRUE(thread_is_running(thread));
    EXPECT_NE(parked.thread_number.load(), get_tls()->id);
    // The test's reference and the body's.
    EXPECT_EQ(parked.references.load(), 2);
    std::thread releaser([&] {
      // Gives the join time to begin while the body is still parked; a join that returned early
      // would find `done` false.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      signal_set(parked.release, true);
    });
    thread_join(thread, c.amount, c.unit);
    EXPECT_TRUE(parked.done) << c.amount << " " << c.unit;
    EXPECT_EQ(thread.impl, nullptr);
    EXPECT_FALSE(thread_is_running(thread));
    EXPECT_EQ(context_raw().ref_count.load(), 1);
    // Joined before the reset, so that its signal_set has finished and cannot overlap it.
    releaser.join();
    // Cleared so that the next pass's body parks again instead of running straight through.
    signal_reset(parked.release);
    parked.started = false;
  }
  EXPECT_TRUE(log.contains("parked body running"));
}

// The clock is held, so the deadline passes only when the test moves it.
TEST_F(ThreadTest, TimedJoinDetachesABodyStillRunningAtTheDeadline) {
  clock_override_set(1000000, 5000000000);
  start();
  std::thread mover([] {
    // Real time, to let the join fix its deadline first. Were the clock moved earlier, the
    // deadline would lie 100 ms past a clock that nobody moves again, and the join would not
    // return.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // 100000 us is exactly the 100 ms limit, so reaching the deadline already counts as passing
    // it.
    clock_override_advance_us(100000);
  });
  thread_join(thread, 100, TIMEUNIT_Milliseconds);
  mover.join();
  EXPECT_EQ(thread.impl, nullptr);
  EXPECT_FALSE(parked.done);
  // The body goes on alone and still finds its record.
  release_and_wait_for_the_detached_body();
  EXPECT_TRUE(parked.done);
}

TEST_F(ThreadTest, TimedJoinJoinsABodyThatEndsBeforeTheDeadline) {
  clock_override_set(1000000, 5000000000);
  start();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    signal_set(parked.release, true);
  });
  // Nothing moves the held clock in this test, so the deadline cannot come and the join can return
  // only because the body ended.
  thread_join(thread, 100, TIMEUNIT_Milliseconds);
  releaser.join();
  EXPECT_TRUE(parked.done);  // joined: the body had returned
  EXPECT_EQ(thread.impl, nullptr);
}

TEST_F(ThreadTest, JoinInTheUnitZeroDetachesAtOnce) {
  start();
  // The amount of 5 has no effect in this unit: the body is still parked when the call returns.
  thread_join(thread, 5, TIMEUNIT_Zero);
  EXPECT_EQ(thread.impl, nullptr);
  EXPECT_FALSE(parked.done);
  release_and_wait_for_the_detached_body();
}

TEST_F(ThreadTest, JoinOfAnEmptyHandleDoesNothing) {
  thread_join(thread, 0, TIMEUNIT_Infinite);
  EXPECT_EQ(thread.impl, nullptr);
  thread_free(thread);
}

TEST_F(ThreadTest, StartOnAHandleThatHoldsARecordReportsAndKeepsTheThread) {
  allow_asserts();
  start();
  threadimpl_t* first = thread.impl;
  EXPECT_FALSE(thread_start(thread, ZU_STR("zu again"), parked_body, &parked));
  EXPECT_EQ(asserts(), 2u);
  EXPECT_NE(last_assert().find("obj.impl == nullptr"), std::string::npos);
  // The refused start must leave the first record in place, or the running thread could no longer
  // be joined below.
  EXPECT_EQ(thread.impl, first);
  signal_set(parked.release, true);
  thread_join(thread, 0, TIMEUNIT_Infinite);
}

TEST_F(ThreadTest, FreeReapsAFinishedThreadThatWasNotJoined) {
  // Set before the start, so the body passes its wait without parking.
  signal_set(parked.release, true);
  start();
  // The thread has ended but the handle still holds its record, which is the state thread_free has
  // to clean up.
  ASSERT_TRUE(test::wait_until([&] { return !thread_is_running(thread); }));
  thread_free(thread);
  EXPECT_EQ(thread.impl, nullptr);
  EXPECT_TRUE(test::wait_until([] { return context_raw().ref_count.load() <= 1; }));
}

TEST_F(ThreadTest, FailedRecordAllocationLeavesTheHandleEmpty) {
  // TearDown lifts the injected failure again.
  memory_fail_inject(tag_make("thr"), 0, 1);
  EXPECT_FALSE(thread_start(thread, ZU_STR("zu test"), parked_body, &parked));
  EXPECT_EQ(thread.impl, nullptr);
}

class StatsTest : public test::CoreTest {};

TEST_F(StatsTest, CountersFollowTheAllocatorAndTheLog) {
  corecounters_t& c = context_raw().stats;
  // Starting the core has already counted allocations, so the checks compare with these readings
  // rather than with zero.
  u64 allocations = c.allocations.load();
  u64 allocated = c.bytes_allocated.load();
  void* p = memory_alloc(100, 0, tag_make("tst"), 0);
  EXPECT_EQ(c.allocations.load(), allocations + 1);
  EXPECT_EQ(c.bytes_allocated.load(), allocated + 100);
  EXPECT_EQ(c.blocks_in_use.load(), memory_live_blocks());
  EXPECT_EQ(c.bytes_in_use.load(), memory_live_bytes());
  memory_free(p);
  EXPECT_EQ(c.blocks_in_use.load(), memory_live_blocks());
  // Freeing lowers the in-use gauges but not this running total.
  EXPECT_EQ(c.allocations.load(), allocations + 1);

  u64 lines = c.log_lines.load();
  u64 bytes = c.log_bytes.load();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "stats line");
  log_printf(LOGLEVEL_Debug, LOGCATEGORY_Test, "not emitted");
  EXPECT_EQ(c.log_lines.load(), lines + 1);
  // "[hh:mm:ss.mmm category    level:nnn] " + text + "\n" + the NUL
  EXPECT_EQ(c.log_bytes.load(), bytes + 37 + 10 + 1 + 1);
}

TEST_F(StatsTest, RatesAreRenewedAtMostOnceASecondOverTheWholeTimeSince) {
  clock_override_set(1000000, 10000000000);
  corestats_t s;
  corestats_init(s);
  corestats_update(s);
  // The first update takes the clock's second value, in nanoseconds, as the start of the rate
  // period.
  EXPECT_EQ(s.last, 10000000000);
  u64 before = s.allocations.count;
  u64 per_second = s.allocations.count_per_second;

  void* blocks[11];
  for (void*& b : blocks) b = memory_alloc(64, 0, tag_make("tst"), 0);
  clock_override_advance_us(500000);
  corestats_update(s);
  EXPECT_EQ(s.blocks, memory_live_blocks());  // gauges every time
  EXPECT_EQ(s.allocations.count, before + 11);
  EXPECT_EQ(s.allocations.count_per_second, per_second);  // not within the second
  // Unchanged after half a second: moving it here would make the next update measure 0.6 s instead
  // of the full 1.1 s.
  EXPECT_EQ(s.last, 10000000000);

  // 0.5 s + 0.6 s = 1.1 s since `last`, so the rates are renewed: 11 / 1.1 = 10 allocations and
  // 704 / 1.1 = 640 bytes a second. The tolerance of 1.0 leaves room for whole-number rates.
  clock_override_advance_us(600000);
  corestats_update(s);
  EXPECT_EQ(s.last, 11100000000);
  EXPECT_NEAR(double(s.allocations.count_per_second), 11 / 1.1, 1.0);
  EXPECT_NEAR(double(s.allocations.bytes_per_second), 11 * 64 / 1.1, 1.0);
  for (void* b : blocks) memory_free(b);
}

TEST_F(StatsTest, RateCounterCountsTheEventsOfAWindowThroughItsLastTick) {
  clock_override_set(1000000, 10000000000);
  ratecounter_t r;
  ratecounter_init(r);
  ratecounter_start(r);
  // Thirty ticks 30 ms apart span less than a second, so none of them closes the window.
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(ratecounter_tick(r));
    clock_override_advance_us(30000);
  }
  // The clock now stands 900 + 500 = 1400 ms after the start, and the 31st tick closes the window.
  // The rate is the plain count of 31, not 31 / 1.4.
  clock_override_advance_us(500000);  // sparse events: the window ends late
  EXPECT_TRUE(ratecounter_tick(r));
  EXPECT_FLOAT_EQ(ratecounter_rate(r), 31.0f);
  // A new window starts from that tick.
  EXPECT_FALSE(ratecounter_tick(r));
  // Exactly one second is enough to close a window. It holds the tick before this step and the one
  // after, giving 2; the tick that closed the first window is not counted again.
  clock_override_advance_us(1000000);
  EXPECT_TRUE(ratecounter_tick(r));
  EXPECT_FLOAT_EQ(ratecounter_rate(r), 2.0f);
  ratecounter_stop(r);
  ratecounter_free(r);
}

}  // namespace
}  // namespace zu
