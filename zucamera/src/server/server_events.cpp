// The camera server's events: CameraUpdated, PhotoUpdated and LiveviewUpdated go
// from the node "cameraserver" to every node subscribed to it. A send that fails
// is not retried: the next change sends the record again.
#include "server_private.h"

namespace zu {

namespace {

bool begin(cameraserver_t& server, u16 id) {
  if (!server.node) return false;
  msgwriter_clear(server.writer);
  msgwriter_lock(server.writer);
  if (msgwriter_push(server.writer, id, MSGDATATYPE_Object)) return true;
  msgwriter_unlock(server.writer);
  return false;
}

void finish(cameraserver_t& server, bool written) {
  msg_t* msg = nullptr;
  if (written && msgwriter_pop(server.writer, &msg) && msg) {
    msg->msg_type = MSGTYPE_Event;
    msgnode_send_event(*server.node, msg);
  }
  msgwriter_unlock(server.writer);
}

}  // namespace

void cameraserver_publish_camera(cameraserver_t& server, trdevice_t& device, u32 flags, u32 value_mask,
                                 u32 range_mask) {
  // A new photo, a capture or a finished task alone changes nothing in the record.
  if ((flags & CAMERASERVER_PublishMask) == 0) return;
  if (!begin(server, GRIDMSG_CameraUpdated)) return;
  finish(server, camera_write(trdevice_mtp(device).camera, server.writer, flags, value_mask, range_mask));
}

void cameraserver_send_liveview(cameraserver_t& server, trdevice_t& device) {
  if (!begin(server, GRIDMSG_LiveviewUpdated)) return;
  camera_t& camera = trdevice_mtp(device).camera;
  finish(server, msgwriter_add_str(server.writer, CAMERAFIELD_CameraSelection,
                                   cameraselectionmode_name(CAMERASELECTION_Single)) &&
                     msgwriter_add_str(server.writer, CAMERAFIELD_CameraKey, camera.key) &&
                     msgwriter_add_raw(server.writer, CAMERAFIELD_CameraLiveviewImage, camera.liveview.image));
}

void cameraserver_send_photo(cameraserver_t& server, mtpobject_t& object) {
  if (!begin(server, GRIDMSG_PhotoUpdated)) return;
  finish(server, photo_write(object.photo, server.writer));
}

}  // namespace zu
