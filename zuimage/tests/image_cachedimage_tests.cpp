// Thumbnail pyramids in the cache folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image_fixtures.h"
#include "zu/image/image_cachedimage.h"

namespace zu::test {
namespace {

using size2_t = std::pair<u32, u32>;

// Used both as the name given to the cache and in the file names that level_file() builds, so it
// has to pass photokey_is_valid().
const char* const KEY = "3f2a6c1e-8b4d-4e2f-9a7c-1d2e3f4a5b6c";

// Gives each test a temporary folder, a cache folder path inside it and one initialised cache
// handle. The tests then judge a pyramid from three sides: the files on disk, the pinned level ids
// and the log lines.
class CachedImageTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // The tests match and count verbose lines, such as "computed " and "decoded ", so these must
    // be switched on.
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Image, true);
    dir = make_temp_dir("cachedimage");
    // Only the path is set up. The folder itself is not created here, which lets tests take its
    // absence as proof that no level was written.
    folder_text = dir + "/cache";
    path_init(folder);
    path_set(folder, text_t(folder_text));
    cachedimage_init(cache);
  }
  void TearDown() override {
    cachedimage_free(cache);
    path_free(folder);
    ImageTest::TearDown();
  }
  // Level 1, for example, is cache/1/KEY_1.jpeg: the level number appears both as the folder and
  // as the suffix.
  std::string level_file(u32 n) {
    return folder_text + "/" + std::to_string(n) + "/" + KEY + "_" + std::to_string(n) + ".jpeg";
  }
  // The sizes of the level files on disk, levels 0 to 8 in order; {0, 0} where a
  // level has no file.
  std::vector<size2_t> files_on_disk() {
    std::vector<size2_t> out;
    for (u32 n = 0; n < ZUIMAGE_MAX_LEVELS; ++n) {
      bytes_t bytes = read_file(level_file(n));
      // The entry is added before the file is examined, so a missing file or an unreadable header
      // leaves {0, 0} and later levels keep their index.
      out.push_back({0, 0});
      if (bytes.empty()) continue;
      imagecodec_t codec{};
      imagecodec_init(codec);
      exifinfo_t exif;
      exifinfo_init(exif);
      imageinfo_t info;
      codec_t c;
      buffer_t b = view(bytes);
      if (imagecodec_read_info(codec, b, c, info, exif)) out.back() = {info.width, info.height};
      exifinfo_free(exif);
    }
    return out;
  }
  // The size of the image a pinned level id stands for; the id is taken back.
  size2_t unpin_size(u64 id) {
    imageresource_t h;
    typedresource_init(h);
    size2_t size{0, 0};
    // An id of 0 or one that cannot be taken back gives {0, 0}. The image reference is valid only
    // while h holds the resource, so the size is copied out before the free.
    if (imageresource_unpin(h, id)) {
      const image_t& image = imageresource_get(h)->decoded.image;
      size = {image_width(image), image_height(image)};
    }
    imageresource_free(h);
    return size;
  }
  std::string write_photo(u32 width, u32 height) {
    std::string source = dir + "/photo.jpeg";
    write_file(source, encode_jpeg_pattern(width, height));
    return source;
  }
  // Counts pyramid builds since the log was last cleared. The histogram message also starts with
  // "computed ", so its count is taken off again.
  size_t builds() { return log.count("computed ", LOGLEVEL_Verbose) - log.count("computed image histogram"); }

  std::string dir;
  std::string folder_text;
  path_t folder;
  cachedimage_t cache;
};

