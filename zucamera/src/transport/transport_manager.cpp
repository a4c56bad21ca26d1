// The transport manager's life: made on first use, started and stopped by the
// camera server on the camera thread, freed at core shutdown.
#include <new>

#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"
#include "zu/transport/transport_manager.h"

#include "transport_manager_tables.h"

namespace zu {

namespace {

// The block is raw memory, so the constructor is run by hand before trmanager_init. manager_free
// undoes these steps in reverse: free the contents, run the destructor, give back the memory.
void* manager_alloc() {
  void* mem = memory_alloc(sizeof(trmanager_t), alignof(trmanager_t), tag_make("cam"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  trmanager_t* obj = new (mem) trmanager_t{};
  trmanager_init(*obj);
  return obj;
}

void manager_free(void* ptr) {
  if (!ptr) return;
  trmanager_t* obj = static_cast<trmanager_t*>(ptr);
  trmanager_free(*obj);
  obj->~trmanager_t();
  memory_free(ptr);
}

// Each slot keeps a pointer to the manager's own pin list, so the manager must stay at one address
// while its slots are in use.
void slot_init(trthreadslot_t& slot, trpins_t* pins) {
  msgnode_init(slot.node);
  slot.thread.impl = nullptr;
  slot.pins = pins;
}

void slot_free(trthreadslot_t& slot) {
  thread_free(slot.thread);
  msgnode_free(slot.node);
}

// Ends a worker after the requests queued before the marker.
void slot_end(trthreadslot_t& slot) {
  if (slot.thread.impl && thread_is_running(slot.thread)) msg_send_eom(slot.node.id);
}

void slot_join(trthreadslot_t& slot) {
  // This wait has no limit, so the worker needs its end marker from slot_end first. Clearing impl
  // afterwards makes a second slot_end or slot_join pass over the thread.
  if (slot.thread.impl) thread_join(slot.thread, 0, TIMEUNIT_Infinite);
  thread_free(slot.thread);
  slot.thread.impl = nullptr;
}

void pool_reset(trthreadpool_t& pool) {
  pool.port = -1;
  pool.num_threads = 0;
  pool.next_thread = 0;
}

// Gives back the list's reference on each device. With close set, a device that is still valid is
// closed and flushed first; trmanager_stop leaves that out for lost_devices, since
// process_pending_disconnect closes a device before moving it there.
void release_devices(array_t<trdevice_t>& list, bool close) {
  for (u64 i = 0; i < array_size(list); ++i) {
    trdevice_t& device = *array_get(list, i);
    if (close && trdevice_is_valid(device)) {
      trdevice_close(device);
      trdevice_flush(device);
    }
    trdevice_release(device);
  }
  array_clear(list);
}

}  // namespace

trmanager_t& trmanager_get() {
  void* obj = get_userctx(CONTEXTSLOT_Slot1, manager_alloc, manager_free);
  zu_ASSERT(obj != nullptr);
  return *static_cast<trmanager_t*>(obj);
}

void trmanager_init(trmanager_t& obj) {
  trdrivers_init(obj.drivers);
  testdriver_init(obj.testdriver);
  // The test driver's state is a member of the manager, so it is installed as not owned:
  // trdrivers_free leaves it alone and testdriver_free ends it afterwards.
  trdrivers_set(obj.drivers, TRANSPORTTYPE_Test, testdriver_ops(), &obj.testdriver);
  // The installed parts are shared by the whole process, not kept per manager, so a test part that
  // is already there stays.
  if (!transportkind_get(TRANSPORTTYPE_Test)) transportkind_set(TRANSPORTTYPE_Test, testtransport_kind());
  obj.detect_pending = false;
  timer_init(obj.detect_timer);
  msgnode_init(obj.node);
  msgwriter_init(obj.writer);
  array_init(obj.device_ids);
  hashtable_init(obj.objects);
  hashtable_init(obj.devices);
  array_init(obj.lost_devices);
  trpins_init(obj.pinned_devices);
  array_init(obj.pending_disconnect);
  array_init(obj.retries);
  obj.num_threadpools = 0;
  for (trthreadpool_t& pool : obj.threadpools) {
    pool_reset(pool);
    for (trthreadslot_t& slot : pool.threads) slot_init(slot, &obj.pinned_devices);
  }
  obj.latchpool.num_threads = 0;
  obj.ownpool.num_threads = 0;
  trlatches_init(obj.latches);
}

void trmanager_free(trmanager_t& obj) {
  // trmanager_stop must have run before this if the manager was in use: it empties these tables
  // and lists and sets the pool count to zero.
  zu_ASSERT(array_is_empty(obj.device_ids));
  zu_ASSERT(hashtable_is_empty(obj.objects));
  zu_ASSERT(hashtable_is_empty(obj.devices));
  zu_ASSERT(array_is_empty(obj.lost_devices));
  zu_ASSERT(array_is_empty(obj.pending_disconnect));
  zu_ASSERT(obj.num_threadpools == 0);
  trdrivers_free(obj.drivers);
  testdriver_free(obj.testdriver);
  msgnode_free(obj.node);
  msgwriter_free(obj.writer);
  array_free(obj.device_ids);
  hashtable_free(obj.objects);
  hashtable_free(obj.devices);
  array_free(obj.lost_devices);
  trpins_free(obj.pinned_devices);
  array_free(obj.pending_disconnect);
  array_free(obj.retries);
  for (trthreadpool_t& pool : obj.threadpools)
    for (trthreadslot_t& slot : pool.threads) slot_free(slot);
  // Walks the slots themselves rather than num_threads, which trmanager_stop has already set to
  // zero while the slots and their nodes remain.
  for (trlatchpool_t* pool : {&obj.latchpool, &obj.ownpool}) {
    for (trthreadslot_t& slot : pool->threads) slot_free(slot);
    pool->threads.clear();
  }
  trlatches_free(obj.latches);
}

void trmanager_start(trmanager_t& obj) {
  trdrivers_start(obj.drivers);
  msgnode_set_name(obj.node.id, ZU_STR("trmanager"));
  // A failed attach is logged and nothing more: the drivers stay started and the caller is not
  // told.
  if (!msgnode_attach(obj.node, trmanager_handle_message, &obj))
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "transport manager could not attach its node");
}

// Winds down in a fixed order: wake blocked captures, send the end markers, join the workers, give
// back their pins, then release objects and devices, and close the drivers last. Joining first
// matters because a running worker may still hold a device that the later steps close.
void trmanager_stop(trmanager_t& obj) {
  // Blocked latch captures return first, so their threads can end.
  trlatches_stop(obj.latches);
  // Every end marker goes out before the first join, so the workers finish side by side instead of
  // one after another.
  for (s32 i = 0; i < obj.latchpool.num_threads; ++i) slot_end(obj.latchpool.threads[i]);
  for (s32 i = 0; i < obj.ownpool.num_threads; ++i) slot_end(obj.ownpool.threads[i]);
  for (s32 p = 0; p < obj.num_threadpools; ++p)
    for (s32 i = 0; i < obj.threadpools[p].num_threads; ++i) slot_end(obj.threadpools[p].threads[i]);
  // Entry 0 of the list is not counted as a pin, so a size of 3 means 2 pending downloads, and the
  // loop that gives pins back visits 2 and then 1.
  u64 pinned = array_size(obj.pinned_devices.devices);
  if (pinned > 1)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "waiting for pending downloads to complete: %llu",
               static_cast<unsigned long long>(pinned - 1));
  for (trlatchpool_t* pool : {&obj.latchpool, &obj.ownpool}) {
    for (s32 i = 0; i < pool->num_threads; ++i) slot_join(pool->threads[i]);
    pool->num_threads = 0;
  }
  for (s32 p = 0; p < obj.num_threadpools; ++p) {
    for (s32 i = 0; i < obj.threadpools[p].num_threads; ++i) slot_join(obj.threadpools[p].threads[i]);
    pool_reset(obj.threadpools[p]);
  }
  // Answers still on their way are dropped with the node: what they would have
  // given back is given back here.
  for (u64 pin = array_size(obj.pinned_devices.devices); pin-- > 1;) {
    trdevice_t device;
    trdevice_init(device);
    if (!trpins_unpin(obj.pinned_devices, pin, device)) continue;
    // The workers have been joined, so a device still marked as taken has nobody left to hand it
    // back.
    if (!trdevice_is_available(device)) trdevice_set_available(device, true);
    trdevice_release(device);
  }
  // Runs while the device table is still filled, because it also marks the tracked devices as
  // clean.
  trmanager_clean_objects(obj);
  release_devices(obj.lost_devices, false);
  release_devices(obj.pending_disconnect, true);
  trtable_drain(obj.devices, [](trdeviceentry_t& e) {
    trdevice_close(e.device);
    trdevice_flush(e.device);
    trdevice_release(e.device);
    string_free(e.key);
  });
  for (u64 i = 0; i < array_size(obj.device_ids); ++i) transportid_free(*array_get(obj.device_ids, i));
  array_clear(obj.device_ids);
  for (u64 i = 0; i < array_size(obj.retries); ++i) transportid_free(array_get(obj.retries, i)->id);
  array_clear(obj.retries);
  obj.num_threadpools = 0;
  obj.detect_pending = false;
  timer_stop(obj.detect_timer);
  // The drivers close after the devices, so each transport is closed while its driver is still
  // open.
  trdrivers_close(obj.drivers);
  msgnode_detach(obj.node);
}

bool trmanager_engage_latch(trmanager_t& obj, s32 index) { return trlatches_engage(obj.latches, index); }
bool trmanager_release_latch(trmanager_t& obj, s32 index) { return trlatches_release(obj.latches, index); }
bool trmanager_cancel_latch(trmanager_t& obj, s32 index) { return trlatches_cancel(obj.latches, index); }
// With an interval this blocks the calling thread: at 100 ms, latch 3 is released 300 ms after the
// call.
void trmanager_release_all_latches(trmanager_t& obj, s64 interval_ms) {
  trlatches_release_all(obj.latches, interval_ms);
}
void trmanager_cancel_all_latches(trmanager_t& obj) { trlatches_cancel_all(obj.latches); }
// Blocks until the latch is released or cancelled, or its time limit runs out. False covers a
// cancel, the time limit and a bad index alike.
bool trmanager_wait_latch(trmanager_t& obj, s32 index) { return trlatches_wait(obj.latches, index); }

}  // namespace zu
