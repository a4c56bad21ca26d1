// Looking a photo up by key in a grid of many photos (the work of every photo
// message a grid handles), next to the standard library's hash map of strings
// doing the same lookups.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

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

void BM_Grid_FindPhoto(benchmark::State& state) {
  std::vector<std::string> keys = make_keys(state.range(0));
  gridsetup_t setup;
  gridsetup_init(setup);
  grid_t grid;
  grid_init(grid, setup);
  std::vector<string_t> texts(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    string_init(texts[i]);
    string_set_std(texts[i], keys[i]);
    grid_find_photo(grid, texts[i], true);
  }
  std::vector<size_t> order = make_order(keys.size());
  size_t at = 0;
  for (auto _ : state) {
    gridphoto_t* p = grid_find_photo(grid, texts[order[at]], false);
    benchmark::DoNotOptimize(p);
    if (++at == order.size()) at = 0;
  }
  for (string_t& t : texts) string_free(t);
  grid_free(grid);
  gridsetup_free(setup);
}
BENCHMARK(BM_Grid_FindPhoto)->Arg(1000)->Arg(20000);

void BM_Baseline_UnorderedMapFind(benchmark::State& state) {
  std::vector<std::string> keys = make_keys(state.range(0));
  std::unordered_map<std::string, void*> map;
  for (const std::string& k : keys) map.emplace(k, nullptr);
  std::vector<size_t> order = make_order(keys.size());
  size_t at = 0;
  for (auto _ : state) {
    auto it = map.find(keys[order[at]]);
    benchmark::DoNotOptimize(it);
    if (++at == order.size()) at = 0;
  }
}
BENCHMARK(BM_Baseline_UnorderedMapFind)->Arg(1000)->Arg(20000);

}  // namespace
}  // namespace zu
