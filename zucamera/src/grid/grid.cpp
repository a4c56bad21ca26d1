// The grid object: building and freeing it, its message nodes, listeners,
// options and the questions other parts ask of it.
#include <cstdarg>

#include "grid_private.h"

#include <string>

#include "zu/core/core_context.h"
#include "zu/core/core_filesys.h"

namespace zu {

// Clears the whole struct, since sizeof on a reference gives the size of the object it refers to.
// Call it before filling in the listener, as anything set earlier is wiped.
void gridlistener_init(gridlistener_t& l) { std::memset(static_cast<void*>(&l), 0, sizeof l); }

void gridoptions_init(gridoptions_t& o) {
  cameraoptions_init(o.camera);
  o.liveview_consumer = false;
  o.persist_photos = false;
  o.transfer_request_size = 8388608;
  o.max_transfers = 4;
  o.network_mode = GRIDNETWORKMODE_P2P;
  o.transfer_mode = GRIDTRANSFERMODE_None;
}

void gridoptions_free(gridoptions_t& o) { cameraoptions_free(o.camera); }

// Copies field by field, so a field added to gridoptions_t needs a line here and in
// gridoptions_init, or grid_set_options will leave the old value in place.
void gridoptions_set(gridoptions_t& dst, const gridoptions_t& src) {
  cameraoptions_set(dst.camera, src.camera);
  dst.liveview_consumer = src.liveview_consumer;
  dst.persist_photos = src.persist_photos;
  dst.transfer_request_size = src.transfer_request_size;
  dst.max_transfers = src.max_transfers;
  dst.network_mode = src.network_mode;
  dst.transfer_mode = src.transfer_mode;
}

void gridsetup_init(gridsetup_t& setup) {
  string_init(setup.name);
  string_init(setup.version);
  path_init(setup.data_folder);
}

void gridsetup_free(gridsetup_t& setup) {
  string_free(setup.name);
  string_free(setup.version);
  path_free(setup.data_folder);
}

void grid_init(grid_t& grid, const gridsetup_t& setup) {
  camerafield_register();
  gridfield_register();
  gridmsg_register();
  transportmsg_register();
  // The zeroes must come first: they give a defined start to fields that get no init call below,
  // and would wipe whatever an earlier init had set up.
  std::memset(static_cast<void*>(&grid), 0, sizeof grid);
  gridtable_init(grid.barcode_table);
  gridtable_init(grid.camera_table);
  gridtable_init(grid.photo_table);
  gridtable_init(grid.node_table);
  array_init(grid.barcode_list);
  array_init(grid.camera_list);
  array_init(grid.photo_list);
  array_init(grid.node_list);
  array_init(grid.listeners);
  timer_init(grid.ping_timer);
  timer_init(grid.database_timer);
  timer_init(grid.local_node_timer);
  timer_init(grid.traffic_timer);
  msgwriter_init(grid.builder);
  grid.camera_stats_dirty = grid.node_stats_dirty = grid.disk_space_dirty = true;
  // Zero from the memset would read as a duration. -1 is the filler the camera commands send when
  // they have no number, and it goes out with a shoot until grid_set_bulb_timer replaces it.
  grid.bulb_timer = -1;
  string_init(grid.local_address);
  string_init(grid.local_endpoint);
  string_init(grid.app_version);
  string_set(grid.app_version, setup.version);
  path_init(grid.data_folder);
  path_copy(grid.data_folder, setup.data_folder);
  string_init(grid.log_path);
  string_set(grid.log_path, context_log_path().path);
  path_init(grid.photo_folder);
  gridoptions_init(grid.options);
  string_set(grid.options.camera.application_name, setup.name);
  array_init(grid.transfer_queue);
  for (buffer_t& b : grid.transfer_spares) buffer_init(b);
  stringarray_init(grid.restore_list);
  selection_init(grid.barcode_selection);
  cameraselection_init(grid.camera_selection);
  selection_init(grid.node_selection);
  selection_init(grid.photo_selection);
  stringarray_init(grid.scratch_keys);
  array_init(grid.barcode_work);
  array_init(grid.camera_work);
  array_init(grid.node_work);
  array_init(grid.photo_work);
  corestats_init(grid.process_stats);
  version_init(grid.change_id);
  version_new(grid.change_id);

  static const string_t local = ZU_STR("local");
  // The new grid holds no nodes yet, so this lookup can only produce one by creating it, which is
  // why it follows the init calls of the tables and lists. If none comes back, local_node stays
  // null from the memset, and grid_set_options checks for that.
  if (gridnode_t* n = grid_find_node(grid, local, true)) {
    grid.local_node = n;
    gridnode_init_local(n);
  }
  msgnode_init(grid.node_grid);
  msgnode_init(grid.node_lvevent);
  msgnode_init(grid.node_relayevent);
  msgnode_init(grid.node_networkevent);
  taskmap_init(grid.tasks);
  // Without a data folder there is no photo folder: "photos" alone would name one
  // in the working directory.
  static const string_t photos = ZU_STR("photos");
  if (path_not_empty(setup.data_folder)) path_join(grid.photo_folder, setup.data_folder, photos);
}

// Frees the contents and then the memory of each object the four lists point to, and only
// afterwards the lists and tables themselves. Open tasks are not answered here; grid_stop does
// that while the message nodes are still attached.
void grid_free(grid_t& grid) {
  version_free(grid.change_id);
  for (u64 i = 0; i < array_size(grid.barcode_list); ++i) {
    gridbarcode_free(**array_get(grid.barcode_list, i));
    memory_free(*array_get(grid.barcode_list, i));
  }
  for (u64 i = 0; i < array_size(grid.camera_list); ++i) {
    gridcamera_free(**array_get(grid.camera_list, i));
    memory_free(*array_get(grid.camera_list, i));
  }
  for (u64 i = 0; i < array_size(grid.photo_list); ++i) {
    gridphoto_free(**array_get(grid.photo_list, i));
    memory_free(*array_get(grid.photo_list, i));
  }
  for (u64 i = 0; i < array_size(grid.node_list); ++i) {
    gridnode_t* n = *array_get(grid.node_list, i);
    // A node still linked would leave subscriptions naming freed endpoints.
    gridnode_unlink(grid, n);
    gridnode_free(*n);
    memory_free(n);
  }
  gridtable_free(grid.barcode_table);
  gridtable_free(grid.camera_table);
  gridtable_free(grid.photo_table);
  gridtable_free(grid.node_table);
  array_free(grid.barcode_list);
  array_free(grid.camera_list);
  array_free(grid.photo_list);
  array_free(grid.node_list);
  array_free(grid.listeners);
  msgwriter_free(grid.builder);
  string_free(grid.local_address);
  string_free(grid.local_endpoint);
  string_free(grid.app_version);
  path_free(grid.data_folder);
  string_free(grid.log_path);
  path_free(grid.photo_folder);
  gridoptions_free(grid.options);
  array_free(grid.transfer_queue);
  for (buffer_t& b : grid.transfer_spares) buffer_free(b);
  stringarray_free(grid.restore_list);
  selection_free(grid.barcode_selection);
  cameraselection_free(grid.camera_selection);
  selection_free(grid.node_selection);
  selection_free(grid.photo_selection);
  stringarray_free(grid.scratch_keys);
  array_free(grid.barcode_work);
  array_free(grid.camera_work);
  array_free(grid.node_work);
  array_free(grid.photo_work);
  msgnode_free(grid.node_grid);
  msgnode_free(grid.node_lvevent);
  msgnode_free(grid.node_relayevent);
  msgnode_free(grid.node_networkevent);
  taskmap_free(grid.tasks);
  grid.local_node = nullptr;
}

// Attaches in order and stops at the first failure, leaving the nodes before it attached until
// grid_stop detaches all four. Only node_grid gets a handler; it is given the grid's address, so
// the grid must not move in memory while attached.
bool grid_start(grid_t& grid) {
  return msgnode_attach(grid.node_grid, grid_on_message, &grid) &&
         msgnode_attach(grid.node_lvevent, nullptr, nullptr) &&
         msgnode_attach(grid.node_relayevent, nullptr, nullptr) &&
         msgnode_attach(grid.node_networkevent, nullptr, nullptr);
}

namespace {

// Requests sent for a task that is gone: their answers complete nothing any more.
void drop_pending_of(grid_t& grid, u32 mapping) {
  for (u64 i = 0; i < array_size(grid.node_list); ++i) {
    array_t<msg_t>& list = (*array_get(grid.node_list, i))->pending_requests;
    // Runs from the end so that a removal does not shift an entry still to be looked at; several
    // requests with the same user_id all go.
    for (u64 k = array_size(list); k-- > 0;)
      if (array_get(list, k)->user_id == mapping) array_remove(list, k);
  }
}

}  // namespace

// Tasks are answered first, while the message nodes are still attached. The purge waits until the
// loop is over because the loop reads the tasks from that same map.
void grid_stop(grid_t& grid) {
  u64 n = array_size(grid.tasks.tasks);
  if (n > 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "discarding %llu GRID tasks", (unsigned long long)n);
    // By index over a copy: answering may not change the table, but stay safe.
    for (u64 i = 0; i < array_size(grid.tasks.tasks); ++i) {
      gridtask_t* t = *array_get(grid.tasks.tasks, i);
      // Cancelled first, so the reply is made from a task already in that state.
      task_cancel(t);
      grid_task_reply(grid, t);
      drop_pending_of(grid, task_mapping(t));
    }
  }
  taskmap_purge(grid.tasks);
  msgnode_detach(grid.node_grid);
  msgnode_detach(grid.node_lvevent);
  msgnode_detach(grid.node_relayevent);
  msgnode_detach(grid.node_networkevent);
}

