// The grid messages built and handled here: the NetworkPing heartbeat, camera
// detection, and the node, photo, camera and options events with the NodeInfo and
// PhotoInfo records they carry. A peer is believed only about itself.
#include "grid_private.h"
#include "zu/core/core_clock.h"

namespace zu {

namespace {

// Finishes the open message, marks a heartbeat as transport traffic and hands it
// to `deliver`; the builder is given back in every case.
template <class F>
void finish_and(grid_t& grid, msgtype_t type, bool transport, bool ok, F deliver) {
  msg_t* msg = nullptr;
  // The caller must have had a successful grid_begin, which the grid_end below closes. When
  // building or finishing failed, deliver is not called, so a caller can tell from its own flag
  // that nothing was sent.
  if (ok && grid_finish_msg(grid, grid.builder, type, &msg)) {
    if (transport) msg->flags |= MSGFLAG_TransportLayer;
    deliver(msg);
  }
  grid_end(grid);
}

}  // namespace

// Heartbeat ---------------------------------------------------------------------------------

void grid_task_ping(grid_t& grid) {
  // Admission is asked before the builder is opened, so a refused ping has nothing to give back.
  if (!grid_admit(grid, GRIDTASK_Request) || !grid_begin(grid, GRIDMSG_NetworkPing)) return;
  // Our own wall clock, which the peer echoes unchanged; the round trip can be measured without
  // the two computers' clocks agreeing.
  bool ok = msgwriter_add_s64(grid.builder, GRIDFIELD_NetworkTimestamp, clock_wall_us());
  finish_and(grid, MSGTYPE_Request, true, ok, [&](msg_t* m) { grid_send_to_all(grid, m); });
}

bool grid_on_ping_request(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  s64 stamp = 0;
  bool ok = msgdata_get_s64(msg_data(msg), nullptr, GRIDFIELD_NetworkTimestamp, stamp);
  gridtask_t* t = grid.task;
  // This handler completes its task itself, because the answer has to carry data. If the task does
  // not complete here, no answer is sent.
  if (!task_complete(t, ok)) return ok;
  // The reply is addressed from the request kept in the task's data.
  const msg_t* request = &task_data(t)->request;
  bool sent = false;
  if (task_ok(t) && grid_begin(grid, GRIDMSG_NetworkPing)) {
    // The stamp goes back as it came. The counter is the one for the asking node, raised at each
    // gridnode_open, so the peer can notice that the link was opened anew.
    bool built = msgwriter_add_s64(grid.builder, GRIDFIELD_NetworkTimestamp, stamp) &&
                 msgwriter_add_u32(grid.builder, GRIDFIELD_NodeSyncVersion, u32(node->sync_counter));
    finish_and(grid, MSGTYPE_Reply, true, built, [&](msg_t* m) { sent = grid_send_reply(grid, request, m); });
  }
  // Covers every way of not answering: a missing timestamp, a builder that would not open, a
  // failed build or a failed send. The asker gets a refusal instead of waiting, while the return
  // value still tells only whether the request was readable.
  if (!sent) grid_send_nack(grid, request, nullptr);
  return ok;
}

void grid_on_ping_reply(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  s64 stamp = 0;
  // A refusal leaves the last ping time and the sync state untouched.
  if (msg_is_nack(msg) || !msgdata_get_s64(msg_data(msg), nullptr, GRIDFIELD_NetworkTimestamp, stamp)) return;
  // Microseconds to whole milliseconds: sent at 5000000 and back at 5012700 gives 12. If the wall
  // clock was set back meanwhile the difference is negative and is stored as 0.
  s64 ms = (clock_wall_us() - stamp) / 1000;
  node->ping_time = ms > 0 ? u32(ms) : 0;
  u32 version = 0;
  // A reply without the field skips the check; comparing the initial 0 would look like a real
  // version.
  if (msgdata_get_u32(msg_data(msg), nullptr, GRIDFIELD_NodeSyncVersion, version))
    gridnode_sync_check(grid, node, version);
}

// Camera detection ------------------------------------------------------------------------------

void grid_task_detect(grid_t& grid) {
  // The message has no fields, so finish_and is told the build succeeded.
  if (!grid_admit(grid, GRIDTASK_Request) || !grid_begin(grid, GRIDMSG_DetectCameras)) return;
  finish_and(grid, MSGTYPE_Request, false, true, [&](msg_t* m) { grid_send_to_all(grid, m); });
}

void grid_detect_cameras(grid_t& grid) { grid_task_detect(grid); }

// Runs the same task as the local action and finishes as handled even if that task was not
// admitted.
bool grid_on_detect_request(grid_t& grid, gridnode_t*, const msg_t*) {
  grid_task_detect(grid);
  grid_task_finish(grid, true);
  return true;
}

// Nodes ------------------------------------------------------------------------------------------

bool gridnode_write_info(grid_t& grid, gridnode_t* node, msgwriter_t& w, bool full) {
  static const string_t single = ZU_STR("Single");
  // These fields name the node, and grid_on_node_info reads them back as a Single selection to
  // find it. They come in the short form too.
  bool ok = msgwriter_add_str(w, GRIDFIELD_NodeSelection, single) &&
            msgwriter_add_str(w, GRIDFIELD_NodeKey, grid_node_message_key(grid, node)) &&
            msgwriter_add_str(w, GRIDFIELD_NodeEndpoint, grid_node_message_endpoint(grid, node));
  // An invalid mode is left out without failing the record; the receiver then keeps the mode it
  // has.
  if (ok && gridnetworkmode_is_valid(node->network_mode))
    ok = msgwriter_add_str(w, GRIDFIELD_NodeNetworkMode, gridnetworkmode_name(node->network_mode));
  if (!ok || !full) return ok;
  ok = msgwriter_add_str(w, GRIDFIELD_NodeName, node->name) &&
       msgwriter_add_str(w, GRIDFIELD_NodeVersion, node->version) &&
       msgwriter_add_bool(w, GRIDFIELD_NodeIsLiveviewConsumer, node->is_liveview_consumer);
  // Clock, up time, platform, disk and memory are written only for the local node, the one this
  // computer can measure itself.
  if (!ok || !node->is_local) return ok;
  // One reading serves both fields, so date minus up time is exactly start_time; two readings
  // could differ by a millisecond or more.
  s64 now = clock_epoch_ms();
  return msgwriter_add_s64(w, GRIDFIELD_NodeDateTime, now) &&
         msgwriter_add_s64(w, GRIDFIELD_NodeUpTime, now - node->start_time) &&
         msgwriter_add_str(w, GRIDFIELD_NodePlatform, node->platform) &&
         msgwriter_add_u64(w, GRIDFIELD_NodeDiskSpace, node->disk_space) &&
         msgwriter_add_u64(w, GRIDFIELD_NodeMemoryUsage, node->memory_use);
}

void grid_task_node_event(grid_t& grid, gridnode_t* node) {
  // When the builder cannot be opened the event is dropped, and there is nothing to end.
  if (!grid_begin(grid, GRIDMSG_NodeUpdated)) return;
  bool ok = gridnode_write_info(grid, node, grid.builder, true);
  finish_and(grid, MSGTYPE_Event, false, ok, [&](msg_t* m) { grid_publish_event(grid, m); });
}

bool grid_on_node_info(grid_t& grid, gridnode_t* sender, const msgdata_t* fields) {
  nodeselection_t sel;
  selection_init(sel);
  bool found = nodeselection_read(grid, fields, sel, false) && sel.mode == NODESELECTION_Single;
  // The pointer is taken out before the selection is freed. A selection that is not Single gives
  // null, and the record is ignored.
  gridnode_t* node = found ? sel.node : nullptr;
  selection_free(sel);
  if (!node) return false;
  // A node speaks only for itself: a record about another node (or about this
  // computer) from a peer would let any host rename, move or re-mode it.
  if (node != sender) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring node record about %s from: %s", string_cstr(node->key),
               sender ? string_cstr(sender->key) : "");
    return false;
  }
  gridnode_update_info(node, fields);
  return true;
}

