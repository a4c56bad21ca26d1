// Transport devices. The camera thread owns a device while it is available; the
// queues in the record let the camera server ask for work at any time and have it
// run when the device is back from a worker and its transport is sound.
#include "zu/transport/transport_device.h"

#include <atomic>
#include <new>
#include <utility>

#include "transport_handle.h"
#include "zu/core/core_log.h"
#include "zu/mtp/mtp_object.h"

namespace zu {

namespace {

// The PTP layer's own operations; tests put recorders in their place.
const trmtpops_t k_ptp_ops{
    [](mtpdevice_t& mtp) { mtpdevice_download(mtp); },
    [](mtpdevice_t& mtp, s32 latch) { mtpdevice_latch_capture(mtp, latch); },
    [](mtpdevice_t& mtp, mtpobject_t* object, u32 task_id) { return mtpdevice_queue_download(mtp, object, task_id); },
    [](mtpdevice_t& mtp) { return mtpdevice_needs_download(mtp); },
    [](mtpdevice_t& mtp) { return mtpdevice_clean_objects(mtp); },
    [](mtpdevice_t& mtp, u32 state) {
      return mtpdevice_set_shutter_button(mtp, static_cast<camerashutterbuttonstate_t>(state));
    },
    [](const mtpobject_t* object) { return object && object->is_saved; },
    [](const mtpobject_t* object) { return object ? &object->photo.key : static_cast<const string_t*>(nullptr); },
};
// Swapped as one pointer, so a reader gets either the old table or the new one, never a mix of
// both. It starts at the PTP table and trmtpops_set never stores null, so trmtpops_get can
// dereference it unchecked.
std::atomic<const trmtpops_t*> g_ops{&k_ptp_ops};

// Broken stops queued work and calls for a reopen; gone decides whether the camera is still told
// of a disconnect. A transport that only failed is broken but not gone, a lost one is gone but not
// by itself broken, and a hung one is both.
bool transport_is_broken(const transport_t& t) { return t.has_hung || t.has_failed; }
bool transport_is_gone(const transport_t& t) { return transport_is_lost(t) || t.has_hung; }

// Runs when the record's memory is freed. The device must be back from its worker and all four
// queues empty by then, which trdevice_flush sees to. The destructor is called by hand because the
// record was built with placement new.
void device_record_atfree(void* ptr, void*) {
  trdevicerecord_t& r = *static_cast<trdevicerecord_t*>(ptr);
  zu_ASSERT(r.is_available);
  zu_ASSERT(array_is_empty(r.completed_tasks));
  zu_ASSERT(array_is_empty(r.failed_tasks));
  zu_ASSERT(array_is_empty(r.pending_downloads));
  zu_ASSERT(array_is_empty(r.urgent_tasks));
  transport_free(r.transport);
  mtpdevice_free(r.mtp);
  array_free(r.completed_tasks);
  array_free(r.failed_tasks);
  array_free(r.pending_downloads);
  array_free(r.urgent_tasks);
  r.~trdevicerecord_t();
}

trdevicerecord_t& record_of(const trdevice_t& obj) {
  zu_ASSERT(trdevice_is_valid(obj));
  return *obj.record;
}

// Files the answer under the task's id. Both lists are kept until trdevice_end_poll clears them,
// so they have to be read before that call.
void task_done(trdevicerecord_t& r, u32 task_id, bool ok) { array_append(ok ? r.completed_tasks : r.failed_tasks, task_id); }

// Runs the tasks in the order they were queued and answers each at once. A disconnect counts as
// done as soon as it was issued; a shutter task takes its answer from the operation, and a table
// without that operation fails it.
void run_urgent_tasks(trdevicerecord_t& r) {
  const trmtpops_t& ops = trmtpops_get();
  for (u64 i = 0; i < array_size(r.urgent_tasks); ++i) {
    const trurgent_t& t = *array_get(std::as_const(r.urgent_tasks), i);
    if (t.kind == TRURGENT_Disconnect) {
      mtpdevice_disconnect(r.mtp);
      task_done(r, t.task_id, true);
    } else {
      task_done(r, t.task_id, ops.set_shutter_button && ops.set_shutter_button(r.mtp, t.state));
    }
  }
  array_clear(r.urgent_tasks);
}

// A saved object completes its task at once and a refused one fails it. A download the PTP layer
// accepts gets no answer here, though its entry leaves this queue with the others.
void run_pending_downloads(trdevicerecord_t& r) {
  const trmtpops_t& ops = trmtpops_get();
  for (u64 i = 0; i < array_size(r.pending_downloads); ++i) {
    const trdownload_t& d = *array_get(std::as_const(r.pending_downloads), i);
    if (ops.object_is_saved && ops.object_is_saved(d.object))
      task_done(r, d.task_id, true);
    else if (!ops.queue_download || !ops.queue_download(r.mtp, d.object, d.task_id))
      task_done(r, d.task_id, false);
  }
  array_clear(r.pending_downloads);
}

// Queued work runs only on a sound transport; a broken one keeps it for after the
// reopen.
void run_queued_work(trdevicerecord_t& r) {
  // Both conditions matter: a checked-out record's PTP device is in a worker's hands, and a task
  // run on a broken transport would be used up instead of waiting. Every queueing function calls
  // this right after its append, so on a sound, available device the work starts without waiting
  // for a poll.
  if (!r.is_available || transport_is_broken(r.transport)) return;
  run_urgent_tasks(r);
  run_pending_downloads(r);
}

// A waiting batch number reaches the PTP device once; 0 means none waits and so
// never reaches it.
void apply_batchnum(trdevicerecord_t& r) {
  if (r.batchnum == 0) return;
  mtpdevice_set_batchnum(r.mtp, r.batchnum);
  r.batchnum = 0;
}

// After too many failed reopens nobody may wait on the device any longer.
void fail_queued_work(trdevicerecord_t& r) {
  // Two urgent tasks and three downloads give a count of 5 in the log and five ids in
  // failed_tasks. With nothing queued it returns before logging, so the repeated calls from
  // trdevice_poll stay silent.
  u64 count = array_size(r.urgent_tasks) + array_size(r.pending_downloads);
  if (count == 0) return;
  mtpdevice_log(r.mtp, LOGLEVEL_Warning, "transport failed to reopen %d times: %llu queued tasks failed",
                r.reopen_failures, static_cast<unsigned long long>(count));
  for (u64 i = 0; i < array_size(r.urgent_tasks); ++i) task_done(r, array_get(std::as_const(r.urgent_tasks), i)->task_id, false);
  for (u64 i = 0; i < array_size(r.pending_downloads); ++i)
    task_done(r, array_get(std::as_const(r.pending_downloads), i)->task_id, false);
  array_clear(r.urgent_tasks);
  array_clear(r.pending_downloads);
}

// Ends the PTP session: a gone device is told nothing, a present one is
// disconnected.
void end_session(trdevicerecord_t& r) {
  if (transport_is_gone(r.transport))
    mtpdevice_set_lost(r.mtp);
  else
    mtpdevice_disconnect(r.mtp);
}

}  // namespace

const trmtpops_t& trmtpops_get() { return *g_ops.load(std::memory_order_acquire); }

// Null puts the PTP table back. The former table is returned so that a caller can restore it
// later. Only the pointer is kept, so a table must outlive its use here.
const trmtpops_t* trmtpops_set(const trmtpops_t* ops) {
  return g_ops.exchange(ops ? ops : &k_ptp_ops, std::memory_order_acq_rel);
}

// Handles ----------------------------------------------------------------------

void trdevice_set(trdevice_t& dst, const trdevice_t& src) { handle_set(dst, src); }
void trdevice_release(trdevice_t& obj) { handle_release(obj); }

// Whatever out held is released first, and out gets the new record only once it is complete. If
// the allocation fails, false is returned before any record exists.
bool trdevice_create(trdevice_t& out, const trdevicehost_t& host) {
  trdevice_release(out);
  void* mem = memory_alloc(sizeof(trdevicerecord_t), alignof(trdevicerecord_t), tag_make("cam"), MEMORYFLAG_ZeroClear);
  if (!mem) return false;
  trdevicerecord_t* r = new (mem) trdevicerecord_t{};
  r->is_available = true;
  // Zero is a valid pool and thread index, so -1 stands for no thread yet; the setters below
  // assert a negative value before they assign one.
  r->download_thread_pool = -1;
  r->download_thread_index = -1;
  r->latch_thread_index = -1;
  r->host = host;
  transport_init(r->transport, host.latches);
  mtpdevice_init(r->mtp);
  array_init(r->completed_tasks);
  array_init(r->failed_tasks);
  array_init(r->pending_downloads);
  array_init(r->urgent_tasks);
  // Registered last, after every member is initialised, since the hook frees all of them.
  memory_set_atfree(r, device_record_atfree, nullptr);
  out.record = r;
  return true;
}

// When the transport does not open, out still holds the created record, with its transport marked
// as not open; the handle remains the caller's to release.
bool trdevice_open(trdevice_t& out, const transportid_t& id, const trdevicehost_t& host) {
  if (!trdevice_create(out, host)) return false;
  trdevicerecord_t& r = *out.record;
  if (!transport_open(r.transport, id, r.mtp)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to open transport: %s", string_cstr(id.id));
    return false;
  }
  mtpdevice_log(r.mtp, LOGLEVEL_Info, "transport opened: %s", string_cstr(id.id));
  return true;
}

void trdevice_close(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  bool gone = transport_is_gone(r.transport);
  // The session ends before the transport closes, because the PTP device speaks through the
  // transport's callbacks and a disconnect needs them.
  end_session(r);
  transport_close(r.transport);
  // A camera whose key was never learned is closed without a log line.
  if (string_not_empty(r.mtp.camera.key))
    mtpdevice_log(r.mtp, LOGLEVEL_Info, "transport closed (%s): %s", gone ? "lost" : "disconnected",
                  string_cstr(r.transport.id.id));
}

namespace {

// Closes the transport and opens it again for the same id; the caller holds the
// device (the camera thread, or the worker it is checked out to).
bool reopen_transport(trdevicerecord_t& r) {
  // A copy of its own, because transport_open writes the id it is given into the transport's id;
  // passing that same field would make source and target one object.
  transportid_t id;
  transportid_init(id);
  transportid_set(id, r.transport.id);
  mtpdevice_log(r.mtp, LOGLEVEL_Info, "attempting to reopen transport: %s", string_cstr(id.id));
  // Read before end_session, which ends the connection this remembers. Only a camera that was
  // connected is connected again after the reopen.
  bool was_connected = r.mtp.is_connected;
  end_session(r);
  transport_close(r.transport);
  bool ok = transport_open(r.transport, id, r.mtp);
  if (ok) {
    r.reopen_failures = 0;
    mtpdevice_log(r.mtp, LOGLEVEL_Info, "transport reopened: %s", string_cstr(id.id));
    if (was_connected) mtpdevice_connect(r.mtp);
  } else {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to reopen transport: %s", string_cstr(id.id));
    // The open cleared the flags: without this the closed transport would look
    // sound, its queued work would run against it and no detection would retry it.
    transport_set_failed(r.transport);
    // Counts failures in a row, since a successful open sets it back to 0. The queues are left
    // alone here; the camera thread fails them once the limit is reached.
    ++r.reopen_failures;
  }
  transportid_free(id);
  return ok;
}

}  // namespace

// The camera thread's way to reopen. It can fail the queued work at once because it holds the
// device; after a worker's reopen the same check waits for trdevice_poll.
bool trdevice_reopen(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  bool ok = reopen_transport(r);
  if (!ok && r.reopen_failures >= TRDEVICE_MaxReopenFailures) fail_queued_work(r);
  return ok;
}

// Empties the record before its last release. The device must be available and already
// disconnected. Tasks still queued are dropped without an entry in either answer list, and answers
// not yet read are dropped too.
void trdevice_flush(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  zu_ASSERT(!r.mtp.is_connected);
  mtpdevice_poll(r.mtp);
  mtpdevice_clear_updates(r.mtp);
  array_clear(r.completed_tasks);
  array_clear(r.failed_tasks);
  array_clear(r.pending_downloads);
  // Nothing can answer them any more, and the record must end with no queue.
  array_clear(r.urgent_tasks);
}

// Accessors ---------------------------------------------------------------------

bool trdevice_is_available(const trdevice_t& obj) { return record_of(obj).is_available; }

const string_t& trdevice_key(const trdevice_t& obj) { return record_of(obj).mtp.camera.key; }

// The assertion keeps the PTP device from being reached this way while a worker has it. The
// transport, the key and the task lists below carry no such check.
mtpdevice_t& trdevice_mtp(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  return r.mtp;
}

transport_t& trdevice_transport(trdevice_t& obj) { return record_of(obj).transport; }
const transportid_t& trdevice_transport_id(const trdevice_t& obj) { return record_of(obj).transport.id; }
s32 trdevice_trigger_index(const trdevice_t& obj) { return record_of(obj).trigger_index; }
const array_t<u32>& trdevice_completed_tasks(const trdevice_t& obj) { return record_of(obj).completed_tasks; }
const array_t<u32>& trdevice_failed_tasks(const trdevice_t& obj) { return record_of(obj).failed_tasks; }

// True only if both numbers are set: pool 0 with index 3 is a thread, pool 0 with index -1 is not.
// Both outputs are written either way.
bool trdevice_download_thread(const trdevice_t& obj, s32& pool, s32& index) {
  const trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  pool = r.download_thread_pool;
  index = r.download_thread_index;
  return pool >= 0 && index >= 0;
}

bool trdevice_latch_thread(const trdevice_t& obj, s32& index) {
  const trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  index = r.latch_thread_index;
  return index >= 0;
}

// The held forms read the same fields without requiring availability, so they also answer for a
// device that is checked out.
s32 trdevice_latch_thread_held(const trdevice_t& obj) { return record_of(obj).latch_thread_index; }

void trdevice_download_thread_held(const trdevice_t& obj, s32& pool, s32& index) {
  const trdevicerecord_t& r = record_of(obj);
  pool = r.download_thread_pool;
  index = r.download_thread_index;
}

// Replaces an assignment that may already exist, where trdevice_set_download_thread accepts only a
// device that has none.
void trdevice_move_download_thread(trdevice_t& obj, s32 pool, s32 index) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  r.download_thread_pool = pool;
  r.download_thread_index = index;
}

