// The photo-object path of a device: a new object reported by the camera becomes
// a photo (or is discarded, or ignored as a folder or duplicate), joins its
// capture group, is queued for download by the storage mode, downloaded on a
// transport thread, saved and perhaps deleted from the card; and the relinking of
// photos found again on the card after a reconnect.
#include "zu/camera/camera_context.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_context.h"
#include "zu/core/core_filesys.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_object.h"

namespace zu {
namespace {

// Images up to 200 MiB come down into memory; larger ones straight to a file.
constexpr u64 MEMORY_DOWNLOAD_LIMIT = 0xC800001;
// Serves two purposes: as a request parameter it asks for all storages, and in the relink cache it
// marks a slot that holds no object yet.
constexpr u32 ALL = 0xFFFFFFFF;

// An unset or zero setting counts as one photo per capture. The callers rely on at least 1: the
// duplicate window would otherwise underflow.
u64 photos_per_capture(const mtpdevice_t& obj) {
  return obj.camera.photos_per_capture > 0 ? obj.camera.photos_per_capture : 1;
}

bool same_date(const datetime_t& a, const datetime_t& b) {
  return a.timestamp == b.timestamp && a.year == b.year && a.month == b.month && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.microsecond == b.microsecond;
}

void log_objectinfo(const mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory) {
  // Tested first so that the dump is not built when nobody will see it.
  if (!log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera)) return;
  string_t* text = string_push_temp();
  if (!text) return;
  string_printf(*text, "PTP object info (%s):", in_memory ? "memory" : "card");
  mtpobjectinfo_dump(info, *text, 0);
  mtpdevice_log(obj, LOGLEVEL_Info, "%s", string_cstr(*text));
  string_pop_temp();
}

// Lets the camera drop a photo from its memory that will not be downloaded. If the object could
// not be created, only the handle is known, so the hook is called directly.
void release_unqueued(mtpdevice_t& obj, const mtpobjectinfo_t& info, mtpobject_t* object) {
  if (object) {
    mtpdevice_release_object(obj, *object, false);
  } else if (obj.hooks.release_object) {
    obj.hooks.release_object(obj, info.handle, true, false);
  }
}

bool read_handles(mtpdevice_t& obj) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  // Asks for the objects of all storages, with no restriction to a format or a folder.
  const u32 params[3] = {ALL, 0, 0};
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_GetObjectHandles, params, 3)) return false;
  u64 cursor = 0;
  array_clear(obj.storage_handles);
  if (!mtpbuffer_read_auint32(*buf, cursor, obj.storage_handles)) return false;
  mtpdevice_log(obj, LOGLEVEL_Info, "existing objects on camera storage: %zu", size_t(array_size(obj.storage_handles)));
  return true;
}

}  // namespace

// The name a request gives a photo must stay inside the photo folder, as every
// name the naming code makes does.
bool mtpdevice_name_stays_in_folder(const string_t& computed_name) {
  // Runs the function that builds photo paths and keeps only its verdict; the name and path it
  // makes are thrown away. That way the check follows the same rules as the actual naming.
  cameracontext_t cc;
  string_t folder, name;
  string_init(folder);
  string_init(name);
  pathparts_t path;
  pathparts_init(path);
  if (cameracontext_init(cc)) cameracontext_download_path(cc, folder);
  const bool ok = photo_make_path(folder, computed_name, string_empty(), false, name, path);
  pathparts_free(path);
  string_free(name);
  string_free(folder);
  return ok;
}

u32 mtpdownload_handle(const mtpdownload_t& download) {
  if (!zu_ASSERT_TEXT(download.object != nullptr, "obj.object != nullptr")) return 0;
  return download.object->info.handle;
}

