// Worker threads and check-out. Every USB port has a pool of up to four download
// threads, so a slow camera holds up only its own port; a device keeps the
// thread it was first given, so its downloads run in order, until it is found
// hung and moves to a thread of its own. Latch threads are shared by all ports
// and go to the least-held one.
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "zu/camera/camera_ag.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/transport/transport_manager.h"

namespace zu {

namespace {

// Starts the slot's worker unless it runs, and waits until it can take requests.
bool slot_ready(trmanager_t& obj, trthreadslot_t& slot, const char* name) {
  slot.pins = &obj.pinned_devices;
  if (slot.thread.impl && thread_is_running(slot.thread)) return true;
  thread_free(slot.thread);
  slot.thread.impl = nullptr;
  string_t text;
  string_init_const(text, name);
  bool ok = thread_start(slot.thread, text, trthread_main, &slot);
  string_free(text);
  if (!ok) return false;
  // A worker that could not attach ends; one that never gets there is given up
  // on: either way the camera thread goes on with the device still its own.
  const u64 start = clock_ticks();
  const s64 limit = timeunit_to_ticks(TRMANAGER_AttachWaitMs, TIMEUNIT_Milliseconds);
  while (!msgnode_wait_attached(slot.node, 0, TIMEUNIT_Zero)) {
    if (!thread_is_running(slot.thread) || s64(clock_ticks() - start) >= limit) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "transport thread did not attach: %s", name);
      return false;
    }
    // Real time, not the process clock: a worker attaches in microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A slot of a growing pool: made on first use, started by the check-out.
trthreadslot_t& pool_slot(trmanager_t& obj, trlatchpool_t& pool, s32 index, const char* what) {
  while (s32(pool.threads.size()) <= index) {
    trthreadslot_t& slot = pool.threads.emplace_back();
    msgnode_init(slot.node);
    slot.thread.impl = nullptr;
    slot.pins = &obj.pinned_devices;
  }
  if (index >= pool.num_threads) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "starting %s thread[%d]", what, index);
    pool.num_threads = index + 1;
  }
  return pool.threads[size_t(index)];
}

// Every tracked device, whether the camera thread has it or a worker.
template <class Visit>
void each_device(trmanager_t& obj, Visit visit) {
  for (u64 b = 0; b < array_size(obj.devices.buckets); ++b) {
    const array_t<trdeviceentry_t>& bucket = *array_get(std::as_const(obj.devices.buckets), b);
    for (u64 i = 0; i < array_size(bucket); ++i) visit(array_get(bucket, i)->device);
  }
}

// Moves a hung camera to a download thread of its own (one no tracked camera
// holds), where its reset, its reopen and their time-outs keep to themselves.
void isolate(trmanager_t& obj, trdevice_t& device) {
  s32 pool = -1, index = -1;
  if (trdevice_download_thread(device, pool, index) && pool == TRMANAGER_OwnPool) return;
  std::vector<bool> held(obj.ownpool.threads.size(), false);
  each_device(obj, [&](const trdevice_t& d) {
    s32 p = -1, i = -1;
    trdevice_download_thread_held(d, p, i);
    if (p == TRMANAGER_OwnPool && i >= 0 && size_t(i) < held.size()) held[size_t(i)] = true;
  });
  index = s32(std::find(held.begin(), held.end(), false) - held.begin());
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "moving hung camera to a download thread of its own: %s",
             string_cstr(trdevice_transport_id(device).id));
  pool_slot(obj, obj.ownpool, index, "own download");
  trdevice_move_download_thread(device, TRMANAGER_OwnPool, index);
}

trthreadslot_t& download_thread(trmanager_t& obj, trdevice_t& device) {
  s32 pool = -1, index = -1;
  if (trdevice_download_thread(device, pool, index))
    return pool == TRMANAGER_OwnPool ? obj.ownpool.threads[size_t(index)] : obj.threadpools[pool].threads[index];
  s32 port = trdevice_transport_id(device).port;
  for (s32 p = 0; p < obj.num_threadpools; ++p)
    if (obj.threadpools[p].port == port) pool = p;
  if (pool < 0 && obj.num_threadpools < TRMANAGER_MaxPools) {
    pool = obj.num_threadpools++;
    obj.threadpools[pool].port = port;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "initialising threadpool[%d] for port: %d", pool, port);
  }
  if (pool < 0) pool = 0;  // every port beyond the sixteenth shares the first pool
  trthreadpool_t& p = obj.threadpools[pool];
  index = p.next_thread;
  p.next_thread = (p.next_thread + 1) % TRMANAGER_PoolThreads;
  if (index >= p.num_threads) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "starting download thread[%d] for port: %d", index, p.port);
    p.num_threads = index + 1;
  }
  trdevice_set_download_thread(device, pool, index);
  return p.threads[index];
}

