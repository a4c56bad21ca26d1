// Nikon live view and movie recording: switching live view, its state, frames whose
// JPEG starts at a per-model offset or one found by a trial decode, zoom, the
// exposure preview, focus-area moves, the focus motor and movies, which need live
// view and may switch it on and off themselves.
#include <cstring>

#include "mtp_nikon_internal.h"
#include "zu/core/core_context.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_geometry.h"
#include "zu/mtp/mtp_context.h"

namespace zu {
namespace {

// The AfAtLiveView value that mtpnikon_set_liveview_afarea selects while live view runs.
constexpr s32 AFAREA_NormalArea = 2;


// Looks at the low byte alone, so 0x0100 would count as off.
bool first_byte_set(const mtppropertyinfo_t& info) { return (mtpvalue_to_uint(info.current_value) & 0xFF) != 0; }

// Writes the enumeration entry equal to `value`; logs "failed to map" or "failed
// to set" with `what`.
bool write_entry(mtpdevice_t& obj, const mtppropertyinfo_t& info, s64 value, const char* what) {
  u64 index = 0;
  // A missing entry is caught before anything is sent, so the camera keeps its current setting.
  if (!mtpnikon_find_entry(info, value, index)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to map Nikon live view %s", what);
    return false;
  }
  if (!mtpdevice_write_property_index(obj, info.property_code, index)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to set Nikon live view %s", what);
    return false;
  }
  return true;
}

// An offset at or past the end gives an empty buffer at data + size, so the pointer stays in range
// and the subtraction cannot wrap: size 100 and offset 120 give length 0.
codec_t detect_at(const imagecodec_t& codec, const u8* data, u64 size, u64 offset) {
  buffer_t bytes;
  buffer_init_const(bytes, data + (offset < size ? offset : size), offset < size ? size - offset : 0);
  return imagecodec_detect(codec, bytes);
}

// The first offset below the search limit whose bytes decode; -1 when none does.
s32 search_offset(mtpdevice_t& obj, const imagecodec_t& codec, const u8* data, u64 size) {
  // The limit bounds the work on a frame that holds no image, as otherwise the whole payload would
  // be tried byte by byte.
  u64 end = size < MTPNIKON_LIVEVIEW_SEARCH_LIMIT ? size : MTPNIKON_LIVEVIEW_SEARCH_LIMIT;
  decodedimage_t decoded;
  decodedimage_init(decoded);
  s32 found = -1;
  for (u64 i = 0; i < end && found < 0; ++i) {
    // Detection screens an offset before the costlier decode. It is not enough alone, since header
    // bytes can look like an image signature by chance, so a successful decode has to confirm the
    // match.
    codec_t kind = detect_at(codec, data, size, i);
    if (kind == CODEC_Unknown) continue;
    buffer_t bytes;
    buffer_init_const(bytes, data + i, size - i);
    if (decodedimage_decode(decoded, bytes)) {
      found = s32(i);
      mtpdevice_log(obj, LOGLEVEL_Info, "Nikon live view offset found at: %d - %s", found,
                    string_cstr(codec_name(kind)));
    } else {
      mtpdevice_log(obj, LOGLEVEL_Info, "skipping Nikon live view offset at: %zu - %s", size_t(i),
                    string_cstr(codec_name(kind)));
    }
    decodedimage_clear(decoded);
  }
  decodedimage_free(decoded);
  return found;
}

// Both regions are given by centre and size, hence ALIGNMENT_Center: a region at x 3000 with width
// 1000 spans 2500 to 3500.
void publish_geometry(mtpdevice_t& obj) {
  const auto& h = obj.nikon.liveview_header;
  auto f = [&h](u32 index) { return f32(mtpnikon_header_field(h, index)); };
  rect_t sensor;
  rect_t af;
  rect_init(sensor);
  rect_init(af);
  rect_set_aligned(sensor, f(MTPNIKONHEADER_SensorRegionX), f(MTPNIKONHEADER_SensorRegionY),
                   f(MTPNIKONHEADER_SensorRegionWidth), f(MTPNIKONHEADER_SensorRegionHeight), ALIGNMENT_Center);
  rect_set_aligned(af, f(MTPNIKONHEADER_AfRegionX), f(MTPNIKONHEADER_AfRegionY), f(MTPNIKONHEADER_AfRegionWidth),
                   f(MTPNIKONHEADER_AfRegionHeight), ALIGNMENT_Center);
  mtpdevice_set_liveview_geometry(obj, mtpnikon_header_field(h, MTPNIKONHEADER_SensorWidth),
                                  mtpnikon_header_field(h, MTPNIKONHEADER_SensorHeight), sensor, af);
}

// A position on the sensor: never below 0 (the camera reads the parameter
// unsigned, so -5 would be a point four billion pixels away), never past its edge.
u32 clamp_to_sensor(s64 v, u32 extent) {
  if (v < 0) return 0;
  // An extent of 0 means the sensor size is unknown and skips the upper bound. With extent 6000, a
  // position of 6000 becomes 5999.
  if (extent > 0 && v >= s64(extent)) return extent - 1;
  return v > 0xFFFFFFFF ? 0xFFFFFFFF : u32(v);
}

// Looks first for the exact entry, the model's zoom value or 0 for off. If it is missing,
// switching off takes entry 0, and switching on takes the middle or the last entry: index 3 or 6
// of 7. An empty enumeration gives 0.
u64 zoom_index(mtpdevice_t& obj, bool on, const mtppropertyinfo_t& info, bool middle) {
  u64 index = 0;
  if (mtpnikon_find_entry(info, on ? obj.nikon.liveview_zoom : 0, index)) return index;
  u64 count = mtpvalue_size(info.dataset.values);
  if (!on || count == 0) return 0;
  return middle ? count / 2 : count - 1;
}

// Writes just when the camera's state differs, and adopts the new state if the write succeeds, so
// a failure publishes the old one. A missing property counts as off, which makes switching off
// succeed. The as_u16 width has to match the masks in mtpnikon_read_liveview_status.
bool enable_zoom(mtpdevice_t& obj, bool on, u32 code, bool as_u16,
                 u64 (*index_of)(mtpdevice_t&, bool, const mtppropertyinfo_t&)) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, code, true);
  bool state = false;
  if (info) {
    u32 v = mtpvalue_to_uint(info->current_value);
    state = (as_u16 ? (v & 0xFFFF) : (v & 0xFF)) != 0;
    if (state != on && mtpdevice_write_property_index(obj, code, index_of(obj, on, *info))) state = on;
  }
  // The status call sets three flags together, so the two that zoom does not affect are passed
  // back unchanged.
  const cameraliveview_t& lv = obj.camera.liveview;
  mtpdevice_set_liveview_status(obj, lv.is_enabled, state, lv.dof_is_enabled);
  return state == on;
}

}  // namespace

