#pragma once
// trdevice_t: one attached camera as the camera thread sees it (its transport, its
// PTP device and the work queued for it); trobject_t: one photo on such a camera.
// Both are shared handles on reference-counted records.
//
// Availability is the ownership token: an available device belongs to the camera
// thread; a checked-out one to the single worker it was handed to, until the
// worker's answer makes it available again. Work for a checked-out device waits in
// the device and runs at its first poll after it is back. Everything but the
// worker's download and latch capture runs on the camera thread.
#include "zu/transport/transport.h"

namespace zu {

struct trdevice_t;

// The calls of the PTP layer's camera operations that a device drives (downloads,
// latch captures, shutter button, object clean-up). They sit behind this table so
// tests can drive a device without a camera behind it (by default they are the PTP
// layer's own; trmtpops_set(nullptr) puts those back); a null entry
// refuses (false, nothing done).
struct trmtpops_t {
  void (*download)(mtpdevice_t& mtp);
  void (*latch_capture)(mtpdevice_t& mtp, s32 latch);
  bool (*queue_download)(mtpdevice_t& mtp, mtpobject_t* object, u32 task_id);
  bool (*needs_download)(mtpdevice_t& mtp);
  bool (*clean_objects)(mtpdevice_t& mtp);
  bool (*set_shutter_button)(mtpdevice_t& mtp, u32 state);
  bool (*object_is_saved)(const mtpobject_t* object);
  const string_t* (*object_key)(const mtpobject_t* object);
};
const trmtpops_t& trmtpops_get();
// Returns the previous table; not while a device is in use.
const trmtpops_t* trmtpops_set(const trmtpops_t* ops);

// What a device asks of its owner (the transport manager).
struct trdevicehost_t {
  void* ctx;
  trlatches_t* latches;
  void (*track_object)(void* ctx, trdevice_t& device, mtpobject_t* object);
  // Check the device out to its download thread / its latch thread.
  void (*request_download)(void* ctx, trdevice_t& device);
  bool (*request_latch)(void* ctx, trdevice_t& device, s32 latch);
};

constexpr u32 TRURGENT_ShutterButton = 0;
constexpr u32 TRURGENT_Disconnect = 1;
// Failed reopens in a row after which the work queued for the device is answered
// as failed instead of waiting for a transport that may never come back.
constexpr s32 TRDEVICE_MaxReopenFailures = 3;

struct trdownload_t {
  u32 task_id;
  mtpobject_t* object;
};

struct trurgent_t {
  u32 kind;  // TRURGENT_
  u32 task_id;
  u32 state;  // shutter button state; 3 for a disconnect
};

struct trdevicerecord_t {
  bool is_available;
  bool clean_pending;
  s32 download_thread_pool;
  s32 download_thread_index;
  s32 latch_thread_index;
  u32 batchnum;  // waiting to reach the PTP device; 0 = none waits
  s32 trigger_index;
  s32 reopen_failures;  // in a row
  trdevicehost_t host;
  transport_t transport;
  mtpdevice_t mtp;
  array_t<u32> completed_tasks;
  array_t<u32> failed_tasks;
  array_t<trdownload_t> pending_downloads;
  array_t<trurgent_t> urgent_tasks;
};

struct trdevice_t {
  trdevicerecord_t* record;
};

inline void trdevice_init(trdevice_t& obj) { obj.record = nullptr; }
inline bool trdevice_is_valid(const trdevice_t& obj) { return obj.record != nullptr; }
void trdevice_set(trdevice_t& dst, const trdevice_t& src);
void trdevice_release(trdevice_t& obj);

bool trdevice_create(trdevice_t& out, const trdevicehost_t& host);
bool trdevice_open(trdevice_t& out, const transportid_t& id, const trdevicehost_t& host);
void trdevice_close(trdevice_t& obj);
bool trdevice_reopen(trdevice_t& obj);
void trdevice_flush(trdevice_t& obj);

// Accessors.
bool trdevice_is_available(const trdevice_t& obj);
const string_t& trdevice_key(const trdevice_t& obj);
mtpdevice_t& trdevice_mtp(trdevice_t& obj);  // available only
transport_t& trdevice_transport(trdevice_t& obj);
const transportid_t& trdevice_transport_id(const trdevice_t& obj);
s32 trdevice_trigger_index(const trdevice_t& obj);
const array_t<u32>& trdevice_completed_tasks(const trdevice_t& obj);
const array_t<u32>& trdevice_failed_tasks(const trdevice_t& obj);
bool trdevice_download_thread(const trdevice_t& obj, s32& pool, s32& index);
bool trdevice_latch_thread(const trdevice_t& obj, s32& index);
// The latch thread a device holds (-1: none), checked out or not: only the
// camera thread sets it, so the camera thread may read it at any time.
s32 trdevice_latch_thread_held(const trdevice_t& obj);
// The same for the download thread (-1, -1: none).
void trdevice_download_thread_held(const trdevice_t& obj, s32& pool, s32& index);
// A device with the camera thread moves to another download thread: nothing of
// it runs on the old one, so its downloads still run in order.
void trdevice_move_download_thread(trdevice_t& obj, s32 pool, s32 index);
void trdevice_set_available(trdevice_t& obj, bool available);
void trdevice_set_download_thread(trdevice_t& obj, s32 pool, s32 index);
void trdevice_set_latch_thread(trdevice_t& obj, s32 index);
void trdevice_set_lost(trdevice_t& obj);

// Camera thread.
u32 trdevice_poll(trdevice_t& obj);
void trdevice_end_poll(trdevice_t& obj);
void trdevice_queue_download(trdevice_t& obj, mtpobject_t* object, u32 task_id);
void trdevice_disconnect(trdevice_t& obj, u32 task_id);
void trdevice_set_shutter_button(trdevice_t& obj, u32 task_id, u32 state);
void trdevice_set_batchnum(trdevice_t& obj, u32 batchnum);
void trdevice_mark_clean(trdevice_t& obj);
void trdevice_refresh_trigger_index(trdevice_t& obj);
bool trdevice_request_latch(trdevice_t& obj, s32 latch);

// The worker thread holding the device. A download of a device whose transport
// is broken reopens the transport instead.
void trdevice_download(trdevice_t& obj);
void trdevice_latch_capture(trdevice_t& obj, s32 latch);

// A photo on a camera, by its photo key.
struct trobjectrecord_t {
  bool is_orphan;
  trdevice_t device;
  mtpobject_t* mtp;
};

struct trobject_t {
  trobjectrecord_t* record;
};

inline void trobject_init(trobject_t& obj) { obj.record = nullptr; }
bool trobject_is_valid(const trobject_t& obj);
void trobject_set(trobject_t& dst, const trobject_t& src);
void trobject_release(trobject_t& obj);
bool trobject_create(trobject_t& out, const trdevice_t& device, mtpobject_t* mtp);
const trdevice_t& trobject_device(const trobject_t& obj);
const string_t& trobject_key(const trobject_t& obj);
mtpobject_t* trobject_mtp(const trobject_t& obj);
void trobject_orphan(trobject_t& obj);

inline const string_t& sortable_key(const trdevice_t& obj) { return trdevice_key(obj); }
inline const string_t& sortable_key(const trobject_t& obj) { return trobject_key(obj); }

}  // namespace zu