trthreadslot_t& latch_thread(trmanager_t& obj, trdevice_t& device) {
  s32 index = -1;
  if (trdevice_latch_thread(device, index)) return obj.latchpool.threads[index];
  trlatchpool_t& pool = obj.latchpool;
  // With a fixed number of threads, the cameras beyond it would share a thread
  // and fire one capture later than the rest.
  s32 size = std::max(TRMANAGER_LatchThreads, s32(hashtable_size(obj.devices)));
  // The thread the fewest tracked cameras hold: handed out in turn, a camera
  // plugged in again would share a thread while the unplugged one's sat idle.
  std::vector<s32> load(size_t(size), 0);
  each_device(obj, [&](const trdevice_t& d) {
    s32 held = trdevice_latch_thread_held(d);
    if (held >= 0 && held < size) load[size_t(held)]++;
  });
  index = s32(std::min_element(load.begin(), load.end()) - load.begin());
  trthreadslot_t& slot = pool_slot(obj, pool, index, "latch");
  trdevice_set_latch_thread(device, index);
  return slot;
}

// Hands the device to the slot's worker under a new pin; on any failure the
// device stays with the camera thread.
bool check_out(trmanager_t& obj, trdevice_t& device, trthreadslot_t& slot, const char* name, u16 message,
               s32 latch) {
  if (!slot_ready(obj, slot, name)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to start transport thread: %s", name);
    return false;
  }
  trdevice_set_available(device, false);
  u64 pin = trmanager_pin_device(obj, device);
  bool ok = pin != 0;
  if (ok) {
    msgwriter_lock(obj.writer);
    msg_t* msg = nullptr;
    ok = msgwriter_push(obj.writer, message, MSGDATATYPE_Object) &&
         msgwriter_add_u64(obj.writer, CAMERAFIELD_InternalPinID, pin) &&
         (message != TRANSPORTMSG_LatchInternal || msgwriter_add_s32(obj.writer, CAMERAFIELD_CameraLatchIndex, latch)) &&
         msgwriter_pop(obj.writer, &msg) && msgnode_send_request(obj.node, slot.node.id, 0, msg);
    msgwriter_unlock(obj.writer);
  }
  if (ok) return true;
  trdevice_t back;
  trdevice_init(back);
  if (pin != 0) trmanager_unpin_device(obj, pin, back);
  trdevice_release(back);
  trdevice_set_available(device, true);
  return false;
}

}  // namespace

void trmanager_request_download(trmanager_t& obj, trdevice_t& device) {
  trthreadslot_t& slot = download_thread(obj, device);
  check_out(obj, device, slot, "zu transport", TRANSPORTMSG_DownloadInternal, 0);
}

void trmanager_request_reopen(trmanager_t& obj, trdevice_t& device) {
  // A hung camera's reset and reopen wait out its time-outs (seconds each): on
  // a download thread of its own, so the camera thread goes on polling the
  // others and the cameras that shared its pool thread go on downloading.
  // The worker sees the broken transport and reopens instead of downloading.
  if (transport_has_hung(trdevice_transport(device))) isolate(obj, device);
  trmanager_request_download(obj, device);
}

bool trmanager_request_latch(trmanager_t& obj, trdevice_t& device, s32 latch) {
  trthreadslot_t& slot = latch_thread(obj, device);
  return check_out(obj, device, slot, "zu latch", TRANSPORTMSG_LatchInternal, latch);
}

u64 trmanager_pin_device(trmanager_t& obj, const trdevice_t& device) {
  return trpins_pin(obj.pinned_devices, device);
}

bool trmanager_pinned_device(trmanager_t& obj, u64 pin, trdevice_t& out) {
  bool ok = trpins_pinned(obj.pinned_devices, pin, out);
  zu_ASSERT(ok);
  return ok;
}

bool trmanager_unpin_device(trmanager_t& obj, u64 pin, trdevice_t& out) {
  bool ok = trpins_unpin(obj.pinned_devices, pin, out);
  zu_ASSERT(ok);
  return ok;
}

void trmanager_handle_message(msgnode_t* node, const msg_t* msg, void* userctx) {
  zu_ASSERT(node != nullptr && msg != nullptr && userctx != nullptr);
  if (!msg || !userctx) return;
  trmanager_t& obj = *static_cast<trmanager_t*>(userctx);
  u16 id = msg_id(msg);
  bool expected = msg_type(msg) == MSGTYPE_Reply &&
                  (id == TRANSPORTMSG_DownloadInternal || id == TRANSPORTMSG_LatchInternal);
  zu_ASSERT(expected);
  // From here on the camera thread owns the device again.
  if (expected) trpins_answer(obj.pinned_devices, msg);
}

}  // namespace zu