// Fills info, which the caller must have initialised and must free. The persistent id is asked for
// only when the object is on the card and its format supports that property. Failing to get it is
// not an error, as a photo can still be found by its file name. After a false return, info may be
// partly filled.
bool mtpdevice_read_objectinfo(mtpdevice_t& obj, u32 handle, bool in_memory, mtpobjectinfo_t& info) {
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !mtpdevice_read(obj, *buf, MTPOP_GetObjectInfo, &handle, 1)) return false;
  u64 cursor = 0;
  if (!mtpobjectinfo_parse(info, obj.protocol, handle, *buf, cursor)) return false;
  if (!in_memory && mtpdeviceinfo_supports_object_property(obj.deviceinfo, info.format,
                                                            MTPOBJPROP_PersistentUniqueObjectIdentifier)) {
    const u32 params[2] = {handle, MTPOBJPROP_PersistentUniqueObjectIdentifier};
    // The second answer replaces the first in the same buffer, so reading starts again from the
    // beginning.
    cursor = 0;
    if (mtpdevice_read(obj, *buf, MTPOP_GetObjectPropValue, params, 2)) mtpobjectinfo_parse_puoid(info, *buf, cursor);
  }
  return true;
}

// Takes a handle reported by the camera to its photo. The result says only whether the object info
// could be read, not whether a photo was made or queued.
bool mtpdevice_object_added(mtpdevice_t& obj, u32 handle, bool in_memory) {
  mtpobjectinfo_t info;
  mtpobjectinfo_init(info);
  const bool ok = mtpdevice_read_objectinfo(obj, handle, in_memory, info);
  if (!ok) {
    // Even an object that cannot be read has to be released, or it would go on occupying the
    // camera's memory.
    if (in_memory && obj.hooks.release_object) obj.hooks.release_object(obj, handle, true, false);
  } else if (obj.identify_pending) {
    mtpdevice_discard_object(obj, handle, in_memory);
  } else {
    mtpdevice_add_photo(obj, info, in_memory);
  }
  mtpobjectinfo_free(info);
  return ok;
}

// Decides what becomes of a new object. Folders and duplicates are dropped without a photo;
// anything else becomes a photo object and is queued according to where it lies and to the storage
// mode. The pending identification is tested here again because this function can be called
// without mtpdevice_object_added.
void mtpdevice_add_photo(mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory) {
  if (obj.identify_pending) {
    mtpdevice_discard_object(obj, info.handle, in_memory);
    return;
  }
  if (info.format == MTPFORMAT_Association) {
    mtpdevice_log(obj, LOGLEVEL_Info, "ignoring PTP object (folder): %s", string_cstr(info.filename));
    return;
  }
  if (mtpdevice_is_duplicate_object(obj, info, in_memory)) return;
  mtpobject_t* object = mtpdevice_add_object(obj, info, in_memory, false);
  bool queued = false;
  if (object) {
    if (in_memory) {
      // A photo in camera memory is queued in every storage mode, since it has no copy on a card
      // to fall back on. Task 0 marks a download that nobody requested.
      queued = mtpdevice_queue_download_ex(obj, object, 0, false);
    } else {
      // Card leaves the photo where it is, Disk downloads it and then deletes it from the card,
      // and Both and Unknown download it and keep the card's copy.
      switch (obj.storage) {
        case CAMERASTORAGE_Card: break;
        case CAMERASTORAGE_Disk: queued = mtpdevice_queue_download_ex(obj, object, 0, true); break;
        case CAMERASTORAGE_Both:
        case CAMERASTORAGE_Unknown: queued = mtpdevice_queue_download_ex(obj, object, 0, false); break;
        default: zu_ASSERT_TEXT(false, "false"); break;
      }
    }
  }
  // A photo on the card needs no such step: if it is not queued, it simply stays there.
  if (!queued && in_memory) release_unqueued(obj, info, object);
}

