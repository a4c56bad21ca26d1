/*
 * Checks image scaling, format conversion and histogram counting against results worked out
 * separately: OpenCV for scaling within one format, and bytes computed by hand for conversions,
 * placement and bins. The blitter tests make a source, describe a destination with target(), blit,
 * and compare tightly packed bytes. A destination from target() has a size and format but no
 * pixels until a blit succeeds, so after a refusal it must still be invalid. The histogram tests
 * read one block either as four runs of 257 floats or through its named fields, and both views
 * must agree.
 */
#include <opencv2/imgproc.hpp>

#include "image_fixtures.h"
#include "zu/image/image_blitter.h"
#include "zu/image/image_colour.h"
#include "zu/image/image_histogram.h"

namespace zu::test {
namespace {

class BlitterTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    blitter_init(blitter);
  }
  image_t& target(u32 w, u32 h, pixelformat_t f) {
    image_t& t = keep({});
    image_init(t);
    EXPECT_TRUE(image_create(t, w, h, f, ORIENTATION_None));
    return t;
  }
  // What OpenCV makes of the whole source at the given size and interpolation.
  bytes_t opencv_expect(const image_t& src, u32 w, u32 h, int type, int interpolation) {
    // The matrix is only a header over the image's own pixels, hence the const_cast. The caller
    // must pass the type that fits the format: CV_8UC1 for L_8, CV_8UC4 for the four-byte formats.
    cv::Mat s(int(src.info.height), int(src.info.width), type, const_cast<u8*>(image_data(src, nullptr)),
              image_stride(src));
    cv::Mat d;
    cv::resize(s, d, cv::Size(int(w), int(h)), 0, 0, interpolation);
    // resize allocates d in one continuous piece, so total times element size covers it without
    // row padding. The blitted image must be packed the same way for the comparison to hold.
    return bytes_t(d.data, d.data + d.total() * d.elemSize());
  }
  // An image without pixels gives an empty vector, so a comparison after a failed blit reports a
  // mismatch instead of reading through null.
  static bytes_t pixels(const image_t& image) {
    const u8* p = image_data(image, nullptr);
    return p ? bytes_t(p, p + image_num_bytes(image)) : bytes_t{};
  }

  blitter_t blitter{};
};

TEST_F(BlitterTest, EqualFormatsResizeThroughOpenCvWithTheRequestedFilter) {
  image_t& src = keep(make_pattern(37, 23, PIXELFORMAT_L_8));
  const std::pair<filtermode_t, int> filters[] = {{FILTERMODE_Nearest, cv::INTER_NEAREST},
                                                  {FILTERMODE_Bilinear, cv::INTER_LINEAR},
                                                  {FILTERMODE_Lanczos, cv::INTER_LANCZOS4},
                                                  {FILTERMODE_Adaptive, cv::INTER_AREA}};
  for (auto [filter, interpolation] : filters) {
    // A new destination for each filter, so no result can be left over from the one before.
    image_t& dst = target(15, 9, PIXELFORMAT_L_8);
    ASSERT_TRUE(blitter_blit(blitter, src, dst, filter, nullptr, nullptr)) << filter;
    EXPECT_EQ(pixels(dst), opencv_expect(src, 15, 9, CV_8UC1, interpolation)) << filter;
  }
  // ABGR has a four-channel matrix type like RGBA.
  image_t& abgr = keep(make_pattern(10, 10, PIXELFORMAT_ABGR_8888));
  image_t& abgr_dst = target(5, 4, PIXELFORMAT_ABGR_8888);
  ASSERT_TRUE(blitter_blit(blitter, abgr, abgr_dst, FILTERMODE_Bilinear, nullptr, nullptr));
  EXPECT_EQ(pixels(abgr_dst), opencv_expect(abgr, 5, 4, CV_8UC4, cv::INTER_LINEAR));
}

