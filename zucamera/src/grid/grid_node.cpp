// Node links: opening and closing a node's link, what a close does to its pending
// requests and cameras, the accounting of what a node sends us, and a node's
// description from NodeInfo records.
#include "grid_private.h"
#include "zu/camera/camera_photofile.h"

namespace zu {

namespace {

// Armed on retry_timer when a network link starts opening and again when it closes.
constexpr s64 GRIDNODE_RetrySeconds = 5;

s64 node_timeout_seconds(const grid_t& grid) {
  // An option of 0 stands for the default: 0 gives 20 seconds, 45 gives 45.
  u32 t = grid.options.camera.node_timeout;
  return t ? t : 20;
}

}  // namespace

// The name is a copy of the one in the options. rename_task and gridnode_update_info write both
// places, so the two stay equal.
void gridnode_init_local(gridnode_t* node) {
  if (!node) return;
  grid_t& grid = *node->grid;
  node->is_local = true;
  node->is_network = false;
  string_set(node->name, grid.options.camera.application_name);
  string_set(node->version, grid.app_version);
  string_set_cstr(node->platform, "windows");
}

// There are two ways in. With a link_context the node becomes a network node, dst_id must be 0 and
// the id comes from the node's own socket. Without one the caller supplies a nonzero dst_id, which
// a local node subscribes on the grid's message node.
void gridnode_open(gridnode_t* node, const string_t& endpoint, u32 dst_id, msgsocket_fn send, gridnodeclosed_fn closed,
                   void* link_context) {
  if (!node) return;
  grid_t& grid = *node->grid;
  if (link_context)
    zu_ASSERT_TEXT(dst_id == 0, "a linked node gets its own socket");
  else
    zu_ASSERT_TEXT(dst_id != 0, "dst_id != 0");
  // Final only for a node without a link; a network node is put to Pending below until its first
  // reply arrives.
  node->status = GRIDNODESTATUS_Ready;
  node->sync_pending = false;
  // Ping replies to this node carry this counter as NodeSyncVersion, so each opening shows the
  // peer a new number.
  node->sync_counter++;
  node->is_network = link_context != nullptr;
  node->sync_version = 0;
  node->bytes_in = node->bytes_out = 0;
  node->rate_in = node->rate_out = 0;
  string_set(node->endpoint, endpoint);
  timer_stop(node->retry_timer);
  timer_stop(node->timeout_timer);
  node->closed = closed;
  node->link_context = link_context;
  node->dst_id = dst_id;
  if (node->is_local) msgnode_subscribe(grid.node_grid, dst_id);
  if (node->is_network) {
    // A failed attach does not end the opening: dst_id stays 0, and the node still goes Pending
    // with both timers running.
    if (msgsocket_attach(node->socket, send, node)) {
      msgsocket_subscribe(node->socket, grid.node_networkevent.id);
      if (node->is_liveview_consumer) msgsocket_subscribe(node->socket, grid.node_lvevent.id);
      node->dst_id = node->socket.id;
    }
    // Pending is set before the ping goes out because the reply to it is what gridnode_receive
    // turns into Ready. Set afterwards, it could overwrite a Ready that had already come.
    node->status = GRIDNODESTATUS_Pending;
    timer_start(node->retry_timer, GRIDNODE_RetrySeconds, TIMEUNIT_Seconds);
    timer_start(node->timeout_timer, node_timeout_seconds(grid), TIMEUNIT_Seconds);
    grid_task_ping(grid);
  }
  grid_node_changed(grid, node, false);
}

void grid_open_node(grid_t&, gridnode_t* node, const string_t& endpoint, u32 dst_id, msgsocket_fn send,
                    gridnodeclosed_fn closed, void* link_context) {
  gridnode_open(node, endpoint, dst_id, send, closed, link_context);
}

namespace {

// Answers a pending request here, for a node whose link is going: an answer routed
// through the socket would arrive after the link is gone and find no node to
// complete. The answer carries nothing for a reply handler; it only completes its
// task. (No handler scope either: a close may come from inside a handler.)
void answer_here(grid_t& grid, gridnode_t* node, u64 index, bool success) {
  // Copied by value and taken off the list before anything is delivered, so code run by the
  // completion cannot meet the same request and answer it twice.
  msg_t request = *array_get(node->pending_requests, index);
  array_remove(node->pending_requests, index);
  msg_t answer;
  msg_init_header(&answer);
  answer.num_bytes = sizeof(msg_t);
  answer.msg_id = request.msg_id;
  answer.seq_num = request.seq_num;
  answer.user_id = request.user_id;
  answer.msg_type = MSGTYPE_Reply;
  answer.flags = success ? 0u : u32(MSGFLAG_Nack);
  // Source and destination are swapped, so the answer looks as if it came from the node the
  // request was addressed to.
  answer.src_id = request.dst_id;
  answer.dst_id = grid.node_grid.id;
  answer.dst_session = request.src_session;
  msgnode_receive(grid.node_grid, &answer);
  // user_id is the mapping of the task that sent the request; 0 means no task is waiting for it.
  if (answer.user_id != 0) grid_task_complete(grid, answer.user_id, success);
}

}  // namespace

// Completes as successful only the requests of this message type that the running task sent. Those
// of other tasks stay pending, and a later close refuses them.
void grid_settle_node_requests(grid_t& grid, gridnode_t* node, u16 msg_id) {
  if (!node) return;
  const u32 mapping = grid.task ? task_mapping(grid.task) : 0;
  // Runs from the end because answer_here removes entry k: with three entries, taking out index 2
  // leaves 0 and 1 where they were. The reference r is dead once answer_here has been called.
  for (u64 k = array_size(node->pending_requests); k-- > 0;) {
    const msg_t& r = *array_get(node->pending_requests, k);
    if (r.msg_id == msg_id && r.user_id == mapping) answer_here(grid, node, k, true);
  }
}

// Drains the list until it is empty instead of counting to n, so a request added by a completion
// on the way is refused too.
void grid_discard_node_requests(grid_t& grid, gridnode_t* node) {
  if (!node) return;
  u64 n = array_size(node->pending_requests);
  if (n > 0) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "discarding %zu pending GRID request(s)", size_t(n));
    // Each one as if the node had refused it.
    while (array_not_empty(node->pending_requests)) answer_here(grid, node, 0, false);
  }
  // Runs even when no request was pending, since a transfer may be under way without one.
  grid_transfer_interrupt(grid, node);
}

