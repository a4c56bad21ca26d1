#pragma once
// What the grid's own files share: the keyed tables and the listener calls.
#include "zu/grid/grid.h"
#include "zu/grid/grid_transfer.h"

namespace zu {

void gridtable_init(gridtable_t& t);
void gridtable_free(gridtable_t& t);
// Objects are kept by pointer; `key_of` gives an object's key, whose text must not
// change while the object is in the table.
using gridkey_fn = const string_t& (*)(const void* object);
void* gridtable_find(const gridtable_t& t, const string_t& key);
bool gridtable_insert(gridtable_t& t, void* object, gridkey_fn key_of);
void gridtable_remove(gridtable_t& t, const string_t& key);
// The object's key text moved (the same text, elsewhere): its entry takes the new
// place. The old text must still be readable during the call.
void gridtable_rekey(gridtable_t& t, const string_t& key);
// The tables' hash of a key's text; its low bits choose the key's first slot.
u32 gridtable_hash(const char* text, u64 length);
// Gathers the photo's texts into one block: a record costs one block for its texts
// instead of one for each (a rig keeps tens of thousands of records).
void gridphoto_pack(grid_t& grid, gridphoto_t& photo);
// Appends the camera's whole CameraInfo object to the open container: the bytes
// kept from the last time while the camera has not changed, else written anew
// (and kept).
bool gridcamera_write_info(gridcamera_t& camera, msgwriter_t& w);

// Calls one callback slot of every listener, in registration order; a null slot
// is skipped.
#define GRID_NOTIFY(grid, slot, ...)                                  \
  do {                                                                \
    for (u64 i_ = 0; i_ < array_size((grid).listeners); ++i_) {       \
      gridlistener_t* l_ = array_get((grid).listeners, i_)->listener; \
      if (l_->slot) l_->slot(l_->userctx __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                 \
  } while (0)

// Sets a handler context member for one handler's span and restores it after.
struct gridhandlerscope_t {
  gridnode_t*& slot;
  gridnode_t* saved;
  gridhandlerscope_t(gridnode_t*& s, gridnode_t* node) : slot(s), saved(s) {
    zu_ASSERT_TEXT(s == nullptr, "handler node == nullptr");
    s = node;
  }
  ~gridhandlerscope_t() { slot = saved; }
};

// A text read from a message (or built), released at the end of its scope.
struct grid_text_t {
  string_t s;
  grid_text_t() { string_init(s); }
  ~grid_text_t() { string_free(s); }
  grid_text_t(const grid_text_t&) = delete;
  grid_text_t& operator=(const grid_text_t&) = delete;
  operator string_t&() { return s; }
};

// A request's node or photo selection, read without creating records and freed
// with the reader.
template <class S>
struct grid_selection_reader_t {
  S sel;
  bool ok;
  grid_selection_reader_t(grid_t& grid, const msg_t* msg, bool (*read)(grid_t&, const msgdata_t*, S&, bool)) {
    selection_init(sel);
    ok = msg_data(msg) && read(grid, msg_data(msg), sel, false);
  }
  ~grid_selection_reader_t() { selection_free(sel); }
  grid_selection_reader_t(const grid_selection_reader_t&) = delete;
  grid_selection_reader_t& operator=(const grid_selection_reader_t&) = delete;
};

bool grid_node_is_network(const gridnode_t* node);
// A Warning in Network about what a node sent; a network node's lines are held
// to its log budget, so no peer can fill the disk through the log.
void grid_peer_log(grid_t& grid, gridnode_t* node, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Answers as done the requests of `msg_id` that the current task (or no task) left
// pending at the node: for a node this grid is about to close itself, whose
// answers could no longer arrive.
void grid_settle_node_requests(grid_t& grid, gridnode_t* node, u16 msg_id);
// Drops a node's subscriptions and detaches its socket (the message side of a close).
void gridnode_unlink(grid_t& grid, gridnode_t* node);
void grid_now_text(string_t& out);
// Takes the request builder and opens a message with the header; false when busy
// or failing (the builder is then given back).
bool grid_begin(grid_t& grid, u16 msg_id);
void grid_end(grid_t& grid);

// A task's request: when admitted, the header, then `fields(writer)`, finished as
// a Request and handed to `route(msg)`; the builder is given back in every case.
// False when nothing was built.
template <class W, class R>
bool grid_request(grid_t& grid, u16 msg_id, W fields, R route) {
  if (!grid_admit(grid, GRIDTASK_Request) || !grid_begin(grid, msg_id)) return false;
  msg_t* msg = nullptr;
  bool built = fields(grid.builder) && grid_finish_msg(grid, grid.builder, MSGTYPE_Request, &msg);
  if (built) route(msg);
  grid_end(grid);
  return built;
}

// True when `path` lies inside `folder` (not the folder itself), links resolved.
bool grid_path_is_inside(const string_t& folder, const string_t& path);
// Empties the download folder (never the folder itself) and removes the photo records.
void grid_purge_local(grid_t& grid);

// The message handlers built here.
bool grid_on_ping_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_ping_reply(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_detect_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_camera_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_sync_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_set_options_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_sync_reply(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_camera_updated(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_liveview_updated(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_custom_text(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_camera_info(grid_t& grid, gridnode_t* node, const msgdata_t* fields);
bool grid_on_options_info(grid_t& grid, gridnode_t* node, const msgdata_t* fields);
void grid_on_node_updated(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_photo_updated(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_node_info(grid_t& grid, gridnode_t* node, const msgdata_t* fields);
bool grid_on_photo_info(grid_t& grid, gridnode_t* node, const msgdata_t* fields);
bool grid_on_set_sequence_num_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_set_batch_num_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_sync_batch_num_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_rename_node_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_remove_node_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_set_network_mode_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_clean_node_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_transfer_log_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_on_transfer_log_reply(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_rename_photo_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
// Download and Reshoot: a photo selection passed on.
bool grid_on_photo_command_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_delete_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool grid_on_relink_photo_request(grid_t& grid, gridnode_t* node, const msg_t* msg);
void grid_task_node_event(grid_t& grid, gridnode_t* node);
void grid_task_photo_event(grid_t& grid, gridphoto_t* photo);
void grid_task_camera_event(grid_t& grid, gridcamera_t* camera, u32 flags, u32 value_mask, u32 range_mask);
void grid_task_options_event(grid_t& grid);
void grid_task_liveview_event(grid_t& grid, gridcamera_t* camera);

}  // namespace zu
