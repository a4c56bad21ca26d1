// Detection and tracking: the camera thread lists what is attached, keeps a device
// per camera key, retires the ones that went away and keeps the photo objects of
// the tracked cameras.
#include "zu/core/core_log.h"
#include "zu/transport/transport_manager.h"

#include "transport_manager_tables.h"

namespace zu {

namespace {

// Only TRACK_OpenFailed leads to another try. TRACK_Refused means the device opened but the table
// did not take it.
enum trackresult_t { TRACK_Tracked, TRACK_OpenFailed, TRACK_Refused };

const char* kind_name(u32 kind) {
  switch (kind) {
    case TRANSPORTTYPE_USB: return "USB";
    case TRANSPORTTYPE_WPD: return "WPD";
    case TRANSPORTTYPE_Test: return "Test";
    default: return "Unknown";
  }
}

void append_id_line(string_t& text, const char* label, const transportid_t& id) {
  string_appendf(text, "\n%s%s port=%d id=%s", label, kind_name(id.kind), id.port, string_cstr(id.id));
}

// On success the list owns the strings of the copy, which is why they are freed here only when the
// append fails.
bool ids_append_copy(array_t<transportid_t>& list, const transportid_t& id) {
  transportid_t copy;
  transportid_init(copy);
  transportid_set(copy, id);
  if (array_append(list, copy)) return true;
  transportid_free(copy);
  return false;
}

void ids_clear(array_t<transportid_t>& list) {
  for (u64 i = 0; i < array_size(list); ++i) transportid_free(*array_get(list, i));
  array_clear(list);
}

bool ids_find(const array_t<transportid_t>& list, const transportid_t& id, u64& index) {
  for (u64 i = 0; i < array_size(list); ++i)
    if (transportid_eq(*array_get(list, i), id)) {
      index = i;
      return true;
    }
  return false;
}

void ids_remove(array_t<transportid_t>& list, u64 index) {
  transportid_free(*array_get(list, index));
  array_remove(list, index);
}

// Opens the device and files it under its camera key, which is known only once the device is open.
// On success the table's reference is the one that stays; on failure nothing is kept, so the
// caller may simply call again with the same id.
trackresult_t track(trmanager_t& obj, const transportid_t& id) {
  trdevice_t device;
  trdevice_init(device);
  trdevicehost_t host = trmanager_host(obj);
  if (!trdevice_open(device, id, host)) {
    // A failed open can still leave a valid device behind, which has to be closed and flushed
    // before its reference is dropped.
    if (trdevice_is_valid(device)) {
      trdevice_close(device);
      trdevice_flush(device);
    }
    trdevice_release(device);
    return TRACK_OpenFailed;
  }
  trdeviceentry_t entry{};
  string_init(entry.key);
  string_set(entry.key, trdevice_key(device));
  trdevice_init(entry.device);
  trdevice_set(entry.device, device);
  trdeviceentry_t* slot = nullptr;
  if (hashtable_insert(obj.devices, entry, slot)) {
    trdevice_release(device);  // the table holds its own reference
    return TRACK_Tracked;
  }
  // The same camera through another id, or no room.
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to track camera: %s", string_cstr(id.id));
  // The entry's key and reference were never taken over by the table, so they are given back here,
  // along with the device opened above.
  string_free(entry.key);
  trdevice_release(entry.device);
  trdevice_close(device);
  trdevice_flush(device);
  trdevice_release(device);
  return TRACK_Refused;
}

// Called at the start of both tracking and untracking, so an id has at most one retry waiting and
// a vanished device is not tried again.
void retry_forget(trmanager_t& obj, const transportid_t& id) {
  for (u64 i = 0; i < array_size(obj.retries); ++i) {
    trretry_t& r = *array_get(obj.retries, i);
    if (!transportid_eq(r.id, id)) continue;
    transportid_free(r.id);
    array_remove(obj.retries, i);
    return;
  }
}

void retry_schedule(trmanager_t& obj, const transportid_t& id) {
  trretry_t r{};
  transportid_init(r.id);
  transportid_set(r.id, id);
  r.delay_ms = TRMANAGER_RetryFirstMs;
  timer_init(r.timer);
  timer_start(r.timer, r.delay_ms, TIMEUNIT_Milliseconds);
  if (!array_append(obj.retries, r)) transportid_free(r.id);
}

// Devices that failed to open are tried again when their wait is over; each
// failure doubles the wait.
void retry_due(trmanager_t& obj) {
  for (u64 i = 0; i < array_size(obj.retries);) {
    trretry_t& r = *array_get(obj.retries, i);
    // A true result means the wait is still running, so the entry is left for a later update.
    if (timer_update(r.timer)) {
      ++i;
      continue;
    }
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "retrying to open device: %s", string_cstr(r.id.id));
    if (track(obj, r.id) == TRACK_OpenFailed) {
      // Doubles the wait up to the cap. If the first wait were 500 ms and the cap 3000 ms, the
      // waits would run 500, 1000, 2000, 3000 and then stay at 3000.
      r.delay_ms = r.delay_ms * 2 > TRMANAGER_RetryMostMs ? TRMANAGER_RetryMostMs : r.delay_ms * 2;
      timer_start(r.timer, r.delay_ms, TIMEUNIT_Milliseconds);
      ++i;
      continue;
    }
    // Reached for a tracked and for a refused device alike. The index stays put, because the next
    // entry moves into this place.
    transportid_free(r.id);
    array_remove(obj.retries, i);
  }
}

// Takes the first available device queued for a disconnect and retires it.
void process_pending_disconnect(trmanager_t& obj) {
  for (u64 i = 0; i < array_size(obj.pending_disconnect); ++i) {
    trdevice_t device = *array_get(obj.pending_disconnect, i);
    // A worker may still be using this device, so it stays queued and the next one is looked at.
    if (!trdevice_is_available(device)) continue;
    array_remove(obj.pending_disconnect, i);  // its reference moves with it
    // Its photo objects are orphaned while the device is still open, before the close below.
    trmanager_untrack_objects(obj, device);
    trdevice_close(device);
    if (!array_append(obj.lost_devices, device)) trdevice_release(device);
    // One device is retired per call, so several unplugged together are spread over as many
    // updates.
    return;
  }
}

// Lists every driver on its own, so a driver whose listing fails can keep the
// devices it listed before. Returns the kinds whose listing failed as bits.
u32 list_drivers(trmanager_t& obj, array_t<transportid_t>& listed) {
  u32 failed = 0;
  for (u32 kind = 0; kind < TRANSPORTTYPE_Unknown; ++kind) {
    trdriver_t& d = obj.drivers.drivers[kind];
    // Each failed kind sets its own bit: kinds 0 and 2 failing give 1 + 4 = 5. Drivers that cannot
    // list are not counted as failed.
    if (d.ops && d.ops->list && !d.ops->list(d.state, listed)) failed |= 1u << kind;
  }
  return failed;
}

}  // namespace