// Falls back to the second status property when the first is unavailable. Callers must handle
// null, which means neither could be read.
mtppropertyinfo_t* mtpnikon_liveview_property(mtpdevice_t& obj) {
  mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_LiveViewStatus, true);
  return info ? info : mtpdevice_property(obj, MTPNIKONPROP_CameraLiveViewStatus, true);
}

// The state starts as the camera reports it and changes just when the command succeeds. If it
// already matches the request, no command is sent but the state is still published. The result
// says whether the wanted state was reached.
bool mtpnikon_enable_liveview(mtpdevice_t& obj, bool on) {
  const mtppropertyinfo_t* info = mtpnikon_liveview_property(obj);
  if (!info) return false;
  bool state = first_byte_set(*info);
  if (state != on) {
    bool ok;
    if (on) {
      // Bodies that cannot capture onto the card while live view runs keep photos in memory.
      if (!supports_op(obj, MTPNIKONOP_InitiateCaptureRecInMedia)) {
        obj.nikon.storage_overridden = true;
        mtpnikon_storage_set_index(obj, mtpnikon_storage_binding(obj), CAMERASTORAGE_Disk);
      }
      // The size is chosen before the stream starts. A failure there is logged and does not stop
      // live view from being started.
      mtpnikon_set_liveview_size(obj);
      ok = mtpdevice_execute(obj, MTPNIKONOP_StartLiveView, nullptr, 0);
    } else {
      // Puts back the focus-area mode while live view is still running. It does nothing if no mode
      // was saved.
      mtpnikon_set_liveview_afarea(obj, false);
      ok = mtpdevice_execute(obj, MTPNIKONOP_EndLiveView, nullptr, 0);
    }
    if (ok) state = on;
  }
  // Also reached after a failed start, so the storage change made above does not linger in the
  // cached property.
  if (!state) mtpnikon_release_storage_override(obj);
  mtpdevice_set_liveview_enabled(obj, state);
  return state == on;
}

