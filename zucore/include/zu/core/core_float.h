#pragma once
// Equality of float values for change detection: a change smaller than ten
// single-precision epsilons of the smaller value (and never below ten epsilons
// absolute) is no change.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "zu/core/core_types.h"

namespace zu {

inline bool float_eq(f32 a, f32 b) {
  return std::fabs(a - b) < std::max(std::min(a, b), 1.0f) * FLT_EPSILON * 10.0f;
}
inline bool float_ne(f32 a, f32 b) { return !float_eq(a, b); }

}  // namespace zu