// The callbacks capture nothing and get the manager back through the context pointer, so a device
// holding this host must not outlive the manager.
trdevicehost_t trmanager_host(trmanager_t& obj) {
  return trdevicehost_t{
      &obj, &obj.latches,
      [](void* ctx, trdevice_t& device, mtpobject_t* object) {
        trmanager_track_object(*static_cast<trmanager_t*>(ctx), device, object);
      },
      [](void* ctx, trdevice_t& device) { trmanager_request_download(*static_cast<trmanager_t*>(ctx), device); },
      [](void* ctx, trdevice_t& device, s32 latch) {
        return trmanager_request_latch(*static_cast<trmanager_t*>(ctx), device, latch);
      }};
}

// One turn of the camera thread: poll drivers and idle devices, detect if something changed,
// reopen what is due, then retire at most one device. The poll bits are also handed to the caller.
u32 trmanager_update(trmanager_t& obj) {
  u32 bits = trdrivers_poll(obj.drivers);
  trtable_each(obj.devices, [&bits](trdeviceentry_t& e) {
    // A device that is not available is in use elsewhere, so its transport is not polled from
    // here.
    if (trdevice_is_available(e.device)) bits |= transport_poll(trdevice_transport(e.device));
  });
  if (bits & (TRANSPORTPOLL_Arrived | TRANSPORTPOLL_Removed | TRANSPORTPOLL_Broken)) obj.detect_pending = true;
  // The pending flag survives while the timer runs, so a burst of arrivals and removals ends in
  // one detection once the interval is over, and no event is dropped.
  if (obj.detect_pending && !timer_update(obj.detect_timer)) {
    trmanager_detect_devices(obj);
    timer_start(obj.detect_timer, TRMANAGER_DetectIntervalMs, TIMEUNIT_Milliseconds);
  }
  retry_due(obj);
  process_pending_disconnect(obj);
  return bits;
}

