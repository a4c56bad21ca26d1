// Capture of 50 simulated cameras through the transport manager: the time from one
// release-all of their trigger latches to the last photo saved (latch threads,
// answers, the camera thread's loop, the download pools, the transfers and the
// saves), beside the same 50 transfers and saves run straight on plain threads laid
// out as the pools are (port = camera mod 6, four threads per port). Printed:
// ours_ms, base_ms and ratio = ours / base (the manager's overhead over the
// transfers alone), sim_ms, the simulated transfer time of the busiest thread, and
// ratio_sim = ours / sim_ms.
// The generated photo is encoded once, before the first round.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../../zucamera/tests/support/simulated_download.h"
#include "bench_cameras.h"
#include "zu/core/core_channel.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/transport/transport_manager.h"

namespace zu {
namespace {

constexpr s32 CAMERAS = 50;
constexpr s32 PORTS = BENCH_TestPorts;

std::atomic<s32> g_saved{0};
std::atomic<u64> g_last_save{0};
string_t* g_folder = nullptr;

void note_save() {
  g_last_save.store(clock_ticks());
  g_saved++;
}

const trmtpops_t k_ops{
    [](mtpdevice_t& mtp) {
      simulated_download_save(mtp, 1, *g_folder, mtp.camera.serial_number);
      note_save();
    },
    bench_capture_at_latch,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

std::string make_folder() {
  char pattern[] = "/tmp/zu_capture_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

void empty_folder(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
}

f64 ms_between(u64 a, u64 b) { return f64(b - a) / 1e6; }

// One capture of every camera; the milliseconds from the release to the last save.
f64 capture_round(trmanager_t& m, std::vector<trdevice_t>& devices) {
  const s32 cameras = s32(devices.size());
  g_saved = 0;
  for (s32 i = 0; i < cameras; ++i) {
    trmanager_engage_latch(m, i);
    trmanager_request_latch(m, devices[size_t(i)], i);
  }
  u64 start = clock_ticks();
  trmanager_release_all_latches(m, 0);
  std::vector<bool> requested(devices.size(), false);
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  // The camera thread's loop: answers come in, each camera back from its capture
  // reports its photo and goes to its download thread.
  while (g_saved.load() < cameras) {
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    for (size_t i = 0; i < devices.size(); ++i) {
      if (requested[i] || !trdevice_is_available(devices[i])) continue;
      mtpdevice_t& mtp = trdevice_mtp(devices[i]);
      mtp.io.execute(MTPPROTOCOL_Nikon, 0x90C8, nullptr, 0, mtp.io.userctx);
      if (mtp.io.read(MTPPROTOCOL_Nikon, 0x90C7, nullptr, 0, buf, mtp.io.userctx) != MTPRESPONSE_OK ||
          mtpbuffer_payload_size(buf) < 14)
        continue;
      requested[i] = true;
      trmanager_request_download(m, devices[i]);
    }
  }
  f64 ms = ms_between(start, g_last_save.load());
  mtpbuffer_free(buf);
  while (trpins_count(m.pinned_devices) > 0) msgchannel_dispatch(1, TIMEUNIT_Milliseconds);
  return ms;
}

// The same transfers and saves on plain threads with the pools' layout. The
// threads live for the whole benchmark, as the pools' threads do, and each keeps
// its simulated cameras open.
class PlainThreads {
 public:
  PlainThreads() {
    std::vector<std::vector<s32>> layout(size_t(PORTS * TRMANAGER_PoolThreads));
    s32 next[PORTS] = {};
    for (s32 i = 0; i < CAMERAS; ++i) {
      s32 port = i % PORTS;
      layout[size_t(port * TRMANAGER_PoolThreads + next[port])].push_back(i);
      next[port] = (next[port] + 1) % TRMANAGER_PoolThreads;
    }
    for (std::vector<s32>& cameras : layout)
      if (!cameras.empty()) threads_.emplace_back([this, cameras] { run(cameras); });
  }
  ~PlainThreads() {
    quit_ = true;
    round_++;
    for (std::thread& t : threads_) t.join();
  }
  f64 round() {
    done_ = 0;
    last_ = 0;
    u64 start = clock_ticks();
    round_++;
    while (done_.load() < s32(threads_.size())) std::this_thread::yield();
    return ms_between(start, last_.load());
  }

 private:
  struct camera_t {
    testtransport_t part;
    transportid_t id;
    mtpdevice_t mtp;
  };
  void run(const std::vector<s32>& indices) {
    std::vector<camera_t> cameras(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) {
      camera_t& c = cameras[k];
      testtransport_init(c.part);
      transportid_init(c.id);
      string_printf(c.id.path, "TEST_%d_%d", indices[k] % PORTS, indices[k]);
      testtransport_open(c.part, c.id);
      // Only the read callback runs: the part's own answers, no PTP session.
      mtpdevice_init(c.mtp);
      c.mtp.io.read = [](u32 protocol, u32 op, const u32* p, u32 n, mtpbuffer_t& b, void* ctx) {
        return testtransport_read(*static_cast<testtransport_t*>(ctx), protocol, op, p, n, b);
      };
      c.mtp.io.userctx = &c.part;
    }
    u32 seen = 0;
    for (;;) {
      while (round_.load() == seen) std::this_thread::yield();
      seen = round_.load();
      if (quit_) break;
      for (camera_t& c : cameras) {
        simulated_download_save(c.mtp, 1, *g_folder, c.id.path);
        u64 now = clock_ticks();
        u64 last = last_.load();
        while (now > last && !last_.compare_exchange_weak(last, now)) {
        }
      }
      done_++;
    }
    for (camera_t& c : cameras) {
      mtpdevice_free(c.mtp);
      transportid_free(c.id);
      testtransport_free(c.part);
    }
  }

  std::vector<std::thread> threads_;
  std::atomic<u32> round_{0};
  std::atomic<bool> quit_{false};
  std::atomic<s32> done_{0};
  std::atomic<u64> last_{0};
};

void BM_CaptureFiftyVsTransfers(benchmark::State& state) {
  log_set_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera, false);
  std::string folder = make_folder();
  string_t folder_text;
  string_init(folder_text);
  string_set_std(folder_text, folder);
  g_folder = &folder_text;
  testtimings_t timings = testtimings_default();
  timings.capture_ms = 0;  // only the transfers are simulated
  testtimings_set(timings);
  buffer_t photo;
  buffer_init(photo);
  testphoto_generated(photo);  // encoded once, before any timing
  f64 sim_ms = f64(photo.num_bytes) / timings.bytes_per_ms * 3;  // 9 cameras on a 4-thread port: 3 on one thread
  buffer_free(photo);

  const trmtpops_t* previous = trmtpops_set(&k_ops);
  trmanager_t& m = trmanager_get();
  trmanager_start(m);
  std::vector<trdevice_t> devices = bench_attach_cameras(m, CAMERAS);
  std::vector<f64> ours, base;
  if (devices.size() != size_t(CAMERAS)) {
    state.SkipWithError("the simulated cameras did not attach");
  } else {
    PlainThreads plain;
    capture_round(m, devices);  // threads started, pools set up
    plain.round();
    empty_folder(folder);
    for (auto _ : state) {
      ours.push_back(capture_round(m, devices));
      empty_folder(folder);
      base.push_back(plain.round());
      empty_folder(folder);
    }
  }
  for (trdevice_t& d : devices) trdevice_release(d);
  trmanager_stop(m);
  trmtpops_set(previous);
  g_folder = nullptr;
  string_free(folder_text);
  std::filesystem::remove_all(folder);
  state.counters["ours_ms"] = bench_median(ours);
  state.counters["base_ms"] = bench_median(base);
  state.counters["sim_ms"] = sim_ms;
  state.counters["ratio"] = bench_median(base) > 0 ? bench_median(ours) / bench_median(base) : 0;
  state.counters["ratio_sim"] = sim_ms > 0 ? bench_median(ours) / sim_ms : 0;
}
BENCHMARK(BM_CaptureFiftyVsTransfers)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The process's resident bytes.
// What a shoot leaves resident: 100 simulated cameras with photos of 6 MB, shot
// `rounds` times through the transport manager's download pools (24 threads);
// the resident size before the first shoot (cameras attached, nothing
// downloaded), at the end of the shoots (every download ended, `end_MB`), once
// the threads have been idle long enough to give their memory back (`after_MB`),
// and ratio = after / before.
void BM_ShootMemory(benchmark::State& state) {
  constexpr s32 kCameras = 100;
  constexpr u64 kPhotoBytes = 6000000;
  log_set_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera, false);
  std::string folder = make_folder();
  std::string photos = folder + "_photo";
  std::filesystem::create_directories(photos);
  {
    // The generated JPEG padded to 6 MB: what follows its end marker is ignored.
    buffer_t jpeg;
    buffer_init(jpeg);
    testphoto_generated(jpeg);
    std::string bytes(reinterpret_cast<const char*>(buffer_bytes(jpeg)), size_t(buffer_num_bytes(jpeg)));
    buffer_free(jpeg);
    bytes.resize(std::max<size_t>(bytes.size(), kPhotoBytes), '\0');
    FILE* f = std::fopen((photos + "/photo.jpg").c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  bench_set_config("zucamera.test_photo_path", photos.c_str());
  string_t folder_text;
  string_init(folder_text);
  string_set_std(folder_text, folder);
  g_folder = &folder_text;
  testtimings_t timings = testtimings_default();
  timings.capture_ms = 0;
  timings.bytes_per_ms = 1e9;  // memory is measured, not time
  testtimings_set(timings);
  const trmtpops_t* previous = trmtpops_set(&k_ops);
  trmanager_t& m = trmanager_get();
  trmanager_start(m);
  std::vector<trdevice_t> devices = bench_attach_cameras(m, kCameras);
  const s64 rounds = state.range(0);
  f64 before = 0, at_end = 0, after = 0;
  if (devices.size() != size_t(kCameras)) state.SkipWithError("the simulated cameras did not attach");
  for (auto _ : state) {
    if (devices.size() != size_t(kCameras)) break;
    // Measured as `after` is, once the threads are idle, and without what the
    // benchmark's own setup (the photo it made) left for reuse.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CHANNEL_IDLE_MS));
    memory_trim_freed(clock_ticks());
    before = bench_resident_mb();
    for (s64 r = 0; r < rounds; ++r) {
      capture_round(m, devices);
      empty_folder(folder);
    }
    at_end = bench_resident_mb();
    // The threads give back their rings and freed buffers once idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CHANNEL_IDLE_MS));
    after = bench_resident_mb();
    if (const char* dump = std::getenv("ZU_BENCH_MEMDUMP")) memory_dump(dump);  // the blocks by tag
  }
  for (trdevice_t& d : devices) trdevice_release(d);
  trmanager_stop(m);
  trmtpops_set(previous);
  bench_set_config("zucamera.test_photo_path", "");
  g_folder = nullptr;
  string_free(folder_text);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(photos);
  state.counters["before_MB"] = before;
  state.counters["end_MB"] = at_end;
  state.counters["after_MB"] = after;
  state.counters["per_thread_MB"] = (after - before) / f64(PORTS * TRMANAGER_PoolThreads);
  state.counters["ratio"] = before > 0 ? after / before : 0;
}
BENCHMARK(BM_ShootMemory)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu
