// Photo records on disk: one JSON file per photo, holding the photo as the
// PhotoUpdated event a grid would receive, so that an earlier run's photo list can
// be brought back. The restore reads the files a slice of about 20 ms per tick.
#include "grid_private.h"
#include "zu/core/core_file.h"
#include "zu/core/core_msgjson.h"

namespace zu {

namespace {

constexpr s64 GRID_RestoreSliceMs = 20;

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in hexadecimal digits: the only keys that
// name a record file, so a key from a peer never becomes a path.
bool key_is_uuid(const string_t& key) {
  if (string_length(key) != 36) return false;
  const char* s = string_cstr(key);
  for (u32 i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = s[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

bool write_record(grid_t& grid, gridphoto_t* photo, msgwriter_t& w, msg_t** out) {
  if (!msgwriter_push(w, GRIDMSG_PhotoUpdated, MSGDATATYPE_Object)) return false;
  bool ok = photo_write(photo->photo, w);
  if (ok && photo->node && string_not_empty(photo->node->key))
    ok = msgwriter_add_str(w, GRIDFIELD_NodeKey, photo->node->key);
  return ok ? grid_finish_msg(grid, w, MSGTYPE_Event, out) : (msgwriter_pop(w, out), false);
}

// A record of a photo saved on this computer whose file is gone would bring the
// photo back as if it were still there.
bool file_is_gone(grid_t& grid, const msgdata_t* root) {
  grid_text_t location, node, file;
  if (!msgdata_get_str(root, nullptr, CAMERAFIELD_PhotoLocation, location) ||
      photolocation_from_name(location) != PHOTOLOCATION_LocalDisk)
    return false;
  // A photo held by a known other node lies there; any other is linked to this one.
  if (msgdata_get_str(root, nullptr, GRIDFIELD_NodeKey, node)) {
    gridnode_t* holder = grid_find_node(grid, node, false);
    if (holder && holder != grid.local_node) return false;
  }
  return !msgdata_get_str(root, nullptr, CAMERAFIELD_PhotoFilename, file) || !filesys_exists_str(file);
}

}  // namespace

void grid_persist_photo(grid_t& grid, gridphoto_t* photo) {
  if (!photo || photo->photo.location == PHOTOLOCATION_Deleted) return;
  if (!key_is_uuid(photo->photo.key)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "not persisting photo with unexpected key: %s",
               log_quote(logquote_t(), photo->photo.key));
    return;
  }
  if (path_is_empty(photo->record_path) && path_not_empty(grid.photo_folder)) {
    grid_text_t name;
    string_printf(name, "%s.json", string_cstr(photo->photo.key));
    path_join(photo->record_path, grid.photo_folder, name);
  }
  if (path_is_empty(photo->record_path)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to persist photo object");
    return;
  }
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  msg_t* msg = nullptr;
  // The message lives in the writer until it is unlocked.
  bool ok = write_record(grid, photo, w, &msg);
  if (ok) {
    jsonwriter_t j;
    jsonwriter_init(j);
    jsonwriter_lock(j);
    const string_t& text = jsonwriter_write_msg(j, msg, true);
    ok = string_not_empty(text) && filesys_save_text_str(photo->record_path.path, text, FILEFLAG_CreateDir);
    jsonwriter_unlock(j);
    jsonwriter_free(j);
  }
  msgwriter_unlock(w);
  msgwriter_free(w);
  if (ok)
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "photo persisted: %s", string_cstr(photo->record_path.path));
  else
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to persist photo object");
}

void grid_photo_restore_all(grid_t& grid) {
  grid.restore_cursor = 0;
  stringarray_clear(grid.restore_list);
  if (filesys_list(grid.photo_folder, true, grid.restore_list)) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "scheduling restore of %zu photos",
               size_t(stringarray_size(grid.restore_list)));
    return;
  }
  filesys_delete(grid.photo_folder);
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_Camera, "no photo objects to restore");
}

void grid_restore_photo_file(grid_t& grid, msgwriter_t& w, const string_t& path) {
  grid_text_t text;
  s64 timestamp = 0;
  if (!filesys_load_text_str(path, text, timestamp)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "unable to load photo object: %s", string_cstr(path));
    return;
  }
  jsondoc_t doc;
  jsondoc_init(doc);
  msg_t* msg = nullptr;
  if (jsondoc_parse(doc, text)) {
    msgwriter_lock(w);
    msg = msgwriter_from_json(w, doc);
    if (!msg) msgwriter_unlock(w);
  }
  jsondoc_free(doc);
  if (!msg) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "unable to read photo object: %s", string_cstr(path));
    return;
  }
  const msgdata_t* root = msg_data(msg);
  grid_text_t key;
  if (root && msgdata_type(root) == MSGDATATYPE_Object && msgdata_get_str(root, nullptr, CAMERAFIELD_PhotoKey, key)) {
    if (grid_find_photo(grid, key, false)) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo already restored: %s", string_cstr(path));
    } else if (file_is_gone(grid, root)) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo file no longer exists, not restored: %s",
                 string_cstr(path));
    } else if (gridphoto_t* photo = grid_find_photo(grid, key, true)) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "restoring photo: %s", string_cstr(path));
      path_set(photo->record_path, path);
      grid_update_photo(grid, photo, grid.local_node, root);
      if (photo->photo.location == PHOTOLOCATION_Camera && photo->camera && gridphoto_node_is_local(photo))
        grid_task_relink_photo(grid, photo);
    }
  }
  msgwriter_unlock(w);
}

void grid_photo_restore_tick(grid_t& grid) {
  u64 total = stringarray_size(grid.restore_list);
  if (total == 0) return;
  timer_t slice;
  timer_init(slice);
  timer_start(slice, GRID_RestoreSliceMs, TIMEUNIT_Milliseconds);
  msgwriter_t w;
  msgwriter_init(w);
  // One file at least, then more while the slice lasts.
  do {
    grid_restore_photo_file(grid, w, stringarray_get(grid.restore_list, grid.restore_cursor));
    grid.restore_cursor++;
  } while (grid.restore_cursor < total && timer_update(slice));
  msgwriter_free(w);
  if (grid.restore_cursor < total) return;
  stringarray_clear(grid.restore_list);
  grid.restore_cursor = 0;
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo restore completed");
}

}  // namespace zu
