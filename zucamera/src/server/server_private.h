#pragma once
// What the camera server's files share: the request handlers and the events.
#include "zu/mtp/mtp_object.h"
#include "zu/server/camera_server.h"

namespace zu {

// A text read from a request, freed with the scope.
struct servertext_t {
  string_t s;
  servertext_t() { string_init(s); }
  ~servertext_t() { string_free(s); }
  servertext_t(const servertext_t&) = delete;
  servertext_t& operator=(const servertext_t&) = delete;
};

// A request's handler: its own answer for the task (the cameras it handed a share
// of the task answer later).
using cameraserver_handler_fn = bool (*)(cameraserver_t& server, cameraservertask_t* task, const msg_t* request);
// Null for an id without a handler.
cameraserver_handler_fn cameraserver_handler(u16 msg_id);

void cameraserver_send_liveview(cameraserver_t& server, trdevice_t& device);
void cameraserver_send_photo(cameraserver_t& server, mtpobject_t& object);

}  // namespace zu
