// The Sony UMC-R10C: installer and umc_handshake, the control command, session
// set-up, the button-press capture, bulb, autofocus, the poll, battery and clock.
// The umc_handshake's extended description may come late: rather than hold the camera
// thread (and every other camera) in a wait, it is asked for again at later polls
// until its time is up, and what it lists is installed then.
#include "zu/mtp/mtp_sonyumc.h"

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu {
namespace {

constexpr s64 UMC_CAPTURE_TIMEOUT_S = 4;
constexpr s64 BULB_CAPTURE_TIMEOUT_S = 10;
constexpr s64 UMC_AUTOFOCUS_TIMEOUT_S = 4;
// Spent across polls, not in one wait: each poll makes one read attempt until this has passed.
constexpr s64 HANDSHAKE_BUDGET_S = 5;
constexpr u32 EXTDEVICEINFO_VERSION = 200;
constexpr u32 SDIO_KEY = 0xDA01;
constexpr u8 OPERATING_MODE_Standby = 2;

// Gate for the session hooks: with one of these operations missing, umc_install_conditional_hooks
// leaves connect, capture and the rest as the generic set made them.
bool has_full_set(const mtpdevice_t& obj) {
  for (u32 op : {MTPOP_SonyUMC_Connect, MTPOP_SonyUMC_ControlDevice, MTPOP_SonyUMC_GetExtDeviceInfo,
                 MTPOP_SonyUMC_GetAllExtDevicePropInfo, MTPOP_SonyUMC_SetExtDevicePropValue})
    if (!mtpdevice_lists_operation(obj, op)) return false;
  return true;
}

// The width of a control's value: 2 bytes, 1 for the dials, 0 for one this
// system does not know.
u32 control_width(u16 control) {
  switch (control) {
    case 0xD6C3:
    case 0xD6C5:
    case 0xD6EA:
    case 0xD6F2: return 1;
    case UMCCONTROL_MovieRecording:
    case UMCCONTROL_ZoomWideOneShot:
    case UMCCONTROL_ZoomTeleOneShot:
    case UMCCONTROL_S2:
    case UMCCONTROL_S1:
    case UMCCONTROL_IntervalStillRecording:
    case UMCCONTROL_PowerOff:
    case UMCCONTROL_ZoomTele:
    case UMCCONTROL_ZoomWide:
    case UMCCONTROL_FocusNearOneShot:
    case UMCCONTROL_FocusFarOneShot:
    case UMCCONTROL_FocusNear:
    case UMCCONTROL_FocusFar: return 2;
    default: return 0;
  }
}

void release(mtpdevice_t& obj, u16 control) { mtpumc_send_control(obj, control, UMC_RELEASE); }

void continue_handshake(mtpdevice_t& obj, bool late);

// While the extended description that may list the rest of the SDIO set is still
// to come, a body without the full set asks for it again at connect and poll.
bool connect_awaiting_handshake(mtpdevice_t& obj) {
  // A description still outstanding does not fail the connection; the polls carry on asking.
  continue_handshake(obj, true);
  return true;
}

void poll_awaiting_handshake(mtpdevice_t& obj) {
  mtpgeneric_poll_events(obj);
  // A successful read here can replace the hooks while this function runs. If the full set is then
  // listed, the next poll goes to mtpumc_poll_events instead.
  continue_handshake(obj, true);
}

// Runs at install and again after a late description. It sets hooks and clears none, so the second
// pass adds what the longer lists now allow and keeps what the first one set.
void umc_install_conditional_hooks(mtpdevice_t& obj) {
  mtphooks_t& h = obj.hooks;
  if (mtpdevice_lists_property(obj, MTPPROP_SonyUMC_BatteryLevelIndicator) &&
      mtpdevice_lists_property(obj, MTPPROP_SonyUMC_BatteryRemaining))
    h.read_power = mtpumc_read_power;
  if (mtpdevice_lists_property(obj, MTPPROP_SonyUMC_DateTime)) {
    h.read_datetime = mtpumc_read_datetime;
    h.write_datetime = mtpumc_write_datetime;
  }
  if (mtpdevice_lists_operation(obj, MTPOP_GetPartialObject))
    h.download_object_to_file = mtpgeneric_download_object_to_file;
  // Too few operations for the body's own session. Temporary connect and poll hooks keep the
  // handshake going if it is still pending; otherwise the generic ones stay.
  if (!has_full_set(obj)) {
    if (obj.umc.handshake_pending) {
      h.connect = connect_awaiting_handshake;
      h.poll_events = poll_awaiting_handshake;
    }
    return;
  }
  h.setup = mtpumc_setup;
  h.connect = mtpumc_connect;
  h.disconnect = mtpumc_disconnect;
  h.poll_events = mtpumc_poll_events;
  h.read_devicepropdesc = mtpumc_read_devicepropdesc;
  h.read_devicepropvalue = mtpumc_read_devicepropvalue;
  h.write_devicepropvalue = mtpumc_write_devicepropvalue;
  h.capture = mtpumc_capture;
  h.autofocus = mtpumc_autofocus;
  h.start_bulb = mtpumc_start_bulb;
  h.end_bulb = mtpumc_end_bulb;
  h.enable_liveview = mtpumc_enable_liveview;
  h.read_liveview_status = mtpumc_read_liveview_status;
  h.read_liveview_image = mtpumc_read_liveview_image;
  h.liveview_focus = mtpumc_liveview_focus;
  h.enable_video = mtpumc_enable_video;
  h.read_video_status = mtpumc_read_video_status;
  h.set_powerzoom_position = mtpumc_set_powerzoom_position;
  h.set_powerzoom_direction = mtpumc_set_powerzoom_direction;
  h.stop_powerzoom = mtpumc_stop_powerzoom;
}

// One more read of the extended description while the umc_handshake waits for it.
// Read late, what it lists gets its properties, hooks and bindings now.
void continue_handshake(mtpdevice_t& obj, bool late) {
  mtpumcstate_t& u = obj.umc;
  // Makes the call free once the handshake is settled, so connect and every poll can make it
  // without checking first.
  if (!u.handshake_pending) return;
  // The read is tried before the timer is looked at, so a poll that comes after the budget has run
  // out still makes one last attempt. Phase 3 of the connect follows only a successful read.
  if (mtpumc_read_extdeviceinfo(obj)) {
    u.handshake_pending = false;
    timer_stop(u.handshake_timer);
    mtpumc_sdio_connect(obj, 3);
    // At install the caller sets the hooks and bindings itself right after umc_handshake, so doing
    // it here would be double work.
    if (!late) return;
    // Properties are added before hooks and bindings are chosen, since both depend on what is
    // listed. Rebinding can change what a camera property offers, so each type is then reported as
    // changed.
    mtpdevice_add_listed_properties(obj);
    umc_install_conditional_hooks(obj);
    mtpumc_bind_properties(obj);
    for (u32 type = 0; type < CAMERAPROPERTYTYPE_Count; ++type) mtpdevice_property_range_changed(obj, type);
    return;
  }
  // While time remains the flag stays set and the next call tries again. After that it is cleared
  // for good, and the body keeps the hooks it has, with one warning in the log.
  if (timer_update(u.handshake_timer)) return;
  u.handshake_pending = false;
  mtpdevice_log(obj, LOGLEVEL_Warning, "UMC extended device info not read within %d s", s32(HANDSHAKE_BUDGET_S));
}

// Phases 1 and 2 must succeed before the description is asked for. If they fail, or either
// operation is not listed, the pending flag stays false and no later poll retries.
void umc_handshake(mtpdevice_t& obj) {
  if (!mtpdevice_lists_operation(obj, MTPOP_SonyUMC_Connect) ||
      !mtpdevice_lists_operation(obj, MTPOP_SonyUMC_GetExtDeviceInfo))
    return;
  if (!mtpumc_sdio_connect(obj, 1) || !mtpumc_sdio_connect(obj, 2)) return;
  mtpumcstate_t& u = obj.umc;
  // Set before the first read: continue_handshake returns at once without it, and
  // mtpumc_record_error looks at it to excuse a refusal.
  u.handshake_pending = true;
  timer_start(u.handshake_timer, HANDSHAKE_BUDGET_S, TIMEUNIT_Seconds);
  continue_handshake(obj, false);
}

void reset_capture(mtpumcstate_t& u) {
  u.capture_sequence = 0;
  u.capture_seen = false;
  timer_stop(u.capture_timer);
  // 6 is the zoom drive's value for no direction held, so a later mtpumc_powerzoom_release sends
  // no control for it.
  u.powerzoom_direction = 6;
}

// Autofocus holds S1 from mtpumc_autofocus until here; each outcome, timeout included, has to pass
// through this release or the button stays down.
void umc_end_autofocus(mtpdevice_t& obj, bool focused) {
  release(obj, UMCCONTROL_S1);
  mtpdevice_end_autofocus(obj, focused);
}

void umc_poll_autofocus(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyUMC_FocusIndicator, true);
  // A missing property reads as 0, which is neither success nor failure, so the timer decides. 2
  // and 6 end as focused, 3 and 5 as not focused, and other values wait for the timeout.
  const u32 result = info ? mtpvalue_to_uint(info->current_value) & 0xFF : 0;
  if (result == 2 || result == 6)
    umc_end_autofocus(obj, true);
  else if (result == 3 || result == 5 || !timer_update(obj.autofocus_timer))
    umc_end_autofocus(obj, false);
}

void poll_shooting_file(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyUMC_ShootingFileInfo, true);
  if (!info) return;
  mtpumcstate_t& u = obj.umc;
  // The sign carries the state, so the 16 bits are read as signed: 0x8001 becomes -32767, a photo
  // on offer, while 0 means nothing is left to fetch.
  const s16 files = s16(mtpvalue_to_uint(info->current_value));
  if (files < 0) {
    // The camera offers the photo until it is taken: one download of it at a time.
    if (mtpsony_pending_object_queued(obj)) return;
    // The photo counts for the capture only if it was accepted and a capture is pending; one taken
    // on the body itself is still added but leaves capture_seen alone.
    if (mtpdevice_object_added(obj, SONY_PENDING_OBJECT, true) && obj.camera.capture.is_pending) u.capture_seen = true;
  } else if (files == 0 && u.capture_seen && obj.camera.capture.is_pending) {
    // Zero counts as finished only after a photo was seen, since it also reads zero before the
    // shot. With S1 and S2 still held the capture is not ended here: the stopped timer makes
    // umc_poll_capture_end, next in the same poll, release them and report success.
    timer_stop(u.capture_timer);
    if (u.capture_sequence == 0) {
      mtpdevice_end_capture(obj, true);
      mtpdevice_log(obj, LOGLEVEL_Verbose, "UMC capture finished");
    }
  }
}