// Compares the new listing with the previous one. If A and B were known and B and C are listed
// now, A ends up stale, C fresh, and B is left untouched. Returns false if the listing of some
// driver failed, though the changes found are still applied.
bool trmanager_detect_devices(trmanager_t& obj) {
  obj.detect_pending = false;
  timer_stop(obj.detect_timer);
  array_t<transportid_t> stale, listed, fresh;
  array_init(stale);
  array_init(listed);
  array_init(fresh);
  // The old list starts out as stale and loses each id that is listed again; what remains has gone
  // away.
  std::swap(stale, obj.device_ids);
  u32 failed = list_drivers(obj, listed);
  for (u64 i = 0; i < array_size(listed); ++i) {
    const transportid_t& id = *array_get(listed, i);
    u64 index = 0;
    if (ids_find(stale, id, index))
      ids_remove(stale, index);
    else
      ids_append_copy(fresh, id);
  }
  // A driver whose listing failed keeps what it listed before: one failed
  // enumeration must not disconnect its cameras.
  for (u64 i = 0; i < array_size(stale);) {
    const transportid_t& id = *array_get(stale, i);
    // The range test comes first, because it keeps the shift within the kinds that list_drivers
    // can report.
    if (id.kind < TRANSPORTTYPE_Unknown && (failed & (1u << id.kind))) {
      // Copied before the removal, since id refers to the entry that ids_remove frees.
      ids_append_copy(listed, id);
      ids_remove(stale, i);
    } else {
      ++i;
    }
  }
  if (failed)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "device listing failed: keeping the devices listed before");
  string_t text;
  string_init(text);
  string_printf(text, "detected devices: %u new, %u stale", u32(array_size(fresh)), u32(array_size(stale)));
  for (u64 i = 0; i < array_size(stale); ++i) append_id_line(text, "stale: ", *array_get(stale, i));
  for (u64 i = 0; i < array_size(fresh); ++i) append_id_line(text, "new:   ", *array_get(fresh, i));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "%s", string_cstr(text));
  string_printf(text, "detected devices: %u total", u32(array_size(listed)));
  for (u64 i = 0; i < array_size(listed); ++i) append_id_line(text, "", *array_get(listed, i));
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "%s", string_cstr(text));
  string_free(text);

  // Stale devices leave the table before fresh ones enter. A camera that came back under another
  // id has the same key, and would be refused while its old entry was still there.
  for (u64 i = 0; i < array_size(stale); ++i) trmanager_untrack_device(obj, *array_get(stale, i));
  for (u64 i = 0; i < array_size(fresh); ++i) trmanager_track_device(obj, *array_get(fresh, i));
  ids_clear(obj.device_ids);
  // The new list includes the ids kept for failed drivers, so the next detection compares against
  // them as well.
  for (u64 i = 0; i < array_size(listed); ++i) ids_append_copy(obj.device_ids, *array_get(listed, i));

  // A listed device can still have a dead transport. Those that hung or failed are asked to
  // reopen, but only while no one else is using them.
  trtable_each(obj.devices, [&obj](trdeviceentry_t& e) {
    if (!trdevice_is_available(e.device)) return;
    const transport_t& t = trdevice_transport(e.device);
    if (transport_has_hung(t) || transport_has_failed(t)) trmanager_request_reopen(obj, e.device);
  });
  ids_clear(stale);
  ids_clear(listed);
  ids_clear(fresh);
  array_free(stale);
  array_free(listed);
  array_free(fresh);
  return failed == 0;
}

void trmanager_track_device(trmanager_t& obj, const transportid_t& id) {
  // Dropping an earlier retry first keeps the schedule below from adding a second entry for the
  // same id, and starts the wait from its shortest again.
  retry_forget(obj, id);
  // A device that failed to open is tried again later instead of waiting to
  // vanish from a listing first.
  if (track(obj, id) == TRACK_OpenFailed) retry_schedule(obj, id);
}

// Takes the device out of the table and queues it for process_pending_disconnect, because a worker
// may still hold it and it cannot be closed yet. The table is keyed by camera key, not by
// transport id, so the buckets are searched one by one.
void trmanager_untrack_device(trmanager_t& obj, const transportid_t& id) {
  retry_forget(obj, id);
  for (u64 b = 0; b < array_size(obj.devices.buckets); ++b) {
    array_t<trdeviceentry_t>& bucket = *array_get(obj.devices.buckets, b);
    for (u64 i = 0; i < array_size(bucket); ++i) {
      trdeviceentry_t entry = *array_get(bucket, i);
      if (!transportid_eq(trdevice_transport_id(entry.device), id)) continue;
      // Marked at once, while the close may have to wait until the device is available again.
      trdevice_set_lost(entry.device);
      array_remove(bucket, i);
      // The entry is taken straight out of its bucket, past the table's own functions, so the
      // count must be lowered by hand.
      obj.devices.size--;
      string_free(entry.key);
      // The table's reference moves to the queue, and is dropped only if the queue cannot take it.
      if (!array_append(obj.pending_disconnect, entry.device)) trdevice_release(entry.device);
      return;
    }
  }
}

void trmanager_track_object(trmanager_t& obj, trdevice_t& device, mtpobject_t* object) {
  const trmtpops_t& ops = trmtpops_get();
  const string_t* key = ops.object_key ? ops.object_key(object) : nullptr;
  if (!key) return;
  trobjectentry_t* found = nullptr;
  // An object whose key is already stored keeps its first entry, so reporting it twice is
  // harmless.
  if (hashtable_find(obj.objects, *key, found)) return;
  trobjectentry_t entry{};
  trobject_init(entry.object);
  // The key has not been set up yet, so a failed create leaves nothing here to free.
  if (!trobject_create(entry.object, device, object)) return;
  string_init(entry.key);
  string_set(entry.key, *key);
  if (!hashtable_insert(obj.objects, entry, found)) {
    string_free(entry.key);
    trobject_release(entry.object);
  }
}

void trmanager_retake_object_key(trmanager_t& obj, mtpobject_t* object) {
  const trmtpops_t& ops = trmtpops_get();
  const string_t* key = ops.object_key ? ops.object_key(object) : nullptr;
  trobjectentry_t* found = nullptr;
  // The lookup matched, so both strings have the same text. What is compared is the memory behind
  // them: the stored key is set again only if the object's key now lives in another block.
  if (key && hashtable_find(obj.objects, *key, found) && found->key.buffer.mem != key->buffer.mem)
    string_set(found->key, *key);
}

// Removes the photo objects that belong to this device, matched by its record and not by camera
// key, so a newer device for the same camera keeps its own.
void trmanager_untrack_objects(trmanager_t& obj, trdevice_t& device) {
  for (u64 b = 0; b < array_size(obj.objects.buckets); ++b) {
    array_t<trobjectentry_t>& bucket = *array_get(obj.objects.buckets, b);
    for (u64 i = 0; i < array_size(bucket);) {
      trobjectentry_t entry = *array_get(bucket, i);
      if (trobject_device(entry.object).record != device.record) {
        ++i;
        continue;
      }
      // The next entry slides into this place, so the index moves on only when an entry is kept.
      array_remove(bucket, i);
      obj.objects.size--;
      // Orphaned before the release, because other holders may keep the object alive after the
      // store has let go of it.
      trobject_orphan(entry.object);
      trobject_release(entry.object);
      string_free(entry.key);
    }
  }
}

void trmanager_clean_objects(trmanager_t& obj) {
  if (hashtable_size(obj.objects) > 0)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cleaning %zu photo objects from store",
               size_t(hashtable_size(obj.objects)));
  trtable_drain(obj.objects, [](trobjectentry_t& e) {
    trobject_release(e.object);
    string_free(e.key);
  });
  trtable_each(obj.devices, [](trdeviceentry_t& e) { trdevice_mark_clean(e.device); });
}

// On success out holds a reference of its own, which the caller has to release; on a miss it is
// left as it was. It must be initialised beforehand.
bool trmanager_find_device(trmanager_t& obj, const string_t& key, trdevice_t& out) {
  trdeviceentry_t* entry = nullptr;
  if (!hashtable_find(obj.devices, key, entry)) return false;
  trdevice_set(out, entry->device);
  return true;
}

bool trmanager_find_object(trmanager_t& obj, const string_t& key, trobject_t& out) {
  trobjectentry_t* entry = nullptr;
  if (!hashtable_find(obj.objects, key, entry)) return false;
  trobject_set(out, entry->object);
  return true;
}

// Gives up the manager's references only; a device that someone else still holds lives on until
// that holder releases it.
void trmanager_clear_lost_devices(trmanager_t& obj) {
  for (u64 i = 0; i < array_size(obj.lost_devices); ++i) trdevice_release(*array_get(obj.lost_devices, i));
  array_clear(obj.lost_devices);
}

}  // namespace zu
