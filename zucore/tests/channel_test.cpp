#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>


#include "zu/core/core_channel.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::wait_until;

class ChannelTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(channel_open(ch));
    channel_attach(ch);
  }
  void TearDown() override {
    channel_detach(ch);
    channel_close(ch);
    channel_free(ch);
    CoreTest::TearDown();
  }
  std::vector<u8> read_one() {
    const void* data = nullptr;
    u64 n = 0;
    if (!channel_read(ch, data, n)) return {};
    std::vector<u8> out(static_cast<const u8*>(data), static_cast<const u8*>(data) + n);
    channel_read_release(ch);
    return out;
  }
  channel_t ch{};
};

std::vector<u8> pattern(u64 n, u8 seed) {
  std::vector<u8> v(n);
  for (u64 i = 0; i < n; ++i) v[i] = u8(i * 31 + seed);
  return v;
}

TEST_F(ChannelTest, RecordsTakeAMarkerAndRoundedPayload) {
  EXPECT_EQ(channel_ring_bytes(ch), 1048576u);
  EXPECT_TRUE(channel_is_empty(ch));
  EXPECT_TRUE(channel_write(ch, 0, "hello", 5));
  EXPECT_EQ(channel_put_pos(ch), 40u);
  EXPECT_TRUE(channel_write(ch, 0, "world!!!", 8));
  EXPECT_EQ(channel_put_pos(ch), 80u);
  std::vector<u8> a = read_one();
  EXPECT_EQ(std::string(a.begin(), a.end()), "hello");
  EXPECT_EQ(channel_get_pos(ch), 40u);
  std::vector<u8> b = read_one();
  EXPECT_EQ(std::string(b.begin(), b.end()), "world!!!");
  EXPECT_TRUE(channel_is_empty(ch));
}

TEST_F(ChannelTest, PayloadWrapsToTheStartAndSurvivesAResizeOfTheWrappedRing) {
  const u64 size = 1048576;
  std::vector<u8> first = pattern(size - 96, 1);  // marker + payload end 64 bytes before the end
  ASSERT_TRUE(channel_write(ch, 0, first.data(), first.size()));
  EXPECT_EQ(read_one(), first);
  EXPECT_EQ(channel_get_pos(ch), size - 64);

  std::vector<u8> wrapped = pattern(100, 2);
  ASSERT_TRUE(channel_write(ch, 0, wrapped.data(), wrapped.size()));
  EXPECT_EQ(channel_put_pos(ch), 104u);  // payload at 0, next marker behind it

  // The reader's own write of 3 MiB into the full, wrapped ring grows it.
  std::vector<u8> big = pattern(3 * size, 3);
  ASSERT_TRUE(channel_write(ch, 0, big.data(), big.size()));
  EXPECT_EQ(channel_ring_bytes(ch), 12 * size);
  EXPECT_TRUE(log.contains("resizing channel["));
  EXPECT_EQ(read_one(), wrapped);
  EXPECT_EQ(read_one(), big);
  EXPECT_TRUE(channel_is_empty(ch));
}

TEST_F(ChannelTest, OtherWritersGiveUpWithDoNotWaitAndGrowForRecordsThatCouldNeverFit) {
  std::vector<u8> chunk = pattern(200000, 5);
  int written = 0;
  std::thread([&] {
    while (channel_write(ch, CHANNELFLAG_DoNotWait, chunk.data(), chunk.size())) written++;
  }).join();
  EXPECT_EQ(written, 5);
  EXPECT_EQ(channel_ring_bytes(ch), 1048576u);

  std::vector<u8> quarter_plus = pattern(300000, 4);
  std::thread([&] { EXPECT_TRUE(channel_write(ch, 0, quarter_plus.data(), quarter_plus.size())); }).join();
  EXPECT_EQ(channel_ring_bytes(ch), 2097152u);  // 4n rounded up to whole MiB
  for (int i = 0; i < written; ++i) EXPECT_EQ(read_one(), chunk);
  EXPECT_EQ(read_one(), quarter_plus);
}

