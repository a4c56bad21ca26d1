#pragma once
// The state a Sony UMC session keeps between polls: the button-press capture, the
// held zoom and focus drives, the live-view sensor size and the handshake that may
// finish over several polls.
#include "zu/core/core_datetime.h"

namespace zu {

struct mtpumcstate_t {
  s32 capture_sequence;  // 0 none (also a manual-focus capture), 1 S1 and S2 held
  bool capture_seen;     // the photo of the running capture was reported
  u16 focus_control;     // focus-drive control held; 0 none
  timer_t capture_timer;
  timer_t focus_timer;
  u32 sensor_width;
  u32 sensor_height;
  s32 powerzoom_direction;  // zoom control held: 0 tele, 3 wide, 6 none
  bool handshake_pending;   // the extended device description is still to be read
  timer_t handshake_timer;  // what is left of its retry budget
};

void mtpumcstate_init(mtpumcstate_t& obj);

}  // namespace zu