void mtpnikon_set_liveview_size(mtpdevice_t& obj) {
  if (!supports_prop(obj, MTPNIKONPROP_LiveViewImageSize)) return;
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_LiveViewImageSize, true);
  if (!info) return;
  if (write_entry(obj, *info, obj.nikon.liveview_size, "size"))
    mtpdevice_log(obj, LOGLEVEL_Info, "Nikon live view size set to: %d", obj.nikon.liveview_size);
}

void mtpnikon_set_liveview_afarea(mtpdevice_t& obj, bool on) {
  mtpnikonstate_t& n = obj.nikon;
  // saved_afarea doubles as the state, with -1 for nothing saved. Switching on goes ahead just
  // from -1, so repeated status polls do not save NormalArea over the original mode. Switching off
  // goes ahead just with a saved mode.
  if ((n.saved_afarea == -1) != on) return;
  if (!supports_prop(obj, MTPNIKONPROP_AfAtLiveView)) return;
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_AfAtLiveView, true);
  if (!info) return;
  s32 wanted;
  if (on) {
    n.saved_afarea = mtpvalue_to_int(info->current_value);
    wanted = AFAREA_NormalArea;
  } else {
    wanted = n.saved_afarea;
    // Cleared before the write, so a failed restore is not repeated and the next live view session
    // saves a fresh value.
    n.saved_afarea = -1;
  }
  if (write_entry(obj, *info, wanted, "AF area mode"))
    mtpdevice_log(obj, LOGLEVEL_Info, "Nikon live view AF area mode set to: Normal Area AF");
}

// Publishes nothing while the camera is not ready, so the last known status stands. Zoom and
// exposure preview are queried just while live view is on and are otherwise reported as off.
void mtpnikon_read_liveview_status(mtpdevice_t& obj) {
  if (!mtpnikon_device_ready(obj)) return;
  const mtppropertyinfo_t* info = mtpnikon_liveview_property(obj);
  bool enabled = false;
  bool zoom = false;
  bool dof = false;
  if (info && first_byte_set(*info)) {
    if (supports_prop(obj, MTPNIKONPROP_LiveViewZoomArea)) {
      const mtppropertyinfo_t* z = mtpdevice_property(obj, MTPNIKONPROP_LiveViewZoomArea, true);
      zoom = z && (mtpvalue_to_uint(z->current_value) & 0xFFFF) != 0;
    } else if (supports_prop(obj, MTPNIKONPROP_LiveViewImageZoomRatio)) {
      const mtppropertyinfo_t* z = mtpdevice_property(obj, MTPNIKONPROP_LiveViewImageZoomRatio, true);
      zoom = z && first_byte_set(*z);
    }
    if (supports_prop(obj, MTPNIKONPROP_LiveViewExposurePreview)) {
      const mtppropertyinfo_t* d = mtpdevice_property(obj, MTPNIKONPROP_LiveViewExposurePreview, true);
      dof = d && first_byte_set(*d);
    }
    // Hangs on the status read from the camera, so it also covers live view that was not started
    // through mtpnikon_enable_liveview.
    mtpnikon_set_liveview_afarea(obj, true);
    enabled = true;
  } else {
    mtpnikon_release_storage_override(obj);
  }
  mtpdevice_set_liveview_status(obj, enabled, zoom, dof);
}