TEST_F(ChannelTest, WaitingWriterContinuesOnceTheReaderMakesRoom) {
  std::vector<u8> chunk = pattern(200000, 6);
  while (true) {
    bool ok = false;
    std::thread([&] { ok = channel_write(ch, CHANNELFLAG_DoNotWait, chunk.data(), chunk.size()); }).join();
    if (!ok) break;
  }
  std::atomic<bool> done{false};
  std::thread writer([&] {
    EXPECT_TRUE(channel_write(ch, 0, chunk.data(), chunk.size()));
    done = true;
  });
  int reads = 0;
  while (!done) {
    if (!read_one().empty()) reads++;
    std::this_thread::yield();
  }
  writer.join();
  while (!read_one().empty()) reads++;
  EXPECT_EQ(reads, 6);  // five that filled the ring and the waiting one
  EXPECT_EQ(channel_ring_bytes(ch), 1048576u);
}

TEST_F(ChannelTest, EndOfMessagesStopsTheReaderAndRefusesLaterWrites) {
  EXPECT_TRUE(channel_write(ch, 0, "a", 1));
  EXPECT_TRUE(channel_write_eom(ch));
  EXPECT_FALSE(channel_write(ch, 0, "late", 4));
  EXPECT_EQ(read_one().size(), 1u);
  EXPECT_TRUE(channel_is_eom(ch));
  EXPECT_TRUE(read_one().empty());
  EXPECT_TRUE(channel_is_eom(ch));
}

TEST_F(ChannelTest, WritesFailWithoutAReaderAndAnAttachedChannelIsNotClosed) {
  allow_asserts();
  channel_close(ch);  // refused: the reader is still attached
  EXPECT_NE(ch.impl, nullptr);
  EXPECT_NE(last_assert().find("impl->is_attached == false"), std::string::npos);
  channel_detach(ch);
  EXPECT_FALSE(channel_write(ch, 0, "x", 1));
  channel_attach(ch);
}

TEST_F(ChannelTest, ReadWaitTimesOutOrWakesOnAWrite) {
  const void* data = nullptr;
  u64 n = 0;
  EXPECT_FALSE(channel_read_wait(ch, data, n, 0, TIMEUNIT_Milliseconds));
  EXPECT_FALSE(channel_read_wait(ch, data, n, 1, TIMEUNIT_Milliseconds));
  std::thread writer([&] { channel_write(ch, 0, "wake", 4); });
  EXPECT_TRUE(channel_read_wait(ch, data, n, 0, TIMEUNIT_Infinite));
  EXPECT_EQ(std::string(static_cast<const char*>(data), n), "wake");
  channel_read_release(ch);
  writer.join();
}

// Several writers and one reader: every record arrives whole, in each writer's
// order, through wrapped payloads and growth.
TEST_F(ChannelTest, ManyWritersOneReaderKeepPerWriterOrder) {
  const int writers = 4, per_writer = 3000;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      context_create();
      for (int i = 0; i < per_writer; ++i) {
        // Sizes vary so payloads wrap; every 500th record is larger than the first
        // ring, so the ring grows however fast the reader empties it.
        u64 n = (i % 500 == 499) ? 1100000 : 8 + u64((i * 37 + w * 11) % 3000);
        std::vector<u8> rec(n);
        std::memcpy(rec.data(), &w, 4);
        std::memcpy(rec.data() + 4, &i, 4);
        for (u64 k = 8; k < n; ++k) rec[k] = u8(k + i);
        EXPECT_TRUE(channel_write(ch, 0, rec.data(), n));
      }
      context_destroy();
    });
  }
  std::vector<int> next(writers, 0);
  int total = 0;
  bool intact = true;
  while (total < writers * per_writer) {
    const void* data = nullptr;
    u64 n = 0;
    if (!channel_read_wait(ch, data, n, 100, TIMEUNIT_Milliseconds)) continue;
    const u8* p = static_cast<const u8*>(data);
    int w, i;
    std::memcpy(&w, p, 4);
    std::memcpy(&i, p + 4, 4);
    EXPECT_EQ(i, next[w]) << "writer " << w;
    next[w] = i + 1;
    for (u64 k = 8; k < n; ++k) intact = intact && p[k] == u8(k + i);
    channel_read_release(ch);
    total++;
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(intact);
  EXPECT_GT(channel_ring_bytes(ch), CHANNEL_INITIAL_BYTES);
  EXPECT_TRUE(channel_is_empty(ch));
}