void grid_on_node_updated(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  if (msg_data(msg)) grid_on_node_info(grid, node, msg_data(msg));
}

// Photos -------------------------------------------------------------------------------------------

void grid_task_photo_event(grid_t& grid, gridphoto_t* photo) {
  if (!grid_begin(grid, GRIDMSG_PhotoUpdated)) return;
  bool ok = photo_write(photo->photo, grid.builder);
  // The key is added only for photos held here. grid_on_photo_info at a peer demands a key equal
  // to the sender's, so an event about another node's photo is refused there.
  if (ok && gridphoto_node_is_local(photo))
    ok = msgwriter_add_str(grid.builder, GRIDFIELD_NodeKey, grid_node_message_key(grid, photo->node));
  finish_and(grid, MSGTYPE_Event, false, ok, [&](msg_t* m) { grid_publish_event(grid, m); });
}

bool grid_on_photo_info(grid_t& grid, gridnode_t* sender, const msgdata_t* fields) {
  // A peer reports only photos it holds itself: one held by another node (this one
  // included) or claimed for another node is that node's to report.
  if (grid_node_is_network(sender)) {
    grid_text_t key;
    gridphoto_t* known = grid_single_photo(grid, fields, false);
    // All parts must hold: from sender A, a record with key A passes for a photo unknown here,
    // without a node or already held by A. One with no key, with key B, or for a photo held by B
    // is refused.
    bool own = msgdata_get_str(fields, nullptr, GRIDFIELD_NodeKey, key) && string_eq(key, sender->key) &&
               (!known || !known->node || known->node == sender);
    if (!own) {
      grid_peer_log(grid, sender, "ignoring photo record not held by: %s", string_cstr(sender->key));
      return false;
    }
  }
  // Reached only after the ownership test, so a refused record gets neither to this second lookup
  // nor to the update.
  gridphoto_t* photo = grid_single_photo(grid, fields, true);
  if (!photo) return false;
  grid_update_photo(grid, photo, sender, fields);
  return true;
}

