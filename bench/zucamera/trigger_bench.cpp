// Trigger spread: N latch threads blocked on N trigger latches, released by one
// release-all with interval 0, against the same N threads released by one plain
// condition-variable broadcast. Each round records when every thread left its
// wait; the spread is last minus first. Printed per N: median and worst spread of
// both (µs) and ratio = our median / the broadcast's median.
// BM_TriggerInterval/n releases 8 latches n ms apart and prints the error of each
// thread's wake-up against the first one's plus n x index (median and worst, µs),
// and the worst error of the releases themselves against the call.
// BM_TriggerThroughManager/N does what a trigger does on a rig: N simulated
// cameras attached to the transport manager, each checked out to its latch thread
// with its own latch, one release-all, and each camera's capture command (20 ms)
// sent as its latch goes; the spread is between the first and the last command
// sent. Beside it the same N threads released by one plain condition-variable
// broadcast, each then running the same 20 ms command.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/core/core_record.h"
#include "zu/transport/transport_latch.h"
#include "zu/transport/transport_manager.h"
#include "bench_cameras.h"

namespace zu {
namespace {

enum class Mode { Latches, Broadcast };

// N threads that, at each round, wait either on their own trigger latch or on
// one shared condition variable, and note the tick at which they went on.
class LatchThreads {
 public:
  // command_ms: what each thread does once it went on, as a camera's capture command.
  explicit LatchThreads(s32 n, s64 command_ms = 0) : n_(n), command_ms_(command_ms), wake_(size_t(n)) {
    // One engage line per latch and round would time the log, not the latches.
    log_set_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera, false);
    trlatches_init(latches);
    for (s32 i = 0; i < n; ++i) threads_.emplace_back([this, i] { run(i); });
  }
  ~LatchThreads() {
    {
      std::lock_guard<std::mutex> lock(round_mutex_);
      quit_ = true;
      round_++;
    }
    round_cond_.notify_all();
    trlatches_stop(latches);
    {
      std::lock_guard<std::mutex> lock(base_mutex_);
      base_go_++;
    }
    base_cond_.notify_all();
    for (std::thread& t : threads_) t.join();
    trlatches_free(latches);
  }

  // One round; the wake ticks of every thread, in thread order.
  const std::vector<u64>& round(Mode mode, s64 interval_ms) {
    if (mode == Mode::Latches)
      for (s32 i = 0; i < n_; ++i) trlatches_engage(latches, i);
    ready_ = 0;
    done_ = 0;
    {
      std::lock_guard<std::mutex> lock(round_mutex_);
      mode_ = mode;
      round_++;
    }
    round_cond_.notify_all();
    while (ready_.load() < n_) std::this_thread::yield();
    // Every thread is about to block; give the last ones time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    start_ = clock_ticks();
    if (mode == Mode::Latches) {
      trlatches_release_all(latches, interval_ms);
    } else {
      {
        std::lock_guard<std::mutex> lock(base_mutex_);
        base_go_++;
      }
      base_cond_.notify_all();
    }
    while (done_.load() < n_) std::this_thread::yield();
    return wake_;
  }
  u64 start() const { return start_; }

  trlatches_t latches;

 private:
  void run(s32 i) {
    u64 seen = 0;
    for (;;) {
      Mode mode;
      {
        std::unique_lock<std::mutex> lock(round_mutex_);
        round_cond_.wait(lock, [&] { return round_ != seen; });
        seen = round_;
        if (quit_) return;
        mode = mode_;
      }
      if (mode == Mode::Latches) {
        ready_++;
        trlatches_wait(latches, i);
      } else {
        std::unique_lock<std::mutex> lock(base_mutex_);
        u64 go = base_go_;
        ready_++;
        base_cond_.wait(lock, [&] { return base_go_ != go; });
      }
      wake_[size_t(i)] = clock_ticks();
      if (command_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(command_ms_));
      done_++;
    }
  }