TEST_F(BlitterTest, FormatChangesUseNearestSamplingWhateverTheFilter) {
  image_t& src = keep(make_pattern(8, 6, PIXELFORMAT_RGBA_8888));
  image_t& dst = target(3, 4, PIXELFORMAT_L_8);
  ASSERT_TRUE(blitter_blit(blitter, src, dst, FILTERMODE_Bilinear, nullptr, nullptr));
  const u8* s = image_data(src, nullptr);
  const u8* d = image_data(dst, nullptr);
  for (u32 i = 0; i < 4; ++i)
    for (u32 j = 0; j < 3; ++j) {
      // The source position is the destination index times the size ratio, cut down to a whole
      // number. Rows step by 1.5 and give 0, 1, 3, 4; columns step by about 2.67 and give 0, 2, 5.
      // The bilinear filter asked for must leave no trace in the result.
      u32 row = u32(f32(i) * (6.0f / 4.0f)), col = u32(f32(j) * (8.0f / 3.0f));
      // A source row is 8 pixels of 4 bytes, hence 32.
      const u8* px = s + row * 32 + col * 4;
      EXPECT_EQ(d[i * 3 + j], pixel_grey(px[0], px[1], px[2])) << i << "," << j;
    }
}

TEST_F(BlitterTest, ConverterDownscaleTakesTheTopLeftPixelOfEachBlock) {
  image_t& src = keep(make_filled(4, 1, PIXELFORMAT_RGBA_8888, {0, 0, 0, 0}));
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(src, nullptr, stride, p));
  // Each byte holds its own offset, so the result shows exactly which source bytes were taken.
  // Halving the width picks pixels 0 and 2, which start at bytes 0 and 8, and drops their alpha
  // bytes 3 and 11. Averaging neighbours would give other numbers.
  for (u8 i = 0; i < 16; ++i) p[i] = i;
  image_unlock(src);
  image_t& dst = target(2, 1, PIXELFORMAT_RGB_888);
  ASSERT_TRUE(blitter_blit(blitter, src, dst, FILTERMODE_Nearest, nullptr, nullptr));
  EXPECT_EQ(pixels(dst), (bytes_t{0, 1, 2, 8, 9, 10}));
}

TEST_F(BlitterTest, ConversionTable) {
  image_t& rgb = keep(make_filled(2, 2, PIXELFORMAT_RGB_888, {200, 100, 50}));
  image_t& grey = keep(make_filled(2, 2, PIXELFORMAT_L_8, {77}));
  image_t& rgba = keep(make_filled(2, 2, PIXELFORMAT_RGBA_8888, {10, 20, 30, 40}));
  struct case_t {
    const image_t* src;
    pixelformat_t to;
    bytes_t pixel;
  };
  // Grey is (2 * red + 4 * green + blue) >> 3, rounded down: 200, 100, 50 gives 850 >> 3 = 106,
  // and 10, 20, 30 gives 130 >> 3 = 16. Going from grey copies the value into all three colours.
  // An added alpha is 255, while an existing alpha is dropped and does not affect the grey.
  const case_t table[] = {
      {&rgb, PIXELFORMAT_RGBA_8888, {200, 100, 50, 255}},
      {&rgb, PIXELFORMAT_L_8, {u8((400 + 400 + 50) >> 3)}},
      {&grey, PIXELFORMAT_RGB_888, {77, 77, 77}},
      {&grey, PIXELFORMAT_RGBA_8888, {77, 77, 77, 255}},
      {&rgba, PIXELFORMAT_RGB_888, {10, 20, 30}},
      {&rgba, PIXELFORMAT_L_8, {u8((20 + 80 + 30) >> 3)}},
  };
  for (const case_t& c : table) {
    image_t& dst = target(2, 2, c.to);
    ASSERT_TRUE(blitter_blit(blitter, *c.src, dst, FILTERMODE_Nearest, nullptr, nullptr)) << c.to;
    bytes_t expect;
    // Four copies of the pixel, one for each position of the 2x2 destination.
    for (int i = 0; i < 4; ++i) expect.insert(expect.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(pixels(dst), expect) << c.to;
  }
}

TEST_F(BlitterTest, PairsWithoutAConversionFailWithoutWriting) {
  image_t& abgr = keep(make_pattern(4, 4, PIXELFORMAT_ABGR_8888));
  image_t& rgba = keep(make_pattern(4, 4, PIXELFORMAT_RGBA_8888));
  image_t& to_rgba = target(4, 4, PIXELFORMAT_RGBA_8888);
  // The sizes are equal here, so only the formats can be the cause of the refusal. Equal bytes per
  // pixel do not make the two formats interchangeable.
  EXPECT_FALSE(blitter_blit(blitter, abgr, to_rgba, FILTERMODE_Nearest, nullptr, nullptr));
  EXPECT_FALSE(image_is_valid(to_rgba));
  // The opposite direction, this time with a reduction in size as well.
  image_t& to_abgr = target(2, 2, PIXELFORMAT_ABGR_8888);
  EXPECT_FALSE(blitter_blit(blitter, rgba, to_abgr, FILTERMODE_Nearest, nullptr, nullptr));
  EXPECT_FALSE(image_is_valid(to_abgr));
}

TEST_F(BlitterTest, RectanglesPlaceTheCopy) {
  image_t& src = keep(make_pattern(8, 8, PIXELFORMAT_RGB_888));
  image_t& dst = keep(make_filled(6, 6, PIXELFORMAT_RGB_888, {1, 2, 3}));
  // The arguments are left, top, right, bottom, with right and bottom exclusive. Both rectangles
  // are 3 wide and 2 high, so the copy is not scaled.
  rect_t from = rect_make(2, 3, 5, 5);
  rect_t to = rect_make(1, 1, 4, 3);
  ASSERT_TRUE(blitter_blit(blitter, src, dst, FILTERMODE_Nearest, &from, &to));
  const u8* s = image_data(src, nullptr);
  const u8* d = image_data(dst, nullptr);
  for (u32 y = 0; y < 6; ++y)
    for (u32 x = 0; x < 6; ++x) {
      bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      // The offset inside the destination rectangle is added to the source corner: destination (1,
      // 1) reads source (2, 3), and (3, 2) reads (4, 4). Source rows are 24 bytes and destination
      // rows 18. Outside the rectangle the fill 1, 2, 3 must survive, which is c + 1 for channel
      // c.
      const u8* expect = inside ? s + (3 + y - 1) * 24 + (2 + x - 1) * 3 : nullptr;
      for (u32 c = 0; c < 3; ++c)
        EXPECT_EQ(d[y * 18 + x * 3 + c], inside ? expect[c] : u8(c + 1)) << x << "," << y;
    }
}

TEST_F(BlitterTest, BadRectanglesFailBeforeAnythingIsWritten) {
  image_t& src = keep(make_pattern(8, 8, PIXELFORMAT_RGB_888));
  image_t& dst = target(8, 8, PIXELFORMAT_RGB_888);
  // One pixel wider than either image, tried first as the source and then as the destination
  // rectangle.
  const rect_t beyond = rect_make(0, 0, 9, 8);
  EXPECT_FALSE(blitter_blit(blitter, src, dst, FILTERMODE_Bilinear, &beyond, nullptr));
  EXPECT_FALSE(blitter_blit(blitter, src, dst, FILTERMODE_Bilinear, nullptr, &beyond));
  // Empty, thinner than one pixel, or with reversed corners inside the image: refused
  // here rather than by the resizer, through both paths (a reversed destination in
  // the converter once wrote four billion pixels a row).
  image_t& grey = target(8, 8, PIXELFORMAT_L_8);
  for (rect_t empty : {rect_make(2, 2, 2, 6), rect_make(2, 2, 6, 2), rect_make(2, 2, 2.5f, 6), rect_make(6, 2, 2, 6),
                       rect_make(2, 6, 6, 2), rect_make(6, 6, 2, 2), rect_make(2.5f, 2, 2, 6)}) {
    // dst has the source's format and takes the resizing path, while grey needs a conversion and
    // takes the other one.
    for (image_t* to : {&dst, &grey}) {
      EXPECT_FALSE(blitter_blit(blitter, src, *to, FILTERMODE_Bilinear, &empty, nullptr));
      EXPECT_FALSE(blitter_blit(blitter, src, *to, FILTERMODE_Bilinear, nullptr, &empty));
      EXPECT_FALSE(blitter_blit(blitter, src, *to, FILTERMODE_Bilinear, &empty, &empty));
    }
  }
  EXPECT_FALSE(image_is_valid(dst));
  EXPECT_FALSE(image_is_valid(grey));
  // The resizer was not reached, since nothing from OpenCV was logged.
  EXPECT_FALSE(log.contains("OpenCV"));
  // A destination never created has an empty rectangle; a source without pixels has nothing to read.
  image_t& none = keep({});
  image_init(none);
  EXPECT_FALSE(blitter_blit(blitter, src, none, FILTERMODE_Nearest, nullptr, nullptr));
  image_t& unwritten = target(8, 8, PIXELFORMAT_RGB_888);
  EXPECT_FALSE(blitter_blit(blitter, unwritten, dst, FILTERMODE_Nearest, nullptr, nullptr));
  // The same image as source and destination.
  image_t& both = keep(make_pattern(8, 8, PIXELFORMAT_RGB_888));
  EXPECT_FALSE(blitter_blit(blitter, both, both, FILTERMODE_Nearest, nullptr, nullptr));
}

TEST_F(BlitterTest, UnboundBlitterIsReported) {
  allow_asserts();
  image_t& src = keep(make_pattern(4, 4, PIXELFORMAT_L_8));
  image_t& dst = target(4, 4, PIXELFORMAT_L_8);
  blitter_t unbound{};
  EXPECT_FALSE(blitter_blit(unbound, src, dst, FILTERMODE_Nearest, nullptr, nullptr));
  // Read before the histogram call below, which raises an assert of its own.
  EXPECT_NE(last_assert().find("obj.impl != nullptr"), std::string::npos);
  histogram_t h{};
  EXPECT_FALSE(blitter_histogram(unbound, src, h));
  // One assert for each of the two calls on the unbound blitter.
  EXPECT_EQ(asserts(), 2u);
}

TEST_F(BlitterTest, ResampleKeepsTheOrientation) {
  image_t& src = keep(make_pattern(40, 20, PIXELFORMAT_RGBA_8888));
  src.info.orientation = ORIENTATION_Rotate90;
  image_t& dst = keep({});
  image_init(dst);
  // The size asked for is in stored pixels: the quarter turn is carried over as a label and does
  // not swap 10 and 5. The result must match bilinear scaling of the unrotated data.
  ASSERT_TRUE(image_resample(src, dst, 10, 5, PIXELFORMAT_RGBA_8888));
  EXPECT_EQ(dst.info.orientation, ORIENTATION_Rotate90);
  EXPECT_EQ(pixels(dst), opencv_expect(src, 10, 5, CV_8UC4, cv::INTER_LINEAR));
  // The same destination is used again with another format, so it must be set up anew: 10 * 5
  // pixels of one byte make 50 bytes.
  ASSERT_TRUE(image_resample(src, dst, 10, 5, PIXELFORMAT_L_8));
  EXPECT_EQ(dst.info.format, PIXELFORMAT_L_8);
  EXPECT_EQ(image_num_bytes(dst), 50u);
}

using HistogramTest = ImageTest;

// Each channel is 257 floats: its highest bin count, then 256 bins. Value v is therefore at index
// 1 + v. Channel 0 is luminance and channel 3 is blue. The pointer belongs to the block, so it
// must not be used after the handle is freed or computed again.
const f32* channel(const histogram_t& h, u32 c) { return reinterpret_cast<const f32*>(histogram_data(h)) + c * 257; }

TEST_F(HistogramTest, GreyValuesCountInAllFourChannels) {
  image_t& image = keep(make_filled(2, 1, PIXELFORMAT_L_8, {0}));
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(image, nullptr, stride, p));
  p[1] = 255;
  image_unlock(image);
  histogram_t h{};
  ASSERT_TRUE(histogram_compute(h, image));
  for (u32 c = 0; c < 4; ++c) {
    const f32* ch = channel(h, c);
    // The first float is the fullest bin, not the number of pixels: two pixels in two different
    // bins give a peak of 1 and a sum of 2.
    EXPECT_EQ(ch[0], 1.0f) << c;
    EXPECT_EQ(ch[1 + 0], 1.0f) << c;
    EXPECT_EQ(ch[1 + 255], 1.0f) << c;
    f32 sum = 0;
    for (u32 k = 0; k < 256; ++k) sum += ch[1 + k];
    EXPECT_EQ(sum, 2.0f) << c;
  }
  histogram_free(h);
}

