// Live view of Sony Alpha bodies: the camera offers each frame as an object whose
// picture starts somewhere in its first bytes; the zoom window is a property.
#include "zu/core/core_context.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_geometry.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu {
namespace {

// Fetches live view frames from the camera, finds where the picture starts in each one and keeps
// the zoom window in step with one packed property. A frame read goes into the thread buffer, then
// through the decode step, which refreshes the status, locates the picture and hands over the
// bytes from there on. The place found is remembered on the device, so that the next frame needs
// no search. Zoom calls read the property, change some of its fields and write the whole value
// back; the last value written with success is kept for the poll to send again.
constexpr u32 LIVEVIEW_OBJECT = 0xFFFFC002;
constexpr u64 SEARCH_BYTES = 5000;
constexpr u64 GRID_WIDTH = 640;
constexpr u64 GRID_HEIGHT = 480;
constexpr u64 DEFAULT_FACTOR = 59;

// The property packs three fields: the factor in tenths above bit 32, x in bits 16 to 31, y in the
// low 16. Factor 59 at (320, 240) is 0x3B014000F0, which shows as 5.9 times.
u64 zoom_factor(u64 value) { return value >> 32; }
u64 zoom_x(u64 value) { return (value >> 16) & 0xFFFF; }
u64 zoom_y(u64 value) { return value & 0xFFFF; }

bool lists_zoom(const mtpdevice_t& obj) {
  return mtpdeviceinfo_supports_property(obj.deviceinfo, MTPPROP_SonyAlpha_LiveviewZoom);
}

// The zoom property, only when it holds a number: the value of a camera that
// describes it otherwise (a string, an array) would be read as the bits of a pointer.
const mtppropertyinfo_t* read_zoom(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info =
      lists_zoom(obj) ? mtpdevice_property(obj, MTPPROP_SonyAlpha_LiveviewZoom, true) : nullptr;
  // Callers take current_value.scalar directly, so the type has to be settled here. An unlisted
  // property, a failed lookup and a wrong type all reach them as null.
  if (!info || mtpdatatype_is_integer(info->current_value.type)) return info;
  mtpdevice_log(obj, LOGLEVEL_Warning, "Sony live view zoom is not a number: type %04x",
                unsigned(info->current_value.type));
  return nullptr;
}

// Looks at the bytes from at to the end. The caller keeps at within size, since the unsigned size
// - at would wrap.
codec_t detect_at(const u8* data, u64 size, u64 at) {
  buffer_t view;
  buffer_init_const(view, data + at, size - at);
  return codec_detect(view);
}

// A full decode, far dearer than detection, so the search runs it only where a codec was
// recognised.
bool decodes_at(const u8* data, u64 size, u64 at) {
  buffer_t view;
  buffer_init_const(view, data + at, size - at);
  decodedimage_t decoded;
  decodedimage_init(decoded);
  const bool ok = decodedimage_decode(decoded, view);
  decodedimage_free(decoded);
  return ok;
}

}  // namespace

// The device info must be filled in before this runs, because the zoom hooks depend on the
// property being listed.
void mtpsony_install_liveview(mtpdevice_t& obj) {
  if (obj.model_id == CAMERAMODEL_a6000) return;
  mtphooks_t& h = obj.hooks;
  h.enable_liveview = mtpsony_enable_liveview;
  h.read_liveview_status = mtpsony_read_liveview_status;
  h.read_liveview_image = mtpsony_read_liveview_image;
  if (lists_zoom(obj)) {
    h.enable_liveview_zoom = mtpsony_enable_liveview_zoom;
    h.set_liveview_position = mtpsony_set_liveview_position;
  }
}

void mtpsony_poll_liveview_zoom(mtpdevice_t& obj) {
  // Nothing is sent while a capture is pending or before a zoom has been requested.
  if (!obj.camera.liveview.is_enabled || obj.camera.capture.is_pending || !obj.liveview_zoom_requested ||
      !lists_zoom(obj))
    return;
  mtpvalue_t value;
  mtpvalue_init(value);
  mtpvalue_set_int(value, MTPDATATYPE_UINT64, s64(obj.sony.liveview_zoom));
  mtpdevice_write_property(obj, MTPPROP_SonyAlpha_LiveviewZoom, value);
  mtpvalue_free(value);
}

