// Nikon cameras: the installer, which starts from the standard hooks and adds what
// the body lists, the per-model setup, connection in ApplicationMode, the DeviceReady
// check that finishes asynchronous operations, GetEvent polling, captures into the
// camera's memory or onto its card, power and card formatting.
#include <regex>

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_nikon.h"
#include "mtp_nikon_internal.h"

namespace zu {
namespace {

// First parameter of both vendor capture commands below. The standard InitiateCapture fallback is
// sent without parameters.
constexpr u32 HANDLE_ALL = 0xFFFFFFFF;
// Placeholder set at init and on connect, before RecordingMedia has been read. It equals neither
// Sdram nor Both, so sdram_mode() is false while it stands and ObjectAdded events are handled as
// ordinary files.
constexpr s32 RECORDINGMEDIA_Unread = 3;
constexpr s32 RECORDINGMEDIA_Sdram = 1;
constexpr s32 RECORDINGMEDIA_Both = 2;


// The camera lists its vendor properties only through these operations.
void add_vendor_properties(mtpdevice_t& obj) {
  // Without a buffer the list stays as it was, so the hooks and bindings that depend on vendor
  // properties are not installed.
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf) return;
  array_t<u16>& list = obj.deviceinfo.supported_properties;
  u64 cursor = 0;
  // GetVendorPropCodes wins when both operations exist. It answers with 16-bit codes and
  // GetVendorCodes with 32-bit ones, hence the two array types. A failed read or a malformed array
  // appends nothing.
  if (supports_op(obj, MTPNIKONOP_GetVendorPropCodes)) {
    array_t<u16> codes;
    array_init(codes);
    if (mtpdevice_read(obj, *buf, MTPNIKONOP_GetVendorPropCodes, nullptr, 0) &&
        mtpbuffer_read_auint16(*buf, cursor, codes))
      for (u64 i = 0; i < array_size(codes); ++i) array_append(list, *array_get(codes, i));
    array_free(codes);
  } else if (supports_op(obj, MTPNIKONOP_GetVendorCodes)) {
    array_t<u32> codes;
    array_init(codes);
    u32 param = MTPNIKON_VENDORCODES_Properties;
    // The property list holds u16, so the upper half of a 32-bit code is cut off: 0x0001D1A2 would
    // be stored as 0xD1A2.
    if (mtpdevice_read(obj, *buf, MTPNIKONOP_GetVendorCodes, &param, 1) && mtpbuffer_read_auint32(*buf, cursor, codes))
      for (u64 i = 0; i < array_size(codes); ++i) array_append(list, u16(*array_get(codes, i) & 0xFFFF));
    array_free(codes);
  }
}

// Replaces a binding rather than amending it: the reset clears what the standard installer put
// there, so the caller has to pass the full set. A null compute_str is accepted, as Storage shows.
void nikon_bind(mtpdevice_t& obj, u32 type, u32 code, u32 code2, cameraproperty_refresh_fn refresh,
                cameraproperty_set_index_fn set_index, mtp_compute_str_fn compute_str) {
  cameraproperty_t& prop = obj.cameraproperties[type];
  cameraproperty_reset(prop);
  prop.code = code;
  prop.code2 = code2;
  prop.refresh = refresh;
  prop.set_index = set_index;
  prop.step = mtpgeneric_property_step;
  prop.compute_str = compute_str;
}

// Runs after mtpgeneric_install_hooks and overwrites single slots. A slot whose vendor property is
// absent keeps whatever the standard installer left in it.
void nikon_bind_properties(mtpdevice_t& obj) {
  // Quality joins two properties, compression in code and size in code2, so with either one
  // missing the slot is left untouched.
  if (supports_prop(obj, MTPPROP_ImageSize) && supports_prop(obj, MTPPROP_CompressionSetting))
    nikon_bind(obj, CAMERAPROPERTYTYPE_Quality, MTPPROP_CompressionSetting, MTPPROP_ImageSize,
               mtpgeneric_quality_refresh, mtpgeneric_quality_set_index, mtpnikon_compute_str);
  if (supports_prop(obj, MTPNIKONPROP_RecordingMedia))
    nikon_bind(obj, CAMERAPROPERTYTYPE_Storage, MTPNIKONPROP_RecordingMedia, CAMERAPROPERTY_NoCode,
               mtpnikon_storage_refresh, mtpnikon_storage_set_index, nullptr);
  if (supports_prop(obj, MTPNIKONPROP_ShutterSpeed))
    nikon_bind(obj, CAMERAPROPERTYTYPE_ShutterSpeed, MTPNIKONPROP_ShutterSpeed, CAMERAPROPERTY_NoCode,
               mtpnikon_shutterspeed_refresh, mtpgeneric_property_set_index, mtpnikon_compute_str);
  if (supports_prop(obj, MTPNIKONPROP_AFModeSelect))
    nikon_bind(obj, CAMERAPROPERTYTYPE_FocusMode, MTPNIKONPROP_AFModeSelect, CAMERAPROPERTY_NoCode,
               mtpnikon_focusmode_refresh, mtpgeneric_property_set_index, mtpnikon_compute_str);
  if (supports_prop(obj, MTPNIKONPROP_WbColorTemp))
    nikon_bind(obj, CAMERAPROPERTYTYPE_ColourTemperature, MTPNIKONPROP_WbColorTemp, CAMERAPROPERTY_NoCode,
               mtpgeneric_property_refresh, mtpgeneric_property_set_index, mtpnikon_compute_str);
}

// Chooses from the supported operation and property lists, so it must run after
// add_vendor_properties and the model overrides. Hooks set earlier in mtpnikon_install act as
// fallbacks: without GetEvent, poll_events stays mtpgeneric_poll_events.
void nikon_install_conditional_hooks(mtpdevice_t& obj) {
  mtphooks_t& h = obj.hooks;
  if (supports_op(obj, MTPNIKONOP_GetEvent)) h.poll_events = mtpnikon_poll_events;
  // The media command takes the destination as a parameter, while the in-memory variant has none.
  // With neither operation, capture stays mtpgeneric_capture.
  if (supports_op(obj, MTPNIKONOP_InitiateCaptureRecInMedia))
    h.capture = mtpnikon_capture_media;
  else if (supports_op(obj, MTPNIKONOP_InitiateCaptureRecInSdram))
    h.capture = mtpnikon_capture_sdram;
  if (supports_op(obj, MTPNIKONOP_TerminateCapture)) {
    h.start_bulb = mtpnikon_start_bulb;
    h.end_bulb = mtpnikon_end_bulb;
  }
  if (supports_op(obj, MTPNIKONOP_AfDrive)) h.autofocus = mtpnikon_autofocus;
  // ExternalDCIN is what tells mains from battery. Bodies with just BatteryLevel use the generic
  // reader, and with neither property the hook stays null.
  if (supports_prop(obj, MTPNIKONPROP_ExternalDCIN))
    h.read_power = mtpnikon_read_power;
  else if (supports_prop(obj, MTPPROP_BatteryLevel))
    h.read_power = mtpgeneric_read_power;
  if (supports_prop(obj, MTPPROP_DateTime)) {
    h.read_datetime = mtpgeneric_read_datetime;
    h.write_datetime = mtpgeneric_write_datetime;
  }
  if (supports_op(obj, MTPNIKONOP_GetLiveViewImage)) {
    h.enable_liveview = mtpnikon_enable_liveview;
    h.read_liveview_status = mtpnikon_read_liveview_status;
    h.read_liveview_image = mtpnikon_read_liveview_image;
  }
  // mtpnikon_read_liveview_status tests the two zoom properties in this same order. The two places
  // must agree, or the zoom state reported would come from a different property than the one
  // written.
  if (supports_prop(obj, MTPNIKONPROP_LiveViewZoomArea))
    h.enable_liveview_zoom = mtpnikon_enable_zoom_area;
  else if (supports_prop(obj, MTPNIKONPROP_LiveViewImageZoomRatio))
    h.enable_liveview_zoom = mtpnikon_enable_zoom_ratio;
  if (supports_op(obj, MTPNIKONOP_ChangeAfArea)) h.set_liveview_position = mtpnikon_set_liveview_position;
  if (supports_op(obj, MTPNIKONOP_MfDrive)) h.liveview_focus = mtpnikon_liveview_focus;
  if (supports_prop(obj, MTPNIKONPROP_LiveViewExposurePreview)) h.enable_liveview_dof = mtpnikon_enable_liveview_dof;
  if (supports_op(obj, MTPNIKONOP_StartMovieRecInCard)) {
    h.enable_video = mtpnikon_enable_video;
    h.read_video_status = mtpnikon_read_video_status;
  }
  if (supports_op(obj, MTPNIKONOP_GetVendorStorageIDs)) h.read_cards = mtpnikon_read_cards;
}

// True when new photos go to camera memory, Both included. mtpnikon_handle_event then ignores the
// standard ObjectAdded and CaptureComplete and leaves the photo to the InSdram events, so that one
// shot is not reported twice. A wanted_storage other than -1 makes it false whatever the medium.
bool sdram_mode(const mtpdevice_t& obj) {
  const mtpnikonstate_t& n = obj.nikon;
  return n.wanted_storage == -1 && (n.recording_media == RECORDINGMEDIA_Sdram || n.recording_media == RECORDINGMEDIA_Both);
}

// A video start waits for the camera to be ready after live view came on.
void start_pending_video(mtpdevice_t& obj) {
  obj.nikon.storage_overridden = true;
  mtpnikon_storage_set_index(obj, mtpnikon_storage_binding(obj), 0);
  bool ok = mtpdevice_execute(obj, MTPNIKONOP_StartMovieRecInCard, nullptr, 0);
  // A failed start closes the request as unsuccessful with recording off. Left pending, it would
  // be started again at the next ready answer.
  mtpdevice_end_video(obj, ok, ok);
}

}  // namespace