TEST_F(HistogramTest, ColourChannelsAndLuminanceLayout) {
  image_t& white = keep(make_filled(5, 3, PIXELFORMAT_RGBA_8888, {255, 255, 255, 0}));
  histogram_t h{};
  ASSERT_TRUE(histogram_compute(h, white));
  // White has luminance 7 * 255 >> 3 = 223, so that channel never reaches bin 255. All 15 pixels
  // are counted although their alpha is 0.
  EXPECT_EQ(channel(h, 0)[1 + 223], 15.0f);
  EXPECT_EQ(channel(h, 0)[1 + 255], 0.0f);
  for (u32 c = 0; c < 4; ++c) EXPECT_EQ(channel(h, c)[0], 15.0f);
  for (u32 c = 1; c < 4; ++c) EXPECT_EQ(channel(h, c)[1 + 255], 15.0f);

  image_t& rgb = keep(make_filled(2, 2, PIXELFORMAT_RGB_888, {10, 20, 30}));
  // The handle is computed again without being freed in between.
  ASSERT_TRUE(histogram_compute(h, rgb));
  const histogramblock_t& b = *histogram_data(h);
  EXPECT_EQ(b.red.bins[10], 4.0f);
  EXPECT_EQ(b.green.bins[20], 4.0f);
  EXPECT_EQ(b.blue.bins[30], 4.0f);
  EXPECT_EQ(b.luminance.bins[pixel_grey(10, 20, 30)], 4.0f);
  // Ties the named fields to the float view that channel() relies on: blue starts after three
  // whole channels.
  EXPECT_EQ(&b.blue.peak, reinterpret_cast<const f32*>(&b) + 3 * 257);
  histogram_free(h);
}

