#pragma once
// The few core services this module needs that live in core parts still to come
// (float comparison, local date-time text). Each is one small function here, so
// switching to the core's own version is a change in one place.
#include "zu/core/core_string.h"

namespace zu {

// |a - b| < max(min(a, b), 1) x FLT_EPSILON x 10.
bool image_float_eq(f32 a, f32 b);
// Appends the local date-time of a time in seconds since 1970 as
// "%04d%02d%02d %02d:%02d:%02d.%03d"; an instant before 1970 gives the all-zero text.
void image_datetime_format(s64 seconds, string_t& out);

}  // namespace zu