void umc_poll_capture_end(mtpdevice_t& obj) {
  // A bulb exposure holds the buttons for as long as the user wants, so no timeout applies until
  // mtpumc_end_bulb starts the timer.
  if (obj.camera.bulb.is_pending) return;
  mtpumcstate_t& u = obj.umc;
  const bool running = timer_update(u.capture_timer);
  // An autofocus capture whose timer has stopped or run out. The sequence goes to 0, S2 is let go
  // before S1, the reverse of the press, and capture_seen decides the outcome: a photo seen is
  // success, a timeout without one is failure.
  if (u.capture_sequence != 0 && !running) {
    const s32 before = u.capture_sequence;
    if (before == 1) {
      u.capture_sequence = 0;
      release(obj, UMCCONTROL_S2);
      release(obj, UMCCONTROL_S1);
      if (obj.camera.capture.is_pending) mtpdevice_end_capture(obj, u.capture_seen);
    }
    mtpdevice_log(obj, LOGLEVEL_Verbose, "UMC AF capture sequence: %d -> %d", before, u.capture_sequence);
  } else if (u.capture_sequence == 0 && obj.camera.capture.is_pending && !running) {
    mtpdevice_end_capture(obj, false);
    mtpdevice_log(obj, LOGLEVEL_Verbose, "UMC capture finished");
  }
}

}  // namespace

