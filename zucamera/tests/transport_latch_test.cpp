/*
 * Checks the trigger latches that hold capture threads back until they are released or called off.
 * Most tests run on one thread with an overridden clock and read each latch's active flag and
 * release time directly, so the spacing of a staggered release can be compared exactly. The last
 * test returns to the real clock and blocks real threads in trlatches_wait. A wait answers true
 * for a released latch and false for one that was cancelled or stopped.
 */
#include "zu/transport/transport_latch.h"

#include <atomic>
#include <thread>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu_test.h"

namespace zu::test {
namespace {

constexpr u64 MS = 1000000;  // clock ticks
// 1000 ms, or 1,000,000,000 ticks. It must not be zero, because a release time of 0 stands for a
// latch that was never released.
constexpr u64 T0 = 1000 * MS;

class TransportLatchTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(1700000000000000, T0);
    trlatches_init(latches);
  }
  void TearDown() override {
    // Stopping calls off waits that are still blocked, so it has to come before the latches are
    // freed.
    trlatches_stop(latches);
    trlatches_free(latches);
    CoreTest::TearDown();
  }
  // Milliseconds after T0 at which each latch was last released; -1: never.
  std::vector<s64> released_ms(std::initializer_list<s32> indices) const {
    std::vector<s64> out;
    for (s32 i : indices) {
      u64 at = latches.latches[i].released_at;
      // A release at T0 + 100 * MS gives 100 and one at T0 itself gives 0, which is why "never"
      // needs the separate value -1.
      out.push_back(at == 0 ? -1 : s64((at - T0) / MS));
    }
    return out;
  }
  trlatches_t latches;
};

TEST_F(TransportLatchTest, InvalidIndicesAreRefusedWithTheirValueInTheLog) {
  using op_t = bool (*)(trlatches_t&, s32);
  struct row_t {
    const char* name;
    op_t op;
    s32 index;
  };
  // Valid indices run from 0 to 99, so 100 and -1 are the nearest misses on either side.
  const row_t rows[] = {{"engage 100", trlatches_engage, 100},  {"engage -1", trlatches_engage, -1},
                        {"release 100", trlatches_release, 100}, {"release -5", trlatches_release, -5},
                        {"cancel 1000", trlatches_cancel, 1000}, {"cancel min", trlatches_cancel, INT32_MIN}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    EXPECT_FALSE(r.op(latches, r.index));
    EXPECT_EQ(log.count("invalid trigger latch: " + std::to_string(r.index), LOGLEVEL_Error), 1u) << log.dump();
    // One line in total: a refused call must not also announce that it is engaging, releasing or
    // cancelling.
    EXPECT_EQ(log.lines().size(), 1u);
  }
  for (const trlatch_t& l : latches.latches) EXPECT_FALSE(l.is_active);
}

