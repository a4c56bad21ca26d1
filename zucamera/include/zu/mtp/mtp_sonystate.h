#pragma once
// The state a Sony Alpha session keeps between polls: the button-press capture
// sequence, the power-zoom loop and the live-view geometry.
#include "zu/core/core_datetime.h"

namespace zu {

struct mtpsonystate_t {
  u32 protocol_version;  // 300 changes descriptor parsing and dial stepping
  bool redo_handshake;   // set at disconnect: the next connect repeats the handshake
  s32 capture_sequence;  // 0 idle, 1 S2 held, 2 S1 and S2 held, 3 released
  bool capture_seen;     // the photo of the running capture was reported
  timer_t capture_timer;
  timer_t powerzoom_timer;  // settle time after a zoom pulse
  u32 sensor_width;
  u32 sensor_height;
  u64 liveview_offset;  // where the last live-view picture began
  u64 liveview_zoom;    // last value written to the live-view zoom property
  s32 powerzoom_loops;  // direction reversals of the running move
  s32 powerzoom_last_position;
  s32 powerzoom_direction;  // 0 tele, 3 wide, 6 none
};

void mtpsonystate_init(mtpsonystate_t& obj);

}  // namespace zu