void mtpumcstate_init(mtpumcstate_t& obj) {
  // The assignment overwrites the timers as well, so they are initialised after it.
  obj = mtpumcstate_t{};
  timer_init(obj.capture_timer);
  timer_init(obj.focus_timer);
  timer_init(obj.handshake_timer);
  obj.powerzoom_direction = 6;
}

// The order matters: generic hooks first, then the overrides, then the handshake, which extends
// the lists that the conditional hooks and the bindings are chosen from.
void mtpumc_install(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(obj.protocol == MTPPROTOCOL_SonyUMC, "obj.protocol == MTPPROTOCOL_SonyUMC");
  // The standard set, less what this body does its own way or only when listed.
  mtpgeneric_install_hooks(obj);
  mtphooks_t& h = obj.hooks;
  h.handle_event = nullptr;
  h.compute_str = mtpumc_compute_str;
  h.record_error = mtpumc_record_error;
  // These four stay null unless umc_install_conditional_hooks finds the properties or the
  // operation they need.
  h.read_power = nullptr;
  h.read_datetime = nullptr;
  h.write_datetime = nullptr;
  h.download_object_to_file = nullptr;
  obj.umc.handshake_pending = false;
  umc_handshake(obj);
  umc_install_conditional_hooks(obj);
  mtpumc_bind_properties(obj);
}