// Compares a card object with the latest ones only, by format, size, name and date, all of which
// must agree. Objects in camera memory are never taken for duplicates.
bool mtpdevice_is_duplicate_object(const mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory) {
  if (in_memory) return false;
  const u64 count = array_size(obj.objects);
  // The window reaches back almost two captures. With 4 photos per capture it is 7, so with 20
  // known objects those at 13 to 19 are compared. The test in the loop header keeps the
  // subtraction from wrapping when there are fewer objects than that.
  const u64 window = 2 * photos_per_capture(obj) - 1;
  for (u64 i = count > window ? count - window : 0; i < count; ++i) {
    const mtpobjectinfo_t& other = (*array_get(obj.objects, i))->info;
    if (other.format == info.format && other.num_bytes == info.num_bytes && string_eq(other.filename, info.filename) &&
        same_date(other.date_created, info.date_created)) {
      mtpdevice_log(obj, LOGLEVEL_Verbose, "ignoring duplcate PTP pbject: %s", string_cstr(info.filename));
      return true;
    }
  }
  return false;
}

// Creates the photo object, or reuses an existing one during a reshoot, and keeps count of the
// photos in the current capture group. A relinked photo never takes the place of a reshoot object
// and leaves the counters alone. Null is returned only if a new object could not be created or
// stored.
mtpobject_t* mtpdevice_add_object(mtpdevice_t& obj, const mtpobjectinfo_t& info, bool in_memory, bool relink) {
  log_objectinfo(obj, info, in_memory);
  const bool reshoot = !relink && obj.reshoot_object != nullptr;
  mtpobject_t* object = obj.reshoot_object;
  if (!reshoot) {
    object = mtpobject_create();
    if (!object) return nullptr;
    // The index must be the object's position in obj.objects, because the reshoot code below finds
    // the next photo of a group through it. That is why it is taken just before the append.
    object->owner_index = array_size(obj.objects);
    if (!array_append(obj.objects, object)) {
      mtpobject_destroy(object);
      return nullptr;
    }
  }
  array_append(obj.updated_objects, object);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Photo);
  mtpobject_init_from_info(*object, obj, info, in_memory, reshoot, relink);
  if (relink) return object;

  bool complete = false;
  // Only images count towards a group. With 4 photos per capture the counter goes 1, 2, 3, and the
  // fourth image sets it back to 0 and moves on to the next batch number. A reshoot replaces an
  // existing group, so the batch number stays.
  if (object->photo.is_image) {
    obj.photos_since_last_capture++;
    if (u64(obj.photos_since_last_capture) >= photos_per_capture(obj)) {
      obj.photos_since_last_capture = 0;
      if (!reshoot) obj.camera.batch_num++;
      complete = true;
    }
  }
  if (!reshoot || complete) return object;
  // The rest of the group replaces the objects that follow in place.
  const u64 index = object->owner_index + 1;
  if (!zu_ASSERT_TEXT(index < array_size(obj.objects), "index < array_size(obj.objects)")) return object;
  mtpobject_t* next = *array_get(obj.objects, index);
  // The counter has already advanced, so it names the place of the photo expected next: after the
  // first of 4 it is 1, and the following object must have capture index 1. If not, the reshoot
  // does not move on to it.
  if (!zu_ASSERT_TEXT(next->capture_index == u64(obj.photos_since_last_capture),
                      "next->capture_index == obj.photos_since_last_capture"))
    return object;
  obj.reshoot_object = next;
  return object;
}

// Gets rid of an object without making a photo of it: one in camera memory is released, one on the
// card is deleted. Without the matching hook nothing happens.
void mtpdevice_discard_object(mtpdevice_t& obj, u32 handle, bool in_memory) {
  if (in_memory) {
    if (obj.hooks.release_object) obj.hooks.release_object(obj, handle, true, false);
  } else if (obj.hooks.delete_object) {
    obj.hooks.delete_object(obj, handle, false);
  }
}

// For a download on request; the copy on the card is kept.
bool mtpdevice_queue_download(mtpdevice_t& obj, mtpobject_t* object, u32 task_id) {
  return mtpdevice_queue_download_ex(obj, object, task_id, false);
}

