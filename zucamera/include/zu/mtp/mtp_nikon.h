#pragma once
// Nikon cameras: the vendor operations, events and properties the Nikon hooks use,
// the installer and its hooks, and the readers of the camera's own payloads.
#include "zu/mtp/mtp_device.h"

namespace zu {

enum mtpnikonop_t : u32 {
  MTPNIKONOP_InitiateCaptureRecInSdram = 0x90C0,
  MTPNIKONOP_AfDrive = 0x90C1,
  MTPNIKONOP_ChangeCameraMode = 0x90C2,
  MTPNIKONOP_DeleteImagesInSdram = 0x90C3,
  MTPNIKONOP_GetEvent = 0x90C7,
  MTPNIKONOP_DeviceReady = 0x90C8,
  MTPNIKONOP_GetVendorPropCodes = 0x90CA,
  MTPNIKONOP_StartLiveView = 0x9201,
  MTPNIKONOP_EndLiveView = 0x9202,
  MTPNIKONOP_GetLiveViewImage = 0x9203,
  MTPNIKONOP_MfDrive = 0x9204,
  MTPNIKONOP_ChangeAfArea = 0x9205,
  MTPNIKONOP_InitiateCaptureRecInMedia = 0x9207,
  MTPNIKONOP_GetVendorStorageIDs = 0x9209,
  MTPNIKONOP_StartMovieRecInCard = 0x920A,
  MTPNIKONOP_EndMovieRec = 0x920B,
  MTPNIKONOP_TerminateCapture = 0x920C,
  MTPNIKONOP_GetVendorCodes = 0x9439,
};

enum mtpnikonprop_t : u32 {
  MTPNIKONPROP_WbColorTemp = 0xD01E,
  MTPNIKONPROP_AfAtLiveView = 0xD05D,
  MTPNIKONPROP_ShutterSpeed = 0xD100,
  MTPNIKONPROP_ExternalDCIN = 0xD101,
  MTPNIKONPROP_RecordingMedia = 0xD10B,
  MTPNIKONPROP_USBSpeed = 0xD10C,
  MTPNIKONPROP_AFModeSelect = 0xD161,
  MTPNIKONPROP_LiveViewStatus = 0xD1A2,
  MTPNIKONPROP_LiveViewImageZoomRatio = 0xD1A3,
  MTPNIKONPROP_LiveViewExposurePreview = 0xD1A5,
  MTPNIKONPROP_LiveViewImageSize = 0xD1AC,
  MTPNIKONPROP_CameraLiveViewStatus = 0xD1B8,
  MTPNIKONPROP_LiveViewZoomArea = 0xD1BD,
  MTPNIKONPROP_ApplicationMode = 0xD1F0,
};

enum mtpnikonevent_t : u32 {
  MTPNIKONEVENT_ObjectAddedInSdram = 0xC101,
  MTPNIKONEVENT_CaptureCompleteRecInSdram = 0xC102,
};

constexpr u32 MTPNIKONRESPONSE_DeviceBusy = 0x2019;
constexpr u32 MTPNIKONRESPONSE_BulbReleaseBusy = 0xA200;

// The parameter GetVendorCodes is sent with: the vendor property codes.
constexpr u32 MTPNIKON_VENDORCODES_Properties = 13;
// The live-view search looks for the frame only this far into the data.
constexpr u32 MTPNIKON_LIVEVIEW_SEARCH_LIMIT = 512;

// ---- Per-model constants -------------------------------------------------

// A value and the models that have it; a model on no list has the default.
struct mtpnikonmodels_t {
  s64 value;
  const u8* models;  // cameramodel_t values
  u32 count;
};
struct mtpnikonconstant_t {
  const mtpnikonmodels_t* lists;
  u32 num_lists;
  s64 fallback;
};

extern const mtpnikonconstant_t MTPNIKON_LIVEVIEW_OFFSET;
extern const mtpnikonconstant_t MTPNIKON_LIVEVIEW_HEADER_OFFSET;
extern const mtpnikonconstant_t MTPNIKON_LIVEVIEW_SIZE;
extern const mtpnikonconstant_t MTPNIKON_LIVEVIEW_ZOOM;
extern const mtpnikonconstant_t MTPNIKON_SDRAM_HANDLE;
// The CompressionSetting text families: value = the family's index.
extern const mtpnikonconstant_t MTPNIKON_QUALITY_FAMILY;

s64 mtpnikon_model_constant(const mtpnikonconstant_t& constant, u32 model_id);
// The CompressionSetting text of a model; "unknown" outside its family.
void mtpnikon_quality_str(string_t& out, u32 model_id, s32 value);
// Number of texts in a quality family (0, 1, 2).
u32 mtpnikon_quality_count(u32 family);

// ---- Camera payloads -------------------------------------------------------

// The records of GetEvent data: a u16 count, then (u16 code, u32 parameter) each.
struct mtpnikonevents_t {
  u32 announced;  // the count the data gives
  u32 expected;   // what its length holds
  u32 count;      // what is read: the smaller of the two
};
mtpnikonevents_t mtpnikon_event_count(const u8* data, u64 size);
// Record `index`; false when the data does not hold it whole.
bool mtpnikon_event_record(const u8* data, u64 size, u32 index, mtpevent_t& out);

// Copies the header at `offset` and turns its big-endian fields to host order;
// false when the data does not hold it whole.
bool mtpnikon_read_liveview_header(const u8* data, u64 size, s32 offset,
                                   u8 (&header)[MTPNIKON_LIVEVIEW_HEADER_SIZE]);
// Swaps the two bytes of one 16-bit field in place.
void mtpnikon_swap16(u8* field);
// Field `index` (0-11) of a header in host order.
u16 mtpnikon_header_field(const u8 (&header)[MTPNIKON_LIVEVIEW_HEADER_SIZE], u32 index);

enum mtpnikonheaderfield_t : u32 {
  MTPNIKONHEADER_SensorWidth = 2,
  MTPNIKONHEADER_SensorHeight = 3,
  MTPNIKONHEADER_SensorRegionWidth = 4,
  MTPNIKONHEADER_SensorRegionHeight = 5,
  MTPNIKONHEADER_SensorRegionX = 6,
  MTPNIKONHEADER_SensorRegionY = 7,
  MTPNIKONHEADER_AfRegionWidth = 8,
  MTPNIKONHEADER_AfRegionHeight = 9,
  MTPNIKONHEADER_AfRegionX = 10,
  MTPNIKONHEADER_AfRegionY = 11,
};

// ---- Installer and hooks ---------------------------------------------------

void mtpnikon_install(mtpdevice_t& obj);
bool mtpnikon_is_d3000_class(const mtpdevice_t& obj);
bool mtpnikon_setup(mtpdevice_t& obj);
bool mtpnikon_connect(mtpdevice_t& obj);
void mtpnikon_disconnect(mtpdevice_t& obj);
void mtpnikon_set_camera_mode(mtpdevice_t& obj);
void mtpnikon_delete_sdram_images(mtpdevice_t& obj);
void mtpnikon_set_appmode(mtpdevice_t& obj, bool on);
bool mtpnikon_record_error(mtpdevice_t& obj, u32 operation, u32 response);
// Asks the camera whether it is ready and ends what its answer finishes.
bool mtpnikon_device_ready(mtpdevice_t& obj);
void mtpnikon_poll_events(mtpdevice_t& obj);
void mtpnikon_handle_event(mtpdevice_t& obj, u32 code, u32 param);
bool mtpnikon_capture_media(mtpdevice_t& obj);
bool mtpnikon_capture_sdram(mtpdevice_t& obj);
bool mtpnikon_start_bulb(mtpdevice_t& obj);
bool mtpnikon_end_bulb(mtpdevice_t& obj);
bool mtpnikon_autofocus(mtpdevice_t& obj);
void mtpnikon_release_object(mtpdevice_t& obj, u32 handle, bool release, bool success);
void mtpnikon_read_power(mtpdevice_t& obj);
bool mtpnikon_read_cards(mtpdevice_t& obj, array_t<u32>& storage_ids);
bool mtpnikon_format_cards(mtpdevice_t& obj);
void mtpnikon_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code);