// Each call must change the state: checking out a device twice, or returning one that is already
// back, trips the assertion.
void trdevice_set_available(trdevice_t& obj, bool available) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available != available);
  r.is_available = available;
}

void trdevice_set_download_thread(trdevice_t& obj, s32 pool, s32 index) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  zu_ASSERT(r.download_thread_pool < 0 && r.download_thread_index < 0);
  r.download_thread_pool = pool;
  r.download_thread_index = index;
}

void trdevice_set_latch_thread(trdevice_t& obj, s32 index) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(r.is_available);
  zu_ASSERT(r.latch_thread_index < 0);
  r.latch_thread_index = index;
}

// Allowed while a worker has the device, since the lost flag is atomic. It may be set once per
// open; a second call trips the assertion in transport_set_lost.
void trdevice_set_lost(trdevice_t& obj) { transport_set_lost(record_of(obj).transport); }

// Camera thread ---------------------------------------------------------------------

u32 trdevice_poll(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  if (!r.is_available) return 0;
  // A worker's reopens failed too often while it held the device.
  if (r.reopen_failures >= TRDEVICE_MaxReopenFailures) fail_queued_work(r);
  // The order matters: the batch number is handed over before queued downloads start, and
  // communication trouble marks the transport failed before run_queued_work decides whether it is
  // sound.
  apply_batchnum(r);
  if (mtpdevice_has_comm_issues(r.mtp)) transport_set_failed(r.transport);
  run_queued_work(r);
  u32 flags = mtpdevice_poll(r.mtp);
  if ((flags & CAMERAUPDATEFLAG_Photo) && r.host.track_object) {
    // The updated objects are there for the host until trdevice_end_poll clears the updates.
    for (u64 i = 0; i < array_size(r.mtp.updated_objects); ++i)
      r.host.track_object(r.host.ctx, obj, *array_get(std::as_const(r.mtp.updated_objects), i));
  }
  return flags;
}