// The result is a position in the enumeration, the form mtpdevice_write_property_index takes, not
// the raw value: with entries {1, 4, 8}, value 4 gives index 1. On a miss index is not written, so
// the caller's starting value survives.
bool mtpnikon_find_entry(const mtppropertyinfo_t& info, s64 value, u64& index) {
  const mtpvalue_t& values = info.dataset.values;
  for (u64 i = 0; i < mtpvalue_size(values); ++i) {
    if (mtpvalue_element_to_int64(values, i) != value) continue;
    index = i;
    return true;
  }
  return false;
}

// Status polls and ready answers call this repeatedly; the flag limits the invalidation to one per
// override.
void mtpnikon_release_storage_override(mtpdevice_t& obj) {
  if (!obj.nikon.storage_overridden) return;
  obj.nikon.storage_overridden = false;
  mtpdevice_invalidate_property(obj, mtpnikon_storage_binding(obj).code);
}

// The value-initialising assignment covers the fields not named below. -1 marks what is not known
// yet, because 0 is a possible offset or property value.
void mtpnikonstate_init(mtpnikonstate_t& s) {
  s = mtpnikonstate_t{};
  s.liveview_offset = -1;
  s.liveview_header_offset = -1;
  s.wanted_storage = -1;
  s.recording_media = RECORDINGMEDIA_Unread;
  s.device_state = MTPRESPONSE_OK;
  s.saved_afarea = -1;
  s.liveview_size = -1;
  s.liveview_zoom = -1;
}