// Bindings.
bool mtpnikon_shutterspeed_refresh(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpnikon_focusmode_refresh(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpnikon_storage_refresh(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpnikon_storage_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index);

// Live view and video.
mtppropertyinfo_t* mtpnikon_liveview_property(mtpdevice_t& obj);
bool mtpnikon_enable_liveview(mtpdevice_t& obj, bool on);
void mtpnikon_read_liveview_status(mtpdevice_t& obj);
void mtpnikon_read_liveview_image(mtpdevice_t& obj);
bool mtpnikon_enable_zoom_area(mtpdevice_t& obj, bool on);
bool mtpnikon_enable_zoom_ratio(mtpdevice_t& obj, bool on);
bool mtpnikon_set_liveview_position(mtpdevice_t& obj, s32 x, s32 y);
bool mtpnikon_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step);
bool mtpnikon_enable_liveview_dof(mtpdevice_t& obj, bool on);
bool mtpnikon_enable_video(mtpdevice_t& obj, bool on);
void mtpnikon_read_video_status(mtpdevice_t& obj);
void mtpnikon_set_liveview_size(mtpdevice_t& obj);
void mtpnikon_set_liveview_afarea(mtpdevice_t& obj, bool on);
u64 mtpnikon_zoomarea_index(mtpdevice_t& obj, bool on, const mtppropertyinfo_t& info);
u64 mtpnikon_zoomratio_index(mtpdevice_t& obj, bool on, const mtppropertyinfo_t& info);

}  // namespace zu