bool mtpumc_record_error(mtpdevice_t& obj, u32 operation, u32 response) {
  // While the umc_handshake waits for the extended description a refusal means "not
  // yet": counted, the first one would end the session the retries are there for.
  if (operation == MTPOP_SonyUMC_GetExtDeviceInfo && obj.umc.handshake_pending) return false;
  // Refusals of other operations count as usual, and so does one of the description once the
  // handshake is no longer pending.
  return mtpgeneric_record_error(obj, operation, response);
}

// The control code travels as the operation's parameter and the value as its data, in the width
// control_width gives. The thread's shared buffer is reset for it, so a reply still held there is
// lost.
bool mtpumc_send_control(mtpdevice_t& obj, u16 control, u16 value) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return false;
  mtpbuffer_reset(*buf);
  const u32 width = control_width(control);
  bool ok = true;
  if (width == 2)
    ok = mtpbuffer_write_uint16(*buf, value);
  else if (width == 1)
    ok = mtpbuffer_write_uint8(*buf, u8(value));
  else
    zu_ASSERT_TEXT(false, "0");
  u32 param = control;
  return ok && mtpdevice_write(obj, *buf, MTPOP_SonyUMC_ControlDevice, &param, 1);
}

// One phase of the connect exchange. The reply lands in the thread's buffer and is not looked at;
// only the success of the read counts.
bool mtpumc_sdio_connect(mtpdevice_t& obj, u32 phase) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  const u32 params[] = {phase, SDIO_KEY, SDIO_KEY};
  return buf && mtpdevice_read(obj, *buf, MTPOP_SonyUMC_Connect, params, 3);
}

bool mtpumc_read_extdeviceinfo(mtpdevice_t& obj) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  u32 param = EXTDEVICEINFO_VERSION;
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_SonyUMC_GetExtDeviceInfo, &param, 1)) return false;
  u64 cursor = 0;
  u16 version = 0;
  array_t<u16> first, second;
  array_init(first);
  array_init(second);
  // The reply is a version followed by two lists of codes. All three must parse before a code is
  // mapped, so a truncated reply adds nothing and the handshake can retry from the same state.
  const bool ok = mtpbuffer_read_uint16(*buf, cursor, version) && mtpbuffer_read_auint16(*buf, cursor, first) &&
                  mtpbuffer_read_auint16(*buf, cursor, second);
  if (ok) {
    for (u64 i = 0; i < array_size(first); ++i) mtpumc_map_code(obj, *array_get(first, i));
    for (u64 i = 0; i < array_size(second); ++i) mtpumc_map_code(obj, *array_get(second, i));
  }
  array_free(first);
  array_free(second);
  return ok;
}

void mtpumc_map_code(mtpdevice_t& obj, u16 code) {
  // A code listed already is kept once: a second copy would make a second entry.
  if (!mtpsony_list_code(obj.deviceinfo, code))
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "unmapped UMC code: %x", u32(code));
}