// Refuses an object that is not this device's, that no longer exists on the camera, or any object
// while disconnected. On false nothing was queued, and the caller still has to see to a photo in
// camera memory.
bool mtpdevice_queue_download_ex(mtpdevice_t& obj, mtpobject_t* object, u32 task_id, bool delete_after) {
  if (!mtpdevice_owns_object(obj, object)) return false;
  if (!obj.is_connected || !object->exists) return false;
  u64 at = array_size(obj.pending_downloads);
  // The new entry goes before the first card photo: in a queue of two memory photos followed by
  // two card photos it lands at position 2. Card photos go to the end.
  if (object->in_memory) {
    // Camera memory is scarce: its photos come down first, in arrival order.
    for (u64 i = 0; i < array_size(obj.pending_downloads); ++i) {
      if (!array_get(obj.pending_downloads, i)->object->in_memory) {
        at = i;
        break;
      }
    }
  }
  if (!array_insert(obj.pending_downloads, mtpdownload_t{task_id, object, delete_after}, at)) return false;
  // mtpdevice_download expects Busy, so the status has to change together with the queue.
  mtpdevice_set_status(obj, CAMERASTATUS_Busy);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PendingDownload);
  return true;
}

// Tells whether the next download may start now. An idle device can take any. Otherwise a single
// requested download anywhere in the queue holds all of them back, because a request runs as a
// task of its own; a queue without requests may go on.
bool mtpdevice_needs_download(const mtpdevice_t& obj) {
  if (array_is_empty(obj.pending_downloads)) return false;
  if (mtpdevice_is_idle(obj)) return true;
  for (u64 i = 0; i < array_size(obj.pending_downloads); ++i)
    if (array_get(obj.pending_downloads, i)->task_id != 0) return false;
  return true;
}

// Handles exactly one entry, the first, and removes it whether the download worked or not, so a
// failing photo cannot block those behind it. If entries remain, the update is raised again to ask
// for the next call.
void mtpdevice_download(mtpdevice_t& obj) {
  mtpdevice_check_thread(obj);
  if (array_is_empty(obj.pending_downloads)) return;
  zu_ASSERT_TEXT(obj.camera.status == CAMERASTATUS_Busy, "obj.camera.status == CAMERASTATUS_Busy");
  mtpdownload_t entry = *array_get(obj.pending_downloads, 0);
  if (!zu_ASSERT_TEXT(entry.object != nullptr, "download.object != nullptr")) {
    array_remove(obj.pending_downloads, 0);
    return;
  }
  if (entry.task_id != 0) {
    // If the task cannot begin, the photo is not downloaded, but it must still be released.
    if (mtpdevice_begin_task(obj, entry.task_id, string_empty()))
      mtpdevice_end_task(obj, mtpdevice_download_object(obj, entry));
    else
      mtpdevice_release_object(obj, *entry.object, false);
  } else {
    mtpdevice_download_object(obj, entry);
  }
  array_append(obj.updated_objects, entry.object);
  array_remove(obj.pending_downloads, 0);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Photo);
  if (array_not_empty(obj.pending_downloads))
    mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_PendingDownload);
  else if (!obj.task_pending)
    mtpdevice_set_status(obj, CAMERASTATUS_Ready);
  timer_stop(obj.poll_timer);
}

