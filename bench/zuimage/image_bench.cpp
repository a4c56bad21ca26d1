// JPEG decode and encode, resizing and histograms on a 24-megapixel photo.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zu/core/core_context.h"
#include "zu/image/image_blitter.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_histogram.h"
#include "bench_photo.h"

namespace zu {
namespace {

// Smooth shading with fine noise: compresses to a size like a camera's JPEG.
image_t make_photo(pixelformat_t format) {
  image_t image;
  image_init(image);
  image_create(image, PHOTO_W, PHOTO_H, format, ORIENTATION_None);
  u32 stride = 0;
  u8* p = nullptr;
  image_lock(image, nullptr, stride, p);
  u32 bpp = pixelformat_bpp(format);
  u32 seed = 12345;
  for (u32 y = 0; y < PHOTO_H; ++y) {
    u8* row = p + u64(y) * stride;
    for (u32 x = 0; x < PHOTO_W; ++x) {
      // A fixed seed and 32-bit wrap-around give the same noise on each run. The noise uses bits
      // 24 to 27, since the low bits of such a generator repeat after short periods, and spans -8
      // to 7.
      seed = seed * 1103515245u + 12345u;
      int noise = int((seed >> 24) & 15) - 8;
      u8* px = row + x * bpp;
      for (u32 c = 0; c < bpp; ++c) {
        // Each channel mixes a ramp across with a ramp down in its own proportions. At x = 3000, y
        // = 2000 both ramps are 127, so channel 0 gets 42 + 127 = 169 and channel 1 gets 84 + 63 =
        // 147, before noise. Near the bottom right channel 0 reaches 84 + 254 = 338, hence the
        // clamp to 0..255 on the next line.
        int v = int((x * 255 / PHOTO_W) * (c + 1) / 3 + (y * 255 / PHOTO_H) / (c + 1)) + noise;
        px[c] = u8(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  image_unlock(image);
  return image;
}

}  // namespace

benchphoto_t& bench_photo() {
  // Built on the first call and shared from then on, so a benchmark must leave it unchanged for
  // the next one. The cost falls outside the timed loops, as each benchmark asks for the photo
  // before its loop starts. `main` frees both buffers at the end.
  static benchphoto_t p = [] {
    benchphoto_t out;
    out.rgba = make_photo(PIXELFORMAT_RGBA_8888);
    buffer_init(out.jpeg);
    imagecodec_t codec{};
    imagecodec_init(codec);
    imagecodec_encode(codec, CODEC_JPEG, out.rgba, out.jpeg);
    return out;
  }();
  return p;
}

namespace {

void BM_JpegDecode(benchmark::State& state) {
  benchphoto_t& p = bench_photo();
  imagecodec_t codec{};
  imagecodec_init(codec);
  image_t image;
  image_init(image);
  codec_t c = CODEC_Unknown;
  for (auto _ : state) {
    if (!imagecodec_decode(codec, p.jpeg, c, image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.buffer.data);
  }
  state.counters["jpeg_MB"] = f64(buffer_num_bytes(p.jpeg)) / 1e6;
  // Each iteration handles 6000 * 4000 / 1e6 = 24 megapixels; this kind of counter multiplies by
  // the iterations and divides by the time, so 100 ms per decode shows as 240.
  state.counters["Mpix/s"] = benchmark::Counter(f64(PHOTO_W) * PHOTO_H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  image_free(image);
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& state) {
  benchphoto_t& p = bench_photo();
  imagecodec_t codec{};
  imagecodec_init(codec);
  buffer_t out;
  buffer_init(out);
  for (auto _ : state) {
    if (!imagecodec_encode(codec, CODEC_JPEG, p.rgba, out)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["Mpix/s"] = benchmark::Counter(f64(PHOTO_W) * PHOTO_H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  buffer_free(out);
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond);

// A quarter-size thumbnail level: RGBA through OpenCV with each filter, and into
// grey through the nearest-pixel converter.
void BM_Resize(benchmark::State& state) {
  benchphoto_t& p = bench_photo();
  filtermode_t filter = filtermode_t(state.range(0));
  // Both arguments are enum values passed as integers: the filter first, then the target format,
  // in the order the registration below lists them.
  pixelformat_t format = pixelformat_t(state.range(1));
  blitter_t blitter{};
  blitter_init(blitter);
  image_t dst;
  image_init(dst);
  image_create(dst, PHOTO_W / 4, PHOTO_H / 4, format, ORIENTATION_None);
  for (auto _ : state) {
    if (!blitter_blit(blitter, p.rgba, dst, filter, nullptr, nullptr)) state.SkipWithError("blit failed");
    benchmark::DoNotOptimize(dst.buffer.data);
  }
  state.SetLabel(std::string(string_cstr(filtermode_name(filter))) + " to " + string_cstr(pixelformat_name(format)));
  image_free(dst);
}
BENCHMARK(BM_Resize)
    ->Args({FILTERMODE_Nearest, PIXELFORMAT_RGBA_8888})
    ->Args({FILTERMODE_Bilinear, PIXELFORMAT_RGBA_8888})
    ->Args({FILTERMODE_Lanczos, PIXELFORMAT_RGBA_8888})
    ->Args({FILTERMODE_Adaptive, PIXELFORMAT_RGBA_8888})
    ->Args({FILTERMODE_Nearest, PIXELFORMAT_L_8})
    ->Unit(benchmark::kMillisecond);

// The pyramid's largest level from the whole photo (4096 across, as at a texture
// size of 4096): our widened Lanczos-3 beside OpenCV's Lanczos-4 through the blitter.
// Range 0: 0 ours, 1 the blitter.
void BM_ReduceLargestLevel(benchmark::State& state) {
  benchphoto_t& p = bench_photo();
  const bool blit = state.range(0) != 0;
  blitter_t blitter{};
  blitter_init(blitter);
  image_t dst;
  image_init(dst);
  // 4000 * 4096 / 6000 is 2730.67, cut to 2730, so the level keeps the photo's proportions to
  // within a pixel.
  image_create(dst, 4096, 2730, PIXELFORMAT_RGBA_8888, ORIENTATION_None);
  for (auto _ : state) {
    const bool ok = blit ? blitter_blit(blitter, p.rgba, dst, FILTERMODE_Lanczos, nullptr, nullptr)
                         : image_reduce(p.rgba, dst);
    if (!ok) state.SkipWithError("reduce failed");
    benchmark::DoNotOptimize(dst.buffer.data);
  }
  state.SetLabel(blit ? "OpenCV Lanczos-4" : "widened Lanczos-3");
  image_free(dst);
}
// Processor time is summed over all the process's threads, and wall time decides the iteration
// count, so work done on other threads counts in both.
BENCHMARK(BM_ReduceLargestLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Histograms run on a thumbnail level (range 4: 1500 x 1000) and on the full photo (range 1).
void BM_Histogram(benchmark::State& state) {
  benchphoto_t& p = bench_photo();
  u32 scale = u32(state.range(0));
  image_t src;
  image_init(src);
  if (scale == 1)
    image_copy(src, p.rgba);
  else
    image_resample(p.rgba, src, PHOTO_W / scale, PHOTO_H / scale, PIXELFORMAT_RGBA_8888);
  histogram_t h{};
  for (auto _ : state) {
    if (!histogram_compute(h, src)) state.SkipWithError("histogram failed");
    benchmark::DoNotOptimize(h.block);
  }
  // The source size varies with the scale, so the rate uses its own dimensions: 1.5 megapixels at
  // scale 4, 24 at scale 1.
  state.counters["Mpix/s"] = benchmark::Counter(f64(src.info.width) * src.info.height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
  histogram_free(h);
  image_free(src);
}
BENCHMARK(BM_Histogram)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu

int main(int argc, char** argv) {
  // The context is made before the first log or image call and destroyed after the last free.
  zu::context_create();
  // ZU_BENCH_LOG=1 shows the image module's own timing lines (decode, pyramid).
  if (std::getenv("ZU_BENCH_LOG")) zu::log_set_enabled(zu::LOGLEVEL_Verbose, zu::LOGCATEGORY_Image, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If a filter kept every benchmark here from running, this call builds the photo first and then
  // frees it.
  zu::image_free(zu::bench_photo().rgba);
  zu::buffer_free(zu::bench_photo().jpeg);
  zu::context_destroy();
  return 0;
}