// The order matters: the standard hooks come first and are partly replaced, then the vendor
// properties and model overrides complete the supported lists, and last the conditional hooks and
// bindings are chosen from those lists.
void mtpnikon_install(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(obj.protocol == MTPPROTOCOL_Nikon, "obj.protocol == MTPPROTOCOL_Nikon");
  // The standard set gives the unconditional hooks and the 14 standard bindings.
  mtpgeneric_install_hooks(obj);
  mtphooks_t& h = obj.hooks;
  h.setup = mtpnikon_setup;
  h.connect = mtpnikon_connect;
  h.disconnect = mtpnikon_disconnect;
  h.poll_events = mtpgeneric_poll_events;
  h.handle_event = mtpnikon_handle_event;
  h.capture = mtpgeneric_capture;
  h.release_object = mtpnikon_release_object;
  h.format_cards = mtpnikon_format_cards;
  h.read_cards = mtpgeneric_read_cards;
  h.compute_str = mtpnikon_compute_str;
  h.record_error = mtpnikon_record_error;
  // Cleared so that no standard hook remains on a body that lacks the property behind it.
  // nikon_install_conditional_hooks sets those the body supports.
  h.read_power = nullptr;
  h.read_datetime = nullptr;
  h.write_datetime = nullptr;

  add_vendor_properties(obj);
  // Withdrawing the media command makes the conditional installer pick mtpnikon_capture_sdram
  // where that operation is listed, and makes mtpnikon_enable_liveview keep photos in memory.
  if (obj.model_id == CAMERAMODEL_D3x)
    mtpdeviceinfo_override_operation(obj.deviceinfo, obj.protocol, MTPNIKONOP_InitiateCaptureRecInMedia, false);
  // Marked as supported whether or not the body lists them, so that the live view and focus motor
  // hooks are installed below.
  if (mtpnikon_is_d3000_class(obj)) {
    for (u32 op : {MTPNIKONOP_GetLiveViewImage, MTPNIKONOP_StartLiveView, MTPNIKONOP_EndLiveView, MTPNIKONOP_MfDrive})
      mtpdeviceinfo_override_operation(obj.deviceinfo, obj.protocol, op, true);
    mtpdeviceinfo_override_property(obj.deviceinfo, obj.protocol, MTPNIKONPROP_LiveViewStatus, true);
  }
  nikon_install_conditional_hooks(obj);
  nikon_bind_properties(obj);
}

