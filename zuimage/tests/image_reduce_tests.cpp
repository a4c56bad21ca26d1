#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <thread>

#include "image_fixtures.h"
#include "zu/image/image_blitter.h"

namespace zu::test {
namespace {

class ReduceTest : public ImageTest {
 protected:
  image_t& target(u32 w, u32 h, pixelformat_t f) {
    image_t& t = keep({});
    image_init(t);
    EXPECT_TRUE(image_create(t, w, h, f, ORIENTATION_None));
    return t;
  }
  // Noise between 64 and 191: the filter's overshoot stays inside a byte, so the
  // result can be held against an exact sum.
  image_t& noise(u32 w, u32 h, pixelformat_t f) {
    image_t& t = target(w, h, f);
    u32 stride = 0;
    u8* p = nullptr;
    EXPECT_TRUE(image_lock(t, nullptr, stride, p));
    u32 seed = 7;
    for (u32 i = 0; i < stride * h; ++i) {
      seed = seed * 1103515245u + 12345u;
      p[i] = u8(64 + ((seed >> 16) & 127));
    }
    image_unlock(t);
    return t;
  }
  static int at(const image_t& image, u32 x, u32 y, u32 c) {
    return image_data(image, nullptr)[u64(y) * image_stride(image) + u64(x) * pixelformat_bpp(image.info.format) + c];
  }
};

f64 lanczos3(f64 x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1;
  if (x >= 3) return 0;
  return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// Normalised weights of every source pixel along one side for one output pixel:
// Lanczos-3 stretched by the reduction, pixels beyond the edge left out.
std::vector<f64> weights_along(u32 in, u32 out, u32 o) {
  const f64 scale = f64(in) / f64(out), stretch = std::max(scale, 1.0);
  const f64 centre = (o + 0.5) * scale;
  std::vector<f64> w(in);
  f64 sum = 0;
  for (u32 i = 0; i < in; ++i) sum += w[i] = lanczos3((i + 0.5 - centre) / stretch);
  for (f64& v : w) v /= sum;
  return w;
}

// Every output pixel against the exact two-dimensional sum; the filter works in two
// 8-bit passes with 14-bit weights, so it may stray by rounding only.
TEST_F(ReduceTest, EveryPixelIsTheWidenedLanczosSumOfItsSource) {
  struct case_t {
    u32 sw, sh, dw, dh;
    pixelformat_t format;
  };
  const case_t cases[] = {
      {37, 23, 16, 9, PIXELFORMAT_RGBA_8888},    // odd sizes; rows end between 16-byte blocks
      {146, 100, 100, 68, PIXELFORMAT_RGB_888},  // a photo's 6000 -> 4096 ratio, three channels
      {64, 50, 17, 49, PIXELFORMAT_L_8},         // one side barely shrinks
      {10, 40, 20, 10, PIXELFORMAT_RGBA_8888},   // grows across, shrinks down
      {9, 5, 1, 1, PIXELFORMAT_ABGR_8888},       // one pixel: the window is wider than the photo
      {3, 2, 2, 1, PIXELFORMAT_RGBA_8888},
      {1, 7, 1, 3, PIXELFORMAT_L_8},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    image_t& src = noise(c.sw, c.sh, c.format);
    image_t& dst = target(c.dw, c.dh, c.format);
    ASSERT_TRUE(image_reduce(src, dst));
    const u32 bpp = pixelformat_bpp(c.format);
    // The exact sum, taken across first and then down (in doubles, nothing rounded between).
    std::vector<std::vector<f64>> wx(c.dw), wy(c.dh);
    for (u32 x = 0; x < c.dw; ++x) wx[x] = weights_along(c.sw, c.dw, x);
    for (u32 y = 0; y < c.dh; ++y) wy[y] = weights_along(c.sh, c.dh, y);
    std::vector<f64> across(u64(c.sh) * c.dw * bpp, 0.0);
    for (u32 j = 0; j < c.sh; ++j)
      for (u32 x = 0; x < c.dw; ++x)
        for (u32 ch = 0; ch < bpp; ++ch)
          for (u32 i = 0; i < c.sw; ++i) across[(u64(j) * c.dw + x) * bpp + ch] += wx[x][i] * at(src, i, j, ch);
    int worst = 0;
    for (u32 y = 0; y < c.dh; ++y)
      for (u32 x = 0; x < c.dw; ++x)
        for (u32 ch = 0; ch < bpp; ++ch) {
          f64 sum = 0;
          for (u32 j = 0; j < c.sh; ++j) sum += wy[y][j] * across[(u64(j) * c.dw + x) * bpp + ch];
          const int expect = int(std::lround(std::clamp(sum, 0.0, 255.0)));
          worst = std::max(worst, std::abs(at(dst, x, y, ch) - expect));
        }
    EXPECT_LE(worst, 1);
  }
}

// Weights sum to exactly one in fixed point, the windows cut at the edges included,
// and the same size is the photo itself.
TEST_F(ReduceTest, FlatStaysFlatAndTheSameSizeIsACopy) {
  image_t& flat = keep(make_filled(41, 29, PIXELFORMAT_RGBA_8888, {200, 3, 255, 77}));
  image_t& small = target(13, 10, PIXELFORMAT_RGBA_8888);
  ASSERT_TRUE(image_reduce(flat, small));
  for (u32 y = 0; y < 10; ++y)
    for (u32 x = 0; x < 13; ++x) {
      ASSERT_EQ(at(small, x, y, 0), 200) << x << "," << y;
      ASSERT_EQ(at(small, x, y, 1), 3) << x << "," << y;
      ASSERT_EQ(at(small, x, y, 2), 255) << x << "," << y;
      ASSERT_EQ(at(small, x, y, 3), 77) << x << "," << y;
    }
  image_t& src = noise(35, 19, PIXELFORMAT_RGB_888);
  image_t& same = target(35, 19, PIXELFORMAT_RGB_888);
  ASSERT_TRUE(image_reduce(src, same));
  EXPECT_EQ(0, std::memcmp(image_data(src, nullptr), image_data(same, nullptr), image_num_bytes(src)));
}

// Stripes a pixel wide are finer than the new pixels can show: they average out to
// grey instead of coming back as wide bands (what an unwidened Lanczos-4 makes).
// Smooth shading agrees with OpenCV's area average.
TEST_F(ReduceTest, FineDetailAveragesOutAndSmoothShadingAgreesWithOpenCv) {
  const u32 sw = 300, sh = 200, dw = 205, dh = 137;
  image_t& stripes = target(sw, sh, PIXELFORMAT_L_8);
  image_t& shading = target(sw, sh, PIXELFORMAT_L_8);
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(stripes, nullptr, stride, p));
  for (u32 y = 0; y < sh; ++y)
    for (u32 x = 0; x < sw; ++x) p[y * stride + x] = ((x + y) & 1) ? 255 : 0;
  image_unlock(stripes);
  ASSERT_TRUE(image_lock(shading, nullptr, stride, p));
  for (u32 y = 0; y < sh; ++y)
    for (u32 x = 0; x < sw; ++x) p[y * stride + x] = u8(128 + 60 * std::sin(x * 0.03) * std::cos(y * 0.02) + y * 0.2);
  image_unlock(shading);

  image_t& grey = target(dw, dh, PIXELFORMAT_L_8);
  ASSERT_TRUE(image_reduce(stripes, grey));
  int spread = 0;
  for (u32 y = 3; y + 3 < dh; ++y)
    for (u32 x = 3; x + 3 < dw; ++x) spread = std::max(spread, std::abs(at(grey, x, y, 0) - 128));
  EXPECT_LE(spread, 12);

  image_t& ours = target(dw, dh, PIXELFORMAT_L_8);
  ASSERT_TRUE(image_reduce(shading, ours));
  cv::Mat s(int(sh), int(sw), CV_8UC1, const_cast<u8*>(image_data(shading, nullptr)), image_stride(shading));
  cv::Mat area;
  cv::resize(s, area, cv::Size(int(dw), int(dh)), 0, 0, cv::INTER_AREA);
  int worst = 0;
  for (u32 y = 0; y < dh; ++y)
    for (u32 x = 0; x < dw; ++x) worst = std::max(worst, std::abs(at(ours, x, y, 0) - int(area.at<u8>(int(y), int(x)))));
  EXPECT_LE(worst, 2);
}

// Each further level: OpenCV's area average of the source cut to even sides.
TEST_F(ReduceTest, HalvingIsTheAreaAverageOfEachBlock) {
  struct case_t {
    u32 sw, sh;
    pixelformat_t format;
    int type;
  };
  const case_t cases[] = {
      {16, 10, PIXELFORMAT_RGBA_8888, CV_8UC4}, {2730, 3, PIXELFORMAT_RGBA_8888, CV_8UC4},
      {7, 5, PIXELFORMAT_ABGR_8888, CV_8UC4},   {33, 9, PIXELFORMAT_RGB_888, CV_8UC3},
      {9, 4, PIXELFORMAT_L_8, CV_8UC1},         {3, 2, PIXELFORMAT_RGBA_8888, CV_8UC4},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " bpp " << pixelformat_bpp(c.format));
    image_t& src = noise(c.sw, c.sh, c.format);
    image_t& half = target(c.sw / 2, c.sh / 2, c.format);
    ASSERT_TRUE(image_halve(src, half));
    cv::Mat s(int(c.sh), int(c.sw), c.type, const_cast<u8*>(image_data(src, nullptr)), image_stride(src));
    cv::Mat area;
    cv::resize(s(cv::Rect(0, 0, int(c.sw / 2 * 2), int(c.sh / 2 * 2))), area, cv::Size(int(c.sw / 2), int(c.sh / 2)),
               0, 0, cv::INTER_AREA);
    ASSERT_EQ(image_num_bytes(half), area.total() * area.elemSize());
    EXPECT_EQ(0, std::memcmp(image_data(half, nullptr), area.data, image_num_bytes(half)));
  }
  image_t& src = noise(8, 8, PIXELFORMAT_RGBA_8888);
  EXPECT_FALSE(image_halve(src, target(5, 4, PIXELFORMAT_RGBA_8888)));
  EXPECT_FALSE(image_halve(src, target(4, 4, PIXELFORMAT_RGB_888)));
}

TEST_F(ReduceTest, RefusesWhatItCannotFill) {
  image_t& src = noise(8, 8, PIXELFORMAT_RGBA_8888);
  image_t& other_format = target(4, 4, PIXELFORMAT_RGB_888);
  EXPECT_FALSE(image_reduce(src, other_format));
  image_t empty;
  image_init(empty);
  EXPECT_FALSE(image_reduce(src, empty));
  EXPECT_FALSE(image_reduce(empty, src));
  EXPECT_FALSE(image_reduce(src, src));
}

// A worker without its row buffer leaves its bands to the others; only when no
// worker has one does the reduction fail.
TEST_F(ReduceTest, AWorkerWithoutMemoryLeavesItsBandsToTheOthers) {
  image_t& src = noise(640, 480, PIXELFORMAT_RGB_888);
  image_t& whole = target(200, 150, PIXELFORMAT_RGB_888);
  ASSERT_TRUE(image_reduce(src, whole));
  image_t& again = target(200, 150, PIXELFORMAT_RGB_888);
  memory_fail_inject(tag_make("rdc"), 4, 1);  // past the two sides' four tap tables
  const bool ok = image_reduce(src, again);
  memory_fail_clear();
  if (std::thread::hardware_concurrency() > 1) {
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::memcmp(image_data(again, nullptr), image_data(whole, nullptr), u64(image_stride(whole)) * 150), 0);
  }
  memory_fail_inject(tag_make("rdc"), 4, 100);
  EXPECT_FALSE(image_reduce(src, again));
  memory_fail_clear();
}

}  // namespace
}  // namespace zu::test