// Second half of a pass, after the results of trdevice_poll have been read. The answer lists are
// cleared even for a checked-out device; everything after that touches the PTP device and needs it
// back.
void trdevice_end_poll(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  array_clear(r.completed_tasks);
  array_clear(r.failed_tasks);
  if (!r.is_available) return;
  mtpdevice_clear_updates(r.mtp);
  if (mtpdevice_has_comm_issues(r.mtp)) transport_set_failed(r.transport);
  if (transport_is_broken(r.transport)) return;
  const trmtpops_t& ops = trmtpops_get();
  // A needed download comes before cleaning: the host is asked for a worker and the clean mark
  // stays for a later pass.
  if (ops.needs_download && ops.needs_download(r.mtp)) {
    zu_ASSERT(r.mtp.is_connected);
    if (r.host.request_download) r.host.request_download(r.host.ctx, obj);
    return;
  }
  // An available device on a sound transport has had its queue run by now, so an entry left here
  // would be one that nobody picked up.
  zu_ASSERT(array_is_empty(r.pending_downloads));
  // The mark is dropped only when cleaning reports success; otherwise the next pass that gets this
  // far tries again.
  if (r.clean_pending && ops.clean_objects && ops.clean_objects(r.mtp)) r.clean_pending = false;
}

// A saved object is answered at once, even on a broken transport. The object is looked at only
// while the device is available; otherwise the check waits until run_pending_downloads. The queue
// keeps the bare pointer, so the object has to live until then.
void trdevice_queue_download(trdevice_t& obj, mtpobject_t* object, u32 task_id) {
  trdevicerecord_t& r = record_of(obj);
  const trmtpops_t& ops = trmtpops_get();
  if (r.is_available && ops.object_is_saved && ops.object_is_saved(object)) {
    task_done(r, task_id, true);
    return;
  }
  array_append(r.pending_downloads, trdownload_t{task_id, object});
  run_queued_work(r);
}

