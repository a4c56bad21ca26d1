// A Canon viewfinder answer walked for its frame and geometry (the live-view path
// of every Canon frame), beside the one thing any reader of it must do: copy the
// frame's bytes out of the answer (memcpy into a buffer kept between frames).
// Printed: ours_us, base_us and ratio = ours / base. The answer is a frame of the
// argument's KB (1: what the records cost; 300: a live-view JPEG) after the sensor,
// zoom, zoom-rectangle, origin and AF records and one unknown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

void put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
}

void record(std::vector<u8>& out, u32 type, std::initializer_list<u32> words) {
  put32(out, u32(8 + 4 * words.size()));
  put32(out, type);
  for (u32 w : words) put32(out, w);
}

std::vector<u8> viewfinder_answer(u32 frame_bytes) {
  std::vector<u8> out;
  record(out, 14, {6000, 4000});
  record(out, 4, {5});
  record(out, 13, {1000, 800, 1200, 800});
  record(out, 5, {1000, 800});
  record(out, 8, {0, 0});
  record(out, 99, {7, 7, 7});
  put32(out, 8 + frame_bytes);
  put32(out, 1);
  for (u32 i = 0; i < frame_bytes; ++i) out.push_back(u8(i * 31));
  return out;
}

f64 us_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<f64, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_CanonViewfinderVsMemcpy(benchmark::State& state) {
  const u32 frame_bytes = u32(state.range(0)) * 1024;
  const std::vector<u8> answer = viewfinder_answer(frame_bytes);
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  u8* dst = nullptr;
  mtpbuffer_reset(buf);
  if (!mtpbuffer_reserve(buf, answer.size(), dst)) {
    state.SkipWithError("no buffer");
    return;
  }
  std::memcpy(dst, answer.data(), answer.size());
  mtpbuffer_commit(buf, answer.size());
  mtpdevice_t dev;
  mtpdevice_init(dev);
  dev.protocol = MTPPROTOCOL_Canon;
  dev.camera.liveview.is_enabled = true;
  std::vector<u8> copy(frame_bytes);
  const u8* frame = answer.data() + answer.size() - frame_bytes;
  f64 ours = 0, base = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    mtpcanon_parse_viewfinder(dev, buf, 0);
    ours += us_since(t);
    mtpdevice_clear_updates(dev);
    t = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), frame, frame_bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    base += us_since(t);
  }
  const f64 n = f64(state.iterations());
  state.counters["ours_us"] = ours / n;
  state.counters["base_us"] = base / n;
  state.counters["ratio"] = base > 0 ? ours / base : 0;
  mtpdevice_free(dev);
  mtpbuffer_free(buf);
}
BENCHMARK(BM_CanonViewfinderVsMemcpy)->Arg(1)->Arg(300);

}  // namespace
}  // namespace zu
