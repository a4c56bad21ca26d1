#pragma once
// What the benchmarks that run two sides in turns share: round counts from the
// environment, the monotonic clock, the median over the rounds and the rounds
// themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zu/core/core_types.h"

namespace zu {

inline int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Seconds on the monotonic wall clock.
inline f64 wall_seconds() {
  return std::chrono::duration<f64>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline f64 median(std::vector<f64> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What a run in turns calls its two sides and their counters.
struct turnsnames_t {
  const char* ours;   // "ours": counter `<ours>_<rate>`, and in the printed rounds
  const char* base;   // "base"
  const char* rate;   // "fps": each side's runs per second
  const char* ratio;  // counter: our rate over the baseline's
};

// Runs the two sides in turns: ZU_BENCH_ROUNDS rounds (default 10) of `block` runs
// each (ZU_BENCH_BLOCK), the side going first alternating, after three untimed runs
// each, so a load that comes and goes falls on both alike. `now` gives seconds on
// the clock the sides are timed by; a side returns false when it failed, which
// stops the run with an error. Sets the rates and the ratio, each the median over
// the rounds; ZU_BENCH_VERBOSE=1 prints the rounds. Returns the rounds run, 0 on
// a failure.
template <class Now, class Ours, class Base>
int run_in_turns(benchmark::State& state, const turnsnames_t& names, int block, Now now, Ours ours, Base base) {
  block = env_int("ZU_BENCH_BLOCK", block);
  const int rounds = env_int("ZU_BENCH_ROUNDS", 10);
  for (int i = 0; i < 3; ++i)
    if (!ours() || !base()) {
      state.SkipWithError("a side failed");
      return 0;
    }
  std::vector<f64> ours_rate, base_rate, ratios;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      f64 ours_s = 0, base_s = 0;
      for (int side = 0; side < 2; ++side) {
        const bool ours_now = (side == 0) == (r % 2 == 0);
        const f64 t = now();
        for (int i = 0; i < block; ++i)
          if (!(ours_now ? ours() : base())) {
            state.SkipWithError("a side failed");
            return 0;
          }
        (ours_now ? ours_s : base_s) += now() - t;
      }
      ours_rate.push_back(block / ours_s);
      base_rate.push_back(block / base_s);
      ratios.push_back(base_s / ours_s);
      if (std::getenv("ZU_BENCH_VERBOSE"))
        std::fprintf(stderr, "round %d, %s first: %s %.3f ms, %s %.3f ms\n", r, r % 2 ? names.base : names.ours,
                     names.ours, 1e3 * ours_s / block, names.base, 1e3 * base_s / block);
    }
  }
  state.counters[std::string(names.ours) + "_" + names.rate] = median(ours_rate);
  state.counters[std::string(names.base) + "_" + names.rate] = median(base_rate);
  state.counters[names.ratio] = median(ratios);
  return rounds;
}

}  // namespace zu
