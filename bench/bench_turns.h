#pragma once
// What the benchmarks that run two sides in turns share: round counts from the
// environment and the median over the rounds.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "zu/core/core_types.h"

namespace zu {

inline int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

inline f64 median(std::vector<f64> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace zu
