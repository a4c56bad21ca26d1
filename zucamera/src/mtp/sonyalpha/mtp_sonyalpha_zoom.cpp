// The power zoom of Sony Alpha bodies: the drive only moves while pressed, so a
// move to a position is a loop of short pulses, each followed by a wait for the
// camera to report where the zoom went.
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu {
namespace {

// Both are cast to camerapowerzoomdirection_t for the pulse, so TELE has to stay at or below
// CAMERAPOWERZOOMDIRECTION_Tele3 and WIDE above it, or the drive runs away from the target.
constexpr s32 TELE = 0;
constexpr s32 WIDE = 3;
constexpr s32 MAX_LOOPS = 5;
constexpr s64 SETTLE_MS = 2000;

// The reset comes first, so the target is already -1 and the timer stopped when the end is
// reported.
void end_move(mtpdevice_t& obj, bool success) {
  mtpsony_powerzoom_reset(obj);
  mtpdevice_end_powerzoom(obj, success);
}

// Milliseconds to hold the drive: short near the target to limit overshoot. A distance of 12 gives
// 50, a distance of 4 gives 1.
u64 pulse_length(s32 distance) {
  if (distance < 5) return 1;
  if (distance < 10) return 25;
  if (distance < 20) return 50;
  return 100;
}

}  // namespace

bool mtpsony_powerzoom_pulse(mtpdevice_t& obj, camerapowerzoomdirection_t direction, u64 ms) {
  mtpdevice_log(obj, LOGLEVEL_Verbose, "Sony powerzoom: %s for %d ms",
                string_cstr(camerapowerzoomdirection_name(direction)), s32(ms));
  // Every tele direction zooms towards tele, every other one towards wide.
  const bool tele = direction <= CAMERAPOWERZOOMDIRECTION_Tele3;
  if (!mtpsony_send_control_u8(obj, SONYCONTROL_PowerZoom, tele ? 0x01 : 0xFF)) return false;
  time_sleep(s64(ms), TIMEUNIT_Milliseconds);
  mtpsony_send_control_u8(obj, SONYCONTROL_PowerZoom, 0x00);
  return true;
}

void mtpsony_powerzoom_reset(mtpdevice_t& obj) {
  mtpdevice_set_powerzoom_position(obj, obj.camera.powerzoom.position, -1);
  obj.sony.powerzoom_loops = 0;
  obj.sony.powerzoom_direction = SONY_NO_DIRECTION;
  timer_stop(obj.sony.powerzoom_timer);
}

void mtpsony_powerzoom_step(mtpdevice_t& obj) {
  mtpsonystate_t& s = obj.sony;
  const s32 target = obj.camera.powerzoom.target;
  const s32 position = obj.camera.powerzoom.position;
  if (target == -1) {
    end_move(obj, true);
    return;
  }
  // With the position unchanged and the settle timer running, the last pulse may still be taking
  // effect, so nothing is sent. A changed position, or a timer that ran out, lets the next pulse
  // go.
  if (position == s.powerzoom_last_position && timer_update(s.powerzoom_timer)) return;
  s.powerzoom_last_position = position;
  const s32 distance = target - position;
  const s32 away = distance < 0 ? -distance : distance;
  if (away <= 2) {
    end_move(obj, true);
    return;
  }
  const s32 direction = distance > 0 ? TELE : WIDE;
  // Counts runs in one direction, not pulses. The first pulse makes it 1 and each overshoot adds
  // one, so the fifth reversal reaches 6 and cancels a zoom that hunts around its target.
  if (direction != s.powerzoom_direction) {
    s.powerzoom_loops++;
    s.powerzoom_direction = direction;
  }
  if (s.powerzoom_loops > MAX_LOOPS) {
    mtpdevice_log(obj, LOGLEVEL_Info, "Sony powerzoom cancelled after %d loops", s.powerzoom_loops);
    end_move(obj, false);
    return;
  }
  if (!mtpsony_powerzoom_pulse(obj, camerapowerzoomdirection_t(direction), pulse_length(away))) {
    end_move(obj, false);
    return;
  }
  timer_start(s.powerzoom_timer, SETTLE_MS, TIMEUNIT_Milliseconds);
}

// The first pulse may go out here. A failed one is reported through end_move, not through the
// result.
bool mtpsony_set_powerzoom_position(mtpdevice_t& obj, s32 target) {
  mtpdevice_set_powerzoom_position(obj, obj.camera.powerzoom.position, target);
  obj.sony.powerzoom_loops = 0;
  obj.sony.powerzoom_direction = SONY_NO_DIRECTION;
  mtpsony_powerzoom_step(obj);
  return true;
}

bool mtpsony_set_powerzoom_direction(mtpdevice_t& obj, camerapowerzoomdirection_t direction) {
  return mtpsony_powerzoom_pulse(obj, direction, 50);
}

bool mtpsony_stop_powerzoom(mtpdevice_t& obj) {
  mtpsony_powerzoom_reset(obj);
  mtpdevice_end_powerzoom(obj, true);
  return true;
}

}  // namespace zu