// Undoes the subscriptions made in gridnode_open. It needs dst_id and is_liveview_consumer as they
// were while the link was up, so gridnode_close calls it before zeroing dst_id.
void gridnode_unlink(grid_t& grid, gridnode_t* node) {
  if (node->is_local && node->dst_id) msgnode_unsubscribe(grid.node_grid, node->dst_id);
  if (node->is_network && msgsocket_is_attached(node->socket)) {
    msgsocket_unsubscribe(node->socket, grid.node_networkevent.id);
    if (node->is_liveview_consumer) msgsocket_unsubscribe(node->socket, grid.node_lvevent.id);
    msgsocket_detach(node->socket);
  }
}

// The order matters: pending requests are refused first, then the closed callback runs while
// link_context and dst_id are still set, and only then is the socket detached and the link state
// wiped.
void gridnode_close(gridnode_t* node) {
  if (!node) return;
  grid_t& grid = *node->grid;
  grid_discard_node_requests(grid, node);
  if (node->closed) node->closed(node);
  gridnode_unlink(grid, node);
  // Only a close while still Pending counts as a failed attempt. The first two leave log_attempts
  // alone, the third turns it off, and the first reply of a later link resets both.
  if (node->status == GRIDNODESTATUS_Pending) {
    if (++node->failed_attempts >= 3) node->log_attempts = false;
    node->status = GRIDNODESTATUS_Disconnected;
  } else if (node->status != GRIDNODESTATUS_Removed) {
    node->status = GRIDNODESTATUS_Disconnected;
  }
  node->bytes_in = node->bytes_out = 0;
  node->rate_in = node->rate_out = 0;
  node->closed = nullptr;
  node->link_context = nullptr;
  node->dst_id = 0;
  // Frees the relay place; otherwise the assertion in grid_set_relay_node would stop another node
  // from taking it.
  if (grid.relay_node == node) {
    grid.relay_node = nullptr;
    node->is_relay = false;
  }
  // A node whose network mode this grid does not accept gets no retry, and the timer started by
  // gridnode_open is stopped.
  if (node->is_network) {
    if (grid_accepts_networkmode(grid, node->network_mode))
      timer_start(node->retry_timer, GRIDNODE_RetrySeconds, TIMEUNIT_Seconds);
    else
      timer_stop(node->retry_timer);
  }
  // Also reports the node as changed, which is why the close sends no such notice itself.
  grid_detach_node_cameras(grid, node);
}