TEST_F(CachedImageTest, LevelSizesAndFiles) {
  struct case_t {
    u32 width, height, max_size;
    std::vector<size2_t> files;  // levels 0 to 8
  };
  // Level 0 is the photo fitted to max_size on its longer side, rounded down: 4000 * 4096 / 6000
  // gives 2730. Each further level halves both sides, rounding down, so 1365 becomes 682. Levels
  // end before the longer side would be 32 or less. A photo within max_size gets no level-0 file,
  // and 60x40 gets no files at all because its half is only 30 wide.
  const case_t cases[] = {
      {6000, 4000, 4096,
       {{4096, 2730}, {2048, 1365}, {1024, 682}, {512, 341}, {256, 170}, {128, 85}, {64, 42}, {0, 0}, {0, 0}}},
      {4000, 6000, 4096,
       {{2730, 4096}, {1365, 2048}, {682, 1024}, {341, 512}, {170, 256}, {85, 128}, {42, 64}, {0, 0}, {0, 0}}},
      {3000, 2000, 8192,
       {{0, 0}, {1500, 1000}, {750, 500}, {375, 250}, {187, 125}, {93, 62}, {46, 31}, {0, 0}, {0, 0}}},
      // 66 halves to 33: the last level made; 64 would stop there.
      {132, 20, 4096, {{0, 0}, {66, 10}, {33, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {60, 40, 4096, std::vector<size2_t>(ZUIMAGE_MAX_LEVELS, {0, 0})},
  };
  for (const case_t& c : cases) {
    // All cases share one key, so files left by the previous case would be served in place of a
    // new build.
    std::filesystem::remove_all(folder_text);
    decodedimage_t decoded;
    decodedimage_init(decoded);
    image_t image = make_filled(c.width, c.height, PIXELFORMAT_RGB_888, {90, 120, 150});
    decodedimage_set(decoded, CODEC_JPEG, image);
    image_free(image);
    log.clear();
    ASSERT_TRUE(cachedimage_open_image(cache, folder, decoded, text_t(KEY), c.max_size));
    decodedimage_free(decoded);
    EXPECT_EQ(files_on_disk(), c.files) << c.width << "x" << c.height;
    std::string line = "computed " + std::to_string(c.width) + "x" + std::to_string(c.height) + " image thumbnails in: ";
    EXPECT_TRUE(log.contains(line, LOGLEVEL_Verbose)) << log.dump();
  }
}

// A photo of one-pixel checks, finer than any level's pixels: every level comes out
// an even grey (the largest by its widened filter, the rest by halving it), where a
// plain interpolating filter at the photo's 1.46 reduction makes broad bands of moiré.
TEST_F(CachedImageTest, DetailFinerThanALevelsPixelsAveragesToGrey) {
  const u32 width = 600, height = 400;
  decodedimage_t decoded;
  decodedimage_init(decoded);
  image_t checks = make_filled(width, height, PIXELFORMAT_RGBA_8888, {0, 0, 0, 255});
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(checks, nullptr, stride, p));
  // Odd rows start one pixel later, which makes the checks. Only the three colour bytes are set to
  // 255; alpha is 255 already.
  for (u32 y = 0; y < height; ++y)
    for (u32 x = (y & 1); x < width; x += 2) std::memset(p + y * stride + x * 4, 255, 3);
  image_unlock(checks);
  decodedimage_set(decoded, CODEC_JPEG, checks);
  image_free(checks);
  // 600 / 410 is the 1.46 reduction, too little for plain halving to reach the largest level.
  ASSERT_TRUE(cachedimage_open_image(cache, folder, decoded, text_t(KEY), 410));
  decodedimage_free(decoded);
  for (u32 level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    imageresource_t h;
    typedresource_init(h);
    ASSERT_TRUE(imageresource_unpin(h, cachedimage_level(cache, level)));
    const image_t& image = imageresource_get(h)->decoded.image;
    // The widths are 410, 205 and 102.
    EXPECT_EQ(image_width(image), 410u >> level);
    // The largest distance of any colour byte from 128, the middle of black and white. A band of
    // moiré anywhere would raise it.
    int spread = 0;
    const u8* q = image_data(image, nullptr);
    // Leaves out three pixels along each edge, where the filter runs out of neighbours. Adding 3
    // to the index, not taking it off the unsigned size, avoids wrapping round on a small image.
    for (u32 y = 3; y + 3 < image_height(image); ++y)
      for (u32 x = 3; x + 3 < image_width(image); ++x)
        for (u32 c = 0; c < 3; ++c) spread = std::max(spread, std::abs(int(q[(y * image_width(image) + x) * 4 + c]) - 128));
    EXPECT_LE(spread, 12);
    imageresource_free(h);
  }
}

TEST_F(CachedImageTest, PyramidMadeOnceThenServedFromItsFiles) {
  text_t source(write_photo(1000, 800));
  ASSERT_TRUE(cachedimage_open(cache, folder, source, text_t(KEY), 4096));
  EXPECT_EQ(builds(), 1u);
  // 800 / 16 is 50 and 1000 / 16 is 62.5, cut to 62. Level 5 would be 31 wide, so it is not made
  // and its id is 0 further down.
  EXPECT_EQ(files_on_disk()[4], size2_t(62, 50));
  cachedimage_free(cache);

  log.clear();
  cachedimage_t again;
  cachedimage_init(again);
  ASSERT_TRUE(cachedimage_open(again, folder, source, text_t(KEY), 4096));
  // Checked before level 0 is asked for: opening from existing files needs neither a build nor a
  // decode of the photo.
  EXPECT_EQ(builds(), 0u);
  EXPECT_FALSE(log.contains("decoded ")) << log.dump();
  // No level-0 file: level 0 is the photo itself.
  EXPECT_EQ(unpin_size(cachedimage_level(again, 0)), size2_t(1000, 800));
  EXPECT_EQ(unpin_size(cachedimage_level(again, 2)), size2_t(250, 200));
  EXPECT_EQ(cachedimage_level(again, 5), 0u);

  u64 id = cachedimage_histogram(again);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(log.contains("computed image histogram in: ", LOGLEVEL_Verbose)) << log.dump();
  histogramresource_t h;
  typedresource_init(h);
  ASSERT_TRUE(histogramresource_unpin(h, id));
  EXPECT_TRUE(histogram_is_valid(histogramresource_get(h)->histogram));
  histogramresource_free(h);

  // A lost level is not made again while level 1 is there.
  std::remove(level_file(3).c_str());
  cachedimage_free(again);
  cachedimage_init(again);
  ASSERT_TRUE(cachedimage_open(again, folder, source, text_t(KEY), 4096));
  // The gap is reported as id 0, and the count of builds shows that reopening did not fill it.
  EXPECT_EQ(cachedimage_level(again, 3), 0u);
  EXPECT_EQ(builds(), 0u);
  cachedimage_free(again);
}

TEST_F(CachedImageTest, SmallPhotoIsItsOwnOnlyLevel) {
  text_t source(write_photo(60, 40));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cachedimage_open(cache, folder, source, text_t(KEY), 4096));
    // Nothing is written for so small a photo, so there is nothing to find the second time and the
    // work is done again: the count goes to 1, then 2.
    EXPECT_EQ(builds(), size_t(i + 1));
  }
  EXPECT_FALSE(std::filesystem::exists(folder_text));
  EXPECT_EQ(cachedimage_level(cache, 1), 0u);
  EXPECT_EQ(unpin_size(cachedimage_level(cache, 0)), size2_t(60, 40));
  // With no level besides the photo itself there is no histogram: the id is 0 and a warning names
  // the source.
  EXPECT_EQ(cachedimage_histogram(cache), 0u);
  EXPECT_TRUE(log.contains("failed to compute image histogram: " + dir + "/photo.jpeg", LOGLEVEL_Warning))
      << log.dump();
}