void mtpnikon_read_liveview_image(mtpdevice_t& obj) {
  if (!obj.camera.liveview.is_enabled || !mtpnikon_device_ready(obj)) return;
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPNIKONOP_GetLiveViewImage, nullptr, 0)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to get Nikon live view image");
    return;
  }
  const u8* data = mtpbuffer_payload(*buf);
  u64 size = mtpbuffer_payload_size(*buf);
  mtpnikonstate_t& n = obj.nikon;
  imagecodec_t codec;
  imagecodec_init(codec);
  // The stored offset is checked on each frame. One that no longer points at an image is dropped
  // and searched for again in the same frame; a failed search leaves -1, so the next frame tries
  // again.
  if (n.liveview_offset >= 0 && detect_at(codec, data, size, u64(n.liveview_offset)) == CODEC_Unknown) {
    n.liveview_offset = -1;
    mtpdevice_log(obj, LOGLEVEL_Info, "live view offset is invalid");
  }
  if (n.liveview_offset == -1) n.liveview_offset = search_offset(obj, codec, data, size);
  if (n.liveview_offset == -1) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to get Nikon live view offset");
    return;
  }
  // The bound on the offset keeps the frame size below from wrapping, and the header has to be
  // read before publish_geometry uses it.
  if (u64(n.liveview_offset) >= size ||
      !mtpnikon_read_liveview_header(data, size, n.liveview_header_offset, n.liveview_header)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "Nikon live view size mismatch");
    return;
  }
  publish_geometry(obj);
  // The frame runs from the offset to the end of the payload: 100000 bytes with offset 384 leave
  // 99616.
  u64 frame_size = size - u64(n.liveview_offset);
  void* out = nullptr;
  buffer_t& image = obj.camera.liveview.image;
  if (!buffer_lock_discard(image, frame_size, out)) return;
  // The payload lies in the thread buffer that other reads also use, so the frame needs its own
  // copy.
  std::memcpy(out, data + n.liveview_offset, frame_size);
  buffer_set_num_bytes(image, frame_size);
  mtpdevice_add_liveview_frame(obj);
}

// This wrapper and the next give zoom_index the signature enable_zoom expects. They differ in the
// fallback: the middle entry for the area, the last for the ratio.
u64 mtpnikon_zoomarea_index(mtpdevice_t& obj, bool on, const mtppropertyinfo_t& info) {
  return zoom_index(obj, on, info, true);
}

u64 mtpnikon_zoomratio_index(mtpdevice_t& obj, bool on, const mtppropertyinfo_t& info) {
  return zoom_index(obj, on, info, false);
}

bool mtpnikon_enable_zoom_area(mtpdevice_t& obj, bool on) {
  return enable_zoom(obj, on, MTPNIKONPROP_LiveViewZoomArea, true, mtpnikon_zoomarea_index);
}

bool mtpnikon_enable_zoom_ratio(mtpdevice_t& obj, bool on) {
  return enable_zoom(obj, on, MTPNIKONPROP_LiveViewImageZoomRatio, false, mtpnikon_zoomratio_index);
}

// x and y are distances from the current centre, not positions. With zoom on, that is the centre
// of the visible region, otherwise of the focus area: centre 3000 and x -200 give 2800. The centre
// comes from the last header read, so a model without a header offset is refused.
bool mtpnikon_set_liveview_position(mtpdevice_t& obj, s32 x, s32 y) {
  const mtpnikonstate_t& n = obj.nikon;
  if (n.liveview_header_offset == -1) return false;
  const auto& h = n.liveview_header;
  bool zoomed = obj.camera.liveview.zoom_is_enabled;
  // Signed 64-bit values let a move past the left or top edge come out negative for the clamp
  // instead of wrapping.
  s64 cx = mtpnikon_header_field(h, zoomed ? MTPNIKONHEADER_SensorRegionX : MTPNIKONHEADER_AfRegionX);
  s64 cy = mtpnikon_header_field(h, zoomed ? MTPNIKONHEADER_SensorRegionY : MTPNIKONHEADER_AfRegionY);
  u32 params[2] = {clamp_to_sensor(cx + x, mtpnikon_header_field(h, MTPNIKONHEADER_SensorWidth)),
                   clamp_to_sensor(cy + y, mtpnikon_header_field(h, MTPNIKONHEADER_SensorHeight))};
  return mtpdevice_execute(obj, MTPNIKONOP_ChangeAfArea, params, 2);
}