void grid_on_photo_updated(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  if (msg_data(msg)) grid_on_photo_info(grid, node, msg_data(msg));
}

// Cameras and options ----------------------------------------------------------------------------

void grid_task_camera_event(grid_t& grid, gridcamera_t* camera, u32 flags, u32 value_mask, u32 range_mask) {
  if (!grid_begin(grid, GRIDMSG_CameraUpdated)) return;
  // A status change always carries the metadata: a peer may see the camera first now.
  if (flags & CAMERAUPDATEFLAG_Status) flags |= CAMERAUPDATEFLAG_Metadata;
  bool ok = camera_write(camera->camera, grid.builder, flags, value_mask, range_mask);
  // As with photos, only a camera on the local node is claimed with our key; a detached camera has
  // no node and goes out without one.
  if (ok && camera->node && camera->node->is_local)
    ok = msgwriter_add_str(grid.builder, GRIDFIELD_NodeKey, grid_node_message_key(grid, camera->node));
  finish_and(grid, MSGTYPE_Event, false, ok, [&](msg_t* m) { grid_publish_event(grid, m); });
}

void grid_task_options_event(grid_t& grid) {
  gridnode_t* local = grid.local_node;
  // The local node is checked first, so a missing one leaves the builder unopened.
  if (!local || !grid_begin(grid, GRIDMSG_OptionsUpdated)) return;
  static const string_t single = ZU_STR("Single");
  // Starts with the same identifying fields as gridnode_write_info, but takes the network mode
  // from the options instead of the node, and writes it without the validity check made there.
  bool ok =
      msgwriter_add_str(grid.builder, GRIDFIELD_NodeSelection, single) &&
      msgwriter_add_str(grid.builder, GRIDFIELD_NodeKey, grid_node_message_key(grid, local)) &&
      msgwriter_add_str(grid.builder, GRIDFIELD_NodeEndpoint, grid_node_message_endpoint(grid, local)) &&
      msgwriter_add_str(grid.builder, GRIDFIELD_NodeNetworkMode, gridnetworkmode_name(grid.options.network_mode)) &&
      cameraoptions_write(grid.options.camera, grid.builder, true);
  finish_and(grid, MSGTYPE_Event, false, ok, [&](msg_t* m) { grid_publish_event(grid, m); });
}

}  // namespace zu