TEST_F(HistogramTest, UnsupportedImagesAreRefused) {
  histogram_t h{};
  image_t& abgr = keep(make_pattern(4, 4, PIXELFORMAT_ABGR_8888));
  EXPECT_FALSE(histogram_compute(h, abgr));
  image_t& none = keep({});
  image_init(none);
  EXPECT_FALSE(histogram_compute(h, none));
  histogram_free(h);
}

TEST_F(HistogramTest, CopiesShareTheBlock) {
  image_t& image = keep(make_pattern(4, 4, PIXELFORMAT_RGB_888));
  histogram_t a{}, b{};
  ASSERT_TRUE(histogram_compute(a, image));
  histogram_copy(b, a);
  EXPECT_EQ(histogram_data(a), histogram_data(b));
  EXPECT_EQ(memory_refcount(a.block), 2u);
  // Copying a handle onto itself must neither drop nor add a reference.
  histogram_copy(a, a);
  EXPECT_EQ(memory_refcount(a.block), 2u);
  EXPECT_EQ(memory_tag(a.block), tag_make("hst"));
  // 4 channels * 257 floats * 4 bytes.
  EXPECT_EQ(memory_num_bytes(a.block), 4112u);
  // Computing again gives the handle a block of its own.
  ASSERT_TRUE(histogram_compute(a, image));
  EXPECT_NE(a.block, b.block);
  // The new computation gave up a's reference to the shared block, leaving b as its sole owner.
  EXPECT_EQ(memory_refcount(b.block), 1u);
  histogram_free(a);
  histogram_free(b);
  EXPECT_FALSE(histogram_is_valid(a));
}

}  // namespace
}  // namespace zu::test