// Matches by id range, or by name for models outside it. The pattern needs three digits after D3,
// so a name containing "D3400" matches while "D300" and "D3x" do not. The search accepts a match
// anywhere in the name.
bool mtpnikon_is_d3000_class(const mtpdevice_t& obj) {
  if (obj.model_id >= CAMERAMODEL_D3000 && obj.model_id <= CAMERAMODEL_D3500) return true;
  static const std::regex pattern("D3[0-9][0-9][0-9]", std::regex::ECMAScript | std::regex::icase);
  const string_t& model = obj.deviceinfo.model;
  return std::regex_search(string_cstr(model), string_cstr(model) + string_length(model), pattern);
}

// Fills in per-model constants. A live view offset that is still -1 afterwards is searched for in
// the first frame, and an sdram_handle of 0 makes mtpnikon_handle_event use the handle from the
// event.
bool mtpnikon_setup(mtpdevice_t& obj) {
  mtpnikonstate_t& n = obj.nikon;
  n.liveview_offset = s32(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_OFFSET, obj.model_id));
  n.liveview_header_offset = s32(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_HEADER_OFFSET, obj.model_id));
  n.liveview_size = s32(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_SIZE, obj.model_id));
  n.liveview_zoom = s32(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_ZOOM, obj.model_id));
  n.sdram_handle = u32(mtpnikon_model_constant(MTPNIKON_SDRAM_HANDLE, obj.model_id));
  return true;
}

// Clears state a previous connection may have left, then enters ApplicationMode before touching
// storage. The steps are best effort: a body that rejects one still connects, since no failure is
// passed on.
bool mtpnikon_connect(mtpdevice_t& obj) {
  mtpnikonstate_t& n = obj.nikon;
  n.video_started_liveview = false;
  n.storage_overridden = false;
  n.wanted_storage = -1;
  n.recording_media = RECORDINGMEDIA_Unread;
  n.device_state = MTPRESPONSE_OK;
  mtpnikon_set_camera_mode(obj);
  mtpnikon_set_appmode(obj, true);
  if (supports_prop(obj, MTPNIKONPROP_USBSpeed)) {
    const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_USBSpeed, true);
    string_t* text = info ? string_push_temp() : nullptr;
    // The pop sits inside this check so that it runs just when a push succeeded and the two stay
    // paired.
    if (text) {
      mtpnikon_compute_str(obj, *text, info->current_value, MTPNIKONPROP_USBSpeed);
      mtpdevice_log(obj, LOGLEVEL_Info, "Nikon USB speed: %u - %s", mtpvalue_to_uint(info->current_value) & 0xFF,
                    string_cstr(*text));
      string_pop_temp();
    }
  }
  if (supports_prop(obj, MTPNIKONPROP_RecordingMedia)) {
    cameraproperty_t& storage = mtpnikon_storage_binding(obj);
    // The binding is refreshed before an entry is selected. The Disk choice then keeps new photos
    // in camera memory.
    if (storage.refresh) storage.refresh(obj, storage);
    mtpnikon_storage_set_index(obj, storage, CAMERASTORAGE_Disk);
  }
  mtpnikon_delete_sdram_images(obj);
  return true;
}

