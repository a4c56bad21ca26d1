#pragma once
// The two time sources of the process: the wall clock (microseconds since 1970,
// UTC) and the monotonic tick counter (nanoseconds). Everything that reads the
// time goes through these, so tests can hold the clock still or move it.
#include <ctime>

#include "zu/core/core_types.h"

namespace zu {

s64 clock_wall_us();
u64 clock_ticks();
// Local broken-down time of a wall-clock time, with its milliseconds; false (and a
// zeroed `out`) when the C library cannot represent that instant.
bool clock_local(s64 wall_us, std::tm& out, s32& milliseconds);

// Test seam: while set, both clocks return the given values; advancing moves both.
void clock_override_set(s64 wall_us, u64 ticks);
void clock_override_advance_us(s64 us);
void clock_override_clear();
bool clock_is_overridden();

}  // namespace zu
