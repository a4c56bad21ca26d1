// The Sony UMC body's zoom and focus drives: each moves while its control is held,
// so a zoom move holds one until the position is near the target, and a focus
// step holds one for a time the poll lets run out.
#include "zu/mtp/mtp_sonyumc.h"

namespace zu {
namespace {

constexpr s32 UMC_ZOOM_TELE = 0;
constexpr s32 UMC_ZOOM_WIDE = 3;
constexpr s32 NONE = 6;
constexpr s32 NEAR_ENOUGH = 5;

u16 zoom_control(s32 direction) { return direction == UMC_ZOOM_TELE ? UMCCONTROL_ZoomTele : UMCCONTROL_ZoomWide; }

}  // namespace

void mtpumc_powerzoom_release(mtpdevice_t& obj) {
  mtpumcstate_t& u = obj.umc;
  if (u.powerzoom_direction == UMC_ZOOM_TELE || u.powerzoom_direction == UMC_ZOOM_WIDE)
    mtpumc_send_control(obj, zoom_control(u.powerzoom_direction), UMC_RELEASE);
  mtpdevice_set_powerzoom_position(obj, obj.camera.powerzoom.position, -1);
  u.powerzoom_direction = NONE;
}

void mtpumc_powerzoom_step(mtpdevice_t& obj) {
  const s32 target = obj.camera.powerzoom.target;
  if (!zu_ASSERT_TEXT(target != -1, "obj.camera.powerzoom.target != -1")) return;
  mtpumcstate_t& u = obj.umc;
  const s32 distance = target - obj.camera.powerzoom.position;
  const s32 away = distance < 0 ? -distance : distance;
  if (away <= NEAR_ENOUGH) {
    mtpumc_powerzoom_release(obj);
    return;
  }
  const s32 direction = distance > 0 ? UMC_ZOOM_TELE : UMC_ZOOM_WIDE;
  if (direction == u.powerzoom_direction) return;
  if (u.powerzoom_direction == UMC_ZOOM_TELE || u.powerzoom_direction == UMC_ZOOM_WIDE)
    mtpumc_send_control(obj, zoom_control(u.powerzoom_direction), UMC_RELEASE);
  mtpumc_send_control(obj, zoom_control(direction), UMC_PRESS);
  u.powerzoom_direction = direction;
  // A move shorter than a poll would overshoot before the next one.
  if (away < obj.poll_interval) {
    time_sleep(away, TIMEUNIT_Milliseconds);
    mtpumc_powerzoom_release(obj);
  }
}

bool mtpumc_set_powerzoom_position(mtpdevice_t& obj, s32 target) {
  mtpdevice_set_powerzoom_position(obj, obj.camera.powerzoom.position, target);
  if (target != -1) mtpumc_powerzoom_step(obj);
  return true;
}

bool mtpumc_stop_powerzoom(mtpdevice_t& obj) {
  mtpumc_powerzoom_release(obj);
  mtpdevice_end_powerzoom(obj, true);
  return true;
}

bool mtpumc_set_powerzoom_direction(mtpdevice_t& obj, camerapowerzoomdirection_t direction) {
  // Every tele direction zooms towards tele (not only Tele1), every other one wide.
  const u16 control =
      direction <= CAMERAPOWERZOOMDIRECTION_Tele3 ? UMCCONTROL_ZoomTeleOneShot : UMCCONTROL_ZoomWideOneShot;
  const bool pressed = mtpumc_send_control(obj, control, UMC_PRESS);
  const bool released = mtpumc_send_control(obj, control, UMC_RELEASE);
  return pressed && released;
}

bool mtpumc_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step) {
  static constexpr s64 HOLD_MS[] = {50, 200, 1000};
  if (step > LIVEVIEWFOCUSSTEP_Far3) {
    zu_ASSERT_TEXT(false, "false");
    return false;
  }
  mtpumcstate_t& u = obj.umc;
  const u16 control = step <= LIVEVIEWFOCUSSTEP_Near3 ? UMCCONTROL_FocusNear : UMCCONTROL_FocusFar;
  if (u.focus_control != control) {
    if (u.focus_control != 0) {
      mtpumc_send_control(obj, u.focus_control, UMC_RELEASE);
      u.focus_control = 0;
      timer_stop(u.focus_timer);
    }
    if (!mtpumc_send_control(obj, control, UMC_PRESS)) return false;
    u.focus_control = control;
  }
  timer_start(u.focus_timer, HOLD_MS[u32(step) % 3], TIMEUNIT_Milliseconds);
  return true;
}

void mtpumc_poll_focus(mtpdevice_t& obj) {
  mtpumcstate_t& u = obj.umc;
  if (u.focus_control == 0 || timer_update(u.focus_timer)) return;
  mtpumc_send_control(obj, u.focus_control, UMC_RELEASE);
  u.focus_control = 0;
}

}  // namespace zu