void grid_close_node(grid_t&, gridnode_t* node) { gridnode_close(node); }

// The camera objects live on without a node. Each is marked Lost and unhooked before its notice,
// so a listener sees the final state; the list is emptied only after the walk over it.
void grid_detach_node_cameras(grid_t& grid, gridnode_t* node) {
  if (!node) return;
  for (u64 i = 0; i < array_size(node->cameras); ++i) {
    gridcamera_t* c = *array_get(node->cameras, i);
    c->camera.status = CAMERASTATUS_Lost;
    c->node = nullptr;
    grid_camera_changed(grid, c, CAMERAUPDATEFLAG_Status, 0, 0, false);
  }
  array_clear(node->cameras);
  grid_node_changed(grid, node, false);
}

void gridnode_receive(gridnode_t* node, const msg_t* msg) {
  grid_t& grid = *node->grid;
  bool expected = false;
  // For anything but a reply, and for a reply that matches no pending request, expected stays
  // false and is handed on to grid_dispatch like that.
  if (msg_type(msg) == MSGTYPE_Reply) {
    // Node, sequence number and user id must all match what was sent to this node.
    for (u64 i = 0; i < array_size(node->pending_requests); ++i) {
      const msg_t* r = array_get(node->pending_requests, i);
      if (r->seq_num != msg_seq_num(msg) || r->user_id != msg_user_id(msg)) continue;
      // Removed on the first match, so a second copy of the same reply counts as unexpected.
      array_remove(node->pending_requests, i);
      expected = true;
      break;
    }
  }
  if (node->is_network) {
    bool changed = false, ready = false;
    grid_text_t mode;
    // The mode is taken from any message that has data, not just from replies.
    if (msg_data(msg) && msgdata_get_str(msg_data(msg), nullptr, GRIDFIELD_NetworkMode, mode)) {
      gridnetworkmode_t m = gridnetworkmode_from_name(mode);
      if (m != node->network_mode) {
        node->network_mode = m;
        changed = true;
      }
    }
    if (msg_type(msg) == MSGTYPE_Reply) {
      // Any reply proves the link, even a refusal or one that matched no request.
      if (node->status == GRIDNODESTATUS_Pending) {
        node->status = GRIDNODESTATUS_Ready;
        node->log_attempts = true;
        node->connect_count++;
        node->failed_attempts = 0;
        changed = ready = true;
      }
      // Only replies push the timeout back; requests and events from the peer do not. With the
      // default, 20 seconds without a reply let the timer run out.
      timer_start(node->timeout_timer, node_timeout_seconds(grid), TIMEUNIT_Seconds);
    }
    if (changed) grid_node_changed(grid, node, false);
    if (ready) grid_transfer_resume(grid, node);
  }
  // Counted before dispatch because a handler may close the node, which zeroes the counters;
  // adding afterwards would leave a closed node with bytes.
  node->bytes_in += s32(msg_num_bytes(msg));
  grid_dispatch(grid, node, msg, expected);
}

