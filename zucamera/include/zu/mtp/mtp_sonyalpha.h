#pragma once
// Sony Alpha cameras: a three-phase handshake, extended property access, and
// controls that press the camera's buttons, turn its dials and drive its zoom.
#include "zu/mtp/mtp_device.h"

namespace zu {

enum : u32 {
  MTPOP_SonyAlpha_SetPCMode = 0x9201,
  MTPOP_SonyAlpha_GetDeviceInfoEx = 0x9202,
  MTPOP_SonyAlpha_GetDevicePropDescEx = 0x9203,
  MTPOP_SonyAlpha_GetDevicePropValueEx = 0x9204,
  MTPOP_SonyAlpha_SetDevicePropValueEx = 0x9205,
  MTPOP_SonyAlpha_SendDeviceCommand = 0x9207,
  MTPOP_SonyAlpha_GetDevicePropValues = 0x9209,
};

enum : u32 {
  MTPPROP_SonyAlpha_ImageSize = 0xD203,
  MTPPROP_SonyAlpha_ShutterSpeed = 0xD20D,
  MTPPROP_SonyAlpha_ColourTemperature = 0xD20F,
  MTPPROP_SonyAlpha_FocusResult = 0xD213,
  MTPPROP_SonyAlpha_PendingTransfers = 0xD215,
  MTPPROP_SonyAlpha_BatteryLevel = 0xD218,
  MTPPROP_SonyAlpha_ISO = 0xD21E,
  MTPPROP_SonyAlpha_StorageMode = 0xD222,
  MTPPROP_SonyAlpha_PXShootStatus = 0xD239,
  MTPPROP_SonyAlpha_PXPhotos = 0xD23A,
  MTPPROP_SonyAlpha_PXShootingInterval = 0xD23B,
  MTPPROP_SonyAlpha_JPEGQuality = 0xD252,
  MTPPROP_SonyAlpha_FileFormat = 0xD253,
  MTPPROP_SonyAlpha_LiveviewZoom = 0xD254,
  MTPPROP_SonyAlpha_ZoomScale = 0xD25C,
  MTPPROP_SonyAlpha_ZoomInfo = 0xD25D,
};

// Controls of SendDeviceCommand: the control code goes as the parameter.
enum : u16 {
  SONYCONTROL_S1 = 0xD2C1,  // shutter button half press: 2 press, 1 release
  SONYCONTROL_S2 = 0xD2C2,  // full press
  SONYCONTROL_Leave = 0xD2C5,
  SONYCONTROL_Focus = 0xD2D1,
  SONYCONTROL_PixelShift = 0xD2D4,
  SONYCONTROL_PowerZoom = 0xD2DD,  // UINT8: 0x01 tele, 0xFF wide, 0x00 stop
};

// The object handle under which the camera offers the photo just taken.
constexpr u32 SONY_PENDING_OBJECT = 0xFFFFC001;
constexpr s32 SONY_NO_DIRECTION = 6;

void mtpsony_install(mtpdevice_t& obj);

bool mtpsony_send_control(mtpdevice_t& obj, u16 control, u16 value);
bool mtpsony_send_control_u8(mtpdevice_t& obj, u16 control, u8 value);
void mtpsony_set_pc_mode(mtpdevice_t& obj, u32 phase);
void mtpsony_read_deviceinfoex(mtpdevice_t& obj);
void mtpsony_map_code(mtpdevice_t& obj, u16 code);
// Adds an extended code to the DeviceInfo list of its class, once; false for a
// code of no known class. Shared with the UMC body.
bool mtpsony_list_code(mtpdeviceinfo_t& info, u16 code);
// A download of the photo offered under SONY_PENDING_OBJECT is queued or running.
bool mtpsony_pending_object_queued(const mtpdevice_t& obj);
void mtpsony_release_buttons(mtpdevice_t& obj);
bool mtpsony_is_manual_focus(mtpdevice_t& obj);

bool mtpsony_setup(mtpdevice_t& obj);
bool mtpsony_connect(mtpdevice_t& obj);
void mtpsony_disconnect(mtpdevice_t& obj);
void mtpsony_poll_events(mtpdevice_t& obj);
void mtpsony_handle_event(mtpdevice_t& obj, u32 code, u32 param);
bool mtpsony_capture(mtpdevice_t& obj);
bool mtpsony_autofocus(mtpdevice_t& obj);
bool mtpsony_set_shutter_button(mtpdevice_t& obj, camerashutterbuttonstate_t state);
void mtpsony_read_power(mtpdevice_t& obj);
bool mtpsony_record_error(mtpdevice_t& obj, u32 operation, u32 response);
bool mtpsony_record_zero_read(mtpdevice_t& obj, u32 operation);

// Power zoom: pulses of the zoom drive until the reported position is near the target.
bool mtpsony_powerzoom_pulse(mtpdevice_t& obj, camerapowerzoomdirection_t direction, u64 ms);
void mtpsony_powerzoom_step(mtpdevice_t& obj);
void mtpsony_powerzoom_reset(mtpdevice_t& obj);
bool mtpsony_set_powerzoom_position(mtpdevice_t& obj, s32 target);
bool mtpsony_set_powerzoom_direction(mtpdevice_t& obj, camerapowerzoomdirection_t direction);
bool mtpsony_stop_powerzoom(mtpdevice_t& obj);

// Properties: the all-properties read and its records, the extended single
// property operations and the value texts.
void mtpsony_read_all_properties(mtpdevice_t& obj);
// Applies the records of an all-properties answer to the property table; gives
// the record count the camera announced.
u32 mtpsony_apply_all_properties(mtpdevice_t& obj, const mtpbuffer_t& buf);
bool mtpsony_parse_propertyinfo(mtppropertyinfo_t& info, u32 version, const mtpbuffer_t& buf, u64& cursor);
// Reads one property record (from its code on) into an info.
using mtprecordparse_fn = bool (*)(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
// Applies up to `count` records from the cursor to the property table, logging the
// values that changed; a record of a code the table lacks is read into scratch.
void mtpsony_walk_records(mtpdevice_t& obj, const mtpbuffer_t& buf, u64 cursor, u64 count, mtprecordparse_fn parse);
bool mtpsony_is_hidden_value(u32 protocol, u32 code, const mtpvalue_t& value);
bool mtpsony_is_writeable_code(u32 protocol, u32 code);
bool mtpsony_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpsony_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpsony_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value);
void mtpsony_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code);
// One entry of a table of value texts.
struct mtpvaluetext_t {
  s64 value;
  const char* text;
};
// The text of `value` in a table; false when the table has none.
bool mtpvaluetext_find(const mtpvaluetext_t* texts, u32 count, s64 value, string_t& out);
// Numerator in the high half, denominator in the low: 1/10 s, 2 s, 1.5 s.
void mtpsony_shutter_speed_str(u32 value, string_t& out);
// Binds the camera properties that Sony bodies drive their own way.
void mtpsony_bind_properties(mtpdevice_t& obj);
bool mtpsony_step_by_control(mtpdevice_t& obj, cameraproperty_t& prop, s32 delta);
// Gives a binding its codes and hooks (its value-text hook stays).
void mtpsony_bind(cameraproperty_t& prop, u32 code, u32 code2, cameraproperty_refresh_fn refresh,
                  cameraproperty_set_index_fn set_index, cameraproperty_step_fn step);
// The composite Quality of an image-size and a format property: every size with
// every format, RAW offered once under the large size; texts from the binding's
// value-text hook. Shared with the UMC body, which has codes of its own.
bool mtpsony_refresh_quality_by(mtpdevice_t& obj, cameraproperty_t& prop, u32 size_code, u32 format_code);
// The size and format indices of a Quality range entry; false when out of range.
bool mtpsony_quality_pair(const cameraproperty_t& prop, s64 index, u64& size, u64& format);
// ColourTemperature, shown only while the white balance is the custom colour
// temperature (low 16 bits 0x8012).
bool mtpsony_refresh_colour_temperature_by(mtpdevice_t& obj, cameraproperty_t& prop, u32 white_balance_code);

// Live view: every model but the a6000; the zoom window only with the zoom property.
void mtpsony_install_liveview(mtpdevice_t& obj);
// Writes the last zoom value again while live-view zoom is requested.
void mtpsony_poll_liveview_zoom(mtpdevice_t& obj);
bool mtpsony_enable_liveview(mtpdevice_t& obj, bool enable);
void mtpsony_read_liveview_status(mtpdevice_t& obj);
void mtpsony_read_liveview_image(mtpdevice_t& obj);
// Finds the picture in a live-view object and makes it the newest frame.
void mtpsony_decode_liveview(mtpdevice_t& obj, const mtpbuffer_t& buf);
bool mtpsony_enable_liveview_zoom(mtpdevice_t& obj, bool enable);
bool mtpsony_set_liveview_position(mtpdevice_t& obj, s32 dx, s32 dy);
bool mtpsony_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step);
bool mtpsony_write_liveview_zoom(mtpdevice_t& obj, u64 factor, u64 x, u64 y);
// The zoom factor (times ten) to switch on with, from the values the camera offers.
u64 mtpsony_liveview_zoom_factor(const mtppropertyinfo_t& info);

}  // namespace zu