// A pyramid needs no more of the photo than its largest level: when that is at most
// half the photo, the source is decoded at a DCT scale, and the levels keep their sizes.
TEST_F(CachedImageTest, PyramidDecodesItsSourceOnlyAsLargeAsItsLargestLevel) {
  struct case_t {
    u32 width, height, max_size;
    const char* decoded;  // the size the source was decoded at
    std::vector<size2_t> files;
  };
  const size2_t none{0, 0};
  // The source is decoded at the smallest of 1/1, 1/2, 1/4 and 1/8 that still covers the largest
  // level. For 256 a quarter gives 300x200, while an eighth would be only 150 wide. With 8192 the
  // largest level made is level 1, exactly half. With 1000 a half would be too small, so the
  // decode is full size.
  const case_t cases[] = {
      {1200, 800, 256, "decoded 300x200 ", {{256, 170}, {128, 85}, {64, 42}, none, none, none, none, none, none}},
      {800, 1200, 100, "decoded 100x150 ", {{66, 100}, {33, 50}, none, none, none, none, none, none, none}},
      {1200, 800, 8192, "decoded 600x400 ", {none, {600, 400}, {300, 200}, {150, 100}, {75, 50}, {37, 25}, none, none, none}},
      {1200, 800, 1000, "decoded 1200x800 ", {{1000, 666}, {500, 333}, {250, 166}, {125, 83}, {62, 41}, none, none, none, none}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.decoded);
    std::filesystem::remove_all(folder_text);
    text_t source(write_photo(c.width, c.height));
    log.clear();
    ASSERT_TRUE(cachedimage_open(cache, folder, source, text_t(KEY), c.max_size));
    EXPECT_TRUE(log.contains(c.decoded, LOGLEVEL_Verbose)) << log.dump();
    // The log line names the photo's full size, even where the decode was smaller.
    std::string line = "computed " + std::to_string(c.width) + "x" + std::to_string(c.height) + " image thumbnails";
    EXPECT_TRUE(log.contains(line, LOGLEVEL_Verbose)) << log.dump();
    EXPECT_EQ(files_on_disk(), c.files);
    cachedimage_free(cache);
    cachedimage_init(cache);
  }
}

