#include "image_core_seams.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>

#include "zu/core/core_clock.h"

namespace zu {

bool image_float_eq(f32 a, f32 b) {
  return std::fabs(a - b) < std::max(std::min(a, b), 1.0f) * FLT_EPSILON * 10.0f;
}

void image_datetime_format(s64 seconds, string_t& out) {
  std::tm tm{};
  s32 ms = 0;
  // Past this the microsecond count would not fit; such a date is no capture date.
  constexpr s64 MAX_SECONDS = INT64_MAX / 1000000;
  if (seconds >= 0 && seconds <= MAX_SECONDS) {
    clock_local(seconds * 1000000, tm, ms);
    string_appendf(out, "%04d%02d%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  } else {
    string_appendf(out, "%04d%02d%02d %02d:%02d:%02d.%03d", 0, 0, 0, 0, 0, 0, 0);
  }
}

}  // namespace zu