// A write from a thread other than the reader.
bool write_from_other_thread(channel_t& ch, const std::vector<u8>& bytes, u32 flags) {
  bool ok = false;
  std::thread([&] { ok = channel_write(ch, flags, bytes.data(), bytes.size()); }).join();
  return ok;
}

// Fills the ring with copies of `chunk` from another thread until one no longer
// fits; how many went in.
int fill_ring(channel_t& ch, const std::vector<u8>& chunk) {
  int n = 0;
  while (write_from_other_thread(ch, chunk, CHANNELFLAG_DoNotWait)) n++;
  return n;
}

// A writer of another thread whose record does not fit: `start` returns once it
// waits for room. `result` is -1 while it writes, then 1 or 0.
struct waiting_writer_t {
  std::atomic<tls_t*> tls{nullptr};
  std::atomic<int> result{-1};
  std::thread thread;

  bool start(channel_t& ch, const std::vector<u8>& rec) {
    thread = std::thread([&] {
      context_create();
      tls = get_tls();
      result = channel_write(ch, 0, rec.data(), rec.size()) ? 1 : 0;
      context_destroy();
    });
    return wait_until([&] {
      tls_t* t = tls.load();
      return t && std::atomic_ref<u32>(t->waiting_writes).load() > 0;
    });
  }
  bool finishes() {
    return wait_until([&] { return result.load() >= 0; });
  }
};

// A record must leave room for the marker after it: that marker is cleared when
// the record is reserved, and one byte closer it would be the unread marker at the
// reader's position. Both ways round: the payload wrapped to the ring's start with
// `put` after `get`, and `put` already behind `get`.
TEST_F(ChannelTest, ARecordEndsAtLeastOneMarkerBeforeTheReadersPosition) {
  struct case_t {
    bool put_behind_get;
    u64 over;  // bytes beyond the largest record that fits
    bool fits;
  };
  const case_t cases[] = {{false, 0, true}, {false, 8, false}, {false, 32, false},
                          {true, 0, true},  {true, 8, false},  {true, 32, false}};
  for (const case_t& k : cases) {
    SCOPED_TRACE(testing::Message() << "put behind get " << k.put_behind_get << ", over " << k.over);
    channel_detach(ch);
    channel_close(ch);
    ASSERT_TRUE(channel_open(ch));
    channel_attach(ch);
    // A half-ring record read and released, then one that ends 64 bytes before the
    // end of the ring: the reader is at 524320, `put` at 1048512.
    std::vector<std::vector<u8>> unread;
    ASSERT_TRUE(channel_write(ch, 0, pattern(524288, 1).data(), 524288));
    unread.push_back(pattern(524160, 2));
    ASSERT_TRUE(channel_write(ch, 0, unread.back().data(), unread.back().size()));
    ASSERT_EQ(read_one().size(), 524288u);
    ASSERT_EQ(channel_get_pos(ch), 524320u);
    ASSERT_EQ(channel_put_pos(ch), 1048512u);
    u64 largest = 524288;  // its payload at 0, the next marker ending at `get`
    if (k.put_behind_get) {
      unread.push_back(pattern(8, 3));
      ASSERT_TRUE(write_from_other_thread(ch, unread.back(), CHANNELFLAG_DoNotWait));
      ASSERT_EQ(channel_put_pos(ch), 8u);
      largest = 524320 - 8 - 64;
    }
    std::vector<u8> rec = pattern(largest + k.over, 4);
    EXPECT_EQ(write_from_other_thread(ch, rec, CHANNELFLAG_DoNotWait), k.fits);
    if (k.fits) unread.push_back(rec);
    for (const std::vector<u8>& want : unread) EXPECT_EQ(read_one(), want);
    EXPECT_TRUE(channel_is_empty(ch));
    EXPECT_EQ(channel_ring_bytes(ch), CHANNEL_INITIAL_BYTES);
  }
}

