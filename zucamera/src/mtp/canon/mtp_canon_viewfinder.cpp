// The viewfinder data of a Canon body: records {u32 size, u32 type, payload} that
// carry the JPEG frame, the zoom, the AF state and the sensor and zoom geometry.
// Each record is read only within its own bytes; the walk stops at the first
// record whose size cannot be right.
#include "zu/image/image_geometry.h"
#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

constexpr u32 VIEWFINDER_RECORD_HEADER = 8;
constexpr u32 RECORD_Frame = 1;
constexpr u32 RECORD_Zoom = 4;
constexpr u32 RECORD_ZoomOrigin = 5;
constexpr u32 RECORD_Af = 8;
constexpr u32 RECORD_ZoomRect = 13;
constexpr u32 RECORD_Sensor = 14;
// The zoom window the camera shows, as a share of the sensor, when it names none.
constexpr u32 ZOOM_WINDOW_DIVISOR = 5;

struct viewfinder_t {
  u64 frame_start, frame_size;
  bool has_frame, has_zoom, has_origin, has_af, has_rect, has_sensor;
  u32 zoom;
  u32 origin[2];
  u32 af_flags;
  u32 rect[4];
  u32 sensor[2];
};

// Reads `n` words of a record's payload, which must hold them all.
bool read_words(const mtpbuffer_t& buf, u64 payload, u64 payload_size, u64 skip, u32* out, u32 n) {
  if (payload_size < skip + 4 * u64(n)) return false;
  u64 cursor = payload + skip;
  for (u32 i = 0; i < n; ++i)
    if (!mtpbuffer_read_uint32(buf, cursor, out[i])) return false;
  return true;
}

void read_record(viewfinder_t& vf, const mtpbuffer_t& buf, u32 type, u64 payload, u64 n) {
  switch (type) {
    case RECORD_Frame:
      vf.has_frame = n > 0;
      vf.frame_start = payload;
      vf.frame_size = n;
      break;
    case RECORD_Zoom: vf.has_zoom = read_words(buf, payload, n, 0, &vf.zoom, 1); break;
    case RECORD_ZoomOrigin: vf.has_origin = read_words(buf, payload, n, 0, vf.origin, 2); break;
    case RECORD_Af: vf.has_af = read_words(buf, payload, n, 4, &vf.af_flags, 1); break;
    case RECORD_ZoomRect: vf.has_rect = read_words(buf, payload, n, 0, vf.rect, 4); break;
    case RECORD_Sensor: vf.has_sensor = read_words(buf, payload, n, 0, vf.sensor, 2); break;
    default: break;
  }
}

s32 to_s32(u32 v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : s32(v); }

void publish(mtpdevice_t& obj, const viewfinder_t& vf, const mtpbuffer_t& buf) {
  mtpcanon_t& c = obj.canon;
  const cameraliveview_t& lv = obj.camera.liveview;
  if (vf.has_zoom) mtpdevice_set_liveview_status(obj, lv.is_enabled, vf.zoom > 1, lv.dof_is_enabled);
  if (vf.has_af && (vf.af_flags & 1) && obj.camera.autofocus.is_pending) {
    mtpcanon_stop_autofocus(obj);
    mtpdevice_end_autofocus(obj, true);
  }
  const u32 width = vf.has_sensor ? vf.sensor[0] : c.sensor_width;
  const u32 height = vf.has_sensor ? vf.sensor[1] : c.sensor_height;
  u32 rect[4] = {0, 0, width / ZOOM_WINDOW_DIVISOR, height / ZOOM_WINDOW_DIVISOR};
  if (vf.has_rect) {
    for (u32 i = 0; i < 4; ++i) rect[i] = vf.rect[i];
  } else if (vf.has_origin) {
    rect[0] = vf.origin[0];
    rect[1] = vf.origin[1];
  }
  c.zoom_x = to_s32(rect[0]);
  c.zoom_y = to_s32(rect[1]);
  rect_t af;
  rect_set_aligned(af, f32(rect[0]), f32(rect[1]), f32(rect[2]), f32(rect[3]), ALIGNMENT_Top | ALIGNMENT_Left);
  rect_t sensor = af;
  if (!lv.zoom_is_enabled) rect_set_aligned(sensor, 0.0f, 0.0f, f32(width), f32(height), ALIGNMENT_Top | ALIGNMENT_Left);
  mtpdevice_set_liveview_geometry(obj, width, height, sensor, af);
  if (!vf.has_frame) return;
  mtpdevice_put_liveview_frame(obj, mtpbuffer_payload(buf) + vf.frame_start, vf.frame_size);
}

}  // namespace

void mtpcanon_parse_viewfinder(mtpdevice_t& obj, const mtpbuffer_t& buf, u64 cursor) {
  viewfinder_t vf{};
  const u64 total = mtpbuffer_payload_size(buf);
  u64 start = cursor;
  while (start <= total && total - start >= VIEWFINDER_RECORD_HEADER) {
    u64 at = start;
    u32 size = 0, type = 0;
    mtpbuffer_read_uint32(buf, at, size);
    mtpbuffer_read_uint32(buf, at, type);
    // A size of 0 would hold the walk on one record for ever, one below the header
    // would make its payload size wrap around; either way what follows is lost.
    if (size < VIEWFINDER_RECORD_HEADER || size > total - start) {
      mtpdevice_log(obj, LOGLEVEL_Error, "Canon viewfinder record size invalid: %u (%llu bytes left)", size,
                    (unsigned long long)(total - start));
      break;
    }
    read_record(vf, buf, type, start + VIEWFINDER_RECORD_HEADER, size - VIEWFINDER_RECORD_HEADER);
    start += size;
  }
  publish(obj, vf, buf);
}

}  // namespace zu