// The property is written by position in the camera's own list of modes, so the mode is looked up
// first. If the list lacks it, index ends at the list's size, nothing is written and the result is
// false.
bool mtpumc_set_operating_mode(mtpdevice_t& obj, u8 mode) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyUMC_OperatingMode, true);
  if (!info) return false;
  u64 index = 0;
  bool ok = false;
  const mtpvalue_t& values = info->dataset.values;
  for (; index < mtpvalue_size(values); ++index)
    if (mtpvalue_element_to_int64(values, index) == mode) break;
  if (index < mtpvalue_size(values)) ok = mtpdevice_write_property_index(obj, MTPPROP_SonyUMC_OperatingMode, index);
  if (ok)
    mtpdevice_log(obj, LOGLEVEL_Info, "UMC operatong mode set to: %u", u32(mode));
  else
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to set UMC operating mode");
  return ok;
}

// A missing focus mode counts as not manual, so mtpumc_capture then takes the route that presses
// S1 first.
bool mtpumc_is_manual_focus(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyUMC_FocusMode, true);
  return info && mtpvalue_to_uint(info->current_value) == 1;
}

bool mtpumc_setup(mtpdevice_t& obj) {
  mtpumcstate_t& u = obj.umc;
  reset_capture(u);
  // mtpumc_decode_liveview takes the live view geometry from these.
  u.sensor_width = 5456;
  u.sensor_height = 3632;
  return true;
}

bool mtpumc_connect(mtpdevice_t& obj) {
  reset_capture(obj.umc);
  // Comes before the property read, so that what a late description lists is already there when
  // the values arrive.
  continue_handshake(obj, true);
  mtpumc_read_all_properties(obj);
  return true;
}

// Controls act for as long as they are held, so each one that may be down is let go before the
// session ends: zoom, the capture, bulb and autofocus buttons, then focus.
void mtpumc_disconnect(mtpdevice_t& obj) {
  mtpumcstate_t& u = obj.umc;
  mtpumc_powerzoom_release(obj);
  timer_stop(u.capture_timer);
  timer_stop(u.focus_timer);
  if (u.capture_sequence != 0) {
    u.capture_sequence = 0;
    release(obj, UMCCONTROL_S2);
    release(obj, UMCCONTROL_S1);
  }
  if (obj.camera.bulb.is_pending) {
    release(obj, UMCCONTROL_S2);
    release(obj, UMCCONTROL_S1);
  }
  if (obj.camera.autofocus.is_pending) release(obj, UMCCONTROL_S1);
  if (u.focus_control != 0) {
    release(obj, u.focus_control);
    u.focus_control = 0;
  }
  // Left until after the releases, so that they reach the camera in the mode the controls were
  // pressed in.
  mtpumc_set_operating_mode(obj, OPERATING_MODE_Standby);
}

void mtpumc_poll_events(mtpdevice_t& obj) {
  if (obj.io.pop_event) {
    mtpevent_t event;
    for (u32 n = 0; n < MTP_MAX_EVENTS_PER_POLL && obj.io.pop_event(event, obj.io.userctx); ++n)
      mtpdevice_handle_event(obj, event.code, &event.param, 1);
  }
  continue_handshake(obj, true);
  // The steps below judge by property values, so the read has to come first; otherwise focus,
  // capture and zoom would act on the previous poll's state.
  mtpumc_read_all_properties(obj);
  if (obj.camera.autofocus.is_pending) umc_poll_autofocus(obj);
  poll_shooting_file(obj);
  umc_poll_capture_end(obj);
  if (obj.camera.powerzoom.is_pending) {
    if (obj.camera.powerzoom.target != -1) mtpumc_powerzoom_step(obj);
    // Tested anew, not as an else: mtpumc_powerzoom_step sets the target to -1 on arrival, and the
    // move then ends in this same poll. A zoom pending without a target ends here too.
    if (obj.camera.powerzoom.target == -1) mtpdevice_end_powerzoom(obj, true);
  }
  mtpumc_poll_focus(obj);
}