// Transfers one photo, releases it on the camera, saves it and counts the outcome. The result is
// true only when the photo is on disk.
bool mtpdevice_download_object(mtpdevice_t& obj, mtpdownload_t& download) {
  if (!zu_ASSERT_TEXT(download.object != nullptr, "download.object != nullptr")) return false;
  mtpobject_t& object = *download.object;
  zu_ASSERT_TEXT(object.exists, "download.object->exists");
  zu_ASSERT_TEXT(object.is_acknowledged == false, "download.object->is_acknowledged == false");
  if (object.is_saved) {
    // A saved photo whose file is still there counts as success without a second transfer. If the
    // file has gone, the flag is taken back and the photo is downloaded again.
    if (filesys_exists_str(object.photo.file_path.path)) {
      mtpdevice_log(obj, LOGLEVEL_Warning, "photo already downloaded: %s", string_cstr(object.photo.file_path.path));
      return true;
    }
    object.is_saved = false;
  }
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  const mtphooks_t& h = obj.hooks;
  // Memory is used when there is no hook for files, when the photo lies in camera memory, or when
  // it is an image below the limit. The limit is one byte above 200 MiB, so an image of exactly
  // 209715200 bytes still goes to memory.
  const bool to_memory = !h.download_object_to_file || object.in_memory ||
                         (object.photo.is_image && object.photo.file_size < MEMORY_DOWNLOAD_LIMIT);
  bool ok;
  if (to_memory)
    ok = buf && h.download_object && h.download_object(obj, object, *buf);
  else
    ok = h.download_object_to_file(obj, object);
  mtpdevice_release_object(obj, object, ok);
  // A download straight to a file saves it itself; a short file is never saved.
  if (ok) ok = to_memory ? mtpobject_save(object, obj, *buf) : object.is_saved;

  camera_t& c = obj.camera;
  if (ok) {
    c.num_downloads_complete++;
    // Deleting comes only after the save has succeeded, so a failed transfer or save leaves the
    // card's copy in place.
    if (download.delete_after) mtpdevice_delete_photo(obj, &object);
  } else {
    c.num_downloads_failed++;
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to download: %s", string_cstr(object.photo.computed_name));
    mtpobject_restore_replaced(object);
  }
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Status);
  return ok;
}

// Empties the queue without transferring anything. A requested download is begun and ended at once
// as failed, so that its requester gets an answer, and every photo is released and reported as
// updated.
void mtpdevice_cancel_downloads(mtpdevice_t& obj) {
  for (u64 i = 0; i < array_size(obj.pending_downloads); ++i) {
    const mtpdownload_t d = *array_get(obj.pending_downloads, i);
    if (!zu_ASSERT_TEXT(d.object != nullptr, "download.object != nullptr")) continue;
    if (d.task_id != 0 && mtpdevice_begin_task(obj, d.task_id, string_empty())) mtpdevice_end_task(obj, false);
    mtpdevice_release_object(obj, *d.object, false);
    array_append(obj.updated_objects, d.object);
    mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Photo);
  }
  array_clear(obj.pending_downloads);
  // Only Busy goes back to Ready; a status such as Lost, set before the call, must not be
  // overwritten.
  if (obj.camera.status == CAMERASTATUS_Busy && !obj.task_pending) mtpdevice_set_status(obj, CAMERASTATUS_Ready);
}

// A photo already gone counts as deleted, so repeating the call does no harm. For one on the card
// the device must be idle and the vendor must offer a hook for it; otherwise the photo is left
// unchanged.
bool mtpdevice_delete_photo(mtpdevice_t& obj, mtpobject_t* object) {
  if (!mtpdevice_owns_object(obj, object)) return false;
  if (!object->exists) return true;
  if (object->in_memory) {
    mtpdevice_release_object(obj, *object, false);  // how a camera drops a photo it holds
    return true;
  }
  if (!mtpdevice_is_idle(obj) || !obj.hooks.remove_photo || !obj.hooks.remove_photo(obj, *object)) return false;
  // From here on the photo can no longer be queued for download.
  object->exists = false;
  // A photo already saved keeps its location, since its file on disk remains.
  if (!object->is_saved) object->photo.location = PHOTOLOCATION_Deleted;
  const bool ok = array_append(obj.updated_objects, object);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_Photo);
  return ok;
}

