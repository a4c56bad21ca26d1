#pragma once
// trmanager_t: the one owner of everything attached over USB. It keeps the drivers,
// the tracked devices by camera key, the photo objects by photo key, the devices
// lost since the last publish, the devices checked out to worker threads, one
// download pool of up to four threads per USB port, the latch threads and the
// trigger latches.
//
// The camera thread drives it (the camera server starts it, updates it once per
// loop, publishes its devices and stops it). Worker threads reach it only through
// the pin table and the latches, which carry their own locks.
#include <deque>

#include "zu/core/core_datetime.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/inline/core_hashtable.h"
#include "zu/transport/transport_drivers.h"
#include "zu/transport/transport_pins.h"
#include "zu/transport/transport_test.h"
#include "zu/transport/transport_thread.h"

namespace zu {

constexpr s32 TRMANAGER_MaxPools = 16;
constexpr s32 TRMANAGER_PoolThreads = 4;
// The pool number of a download thread of its own (a camera found hung).
constexpr s32 TRMANAGER_OwnPool = TRMANAGER_MaxPools;
// Latch threads: at least this many, and one per attached camera beyond it, so
// that every camera of a large rig waits on its latch at once.
constexpr s32 TRMANAGER_LatchThreads = 40;
constexpr s64 TRMANAGER_DetectIntervalMs = 2000;
// How long a check-out waits for a new worker to attach its node.
constexpr s64 TRMANAGER_AttachWaitMs = 10000;
// A device that failed to open is tried again after this, doubling up to the most.
constexpr s64 TRMANAGER_RetryFirstMs = 2000;
constexpr s64 TRMANAGER_RetryMostMs = 60000;

struct trthreadpool_t {
  s32 port;  // -1: not set up
  s32 num_threads;
  s32 next_thread;
  trthreadslot_t threads[TRMANAGER_PoolThreads];
};

struct trlatchpool_t {
  s32 num_threads;
  std::deque<trthreadslot_t> threads;  // grows; a slot never moves (its worker holds it)
};

// Table entries keep their own copy of the key they were filed under.
struct trdeviceentry_t {
  string_t key;
  trdevice_t device;
};
struct trobjectentry_t {
  string_t key;
  trobject_t object;
};

// An id whose device failed to open, and when it is tried again.
struct trretry_t {
  transportid_t id;
  s64 delay_ms;
  timer_t timer;
};

struct trmanager_t {
  trdrivers_t drivers;
  testdriver_t testdriver;  // the driver set's test driver
  bool detect_pending;
  timer_t detect_timer;
  msgnode_t node;
  msgwriter_t writer;
  array_t<transportid_t> device_ids;
  hashtable_t<trobjectentry_t> objects;
  hashtable_t<trdeviceentry_t> devices;
  array_t<trdevice_t> lost_devices;
  trpins_t pinned_devices;
  array_t<trdevice_t> pending_disconnect;
  array_t<trretry_t> retries;
  s32 num_threadpools;
  trthreadpool_t threadpools[TRMANAGER_MaxPools];
  trlatchpool_t latchpool;
  // Download threads of their own, one per camera found hung, so its time-outs
  // hold up no camera that shared its pool thread.
  trlatchpool_t ownpool;
  trlatches_t latches;
};

// The process's manager (core user slot), made and initialised on first use.
trmanager_t& trmanager_get();
void trmanager_init(trmanager_t& obj);
void trmanager_free(trmanager_t& obj);

void trmanager_start(trmanager_t& obj);
void trmanager_stop(trmanager_t& obj);
u32 trmanager_update(trmanager_t& obj);
bool trmanager_detect_devices(trmanager_t& obj);

void trmanager_track_device(trmanager_t& obj, const transportid_t& id);
void trmanager_untrack_device(trmanager_t& obj, const transportid_t& id);
void trmanager_track_object(trmanager_t& obj, trdevice_t& device, mtpobject_t* object);
// After the object's texts were gathered into one block: its entry shares the key
// from there, so the key's own block goes.
void trmanager_retake_object_key(trmanager_t& obj, mtpobject_t* object);
void trmanager_untrack_objects(trmanager_t& obj, trdevice_t& device);
void trmanager_clean_objects(trmanager_t& obj);
bool trmanager_find_device(trmanager_t& obj, const string_t& key, trdevice_t& out);
bool trmanager_find_object(trmanager_t& obj, const string_t& key, trobject_t& out);
inline hashtable_t<trdeviceentry_t>& trmanager_devices(trmanager_t& obj) { return obj.devices; }
inline hashtable_t<trobjectentry_t>& trmanager_objects(trmanager_t& obj) { return obj.objects; }
inline array_t<trdevice_t>& trmanager_lost_devices(trmanager_t& obj) { return obj.lost_devices; }
inline trdrivers_t& trmanager_drivers(trmanager_t& obj) { return obj.drivers; }
void trmanager_clear_lost_devices(trmanager_t& obj);

// Check-out to a worker; the worker's answer gives the device back.
void trmanager_request_download(trmanager_t& obj, trdevice_t& device);
bool trmanager_request_latch(trmanager_t& obj, trdevice_t& device, s32 latch);
// A device whose transport hung or failed, to be reset and reopened by its
// worker; a hung one is moved to a download thread of its own first.
void trmanager_request_reopen(trmanager_t& obj, trdevice_t& device);
u64 trmanager_pin_device(trmanager_t& obj, const trdevice_t& device);
bool trmanager_pinned_device(trmanager_t& obj, u64 pin, trdevice_t& out);  // any thread
bool trmanager_unpin_device(trmanager_t& obj, u64 pin, trdevice_t& out);
// The node's handler: the workers' answers.
void trmanager_handle_message(msgnode_t* node, const msg_t* msg, void* userctx);

bool trmanager_engage_latch(trmanager_t& obj, s32 index);
bool trmanager_release_latch(trmanager_t& obj, s32 index);
bool trmanager_cancel_latch(trmanager_t& obj, s32 index);
void trmanager_release_all_latches(trmanager_t& obj, s64 interval_ms);
void trmanager_cancel_all_latches(trmanager_t& obj);
bool trmanager_wait_latch(trmanager_t& obj, s32 index);  // latch thread

// The host a tracked device reports to (objects, check-outs, latches).
trdevicehost_t trmanager_host(trmanager_t& obj);

}  // namespace zu