// A cut-off download must not leave a pyramid behind: the open fails, nothing is
// written, and once the whole file is there the pyramid is made from it.
TEST_F(CachedImageTest, TruncatedPhotoMakesNoPyramidUntilItIsWhole) {
  std::string path = dir + "/photo.jpeg";
  bytes_t whole = encode_jpeg_pattern(400, 300);
  // Two thirds of the bytes: the start of the file, with its header, is intact, but the pixel data
  // ends early.
  write_file(path, bytes_t(whole.begin(), whole.begin() + s64(whole.size() * 2 / 3)));
  set_mtime(path, 1700000000, 0);
  EXPECT_FALSE(cachedimage_open(cache, folder, text_t(path), text_t(KEY), 4096));
  EXPECT_TRUE(log.contains("failed to decode image: " + path, LOGLEVEL_Warning)) << log.dump();
  EXPECT_FALSE(std::filesystem::exists(folder_text));
  EXPECT_EQ(cachedimage_level(cache, 0), 0u);

  write_file(path, whole);
  // 100 seconds after the first time stamp, so the whole file never carries the same time as the
  // cut one, however quickly the test runs.
  set_mtime(path, 1700000100, 0);
  ASSERT_TRUE(cachedimage_open(cache, folder, text_t(path), text_t(KEY), 4096));
  EXPECT_EQ(files_on_disk()[1], size2_t(200, 150));
}

// A level saved straight from the thread's scratch decode shares its memory; the
// thread's next photo must decode elsewhere, not over the cached level.
TEST_F(CachedImageTest, NextPhotoOnTheThreadLeavesTheLastPyramidsLevelsAlone) {
  // A second key is needed, as the first photo's files would otherwise answer for the second
  // photo.
  const char* const OTHER_KEY = "0c1d2e3f-4a5b-4c6d-8e7f-90a1b2c3d4e5";
  std::string first = dir + "/red.jpeg";
  std::string second = dir + "/green.jpeg";
  image_t red = make_filled(400, 300, PIXELFORMAT_RGB_888, {200, 40, 40});
  image_t green = make_filled(400, 300, PIXELFORMAT_RGB_888, {30, 210, 30});
  write_file(first, encode_jpeg(red));
  write_file(second, encode_jpeg(green));
  image_free(red);
  image_free(green);

  ASSERT_TRUE(cachedimage_open(cache, folder, text_t(first), text_t(KEY), 8192));
  // Makes sure the case under test really arises: the half-size decode is already exactly level 1
  // of a 400x300 photo, so no resize stands between the decode and the level.
  ASSERT_TRUE(log.contains("decoded 200x150 ", LOGLEVEL_Verbose)) << log.dump();
  // This id is kept across the second open and its pixels are looked at only afterwards.
  u64 id = cachedimage_level(cache, 1);
  ASSERT_NE(id, 0u);
  cachedimage_t other;
  cachedimage_init(other);
  ASSERT_TRUE(cachedimage_open(other, folder, text_t(second), text_t(OTHER_KEY), 8192));
  cachedimage_free(other);

  imageresource_t h;
  typedresource_init(h);
  ASSERT_TRUE(imageresource_unpin(h, id));
  const image_t& level = imageresource_get(h)->decoded.image;
  ASSERT_EQ(image_width(level), 200u);
  // Row 75, column 100 of the 200x150 level, about its middle, at 4 bytes per pixel. Had the
  // second decode used the same memory, this would read near 30, 210, 30. The margin of 6 allows
  // for JPEG loss.
  const u8* px = image_data(level, nullptr) + (75 * 200 + 100) * 4;
  EXPECT_NEAR(px[0], 200, 6);
  EXPECT_NEAR(px[1], 40, 6);
  EXPECT_NEAR(px[2], 40, 6);
  imageresource_free(h);
}

