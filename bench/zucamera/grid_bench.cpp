// Looking a photo up by key in a grid of many photos (the work of every photo
// message a grid handles), in turns with the standard library's hash map of
// strings doing the same lookups.
#include <benchmark/benchmark.h>

#include <ctime>

#include <string>
#include <unordered_map>
#include <vector>

#include "../bench_turns.h"
#include "zu/grid/grid.h"

namespace zu {
namespace {

// Photo keys are UUID texts.
std::vector<std::string> make_keys(s64 n) {
  std::vector<std::string> keys;
  string_t uuid;
  string_init(uuid);
  for (s64 i = 0; i < n; ++i) {
    string_set_uuid(uuid);
    keys.push_back(string_cstr(uuid));
  }
  string_free(uuid);
  return keys;
}

// Lookups in a scrambled order so no two in a row share a bucket by luck.
std::vector<size_t> make_order(size_t n) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = (i * 2654435761u) % n;
  return order;
}

f64 thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return f64(t.tv_sec) + f64(t.tv_nsec) * 1e-9;
}

// The same lookups, in the same scrambled order, through the grid's photo table
// and through a std::unordered_map from the same key texts to the records, in
// turns (a block is one pass over every key), timed in the thread's processor time.
// `ours_lookups_s` and `map_lookups_s` are lookups a second; `ratio` = ours / the map's.
void BM_PhotoLookupVsUnorderedMap(benchmark::State& state) {
  std::vector<std::string> keys = make_keys(state.range(0));
  gridsetup_t setup;
  gridsetup_init(setup);
  grid_t grid;
  grid_init(grid, setup);
  std::vector<string_t> texts(keys.size());
  std::unordered_map<std::string, gridphoto_t*> map;
  for (size_t i = 0; i < keys.size(); ++i) {
    string_init(texts[i]);
    string_set_std(texts[i], keys[i]);
    map.emplace(keys[i], grid_find_photo(grid, texts[i], true));
  }
  std::vector<size_t> order = make_order(keys.size());
  u64 misses = 0;
  auto ours = [&] {
    for (size_t i : order) {
      gridphoto_t* p = grid_find_photo(grid, texts[i], false);
      benchmark::DoNotOptimize(p);
      misses += p == nullptr;
    }
    return true;
  };
  auto base = [&] {
    for (size_t i : order) {
      auto it = map.find(keys[i]);
      benchmark::DoNotOptimize(it);
      misses += it == map.end();
    }
    return true;
  };
  const turnsnames_t names{"ours", "map", "passes_s", "ratio"};
  if (run_in_turns(state, names, 5, thread_seconds, ours, base)) {
    const f64 n = f64(keys.size());
    state.counters["ours_lookups_s"] = state.counters["ours_passes_s"] * n;
    state.counters["map_lookups_s"] = state.counters["map_passes_s"] * n;
    state.counters["ours_ns"] = 1e9 / f64(state.counters["ours_lookups_s"]);
    state.counters["map_ns"] = 1e9 / f64(state.counters["map_lookups_s"]);
  }
  if (misses) state.SkipWithError("a key was not found");
  for (string_t& t : texts) string_free(t);
  grid_free(grid);
  gridsetup_free(setup);
}
BENCHMARK(BM_PhotoLookupVsUnorderedMap)->Arg(1000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu
