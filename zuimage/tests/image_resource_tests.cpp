// Decoded images and histograms shared through the resource cache.
#include <cstdio>
#include <thread>
#include <vector>

#include "image_fixtures.h"
#include "zu/image/image_resource.h"

namespace zu::test {
namespace {

// One fixed modification time in whole seconds. Rewrites given the same second can be told apart
// just by size or nanoseconds.
constexpr time_t SECOND = 1700000000;

// A JPEG of one grey level.
bytes_t grey_jpeg(u32 width, u32 height, u8 level) {
  // This image is not handed to keep(), so it is freed here once it is encoded.
  image_t image = make_filled(width, height, PIXELFORMAT_RGB_888, {level, level, level});
  bytes_t bytes = encode_jpeg(image);
  image_free(image);
  return bytes;
}

// The luminance bin a grey level falls in: (2R + 4G + B) >> 3.
u32 luma(u32 level) { return (7 * level) >> 3; }

// The luminance bin that holds the most pixels.
u32 busiest_bin(const histogramholder_t* holder) {
  const histogramchannel_t& l = histogram_data(holder->histogram)->luminance;
  // The comparison is strict, so of equally full bins the lowest wins.
  u32 best = 0;
  for (u32 i = 1; i < HISTOGRAM_NUM_BINS; ++i)
    if (l.bins[i] > l.bins[best]) best = i;
  return best;
}

// Gives each test its own directory, two image handles to compare what the cache returns, and one
// histogram handle.
class ImageResourceTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // Decodes are counted from verbose log lines; with these switched off the count would stay at
    // zero.
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Image, true);
    dir = make_temp_dir("imageresource");
    path = dir + "/photo.jpeg";
    typedresource_init(a);
    typedresource_init(b);
    typedresource_init(hist);
  }
  void TearDown() override {
    // Tests often free a handle themselves, so freeing one that is already empty must do no harm.
    imageresource_free(a);
    imageresource_free(b);
    histogramresource_free(hist);
    ImageTest::TearDown();
  }
  size_t decodes() { return log.count("decoded ", LOGLEVEL_Verbose); }
  // The handle must hold an image, since the holder is used without a check.
  u32 width_of(const imageresource_t& h) { return image_width(imageresource_get(h)->decoded.image); }

  std::string dir;
  std::string path;
  imageresource_t a, b;
  histogramresource_t hist;
};

TEST_F(ImageResourceTest, UnchangedFileDecodesOnceARewriteWithinTheSecondAgain) {
  text_t p(path);
  write_file(path, grey_jpeg(64, 48, 50));
  // Must follow the write, which sets a modification time of its own.
  set_mtime(path, SECOND, 100);
  ASSERT_TRUE(imageresource_load_str(a, p));
  const imageholder_t* first = imageresource_get(a);
  EXPECT_EQ(first->decoded.codec, CODEC_JPEG);
  EXPECT_EQ(width_of(a), 64u);
  // The resource's value holds whole seconds, so it cannot by itself reveal a rewrite within the
  // same second.
  EXPECT_EQ(typedresource_value(a), u64(SECOND));
  EXPECT_TRUE(log.contains("decoded 64x48 JPEG in ", LOGLEVEL_Verbose)) << log.dump();
  EXPECT_TRUE(log.contains(" ms: " + path, LOGLEVEL_Verbose)) << log.dump();
  ASSERT_TRUE(imageresource_load_str(b, p));
  // The same holder address shows that the second handle shares the first one's image.
  EXPECT_EQ(imageresource_get(b), first);
  EXPECT_EQ(decodes(), 1u);
  imageresource_free(a);
  imageresource_free(b);

  struct rewrite_t {
    u32 width;
    long ns;
  };
  // The same second each time: a new size with the same nanoseconds, then the same
  // bytes with other nanoseconds.
  const rewrite_t rewrites[] = {{80, 100}, {80, 900}};
  // Starts from the one decode above; each rewrite must add exactly one, which makes three at the
  // end.
  size_t expected = 1;
  for (const rewrite_t& r : rewrites) {
    write_file(path, grey_jpeg(r.width, 60, 50));
    set_mtime(path, SECOND, r.ns);
    ASSERT_TRUE(imageresource_load_str(a, p));
    EXPECT_EQ(width_of(a), r.width);
    EXPECT_EQ(decodes(), ++expected) << r.ns;
    imageresource_free(a);
  }
  // Nothing was rewritten since the last load, so the image comes from the cache although no
  // handle was holding it.
  ASSERT_TRUE(imageresource_load_str(a, p));
  EXPECT_EQ(decodes(), expected);
}

TEST_F(ImageResourceTest, TwoThreadsLoadingOneFileDecodeOnce) {
  write_file(path, grey_jpeg(640, 480, 90));
  // Eight entries for each thread: the first fills 0 to 7 and the second 8 to 15, so they need no
  // lock between them.
  std::vector<const imageholder_t*> seen(2 * 8, nullptr);
  auto work = [&](u32 base) {
    text_t p(path);
    // Each thread uses a handle of its own; what they share is the cache behind it.
    imageresource_t h;
    typedresource_init(h);
    for (u32 i = 0; i < 8; ++i) {
      if (imageresource_load_str(h, p)) seen[base + i] = imageresource_get(h);
      imageresource_free(h);
    }
  };
  std::thread t1(work, 0), t2(work, 8);
  t1.join();
  t2.join();
  // Sixteen loads and one decode: a thread that arrives during the decode must end up with its
  // result instead of starting another.
  EXPECT_EQ(decodes(), 1u) << log.dump();
  for (const imageholder_t* s : seen) EXPECT_EQ(s, seen[0]);
  // Together with the loop above this shows that no load failed, as a failed one would have left a
  // null entry.
  EXPECT_NE(seen[0], nullptr);
}

TEST_F(ImageResourceTest, MissingFilesFailAndTheCachedImageStays) {
  text_t p(path);
  EXPECT_FALSE(imageresource_load_str(a, p));
  EXPECT_FALSE(imageresource_load_str(a, text_t("")));
  EXPECT_FALSE(histogramresource_load_str(hist, p));
  write_file(path, bytes_t{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  EXPECT_FALSE(imageresource_load_str(a, p));
  EXPECT_FALSE(imageresource_is_valid(a));

  write_file(path, grey_jpeg(32, 32, 10));
  ASSERT_TRUE(imageresource_load_str(a, p));
  imageresource_free(a);
  std::remove(path.c_str());
  // Loading consults the file, so it fails once the file is gone, even with the image still
  // cached.
  EXPECT_FALSE(imageresource_load_str(a, p));
  // Opening by path and then acquiring takes what the slot holds and does not need the file.
  ASSERT_TRUE(typedresource_open(b, p));
  ASSERT_TRUE(imageresource_acquire(b));
  EXPECT_EQ(width_of(b), 32u);
}

// The resource block comes first, then the slot's empty holder: when that fails,
// the slot must not stay locked.
TEST_F(ImageResourceTest, FailedHolderAllocationLeavesTheSlotUsable) {
  text_t p(path);
  write_file(path, grey_jpeg(16, 16, 0));
  // Lets one allocation with this tag pass and fails the next.
  memory_fail_inject(tag_make("res"), 1, 1);
  EXPECT_FALSE(imageresource_load_str(a, p));
  memory_fail_clear();
  EXPECT_TRUE(imageresource_load_str(a, p));
}

TEST_F(ImageResourceTest, SaveWritesTheFileAndCachesTheImageSaved) {
  std::string target = dir + "/levels/1/saved.jpeg";
  text_t p(target);
  image_t& image = keep(make_pattern(48, 32, PIXELFORMAT_RGB_888));
  // The folders levels/1 do not exist yet, so the save depends on the flag that creates them.
  ASSERT_TRUE(imageresource_save_str(a, p, FILEFLAG_CreateDir, CODEC_JPEG, image));
  // The cache holds the exact pixels that were passed in, not what a lossy JPEG would decode to.
  EXPECT_EQ(buffer_bytes(imageresource_get(a)->decoded.image.buffer), buffer_bytes(image.buffer));
  bytes_t written = read_file(target);
  EXPECT_EQ(written, encode_jpeg(image));
  imageresource_free(a);
  // A later load of the untouched file gives the saved pixels without a decode.
  ASSERT_TRUE(imageresource_load_str(a, p));
  EXPECT_EQ(buffer_bytes(imageresource_get(a)->decoded.image.buffer), buffer_bytes(image.buffer));
  imageresource_free(a);

  // Nothing written: false, the file and the cached image stay as they were.
  image_t& other = keep(make_pattern(20, 20, PIXELFORMAT_RGB_888));
  EXPECT_FALSE(imageresource_save_str(a, p, 0, CODEC_PNG, other));
  // The failed save leaves the handle empty, although the slot behind it still has the earlier
  // image.
  EXPECT_FALSE(imageresource_is_valid(a));
  EXPECT_TRUE(log.contains("failed to encode image as PNG: " + target, LOGLEVEL_Warning)) << log.dump();
  EXPECT_EQ(read_file(target), written);
  ASSERT_TRUE(imageresource_load_str(a, p));
  EXPECT_EQ(width_of(a), 48u);
  // The whole test up to here ran without a decode, so both loads were served by what the save had
  // cached.
  EXPECT_EQ(decodes(), 0u);
  imageresource_free(a);

  // A save that cannot open its file leaves an empty slot empty.
  std::string blocked = target + "/below-a-file.jpeg";
  text_t q(blocked);
  EXPECT_FALSE(imageresource_save_str(a, q, FILEFLAG_CreateDir, CODEC_JPEG, other));
  ASSERT_TRUE(typedresource_open(b, q));
  EXPECT_FALSE(imageresource_acquire(b));
}

TEST_F(ImageResourceTest, PinnedImageIsTakenBackOnce) {
  text_t p(path);
  write_file(path, grey_jpeg(16, 16, 0));
  ASSERT_TRUE(imageresource_load_str(a, p));
  const imageholder_t* held = imageresource_get(a);
  // The pin keeps the image on its own account, so it outlives the release of the handle; the id
  // is what later brings it back.
  u64 id = typedresource_pin(a);
  ASSERT_NE(id, 0u);
  imageresource_free(a);
  ASSERT_TRUE(imageresource_unpin(b, id));
  EXPECT_EQ(imageresource_get(b), held);
  allow_asserts();
  // The id was used up by the first unpin. A second try trips an assert, returns false and leaves
  // the handle empty.
  EXPECT_FALSE(imageresource_unpin(a, id));
  EXPECT_NE(last_assert().find("id < array_size(ctx.pinned)"), std::string::npos) << last_assert();
  EXPECT_FALSE(imageresource_is_valid(a));
  // Pinning an empty handle gives 0, which is why 0 cannot stand for a real pin.
  EXPECT_EQ(typedresource_pin(a), 0u);
}

TEST_F(ImageResourceTest, HistogramComputedOncePerVersionOfTheFile) {
  text_t p(path);
  write_file(path, grey_jpeg(64, 64, 50));
  set_mtime(path, SECOND, 1);
  ASSERT_TRUE(histogramresource_load_str(hist, p));
  const histogramholder_t* first = histogramresource_get(hist);
  // Grey level 50 belongs in bin 350 >> 3 = 43. JPEG coding may shift the level slightly, hence
  // the margin of two bins.
  EXPECT_NEAR(busiest_bin(first), luma(50), 2);
  histogramresource_free(hist);
  ASSERT_TRUE(histogramresource_load_str(hist, p));
  EXPECT_EQ(histogramresource_get(hist), first);
  // The second load reused the histogram itself, so the image was not decoded again for it.
  EXPECT_EQ(decodes(), 1u);
  histogramresource_free(hist);

  write_file(path, grey_jpeg(64, 64, 200));
  // Same size in pixels and same second as before; the nanoseconds mark this as a new version.
  // Level 200 moves the peak to bin 1400 >> 3 = 175.
  set_mtime(path, SECOND, 2);
  ASSERT_TRUE(histogramresource_load_str(hist, p));
  EXPECT_NEAR(busiest_bin(histogramresource_get(hist)), luma(200), 2);
  EXPECT_EQ(decodes(), 2u);
  u64 id = typedresource_pin(hist);
  histogramresource_free(hist);
  // The pinned histogram returns to the very handle that was freed, with its contents unchanged.
  ASSERT_TRUE(histogramresource_unpin(hist, id));
  EXPECT_NEAR(busiest_bin(histogramresource_get(hist)), luma(200), 2);
}

}  // namespace
}  // namespace zu::test