// With manual focus S2 alone is pressed and released at once, and capture_sequence stays 0.
// Otherwise S1 and S2 are both held and capture_sequence is 1 until the poll releases them. Either
// way true means started; the poll reports the end.
bool mtpumc_capture(mtpdevice_t& obj) {
  mtpumcstate_t& u = obj.umc;
  u.capture_sequence = 0;
  u.capture_seen = false;
  if (mtpumc_is_manual_focus(obj)) {
    mtpdevice_log(obj, LOGLEVEL_Verbose, "UMC MF capture started");
    mtpdevice_apply_latch(obj);
    const bool pressed = mtpumc_send_control(obj, UMCCONTROL_S2, UMC_PRESS);
    // Sent even if the press failed, since the camera may have acted on it.
    const bool released = mtpumc_send_control(obj, UMCCONTROL_S2, UMC_RELEASE);
    if (!pressed || !released) return false;
    timer_start(u.capture_timer, UMC_CAPTURE_TIMEOUT_S, TIMEUNIT_Seconds);
    return true;
  }
  if (!mtpumc_send_control(obj, UMCCONTROL_S1, UMC_PRESS)) return false;
  mtpdevice_apply_latch(obj);
  if (!mtpumc_send_control(obj, UMCCONTROL_S2, UMC_PRESS)) {
    // S1 is already down, and with capture_sequence still 0 no poll would let it go.
    release(obj, UMCCONTROL_S1);
    return false;
  }
  u.capture_sequence = 1;
  u.capture_seen = false;
  timer_start(u.capture_timer, UMC_CAPTURE_TIMEOUT_S, TIMEUNIT_Seconds);
  mtpdevice_log(obj, LOGLEVEL_Verbose, "UMC AF capture sequence started: -> %d", 1);
  return true;
}

// Both buttons stay down until mtpumc_end_bulb.
bool mtpumc_start_bulb(mtpdevice_t& obj) {
  return mtpumc_send_control(obj, UMCCONTROL_S1, UMC_PRESS) && mtpumc_send_control(obj, UMCCONTROL_S2, UMC_PRESS);
}

bool mtpumc_end_bulb(mtpdevice_t& obj) {
  // Each result is stored before they are combined, so a failed S2 release does not skip the one
  // for S1. The timer starts either way and bounds the wait for the photo.
  const bool s2 = mtpumc_send_control(obj, UMCCONTROL_S2, UMC_RELEASE);
  const bool s1 = mtpumc_send_control(obj, UMCCONTROL_S1, UMC_RELEASE);
  timer_start(obj.umc.capture_timer, BULB_CAPTURE_TIMEOUT_S, TIMEUNIT_Seconds);
  return s2 && s1;
}

// S1 stays pressed after this returns; umc_poll_autofocus releases it on a result or when the
// timer runs out.
bool mtpumc_autofocus(mtpdevice_t& obj) {
  if (mtpumc_is_manual_focus(obj)) return false;
  const bool ok = mtpumc_send_control(obj, UMCCONTROL_S1, UMC_PRESS);
  if (ok) timer_start(obj.autofocus_timer, UMC_AUTOFOCUS_TIMEOUT_S, TIMEUNIT_Seconds);
  return ok;
}

void mtpumc_read_power(mtpdevice_t& obj) {
  const mtppropertyinfo_t* indicator = mtpdevice_property(obj, MTPPROP_SonyUMC_BatteryLevelIndicator, false);
  const mtppropertyinfo_t* remaining = mtpdevice_property(obj, MTPPROP_SonyUMC_BatteryRemaining, false);
  if (!indicator || !remaining) {
    mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
    return;
  }
  // 1: running from USB.
  const bool usb = (mtpvalue_to_uint(indicator->current_value) & 0xFF) == 1;
  u32 level = mtpvalue_to_uint(remaining->current_value) & 0xFF;
  // A raw byte reaches 255, so 0xFF is reported as 100.
  if (level > 100) level = 100;
  mtpdevice_set_power(obj, usb ? CAMERAPOWERSOURCE_AC : CAMERAPOWERSOURCE_Battery, s32(level));
}

bool mtpumc_read_datetime(mtpdevice_t& obj) { return mtpgeneric_read_datetime_by(obj, MTPPROP_SonyUMC_DateTime); }

bool mtpumc_write_datetime(mtpdevice_t& obj, s64 amount, timeunit_t unit) {
  if (!mtpgeneric_write_datetime_by(obj, MTPPROP_SonyUMC_DateTime, amount, unit)) return false;
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_DateTime);
  return true;
}

}  // namespace zu
