// Grid tasks' common ground: whether a task may build, the rules that decide which
// node a request reaches, the event publishers, and the change notices that tell
// the listeners and the other nodes what changed.
#include "grid_private.h"

namespace zu {

// Decides which nodes and listeners hear of a request or a change. Message builders share one
// writer, claimed with grid_begin and given back with grid_end. Requests then pass through
// grid_send_to_node, which the senders for all nodes, for cameras and for nodes call for each
// target, while events go to grid_publish_event. The change functions count the change or mark
// what is out of date, tell the local listeners, and build an event only if grid_admit agrees. The
// grid's handler nodes show whose message is being handled, which keeps news from one peer from
// being passed on to the others.
bool grid_begin(grid_t& grid, u16 msg_id) {
  // A locked builder means that an earlier grid_begin has had no grid_end yet; going on would
  // spoil the message being built.
  if (grid.builder.is_locked) {
    zu_ASSERT_TEXT(false, "the request builder is free");
    return false;
  }
  msgwriter_lock(grid.builder);
  if (grid_write_header(grid, grid.builder, msg_id)) return true;
  // Unlocks here on failure, so callers owe a grid_end only after true.
  msgwriter_unlock(grid.builder);
  return false;
}

void grid_end(grid_t& grid) { msgwriter_unlock(grid.builder); }

// Requests pass here because grid_send_to_node judges them node by node. An event is built only
// when somebody could receive it.
bool grid_admit(grid_t& grid, gridtaskkind_t kind) {
  switch (kind) {
    case GRIDTASK_Request:
      return true;
    case GRIDTASK_Event: {
      // The relay publisher is served even while a peer's message is handled, so with a relay node
      // the event is needed in any case.
      if (grid.relay_node) return true;
      if (grid_node_is_network(grid.handler_requestnode) || grid_node_is_network(grid.handler_replynode)) return false;
      if (grid_node_is_network(grid.handler_eventnode)) return false;
      // With only the local node or private peers in the list, nobody on the network would get the
      // event.
      for (u64 i = 0; i < array_size(grid.node_list); ++i) {
        const gridnode_t* n = *array_get(grid.node_list, i);
        if (n->is_network && !n->is_private) return true;
      }
      return false;
    }
    default:
      zu_ASSERT_TEXT(false, "a task builds requests and events");
      return false;
  }
}

namespace {

// Requests the grid serves itself and never sends to its own camera server.
bool kept_from_local(u16 id) {
  // Consulted for the local node only; network peers can still be sent these requests.
  switch (id) {
    case GRIDMSG_NetworkPing:
    case GRIDMSG_RenameCamera:
    case GRIDMSG_RenameNode:
    case GRIDMSG_RemoveNode:
    case GRIDMSG_SetCameraGroup:
    case GRIDMSG_SetCameraOrientation:
    case GRIDMSG_SetCameraTriggerIndex:
    case GRIDMSG_SetNetworkMode:
    case GRIDMSG_TransferLog:
    case GRIDMSG_GetCamera:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool grid_send_to_node(grid_t& grid, gridnode_t* node, msg_t* request) {
  if (!node || !request) return false;
  if (!zu_ASSERT_TEXT(msg_type(request) == MSGTYPE_Request, "msg_type(request) == MSGTYPE_Request")) return false;
  if (node->is_relay) return false;
  // While a node's request is being handled, nothing goes back to that node, and nothing goes from
  // one network node to another. A peer's request can still reach the local node.
  if (gridnode_t* from = grid.handler_requestnode) {
    if (node == from) return false;
    if (from->is_network && node->is_network) return false;
  }
  u16 id = msg_id(request);
  // Matches the receiving side, where take_options turns down options from a network node that is
  // not a Master.
  if (id == GRIDMSG_SetOptions && node->is_network && grid.options.network_mode != GRIDNETWORKMODE_Master) return false;
  if (node->is_local && kept_from_local(id)) return false;
  // A peer must be Ready, except that a ping may also go to a Pending one. The local node is not
  // held to a status.
  if (node->is_network) {
    bool ready =
        node->status == GRIDNODESTATUS_Ready || (id == GRIDMSG_NetworkPing && node->status == GRIDNODESTATUS_Pending);
    if (!ready) return false;
  }
  if (node->dst_id == 0) return false;
  u32 user_id = grid.task ? task_mapping(grid.task) : 0;
  // Recorded before it leaves: a link may hand the reply back before the send returns.
  bool track = id != GRIDMSG_NetworkPing || user_id != 0;
  if (track) {
    msg_t header;
    std::memcpy(static_cast<void*>(&header), request, sizeof header);
    // Foretells the number the send below will use, so no other request may leave node_grid
    // between here and that send.
    header.seq_num = grid.node_grid.next_request_seq;
    header.user_id = user_id;
    header.src_id = grid.node_grid.id;
    header.dst_id = node->dst_id;
    if (!array_append(node->pending_requests, header)) return false;
  }
  // Counted before the send for the same reason as the record above: an early reply must find the
  // task already expecting it.
  if (grid.task) task_add_pending(grid.task);
  if (msgnode_send_request(grid.node_grid, node->dst_id, user_id, request)) return true;
  // Takes back the entry just appended: with 3 earlier ones it sits at index 3, which is the size
  // 4 less 1.
  if (track) array_remove(node->pending_requests, array_size(node->pending_requests) - 1);
  // A refused send is not retried: the task simply waits for one reply fewer.
  if (grid.task) grid.task->num_pending--;
  return false;
}

bool grid_send_to_all(grid_t& grid, msg_t* request) {
  // The send stands to the left of the || in the loop, so each node is tried even after one has
  // accepted.
  bool any = false;
  for (u64 i = 0; i < array_size(grid.node_list); ++i)
    any = grid_send_to_node(grid, *array_get(grid.node_list, i), request) || any;
  return any;
}

bool grid_send_by_cameras(grid_t& grid, const cameraselection_t& sel, msg_t* request) {
  // A camera without a node gives a null target, which grid_send_to_node refuses. Modes other than
  // Single go to all nodes, not just those holding a selected camera.
  if (sel.mode == CAMERASELECTION_Single) return sel.camera && grid_send_to_node(grid, sel.camera->node, request);
  return grid_send_to_all(grid, request);
}

// Here a mode of None reaches nobody, unlike in grid_send_by_cameras.
bool grid_send_by_nodes(grid_t& grid, const nodeselection_t& sel, msg_t* request) {
  switch (sel.mode) {
    case NODESELECTION_Single:
      return grid_send_to_node(grid, sel.node, request);
    case NODESELECTION_Multiple: {
      bool any = false;
      for (u64 i = 0; i < array_size(sel.nodes); ++i)
        any = grid_send_to_node(grid, *array_get(sel.nodes, i), request) || any;
      return any;
    }
    case NODESELECTION_All:
      return grid_send_to_all(grid, request);
    default:
      return false;
  }
}

bool grid_publish_event(grid_t& grid, msg_t* event) {
  if (!event || !zu_ASSERT_TEXT(msg_type(event) == MSGTYPE_Event, "msg_type(event) == MSGTYPE_Event")) return false;
  // Stays true when the network publisher is skipped during the handling of a peer's message,
  // since holding back is not a failure.
  bool ok = true;
  if (!grid_node_is_network(grid.handler_eventnode) && !grid_node_is_network(grid.handler_requestnode) &&
      !grid_node_is_network(grid.handler_replynode)) {
    msgnode_t& publisher = msg_id(event) == GRIDMSG_LiveviewUpdated ? grid.node_lvevent : grid.node_networkevent;
    ok = msgnode_send_event(publisher, event);
  }
  // The relay send comes first in the expression, so it happens even when the network send failed.
  return msgnode_send_event(grid.node_relayevent, event) && ok;
}

// Change notices ---------------------------------------------------------------------------------

void grid_camera_changed(grid_t& grid, gridcamera_t* camera, u32 flags, u32 value_mask, u32 range_mask,
                         bool broadcast) {
  if (!camera) return;
  camera->update_count++;
  grid.camera_stats_dirty = grid.node_stats_dirty = true;
  // Other kinds of camera change leave the database as it is.
  if (flags & CAMERAUPDATEFLAG_Metadata) grid.database_dirty = true;
  GRID_NOTIFY(grid, on_camera_updated, camera, flags);
  // Local listeners get the flags alone; the two masks serve only the event.
  if (broadcast && grid_admit(grid, GRIDTASK_Event))
    grid_task_camera_event(grid, camera, flags, value_mask, range_mask);
}

void grid_node_changed(grid_t& grid, gridnode_t* node, bool broadcast) {
  if (!node) return;
  node->update_count++;
  grid.camera_stats_dirty = grid.node_stats_dirty = true;
  GRID_NOTIFY(grid, on_node_updated, node);
  if (broadcast && !node->is_private && grid_admit(grid, GRIDTASK_Event)) grid_task_node_event(grid, node);
}

void grid_photo_changed(grid_t& grid, gridphoto_t* photo, bool broadcast) {
  if (!photo) return;
  // True only for a photo's first notice, which lifts the grid's next numbers above the photo's.
  // With the grid at 10, photo 42 gives 43, while photo 7 gives max(10, 8) and leaves 10.
  if (photo->update_count++ == 0) {
    grid.sequence_num = std::max(grid.sequence_num, photo->photo.sequence_num + 1);
    grid.batch_num = std::max(grid.batch_num, photo->photo.batch_num + 1);
  }
  if (photo->photo.is_scanned && string_not_empty(photo->photo.barcode)) {
    // A photo that already has its record keeps it, so repeated notices do not pile up barcode
    // records.
    if (!photo->barcode) {
      grid_text_t key;
      string_set_uuid(key);
      if (gridbarcode_t* b = grid_find_barcode(grid, key, true)) {
        log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "created barcode record: %s", string_cstr(photo->photo.name));
        string_set(b->text, photo->photo.barcode);
        // The links are set before the text update, so its notice shows listeners the photo and
        // camera too.
        b->photo = photo;
        b->camera = photo->camera;
        photo->barcode = b;
        gridbarcode_update_text(grid, b);
      }
    }
  } else {
    // Drops the photo's link only; the barcode record stays in the grid.
    photo->barcode = nullptr;
  }
  GRID_NOTIFY(grid, on_photo_updated, photo);
  if (broadcast && grid_admit(grid, GRIDTASK_Event)) grid_task_photo_event(grid, photo);
  if (grid.options.persist_photos) grid_persist_photo(grid, photo);
}

void grid_photo_saved(grid_t& grid, gridphoto_t* photo) {
  if (!photo) return;
  grid.disk_space_dirty = true;
  if (photo->photo.is_scanned) {
    cameraoptions_t& o = grid.options.camera;
    // Saving several photos with the same barcode changes the options, and announces them, only
    // once.
    if (string_not_empty(photo->photo.barcode) && string_ne(photo->photo.barcode, o.barcode)) {
      string_set(o.barcode, photo->photo.barcode);
      grid_options_changed(grid, true);
    }
    // Sets the number outright, where grid_photo_changed only raises it: saving photo 5 with the
    // grid at 43 makes the next number 6.
    if (o.reset_sequence_num_on_edit) grid.sequence_num = photo->photo.sequence_num + 1;
    if (o.reset_batch_num_on_edit) grid.batch_num = photo->photo.batch_num + 1;
  }
  GRID_NOTIFY(grid, on_photo_saved, photo);
}

void grid_options_changed(grid_t& grid, bool notify) {
  // The flag governs local listeners only; the event below goes out either way if admitted.
  if (notify) GRID_NOTIFY(grid, on_options_updated, &grid.options);
  if (grid_admit(grid, GRIDTASK_Event)) grid_task_options_event(grid);
}

namespace {

void send_options(grid_t& grid, bool with_paths, bool to_all) {
  if (!grid_begin(grid, GRIDMSG_SetOptions)) return;
  msg_t* msg = nullptr;
  if (cameraoptions_write(grid.options.camera, grid.builder, with_paths) &&
      grid_finish_msg(grid, grid.builder, MSGTYPE_Request, &msg)) {
    if (to_all)
      grid_send_to_all(grid, msg);
    else
      grid_send_to_node(grid, grid.local_node, msg);
  }
  // Reached when writing or finishing failed as well, so the builder is free again for the next
  // message.
  grid_end(grid);
}

}  // namespace

void grid_send_options(grid_t& grid, bool notify) {
  grid.disk_space_dirty = true;
  if (grid_admit(grid, GRIDTASK_Request)) {
    // The local node's request carries the paths; the one for all nodes leaves them out, so the
    // options have to be written twice.
    if (grid.local_node) send_options(grid, true, false);
    bool network = false;
    for (u64 i = 0; i < array_size(grid.node_list); ++i) {
      const gridnode_t* n = *array_get(grid.node_list, i);
      network = network || (n->is_network && !n->is_private);
    }
    // Skipped when there is no peer that is not private, which saves building a message for
    // nobody.
    if (network) send_options(grid, false, true);
  }
  grid_options_changed(grid, notify);
}

}  // namespace zu
