#pragma once
// mtpdevice_t: one camera's PTP session. A transport embeds it and hands it the six
// callbacks every transaction passes through; the device identifies the camera,
// installs the vendor hooks of its make, keeps the property table, runs one camera
// task at a time, polls the camera for events and reports every change of its
// camera record as CAMERAUPDATEFLAG_ bits.
//
// One thread at a time: the camera thread, or a transport thread that the device is
// lent to for a download or a latch capture. Nothing here takes a lock; debug builds
// check that no second thread drives the device while it is lent.
#include <atomic>

#include "zu/core/core_datetime.h"
#include "zu/core/inline/core_hashtable.h"
#include "zu/mtp/mtp_cameraproperty.h"
#include "zu/mtp/mtp_canon_state.h"
#include "zu/mtp/mtp_codes.h"
#include "zu/mtp/mtp_deviceinfo.h"
#include "zu/mtp/mtp_io.h"
#include "zu/mtp/mtp_nikonstate.h"
#include "zu/mtp/mtp_objectinfo.h"
#include "zu/mtp/mtp_propertyinfo.h"
#include "zu/mtp/mtp_sonystate.h"
#include "zu/mtp/mtp_umcstate.h"

namespace zu {

struct mtpobject_t;

inline u32 element_key(const mtppropertyinfo_t& info) { return info.property_code; }

struct mtptaskresult_t {
  u32 task_id;
  bool success;
};

struct mtpdownload_t {
  u32 task_id;  // 0 = none
  mtpobject_t* object;
  bool delete_after;
};

// The vendor hooks, in their fixed slot order. The six marked required are set
// after every installation; a null slot makes the operation needing it fail.
struct mtphooks_t {
  bool (*setup)(mtpdevice_t& device);
  bool (*connect)(mtpdevice_t& device);
  void (*disconnect)(mtpdevice_t& device);
  bool (*read_devicepropdesc)(mtpdevice_t& device, mtppropertyinfo_t& info);  // required
  bool (*read_devicepropvalue)(mtpdevice_t& device, mtppropertyinfo_t& info);  // required
  bool (*write_devicepropvalue)(mtpdevice_t& device, mtppropertyinfo_t& info, const mtpvalue_t& value);  // required
  void (*poll_events)(mtpdevice_t& device);
  void (*handle_event)(mtpdevice_t& device, u32 code, u32 param);
  bool (*capture)(mtpdevice_t& device);
  bool (*start_bulb)(mtpdevice_t& device);
  bool (*end_bulb)(mtpdevice_t& device);
  bool (*download_object)(mtpdevice_t& device, mtpobject_t& object, mtpbuffer_t& buffer);
  bool (*download_object_to_file)(mtpdevice_t& device, mtpobject_t& object);
  void (*release_object)(mtpdevice_t& device, u32 handle, bool release, bool success);
  bool (*delete_object)(mtpdevice_t& device, u32 handle, bool in_memory);
  bool (*remove_photo)(mtpdevice_t& device, mtpobject_t& object);
  bool (*autofocus)(mtpdevice_t& device);
  void (*read_power)(mtpdevice_t& device);
  bool (*read_datetime)(mtpdevice_t& device);
  bool (*write_datetime)(mtpdevice_t& device, s64 offset, timeunit_t unit);
  bool (*enable_liveview)(mtpdevice_t& device, bool enable);
  void (*read_liveview_status)(mtpdevice_t& device);
  void (*read_liveview_image)(mtpdevice_t& device);
  bool (*enable_liveview_zoom)(mtpdevice_t& device, bool enable);
  bool (*set_liveview_position)(mtpdevice_t& device, s32 x, s32 y);
  bool (*liveview_focus)(mtpdevice_t& device, liveviewfocusstep_t step);
  bool (*enable_liveview_dof)(mtpdevice_t& device, bool enable);
  bool (*enable_video)(mtpdevice_t& device, bool enable);
  void (*read_video_status)(mtpdevice_t& device);
  bool (*format_cards)(mtpdevice_t& device);
  bool (*set_shutter_button)(mtpdevice_t& device, camerashutterbuttonstate_t state);
  bool (*set_powerzoom_position)(mtpdevice_t& device, s32 position);
  bool (*set_powerzoom_direction)(mtpdevice_t& device, camerapowerzoomdirection_t direction);
  bool (*stop_powerzoom)(mtpdevice_t& device);
  bool (*read_cards)(mtpdevice_t& device, array_t<u32>& storage_ids);
  mtp_compute_str_fn compute_str;                                     // required
  bool (*record_error)(mtpdevice_t& device, u32 operation, u32 response);  // required
  bool (*record_zero_read)(mtpdevice_t& device, u32 operation);       // required
};
static_assert(sizeof(mtphooks_t) == 38 * sizeof(void*));

struct mtpdevice_t {
  camera_t camera;  // first: the camera server takes the device as its camera
  mtpio_t io;
  mtphooks_t hooks;
  mtpdeviceinfo_t deviceinfo;
  u32 make_id;
  u32 model_id;
  mtpprotocol_t protocol;

