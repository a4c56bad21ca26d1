#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "zu/core/core_channel.h"
#include "zu/core/core_context.h"
#include "zu_test.h"

namespace zu {
namespace {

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
        // Sizes vary so payloads wrap; every 500th record is large enough to force growth.
        u64 n = (i % 500 == 499) ? 400000 : 8 + u64((i * 37 + w * 11) % 3000);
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
    while (!filled) std::this_thread::yield();
    EXPECT_TRUE(channel_write(other, 0, chunk.data(), chunk.size()));
    // Then drain the own channel, as a message loop would.
    const void* data;
    u64 n;
    int got = 0;
    while (got < 6) {
      if (channel_read_wait(own, data, n, 10, TIMEUNIT_Milliseconds)) {
        channel_read_release(own);
        got++;
      }
    }
    channel_detach(own);
    context_destroy();
  };
  std::thread ta([&] { run(a, b); });
  std::thread tb([&] { run(b, a); });
  while (attached < 2) std::this_thread::yield();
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

}  // namespace
}  // namespace zu
