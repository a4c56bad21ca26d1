// A barcode scan and a thumbnail pyramid build on a 24-megapixel photo.
#include <benchmark/benchmark.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zu/image/image_barcode.h"
#include "zu/image/image_cachedimage.h"

namespace zu {
namespace {

constexpr u32 PHOTO_W = 6000;
constexpr u32 PHOTO_H = 4000;
constexpr u32 CODE_SIDE = 360;  // a QR code on a card held up in the shot

// Shaded, noisy RGBA like a camera photo; with a QR code when `code` is set.
void make_scene(decodedimage_t& out, bool code) {
  image_t image;
  image_init(image);
  image_create(image, PHOTO_W, PHOTO_H, PIXELFORMAT_RGBA_8888, ORIENTATION_None);
  u32 stride = 0;
  u8* p = nullptr;
  image_lock(image, nullptr, stride, p);
  u32 seed = 12345;
  for (u32 y = 0; y < PHOTO_H; ++y)
    for (u32 x = 0; x < PHOTO_W; ++x) {
      seed = seed * 1103515245u + 12345u;
      int noise = int((seed >> 24) & 15) - 8;
      u8* px = p + u64(y) * stride + u64(x) * 4;
      for (u32 c = 0; c < 3; ++c) {
        int v = int((x * 255 / PHOTO_W) * (c + 1) / 3 + (y * 255 / PHOTO_H) / (c + 1)) + noise;
        px[c] = u8(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
      px[3] = 255;
    }
  if (code) {
    ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                .encode(std::string("batch 2024-117 / tray 12"), int(CODE_SIDE), int(CODE_SIDE));
    u32 left = PHOTO_W * 3 / 5;
    u32 top = PHOTO_H / 3;
    for (int y = 0; y < bits.height(); ++y)
      for (int x = 0; x < bits.width(); ++x) {
        u8 v = bits.get(x, y) ? 30 : 225;
        u8* px = p + u64(top + u32(y)) * stride + u64(left + u32(x)) * 4;
        px[0] = px[1] = px[2] = v;
      }
  }
  image_unlock(image);
  decodedimage_init(out);
  decodedimage_set(out, CODEC_JPEG, image);
  image_free(image);
}

// Range 0: 1 when the photo holds a code (found at full size), 0 when not (every
// halved retry runs, both readers each time); range 1: 1 when zbar goes first.
void BM_BarcodeScan(benchmark::State& state) {
  bool code = state.range(0) != 0;
  bool zbar_first = state.range(1) != 0;
  decodedimage_t photo;
  make_scene(photo, code);
  barcodescanner_t scanner;
  barcodescanner_init(scanner);
  string_t text;
  string_init(text);
  bool is_utf8 = false;
  for (auto _ : state) {
    scanner.zbar_first = zbar_first;
    if (barcodescanner_scan(scanner, photo, text, is_utf8) != code) state.SkipWithError("unexpected scan result");
  }
  state.SetLabel(std::string(code ? "QR code" : "no code") + (zbar_first ? ", zbar first" : ", ZXing first"));
  string_free(text);
  barcodescanner_free(scanner);
  decodedimage_free(photo);
}
BENCHMARK(BM_BarcodeScan)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// Levels 0 to 6 of a decoded photo written as JPEG files (the step after a download).
void BM_PyramidBuild(benchmark::State& state) {
  decodedimage_t photo;
  make_scene(photo, false);
  std::string folder_text = std::filesystem::temp_directory_path().string() + "/zu-pyramid-bench";
  string_t text;
  string_init(text);
  string_set_cstr(text, folder_text.c_str());
  path_t folder;
  path_init(folder);
  path_set(folder, text);
  string_set_cstr(text, "3f2a6c1e-8b4d-4e2f-9a7c-1d2e3f4a5b6c");
  cachedimage_t cache;
  cachedimage_init(cache);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder_text);
    state.ResumeTiming();
    if (!cachedimage_open_image(cache, folder, photo, text, 4096)) state.SkipWithError("build failed");
  }
  cachedimage_free(cache);
  std::filesystem::remove_all(folder_text);
  path_free(folder);
  string_free(text);
  decodedimage_free(photo);
}
BENCHMARK(BM_PyramidBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu
