// The photo pipeline beside outside baselines, timed in the same run and printed as
// ours, the baseline and their ratio (ours / baseline: below 1 is faster):
// - JPEG decode against libjpeg-turbo driven directly as djpeg drives it (RGB rows
//   into one reused buffer), at full size and at each DCT scale;
// - a photo's thumbnail pyramid from its JPEG file against libvips making the
//   pyramid's largest level from the same file and saving it, in this process
//   (what vipsthumbnail does, without a shell and a process start to time).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../bench_turns.h"
#include "bench_photo.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_memory.h"
#include "zu/image/image_cachedimage.h"

namespace zu {
namespace {

using clock_type = std::chrono::steady_clock;

f64 seconds_since(clock_type::time_point start) {
  return std::chrono::duration<f64>(clock_type::now() - start).count();
}

void report(benchmark::State& state, f64 ours, f64 base, u64 runs) {
  state.counters["ours_ms"] = ours * 1e3 / f64(runs);
  state.counters["base_ms"] = base * 1e3 / f64(runs);
  state.counters["ratio"] = base > 0 ? ours / base : 0;
}

// Memory for the baseline's picture as ours is had: not cleared, kept between
// decodes or let go to take new pages for each, and new pages asked for in huge
// pages (ours advises them for a new pixel block: a few dozen page faults for a
// photo instead of one per 4 KiB).
struct pixels_t {
  std::unique_ptr<u8[]> bytes;
  u64 size = 0;
  u8* data() { return bytes.get(); }
  void resize(u64 n) {
    if (n <= size) return;
    bytes.reset(new u8[n]);
    size = n;
    constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
    const uintptr_t begin = (uintptr_t(bytes.get()) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (uintptr_t(bytes.get()) + n) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  void release() { bytes.reset(), size = 0; }
};

// djpeg's decode: default output (RGB), the library's recommended rows per call.
bool libjpeg_decode(const buffer_t& jpeg, u32 denom, pixels_t& out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, buffer_bytes(jpeg), static_cast<unsigned long>(buffer_num_bytes(jpeg)));
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = denom;
  jpeg_start_decompress(&d);
  u64 stride = u64(d.output_width) * u64(d.output_components);
  out.resize(stride * d.output_height);
  std::vector<JSAMPROW> rows(size_t(d.rec_outbuf_height));
  while (d.output_scanline < d.output_height) {
    for (int i = 0; i < d.rec_outbuf_height; ++i)
      rows[size_t(i)] = out.data() + stride * std::min<u64>(d.output_scanline + u32(i), d.output_height - 1);
    jpeg_read_scanlines(&d, rows.data(), JDIMENSION(d.rec_outbuf_height));
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

void need_denominator(const void* user, u32 width, u32 height, u32& need_width, u32& need_height) {
  u32 denom = *static_cast<const u32*>(user);
  need_width = width / denom;
  need_height = height / denom;
}

// Both decodes run on the calling thread: each is timed in that thread's processor
// time (user and system, page faults included), so the machine's other load does
// not fall on one side more than the other.
f64 decode_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return f64(t.tv_sec) + f64(t.tv_nsec) * 1e-9;
}

// The calling thread's page faults so far (minor and major): what taking new
// memory costs shows here.
u64 thread_faults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u64(u.ru_minflt) + u64(u.ru_majflt);
}

// Range 0: the DCT scale denominator (1 is the full-size decode). Range 1: 0 decodes
// into the memory of the run before (a thread's scratch image), 1 into new memory
// on both sides (a photo decoded into the resource cache, djpeg's own process):
// our kept mappings are given back and the baseline's block is let go, so each
// side takes fresh pages from the system and neither clears them. The side going
// first alternates.
void BM_JpegDecodeVsLibjpeg(benchmark::State& state) {
  benchphoto_t& p = bench_photo();
  u32 denom = u32(state.range(0));
  bool fresh = state.range(1) != 0;
  imagecodec_t codec{};
  imagecodec_init(codec);
  image_t image;
  image_init(image);
  pixels_t base_out;
  decodeneed_t need{need_denominator, &denom};
  codec_t c = CODEC_Unknown;
  u32 w = 0, h = 0;
  f64 ours = 0, base = 0;
  u64 runs = 0, ours_faults = 0, base_faults = 0;
  for (auto _ : state) {
    if (fresh) {
      image_free(image);
      memory_trim_freed(clock_ticks());
      base_out.release();
    }
    f64 t = 0;
    for (int side = 0; side < 2; ++side) {
      const bool ours_now = (side == 0) == (runs % 2 == 0);
      const u64 faults0 = thread_faults();
      const f64 start = decode_seconds();
      if (ours_now) {
        if (!imagecodec_decode_scaled(codec, p.jpeg, need, c, image, w, h)) state.SkipWithError("decode failed");
        t = decode_seconds() - start;
        benchmark::DoNotOptimize(image.buffer.data);
      } else {
        libjpeg_decode(p.jpeg, denom, base_out);
        base += decode_seconds() - start;
        benchmark::DoNotOptimize(base_out.data());
      }
      (ours_now ? ours_faults : base_faults) += thread_faults() - faults0;
    }
    ours += t;
    ++runs;
    state.SetIterationTime(t);
  }
  report(state, ours, base, runs);
  state.counters["ours_faults"] = f64(ours_faults) / f64(runs);
  state.counters["base_faults"] = f64(base_faults) / f64(runs);
  state.SetLabel(std::to_string(image_width(image)) + "x" + std::to_string(image_height(image)) + " RGBA vs RGB" +
                (fresh ? ", new memory" : ", reused memory"));
  image_free(image);
}
BENCHMARK(BM_JpegDecodeVsLibjpeg)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::string bench_folder() { return std::filesystem::temp_directory_path().string() + "/zu-pipeline-bench"; }

bool vips_ready() {
  static const bool ready = [] {
    if (VIPS_INIT("zuimage_bench") != 0) return false;
    vips_cache_set_max(0);
    return true;
  }();
  return ready;
}

// vipsthumbnail's work: the level at exactly width x height (lanczos3, as the
// pyramid's largest level), saved as a JPEG of quality 92 with 4:2:0 chroma as our
// encoder writes it (libvips keeps full chroma at that quality unless told).
// `shrink` > 0 loads at that DCT shrink first, as our decode does; 0 lets the
// thumbnail choose its own shrink-on-load. libvips keeps no result between runs.
bool vips_thumbnail_file(const std::string& source, u32 width, u32 height, u32 shrink, const std::string& out) {
  if (!vips_ready()) return false;
  VipsImage* thumb = nullptr;
  if (shrink == 0) {
    if (vips_thumbnail(source.c_str(), &thumb, int(width), "height", int(height), "size", VIPS_SIZE_FORCE,
                       nullptr) != 0)
      return false;
  } else {
    VipsImage* loaded = nullptr;
    if (vips_jpegload(source.c_str(), &loaded, "shrink", int(shrink), "access", VIPS_ACCESS_SEQUENTIAL, nullptr) != 0)
      return false;
    const int made =
        vips_thumbnail_image(loaded, &thumb, int(width), "height", int(height), "size", VIPS_SIZE_FORCE, nullptr);
    g_object_unref(loaded);
    if (made != 0) return false;
  }
  const bool ok = vips_image_get_width(thumb) == int(width) && vips_image_get_height(thumb) == int(height) &&
                  vips_jpegsave(thumb, out.c_str(), "Q", 92, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON, nullptr) == 0;
  g_object_unref(thumb);
  return ok;
}

// The processor time of every thread of the process: both sides spread work over
// threads (OpenCV's and libvips' pools), and this counts all of it.
f64 process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return f64(t.tv_sec) + f64(t.tv_nsec) * 1e-9;
}

// The benchmark photo as a file, and its largest level at a texture size: 8192 (the
// application's default) makes level 1 (3000 x 2000, from a half-scale decode) the
// largest; 4096 makes level 0 (4096 x 2730, from the full-size decode).
struct pyramidcase_t {
  std::string folder, source;
  u32 top_w, top_h;
  u32 shrink;  // our decode's: the largest power of two whose output still covers the level
};

bool pyramid_case(benchmark::State& state, u32 max_size, pyramidcase_t& c) {
  benchphoto_t& p = bench_photo();
  c.folder = bench_folder();
  std::filesystem::create_directories(c.folder);
  c.source = c.folder + "/photo.jpg";
  FILE* f = std::fopen(c.source.c_str(), "wb");
  const bool written =
      f && std::fwrite(buffer_bytes(p.jpeg), 1, buffer_num_bytes(p.jpeg), f) == buffer_num_bytes(p.jpeg);
  if (f) std::fclose(f);
  if (!written) {
    state.SkipWithError("cannot write the photo");
    return false;
  }
  c.top_w = max_size < PHOTO_W ? max_size : PHOTO_W / 2;
  c.top_h = max_size < PHOTO_W ? u32(f32(PHOTO_H) * (f32(max_size) / f32(PHOTO_W))) : PHOTO_H / 2;
  c.shrink = 1;
  while (c.shrink < 8 && PHOTO_W / (c.shrink * 2) >= c.top_w && PHOTO_H / (c.shrink * 2) >= c.top_h) c.shrink *= 2;
  return true;
}

// Range 0: the largest texture size. The baseline (`base_ms`) loads at the same DCT
// shrink as our decode (BM_VipsThumbnail shows libvips choosing its own), on libvips'
// default pool of one worker per processor; `base1_ms` (`ratio1`) is the same with one
// worker. Ours reduces the photo (4096) on OpenCV's pool and does the rest on one
// thread. `*_cpu_ms` are the processor times of all threads (`cpu_ratio`: the work
// either side does, whatever the machine's load). Each figure is the median of the
// runs; the two sides take turns going first.
// Photos follow each other within a second, as in a shoot, so our memory for the
// next photo is the last one's, kept that long (core_memorymap.cpp).
void BM_PyramidVsVips(benchmark::State& state) {
  const u32 max_size = u32(state.range(0));
  pyramidcase_t pc;
  if (!pyramid_case(state, max_size, pc)) return;
  const std::string& folder_text = pc.folder;
  const std::string& source = pc.source;
  const u32 top_w = pc.top_w, top_h = pc.top_h, shrink = pc.shrink;
  const std::string vips_out = folder_text + "/vips_photo.jpg";
  std::string cache_text = folder_text + "/cache";
  string_t text;
  string_init(text);
  string_set_cstr(text, cache_text.c_str());
  path_t cache_folder;
  path_init(cache_folder);
  path_set(cache_folder, text);
  string_t source_text;
  string_init(source_text);
  string_set_cstr(source_text, source.c_str());
  string_set_cstr(text, "3f2a6c1e-8b4d-4e2f-9a7c-1d2e3f4a5b6c");
  cachedimage_t cache;
  cachedimage_init(cache);
  // Per run, so that the medians leave out the runs another process on the machine slowed.
  std::vector<f64> ours, base, base_one, ours_cpu, base_cpu;
  auto run_ours = [&] {
    std::filesystem::remove_all(cache_text);
    const f64 cpu = process_seconds();
    const auto start = clock_type::now();
    if (!cachedimage_open(cache, cache_folder, source_text, text, max_size)) state.SkipWithError("build failed");
    ours.push_back(seconds_since(start));
    ours_cpu.push_back(process_seconds() - cpu);
    cachedimage_free(cache);
    cachedimage_init(cache);
  };
  auto run_vips = [&] {
    const f64 cpu = process_seconds();
    auto start = clock_type::now();
    bool ok = vips_thumbnail_file(source, top_w, top_h, shrink, vips_out);
    base.push_back(seconds_since(start));
    base_cpu.push_back(process_seconds() - cpu);
    // The same with libvips' pool cut to one worker (besides its loader and writer).
    vips_concurrency_set(1);
    start = clock_type::now();
    ok = vips_thumbnail_file(source, top_w, top_h, shrink, vips_out) && ok;
    base_one.push_back(seconds_since(start));
    vips_concurrency_set(0);
    if (!ok) state.SkipWithError("libvips failed (Debian package libvips-dev)");
  };
  for (auto _ : state) {
    // Each side goes first every other run.
    if (ours.size() % 2 == 0) {
      run_ours();
      run_vips();
    } else {
      run_vips();
      run_ours();
    }
    state.SetIterationTime(ours.back());
  }
  const f64 ours_ms = median(ours) * 1e3, base_ms = median(base) * 1e3, base1_ms = median(base_one) * 1e3;
  const f64 ours_cpu_ms = median(ours_cpu) * 1e3, base_cpu_ms = median(base_cpu) * 1e3;
  state.counters["ours_ms"] = ours_ms;
  state.counters["base_ms"] = base_ms;
  state.counters["ratio"] = base_ms > 0 ? ours_ms / base_ms : 0;
  state.counters["base1_ms"] = base1_ms;
  state.counters["ratio1"] = base1_ms > 0 ? ours_ms / base1_ms : 0;
  state.counters["cpu_ratio"] = base_cpu_ms > 0 ? ours_cpu_ms / base_cpu_ms : 0;
  state.counters["ours_cpu_ms"] = ours_cpu_ms;
  state.counters["base_cpu_ms"] = base_cpu_ms;
  state.SetLabel("largest level " + std::to_string(top_w) + "x" + std::to_string(top_h) + ", load shrink 1/" +
                 std::to_string(shrink));
  cachedimage_free(cache);
  path_free(cache_folder);
  string_free(text);
  string_free(source_text);
  std::filesystem::remove_all(folder_text);
}
// libvips' thumbnail choosing its own shrink-on-load (none below a shrink of 4, so
// at 8192 it decodes the photo at full size and reduces it by two), for reference.
void BM_VipsThumbnail(benchmark::State& state) {
  pyramidcase_t pc;
  if (!pyramid_case(state, u32(state.range(0)), pc)) return;
  const std::string out = pc.folder + "/vips_photo.jpg";
  for (auto _ : state)
    if (!vips_thumbnail_file(pc.source, pc.top_w, pc.top_h, 0, out))
      state.SkipWithError("libvips failed (Debian package libvips-dev)");
  std::filesystem::remove_all(pc.folder);
}
BENCHMARK(BM_VipsThumbnail)->Arg(8192)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_PyramidVsVips)->Arg(8192)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu
