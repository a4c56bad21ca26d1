// Photo commands as grid messages: renaming, downloading, reshooting, deleting and
// relinking photos. The action on the commanding node and the handler on a
// receiving node run the same task; the send rules keep the second run local.
#include "grid_private.h"
#include "zu/camera/camera_photofile.h"

namespace zu {

namespace {

const string_t& single_name() {
  static const string_t single = ZU_STR("Single");
  return single;
}

// Writes the selection fields directly, in the shape that photoselectionreader_t reads back as
// mode Single, so callers need no photoselection_t of their own.
bool write_single(msgwriter_t& w, const gridphoto_t* photo) {
  return msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, single_name()) &&
         msgwriter_add_str(w, CAMERAFIELD_PhotoKey, photo->photo.key);
}

// False when the name is refused.
bool rename_task(grid_t& grid, gridphoto_t* photo, const string_t& name) {
  // The check comes before the first change, so a refused name leaves the record, the disk and the
  // other nodes as they were. An empty name is let through.
  if (string_not_empty(name) && !photo_name_is_safe(name)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "refusing photo name outside the photo folder: %s",
               log_quote(logquote_t(), name));
    return false;
  }
  photo_t& p = photo->photo;
  string_set(p.computed_name, name);
  // Only a node that holds the saved file renames it on disk; anywhere else just the computed name
  // changes.
  if (photo->saved && gridphoto_node_is_local(photo) && string_not_empty(p.file_path.path)) {
    grid_text_t file_name;
    pathparts_t path;
    pathparts_init(path);
    // The results land in locals, so when the rename fails, name and file_path go on naming the
    // old file.
    if (photo_rename(grid.options.camera.download_path, name, p.extension, true, p.file_path.path, file_name, path)) {
      string_set(p.name, file_name);
      pathparts_copy(p.file_path, path);
    }
    pathparts_free(path);
  }
  grid_request(
      grid, GRIDMSG_RenamePhoto,
      [&](msgwriter_t& w) {
        return write_single(w, photo) && msgwriter_add_str(w, CAMERAFIELD_PhotoComputedName, name);
      },
      [&](msg_t* m) { grid_send_to_all(grid, m); });
  grid_photo_changed(grid, photo, true);
  // True says that the name was accepted, not that a file was renamed or a node was reached.
  return true;
}

// False when the request went to no node.
bool by_photos_task(grid_t& grid, u16 msg_id, const photoselection_t& sel) {
  // Stays false when grid_request builds nothing, because the route lambda is then never called.
  bool sent = false;
  grid_request(
      grid, msg_id, [&](msgwriter_t& w) { return photoselection_write(grid, w, sel); },
      [&](msg_t* m) { sent = grid_send_by_photos(grid, sel, m); });
  return sent;
}

// Sends the deletion to all nodes, even for a Single selection, and then carries it out on this
// node's own records whether or not a request could be built.
void delete_task(grid_t& grid, const photoselection_t& sel, bool delete_files) {
  if (delete_files) grid.disk_space_dirty = true;
  // The loop at the end walks this separate array, so changes that the deletes make to the grid's
  // list or selection cannot shift it.
  array_t<gridphoto_t*> photos;
  array_init(photos);
  grid_resolve_photos(grid, sel, photos);
  grid_request(
      grid, GRIDMSG_Delete,
      [&](msgwriter_t& w) {
        return photoselection_write(grid, w, sel) && msgwriter_add_bool(w, GRIDFIELD_DeleteFiles, delete_files);
      },
      [&](msg_t* m) { grid_send_to_all(grid, m); });
  for (u64 i = 0; i < array_size(photos); ++i) {
    gridphoto_t* p = *array_get(photos, i);
    gridphoto_delete_local(grid, p, delete_files);
    grid_photo_changed(grid, p, false);
  }
  array_free(photos);
}

// Makes the selection the grid's own and returns that one, or null when `sel` is invalid. Callers
// go on with the returned selection, which the next call overwrites.
const photoselection_t* take_selection(grid_t& grid, const photoselection_t& sel) {
  if (!selection_is_valid(sel)) return nullptr;
  if (&sel != &grid.photo_selection) photoselection_set(grid.photo_selection, sel);
  return &grid.photo_selection;
}

struct photoselectionreader_t : grid_selection_reader_t<photoselection_t> {
  photoselectionreader_t(grid_t& grid, const msg_t* msg) : grid_selection_reader_t(grid, msg, photoselection_read) {}
};

}  // namespace

// A Single selection without a photo goes nowhere and returns false; with one, only the node
// linked to the photo is asked. Any other mode goes to all nodes.
bool grid_send_by_photos(grid_t& grid, const photoselection_t& sel, msg_t* request) {
  if (sel.mode == PHOTOSELECTION_Single) return sel.photo && grid_send_to_node(grid, sel.photo->node, request);
  return grid_send_to_all(grid, request);
}

// The caller makes sure that the photo has a camera, whose key is written below; a missing node or
// a storage id of 0 is an ordinary refusal. True only when the request was both built and sent.
bool grid_task_relink_photo(grid_t& grid, gridphoto_t* photo) {
  if (!zu_ASSERT_TEXT(photo != nullptr && photo->camera != nullptr, "photo != nullptr && photo->camera != nullptr"))
    return false;
  const photo_t& p = photo->photo;
  if (!photo->node || p.storage_id == 0) return false;
  bool sent = false;
  grid_request(
      grid, GRIDMSG_RelinkPhoto,
      [&](msgwriter_t& w) {
        // The chain stops at the first field that fails, and grid_request then routes nothing, so
        // a partly filled request never leaves.
        return write_single(w, photo) && msgwriter_add_str(w, CAMERAFIELD_CameraKey, photo->camera->camera.key) &&
               msgwriter_add_str(w, CAMERAFIELD_PhotoOriginalPath, p.original_path) &&
               msgwriter_add_str(w, CAMERAFIELD_PhotoPersistentID, p.persistent_id) &&
               msgwriter_add_u32(w, CAMERAFIELD_PhotoStorageID, p.storage_id) &&
               msgwriter_add_str(w, CAMERAFIELD_PhotoComputedName, p.computed_name) &&
               msgwriter_add_str(w, CAMERAFIELD_PhotoSessionName, p.session_name) &&
               msgwriter_add_u32(w, CAMERAFIELD_PhotoSessionNum, p.session_num) &&
               msgwriter_add_u32(w, CAMERAFIELD_PhotoBatchNum, p.batch_num) &&
               msgwriter_add_u32(w, CAMERAFIELD_PhotoSequenceNum, p.sequence_num);
      },
      [&](msg_t* m) { sent = grid_send_to_node(grid, photo->node, m); });
  return sent;
}

// Actions -----------------------------------------------------------------------------------

void grid_photo_download(grid_t& grid, const photoselection_t& sel) {
  if (const photoselection_t* own = take_selection(grid, sel)) by_photos_task(grid, GRIDMSG_Download, *own);
}

void grid_photo_reshoot(grid_t& grid, const photoselection_t& sel) {
  if (const photoselection_t* own = take_selection(grid, sel)) by_photos_task(grid, GRIDMSG_Reshoot, *own);
}

void grid_photo_delete(grid_t& grid, const photoselection_t& sel, bool delete_files) {
  if (const photoselection_t* own = take_selection(grid, sel)) delete_task(grid, *own, delete_files);
}

void grid_photo_rename(grid_t& grid, gridphoto_t* photo, const string_t& name) {
  if (!photo) return;
  const photo_t& p = photo->photo;
  // With an empty p.name and a computed_name of A1, a rename to A1 ends here, with no log line and
  // no request. The message handler calls rename_task directly and so skips this test.
  if (string_eq(name, string_not_empty(p.name) ? p.name : p.computed_name)) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "renaming photo to: %s", log_quote(logquote_t(), name));
  rename_task(grid, photo, name);
}