  bool is_connected;
  bool has_comm_issues;  // sticky until the next identification
  bool is_task_running;  // mirrors task_pending; selects the fast poll interval
  bool connect_at_setup;
  bool empty_read_expected;  // the next read may end an object: an empty answer is no fault

  s64 poll_interval;  // ms, the interval last chosen
  u64 video_poll_interval;
  u64 chunk_size;

  timer_t poll_timer;
  timer_t power_timer;
  timer_t liveview_status_timer;
  timer_t liveview_frame_timer;
  timer_t video_timer;
  timer_t bulb_timer;
  timer_t autofocus_timer;
  timer_t video_elapsed_timer;

  s32 num_minor_errors;
  s32 num_fatal_errors;
  s32 num_zero_reads;
  s32 photos_since_last_capture;
  u32 task_id;
  string_t task_origin;

  bool task_pending;
  bool identify_pending;
  bool liveview_requested;
  bool liveview_zoom_requested;

  u32 updates;  // CAMERAUPDATEFLAG_ bits raised since the last publish
  u32 refresh;  // refresh requests, same bits
  u32 updated_propertyvalue;  // bit n: camera property type n
  u32 updated_propertyrange;
  s32 latch_index;  // -1 = none
  s32 storage;      // camerastorage: Card 0, Disk 1, Both 2; 3 until bound

  mtpobject_t* reshoot_object;

  array_t<u32> changed_properties;
  array_t<mtpevent_t> pending_events;
  hashtable_t<mtppropertyinfo_t*> properties;

  cameraproperty_t cameraproperties[CAMERAPROPERTYTYPE_Count];

  array_t<mtpobject_t*> objects;
  array_t<mtpobject_t*> updated_objects;
  array_t<mtptaskresult_t> completed_tasks;
  array_t<mtpdownload_t> pending_downloads;
  array_t<u32> storage_handles;
  array_t<mtpobjectinfo_t> storage_objectinfos;

  mtpbuffer_t event_buffer;

  mtpnikonstate_t nikon;
  mtpsonystate_t sony;
  mtpumcstate_t umc;  // the Sony UMC body only
  mtpcanon_t canon;  // Canon bodies only

