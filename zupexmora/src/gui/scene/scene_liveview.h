#pragma once
// The Live View overlay's texts: the badge over the picture and the recording
// clock. Pure rules over the camera's state and the frame's time.
#include "zu/core/core_string.h"

namespace zu {

// "FOCUS" after a wheel focus step, until 250 ms have passed (the step's time is
// then forgotten, the badge still shown that frame); else "RECORD" while the camera
// records; else null.
const char* scene_overlay_badge(s64& focus_timestamp, bool recording, s64 now_ticks);
// The recording clock, "[d ]hh:mm:ss" of the whole seconds recorded; false and
// empty while the camera does not record.
bool scene_overlay_clock(bool recording, s64 elapsed_ms, string_t& out);

}  // namespace zu