void mtpnikon_disconnect(mtpdevice_t& obj) { mtpnikon_set_appmode(obj, false); }

void mtpnikon_set_camera_mode(mtpdevice_t& obj) {
  if (!supports_op(obj, MTPNIKONOP_ChangeCameraMode)) return;
  u32 param = 0;
  mtpdevice_execute(obj, MTPNIKONOP_ChangeCameraMode, &param, 1);
}

void mtpnikon_delete_sdram_images(mtpdevice_t& obj) {
  if (!supports_op(obj, MTPNIKONOP_DeleteImagesInSdram)) return;
  u32 param = 0;  // every image held in camera memory
  mtpdevice_execute(obj, MTPNIKONOP_DeleteImagesInSdram, &param, 1);
}

// in_appmode does not hold the current mode: it is true just while the property is being written,
// so that mtpnikon_record_error can recognise an error from this write. The assert therefore
// catches a nested call. The flag must be cleared whatever the result, or later GeneralError
// answers to property writes would be swallowed too.
void mtpnikon_set_appmode(mtpdevice_t& obj, bool on) {
  mtpnikonstate_t& n = obj.nikon;
  zu_ASSERT_TEXT(n.in_appmode == false, "obj.nikon.in_appmode == false");
  if (!supports_prop(obj, MTPNIKONPROP_ApplicationMode)) return;
  const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPNIKONPROP_ApplicationMode, true);
  if (!info) return;
  u64 index = 0;
  bool ok = false;
  // A body whose enumeration lacks the wanted value is not written to, and the switch counts as
  // failed.
  if (mtpnikon_find_entry(*info, on ? 1 : 0, index)) {
    n.in_appmode = true;
    ok = mtpdevice_write_property_index(obj, MTPNIKONPROP_ApplicationMode, index);
    n.in_appmode = false;
  }
  if (ok)
    mtpdevice_log(obj, LOGLEVEL_Info, "Nikon device ApplicationMode: %s", on ? "enabled" : "disabled");
  else
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to enable Nikon device ApplicationMode");
}

// All three conditions must hold for the exception. Another response to the same write, or a
// GeneralError outside the switch, still goes to the generic recorder.
bool mtpnikon_record_error(mtpdevice_t& obj, u32 operation, u32 response) {
  // The switch into ApplicationMode logs its own failure.
  if (operation == MTPOP_SetDevicePropValue && response == MTPRESPONSE_GeneralError && obj.nikon.in_appmode)
    return false;
  return mtpgeneric_record_error(obj, operation, response);
}

