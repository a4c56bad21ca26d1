// Grid messages: the header every one carries, and the dispatch of what reaches
// "grid" to the request, reply and event handlers, with the tasks that answer a
// request once every sub-request it caused has answered.
#include "grid_private.h"

namespace zu {

// Opens the root object and leaves it open on success, so the caller can add its own fields before
// grid_finish_msg closes it. The header therefore comes first in the message.
bool grid_write_header(grid_t& grid, msgwriter_t& w, u16 msg_id) {
  if (!msgwriter_push(w, msg_id, MSGDATATYPE_Object)) return false;
  // Before the node has a local address there is nothing to identify it by: the message goes out
  // without the three network fields, and that still counts as success.
  if (string_is_empty(grid.local_address)) return true;
  zu_ASSERT_TEXT(string_not_empty(grid.local_endpoint), "local endpoint not empty");
  return msgwriter_add_str(w, GRIDFIELD_NetworkAddress, grid.local_address) &&
         msgwriter_add_str(w, GRIDFIELD_NetworkEndpoint, grid.local_endpoint) &&
         msgwriter_add_str(w, GRIDFIELD_NetworkMode, gridnetworkmode_name(grid.options.network_mode));
}

// Closes the root object that grid_write_header opened and stamps the message type, which the
// writer is not told earlier. On failure `out` is left untouched, so callers start it at nullptr.
bool grid_finish_msg(grid_t&, msgwriter_t& w, msgtype_t type, msg_t** out) {
  msg_t* msg = nullptr;
  if (!msgwriter_pop(w, &msg) || !msg) return false;
  msg->msg_type = type;
  *out = msg;
  return true;
}

// Handler tables --------------------------------------------------------------------------------

gridrequest_fn grid_request_handler(u16 msg_id) {
  switch (msg_id) {
    case GRIDMSG_NetworkPing:
      return grid_on_ping_request;
    case GRIDMSG_DetectCameras:
      return grid_on_detect_request;
    case GRIDMSG_Synchronise:
      return grid_on_sync_request;
    case GRIDMSG_SetOptions:
      return grid_on_set_options_request;
    case GRIDMSG_TransferPhoto:
      return gridmsg_transferphoto_handle;
    case GRIDMSG_Transfer:
      return gridmsg_transfer_handle;
    case GRIDMSG_SetSequenceNum:
      return grid_on_set_sequence_num_request;
    case GRIDMSG_SetBatchNum:
      return grid_on_set_batch_num_request;
    case GRIDMSG_SyncBatchNum:
      return grid_on_sync_batch_num_request;
    case GRIDMSG_RenameNode:
      return grid_on_rename_node_request;
    case GRIDMSG_RemoveNode:
      return grid_on_remove_node_request;
    case GRIDMSG_SetNetworkMode:
      return grid_on_set_network_mode_request;
    case GRIDMSG_CleanNode:
      return grid_on_clean_node_request;
    case GRIDMSG_TransferLog:
      return grid_on_transfer_log_request;
    case GRIDMSG_RenamePhoto:
      return grid_on_rename_photo_request;
    case GRIDMSG_Download:
    case GRIDMSG_Reshoot:
      return grid_on_photo_command_request;
    case GRIDMSG_Delete:
      return grid_on_delete_request;
    case GRIDMSG_RelinkPhoto:
      return grid_on_relink_photo_request;
    default:
      // Camera commands are recognised by their row in the command table, so a new row is routed
      // without a case here. A case above would win over a row with the same id. The nullptr for
      // an unknown id makes handle_request refuse it.
      return gridmsg_is_camera_command(msg_id) ? grid_on_camera_request : nullptr;
  }
}

namespace {

// Only replies whose content matters have a handler. A reply to any other request, Connect for
// instance, gives nullptr here and still completes its task in handle_reply.
gridreply_fn reply_handler(u16 msg_id) {
  switch (msg_id) {
    case GRIDMSG_NetworkPing:
      return grid_on_ping_reply;
    case GRIDMSG_Synchronise:
      return grid_on_sync_reply;
    case GRIDMSG_TransferPhoto:
      return gridmsg_transferphoto_handle_reply;
    case GRIDMSG_TransferLog:
      return grid_on_transfer_log_reply;
    default:
      return nullptr;
  }
}

gridreply_fn event_handler(u16 msg_id) {
  switch (msg_id) {
    case GRIDMSG_NodeUpdated:
      return grid_on_node_updated;
    case GRIDMSG_PhotoUpdated:
      return grid_on_photo_updated;
    case GRIDMSG_CameraUpdated:
      return grid_on_camera_updated;
    case GRIDMSG_LiveviewUpdated:
      return grid_on_liveview_updated;
    case GRIDMSG_RelayCustomText:
      return grid_on_custom_text;
    default:
      return nullptr;
  }
}

// Runs a request under a task of its own. The handler reports its own part through
// grid_task_finish, while sub-requests report later through grid_task_complete; whichever comes
// last sends the answer.
void handle_request(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  gridtask_t* t = taskmap_add(grid.tasks);
  if (!t) return;
  // The answer may be sent long after this call, so the task keeps its own copy of the message to
  // reply to. The copy is bytewise: whatever msg_t points to is shared, not duplicated.
  std::memcpy(static_cast<void*>(&task_data(t)->request), msg, sizeof(msg_t));
  // Handling can nest, so the task in progress is remembered and put back at the end; otherwise
  // the outer handler's grid_task_finish would act on the wrong task.
  gridtask_t* outer = grid.task;
  grid.task = t;
  {
    gridhandlerscope_t scope(grid.handler_requestnode, node);
    gridrequest_fn handler = grid_request_handler(msg_id(msg));
    // A request the grid cannot serve is refused at once.
    if (handler)
      handler(grid, node, msg);
    else
      grid_task_finish(grid, false);
  }
  taskmap_remove(grid.tasks, t);
  grid.task = outer;
}

// The handler runs before the task is completed, because completing it may send the answer to the
// original request, and what this reply brought must be taken in by then. A refusal completes the
// task too, but as a failure.
void handle_reply(grid_t& grid, gridnode_t* node, const msg_t* msg, bool expected) {
  gridhandlerscope_t scope(grid.handler_replynode, node);
  if (gridreply_fn handler = reply_handler(msg_id(msg))) handler(grid, node, msg);
  // Only an answer to a request this grid sent to that very node completes a task:
  // a peer cannot finish another node's work by guessing its ids.
  if (msg_user_id(msg) != 0 && expected) grid_task_complete(grid, msg_user_id(msg), !msg_is_nack(msg));
}

void handle_event(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  gridhandlerscope_t scope(grid.handler_eventnode, node);
  if (gridreply_fn handler = event_handler(msg_id(msg))) handler(grid, node, msg);
}

}  // namespace

// `reply_expected` matters to replies alone: it decides whether one may complete a task. Events
// complete none and are not answered.
void grid_dispatch(grid_t& grid, gridnode_t* node, const msg_t* msg, bool reply_expected) {
  switch (msg_type(msg)) {
    case MSGTYPE_Request:
      handle_request(grid, node, msg);
      break;
    case MSGTYPE_Reply:
      handle_reply(grid, node, msg, reply_expected);
      break;
    case MSGTYPE_Event:
      handle_event(grid, node, msg);
      break;
    default:
      zu_ASSERT_TEXT(false, "a grid message is a request, reply or event");
      break;
  }
}

namespace {

bool handle_record(grid_t& grid, gridnode_t* node, u16 kind, const msgdata_t* fields) {
  switch (kind) {
    case GRIDFIELD_NodeInfo:
      return grid_on_node_info(grid, node, fields);
    case CAMERAFIELD_PhotoInfo:
      return grid_on_photo_info(grid, node, fields);
    case CAMERAFIELD_CameraInfo:
      return grid_on_camera_info(grid, node, fields);
    case CAMERAFIELD_OptionsInfo:
      return grid_on_options_info(grid, node, fields);
    default:
      return false;
  }
}

}  // namespace

// Takes either one record or an array of records, and returns true when at least one was accepted.
// Children that are not objects are passed over.
bool grid_handle_info(grid_t& grid, gridnode_t* node, const msgdata_t* field) {
  if (!field) return false;
  if (msgdata_type(field) == MSGDATATYPE_Array) {
    // handle_record must stay to the left of `|| any`: swapped, the first success would
    // short-circuit the remaining records. Results of false, true, false give true, with all three
    // handled.
    bool any = false;
    // An array's children carry the array's record kind.
    for (const msgdata_t* c = msgdata_next(field, nullptr); c; c = msgdata_next(field, c))
      if (msgdata_type(c) == MSGDATATYPE_Object) any = handle_record(grid, node, msgdata_field(field), c) || any;
    return any;
  }
  return msgdata_type(field) == MSGDATATYPE_Object && handle_record(grid, node, msgdata_field(field), field);
}

// Tasks --------------------------------------------------------------------------------------

bool grid_send_reply(grid_t& grid, const msg_t* request, msg_t* reply) {
  return msgnode_send_reply(grid.node_grid, request, reply);
}

bool grid_send_nack(grid_t& grid, const msg_t* request, msg_t* reply) {
  // A ready-made reply is passed on as it is, and without a request there is no id to build a
  // header from.
  if (reply || !request) return msgnode_send_nack(grid.node_grid, request, reply);
  // A refusal is a grid message like any other: without the header a peer cannot
  // tell who sent it and the link complains of every one. Its own writer, since a
  // refusal may be sent while the request builder is taken; a heartbeat's refusal
  // stays transport traffic like the heartbeat.
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  msg_t* nack = nullptr;
  if (grid_write_header(grid, w, msg_id(request)) && grid_finish_msg(grid, w, MSGTYPE_Reply, &nack))
    nack->flags |= msg_flags(request) & MSGFLAG_TransportLayer;
  else
    nack = nullptr;
  // Sent even if the header could not be built, then with no message of its own, so the requester
  // still hears of the refusal. It must precede the unlock and free, since the nack was built in
  // that writer.
  const bool sent = msgnode_send_nack(grid.node_grid, request, nack);
  msgwriter_unlock(w);
  msgwriter_free(w);
  return sent;
}

// Success is answered with a message that has a header and no further fields. A handler with data
// to return, such as the one for GetCamera, calls task_complete and sends its own reply instead.
// If the reply cannot be built or sent, control falls through to the refusal.
void grid_task_reply(grid_t& grid, gridtask_t* task) {
  const msg_t* request = &task_data(task)->request;
  if (task_ok(task) && grid_begin(grid, msg_id(request))) {
    msg_t* reply = nullptr;
    bool sent = grid_finish_msg(grid, grid.builder, MSGTYPE_Reply, &reply) && grid_send_reply(grid, request, reply);
    // Ends the builder before a possible refusal, and only when grid_begin succeeded.
    grid_end(grid);
    if (sent) return;
  }
  grid_send_nack(grid, request, nullptr);
}

void grid_task_complete(grid_t& grid, u32 mapping, bool success) {
  u64 index = 0;
  // The binary search relies on the tasks staying sorted by id. Id 0 means no task.
  if (mapping == 0 || !array_bfind(grid.tasks.tasks, mapping, index)) {
    zu_ASSERT_TEXT(false, "a completed task is pending");
    return;
  }
  gridtask_t* t = *array_get(grid.tasks.tasks, index);
  // task_complete returns true once nothing is outstanding, so the answer goes out at that point.
  // The task must not be used after the removal below.
  if (task_complete(t, success)) grid_task_reply(grid, t);
  taskmap_remove(grid.tasks, t);
}

// Reports the running handler's own part of the current task. It does not remove the task:
// handle_request does that after the handler returns, so the handler may still use it.
void grid_task_finish(grid_t& grid, bool success) {
  gridtask_t* t = grid.task;
  if (!t) return;
  if (task_complete(t, success)) grid_task_reply(grid, t);
}

}  // namespace zu