void grid_on_message(msgnode_t*, const msg_t* msg, void* userctx) {
  grid_t& grid = *static_cast<grid_t*>(userctx);
  // Every reader below walks the body as one Object; anything else from a peer is
  // dropped here rather than reported deep inside a handler.
  const msgdata_t* body = msg_data(msg);
  if (body && msgdata_type(body) != MSGDATATYPE_Object) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "dropped GRID message %u: its body is no object", u32(msg_id(msg)));
    return;
  }
  u32 src = msg_src(msg);
  for (u64 i = 0; i < array_size(grid.node_list); ++i) {
    gridnode_t* n = *array_get(grid.node_list, i);
    // A dst_id of 0 counts as no id, so such a node is skipped even when src is 0 as well. The
    // first match takes the message; with no match it is dropped without a log line.
    if (n->dst_id != 0 && n->dst_id == src) {
      gridnode_receive(n, msg);
      return;
    }
  }
}

// Stores only the pointer: the listener has to outlive its entry, and grid_free does not free it.
// Null is ignored. Adding the same listener twice makes two entries, and grid_remove_listener
// takes out both.
void grid_add_listener(grid_t& grid, gridlistener_t* l) {
  if (l) array_append(grid.listeners, gridlistenerentry_t{l});
}

void grid_remove_listener(grid_t& grid, gridlistener_t* l) {
  for (u64 i = array_size(grid.listeners); i-- > 0;)
    if (array_get(grid.listeners, i)->listener == l) array_remove(grid.listeners, i);
}