// Asks the camera whether it has finished and settles pending requests from the answer. Callers
// such as the live view reads stop on false. Without a transport execute function it reports ready
// and settles nothing.
bool mtpnikon_device_ready(mtpdevice_t& obj) {
  if (!obj.io.execute) return true;
  // Sent past mtpdevice_execute: a busy answer is neither a failed command nor an error.
  u32 code = obj.io.execute(obj.protocol, MTPNIKONOP_DeviceReady, nullptr, 0, obj.io.userctx);
  mtpnikonstate_t& n = obj.nikon;
  if (code != n.device_state) {
    n.device_state = code;
    mtpdevice_log(obj, LOGLEVEL_Info, "Nikon device state: %s", string_cstr(mtpresponse_name(obj.protocol, code)));
  }
  camera_t& c = obj.camera;
  switch (code) {
    case MTPRESPONSE_OK:
      if (c.autofocus.is_pending) mtpdevice_end_autofocus(obj, true);
      // mtpnikon_enable_video leaves the request pending when it had to start live view first;
      // this ready answer is where the recording begins.
      if (c.video.is_pending && !c.video.is_enabled) start_pending_video(obj);
      // Tested after the pending start, which may have switched recording on. The override stays
      // while a recording runs.
      if (!c.video.is_enabled) mtpnikon_release_storage_override(obj);
      return true;
    case MTPNIKONRESPONSE_DeviceBusy: return false;
    case MTPNIKONRESPONSE_BulbReleaseBusy:
      // This answer is expected during an exposure. With neither a bulb nor a capture pending,
      // nobody here would end the exposure, so end_bulb is called and the camera is asked again
      // later.
      if (c.bulb.is_pending || c.capture.is_pending) return false;
      mtpdevice_log(obj, LOGLEVEL_Warning, "inconsitent bulb mode detected");
      if (obj.hooks.end_bulb) obj.hooks.end_bulb(obj);
      return false;
    default:
      // An unexpected code fails the pending capture, autofocus and video so that they do not wait
      // forever. DeviceBusy, by contrast, leaves them pending.
      if (c.capture.is_pending) mtpdevice_end_capture(obj, false);
      if (c.autofocus.is_pending) mtpdevice_end_autofocus(obj, false);
      if (c.video.is_pending) mtpdevice_end_video(obj, false, false);
      return false;
  }
}

void mtpnikon_poll_events(mtpdevice_t& obj) {
  // The camera's own event list replaces the transport's queue.
  if (obj.io.pop_event) {
    mtpevent_t dropped;
    // The bound keeps a transport that goes on delivering events from holding the poll here.
    for (u32 n = 0; n < MTP_MAX_EVENTS_PER_POLL && obj.io.pop_event(dropped, obj.io.userctx); ++n) {
    }
  }
  // Called for its effect on pending requests. The result is ignored, so the event list is
  // requested even while the camera is busy.
  mtpnikon_device_ready(obj);
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPNIKONOP_GetEvent, nullptr, 0)) return;
  const u8* data = mtpbuffer_payload(*buf);
  u64 size = mtpbuffer_payload_size(*buf);
  mtpnikonevents_t events = mtpnikon_event_count(data, size);
  // A mismatch is logged but does not stop the poll: events.count bounds the loop, and a record
  // that cannot be read ends it.
  if (events.announced != events.expected)
    mtpdevice_log(obj, LOGLEVEL_Error, "Nikon event size mismatch: %u (expected %u)", events.announced,
                  events.expected);
  mtpevent_t event;
  for (u32 i = 0; i < events.count && mtpnikon_event_record(data, size, i, event); ++i)
    mtpdevice_handle_event(obj, event.code, &event.param, 1);
}

void mtpnikon_handle_event(mtpdevice_t& obj, u32 code, u32 param) {
  switch (code) {
    case MTPEVENT_ObjectAdded:
      if (!sdram_mode(obj)) mtpdevice_object_added(obj, param, false);
      return;
    case MTPEVENT_CaptureComplete:
      if (!sdram_mode(obj) && obj.camera.capture.is_pending) mtpdevice_end_capture(obj, true);
      return;
    case MTPNIKONEVENT_ObjectAddedInSdram:
      // A model with a fixed handle uses it in place of the event's parameter.
      mtpdevice_object_added(obj, obj.nikon.sdram_handle ? obj.nikon.sdram_handle : param, true);
      return;
    case MTPNIKONEVENT_CaptureCompleteRecInSdram:
      if (obj.camera.capture.is_pending) mtpdevice_end_capture(obj, true);
      return;
    default: return;
  }
}

bool mtpnikon_capture_media(mtpdevice_t& obj) {
  mtpdevice_apply_latch(obj);
  u32 params[2] = {HANDLE_ALL, u32(obj.nikon.recording_media)};
  return mtpdevice_execute(obj, MTPNIKONOP_InitiateCaptureRecInMedia, params, 2);
}

// The vendor command is sent just when memory is the sole destination. With any other medium, Both
// and Unread included, the standard InitiateCapture is used.
bool mtpnikon_capture_sdram(mtpdevice_t& obj) {
  mtpdevice_apply_latch(obj);
  if (obj.nikon.recording_media == RECORDINGMEDIA_Sdram) {
    u32 param = HANDLE_ALL;
    return mtpdevice_execute(obj, MTPNIKONOP_InitiateCaptureRecInSdram, &param, 1);
  }
  return mtpdevice_execute(obj, MTPOP_InitiateCapture, nullptr, 0);
}