// The ring grows twice, by other threads' records that could never fit, while the
// reader still uses a record of the first ring: that ring stays until the release,
// and a close frees a ring so kept.
TEST_F(ChannelTest, AHeldRecordOutlivesTwoGrowthsAndACloseFreesItsRing) {
  std::vector<u8> held = pattern(1000, 1), fill = pattern(600000, 2);
  std::vector<u8> grow1 = pattern(500000, 3), grow2 = pattern(1000000, 4), grow3 = pattern(3000000, 5);
  ASSERT_TRUE(channel_write(ch, 0, held.data(), held.size()));
  ASSERT_TRUE(channel_write(ch, 0, fill.data(), fill.size()));
  const void* data = nullptr;
  u64 n = 0;
  ASSERT_TRUE(channel_read(ch, data, n));
  EXPECT_TRUE(write_from_other_thread(ch, grow1, 0));
  EXPECT_EQ(channel_ring_bytes(ch), 2 * CHANNEL_INITIAL_BYTES);
  EXPECT_TRUE(write_from_other_thread(ch, grow2, 0));
  EXPECT_EQ(channel_ring_bytes(ch), 4 * CHANNEL_INITIAL_BYTES);
  ASSERT_EQ(n, held.size());
  EXPECT_EQ(std::memcmp(data, held.data(), n), 0);
  channel_read_release(ch);
  EXPECT_EQ(read_one(), fill);
  EXPECT_EQ(read_one(), grow1);
  EXPECT_EQ(read_one(), grow2);

  ASSERT_TRUE(channel_write(ch, 0, held.data(), held.size()));
  ASSERT_TRUE(channel_read(ch, data, n));
  EXPECT_TRUE(write_from_other_thread(ch, grow3, 0));
  EXPECT_EQ(channel_ring_bytes(ch), 12 * CHANNEL_INITIAL_BYTES);
  EXPECT_EQ(std::memcmp(data, held.data(), n), 0);
  channel_detach(ch);
  channel_close(ch);  // with the record still out; the teardown finds no leak
  EXPECT_EQ(ch.impl, nullptr);
}

TEST_F(ChannelTest, AnEmptyRecordIsSteppedOverAndIsNoEndOfMessages) {
  EXPECT_TRUE(channel_write(ch, 0, "a", 1));
  EXPECT_TRUE(channel_write(ch, 0, "", 0));
  EXPECT_TRUE(channel_write(ch, 0, "b", 1));
  EXPECT_EQ(read_one(), std::vector<u8>{'a'});
  EXPECT_FALSE(channel_is_eom(ch));
  EXPECT_EQ(read_one(), std::vector<u8>{'b'});
  EXPECT_TRUE(channel_is_empty(ch));
  EXPECT_FALSE(channel_is_eom(ch));
}

// The ring ends 56 bytes after `put` with the reader at 0: not even an empty record
// fits, so the reader's own write of one must grow the ring.
TEST_F(ChannelTest, TheReaderGrowsItsFullRingEvenForAnEmptyRecord) {
  std::vector<u8> fill = pattern(CHANNEL_INITIAL_BYTES - 88, 1);
  ASSERT_TRUE(write_from_other_thread(ch, fill, CHANNELFLAG_DoNotWait));
  ASSERT_EQ(channel_put_pos(ch), CHANNEL_INITIAL_BYTES - 56);
  EXPECT_FALSE(write_from_other_thread(ch, {}, CHANNELFLAG_DoNotWait));
  EXPECT_TRUE(channel_write(ch, 0, "", 0));
  EXPECT_EQ(channel_ring_bytes(ch), 2 * CHANNEL_INITIAL_BYTES);
  EXPECT_TRUE(channel_write(ch, 0, "z", 1));
  EXPECT_EQ(read_one(), fill);
  EXPECT_EQ(read_one(), std::vector<u8>{'z'});
  EXPECT_TRUE(channel_is_empty(ch));
}