bool mtpsony_enable_liveview(mtpdevice_t& obj, bool enable) {
  // The flag is set first because the status read below takes its on state from it.
  mtpdevice_set_liveview_enabled(obj, enable);
  mtpsony_read_liveview_status(obj);
  return true;
}

void mtpsony_read_liveview_status(mtpdevice_t& obj) {
  const f32 w = f32(obj.sony.sensor_width);
  const f32 h = f32(obj.sony.sensor_height);
  rect_t sensor;
  rect_set_aligned(sensor, 0.0f, 0.0f, w, h, ALIGNMENT_Top | ALIGNMENT_Left);
  rect_t af = sensor;
  bool zoomed = false;
  const bool on = obj.camera.liveview.is_enabled;
  // With live view off the value stays 0, so the factor is 0 and the window remains the whole
  // sensor.
  const mtppropertyinfo_t* zoom = on ? read_zoom(obj) : nullptr;
  const u64 value = zoom ? zoom->current_value.scalar : 0;
  const f32 factor = f32(zoom_factor(value)) / 10.0f;
  // A body of unknown sensor size has no window to show.
  if (factor > 0.0f && w > 0.0f && h > 0.0f) {
    // The position is the window's centre on a 640 by 480 grid. On a 6000 by 4000 sensor, (320,
    // 240) gives the centre (3000, 2000), and factor 5.9 a window of about 1017 by 678.
    rect_set_aligned(sensor, w / f32(GRID_WIDTH) * f32(zoom_x(value)), h / f32(GRID_HEIGHT) * f32(zoom_y(value)),
                     w / factor, h / factor, ALIGNMENT_Center);
    af = sensor;
    zoomed = true;
  }
  mtpdevice_set_liveview_status(obj, on, zoomed, false);
  mtpdevice_set_liveview_geometry(obj, obj.sony.sensor_width, obj.sony.sensor_height, sensor, af);
}

void mtpsony_read_liveview_image(mtpdevice_t& obj) {
  if (!obj.camera.liveview.is_enabled) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return;
  u32 param = LIVEVIEW_OBJECT;
  // A failed read or an empty payload leaves the previous frame in place.
  if (!mtpdevice_read(obj, *buf, MTPOP_GetObject, &param, 1) || mtpbuffer_payload_size(*buf) == 0) return;
  mtpsony_decode_liveview(obj, *buf);
}

void mtpsony_decode_liveview(mtpdevice_t& obj, const mtpbuffer_t& buf) {
  mtpsony_read_liveview_status(obj);
  const u8* data = mtpbuffer_payload(buf);
  const u64 size = mtpbuffer_payload_size(buf);
  // A reference, so what is found here serves the next frame too.
  u64& offset = obj.sony.liveview_offset;
  // A frame shorter than the last one may end before the remembered place.
  if (offset >= size) offset = 0;
  // The remembered place gets the cheap check only; the full decode is kept for the search.
  bool found = detect_at(data, size, offset) != CODEC_Unknown;
  if (!found) {
    offset = 0;
    // A 3000 byte frame is searched whole, a 200000 byte one only in its first 5000 bytes.
    const u64 end = size < SEARCH_BYTES ? size : SEARCH_BYTES;
    for (u64 i = 0; i < end && !found; ++i) {
      const codec_t codec = detect_at(data, size, i);
      if (codec == CODEC_Unknown) continue;
      // A few bytes can look like a codec's signature by chance, so a candidate counts only once
      // it decodes; otherwise the search moves on.
      if (decodes_at(data, size, i)) {
        offset = i;
        found = true;
        mtpdevice_log(obj, LOGLEVEL_Info, "Sony live view offset found at: %zu - %s", size_t(i),
                      string_cstr(codec_name(codec)));
      } else {
        mtpdevice_log(obj, LOGLEVEL_Info, "skipping Sony live view offset at: %zu - %s", size_t(i),
                      string_cstr(codec_name(codec)));
      }
    }
  }
  if (!found) return;
  buffer_set_bytes(obj.camera.liveview.image, data + offset, size - offset);
  mtpdevice_add_liveview_frame(obj);
}

