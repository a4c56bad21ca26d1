#pragma once
// Canon bodies: properties and new photos come through the camera's own event
// stream (GetEvent), property writes through SetDevicePropValueEx, the shutter
// through RemoteReleaseOn/Off or RemoteRelease.
#include "zu/mtp/mtp_device.h"

namespace zu {

// Canon codes used here.
constexpr u32 MTPOP_CanonGetDeviceInfoEx = 0x9108;
constexpr u32 MTPOP_CanonRemoteRelease = 0x910F;
constexpr u32 MTPOP_CanonSetDevicePropValueEx = 0x9110;
constexpr u32 MTPOP_CanonSetRemoteMode = 0x9114;
constexpr u32 MTPOP_CanonSetEventMode = 0x9115;
constexpr u32 MTPOP_CanonGetEvent = 0x9116;
constexpr u32 MTPOP_CanonTransferComplete = 0x9117;
constexpr u32 MTPOP_CanonCancelTransfer = 0x9118;
constexpr u32 MTPOP_CanonPCHDDCapacity = 0x911A;
constexpr u32 MTPOP_CanonRequestDevicePropValue = 0x9127;
constexpr u32 MTPOP_CanonRemoteReleaseOn = 0x9128;
constexpr u32 MTPOP_CanonRemoteReleaseOff = 0x9129;
constexpr u32 MTPOP_CanonGetViewFinderData = 0x9153;
constexpr u32 MTPOP_CanonDoAf = 0x9154;
constexpr u32 MTPOP_CanonDriveLens = 0x9155;
constexpr u32 MTPOP_CanonZoom = 0x9158;
constexpr u32 MTPOP_CanonZoomPosition = 0x9159;
constexpr u32 MTPOP_CanonAfCancel = 0x9160;

constexpr u32 MTPEVENT_CanonObjectAddedEx = 0xC181;
constexpr u32 MTPEVENT_CanonRequestObjectTransfer = 0xC186;
constexpr u32 MTPEVENT_CanonPropValueChanged = 0xC189;
constexpr u32 MTPEVENT_CanonAvailListChanged = 0xC18A;
constexpr u32 MTPEVENT_CanonCameraStatusChanged = 0xC18B;
constexpr u32 MTPEVENT_CanonObjectAddedEx2 = 0xC1A7;
constexpr u32 MTPEVENT_CanonRequestObjectTransfer2 = 0xC1A9;

constexpr u32 MTPPROP_CanonAperture = 0xD101;
constexpr u32 MTPPROP_CanonShutterSpeed = 0xD102;
constexpr u32 MTPPROP_CanonISOSpeed = 0xD103;
constexpr u32 MTPPROP_CanonExpCompensation = 0xD104;
constexpr u32 MTPPROP_CanonAutoExposureMode = 0xD105;
constexpr u32 MTPPROP_CanonDriveMode = 0xD106;
constexpr u32 MTPPROP_CanonMeteringMode = 0xD107;
constexpr u32 MTPPROP_CanonFocusMode = 0xD108;
constexpr u32 MTPPROP_CanonWhiteBalance = 0xD109;
constexpr u32 MTPPROP_CanonBatteryPower = 0xD111;
constexpr u32 MTPPROP_CanonBatterySelect = 0xD112;
constexpr u32 MTPPROP_CanonCameraTime = 0xD113;
constexpr u32 MTPPROP_CanonCaptureDestination = 0xD11C;
constexpr u32 MTPPROP_CanonImageFormat = 0xD120;
constexpr u32 MTPPROP_CanonImageFormatExtHD = 0xD123;
constexpr u32 MTPPROP_CanonMirrorUpSetting = 0xD13A;
constexpr u32 MTPPROP_CanonUTCTime = 0xD17C;
constexpr u32 MTPPROP_CanonCustomFuncEx = 0xD1A0;
constexpr u32 MTPPROP_CanonSerialNumber = 0xD1AF;
constexpr u32 MTPPROP_CanonEVFOutputDevice = 0xD1B0;
constexpr u32 MTPPROP_CanonEVFMode = 0xD1B1;
constexpr u32 MTPPROP_CanonDepthOfFieldPreview = 0xD1B2;
constexpr u32 MTPPROP_CanonEVFRecordStatus = 0xD1B8;
constexpr u32 MTPPROP_CanonLvAfSystem = 0xD1BA;
constexpr u32 MTPPROP_CanonMirrorLockupState = 0xD1BF;
constexpr u32 MTPPROP_CanonFocusInfoEx = 0xD1D3;

constexpr u32 MTPRESPONSE_CanonObjectNotReady = 0xA102;

// The custom-function item of mirror lock-up.
constexpr u32 MTPCANON_MirrorLockupItem = 0x60F;
// Size in bytes of the CustomFuncEx record that sets one item.
constexpr u32 MTPCANON_CustomFuncExSize = 32;

// Installer and hooks.
void mtpcanon_install(mtpdevice_t& obj);
bool mtpcanon_setup(mtpdevice_t& obj);
bool mtpcanon_connect(mtpdevice_t& obj);
void mtpcanon_disconnect(mtpdevice_t& obj);
bool mtpcanon_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpcanon_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpcanon_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value);
bool mtpcanon_record_error(mtpdevice_t& obj, u32 operation, u32 response);
void mtpcanon_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code);
void mtpcanon_release_object(mtpdevice_t& obj, u32 handle, bool release, bool success);
void mtpcanon_poll_events(mtpdevice_t& obj);
bool mtpcanon_capture_press(mtpdevice_t& obj);
bool mtpcanon_capture_remoterelease(mtpdevice_t& obj);
void mtpcanon_read_power(mtpdevice_t& obj);
// The clock: UTCTime in real seconds since 1970, CameraTime in local wall time.
bool mtpcanon_read_cameratime(mtpdevice_t& obj);
bool mtpcanon_read_utctime(mtpdevice_t& obj);
bool mtpcanon_write_cameratime(mtpdevice_t& obj, s64 amount, timeunit_t unit);
bool mtpcanon_write_utctime(mtpdevice_t& obj, s64 amount, timeunit_t unit);
bool mtpcanon_start_bulb(mtpdevice_t& obj);
bool mtpcanon_end_bulb(mtpdevice_t& obj);
bool mtpcanon_set_shutter_button(mtpdevice_t& obj, camerashutterbuttonstate_t target);
bool mtpcanon_autofocus_doaf(mtpdevice_t& obj);
bool mtpcanon_autofocus_press(mtpdevice_t& obj);
// Ends the camera's running autofocus the way it was started (AfCancel after DoAf,
// else releasing the half press); the caller reports the outcome.
void mtpcanon_stop_autofocus(mtpdevice_t& obj);