  // The thread driving the device while it is lent (debug check); 0 = the owner's.
  std::atomic<u64> lent_to;
};

// Life cycle.
void mtpdevice_init(mtpdevice_t& obj);
void mtpdevice_free(mtpdevice_t& obj);
bool mtpdevice_setup(mtpdevice_t& obj, mtpio_execute_fn execute, mtpio_read_fn read, mtpio_write_fn write,
                     mtpio_has_event_fn has_event, mtpio_pop_event_fn pop_event, mtpio_set_latch_fn set_latch,
                     void* userctx);
bool mtpdevice_query_deviceinfo(mtpdevice_t& obj);
// Whether the camera's DeviceInfo lists an operation or a property.
inline bool mtpdevice_lists_operation(const mtpdevice_t& obj, u32 code) {
  return mtpdeviceinfo_supports_operation(obj.deviceinfo, code);
}
inline bool mtpdevice_lists_property(const mtpdevice_t& obj, u32 code) {
  return mtpdeviceinfo_supports_property(obj.deviceinfo, code);
}
void mtpdevice_install_default_hooks(mtpdevice_t& obj);
bool mtpdevice_connect(mtpdevice_t& obj);
void mtpdevice_disconnect(mtpdevice_t& obj);
void mtpdevice_set_lost(mtpdevice_t& obj);
void mtpdevice_end_session(mtpdevice_t& obj, bool lost);
bool mtpdevice_query_cards(mtpdevice_t& obj);

// Lending: the transport thread that borrows the device calls lend as it takes it
// and return when it gives it back; meanwhile debug builds assert that no other
// thread drives it.
void mtpdevice_lend(mtpdevice_t& obj);
void mtpdevice_return(mtpdevice_t& obj);
// Debug check at the entry of every driving call.
void mtpdevice_check_thread(const mtpdevice_t& obj);

// Polling.
u32 mtpdevice_poll(mtpdevice_t& obj);
void mtpdevice_poll_timers(mtpdevice_t& obj);
void mtpdevice_clear_updates(mtpdevice_t& obj);

// Camera tasks.
bool mtpdevice_is_idle(const mtpdevice_t& obj);
bool mtpdevice_begin_task(mtpdevice_t& obj, u32 task_id, const string_t& origin);
void mtpdevice_end_task(mtpdevice_t& obj, bool success);
// Ends every running operation and the running task as failed (the task once).
void mtpdevice_end_operations(mtpdevice_t& obj);

// Transactions: true only on the response OK (0x2001).
bool mtpdevice_execute(mtpdevice_t& obj, u32 operation, const u32* params, u32 count);
bool mtpdevice_read(mtpdevice_t& obj, mtpbuffer_t& buffer, u32 operation, const u32* params, u32 count);
bool mtpdevice_write(mtpdevice_t& obj, mtpbuffer_t& buffer, u32 operation, const u32* params, u32 count);
void mtpdevice_format_command(const mtpdevice_t& obj, u32 operation, const u32* params, u32 count, string_t& out);
void mtpdevice_apply_latch(mtpdevice_t& obj);
bool mtpdevice_has_comm_issues(mtpdevice_t& obj);

// Properties.
mtppropertyinfo_t* mtpdevice_find_property(mtpdevice_t& obj, u32 code);
// Gives every property the DeviceInfo lists an entry in the table (once).
void mtpdevice_add_listed_properties(mtpdevice_t& obj);
mtppropertyinfo_t* mtpdevice_property(mtpdevice_t& obj, u32 code, bool force);
bool mtpdevice_write_property(mtpdevice_t& obj, u32 code, const mtpvalue_t& value);
bool mtpdevice_write_property_index(mtpdevice_t& obj, u32 code, u64 index);
bool mtpdevice_invalidate_property(mtpdevice_t& obj, u32 code);

// Events and flags.
void mtpdevice_handle_event(mtpdevice_t& obj, u32 code, const u32* params, u64 count);
// Queues the PTP codes of every bound camera property to be read again.
void mtpdevice_queue_bound_properties(mtpdevice_t& obj);
void mtpdevice_raise_update(mtpdevice_t& obj, u32 bits);
void mtpdevice_request_refresh(mtpdevice_t& obj, u32 bits);

// Setters: each raises its update only when a value changes, except where noted.
void mtpdevice_set_status(mtpdevice_t& obj, camerastatus_t status);
void mtpdevice_set_batchnum(mtpdevice_t& obj, u32 batch_num);  // always raises
void mtpdevice_set_photos_per_capture(mtpdevice_t& obj, u32 count);
void mtpdevice_set_power(mtpdevice_t& obj, u32 source, s32 level);
void mtpdevice_set_bulb_enabled(mtpdevice_t& obj, bool enabled);
void mtpdevice_set_mirrorlockup(mtpdevice_t& obj, bool supported, bool enabled, bool vendor_flag);
void mtpdevice_set_shutterbutton(mtpdevice_t& obj, bool supported, u32 state);
void mtpdevice_set_powerzoom_position(mtpdevice_t& obj, s32 position, s32 target);
s64 mtpdevice_set_video_status(mtpdevice_t& obj, bool supported, bool recording);
void mtpdevice_set_liveview_status(mtpdevice_t& obj, bool enabled, bool zoom, bool dof);
void mtpdevice_set_liveview_enabled(mtpdevice_t& obj, bool enabled);
void mtpdevice_set_liveview_geometry(mtpdevice_t& obj, u32 width, u32 height, const rect_t& sensor_region,
                                     const rect_t& af_region);
// One more frame in the camera record's image (always raises, also LiveviewImage).
void mtpdevice_add_liveview_frame(mtpdevice_t& obj);
// Copies a frame into the camera record's image and adds it; false (no frame)
// when there is no memory for it.
bool mtpdevice_put_liveview_frame(mtpdevice_t& obj, const u8* data, u64 n);
void mtpdevice_set_liveview_fps(mtpdevice_t& obj, s32 fps, s32 video_fps);  // always raises
void mtpdevice_property_value_changed(mtpdevice_t& obj, u32 type);
void mtpdevice_property_range_changed(mtpdevice_t& obj, u32 type);

// Camera tasks: each takes a task id (not 0) and completes it, at once as failed
// when the device is busy or the camera cannot start it, else through its end.
void mtpdevice_capture(mtpdevice_t& obj, const string_t& origin, u32 task_id);
void mtpdevice_capture_bulb(mtpdevice_t& obj, const string_t& origin, s64 length, timeunit_t unit, u32 task_id);
// On a transport latch thread: the capture hook arms the latch before releasing.
void mtpdevice_latch_capture(mtpdevice_t& obj, s32 latch_index);
void mtpdevice_identify(mtpdevice_t& obj, u32 task_id);
void mtpdevice_reshoot(mtpdevice_t& obj, mtpobject_t* object, u32 task_id);
void mtpdevice_autofocus(mtpdevice_t& obj, u32 task_id);
void mtpdevice_powerzoom_position(mtpdevice_t& obj, s32 position, u32 task_id);
// Task id 0 only to stop recording without a task.
bool mtpdevice_enable_video(mtpdevice_t& obj, bool enable, u32 task_id);

// Their ends, called by vendor event handling and by the end of a session.
void mtpdevice_end_capture(mtpdevice_t& obj, bool success);
void mtpdevice_end_bulb(mtpdevice_t& obj, bool capture);
void mtpdevice_end_autofocus(mtpdevice_t& obj, bool focused);
void mtpdevice_end_powerzoom(mtpdevice_t& obj, bool success);
void mtpdevice_end_video(mtpdevice_t& obj, bool recording, bool success);

// Immediate operations: false when the device is not idle or has no hook for them.
bool mtpdevice_enable_liveview(mtpdevice_t& obj, bool enable);
bool mtpdevice_enable_liveview_zoom(mtpdevice_t& obj, bool enable);
bool mtpdevice_enable_liveview_dof(mtpdevice_t& obj, bool enable);
bool mtpdevice_set_liveview_position(mtpdevice_t& obj, s32 x, s32 y);
bool mtpdevice_liveview_focus(mtpdevice_t& obj, liveviewfocusstep_t step);
bool mtpdevice_set_shutter_button(mtpdevice_t& obj, camerashutterbuttonstate_t state);
bool mtpdevice_powerzoom_direction(mtpdevice_t& obj, camerapowerzoomdirection_t direction);
bool mtpdevice_powerzoom_stop(mtpdevice_t& obj);  // needs no idleness
bool mtpdevice_read_clock(mtpdevice_t& obj);
bool mtpdevice_set_clock(mtpdevice_t& obj, s64 offset, timeunit_t unit);
bool mtpdevice_format_cards(mtpdevice_t& obj);  // needs no idleness
bool mtpdevice_step_property(mtpdevice_t& obj, u32 type, s32 delta);
// Sets a camera property by its value text through its binding.
bool mtpdevice_set_property(mtpdevice_t& obj, u32 type, const string_t& text);

// Photo objects: from the camera's report through the download queue to the file.
bool mtpdevice_object_added(mtpdevice_t& obj, u32 handle, bool in_memory);
bool mtpdevice_read_objectinfo(mtpdevice_t& obj, u32 handle, bool in_memory, mtpobjectinfo_t& info);
void mtpdevice_add_photo(mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory);
mtpobject_t* mtpdevice_add_object(mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory, bool relink);
bool mtpdevice_is_duplicate_object(const mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory);
void mtpdevice_discard_object(mtpdevice_t& obj, u32 handle, bool in_memory);
bool mtpdevice_queue_download(mtpdevice_t& obj, mtpobject_t* object, u32 task_id);
bool mtpdevice_queue_download_ex(mtpdevice_t& obj, mtpobject_t* object, u32 task_id, bool delete_after);
bool mtpdevice_needs_download(const mtpdevice_t& obj);
// On a transport download thread, with the device lent to it.
void mtpdevice_download(mtpdevice_t& obj);
bool mtpdevice_download_object(mtpdevice_t& obj, mtpdownload_t& download);
void mtpdevice_cancel_downloads(mtpdevice_t& obj);
bool mtpdevice_delete_photo(mtpdevice_t& obj, mtpobject_t* object);
bool mtpdevice_clean_objects(mtpdevice_t& obj);
// Finds a photo the camera server knows again among the objects on the cards.
bool mtpdevice_relink_photo(mtpdevice_t& obj, const string_t& photo_key, const string_t& camera_path,
                            const string_t& persistent_id, u32 storage_id, const string_t& computed_name,
                            const string_t& session_name, u32 session_num, u32 batch_num, u32 sequence_num);
// Whether a photo name given by a request keeps the photo inside the photo
// folder, as every name the naming code makes does.
bool mtpdevice_name_stays_in_folder(const string_t& computed_name);
u32 mtpdownload_handle(const mtpdownload_t& download);
// Asserts that the object is one of this device's, at its owner index.
bool mtpdevice_owns_object(const mtpdevice_t& obj, const mtpobject_t* object);

// Log lines of a device begin with the camera's serial number and "] ".
void mtpdevice_log(const mtpdevice_t& obj, u32 level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zu
