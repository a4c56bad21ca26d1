// Live view and movies of the Sony UMC body. Each frame is an object whose first
// words give the picture's offset and length; a header that points past the data,
// or gives no bytes, gives no frame.
#include "zu/image/image_geometry.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_sonyumc.h"

namespace zu {
namespace {

constexpr u32 UMC_LIVEVIEW_OBJECT = 0xFFFFC002;

bool is_recording(mtpdevice_t& obj) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_SonyUMC_MovieRecordingState, false);
  return info && (mtpvalue_to_uint(info->current_value) & 0xFF) == 1;
}

}  // namespace

bool mtpumc_enable_liveview(mtpdevice_t& obj, bool on) {
  mtpdevice_set_liveview_enabled(obj, on);
  return true;
}

void mtpumc_read_liveview_status(mtpdevice_t& obj) {
  mtpdevice_set_liveview_status(obj, obj.camera.liveview.is_enabled, false, false);
}

void mtpumc_read_liveview_image(mtpdevice_t& obj) {
  if (!obj.camera.liveview.is_enabled) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  u32 param = UMC_LIVEVIEW_OBJECT;
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_GetObject, &param, 1) || mtpbuffer_payload_size(*buf) == 0) return;
  mtpumc_decode_liveview(obj, *buf);
}

void mtpumc_decode_liveview(mtpdevice_t& obj, const mtpbuffer_t& buf) {
  const mtpumcstate_t& u = obj.umc;
  rect_t sensor;
  rect_set_aligned(sensor, 0.0f, 0.0f, f32(u.sensor_width), f32(u.sensor_height), ALIGNMENT_Top | ALIGNMENT_Left);
  mtpdevice_set_liveview_geometry(obj, u.sensor_width, u.sensor_height, sensor, sensor);
  u64 cursor = 0;
  u32 offset = 0, length = 0;
  if (!mtpbuffer_read_uint32(buf, cursor, offset) || !mtpbuffer_read_uint32(buf, cursor, length)) return;
  const u64 size = mtpbuffer_payload_size(buf);
  // In 64 bits the sum cannot wrap; an empty picture is no frame, as with Canon.
  if (length == 0 || u64(offset) + u64(length) > size) return;
  mtpdevice_put_liveview_frame(obj, mtpbuffer_payload(buf) + offset, length);
}

bool mtpumc_enable_video(mtpdevice_t& obj, bool on) {
  bool recording = is_recording(obj);
  if (recording != on && mtpumc_send_control(obj, UMCCONTROL_MovieRecording, on ? 2 : 1)) recording = on;
  mtpdevice_end_video(obj, recording, recording == on);
  return true;
}

void mtpumc_read_video_status(mtpdevice_t& obj) {
  mtpdevice_set_video_status(obj, obj.camera.video.is_supported, is_recording(obj));
}

}  // namespace zu