bool mtpnikon_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step) {
  static constexpr u32 NEAR = 1;
  static constexpr u32 FAR = 2;
  static constexpr u32 AMOUNTS[] = {20, 80, 800};
  // Values from Unknown upwards are refused, as they would otherwise be sent as a far move.
  if (!zu_ASSERT_TEXT(step < LIVEVIEWFOCUSSTEP_Unknown, "false")) return false;
  // The remainder by 3 picks the amount: step value 5 gives 5 % 3 = 2 and so 800. Reordering the
  // enumeration would change both direction and distance.
  u32 params[2] = {step <= LIVEVIEWFOCUSSTEP_Near3 ? NEAR : FAR, AMOUNTS[u32(step) % 3]};
  return mtpdevice_execute(obj, MTPNIKONOP_MfDrive, params, 2);
}

bool mtpnikon_enable_liveview_dof(mtpdevice_t& obj, bool on) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_LiveViewExposurePreview, true);
  if (!info) return false;
  // Nothing is written or published when the camera already has the wanted setting.
  if (first_byte_set(*info) == on) return true;
  if (!write_entry(obj, *info, on ? 1 : 0, "exposure preview")) return false;
  const cameraliveview_t& lv = obj.camera.liveview;
  mtpdevice_set_liveview_status(obj, lv.is_enabled, lv.zoom_is_enabled, on);
  return true;
}

// With live view off, starting takes two stages: live view is switched on and the request stays
// pending until mtpnikon_device_ready starts the movie. With live view running, the command is
// sent at once.
bool mtpnikon_enable_video(mtpdevice_t& obj, bool on) {
  mtpnikonstate_t& n = obj.nikon;
  bool recording = obj.camera.video.is_enabled;
  if (recording != on) {
    if (on && !obj.camera.liveview.is_enabled) {
      if (!mtpnikon_enable_liveview(obj, true)) return false;
      // The recording starts at the camera's next ready answer.
      n.video_started_liveview = true;
      return true;
    }
    if (on) {
      n.video_started_liveview = false;
      n.storage_overridden = true;
      mtpnikon_storage_set_index(obj, mtpnikon_storage_binding(obj), CAMERASTORAGE_Card);
      if (mtpdevice_execute(obj, MTPNIKONOP_StartMovieRecInCard, nullptr, 0)) recording = true;
    } else {
      if (mtpdevice_execute(obj, MTPNIKONOP_EndMovieRec, nullptr, 0)) recording = false;
      if (n.video_started_liveview) mtpnikon_enable_liveview(obj, false);
    }
  }
  // After a failed stop the recording still counts as running, so the override is kept.
  if (!recording) mtpnikon_release_storage_override(obj);
  // Also reached when the state already matched, which closes the request without a command. The
  // outcome travels through this call, not through the return value.
  mtpdevice_end_video(obj, recording, recording == on);
  return true;
}

// The camera is not asked here: the result comes from the stored video and live view flags, so it
// is as current as the last live view status.
void mtpnikon_read_video_status(mtpdevice_t& obj) {
  const camera_t& c = obj.camera;
  // A recording ends with live view.
  bool recording = c.video.is_enabled && c.liveview.is_enabled;
  if (!recording) mtpnikon_release_storage_override(obj);
  mtpdevice_set_video_status(obj, c.video.is_supported, recording);
}

}  // namespace zu
