// The Canon shutter: release by press (half, then full) or by RemoteRelease, bulb,
// the shutter button and autofocus.
#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

// Drives the Canon shutter through RemoteReleaseOn and RemoteReleaseOff, stepping from off to half
// to full and back, and records each step the camera accepts as the button state. Press capture,
// bulb, the button hook and press autofocus share mtpcanon_release_on and mtpcanon_release_off.
// Autofocus starts a timer and is stopped from the event code, where af_by_doaf selects the means
// of undoing it.
constexpr u32 HALF = CAMERASHUTTERBUTTONSTATE_Half;
constexpr u32 FULL = CAMERASHUTTERBUTTONSTATE_Full;
constexpr s64 AUTOFOCUS_SECONDS = 4;

u32 release_param(u32 state) {
  if (state <= FULL) return state;
  zu_ASSERT_TEXT(false, "false");
  return 0;
}

// A camera without the property counts as not manual, so autofocus is still tried.
bool manual_focus(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_CanonFocusMode, true);
  return info && mtpvalue_to_uint(info->current_value) == 3;
}

bool has_press(const mtpdevice_t& obj) {
  return mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_CanonRemoteReleaseOn) &&
         mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_CanonRemoteReleaseOff);
}

}  // namespace

bool mtpcanon_release_on(mtpdevice_t& obj, u32 state, u32 af) {
  const u32 params[] = {release_param(state), af};
  if (!mtpdevice_execute(obj, MTPOP_CanonRemoteReleaseOn, params, 2)) return false;
  mtpdevice_set_shutterbutton(obj, true, state);
  return true;
}

// Releasing FULL leaves the button at HALF, so letting go completely takes two calls, FULL and
// then HALF.
bool mtpcanon_release_off(mtpdevice_t& obj, u32 state) {
  u32 param = release_param(state);
  if (!mtpdevice_execute(obj, MTPOP_CanonRemoteReleaseOff, &param, 1)) return false;
  mtpdevice_set_shutterbutton(obj, true, state == FULL ? HALF : CAMERASHUTTERBUTTONSTATE_Off);
  return true;
}

bool mtpcanon_capture_press(mtpdevice_t& obj) {
  // Cleared before the press so that a later status event can tell whether this capture brought a
  // transfer request.
  obj.canon.transfer_requested = false;
  if (!mtpcanon_release_on(obj, HALF, 1)) return false;
  // A latch armed for this capture must hold the full press, not the half one.
  mtpdevice_apply_latch(obj);
  // When the full press fails, the half press is undone so the button does not stay held.
  if (!mtpcanon_release_on(obj, FULL, 1)) {
    mtpcanon_release_off(obj, HALF);
    return false;
  }
  // The shutter has already fired, so a failed release does not fail the capture.
  mtpcanon_release_off(obj, FULL);
  mtpcanon_release_off(obj, HALF);
  return true;
}

bool mtpcanon_capture_remoterelease(mtpdevice_t& obj) {
  obj.canon.transfer_requested = false;
  return mtpdevice_execute(obj, MTPOP_CanonRemoteRelease, nullptr, 0);
}

// Leaves the button fully pressed; the exposure lasts until mtpcanon_end_bulb. A self-timer must
// be off before the press.
bool mtpcanon_start_bulb(mtpdevice_t& obj) {
  mtpcanon_override_drive_timer(obj, true);
  return mtpcanon_release_on(obj, HALF, 1) && mtpcanon_release_on(obj, FULL, 1);
}

bool mtpcanon_end_bulb(mtpdevice_t& obj) { return mtpcanon_release_off(obj, FULL) && mtpcanon_release_off(obj, HALF); }

bool mtpcanon_set_shutter_button(mtpdevice_t& obj, camerashutterbuttonstate_t target) {
  u32 current = obj.camera.shutterbutton.state;
  // Only the state before the first press counts as Off; any other stranger is
  // refused below rather than pressed from a state the camera may not be in.
  if (!zu_ASSERT_TEXT(current <= FULL, "camerashutterbuttonstate_is_valid(obj.camera.shutterbutton.state)") &&
      current == CAMERASHUTTERBUTTONSTATE_Unknown)
    current = CAMERASHUTTERBUTTONSTATE_Off;
  if (target == current) return true;
  switch (current) {
    case CAMERASHUTTERBUTTONSTATE_Off:
      // Off to Full takes two steps: the half press is sent first, and the full press follows only
      // if it was accepted.
      if (!mtpcanon_release_on(obj, HALF, 0)) return false;
      return target == HALF || mtpcanon_release_on(obj, FULL, 0);
    case HALF: return target == FULL ? mtpcanon_release_on(obj, FULL, 0) : mtpcanon_release_off(obj, HALF);
    case FULL:
      if (!mtpcanon_release_off(obj, FULL)) return false;
      return target == HALF || mtpcanon_release_off(obj, HALF);
    default: zu_ASSERT_TEXT(false, "false"); return false;
  }
}

bool mtpcanon_autofocus_doaf(mtpdevice_t& obj) {
  if (manual_focus(obj)) return false;
  // Set before the command; the fallback to a press sets it back to false, so the flag names the
  // method last tried.
  obj.canon.af_by_doaf = true;
  if (mtpdevice_execute(obj, MTPOP_CanonDoAf, nullptr, 0)) {
    timer_start(obj.autofocus_timer, AUTOFOCUS_SECONDS, TIMEUNIT_Seconds);
    return true;
  }
  return has_press(obj) && mtpcanon_autofocus_press(obj);
}

bool mtpcanon_autofocus_press(mtpdevice_t& obj) {
  if (manual_focus(obj)) return false;
  obj.canon.af_by_doaf = false;
  if (!mtpcanon_release_on(obj, HALF, 0)) return false;
  timer_start(obj.autofocus_timer, AUTOFOCUS_SECONDS, TIMEUNIT_Seconds);
  return true;
}

// Leaves af_by_doaf unchanged, because mtpcanon_poll_events reads it after this call.
void mtpcanon_stop_autofocus(mtpdevice_t& obj) {
  timer_stop(obj.autofocus_timer);
  if (obj.canon.af_by_doaf)
    mtpdevice_execute(obj, MTPOP_CanonAfCancel, nullptr, 0);
  else
    mtpcanon_release_off(obj, HALF);
}

}  // namespace zu
