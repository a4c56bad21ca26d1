#pragma once
// STAND-IN: the least of the camera record and the camera
// context that the device session needs, until the camera floor provides them.
// Delete this file once zu/camera has camera_t; nothing else may include it but
// mtp_device.h.
#include "zu/camera/camera_ag.h"
#include "zu/core/core_stringarray.h"
#include "zu/core/core_version.h"

namespace zu {

struct camerapropertyinfo_t {
  u32 type;
  bool is_writeable;
  s32 index;
  string_t value;
  stringarray_t range;
  version_t value_version;
  version_t range_version;
};

struct camera_t {
  string_t key;
  camerastatus_t status;
  string_t serial_number;
  string_t model;
  string_t make;
  u32 num_cards;
  u32 batch_num;
  s64 datetime_offset;
  u32 num_photos_taken;
  u32 num_photos_failed;
  u32 num_autofocus;
  u32 photos_per_capture;
  struct {
    bool is_pending;
  } capture;
  struct {
    bool is_supported;
    bool is_focused;
    bool is_pending;
  } autofocus;
  camerapowersource_t power_source;
  s32 battery_level;
  struct {
    bool is_supported;
    bool zoom_supported;
    bool dof_supported;
    bool focus_supported;
    bool is_enabled;
    bool zoom_enabled;
    bool dof_enabled;
    u32 num_frames;
    u32 fps;
    u32 video_fps;
  } liveview;
  struct {
    bool is_supported;
    bool is_enabled;
    s64 elapsed;
    bool is_pending;
  } video;
  struct {
    bool is_supported;
    bool is_enabled;
    bool is_pending;
  } bulb;
  struct {
    bool is_supported;
    bool is_enabled;
    bool vendor_flag;
  } mirrorlockup;
  struct {
    bool is_supported;
    u32 state;
  } shutterbutton;
  struct {
    bool is_supported;
    bool is_pending;
    s32 position;
    s32 target;
  } powerzoom;
  camerapropertyinfo_t properties[CAMERAPROPERTYTYPE_Count];
};

void camera_init(camera_t& camera);
void camera_free(camera_t& camera);
bool camera_make_key(string_t& key, const string_t& serial, const string_t& make, const string_t& model);

// The camera context's options that a device reads.
struct cameracontextoptions_t {
  bool auto_connect;
  bool auto_synchronise_time;
  u32 batch_num;
  u32 default_liveview_fps;
  u32 default_video_fps;
};
const cameracontextoptions_t& cameracontext_standin();
cameracontextoptions_t& cameracontext_standin_mutable();

}  // namespace zu
