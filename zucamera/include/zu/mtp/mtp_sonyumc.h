#pragma once
// The Sony UMC-R10C: SDIO operations for the handshake, the extended device
// description, one read of every property record and one property write, and
// "controls" that press its shutter buttons and hold its zoom and focus drives.
#include "zu/mtp/mtp_device.h"

namespace zu {

enum : u32 {
  MTPOP_SonyUMC_ExtDeviceDeleteObject = 0x96F1,
  MTPOP_SonyUMC_GetAllExtDevicePropInfo = 0x96F6,
  MTPOP_SonyUMC_ControlDevice = 0x96F8,
  MTPOP_SonyUMC_SetExtDevicePropValue = 0x96FA,
  MTPOP_SonyUMC_GetExtDeviceInfo = 0x96FD,
  MTPOP_SonyUMC_Connect = 0x96FE,
};

enum : u32 {
  MTPPROP_SonyUMC_DriveMode = 0xD6B0,
  MTPPROP_SonyUMC_DateTime = 0xD6B1,
  MTPPROP_SonyUMC_AspectRatio = 0xD6B3,
  MTPPROP_SonyUMC_ImageSize = 0xD6B7,
  MTPPROP_SonyUMC_WhiteBalance = 0xD6B8,
  MTPPROP_SonyUMC_CompressionSetting = 0xD6B9,
  MTPPROP_SonyUMC_ZoomInfo = 0xD6BF,
  MTPPROP_SonyUMC_ExposureCompensation = 0xD6C3,
  MTPPROP_SonyUMC_FNumber = 0xD6C5,
  MTPPROP_SonyUMC_ShootingFileInfo = 0xD6C6,
  MTPPROP_SonyUMC_FocusMode = 0xD6CB,
  MTPPROP_SonyUMC_ExposureMode = 0xD6CC,
  MTPPROP_SonyUMC_MovieRecordingState = 0xD6CD,
  MTPPROP_SonyUMC_SaveMedia = 0xD6CF,
  MTPPROP_SonyUMC_OperatingMode = 0xD6E2,
  MTPPROP_SonyUMC_BatteryRemaining = 0xD6E7,
  MTPPROP_SonyUMC_ShutterSpeed = 0xD6EA,
  MTPPROP_SonyUMC_FocusIndicator = 0xD6EC,
  MTPPROP_SonyUMC_ColourTemperature = 0xD6F0,
  MTPPROP_SonyUMC_BatteryLevelIndicator = 0xD6F1,
  MTPPROP_SonyUMC_ISO = 0xD6F2,
};

// Controls of ControlDevice: 2 presses or starts, 1 releases or stops.
enum : u16 {
  UMCCONTROL_MovieRecording = 0xD60F,
  UMCCONTROL_ZoomWideOneShot = 0xD613,
  UMCCONTROL_ZoomTeleOneShot = 0xD614,
  UMCCONTROL_S2 = 0xD617,
  UMCCONTROL_S1 = 0xD61D,
  UMCCONTROL_IntervalStillRecording = 0xD630,
  UMCCONTROL_PowerOff = 0xD637,
  UMCCONTROL_ZoomTele = 0xD63C,
  UMCCONTROL_ZoomWide = 0xD63E,
  UMCCONTROL_FocusNearOneShot = 0xD6A1,
  UMCCONTROL_FocusFarOneShot = 0xD6A2,
  UMCCONTROL_FocusNear = 0xD6A3,
  UMCCONTROL_FocusFar = 0xD6A4,
};

constexpr u16 UMC_PRESS = 2;
constexpr u16 UMC_RELEASE = 1;

void mtpumc_install(mtpdevice_t& obj);
bool mtpumc_send_control(mtpdevice_t& obj, u16 control, u16 value);
bool mtpumc_record_error(mtpdevice_t& obj, u32 operation, u32 response);
bool mtpumc_sdio_connect(mtpdevice_t& obj, u32 phase);
bool mtpumc_read_extdeviceinfo(mtpdevice_t& obj);
void mtpumc_map_code(mtpdevice_t& obj, u16 code);
bool mtpumc_set_operating_mode(mtpdevice_t& obj, u8 mode);
bool mtpumc_is_manual_focus(mtpdevice_t& obj);

bool mtpumc_setup(mtpdevice_t& obj);
bool mtpumc_connect(mtpdevice_t& obj);
void mtpumc_disconnect(mtpdevice_t& obj);
void mtpumc_poll_events(mtpdevice_t& obj);
bool mtpumc_capture(mtpdevice_t& obj);
bool mtpumc_start_bulb(mtpdevice_t& obj);
bool mtpumc_end_bulb(mtpdevice_t& obj);
bool mtpumc_autofocus(mtpdevice_t& obj);
void mtpumc_read_power(mtpdevice_t& obj);
bool mtpumc_read_datetime(mtpdevice_t& obj);
bool mtpumc_write_datetime(mtpdevice_t& obj, s64 amount, timeunit_t unit);

// Power zoom: one zoom control held until the position is near the target.
void mtpumc_powerzoom_step(mtpdevice_t& obj);
void mtpumc_powerzoom_release(mtpdevice_t& obj);
bool mtpumc_set_powerzoom_position(mtpdevice_t& obj, s32 target);
bool mtpumc_set_powerzoom_direction(mtpdevice_t& obj, camerapowerzoomdirection_t direction);
bool mtpumc_stop_powerzoom(mtpdevice_t& obj);
// Focus drive: held for a time the poll lets run out.
bool mtpumc_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step);
void mtpumc_poll_focus(mtpdevice_t& obj);

// Live view and movies.
bool mtpumc_enable_liveview(mtpdevice_t& obj, bool on);
void mtpumc_read_liveview_status(mtpdevice_t& obj);
void mtpumc_read_liveview_image(mtpdevice_t& obj);
// The picture of a live-view object, found through its offset/length header.
void mtpumc_decode_liveview(mtpdevice_t& obj, const mtpbuffer_t& buf);
bool mtpumc_enable_video(mtpdevice_t& obj, bool on);
void mtpumc_read_video_status(mtpdevice_t& obj);

// Properties: every record comes with the all-properties read.
void mtpumc_read_all_properties(mtpdevice_t& obj);
// Applies the records of an all-properties answer (a UINT64 count, then records).
void mtpumc_apply_all_properties(mtpdevice_t& obj, const mtpbuffer_t& buf);
bool mtpumc_parse_propertyinfo(mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
bool mtpumc_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpumc_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpumc_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value);
void mtpumc_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code);
void mtpumc_bind_properties(mtpdevice_t& obj);
bool mtpumc_refresh_quality(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpumc_set_quality(mtpdevice_t& obj, cameraproperty_t& prop, u32 index);
bool mtpumc_refresh_colour_temperature(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpumc_step_by_control(mtpdevice_t& obj, cameraproperty_t& prop, s32 delta);

}  // namespace zu
