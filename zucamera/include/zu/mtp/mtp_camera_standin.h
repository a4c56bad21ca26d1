#pragma once
// STAND-IN: the least of the camera record, the update flags and the camera
// context that the device session needs, until the camera floor provides them.
// Delete this file once zu/camera has camera_t; nothing else may include it but
// mtp_device.h.
#include "zu/core/core_stringarray.h"
#include "zu/core/core_version.h"

namespace zu {

enum camerastatus_t : u32 {
  CAMERASTATUS_Absent = 0,
  CAMERASTATUS_Lost,
  CAMERASTATUS_Disconnected,
  CAMERASTATUS_Ready,
  CAMERASTATUS_Busy,
  CAMERASTATUS_Error,
};

enum camerapowersource_t : u32 {
  CAMERAPOWERSOURCE_AC = 0,
  CAMERAPOWERSOURCE_Battery = 1,
  CAMERAPOWERSOURCE_Unknown = 2,
};

enum cameraupdateflag_t : u32 {
  CAMERAUPDATEFLAG_DeviceAttached = 0x1,
  CAMERAUPDATEFLAG_DeviceDetached = 0x2,
  CAMERAUPDATEFLAG_DeviceFailed = 0x4,
  CAMERAUPDATEFLAG_Status = 0x8,
  CAMERAUPDATEFLAG_Metadata = 0x10,
  CAMERAUPDATEFLAG_DeviceInfo = 0x20,
  CAMERAUPDATEFLAG_PropertyValue = 0x40,
  CAMERAUPDATEFLAG_PropertyRange = 0x80,
  CAMERAUPDATEFLAG_Power = 0x100,
  CAMERAUPDATEFLAG_DateTime = 0x200,
  CAMERAUPDATEFLAG_Capture = 0x400,
  CAMERAUPDATEFLAG_Autofocus = 0x800,
  CAMERAUPDATEFLAG_LiveviewImage = 0x1000,
  CAMERAUPDATEFLAG_LiveviewStatus = 0x2000,
  CAMERAUPDATEFLAG_Video = 0x4000,
  CAMERAUPDATEFLAG_Bulb = 0x8000,
  CAMERAUPDATEFLAG_MirrorLockup = 0x10000,
  CAMERAUPDATEFLAG_MemoryCard = 0x20000,
  CAMERAUPDATEFLAG_PendingEvent = 0x40000,
  CAMERAUPDATEFLAG_PendingDownload = 0x80000,
  CAMERAUPDATEFLAG_Photo = 0x100000,
  CAMERAUPDATEFLAG_TaskComplete = 0x200000,
  CAMERAUPDATEFLAG_ShutterButton = 0x400000,
  CAMERAUPDATEFLAG_PowerZoom = 0x800000,
};

enum camerapropertytype_t : u32 {
  CAMERAPROPERTYTYPE_Aperture = 0,
  CAMERAPROPERTYTYPE_ShutterSpeed,
  CAMERAPROPERTYTYPE_ISO,
  CAMERAPROPERTYTYPE_Exposure,
  CAMERAPROPERTYTYPE_Quality,
  CAMERAPROPERTYTYPE_ProgramMode,
  CAMERAPROPERTYTYPE_MeteringMode,
  CAMERAPROPERTYTYPE_FocusMode,
  CAMERAPROPERTYTYPE_DriveMode,
  CAMERAPROPERTYTYPE_WhiteBalance,
  CAMERAPROPERTYTYPE_ColourTemperature,
  CAMERAPROPERTYTYPE_Storage,
  CAMERAPROPERTYTYPE_MirrorLockup,
  CAMERAPROPERTYTYPE_PixelShiftMode,
};
constexpr u32 CAMERAPROPERTYTYPE_Count = 14;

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