// Live view: EVFOutputDevice switches it, GetViewFinderData brings the frame and
// its geometry as records; Zoom, ZoomPosition and DriveLens act on it.
bool mtpcanon_enable_liveview(mtpdevice_t& obj, bool on);
void mtpcanon_read_liveview_status(mtpdevice_t& obj);
void mtpcanon_read_liveview_image(mtpdevice_t& obj);
bool mtpcanon_enable_liveview_zoom(mtpdevice_t& obj, bool on);
bool mtpcanon_set_liveview_position(mtpdevice_t& obj, s32 x, s32 y);
bool mtpcanon_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step);
bool mtpcanon_enable_liveview_dof(mtpdevice_t& obj, bool on);
// Walks the viewfinder records from `cursor` and publishes the frame and geometry.
void mtpcanon_parse_viewfinder(mtpdevice_t& obj, const mtpbuffer_t& buf, u64 cursor);
// Movies: EVFRecordStatus 4 records, 0 stops.
bool mtpcanon_enable_video(mtpdevice_t& obj, bool on);
void mtpcanon_read_video_status(mtpdevice_t& obj);

// Storage binding: the capture destination.
bool mtpcanon_refresh_destination(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpcanon_set_destination(mtpdevice_t& obj, cameraproperty_t& prop, u32 index);

// Operations.
void mtpcanon_query_deviceinfoex(mtpdevice_t& obj);
void mtpcanon_set_remote_mode(mtpdevice_t& obj, bool on);
void mtpcanon_set_event_mode(mtpdevice_t& obj, bool on);
void mtpcanon_report_pc_capacity(mtpdevice_t& obj);
void mtpcanon_override_drive_timer(mtpdevice_t& obj, bool on);
bool mtpcanon_release_on(mtpdevice_t& obj, u32 state, u32 af);
bool mtpcanon_release_off(mtpdevice_t& obj, u32 state);
// A property's value read anew (forced); false when the camera has not reported it.
bool mtpcanon_read_uint32(mtpdevice_t& obj, u32 code, u32& out);
bool mtpcanon_write_uint32(mtpdevice_t& obj, u32 code, u32 value);

// Properties the camera reports only through its event stream.
bool mtpcanon_is_event_property(u32 code);
bool mtpcanon_is_imageformat(u32 code);
// The default live-view sensor size of a model; false for a model without one.
bool mtpcanon_sensor_size(u32 model_id, u32& width, u32& height);
bool mtpcanon_is_mirrorless(u32 model_id);

// The image-format value, packed in a UINT64: byte 0 the number of parts (at most
// 2), byte 1 + i the kind, byte 3 + i the size class, byte 5 + i the compression
// of part i.
bool mtpcanon_read_imageformat(const mtpbuffer_t& buf, u64& cursor, mtpvalue_t& out);
bool mtpcanon_write_imageformat(mtpbuffer_t& buf, const mtpvalue_t& value);
u32 mtpcanon_imageformat_size(const mtpvalue_t& value);
u32 mtpcanon_imageformat_count(const mtpvalue_t& value);
void mtpcanon_imageformat_str(string_t& out, const mtpvalue_t& value);

// The event stream.
void mtpcanon_getevent(mtpdevice_t& obj);
// Walks the records of a GetEvent data phase already in the buffer.
void mtpcanon_walk_events(mtpdevice_t& obj, const mtpbuffer_t& buf);
bool mtpcanon_parse_propertyinfo(mtpdevice_t& obj, mtppropertyinfo_t& info, u32 code, const mtpbuffer_t* buf,
                                 u64& cursor);
bool mtpcanon_parse_value(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
bool mtpcanon_parse_customfuncex(mtpdevice_t& obj, const mtpbuffer_t& buf, u64& cursor);
void mtpcanon_fix_enumeration(mtppropertyinfo_t& info);
bool mtppropertyinfo_add_choice(mtppropertyinfo_t& info, u32 value);
// The bytes up to the next NUL; false without one.
bool mtpbuffer_read_cstr(const mtpbuffer_t& buf, u64& cursor, string_t& out);

}  // namespace zu
