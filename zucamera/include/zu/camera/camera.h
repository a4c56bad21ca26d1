#pragma once
// The camera record: what the grid, the camera server and other nodes know of one
// camera, and what a PTP device keeps up to date for its camera. It crosses threads
// and nodes as the CameraInfo fields of a message, written and read by update
// flags: each flag selects the fields of one part of the record.
#include "zu/camera/camera_metadata.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_stringarray.h"
#include "zu/image/image_geometry.h"

namespace zu {

// One camera property (aperture, shutter speed ...) as texts: the current value and
// the values the camera allows. The value is empty or one of the range's entries.
struct camerapropertyinfo_t {
  camerapropertytype_t type;
  bool is_writeable;
  s32 index;  // the PTP layer's own index for the property; -1: none
  string_t value;
  stringarray_t range;
  version_t value_version;
  version_t range_version;
};

struct cameraliveview_t {
  bool is_supported;
  bool zoom_is_supported;
  bool dof_is_supported;
  bool focus_is_supported;
  bool is_enabled;
  bool zoom_is_enabled;
  bool dof_is_enabled;
  u32 num_frames;
  u32 fps;
  u32 video_fps;
  u32 sensor_width;
  u32 sensor_height;
  rect_t sensor_region;  // x0 Left, y0 Top, x1 Right, y1 Bottom
  rect_t af_region;
  version_t status_version;  // advances with every change of the members above
  version_t frame_version;   // advances with every new frame
  buffer_t image;            // the newest encoded frame
};

struct camera_t {
  string_t key;  // "make|model|serial number"
  camerastatus_t status;
  string_t serial_number;
  string_t model;
  string_t make;
  camerametadatarecord_t metadata;
  u32 num_cards;
  u32 batch_num;
  s64 datetime_offset;  // camera clock less computer clock
  f32 download_rate;    // megabytes per second of the last download
  u32 num_photos_taken;
  u32 num_photos_failed;
  u32 num_downloads_complete;
  u32 num_downloads_failed;
  u32 photos_per_capture;
  // The is_pending flags belong to the PTP device's work and never travel.
  struct {
    bool is_pending;
  } capture;
  struct {
    bool is_supported;
    bool is_pending;
    bool is_focused;
    u32 count;
  } autofocus;
  struct {
    camerapowersource_t source;
    s32 battery_level;  // percent
  } power;
  cameraliveview_t liveview;
  struct {
    bool is_supported;
    bool is_enabled;  // recording
    bool is_pending;
    s64 elapsed_time;
  } video;
  struct {
    bool is_supported;
    bool is_enabled;
    bool is_pending;
  } bulb;
  struct {
    bool is_supported;
    bool is_enabled;
    bool is_raised;  // a vendor's report that the mirror is up; never travels
  } mirrorlockup;
  struct {
    bool is_supported;
    camerashutterbuttonstate_t state;
  } shutterbutton;
  struct {
    bool is_supported;
    bool is_pending;
    s32 position;
    s32 target;
  } powerzoom;
  camerapropertyinfo_t properties[CAMERAPROPERTYTYPE_Count];  // index = type
};

void camera_init(camera_t& camera);
void camera_free(camera_t& camera);
// Ready, Busy or Error.
bool camera_is_connected(const camera_t& camera);
bool camera_is_lost(const camera_t& camera);

// Writes the fields the flags select into the open CameraInfo object (or the
// message root). The masks (bit 1 << type) pick the properties whose value, and
// whose range, go out; they need the PropertyValue and PropertyRange flags. False
// as soon as a field cannot be added.
bool camera_write(camera_t& camera, msgwriter_t& w, u32 flags, u32 updated_propertyvalue, u32 updated_propertyrange);
// Takes every present field that differs and raises its flag; true when a flag
// was raised. The metadata is merged only into an open metadata record (the
// holder opens it by the camera's key first); the live-view image is not read here.
bool camera_read(camera_t& camera, const msgdata_t* fields, u32& flags, u32& updated_propertyvalue,
                 u32& updated_propertyrange);

// "make|model|serial number"; false (key untouched) when a part is empty.
bool camera_make_key(string_t& key, const string_t& serial_number, const string_t& make, const string_t& model);
// In place: white space (tab, line feed, carriage return, blank) trimmed at both
// ends, then every leading '0' removed; an empty result becomes "0". Cameras pad
// their serial numbers differently over USB and in their files; this is the form
// camera keys use.
void camera_normalise_serial(string_t& serial);
// Stores and logs the rate of one download of `num_bytes` timed by the stopwatch.
void camera_update_download_rate(camera_t& camera, timer_t& stopwatch, u64 num_bytes);

}  // namespace zu