void grid_photo_delete_and_rollback(grid_t& grid, const photoselection_t& sel) {
  if (sel.mode != PHOTOSELECTION_Single || !sel.photo) return;
  // `sel` may be grid.photo_selection itself, which grid_photo_delete replaces further down, so
  // the photo and its numbers are read out first.
  gridphoto_t* photo = sel.photo;
  u32 sequence = photo->photo.sequence_num, batch = photo->photo.batch_num;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "ROLLBACK: %s", log_quote(logquote_t(), photo->photo.name));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo sequence number reset from %u to: %u", grid.sequence_num,
             sequence);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo batch number reset from %u to: %u", grid.batch_num, batch);
  photoselection_t later;
  selection_init(later);
  later.mode = PHOTOSELECTION_Multiple;
  // Relies on photo->index being the photo's place in grid.photo_list. In a list of 5, rolling
  // back index 2 selects 2, 3 and 4, less those already deleted.
  for (u64 i = photo->index; i < array_size(grid.photo_list); ++i) {
    gridphoto_t* p = *array_get(grid.photo_list, i);
    if (p->photo.location != PHOTOLOCATION_Deleted) array_append(later.photos, p);
  }
  grid_photo_delete(grid, later, true);
  selection_free(later);
  // The numbers saved above become the grid's again, here and on the nodes: rolling back a photo
  // with sequence number 17 makes 17 the next one.
  grid_set_sequence_num(grid, sequence);
  grid_set_batch_num(grid, batch);
}

void grid_photo_set_hidden(grid_t& grid, const photoselection_t& sel, bool hidden) {
  // The selection becomes the grid's own here too, though no request is built from it;
  // grid_barcode_set_hidden below resolves its selection without keeping it.
  if (!take_selection(grid, sel)) return;
  array_t<gridphoto_t*> photos;
  array_init(photos);
  grid_resolve_photos(grid, grid.photo_selection, photos);
  for (u64 i = 0; i < array_size(photos); ++i) {
    gridphoto_t* p = *array_get(photos, i);
    if (p->photo.is_hidden == hidden) continue;
    p->photo.is_hidden = hidden;
    grid_photo_changed(grid, p, true);
  }
  array_free(photos);
}

void grid_barcode_set_hidden(grid_t& grid, const barcodeselection_t& sel, bool hidden) {
  if (!selection_is_valid(sel)) return;
  array_t<gridbarcode_t*> barcodes;
  array_init(barcodes);
  grid_resolve_barcodes(grid, sel, barcodes);
  for (u64 i = 0; i < array_size(barcodes); ++i) {
    gridbarcode_t* b = *array_get(barcodes, i);
    if (b->is_hidden == hidden) continue;
    b->is_hidden = hidden;
    gridbarcode_update_text(grid, b);
  }
  array_free(barcodes);
}

// Handlers ---------------------------------------------------------------------------------

bool grid_on_rename_photo_request(grid_t& grid, gridnode_t*, const msg_t* msg) {
  photoselectionreader_t r(grid, msg);
  grid_text_t name;
  // The message is read only behind r.ok, which vouches that it has data.
  bool ok = r.ok && r.sel.mode == PHOTOSELECTION_Single &&
            msgdata_get_str(msg_data(msg), nullptr, CAMERAFIELD_PhotoComputedName, name);
  // A name refused is a refused command, answered as a failure.
  ok = ok && rename_task(grid, r.sel.photo, name);
  // Reached on failure too, so that the task is finished with its outcome in either case.
  grid_task_finish(grid, ok);
  return ok;
}

bool grid_on_photo_command_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  photoselectionreader_t r(grid, msg);
  bool ok = r.ok && by_photos_task(grid, msg_id(msg), r.sel);
  // Only a peer's command that went nowhere was refused (another node's photo);
  // an operator's here may find no node ready and still count as given.
  if (!grid_node_is_network(sender)) ok = r.ok;
  grid_task_finish(grid, ok);
  return ok;
}

bool grid_on_delete_request(grid_t& grid, gridnode_t*, const msg_t* msg) {
  photoselectionreader_t r(grid, msg);
  // Without the flag the downloaded files go as well.
  bool files = true, given = false;
  if (r.ok && msgdata_get_bool(msg_data(msg), nullptr, GRIDFIELD_DeleteFiles, given)) files = given;
  if (r.ok) delete_task(grid, r.sel, files);
  grid_task_finish(grid, r.ok);
  return r.ok;
}

// The mode and the camera are tested before the task runs, because it asserts that there is a
// camera.
bool grid_on_relink_photo_request(grid_t& grid, gridnode_t*, const msg_t* msg) {
  photoselectionreader_t r(grid, msg);
  // A photo that cannot be asked for on its camera (not on a card, or a third
  // node's for a peer) is not relinked: a failure.
  bool ok = r.ok && r.sel.mode == PHOTOSELECTION_Single && r.sel.photo->camera &&
            grid_task_relink_photo(grid, r.sel.photo);
  grid_task_finish(grid, ok);
  return ok;
}

}  // namespace zu