// NodeInfo -------------------------------------------------------------------------------------

void gridnode_update_info(gridnode_t* node, const msgdata_t* f) {
  // Absent fields leave the node as it is, and present ones are compared before being stored. The
  // flags gather what differed, so the close and the notices come once, after every field is in.
  if (!node || !f) return;
  grid_t& grid = *node->grid;
  bool changed = false, endpoint_changed = false, options_changed = false;
  grid_text_t text;
  if (msgdata_get_str(f, nullptr, GRIDFIELD_NodeName, text) && string_ne(text, node->name)) {
    string_set(node->name, text);
    changed = true;
    if (node->is_local) {
      string_set(grid.options.camera.application_name, text);
      options_changed = true;
    }
  }
  // The local node's endpoint is not taken from a record.
  if (!node->is_local && msgdata_get_str(f, nullptr, GRIDFIELD_NodeEndpoint, text) && string_ne(text, node->endpoint)) {
    string_set(node->endpoint, text);
    changed = endpoint_changed = true;
  }
  msgdata_update_str(f, nullptr, GRIDFIELD_NodeVersion, changed, node->version);
  msgdata_update_str(f, nullptr, GRIDFIELD_NodePlatform, changed, node->platform);
  if (msgdata_get_str(f, nullptr, GRIDFIELD_NodeNetworkMode, text)) {
    gridnetworkmode_t m = gridnetworkmode_from_name(text);
    if (m != node->network_mode) {
      node->network_mode = m;
      changed = true;
      if (node->is_local) {
        grid.options.network_mode = m;
        options_changed = true;
      }
    }
  }
  bool consumer = false;
  if (msgdata_get_bool(f, nullptr, GRIDFIELD_NodeIsLiveviewConsumer, consumer) &&
      consumer != node->is_liveview_consumer) {
    node->is_liveview_consumer = consumer;
    changed = true;
    // Keeps the live socket's subscription in step with the flag. Without a socket the flag is
    // enough, as gridnode_open reads it at the next opening.
    if (node->is_network && msgsocket_is_attached(node->socket)) {
      if (consumer)
        msgsocket_subscribe(node->socket, grid.node_lvevent.id);
      else
        msgsocket_unsubscribe(node->socket, grid.node_lvevent.id);
    }
  }
  u64 value = 0;
  if (msgdata_get_u64(f, nullptr, GRIDFIELD_NodeDiskSpace, value) && value != node->disk_space) {
    node->disk_space = value;
    changed = true;
  }
  if (msgdata_get_u64(f, nullptr, GRIDFIELD_NodeMemoryUsage, value) && value != node->memory_use) {
    node->memory_use = value;
    changed = true;
  }
  // A peer's clock and up time are taken only within what a calendar holds (1970 to
  // the year 9999): the offsets kept from them are added and subtracted later, and a
  // forged extreme would overflow there.
  constexpr s64 k_max_clock_ms = 253402300799999;
  s64 ms = 0;
  // The offset is the peer's clock minus ours, message delay included: a peer at 10:00:05 when we
  // read 10:00:00 gives 5000.
  if (msgdata_get_s64(f, nullptr, GRIDFIELD_NodeDateTime, ms) && ms >= 0 && ms <= k_max_clock_ms &&
      ms - clock_epoch_ms() != node->clock_offset) {
    node->clock_offset = ms - clock_epoch_ms();
    changed = true;
  }
  // The start is kept on our clock: an up time of 60000 ms received at 1000000 gives 940000.
  if (msgdata_get_s64(f, nullptr, GRIDFIELD_NodeUpTime, ms) && ms >= 0 && ms <= k_max_clock_ms &&
      clock_epoch_ms() - ms != node->start_time) {
    node->start_time = clock_epoch_ms() - ms;
    changed = true;
  }
  // The open link belongs to the old endpoint. Closing it arms the retry timer if the mode is
  // accepted.
  if (endpoint_changed) gridnode_close(node);
  if (changed) grid_node_changed(grid, node, true);
  if (options_changed) grid_send_options(grid, true);
}

