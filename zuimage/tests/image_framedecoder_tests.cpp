// Stream frames decoded on worker threads: the DCT scale chosen for the box a frame
// is drawn in, only a slot's newest frame decoded, failures skipped, and the threads
// gone after a stop while frames still wait.
#include <dirent.h>

#include <atomic>
#include <fstream>

#include "image_fixtures.h"
#include "zu/core/core_signal.h"
#include "zu/image/image_framedecoder.h"

namespace zu::test {
namespace {

// The process's threads named as the decoder names its own.
int decoder_threads() {
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("liveview", 0) == 0) ++n;
  }
  closedir(dir);
  return n;
}

class FrameDecoderTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    framedecoder_init(decoder);
    jpeg = encode_jpeg_pattern(1024, 680);
    version_init(version);
    version_new(version);
    image_init(picture);
    version_init(seen);
  }
  void TearDown() override {
    framedecoder_slot_free(decoder, slot);
    framedecoder_free(decoder);
    version_free(version);
    version_free(seen);
    image_free(picture);
    ImageTest::TearDown();
  }
  bool start(u32 threads) {
    if (!framedecoder_start(decoder, threads)) return false;
    slot = framedecoder_slot_alloc(decoder);
    return slot != nullptr;
  }
  // The next frame of the stream, handed in for a box.
  bool next(u32 w, u32 h, const bytes_t& bytes) {
    version_increment(version);
    return framedecoder_submit(decoder, slot, view(bytes), version, w, h);
  }

  framedecoder_t decoder;
  frameslot_t* slot = nullptr;
  bytes_t jpeg;
  version_t version, seen;
  image_t picture;
};

TEST_F(FrameDecoderTest, DecodesAtTheSmallestScaleThatCoversTheBox) {
  ASSERT_TRUE(start(2));
  const struct {
    u32 box_w, box_h, want_w, want_h;
  } cases[] = {
      {0, 0, 1024, 680},      // full size asked
      {2000, 1500, 1024, 680},  // a box larger than the frame
      {1000, 680, 1024, 680},   // just under full size: no scale covers it
      {512, 340, 512, 340},     // half
      {300, 300, 512, 340},     // fitted 300 x 200: a quarter would be 256 wide
      {256, 170, 256, 170},     // a quarter
      {400, 170, 256, 170},     // the height decides
      {100, 100, 128, 85},      // an eighth, the smallest there is
      {20, 10, 128, 85},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(next(c.box_w, c.box_h, jpeg));
    framedecoder_wait_idle(decoder);
    ASSERT_TRUE(framedecoder_take(decoder, slot, picture, seen)) << c.box_w << "x" << c.box_h;
    EXPECT_TRUE(version_eq(seen, version));
    EXPECT_EQ(image_width(picture), c.want_w) << c.box_w << "x" << c.box_h;
    EXPECT_EQ(image_height(picture), c.want_h) << c.box_w << "x" << c.box_h;
    // Taken once: nothing newer until the next frame.
    EXPECT_FALSE(framedecoder_take(decoder, slot, picture, seen));
  }
  // The same frame handed in again (drawn again, or smaller) is not decoded
  // again; drawn larger, it is.
  EXPECT_FALSE(framedecoder_submit(decoder, slot, view(jpeg), version, 20, 10));
  EXPECT_FALSE(framedecoder_submit(decoder, slot, view(jpeg), version, 10, 5));
  EXPECT_TRUE(framedecoder_submit(decoder, slot, view(jpeg), version, 0, 0));
  framedecoder_wait_idle(decoder);
  ASSERT_TRUE(framedecoder_take(decoder, slot, picture, seen));
  EXPECT_EQ(image_width(picture), 1024u);
  EXPECT_FALSE(framedecoder_submit(decoder, slot, view(jpeg), version, 0, 0));
}

struct gate_t {
  signal_t entered;  // the decoder thread reports a ready frame
  signal_t release;
  std::atomic<int> ready{0};
};

void hold_in_ready(void* user) {
  auto* g = static_cast<gate_t*>(user);
  g->ready++;
  signal_set(g->entered, true);
  signal_wait(g->release, 0, TIMEUNIT_Infinite);
}

TEST_F(FrameDecoderTest, OnlyTheNewestWaitingFrameIsDecodedAndAFailedOneIsSkipped) {
  ASSERT_TRUE(start(1));
  gate_t gate;
  signal_create(gate.entered);
  signal_create(gate.release);
  framedecoder_set_ready(decoder, hold_in_ready, &gate);
  // The one thread is held in its ready call after the first frame, so the next
  // frames wait: the second is replaced by the third before any thread is free.
  ASSERT_TRUE(next(0, 0, jpeg));
  ASSERT_TRUE(signal_wait(gate.entered, 0, TIMEUNIT_Infinite));
  const bytes_t small = encode_jpeg_pattern(64, 48);
  ASSERT_TRUE(next(0, 0, jpeg));
  ASSERT_TRUE(next(0, 0, small));
  signal_set(gate.release, true);
  framedecoder_wait_idle(decoder);
  EXPECT_EQ(gate.ready.load(), 2);
  ASSERT_TRUE(framedecoder_take(decoder, slot, picture, seen));
  EXPECT_TRUE(version_eq(seen, version));
  EXPECT_EQ(image_width(picture), 64u);

  // A frame that is not a picture: logged, nothing to take, and the last picture
  // taken stays the caller's.
  const bytes_t junk(300, 0x5A);
  ASSERT_TRUE(next(0, 0, junk));
  framedecoder_wait_idle(decoder);
  EXPECT_FALSE(framedecoder_take(decoder, slot, picture, seen));
  EXPECT_TRUE(log.contains("failed to decode live view frame", LOGLEVEL_Error));
  EXPECT_EQ(image_width(picture), 64u);
  framedecoder_stop(decoder);
  signal_free(gate.entered);
  signal_free(gate.release);
}

TEST_F(FrameDecoderTest, StopJoinsItsThreadsWhileFramesWait) {
  const int before = decoder_threads();
  ASSERT_TRUE(start(3));
  EXPECT_EQ(framedecoder_num_threads(decoder), 3u);
  EXPECT_EQ(decoder_threads(), before + 3);
  gate_t gate;
  signal_create(gate.entered);
  signal_create(gate.release);
  framedecoder_set_ready(decoder, hold_in_ready, &gate);
  // Every thread held in its ready call, one slot each, and a frame waiting.
  frameslot_t* others[2] = {framedecoder_slot_alloc(decoder), framedecoder_slot_alloc(decoder)};
  ASSERT_TRUE(next(0, 0, jpeg));
  for (frameslot_t* s : others) ASSERT_TRUE(framedecoder_submit(decoder, s, view(jpeg), version, 0, 0));
  ASSERT_TRUE(wait_until([&] { return gate.ready.load() == 3; }));
  ASSERT_TRUE(next(0, 0, jpeg));  // waits: every thread is held
  signal_set(gate.release, true);
  framedecoder_stop(decoder);
  EXPECT_FALSE(framedecoder_is_running(decoder));
  EXPECT_EQ(decoder_threads(), before);
  // Nothing decodes any more; what was ready can still be taken, and slots freed.
  EXPECT_FALSE(next(0, 0, jpeg));
  framedecoder_wait_idle(decoder);
  EXPECT_TRUE(framedecoder_take(decoder, slot, picture, seen));
  for (frameslot_t* s : others) framedecoder_slot_free(decoder, s);
  signal_free(gate.entered);
  signal_free(gate.release);
}

}  // namespace
}  // namespace zu::test
