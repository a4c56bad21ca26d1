// GetCamera's CameraInfo object of a camera, kept between requests: a camera that
// has not changed since is copied as the bytes written the last time instead of
// being written again field by field (every camera of a rig, many times a second).
#include "grid_private.h"

namespace zu {
namespace {

bool info_is_current(gridcamera_t& c) {
  if (buffer_is_empty(c.info.bytes) || c.info.update_count != c.update_count) return false;
  camerametadatarecord_t& m = c.camera.metadata;
  // Another holder (the camera's own thread) may have changed the shared metadata:
  // reading it takes the holder's version to the stored one.
  camerametadatarecord_get(m);
  return version_eq(m.record.version, c.info.metadata_version);
}

}  // namespace

bool gridcamera_write_info(gridcamera_t& c, msgwriter_t& w) {
  if (info_is_current(c))
    return msgwriter_add_subtree(w, buffer_bytes(c.info.bytes), buffer_num_bytes(c.info.bytes), c.info.phase);
  buffer_clear(c.info.bytes);
  if (!msgwriter_push(w, CAMERAFIELD_CameraInfo, MSGDATATYPE_Object)) return false;
  const u32 node = w.current;
  if (!camera_write(c.camera, w, CAMERAUPDATEFLAG_All, ~u32(0), ~u32(0)) || !msgwriter_pop(w, nullptr)) return false;
  buffer_set_bytes(c.info.bytes, msgwriter_node(w, node), w.num_bytes - node);
  c.info.phase = node & 15;
  c.info.update_count = c.update_count;
  // camera_write read the metadata: the handle's version is that of what it wrote.
  version_copy(c.info.metadata_version, c.camera.metadata.record.version);
  return true;
}

}  // namespace zu