// Links to objects ----------------------------------------------------------------------------

void grid_set_relay_node(grid_t& grid, gridnode_t* node) {
  if (!node) return;
  zu_ASSERT_TEXT(grid.relay_node == nullptr || grid.relay_node == node, "one relay node");
  grid.relay_node = node;
  node->is_relay = true;
}

void grid_node_set_manual(grid_t&, gridnode_t* node) {
  if (node) node->is_manual = true;
}

void grid_node_set_private(grid_t&, gridnode_t* node) {
  if (node) node->is_private = true;
}

// The status is set before the close, which leaves Removed standing but turns other states into
// Disconnected.
void grid_mark_node_removed(grid_t&, gridnode_t* node) {
  if (!node || !node->is_network) return;
  node->status = GRIDNODESTATUS_Removed;
  gridnode_close(node);
}

// Lifts Removed first, since the close would keep it. Nothing is opened here; the close arms the
// retry timer.
void gridnode_reconnect(gridnode_t* node) {
  if (!node || !node->is_network) return;
  if (node->status == GRIDNODESTATUS_Removed) node->status = GRIDNODESTATUS_Disconnected;
  gridnode_close(node);
}

void grid_node_reconnect(grid_t& grid, const nodeselection_t& sel) {
  if (!selection_is_valid(sel)) return;
  grid_resolve_nodes(grid, sel, grid.node_work);
  for (u64 i = 0; i < array_size(grid.node_work); ++i) gridnode_reconnect(*array_get(grid.node_work, i));
}

namespace {

// Compares pointers and drops only the list entry; the object itself is not freed.
template <class T>
bool list_remove(array_t<T*>& list, T* obj) {
  for (u64 i = 0; i < array_size(list); ++i)
    if (*array_get(list, i) == obj) return array_remove(list, i);
  return false;
}

}  // namespace

// Keeps a camera in one node's list at a time by leaving the old list before joining the new.
// False also means the camera was already here.
bool gridnode_add_camera(gridnode_t* node, gridcamera_t* camera) {
  if (!node || !camera || camera->node == node) return false;
  if (camera->node) list_remove(camera->node->cameras, camera);
  if (!array_append(node->cameras, camera)) return false;
  camera->node = node;
  return true;
}

// Unlike grid_detach_node_cameras, this neither marks the camera Lost nor sends a notice.
bool gridnode_remove_camera(gridnode_t* node, gridcamera_t* camera) {
  if (!node || !camera || !zu_ASSERT_TEXT(camera->node == node, "camera->node == node")) return false;
  list_remove(node->cameras, camera);
  camera->node = nullptr;
  return true;
}

bool gridnode_add_photo(gridnode_t* node, gridphoto_t* photo) {
  if (!node || !photo || photo->node == node) return false;
  if (photo->node) list_remove(photo->node->photos, photo);
  if (!array_append(node->photos, photo)) return false;
  photo->node = node;
  return true;
}

// Built under the same download folder that gridphoto_delete_local checks file_path against before
// deleting.
bool gridphoto_make_path(grid_t& grid, gridphoto_t* photo, bool unique) {
  if (!photo) return false;
  return photo_make_path(grid.options.camera.download_path, photo->photo.computed_name, photo->photo.extension, unique,
                         photo->photo.name, photo->photo.file_path);
}

// A null photo or one without a node counts as not local.
bool gridphoto_node_is_local(const gridphoto_t* photo) { return photo && photo->node && photo->node->is_local; }

}  // namespace zu