void trdevice_disconnect(trdevice_t& obj, u32 task_id) {
  trdevicerecord_t& r = record_of(obj);
  // run_urgent_tasks does not read the state of a disconnect.
  array_append(r.urgent_tasks, trurgent_t{TRURGENT_Disconnect, task_id, 3});
  run_queued_work(r);
}

void trdevice_set_shutter_button(trdevice_t& obj, u32 task_id, u32 state) {
  trdevicerecord_t& r = record_of(obj);
  array_append(r.urgent_tasks, trurgent_t{TRURGENT_ShutterButton, task_id, state});
  run_queued_work(r);
}

// Only the latest number waits: 5 and then 6, both set while the device is checked out, deliver
// just 6. Setting 0 in that time withdraws a waiting number.
void trdevice_set_batchnum(trdevice_t& obj, u32 batchnum) {
  trdevicerecord_t& r = record_of(obj);
  r.batchnum = batchnum;
  if (r.is_available) apply_batchnum(r);
}

void trdevice_mark_clean(trdevice_t& obj) { record_of(obj).clean_pending = true; }

// While the device is checked out its metadata is left unread and the last known index stays in
// force.
void trdevice_refresh_trigger_index(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  if (!r.is_available) return;
  r.trigger_index = camerametadatarecord_get(r.mtp.camera.metadata).trigger_index;
}