namespace {
// The download folder is made by the first download; until then its free space is
// that of the nearest folder above it that exists, whose file system will hold it.
void log_download_path(const string_t& path) {
  string_t at;
  string_init(at);
  string_set(at, path);
  std::string text = string_cstr(path);
  // Drops one path part at a time. With only /data present, /data/photos/new becomes /data/photos
  // and then /data, where the loop ends. For /new the slash is at 0 and is kept, giving / and not
  // an empty string. A relative path with no existing folder ends empty.
  while (!text.empty() && !filesys_exists_str(at)) {
    const size_t slash = text.find_last_of('/');
    text = slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
    string_set_std(at, text);
  }
  // An empty text means no folder was found, so there is no file system to ask and 0 is logged.
  const f64 gib = text.empty() ? 0 : f64(filesys_free_space(at)) / f64(1ull << 30);
  if (string_eq(at, path))
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo download path updated (%.2f GB free): %s", gib,
               string_cstr(path));
  else
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera,
               "photo download path updated (%.2f GB free, made at the first download): %s", gib, string_cstr(path));
  string_free(at);
}
}  // namespace

void grid_set_options(grid_t& grid, const gridoptions_t& options) {
  // Compared before gridoptions_set, which overwrites the old path the test needs.
  if (string_ne(options.camera.download_path, grid.options.camera.download_path))
    log_download_path(options.camera.download_path);
  gridoptions_set(grid.options, options);
  // The local node carries its own copies of these three options, so they are brought in line
  // before grid_node_changed is called on it.
  if (gridnode_t* local = grid.local_node) {
    local->network_mode = options.network_mode;
    local->is_liveview_consumer = options.liveview_consumer;
    string_set(local->name, options.camera.application_name);
    grid_node_changed(grid, local, true);
  }
  grid_send_options(grid, false);
}