// A writer of another thread waits for room in the full ring; the reader then
// detaches, or writes the end of messages itself (without queueing behind the
// waiting writer). Either way the waiting write fails.
TEST_F(ChannelTest, AWaitingWriterGivesUpWhenTheReaderDetachesOrEndsTheMessages) {
  for (bool eom : {false, true}) {
    SCOPED_TRACE(eom ? "end of messages" : "detach");
    channel_detach(ch);
    channel_close(ch);
    ASSERT_TRUE(channel_open(ch));
    channel_attach(ch);
    std::vector<u8> chunk = pattern(200000, 5);
    int queued = fill_ring(ch, chunk);
    waiting_writer_t writer;
    ASSERT_TRUE(writer.start(ch, chunk));
    std::atomic<bool> ended{false};
    // Should the reader's own write queue behind the waiting writer, a detach ends
    // both after a while, and the expectations below fail instead of hanging.
    std::thread watchdog([&] {
      if (!wait_until([&] { return ended.load(); })) channel_detach(ch);
    });
    if (eom)
      EXPECT_TRUE(channel_write_eom(ch));
    else
      channel_detach(ch);
    bool stopped = writer.finishes();
    EXPECT_TRUE(stopped);
    if (!stopped) {  // the writer ignored it: let it finish so the test can end
      channel_attach(ch);
      while (writer.result.load() < 0) read_one();
    }
    ended = true;
    writer.thread.join();
    watchdog.join();
    EXPECT_EQ(writer.result.load(), 0);
    channel_attach(ch);
    for (int i = 0; i < queued; ++i) EXPECT_EQ(read_one(), chunk);
    EXPECT_TRUE(read_one().empty());
    EXPECT_EQ(channel_is_eom(ch), eom);
  }
}

// While another thread's writer waits for room (holding the write lock), the
// reader writes into its own full ring: its record goes first, the ring grows, the
// waiting writer follows, and the write lock is free again for the next writer
// (while it waits, a writer that may not compete gives up).
TEST_F(ChannelTest, TheReadersOwnWriteGoesAheadOfAWaitingWriterAndLeavesTheLockFree) {
  std::vector<u8> chunk = pattern(200000, 6), own = pattern(60000, 7), after = pattern(10, 8);
  int queued = fill_ring(ch, chunk);
  waiting_writer_t writer;
  ASSERT_TRUE(writer.start(ch, chunk));
  EXPECT_FALSE(write_from_other_thread(ch, after, CHANNELFLAG_DoNotCompete));  // it would pass the queue
  EXPECT_TRUE(channel_write(ch, 0, own.data(), own.size()));
  EXPECT_GT(channel_ring_bytes(ch), CHANNEL_INITIAL_BYTES);
  EXPECT_TRUE(writer.finishes());
  writer.thread.join();
  EXPECT_EQ(writer.result.load(), 1);
  EXPECT_TRUE(write_from_other_thread(ch, after, CHANNELFLAG_DoNotCompete));
  for (int i = 0; i < queued; ++i) EXPECT_EQ(read_one(), chunk);
  EXPECT_EQ(read_one(), own);
  EXPECT_EQ(read_one(), chunk);
  EXPECT_EQ(read_one(), after);
  EXPECT_TRUE(channel_is_empty(ch));
}

// A burst of records of one writer thread, each stamped with a number that counts
// across all bursts (and 0 in its high half: see below).
void write_burst(channel_t& ch, u32& number, int records, bool& biased) {
  for (int i = 0; i < records; ++i, ++number) {
    u64 rec = number;
    EXPECT_TRUE(channel_write(ch, 0, &rec, sizeof rec));
  }
  biased = biased || channel_is_biased(ch);
}

