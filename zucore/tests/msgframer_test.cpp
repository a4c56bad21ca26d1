#include <vector>

#include "msg_support.h"
#include "zu/core/core_msgframer.h"
#include "zu_test.h"

namespace zu {
namespace {

class MsgFramerTest : public test::MsgFixture {
 protected:
  void SetUp() override {
    MsgFixture::SetUp();
    msgframer_init(f);
  }
  void TearDown() override {
    msgframer_free(f);
    MsgFixture::TearDown();
  }
  std::vector<u8> message_bytes(u32 value, u64 pad) {
    msg_t* m = test::build_msg(w, value, pad);
    const u8* p = reinterpret_cast<const u8*>(m);
    std::vector<u8> out(p, p + msg_num_bytes(m));
    msgwriter_unlock(w);
    return out;
  }
  bool feed(const u8* p, u64 n) {
    u8* dst = msgframer_reserve(f, n);
    if (!dst) return false;
    std::memcpy(dst, p, n);
    msgframer_commit(f, n);
    return true;
  }
  msgframer_t f;
};

// A stream of three messages fed in pieces of every size: a message comes out
// exactly when its last byte has arrived, whole and in order, whether a frame is
// split or several arrive joined.
TEST_F(MsgFramerTest, SplitAndJoinedFramesYieldEveryMessageOnceComplete) {
  std::vector<u8> stream;
  std::vector<u64> ends;
  const u64 pads[] = {0, 1000, 5};
  for (u32 i = 0; i < 3; ++i) {
    std::vector<u8> m = message_bytes(i, pads[i]);
    stream.insert(stream.end(), m.begin(), m.end());
    ends.push_back(stream.size());
  }
  for (u64 piece : std::vector<u64>{1, 3, 8, 63, 64, 65, 700, stream.size()}) {
    msgframer_reset(f);
    u32 got = 0;
    for (u64 at = 0; at < stream.size(); at += piece) {
      u64 n = std::min<u64>(piece, stream.size() - at);
      ASSERT_TRUE(feed(stream.data() + at, n));
      while (msg_t* m = msgframer_next(f)) {
        ASSERT_LT(got, 3u);
        EXPECT_EQ(test::msg_value(m), got);
        EXPECT_TRUE(test::msg_pad_intact(m, pads[got]));
        got++;
      }
      u32 complete = 0;
      while (complete < 3 && ends[complete] <= at + n) complete++;
      EXPECT_EQ(got, complete) << "piece " << piece << " at " << at;
    }
    EXPECT_EQ(got, 3u);
    EXPECT_FALSE(msgframer_has_error(f));
  }
}

TEST_F(MsgFramerTest, AMessageInTwoPiecesComesOutAfterTheSecond) {
  std::vector<u8> m = message_bytes(9, 40);
  ASSERT_TRUE(feed(m.data(), 70));
  EXPECT_EQ(msgframer_next(f), nullptr);
  ASSERT_TRUE(feed(m.data() + 70, m.size() - 70));
  msg_t* out = msgframer_next(f);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(test::msg_value(out), 9u);
  EXPECT_EQ(msgframer_next(f), nullptr);
}

struct broken_t {
  const char* what;
  u64 offset;
  u32 value;
};

// Bytes that cannot start a message stop the framer until it is reset: a wrong
// marker, a declared size below a header or beyond any message of the system
// (refused before its bytes are buffered), or a header no message has.
TEST_F(MsgFramerTest, ABrokenStreamStopsTheFramerUntilItIsReset) {
  const broken_t cases[] = {
      {"wrong marker", 0, 0x12345678},
      {"size below a header", 4, 63},
      {"size beyond any message", 4, u32(MSGFRAMER_MAX_BYTES + 1)},
      {"size of 4 GiB", 4, 0xFFFFFFFF},
      {"unknown message type", 24, 9},
  };
  std::vector<u8> good = message_bytes(3, 0);
  for (const broken_t& c : cases) {
    msgframer_reset(f);
    log.clear();
    std::vector<u8> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    // Only the first bytes: a declared size is judged as soon as it is there.
    u64 first = c.offset < 8 ? 8 : bad.size();
    ASSERT_TRUE(feed(bad.data(), first)) << c.what;
    EXPECT_EQ(msgframer_next(f), nullptr) << c.what;
    EXPECT_TRUE(msgframer_has_error(f)) << c.what;
    EXPECT_TRUE(log.contains("msgframer stream error", LOGLEVEL_Error)) << c.what;
    EXPECT_LT(f.buffer.max_bytes, 4096u) << c.what;
    EXPECT_EQ(msgframer_reserve(f, good.size()), nullptr) << c.what;
    EXPECT_EQ(msgframer_next(f), nullptr) << c.what;
    msgframer_reset(f);
    ASSERT_TRUE(feed(good.data(), good.size())) << c.what;
    msg_t* m = msgframer_next(f);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(test::msg_value(m), 3u);
  }
}

TEST_F(MsgFramerTest, TracesEveryFramedMessage) {
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message, true);
  std::vector<u8> m = message_bytes(1, 0);
  ASSERT_TRUE(feed(m.data(), m.size()));
  ASSERT_NE(msgframer_next(f), nullptr);
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message, false);
  EXPECT_TRUE(log.contains("new message framed:\n", LOGLEVEL_Trace));
}

// What a peer sends is quoted: a dump of a 100 KB text field shows its first kilobyte.
TEST_F(MsgFramerTest, TheTraceOfALargeMessageShowsTheFirstKilobyteOfItsDump) {
  msgwriter_lock(w);
  msgwriter_push(w, test::TEST_MSG_ID, MSGDATATYPE_Object);
  msgwriter_add_str(w, test::TEST_FIELD_PAD, test::text_t(std::string(100000, 'z')));
  msg_t* m = nullptr;
  msgwriter_pop(w, &m);
  const u8* p = reinterpret_cast<const u8*>(m);
  std::vector<u8> bytes(p, p + msg_num_bytes(m));
  msgwriter_unlock(w);
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message, true);
  ASSERT_TRUE(feed(bytes.data(), bytes.size()));
  ASSERT_NE(msgframer_next(f), nullptr);
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message, false);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& text = lines[0].text;
  EXPECT_EQ(text.rfind("new message framed:\nnum_bytes:   " + std::to_string(bytes.size()) + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("zzz\u2026 ("), std::string::npos);
  EXPECT_NE(text.find(" bytes, first 1024 shown)"), std::string::npos);
  EXPECT_LT(text.size(), 1024u + 64u);
}

}  // namespace
}  // namespace zu