TEST_F(TransportLatchTest, EngageReleaseAndCancelAnswerWaitsAsTheyLeaveTheLatch) {
  EXPECT_TRUE(trlatches_engage(latches, 0));
  EXPECT_TRUE(latches.latches[0].is_active);
  EXPECT_TRUE(trlatches_release(latches, 0));
  EXPECT_FALSE(latches.latches[0].is_active);
  // A released latch stays released until it is engaged again.
  EXPECT_TRUE(trlatches_wait(latches, 0));
  EXPECT_TRUE(trlatches_wait(latches, 0));

  EXPECT_TRUE(trlatches_engage(latches, 99));
  EXPECT_TRUE(trlatches_cancel(latches, 99));
  EXPECT_FALSE(trlatches_wait(latches, 99));
  EXPECT_TRUE(log.contains("engaging trigger latch: 99", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("releasing trigger latch: 0", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("cancelling trigger latch: 99", LOGLEVEL_Info));

  trlatches_cancel_all(latches);
  EXPECT_TRUE(log.contains("cancelling all trigger latches", LOGLEVEL_Info));
  // Latch 0 was released and no longer active, yet cancelling all reaches it too and turns its
  // answer from true to false.
  EXPECT_FALSE(trlatches_wait(latches, 0));  // called off until engaged again
  EXPECT_FALSE(trlatches_wait(latches, 100));  // past the last latch: never fires
  // A negative index is also answered with false but raises an assert, which has to be allowed
  // before the call.
  allow_asserts();
  EXPECT_FALSE(trlatches_wait(latches, -1));
  EXPECT_GE(asserts(), 1u);
}

TEST_F(TransportLatchTest, ReleaseAllSpacesLatchesByTheirIndexAndSkipsInactiveOnes) {
  struct row_t {
    const char* name;
    s64 interval;
    std::vector<s64> expected;  // latches 0, 1, 2, 5, 7
    bool clamped;
  };
  // Latch 1 is never engaged.
  const row_t rows[] = {
      {"interval 50", 50, {0, -1, 100, 250, 350}, false},
      {"interval 0", 0, {0, -1, 0, 0, 0}, false},
      {"a negative interval is 0", -20, {0, -1, 0, 0, 0}, false},
      {"an interval past 10 s is cut to 10 s", 60000, {0, -1, 20000, 50000, 70000}, true},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    clock_override_set(1700000000000000, T0);
    // Stamps from the previous row would otherwise remain and hide a latch that this row failed to
    // release.
    for (trlatch_t& l : latches.latches) l.released_at = 0;
    for (s32 i : {0, 2, 5, 7}) trlatches_engage(latches, i);
    // Pauses between releases advance the overridden clock. With interval 50, latch 5 is released
    // at 5 * 50 = 250 ms: its index sets the time, not its place among the engaged latches.
    trlatches_release_all(latches, r.interval);
    EXPECT_EQ(released_ms({0, 1, 2, 5, 7}), r.expected);
    for (s32 i : {0, 2, 5, 7}) {
      EXPECT_FALSE(latches.latches[i].is_active);
      EXPECT_TRUE(trlatches_wait(latches, i));
    }
    // The camera thread was held no longer than the walk to the last latch.
    EXPECT_EQ(s64((clock_ticks() - T0) / MS), r.expected.back());
    // The interval actually applied: 60000 becomes 10000, -20 becomes 0 and 50 stays as it is.
    s64 used = r.clamped ? 10000 : r.interval < 0 ? 0 : r.interval;
    EXPECT_TRUE(log.contains("releasing all trigger latches with interval: " + std::to_string(used) + " ms"));
    EXPECT_EQ(log.count("cut to", LOGLEVEL_Warning), r.clamped ? 1u : 0u);
  }
}

TEST_F(TransportLatchTest, ReleaseAllWithNothingEngagedOnlyLogs) {
  trlatches_release_all(latches, 100);
  EXPECT_EQ(log.lines().size(), 1u);
  // With no engaged latch there is nothing to space out, so the interval of 100 causes no pause.
  EXPECT_EQ(clock_ticks(), T0);
  for (const trlatch_t& l : latches.latches) EXPECT_EQ(l.released_at, 0u);
}

// Latch threads block in their waits until the camera thread decides.
TEST_F(TransportLatchTest, WaitingThreadsGoOnReleaseAndGiveUpOnCancel) {
  // The threads really block here, so the test goes back to real time.
  clock_override_clear();
  for (s32 i : {3, 4, 5}) trlatches_engage(latches, i);
  // -1 marks a thread whose wait has not returned yet.
  std::atomic<int> results[3] = {-1, -1, -1};
  std::vector<std::thread> threads;
  for (s32 i = 0; i < 3; ++i)
    threads.emplace_back([&, i] { results[i] = trlatches_wait(latches, 3 + i) ? 1 : 0; });
  // Safe from a race with thread start: a released latch stays released, so the join ends even if
  // the thread begins its wait afterwards.
  trlatches_release(latches, 4);
  threads[1].join();
  EXPECT_EQ(results[1], 1);
  EXPECT_EQ(results[0], -1);  // still blocked
  EXPECT_EQ(results[2], -1);
  trlatches_cancel(latches, 3);
  // Latch 5 was neither released nor cancelled, so only the stop can end its wait. TearDown stops
  // the latches a second time.
  trlatches_stop(latches);
  threads[0].join();
  threads[2].join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[2], 0);
}

}  // namespace
}  // namespace zu::test