// The fields are joined without masking: x and y must each fit 16 bits, or they would change the
// field above.
bool mtpsony_write_liveview_zoom(mtpdevice_t& obj, u64 factor, u64 x, u64 y) {
  const u64 value = (factor << 32) | (x << 16) | y;
  mtpvalue_t v;
  mtpvalue_init(v);
  mtpvalue_set_int(v, MTPDATATYPE_UINT64, s64(value));
  const bool ok = mtpdevice_write_property(obj, MTPPROP_SonyAlpha_LiveviewZoom, v);
  mtpvalue_free(v);
  if (ok) obj.sony.liveview_zoom = value;
  return ok;
}

// Prefers 59 when the camera lists it, else takes the third entry, or the second of two. Listed
// factors 0, 50 and 100 give 100; a list of fewer than two entries gives 59.
u64 mtpsony_liveview_zoom_factor(const mtppropertyinfo_t& info) {
  const mtpvalue_t& values = info.dataset.values;
  const u64 n = mtpvalue_size(values);
  for (u64 i = 0; i < n; ++i)
    if (zoom_factor(u64(mtpvalue_element_to_int64(values, i))) == DEFAULT_FACTOR) return DEFAULT_FACTOR;
  if (n < 2) return DEFAULT_FACTOR;
  return zoom_factor(u64(mtpvalue_element_to_int64(values, n == 2 ? 1 : 2)));
}

bool mtpsony_enable_liveview_zoom(mtpdevice_t& obj, bool enable) {
  if (!obj.camera.liveview.is_enabled) return false;
  const mtppropertyinfo_t* zoom = read_zoom(obj);
  bool zoomed = false;
  if (zoom) {
    const u64 value = zoom->current_value.scalar;
    zoomed = zoom_factor(value) != 0;
    // Only a change of state is written, with the position carried over. If the write fails,
    // zoomed keeps its old state and the result is false.
    if (enable != zoomed) {
      const u64 factor = enable ? mtpsony_liveview_zoom_factor(*zoom) : 0;
      if (mtpsony_write_liveview_zoom(obj, factor, zoom_x(value), zoom_y(value))) zoomed = enable;
    }
  }
  mtpdevice_set_liveview_status(obj, true, zoomed, obj.camera.liveview.dof_is_enabled);
  // Without a usable zoom property, switching off succeeds and switching on fails.
  return zoomed == enable;
}

// Moves the window by sensor pixels, converted to grid steps. On a 6000 pixel wide sensor a step
// is 9.375 pixels, so dx 94 takes x from 320 to 330, the fraction being cut off.
bool mtpsony_set_liveview_position(mtpdevice_t& obj, s32 dx, s32 dy) {
  if (!obj.camera.liveview.is_enabled) return false;
  const mtppropertyinfo_t* zoom = read_zoom(obj);
  if (!zoom) return false;
  const u64 value = zoom->current_value.scalar;
  if (zoom_factor(value) == 0) return false;
  const f32 w = f32(obj.sony.sensor_width);
  const f32 h = f32(obj.sony.sensor_height);
  // The size divides the move below, so an unknown sensor is refused first.
  if (w <= 0.0f || h <= 0.0f) return false;
  // The window's centre stays on its grid, so that no field spills into the next.
  s64 x = s64(f32(zoom_x(value)) + f32(dx) / (w / f32(GRID_WIDTH)));
  s64 y = s64(f32(zoom_y(value)) + f32(dy) / (h / f32(GRID_HEIGHT)));
  x = x < 0 ? 0 : (x > s64(GRID_WIDTH) ? s64(GRID_WIDTH) : x);
  y = y < 0 ? 0 : (y > s64(GRID_HEIGHT) ? s64(GRID_HEIGHT) : y);
  return mtpsony_write_liveview_zoom(obj, zoom_factor(value), u64(x), u64(y));
}

bool mtpsony_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step) {
  // Indexed by the step, so the order must follow the enum: three negative steps, then three
  // positive ones.
  static constexpr s16 kSteps[] = {-2, -4, -6, 2, 4, 6};
  if (step > LIVEVIEWFOCUSSTEP_Far3) {
    zu_ASSERT_TEXT(false, "false");
    return false;
  }
  // The cast keeps the bits of a negative step: -2 is sent as 0xFFFE.
  return mtpsony_send_control(obj, SONYCONTROL_Focus, u16(kSteps[step]));
}

}  // namespace zu
