// The Live View overlay's badge and recording clock.
#include "gui/scene/scene_liveview.h"

#include "zu/core/core_datetime.h"

namespace zu {

const char* scene_overlay_badge(s64& focus_timestamp, bool recording, s64 now) {
  if (focus_timestamp != 0) {
    if (timeunit_from_ticks(now - focus_timestamp, TIMEUNIT_Milliseconds) > 250) focus_timestamp = 0;
    return "FOCUS";
  }
  return recording ? "RECORD" : nullptr;
}

bool scene_overlay_clock(bool recording, s64 elapsed_ms, string_t& out) {
  // The formatter appends: the text of the last frame goes first.
  string_clear(out);
  if (!recording) return false;
  duration_format_clock(elapsed_ms, TIMEUNIT_Milliseconds, out);
  return true;
}

}  // namespace zu
