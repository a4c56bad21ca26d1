// Canon movies: EVFRecordStatus 4 records and 0 stops. A movie goes to the card,
// so starting one moves the capture destination there; once recording stops the
// destination is read again to show what the camera holds.
#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

constexpr u32 RECORD_Available = 3;
constexpr u32 RECORD_Recording = 4;
constexpr u32 EVFMODE_Movie = 2;

void release_forced_card(mtpdevice_t& obj) {
  if (!obj.canon.video_forced_card) return;
  obj.canon.video_forced_card = false;
  mtpdevice_invalidate_property(obj, MTPPROP_CanonCaptureDestination);
}

}  // namespace

bool mtpcanon_enable_video(mtpdevice_t& obj, bool on) {
  u32 value = 0;
  if (!mtpcanon_read_uint32(obj, MTPPROP_CanonEVFRecordStatus, value)) return false;
  if (on) {
    obj.canon.video_forced_card = true;
    mtpcanon_set_destination(obj, obj.cameraproperties[CAMERAPROPERTYTYPE_Storage], CAMERASTORAGE_Card);
    if (!obj.camera.liveview.is_enabled) mtpcanon_enable_liveview(obj, true);
  }
  bool recording = obj.camera.video.is_enabled;
  if (mtpcanon_write_uint32(obj, MTPPROP_CanonEVFRecordStatus, on ? RECORD_Recording : 0)) recording = on;
  if (!recording) release_forced_card(obj);
  mtpdevice_end_video(obj, recording, recording == on);
  return true;
}

void mtpcanon_read_video_status(mtpdevice_t& obj) {
  u32 status = 0, mode = 0;
  mtpcanon_read_uint32(obj, MTPPROP_CanonEVFRecordStatus, status);
  const bool recording = status == RECORD_Recording;
  bool available = status == RECORD_Available || recording;
  if (mtpcanon_read_uint32(obj, MTPPROP_CanonEVFMode, mode) && mode == EVFMODE_Movie) available = true;
  if (!recording) release_forced_card(obj);
  mtpdevice_set_video_status(obj, available, recording);
}

}  // namespace zu