// Goes through the installed hook, so bulb follows the choice made in
// nikon_install_conditional_hooks. A missing hook gives false.
bool mtpnikon_start_bulb(mtpdevice_t& obj) { return obj.hooks.capture && obj.hooks.capture(obj); }

bool mtpnikon_end_bulb(mtpdevice_t& obj) {
  u32 params[2] = {0, 0};
  return mtpdevice_execute(obj, MTPNIKONOP_TerminateCapture, params, 2);
}

// True means the command was accepted. The request itself is ended by a later answer in
// mtpnikon_device_ready.
bool mtpnikon_autofocus(mtpdevice_t& obj) { return mtpdevice_execute(obj, MTPNIKONOP_AfDrive, nullptr, 0); }

void mtpnikon_release_object(mtpdevice_t& obj, u32 handle, bool release, bool success) {
  // An in-memory photo that was not downloaded is dropped from the camera.
  if (release && !success && supports_op(obj, MTPNIKONOP_DeleteImagesInSdram))
    mtpdevice_execute(obj, MTPNIKONOP_DeleteImagesInSdram, &handle, 1);
}

// Needs both properties; with either missing, the source is reported as unknown with level 0.
void mtpnikon_read_power(mtpdevice_t& obj) {
  const mtppropertyinfo_t* battery = mtpdevice_property(obj, MTPPROP_BatteryLevel, false);
  const mtppropertyinfo_t* dcin = mtpdevice_property(obj, MTPNIKONPROP_ExternalDCIN, false);
  if (!battery || !dcin) {
    mtpdevice_set_power(obj, CAMERAPOWERSOURCE_Unknown, 0);
    return;
  }
  bool on_mains = (mtpvalue_to_uint(dcin->current_value) & 0xFF) != 0;
  mtpdevice_set_power(obj, on_mains ? CAMERAPOWERSOURCE_AC : CAMERAPOWERSOURCE_Battery,
                      s32(mtpvalue_to_uint(battery->current_value) & 0xFF));
}

bool mtpnikon_read_cards(mtpdevice_t& obj, array_t<u32>& storage_ids) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPNIKONOP_GetVendorStorageIDs, nullptr, 0)) return false;
  u64 cursor = 0;
  return mtpbuffer_read_auint32(*buf, cursor, storage_ids);
}

// Returns true with nothing done when no card is present, and false when the card list cannot be
// read. Formatting stops at the first card that fails, but ApplicationMode is still requested
// again before returning.
bool mtpnikon_format_cards(mtpdevice_t& obj) {
  if (!obj.hooks.read_cards) return false;
  array_t<u32> ids;
  array_init(ids);
  if (!obj.hooks.read_cards(obj, ids)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to query memory cards for camera");
    array_free(ids);
    return false;
  }
  u64 cards = 0;
  // An id whose low 16 bits are zero has no card behind it: 0x00010001 is counted, 0x00010000 is
  // not.
  for (u64 i = 0; i < array_size(ids); ++i) cards += (*array_get(ids, i) & 0xFFFF) != 0;
  if (cards == 0) {
    mtpdevice_log(obj, LOGLEVEL_Info, "skipping formatting, no cards detected");
    array_free(ids);
    return true;
  }
  // The camera formats only onto its card and outside ApplicationMode.
  s32 media = obj.nikon.recording_media;
  cameraproperty_t& storage = mtpnikon_storage_binding(obj);
  mtpnikon_storage_set_index(obj, storage, CAMERASTORAGE_Card);
  mtpnikon_set_appmode(obj, false);
  bool ok = true;
  for (u64 i = 0; ok && i < array_size(ids); ++i) ok = mtpgeneric_format_card(obj, *array_get(ids, i));
  mtpnikon_set_appmode(obj, true);
  mtpnikon_storage_set_index(obj, storage, u32(media));
  array_free(ids);
  return ok;
}

}  // namespace zu