TEST_F(CachedImageTest, UndecodableSourceFailsTheOpen) {
  std::string path = dir + "/broken.jpeg";
  write_file(path, bytes_t(100, 0x42));
  EXPECT_FALSE(cachedimage_open(cache, folder, text_t(path), text_t(KEY), 4096));
  EXPECT_TRUE(log.contains("failed to decode image: " + path, LOGLEVEL_Warning)) << log.dump();
  EXPECT_FALSE(cachedimage_open(cache, folder, text_t(dir + "/missing.jpeg"), text_t(KEY), 4096));
  EXPECT_EQ(cachedimage_level(cache, 0), 0u);
}

// The name becomes part of file paths: only a photo key names a pyramid.
TEST_F(CachedImageTest, NameMustBeAPhotoKey) {
  struct case_t {
    const char* name;
    bool valid;
  };
  // Accepted names are hex digits grouped 8-4-4-4-12, in either case. The refused ones each break
  // one rule: empty, a path, one digit short, one too many, a slash for a dash, a letter beyond f,
  // and a dash one place late.
  const case_t cases[] = {
      {KEY, true},
      {"3F2A6C1E-8B4D-4E2F-9A7C-1D2E3F4A5B6C", true},
      {"", false},
      {"../../../../../../../../../../../../x", false},
      {"3f2a6c1e-8b4d-4e2f-9a7c-1d2e3f4a5b6", false},
      {"3f2a6c1e-8b4d-4e2f-9a7c-1d2e3f4a5b6c0", false},
      {"3f2a6c1e/8b4d-4e2f-9a7c-1d2e3f4a5b6c", false},
      {"3f2a6c1e-8b4d-4e2f-9a7c-1d2e3f4a5b6g", false},
      {"3f2a6c1e8-b4d-4e2f-9a7c-1d2e3f4a5b6c", false},
  };
  for (const case_t& c : cases) EXPECT_EQ(photokey_is_valid(text_t(c.name)), c.valid) << c.name;

  text_t source(write_photo(200, 100));
  // Would put the level files beside the cache folder.
  std::string escape = "../../escaped";
  ASSERT_FALSE(cachedimage_open(cache, folder, source, text_t(escape), 4096));
  EXPECT_TRUE(log.contains("refused thumbnail name (not a photo key): " + escape, LOGLEVEL_Error)) << log.dump();
  // The name is refused before any work is spent on the photo.
  EXPECT_FALSE(log.contains("decoded ")) << log.dump();
  EXPECT_EQ(cachedimage_level(cache, 0), 0u);
  pathparts_t fn;
  pathparts_init(fn);
  // After a refused open there is no name to build a path from, so the parts come back empty.
  cachedimage_level_filename(cache, 1, fn);
  EXPECT_FALSE(pathparts_not_empty(fn));
  pathparts_free(fn);
  decodedimage_t decoded;
  decodedimage_init(decoded);
  image_t image = make_filled(200, 100, PIXELFORMAT_RGB_888, {1, 2, 3});
  decodedimage_set(decoded, CODEC_JPEG, image);
  image_free(image);
  // The entry point for an already decoded image must apply the same check.
  EXPECT_FALSE(cachedimage_open_image(cache, folder, decoded, text_t("a/../../b"), 4096));
  decodedimage_free(decoded);
  EXPECT_FALSE(std::filesystem::exists(folder_text));
  // Where the refused name would have led: cache/1/../../escaped_1.jpeg resolves to this file,
  // outside the cache folder.
  EXPECT_FALSE(std::filesystem::exists(dir + "/escaped_1.jpeg"));
}

}  // namespace
}  // namespace zu::test