void grid_set_local_address(grid_t& grid, const string_t& address, const string_t& endpoint) {
  zu_ASSERT_TEXT(string_not_empty(address), "address not empty");
  zu_ASSERT_TEXT(string_not_empty(endpoint), "endpoint not empty");
  string_set(grid.local_address, address);
  string_set(grid.local_endpoint, endpoint);
}

// Questions ---------------------------------------------------------------------------------

bool grid_node_is_network(const gridnode_t* node) { return node && node->is_network; }

void grid_peer_log(grid_t&, gridnode_t* node, const char* format, ...) {
  // Only network nodes go through the limiter, which is kept per node. A null or non-network node
  // skips it and is always logged.
  if (grid_node_is_network(node) && !loglimit_allow(node->log_limit, LOGCATEGORY_Network, string_cstr(node->key)))
    return;
  va_list args;
  va_start(args, format);
  log_vprintf(LOGLEVEL_Warning, LOGCATEGORY_Network, format, args);
  va_end(args);
}

bool grid_is_local(const gridnode_t* node) { return node && node->is_local; }

bool grid_camera_is_connected(const gridcamera_t* camera) { return camera && camera_is_connected(camera->camera); }

// True when one of the four listed states holds and timer_update on the timeout timer returns
// false. Disconnected falls to the default, so a node is never unresponsive and due for a
// reconnect at once.
bool grid_node_is_unresponsive(gridnode_t* node) {
  if (!node || !node->is_network) return false;
  switch (node->status) {
    case GRIDNODESTATUS_Pending:
    case GRIDNODESTATUS_Ready:
    case GRIDNODESTATUS_Busy:
    case GRIDNODESTATUS_Error:
      return !timer_update(node->timeout_timer);
    default:
      return false;
  }
}

bool grid_node_should_reconnect(gridnode_t* node) {
  if (!node || !node->is_network || node->status != GRIDNODESTATUS_Disconnected) return false;
  // The timer is asked first, so timer_update runs even when the network mode then rules the node
  // out.
  return !timer_update(node->retry_timer) && grid_accepts_networkmode(*node->grid, node->network_mode);
}

// Both sides of a pair get the same answer: P2P and Slave refuse each other, two Slaves do too,
// and a Master accepts and is accepted by P2P, Slave and Master.
bool grid_accepts_networkmode(const grid_t& grid, gridnetworkmode_t peer) {
  switch (grid.options.network_mode) {
    case GRIDNETWORKMODE_P2P:
      return peer != GRIDNETWORKMODE_Slave;
    case GRIDNETWORKMODE_Slave:
      return peer == GRIDNETWORKMODE_Master;
    default:
      return true;
  }
}

}  // namespace zu