// Forgets all photos, only while the device is idle. The reshoot object and the download queue
// point into this list, so both must be empty beforehand; updated_objects does too and is cleared
// along with it.
bool mtpdevice_clean_objects(mtpdevice_t& obj) {
  if (!mtpdevice_is_idle(obj)) return false;
  zu_ASSERT_TEXT(obj.reshoot_object == nullptr, "obj.reshoot_object == nullptr");
  zu_ASSERT_TEXT(array_is_empty(obj.pending_downloads), "array_is_empty(obj.pending_downloads)");
  for (u64 i = 0; i < array_size(obj.objects); ++i) mtpobject_destroy(*array_get(obj.objects, i));
  array_clear(obj.objects);
  array_clear(obj.updated_objects);
  return true;
}

// Finds a photo known from earlier on the card and gives its new object the old key, names and
// numbers. The handles and object infos are cached between calls, so relinking many photos reads
// each readable object just once. The first object that matches is taken.
bool mtpdevice_relink_photo(mtpdevice_t& obj, const string_t& photo_key, const string_t& camera_path,
                            const string_t& persistent_id, u32, const string_t& computed_name,
                            const string_t& session_name, u32 session_num, u32 batch_num, u32 sequence_num) {
  if (!mtpdevice_is_idle(obj)) return false;
  // The name comes from the request, so it is checked before the camera is asked for anything.
  if (string_not_empty(computed_name) && !mtpdevice_name_stays_in_folder(computed_name)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to relink camera object: %s", string_cstr(camera_path));
    return false;
  }
  // If this fails, the list stays empty, the loop finds nothing, and the failure is logged at the
  // end.
  if (array_is_empty(obj.storage_handles)) read_handles(obj);
  for (u64 i = 0; i < array_size(obj.storage_handles); ++i) {
    const u32 handle = *array_get(obj.storage_handles, i);
    // The infos lie at the same index as their handles, so the array grows until slot i exists.
    // The append hands the slot over; it is freed here only if that fails.
    while (array_size(obj.storage_objectinfos) <= i) {
      mtpobjectinfo_t slot;
      mtpobjectinfo_init(slot);
      slot.handle = ALL;  // holds no object yet
      if (!array_append(obj.storage_objectinfos, slot)) {
        mtpobjectinfo_free(slot);
        return false;
      }
    }
    mtpobjectinfo_t& info = *array_get(obj.storage_objectinfos, i);
    // A slot with the right handle was read by an earlier call and is used as it is.
    if (info.handle != handle) {
      info.handle = ALL;
      if (!mtpdevice_read_objectinfo(obj, handle, false, info)) {
        // Parsing may have stored the handle before it failed. Marking the slot again makes the
        // next call read it anew instead of using incomplete data.
        info.handle = ALL;
        continue;
      }
    }
    if (info.format == MTPFORMAT_Association) continue;
    // Either match is enough. The tests for empty strings keep a missing id or path from matching
    // objects that lack one as well.
    const bool by_id = string_not_empty(persistent_id) && string_eq(persistent_id, info.persistent_id);
    const bool by_name = string_not_empty(camera_path) && string_eq(camera_path, info.filename);
    if (!by_id && !by_name) continue;
    mtpobject_t* object = mtpdevice_add_object(obj, info, false, true);
    if (!object) break;
    photo_t& p = object->photo;
    // The object was just filled from the camera's info; these stored values then replace what it
    // was given as a new photo.
    string_set(p.key, photo_key);
    string_set(p.computed_name, computed_name);
    string_set(p.session_name, session_name);
    p.session_num = session_num;
    p.batch_num = batch_num;
    p.sequence_num = sequence_num;
    mtpdevice_log(obj, LOGLEVEL_Info, "relinked camera object: %s", string_cstr(camera_path));
    return true;
  }
  mtpdevice_log(obj, LOGLEVEL_Error, "failed to relink camera object: %s", string_cstr(camera_path));
  return false;
}

}  // namespace zu
