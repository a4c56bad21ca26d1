// A photo record applied to a grid photo: its camera and node links, its fields,
// and what follows when it now lies on this node's disk.
#include "grid_private.h"

namespace zu {

namespace {

bool trusted_sender(const gridnode_t* sender) { return !sender || sender->is_local; }

// The node a record links its photo to. A peer is the holder of what it reports
// (grid_on_photo_info lets through only its own photos); from this computer the
// record names the holder, else the camera's node is taken.
gridnode_t* photo_holder(grid_t& grid, gridphoto_t* photo, gridnode_t* sender, const msgdata_t* f) {
  if (grid_node_is_network(sender)) return sender;
  grid_text_t key;
  if (msgdata_get_str(f, nullptr, GRIDFIELD_NodeKey, key))
    if (gridnode_t* named = grid_find_node(grid, key, false)) return named;
  if (sender && sender->is_local) return sender;
  return photo->camera ? photo->camera->node : nullptr;
}

}  // namespace

void grid_update_photo(grid_t& grid, gridphoto_t* photo, gridnode_t* sender, const msgdata_t* f) {
  if (!photo || !f) return;
  bool camera_changed = false, changed = false;
  grid_text_t key;
  if (msgdata_get_str(f, nullptr, CAMERAFIELD_CameraKey, key)) {
    gridcamera_t* camera = grid_find_camera(grid, key, false);
    if (camera && photo->camera && camera != photo->camera) {
      // A photo was taken by one camera: a record naming another is refused.
      grid_peer_log(grid, sender, "ignoring photo %s moved to camera: %s", string_cstr(photo->photo.key),
                    string_cstr(key));
    } else if (camera && camera != photo->camera) {
      array_append(camera->photos, photo);
      photo->camera = camera;
      camera_changed = changed = true;
    }
  }
  if (gridnode_t* holder = photo_holder(grid, photo, sender, f)) changed = gridnode_add_photo(holder, photo) || changed;

  // Names and file paths are this node's own business: only its camera server and
  // its restore may set them.
  bool with_names = gridphoto_node_is_local(photo) && trusted_sender(sender);
  if (photo_read(photo->photo, f, with_names)) {
    changed = true;
    if (photo->photo.location == PHOTOLOCATION_LocalDisk) {
      if (gridphoto_node_is_local(photo) && !photo->saved) {
        photo->saved = true;
        grid_photo_saved(grid, photo);
      }
      bool wanted = grid.options.transfer_mode == GRIDTRANSFERMODE_All ||
                    (grid.options.transfer_mode == GRIDTRANSFERMODE_JPEG && photo->photo.format == CODEC_JPEG);
      if (wanted && !gridphoto_node_is_local(photo)) grid_queue_transfer(grid, photo);
    }
  }
  if (camera_changed) GRID_NOTIFY(grid, on_photo_taken, photo);
  if (changed) {
    grid_photo_changed(grid, photo, true);
    gridphoto_pack(grid, *photo);
  }
  gridcamera_t* camera = photo->camera;
  if (camera_changed && sender && !sender->is_local && camera->node && camera->camera.status == CAMERASTATUS_Ready &&
      photo->photo.location == PHOTOLOCATION_Camera && gridphoto_node_is_local(photo))
    grid_task_relink_photo(grid, photo);
}

}  // namespace zu