// False means that no latch was requested: the device is checked out, the host offers no latch
// request, or the host refused.
bool trdevice_request_latch(trdevice_t& obj, s32 latch) {
  trdevicerecord_t& r = record_of(obj);
  if (!r.is_available || !r.host.request_latch) return false;
  return r.host.request_latch(r.host.ctx, obj, latch);
}

// Worker thread ---------------------------------------------------------------------

void trdevice_download(trdevice_t& obj) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(!r.is_available);
  const trmtpops_t& ops = trmtpops_get();
  mtpdevice_lend(r.mtp);
  // A device handed over with its transport broken came to be reopened: its
  // download thread waits out the camera's time-outs, not the camera thread.
  if (transport_is_broken(r.transport))
    reopen_transport(r);
  else if (ops.download)
    ops.download(r.mtp);
  mtpdevice_return(r.mtp);
}

void trdevice_latch_capture(trdevice_t& obj, s32 latch) {
  trdevicerecord_t& r = record_of(obj);
  zu_ASSERT(!r.is_available);
  const trmtpops_t& ops = trmtpops_get();
  mtpdevice_lend(r.mtp);
  if (ops.latch_capture) ops.latch_capture(r.mtp, latch);
  mtpdevice_return(r.mtp);
}

}  // namespace zu
