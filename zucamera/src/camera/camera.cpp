// The camera record's life, its key and its download rate.
#include "zu/camera/camera.h"

#include "zu/core/core_log.h"

namespace zu {

namespace {

// Sets up and tears down the camera record, and derives its key, its connected and lost states and
// its download rate. camera_init and camera_free go through the record member by member, so a new
// member that owns storage needs a line in both. A key is built only from a non-empty serial
// number, make and model; camera_normalise_serial gives a serial number one fixed spelling and
// never leaves it empty.
bool is_zero(u32 c) { return c == '0'; }

void property_init(camerapropertyinfo_t& p, u32 type) {
  p.type = camerapropertytype_t(type);
  p.is_writeable = false;
  p.index = -1;
  string_init(p.value);
  stringarray_init(p.range);
  version_new(p.value_version);
  version_new(p.range_version);
}

void property_free(camerapropertyinfo_t& p) {
  string_free(p.value);
  stringarray_free(p.range);
  version_free(p.value_version);
  version_free(p.range_version);
}

}  // namespace

void camera_init(camera_t& camera) {
  string_init(camera.key);
  camera.status = CAMERASTATUS_Absent;
  string_init(camera.serial_number);
  string_init(camera.model);
  string_init(camera.make);
  camerametadatarecord_init(camera.metadata);
  camera.num_cards = 0;
  camera.batch_num = 0;
  camera.datetime_offset = 0;
  camera.download_rate = 0;
  camera.num_photos_taken = 0;
  camera.num_photos_failed = 0;
  camera.num_downloads_complete = 0;
  camera.num_downloads_failed = 0;
  camera.photos_per_capture = 1;
  camera.capture = {false};
  camera.autofocus = {false, false, false, 0};
  camera.power = {CAMERAPOWERSOURCE_Unknown, 0};
  cameraliveview_t& lv = camera.liveview;
  lv.is_supported = lv.zoom_is_supported = lv.dof_is_supported = lv.focus_is_supported = false;
  lv.is_enabled = lv.zoom_is_enabled = lv.dof_is_enabled = false;
  lv.num_frames = 0;
  lv.fps = 20;
  lv.video_fps = 20;
  lv.sensor_width = lv.sensor_height = 0;
  rect_init(lv.sensor_region);
  rect_init(lv.af_region);
  version_new(lv.status_version);
  version_new(lv.frame_version);
  buffer_init(lv.image);
  camera.video = {false, false, false, 0};
  camera.bulb = {false, false, false};
  camera.mirrorlockup = {false, false, false};
  camera.shutterbutton = {false, CAMERASHUTTERBUTTONSTATE_Unknown};
  camera.powerzoom = {false, false, 0, -1};
  // Slot t holds the property whose type is t, so the array can be indexed by type.
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) property_init(camera.properties[t], t);
}

// Releases only the members that own storage; the status, counters and flags keep their last
// values.
void camera_free(camera_t& camera) {
  string_free(camera.key);
  string_free(camera.serial_number);
  string_free(camera.model);
  string_free(camera.make);
  camerametadatarecord_close(camera.metadata);
  version_free(camera.liveview.status_version);
  version_free(camera.liveview.frame_version);
  buffer_free(camera.liveview.image);
  for (camerapropertyinfo_t& p : camera.properties) property_free(p);
}

// A camera in Error still counts as connected, while Absent and Lost do not.
bool camera_is_connected(const camera_t& camera) {
  return camera.status == CAMERASTATUS_Ready || camera.status == CAMERASTATUS_Busy ||
         camera.status == CAMERASTATUS_Error;
}

bool camera_is_lost(const camera_t& camera) { return camera.status == CAMERASTATUS_Lost; }

bool camera_make_key(string_t& key, const string_t& serial_number, const string_t& make, const string_t& model) {
  // On false the key is left as it was.
  if (string_is_empty(serial_number) || string_is_empty(make) || string_is_empty(model)) return false;
  // The order differs from the parameters: serial number 42, make A and model B give "A|B|42".
  string_printf(key, "%s|%s|%s", string_cstr(make), string_cstr(model), string_cstr(serial_number));
  return true;
}

void camera_normalise_serial(string_t& serial) {
  // Blanks go first, since a leading one would hide the zeros from the second trim: " 00120 "
  // becomes "120". A serial number of only blanks or zeros ends as "0".
  string_trim(serial, utf8_is_space);
  string_trim_left(serial, is_zero);
  if (string_is_empty(serial)) string_set_const(serial, "0");
}

void camera_update_download_rate(camera_t& camera, timer_t& stopwatch, u64 num_bytes) {
  // For example, 10485760 bytes are 10 megabytes, and 500 ms for them gives a rate of 20.
  const f32 megabytes = f32(f64(num_bytes) / 1048576.0);
  const f32 milliseconds = timer_elapsed_f(stopwatch, TIMEUNIT_Milliseconds);
  // A download timed at zero has no rate; an infinite one would not survive JSON.
  const f32 rate = milliseconds > 0 ? megabytes / (milliseconds / 1000.0f) : 0.0f;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "%s] USB download rate: %.2f mbytes in %.2f ms (%.2f mbytes/sec)",
             string_cstr(camera.serial_number), f64(megabytes), f64(milliseconds), f64(rate));
  camera.download_rate = rate;
}

}  // namespace zu
