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

bool grid_node_is_network(const gridnode_t* node);
// Drops a node's subscriptions and detaches its socket (the message side of a close).
void gridnode_unlink(grid_t& grid, gridnode_t* node);
void grid_now_text(string_t& out);
// Takes the request builder and opens a message with the header; false when busy
// or failing (the builder is then given back).
bool grid_begin(grid_t& grid, u16 msg_id);
void grid_end(grid_t& grid);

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
void grid_task_node_event(grid_t& grid, gridnode_t* node);
void grid_task_photo_event(grid_t& grid, gridphoto_t* photo);
void grid_task_camera_event(grid_t& grid, gridcamera_t* camera, u32 flags, u32 value_mask, u32 range_mask);
void grid_task_options_event(grid_t& grid);
void grid_task_liveview_event(grid_t& grid, gridcamera_t* camera);

}  // namespace zu