  s32 n_;
  s64 command_ms_;
  std::vector<u64> wake_;
  std::vector<std::thread> threads_;
  std::mutex round_mutex_;
  std::condition_variable round_cond_;
  u64 round_ = 0;
  Mode mode_ = Mode::Latches;
  bool quit_ = false;
  std::mutex base_mutex_;
  std::condition_variable base_cond_;
  u64 base_go_ = 0;
  std::atomic<s32> ready_{0};
  std::atomic<s32> done_{0};
  u64 start_ = 0;
};

f64 spread_us(const std::vector<u64>& wake) {
  auto [lo, hi] = std::minmax_element(wake.begin(), wake.end());
  return f64(*hi - *lo) / 1e3;
}

f64 worst(const std::vector<f64>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Median and worst spread of both, and our median against the broadcast's.
void spread_counters(benchmark::State& state, const std::vector<f64>& ours, const std::vector<f64>& base) {
  state.counters["ours_med_us"] = bench_median(ours);
  state.counters["ours_max_us"] = worst(ours);
  state.counters["base_med_us"] = bench_median(base);
  state.counters["base_max_us"] = worst(base);
  state.counters["ratio"] = bench_median(base) > 0 ? bench_median(ours) / bench_median(base) : 0;
}

void BM_TriggerSpreadVsBroadcast(benchmark::State& state) {
  LatchThreads threads(s32(state.range(0)));
  std::vector<f64> ours, base;
  for (auto _ : state) {
    ours.push_back(spread_us(threads.round(Mode::Latches, 0)));
    base.push_back(spread_us(threads.round(Mode::Broadcast, 0)));
  }
  spread_counters(state, ours, base);
}
BENCHMARK(BM_TriggerSpreadVsBroadcast)->Arg(8)->Arg(50)->Arg(100)->Iterations(400)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TriggerInterval(benchmark::State& state) {
  const s64 interval = state.range(0);
  LatchThreads threads(8);
  f64 worst_error = 0, worst_release = 0;
  std::vector<f64> errors;
  for (auto _ : state) {
    const std::vector<u64>& wake = threads.round(Mode::Latches, interval);
    // The releases themselves, against the call: latch k at k x n ms.
    for (size_t k = 0; k < wake.size(); ++k) {
      f64 at_us = (f64(threads.latches.latches[k].released_at) - f64(threads.start())) / 1e3;
      worst_release = std::max(worst_release, std::abs(at_us - f64(interval) * 1e3 * f64(k)));
    }
    for (size_t k = 1; k < wake.size(); ++k) {
      // Each latch against the first one's release: n x index ms apart.
      f64 apart_us = (f64(wake[k]) - f64(wake[0])) / 1e3;
      f64 error = std::abs(apart_us - f64(interval) * 1e3 * f64(k));
      errors.push_back(error);
      worst_error = std::max(worst_error, error);
    }
  }
  state.counters["err_med_us"] = bench_median(errors);
  state.counters["err_max_us"] = worst_error;
  state.counters["release_err_max_us"] = worst_release;
}
BENCHMARK(BM_TriggerInterval)->Arg(1)->Arg(5)->Arg(25)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- through the transport manager ------------------------------------------------

constexpr s64 COMMAND_MS = 20;

std::atomic<s32> g_armed{0};
std::vector<std::atomic<u64>> g_sent(128);  // by latch: when its capture command went
const transportkind_t* g_test_kind = nullptr;

// The test kind with a capture command of COMMAND_MS that notes when it was sent.
u32 timed_execute(transport_t& t, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count) {
  if (latch < 0) return g_test_kind->execute(t, latch, protocol, operation, params, count);
  g_armed++;
  if (!transport_wait_latch(t, latch)) return TRANSPORT_ResponseLatchCancelled;
  g_sent[size_t(latch)] = clock_ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds(COMMAND_MS));
  return TRANSPORT_ResponseOK;
}

const trmtpops_t k_capture_ops{
    nullptr,
    bench_capture_at_latch,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// One trigger of every camera; the spread of their capture commands (µs).
f64 manager_round(trmanager_t& m, std::vector<trdevice_t>& devices) {
  const s32 n = s32(devices.size());
  g_armed = 0;
  for (s32 i = 0; i < n; ++i) {
    trmanager_engage_latch(m, i);
    trmanager_request_latch(m, devices[size_t(i)], i);
  }
  // Every latch thread holds a camera at its latch (a thread shared by two holds
  // the second until the first has fired).
  while (g_armed.load() < std::min(n, m.latchpool.num_threads)) std::this_thread::yield();
  // Every latch thread is about to block; give the last ones time to get there.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  trmanager_release_all_latches(m, 0);
  while (trpins_count(m.pinned_devices) > 0) msgchannel_dispatch(1, TIMEUNIT_Milliseconds);
  std::vector<u64> sent(static_cast<size_t>(n));
  for (s32 i = 0; i < n; ++i) sent[size_t(i)] = g_sent[size_t(i)].load();
  return spread_us(sent);
}

void BM_TriggerThroughManager(benchmark::State& state) {
  const s32 n = s32(state.range(0));
  log_set_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera, false);
  g_test_kind = testtransport_kind();
  transportkind_t timed = *g_test_kind;
  timed.execute = timed_execute;
  const transportkind_t* previous_kind = transportkind_set(TRANSPORTTYPE_Test, &timed);
  const trmtpops_t* previous_ops = trmtpops_set(&k_capture_ops);
  trmanager_t& m = trmanager_get();
  trmanager_start(m);
  std::vector<trdevice_t> devices = bench_attach_cameras(m, n);
  std::vector<f64> ours, base;
  if (devices.size() != size_t(n)) {
    state.SkipWithError("the simulated cameras did not attach");
  } else {
    LatchThreads plain(n, COMMAND_MS);
    manager_round(m, devices);  // latch threads started
    for (auto _ : state) {
      ours.push_back(manager_round(m, devices));
      base.push_back(spread_us(plain.round(Mode::Broadcast, 0)));
    }
  }
  for (trdevice_t& d : devices) trdevice_release(d);
  trmanager_stop(m);
  bench_set_config("zucamera.num_test_devices", "0");
  trmtpops_set(previous_ops);
  transportkind_set(TRANSPORTTYPE_Test, previous_kind);
  spread_counters(state, ours, base);
}
BENCHMARK(BM_TriggerThroughManager)->Arg(10)->Arg(50)->Arg(100)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu
