// The transport worker body. The worker lets go of its device handle before it
// answers: once the answer is sent the camera thread owns the device again, and
// this thread must not touch it any more.
#include "zu/transport/transport_thread.h"

#include "zu/camera/camera_ag.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {

namespace {

// The answer to a request: its message id, a root holding only the pin.
bool send_answer(trthread_t& obj, msgnode_t& node, const msg_t* request, u64 pin, bool nack) {
  msgwriter_lock(obj.writer);
  msg_t* answer = nullptr;
  bool ok = msgwriter_push(obj.writer, msg_id(request), MSGDATATYPE_Object) &&
            msgwriter_add_u64(obj.writer, CAMERAFIELD_InternalPinID, pin) && msgwriter_pop(obj.writer, &answer);
  if (ok) ok = nack ? msgnode_send_nack(node, request, answer) : msgnode_send_reply(node, request, answer);
  msgwriter_unlock(obj.writer);
  return ok;
}

// Runs `work` on the pinned device named by the request, then replies.
template <class Work>
bool serve(trthread_t& obj, msgnode_t& node, const msg_t* request, u64 pin, Work work) {
  trdevice_t device;
  trdevice_init(device);
  if (!trpins_pinned(*obj.pins, pin, device)) return false;
  work(device);
  trdevice_release(device);
  return send_answer(obj, node, request, pin, false);
}

}  // namespace

void trthread_init(trthread_t& obj, trpins_t* pins) {
  msgwriter_init(obj.writer);
  obj.pins = pins;
}

void trthread_free(trthread_t& obj) { msgwriter_free(obj.writer); }

void trthread_main(void* userctx) {
  trthreadslot_t* slot = static_cast<trthreadslot_t*>(userctx);
  zu_ASSERT_TEXT(slot != nullptr, "ctx != nullptr");
  if (!slot) return;
  zu_ASSERT_TEXT(slot->pins != nullptr, "args.pins != nullptr");
  trthread_t state;
  trthread_init(state, slot->pins);
  msgnode_set_name(slot->node.id, ZU_STR("trthread"));
  if (msgnode_attach(slot->node, trthread_handle_message, &state)) {
    while (!msgchannel_is_eom()) msgchannel_dispatch(0, TIMEUNIT_Infinite);
    msgnode_detach(slot->node);
  } else {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "transport thread could not attach its node");
  }
  trthread_free(state);
}

void trthread_handle_message(msgnode_t* node, const msg_t* msg, void* userctx) {
  zu_ASSERT_TEXT(msg != nullptr, "msg != nullptr");
  zu_ASSERT_TEXT(userctx != nullptr, "userctx != nullptr");
  if (!node || !msg || !userctx) return;
  trthread_t& obj = *static_cast<trthread_t*>(userctx);
  // Only requests are served; anything else is somebody's mistake, reported and
  // given the bare Nack every refused message gets (the router sends none for a
  // message that asked for no answer).
  if (msg_type(msg) != MSGTYPE_Request) {
    zu_ASSERT_TEXT(false, "false");
    msgnode_send_nack(*node, msg, nullptr);
    return;
  }
  // Any failure answer names the pin when the request had one, so the manager
  // can still give the device back to the camera thread.
  u64 pin = 0;
  msgdata_get_u64(msg_data(msg), nullptr, CAMERAFIELD_InternalPinID, pin);
  if (trthread_dispatch(obj, *node, msg, pin)) return;
  if (pin == 0 || !send_answer(obj, *node, msg, pin, true)) msgnode_send_nack(*node, msg, nullptr);
}

bool trthread_dispatch(trthread_t& obj, msgnode_t& node, const msg_t* request, u64& pin) {
  switch (msg_id(request)) {
    case TRANSPORTMSG_DownloadInternal:
      return trthread_download(obj, node, request, pin);
    case TRANSPORTMSG_LatchInternal:
      return trthread_latch(obj, node, request, pin);
    default:
      zu_ASSERT_TEXT(false, "false");
      return false;
  }
}

bool trthread_download(trthread_t& obj, msgnode_t& node, const msg_t* request, u64& pin) {
  if (!msgdata_get_u64(msg_data(request), nullptr, CAMERAFIELD_InternalPinID, pin)) return false;
  return serve(obj, node, request, pin, [](trdevice_t& device) { trdevice_download(device); });
}

bool trthread_latch(trthread_t& obj, msgnode_t& node, const msg_t* request, u64& pin) {
  if (!msgdata_get_u64(msg_data(request), nullptr, CAMERAFIELD_InternalPinID, pin)) return false;
  s32 latch = 0;
  if (!msgdata_get_s32(msg_data(request), nullptr, CAMERAFIELD_CameraLatchIndex, latch)) return false;
  return serve(obj, node, request, pin, [latch](trdevice_t& device) { trdevice_latch_capture(device, latch); });
}

}  // namespace zu
