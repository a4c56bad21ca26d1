// Canon live view: EVFOutputDevice switches it (on a mirrorless body 1 is the
// electronic viewfinder, so only 2 counts as on), GetViewFinderData brings each
// frame, and Zoom, ZoomPosition, DriveLens and DepthOfFieldPreview act on it.
#include "zu/mtp/mtp_canon.h"
#include "zu/mtp/mtp_context.h"

namespace zu {
namespace {

constexpr u32 VIEWFINDER_MAX_BYTES = 0x100000;
constexpr u32 ZOOM_IN = 5;
constexpr u32 ZOOM_OUT = 1;

bool output_is_on(const mtpdevice_t& obj, u32 value) { return obj.canon.is_mirrorless ? value >= 2 : value != 0; }

// The camera reads the position unsigned: a point left of the sensor is its edge.
u32 clamp_position(s64 v) {
  if (v < 0) return 0;
  return v > s64(0xFFFFFFFF) ? 0xFFFFFFFF : u32(v);
}

}  // namespace

bool mtpcanon_enable_liveview(mtpdevice_t& obj, bool on) {
  u32 value = 0;
  if (!mtpcanon_read_uint32(obj, MTPPROP_CanonEVFOutputDevice, value)) return false;
  bool state = output_is_on(obj, value);
  if (state != on) {
    if (on && mtpdeviceinfo_supports_property(obj.deviceinfo, MTPPROP_CanonLvAfSystem))
      mtpcanon_write_uint32(obj, MTPPROP_CanonLvAfSystem, 1);
    if (!on && obj.camera.autofocus.is_pending) {
      mtpcanon_stop_autofocus(obj);
      mtpdevice_end_autofocus(obj, false);
    }
    u32 off_value = obj.canon.is_mirrorless ? 1 : 0;
    if (mtpcanon_write_uint32(obj, MTPPROP_CanonEVFOutputDevice, on ? 2 : off_value)) state = on;
  }
  mtpdevice_set_liveview_enabled(obj, state);
  return state == on;
}

void mtpcanon_read_liveview_status(mtpdevice_t& obj) {
  u32 value = 0;
  bool on = mtpcanon_read_uint32(obj, MTPPROP_CanonEVFOutputDevice, value) && output_is_on(obj, value);
  bool dof = false;
  if (on && mtpcanon_read_uint32(obj, MTPPROP_CanonDepthOfFieldPreview, value)) dof = value != 0;
  mtpdevice_set_liveview_status(obj, on, on && obj.camera.liveview.zoom_is_enabled, dof);
}

void mtpcanon_read_liveview_image(mtpdevice_t& obj) {
  mtpcanon_read_liveview_status(obj);
  if (!obj.camera.liveview.is_enabled) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  u32 param = VIEWFINDER_MAX_BYTES;
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_CanonGetViewFinderData, &param, 1)) return;
  mtpcanon_parse_viewfinder(obj, *buf, 0);
}

bool mtpcanon_enable_liveview_zoom(mtpdevice_t& obj, bool on) {
  // A camera that is busy (shooting, saving) refuses the zoom.
  if (!obj.camera.liveview.is_enabled || obj.canon.camera_status != 0) return false;
  u32 param = on ? ZOOM_IN : ZOOM_OUT;
  return mtpdevice_execute(obj, MTPOP_CanonZoom, &param, 1);
}

bool mtpcanon_set_liveview_position(mtpdevice_t& obj, s32 x, s32 y) {
  if (!obj.camera.liveview.is_enabled) return false;
  const u32 params[] = {clamp_position(s64(x) + obj.canon.zoom_x), clamp_position(s64(y) + obj.canon.zoom_y)};
  return mtpdevice_execute(obj, MTPOP_CanonZoomPosition, params, 2);
}

bool mtpcanon_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step) {
  // Near 1-3, then far: the high bit turns the lens the other way.
  static constexpr u32 STEPS[] = {1, 2, 3, 0x8001, 0x8002, 0x8003};
  if (!obj.camera.liveview.is_enabled) return false;
  if (!zu_ASSERT_TEXT(step <= LIVEVIEWFOCUSSTEP_Far3, "false")) return false;
  u32 param = STEPS[step];
  return mtpdevice_execute(obj, MTPOP_CanonDriveLens, &param, 1);
}

bool mtpcanon_enable_liveview_dof(mtpdevice_t& obj, bool on) {
  u32 value = 0;
  if (!mtpcanon_read_uint32(obj, MTPPROP_CanonDepthOfFieldPreview, value)) return false;
  bool state = value != 0;
  if (state != on && mtpcanon_write_uint32(obj, MTPPROP_CanonDepthOfFieldPreview, on ? 1 : 0)) state = on;
  const cameraliveview_t& lv = obj.camera.liveview;
  mtpdevice_set_liveview_status(obj, lv.is_enabled, lv.zoom_is_enabled, state);
  return state == on;
}

}  // namespace zu