// Writers hand a baton round: each writes a burst long enough to earn the lockless
// right, then passes the baton, so the next writer must take that right away first.
// Meanwhile another writer drops in single records now and then, taking the right
// from whoever holds it mid-burst. Every record arrives whole, the baton's in the
// order the baton gives them and the other writer's in its own order.
TEST_F(ChannelTest, TheLocklessRightPassesBetweenWritersWithoutLosingOrReordering) {
  const int writers = 3, rounds = 90, single = 2000;
  std::atomic<int> baton{0};
  std::atomic<bool> biased_seen{false};
  u32 number = 0;  // written only by the baton holder
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      context_create();
      bool biased = false;
      for (int r = w; r < rounds; r += writers) {
        if (!wait_until([&] { return baton.load(std::memory_order_acquire) == r; })) {
          ADD_FAILURE() << "the baton never came to round " << r;
          break;
        }
        write_burst(ch, number, 64 + (r * 37) % 150, biased);
        baton.store(r + 1, std::memory_order_release);
      }
      if (biased) biased_seen = true;
      context_destroy();
    });
  }
  threads.emplace_back([&] {
    context_create();
    for (u64 i = 0; i < u64(single); ++i) {
      u64 rec = (u64(1) << 32) | i;  // the high half tells this writer's records apart
      EXPECT_TRUE(channel_write(ch, 0, &rec, sizeof rec));
      for (u64 k = 0; k < (i % 7) * 50; ++k) std::this_thread::yield();
    }
    context_destroy();
  });
  // The reader writes into its own channel too now and then (under the mutex, taking
  // the right from its holder): those records arrive in its order as well.
  u64 expected = 0, expected_single = 0, expected_own = 0, own = 0, reads = 0;
  bool in_order = true;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a lost record
  while ((baton.load() < rounds || expected_single < u64(single) || expected_own < own || !channel_is_empty(ch)) &&
         std::chrono::steady_clock::now() < give_up) {
    const void* data = nullptr;
    u64 n = 0;
    if (!channel_read_wait(ch, data, n, 10, TIMEUNIT_Milliseconds)) continue;
    u64 got = 0;
    in_order = in_order && n == sizeof got;
    std::memcpy(&got, data, std::min<u64>(n, sizeof got));
    u64& next = (got >> 33) ? expected_own : (got >> 32) ? expected_single : expected;
    in_order = in_order && (got & 0xffffffffu) == next;
    next++;
    channel_read_release(ch);
    if (++reads % 97 == 0) {
      u64 rec = (u64(2) << 32) | own++;
      EXPECT_TRUE(channel_write(ch, 0, &rec, sizeof rec));
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(expected, number);
  EXPECT_EQ(expected_single, u64(single));
  EXPECT_EQ(expected_own, own);
  EXPECT_GT(own, 0u);
  EXPECT_TRUE(biased_seen.load());
}

// The holder of the lockless right commits without the mutex: a reader that has
// gone to sleep in the meantime must still be woken. The writer waits a different
// while each time, so that its record lands before, during and after the reader's
// spin and its fall asleep.
TEST_F(ChannelTest, ASleepingReaderWakesForTheLocklessWritersRecord) {
  const int tries = 300;
  std::atomic<int> asked{-1};
  std::thread writer([&] {
    context_create();
    u32 number = 0;
    bool biased = false;
    write_burst(ch, number, 100, biased);
    EXPECT_TRUE(biased);
    for (int t = 0; t < tries; ++t) {
      int a = -1;
      EXPECT_TRUE(wait_until([&] { return (a = asked.load(std::memory_order_acquire)) == t || a == tries; }));
      if (a != t) break;
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds((t * 7) % 120);
      while (std::chrono::steady_clock::now() < until) {
      }
      write_burst(ch, number, 1, biased);
    }
    context_destroy();
  });
  for (int i = 0; i < 100;) {
    const void* data = nullptr;
    u64 n = 0;
    if (!channel_read_wait(ch, data, n, 10, TIMEUNIT_Seconds)) break;
    channel_read_release(ch);
    i++;
  }
  // A missed wake-up shows as a wait that runs to its limit (the record is taken
  // after it all the same).
  int woken = 0;
  for (int t = 0; t < tries; ++t) {
    asked.store(t, std::memory_order_release);
    const void* data = nullptr;
    u64 n = 0;
    auto started = std::chrono::steady_clock::now();
    bool got = channel_read_wait(ch, data, n, 2, TIMEUNIT_Seconds);
    if (got) channel_read_release(ch);
    if (!got || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(1500)) break;
    woken++;
  }
  asked.store(tries, std::memory_order_release);
  writer.join();
  EXPECT_EQ(woken, tries);
  EXPECT_TRUE(channel_is_biased(ch));
}

// Detaching and the end of messages stop the lockless writer as they stop any other.
TEST_F(ChannelTest, DetachAndEndOfMessagesStopTheLocklessWriter) {
  std::atomic<int> step{0};
  bool late_detached = true, late_eom = true, eom_written = false;
  std::thread writer([&] {
    context_create();
    u32 number = 0;
    bool biased = false;
    write_burst(ch, number, 100, biased);
    EXPECT_TRUE(biased);
    step = 1;
    EXPECT_TRUE(wait_until([&] { return step.load() == 2; }));
    late_detached = channel_write(ch, 0, "late", 4);
    step = 3;
    EXPECT_TRUE(wait_until([&] { return step.load() == 4; }));
    write_burst(ch, number, 100, biased);
    EXPECT_TRUE(channel_is_biased(ch));
    eom_written = channel_write_eom(ch);
    late_eom = channel_write(ch, 0, "late", 4);
    context_destroy();
  });
  EXPECT_TRUE(wait_until([&] { return step.load() == 1; }));
  channel_detach(ch);
  EXPECT_FALSE(channel_is_biased(ch));
  step = 2;
  EXPECT_TRUE(wait_until([&] { return step.load() == 3; }));
  channel_attach(ch);
  step = 4;
  writer.join();
  EXPECT_FALSE(late_detached);
  EXPECT_TRUE(eom_written);
  EXPECT_FALSE(late_eom);
  int records = 0;
  while (!read_one().empty()) records++;
  EXPECT_EQ(records, 200);
  EXPECT_TRUE(channel_is_eom(ch));
}

// Two threads, each the reader of its own full channel, each writing into the
// other's: neither may wait for ever on the other.
TEST(ChannelDeadlockTest, TwoThreadsWritingIntoEachOthersFullChannels) {
  test::LogCapture log;
  log.install();
  log_set_console(false);
  context_create();
  channel_t a{}, b{};
  ASSERT_TRUE(channel_open(a));
  ASSERT_TRUE(channel_open(b));
  std::atomic<int> attached{0};
  std::atomic<bool> filled{false};
  std::vector<u8> chunk = pattern(200000, 7);
  auto run = [&](channel_t& own, channel_t& other) {
    context_create();
    channel_attach(own);
    attached++;
    EXPECT_TRUE(test::wait_until([&] { return filled.load(); }));
    EXPECT_TRUE(channel_write(other, 0, chunk.data(), chunk.size()));
    // Then drain the own channel, as a message loop would.
    const void* data;
    u64 n;
    int got = 0;
    EXPECT_TRUE(test::wait_until([&] {
      if (channel_read_wait(own, data, n, 10, TIMEUNIT_Milliseconds)) {
        channel_read_release(own);
        got++;
      }
      return got == 6;
    }));
    channel_detach(own);
    context_destroy();
  };
  std::thread ta([&] { run(a, b); });
  std::thread tb([&] { run(b, a); });
  ASSERT_TRUE(test::wait_until([&] { return attached.load() == 2; }));
  for (channel_t* c : {&a, &b})
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(channel_write(*c, CHANNELFLAG_DoNotWait, chunk.data(), chunk.size()));
  filled = true;
  ta.join();
  tb.join();
  channel_close(a);
  channel_close(b);
  context_destroy();
  log.uninstall();
  log_set_console(true);
  EXPECT_FALSE(log.contains("memory leak"));
}

struct idlecalls_t {
  int calls = 0;
  u64 since = 0;
};
void note_idle(void* userctx, u64 idle_since) {
  idlecalls_t* c = static_cast<idlecalls_t*>(userctx);
  c->calls++;
  c->since = idle_since;
}

TEST_F(ChannelTest, AnIdleReaderGivesBackTheRingOncePerSpellAndReadsOnInOrder) {
  idlecalls_t idle;
  channel_set_idle_hook(ch, note_idle, &idle);
  clock_override_set(0, 1000000);
  // 256 records of 2000 bytes: half the ring written and read.
  const void* first = nullptr;
  for (int i = 0; i < 256; ++i) {
    std::vector<u8> rec = pattern(2000, u8(i));
    ASSERT_TRUE(channel_write(ch, 0, rec.data(), rec.size()));
    const void* data = nullptr;
    u64 n = 0;
    ASSERT_TRUE(channel_read(ch, data, n));
    if (!first) first = data;
    channel_read_release(ch);
  }
  const u64 used = 256 * 2032;
  EXPECT_GE(test::resident_pages(first, used), used / 4096);

  const void* data = nullptr;
  u64 n = 0;
  EXPECT_FALSE(channel_read_wait(ch, data, n, 2, TIMEUNIT_Milliseconds));  // the spell starts
  EXPECT_EQ(idle.calls, 0);
  EXPECT_GE(test::resident_pages(first, used), used / 4096);
  clock_override_advance_us(s64(CHANNEL_IDLE_MS) * 1000);
  EXPECT_FALSE(channel_read_wait(ch, data, n, 2, TIMEUNIT_Milliseconds));
  EXPECT_EQ(idle.calls, 1);
  EXPECT_EQ(idle.since, 1000000u);
  EXPECT_LE(test::resident_pages(first, used), 1u);  // the page that holds the ring's start may stay
  clock_override_advance_us(s64(CHANNEL_IDLE_MS) * 1000);
  EXPECT_FALSE(channel_read_wait(ch, data, n, 2, TIMEUNIT_Milliseconds));
  EXPECT_EQ(idle.calls, 1);  // once per spell

  // Records go on from where the positions stood, across the end of the ring.
  u64 put = channel_put_pos(ch);
  for (int i = 0; i < 400; ++i) {
    std::vector<u8> rec = pattern(2000, u8(i + 7));
    ASSERT_TRUE(channel_write(ch, 0, rec.data(), rec.size()));
    EXPECT_EQ(read_one(), rec) << i;
  }
  EXPECT_LT(channel_put_pos(ch), put);  // it wrapped
  EXPECT_EQ(channel_ring_bytes(ch), CHANNEL_INITIAL_BYTES);

  // A record ends the spell: the next one gives back again.
  EXPECT_FALSE(channel_read_wait(ch, data, n, 2, TIMEUNIT_Milliseconds));
  clock_override_advance_us(s64(CHANNEL_IDLE_MS) * 1000);
  EXPECT_FALSE(channel_read_wait(ch, data, n, 2, TIMEUNIT_Milliseconds));
  EXPECT_EQ(idle.calls, 2);
  channel_set_idle_hook(ch, nullptr, nullptr);
}

TEST_F(ChannelTest, GivingBackPagesBetweenALocklessWritersRecordsLosesNone) {
  // The writer earns the lockless right, and the reader gives the ring back
  // whenever it finds it empty: each time the right is taken away, and no record
  // may lose the bytes written into it.
  constexpr int COUNT = 60000;
  std::thread writer([&] {
    for (int i = 0; i < COUNT; ++i) {
      u8 rec[64];
      for (int k = 0; k < 64; ++k) rec[k] = u8(i + k);
      std::memcpy(rec, &i, 4);
      while (!channel_write(ch, 0, rec, sizeof rec)) std::this_thread::yield();
    }
  });
  int next = 0, releases = 0;
  bool intact = true;
  while (next < COUNT) {
    const void* data = nullptr;
    u64 n = 0;
    if (!channel_read(ch, data, n)) {
      channel_release_pages(ch);
      releases++;
      continue;
    }
    const u8* p = static_cast<const u8*>(data);
    int i;
    std::memcpy(&i, p, 4);
    intact = intact && n == 64 && i == next;
    for (int k = 4; k < 64; ++k) intact = intact && p[k] == u8(i + k);
    channel_read_release(ch);
    next++;
  }
  writer.join();
  EXPECT_TRUE(intact);
  EXPECT_GT(releases, 0);
  EXPECT_TRUE(channel_is_empty(ch));
}

TEST_F(ChannelTest, OnlyTheReaderGivesBackPagesAndOnlyOfAnEmptyRing) {
  std::vector<u8> rec = pattern(5000, 9);
  ASSERT_TRUE(channel_write(ch, 0, rec.data(), rec.size()));
  ASSERT_TRUE(channel_write(ch, 0, rec.data(), rec.size()));
  std::thread([&] { channel_release_pages(ch); }).join();  // not the reader: nothing
  channel_release_pages(ch);                                 // records unread: nothing
  EXPECT_EQ(read_one(), rec);
  const void* data = nullptr;
  u64 n = 0;
  ASSERT_TRUE(channel_read(ch, data, n));
  channel_release_pages(ch);  // the record is still held: nothing
  EXPECT_EQ(std::vector<u8>(static_cast<const u8*>(data), static_cast<const u8*>(data) + n), rec);
  channel_read_release(ch);
}

}  // namespace
}  // namespace zu
