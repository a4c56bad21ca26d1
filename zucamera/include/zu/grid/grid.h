#pragma once
// The grid: the program's shared picture of every node, camera, photo and barcode
// across the network, and how it talks to its nodes. Everything runs on the logic
// thread; other threads reach the grid only through messages to its node "grid".
// The local node's name, version and data folder come from the setup given at
// init, so one process may hold several grids (tests link them with sockets).
#include "zu/camera/camera_options.h"
#include "zu/core/core_stats.h"
#include "zu/core/inline/core_task.h"
#include "zu/grid/grid_records.h"

namespace zu {

// The most photo blocks kept for transfers that run at once.
constexpr u32 GRID_TransferSpares = 8;
// The most of its log file a node sends in answer to TransferLog.
constexpr u64 GRID_LogTransferLimit = 8388608;

// Objects by key: open addressing by the key's hash, probing the following slots,
// kept at most 3/4 full (a grid holds tens of thousands of photos, and a photo
// message looks its photo up). A slot holds the hash and the key's text, so a
// search visits no object; it stays 24 bytes, as the table has a slot or two for
// every photo a grid keeps.
struct gridtableentry_t {
  u32 hash;         // the table's hash of the key (grid_table.cpp)
  u32 length;       // the key's length; 0 marks an empty slot (keys are never empty)
  const char* key;  // the object's own key text
  void* object;
};
struct gridtable_t {
  u64 num_entries;
  u64 capacity;              // slots, a power of two (0 until the first insert)
  gridtableentry_t* slots;  // "h[]"
};

struct gridoptions_t {
  cameraoptions_t camera;
  bool liveview_consumer;
  bool persist_photos;
  u32 transfer_request_size;
  s32 max_transfers;
  gridnetworkmode_t network_mode;
  gridtransfermode_t transfer_mode;
};

struct gridstats_t {
  s32 cameras_connected;
  s32 cameras_available;
  s32 cameras_lost;
  s32 nodes_connected;
  s32 nodes_pending;
  u32 transfers_queued;
  s32 transfers_active;
  s32 transfer_progress;
  f32 network_in_rate;
  f32 network_out_rate;
};

struct gridlistener_t {
  void* userctx;
  void (*on_barcode_added)(void*, gridbarcode_t*);
  void (*on_camera_added)(void*, gridcamera_t*);
  void (*on_photo_added)(void*, gridphoto_t*);
  void (*on_node_added)(void*, gridnode_t*);
  void (*on_photo_taken)(void*, gridphoto_t*);
  void (*on_barcode_updated)(void*, gridbarcode_t*);
  void (*on_camera_updated)(void*, gridcamera_t*, u32 flags);
  void (*on_photo_updated)(void*, gridphoto_t*);
  void (*on_node_updated)(void*, gridnode_t*);
  void (*on_node_stats_updated)(void*, gridnode_t*);
  void (*on_options_updated)(void*, const gridoptions_t*);
  void (*on_database_changed)(void*);
  void (*on_photo_saved)(void*, gridphoto_t*);
  void (*on_warnings_updated)(void*, const gridwarnings_t*);
  void (*on_camera_groups_updated)(void*);
};

void gridlistener_init(gridlistener_t& l);

struct gridlistenerentry_t {
  gridlistener_t* listener;
};

// What a grid is told about its own node at init.
struct gridsetup_t {
  string_t name;       // the node's name (the options' ApplicationName)
  string_t version;    // the program's version text
  path_t data_folder;  // photo records lie in its "photos"
};

struct gridtaskdata_t {
  msg_t request;  // the header of the request being served
};
using gridtask_t = task_t<gridtaskdata_t>;

struct grid_t {
  gridtable_t barcode_table;
  array_t<gridbarcode_t*> barcode_list;
  gridtable_t camera_table;
  array_t<gridcamera_t*> camera_list;
  gridtable_t photo_table;
  array_t<gridphoto_t*> photo_list;
  gridtable_t node_table;
  array_t<gridnode_t*> node_list;
  array_t<gridlistenerentry_t> listeners;
  u32 network_node_count;
  timer_t ping_timer;
  timer_t database_timer;
  timer_t local_node_timer;
  timer_t traffic_timer;
  msgwriter_t builder;
  bool camera_stats_dirty;
  bool node_stats_dirty;
  bool disk_space_dirty;
  bool database_dirty;
  bool node_limit_logged;  // the node limit was met and said so
  s64 bulb_timer;
  u64 restore_cursor;
  gridnode_t* handler_requestnode;
  gridnode_t* handler_replynode;
  gridnode_t* handler_eventnode;
  gridnode_t* relay_node;
  gridnode_t* local_node;
  string_t local_address;
  string_t local_endpoint;
  path_t photo_folder;
  gridoptions_t options;
  gridwarnings_t warnings;
  gridstats_t stats;
  array_t<gridphoto_t*> transfer_queue;
  // Blocks of photos received in memory, for the next ones: as many as transfers
  // ran at once, all but one given back when the queue empties.
  buffer_t transfer_spares[GRID_TransferSpares];
  stringarray_t restore_list;
  u32 sequence_num;
  u32 batch_num;
  barcodeselection_t barcode_selection;
  cameraselection_t camera_selection;
  nodeselection_t node_selection;
  photoselection_t photo_selection;
  stringarray_t scratch_keys;
  array_t<gridbarcode_t*> barcode_work;
  array_t<gridcamera_t*> camera_work;
  array_t<gridnode_t*> node_work;
  array_t<gridphoto_t*> photo_work;
  corestats_t process_stats;
  version_t change_id;
  msgnode_t node_grid;
  msgnode_t node_lvevent;
  msgnode_t node_relayevent;
  msgnode_t node_networkevent;
  taskmap_t<gridtaskdata_t> tasks;
  gridtask_t* task;
  gridcamera_t* current_camera;
  gridcamera_t* last_connected_camera;
  string_t app_version;  // the local node's version text, from the setup
  path_t data_folder;    // from the setup: fetched logs are saved here
  string_t log_path;     // the log file TransferLog answers with: the core's own
};

// Lifecycle -----------------------------------------------------------------------

void gridsetup_init(gridsetup_t& setup);
void gridsetup_free(gridsetup_t& setup);
void grid_init(grid_t& grid, const gridsetup_t& setup);
void grid_free(grid_t& grid);
bool grid_start(grid_t& grid);
void grid_stop(grid_t& grid);
void grid_update(grid_t& grid);
// The handler of "grid": hands the message to the node it came from.
void grid_on_message(msgnode_t* node, const msg_t* msg, void* userctx);

void grid_add_listener(grid_t& grid, gridlistener_t* l);
void grid_remove_listener(grid_t& grid, gridlistener_t* l);
void grid_set_options(grid_t& grid, const gridoptions_t& options);
void grid_set_local_address(grid_t& grid, const string_t& address, const string_t& endpoint);

void gridoptions_init(gridoptions_t& o);
void gridoptions_free(gridoptions_t& o);
void gridoptions_set(gridoptions_t& dst, const gridoptions_t& src);

inline const array_t<gridcamera_t*>& grid_camera_list(const grid_t& g) { return g.camera_list; }
inline const array_t<gridphoto_t*>& grid_photo_list(const grid_t& g) { return g.photo_list; }
inline const array_t<gridnode_t*>& grid_node_list(const grid_t& g) { return g.node_list; }
inline const array_t<gridbarcode_t*>& grid_barcode_list(const grid_t& g) { return g.barcode_list; }
inline const gridstats_t* grid_stats(const grid_t& g) { return &g.stats; }
inline const gridwarnings_t* grid_warnings(const grid_t& g) { return &g.warnings; }
inline u32 grid_sequence_num(const grid_t& g) { return g.sequence_num; }
inline u32 grid_batch_num(const grid_t& g) { return g.batch_num; }

bool grid_is_local(const gridnode_t* node);
bool grid_camera_is_connected(const gridcamera_t* camera);
bool grid_node_is_unresponsive(gridnode_t* node);
bool grid_node_should_reconnect(gridnode_t* node);
bool grid_accepts_networkmode(const grid_t& grid, gridnetworkmode_t peer);
// Network nodes a grid learns of by itself (announcements, other nodes' lists):
// far above a real rig, and a bound on what forged announcements can make us hold.
constexpr u64 GRID_MaxLearnedNodes = 128;
// Whether one more network node may be learned; the first refusal is logged.
bool grid_may_learn_node(grid_t& grid);
// A network node's key is a plain dotted IPv4 address.
bool grid_is_ipv4_address(const string_t& text);
// True when the endpoint is "tcp://<address>:<port>" with a port in 1..65535: a
// peer may only ever name its own listener.
bool grid_endpoint_names(const string_t& endpoint, const string_t& address);

// Records ---------------------------------------------------------------------------

gridnode_t* grid_find_node(grid_t& grid, const string_t& key, bool create);
gridcamera_t* grid_find_camera(grid_t& grid, const string_t& key, bool create);
gridphoto_t* grid_find_photo(grid_t& grid, const string_t& key, bool create);
gridbarcode_t* grid_find_barcode(grid_t& grid, const string_t& key, bool create);
gridbarcode_t* grid_add_barcode(grid_t& grid, gridcamera_t* camera, const string_t& text);
void gridbarcode_update_text(grid_t& grid, gridbarcode_t* barcode);
// Applies a PhotoInfo record from `sender` (null: this program's own restore).
void grid_update_photo(grid_t& grid, gridphoto_t* photo, gridnode_t* sender, const msgdata_t* fields);
void grid_update_warnings(grid_t& grid);

// Selections ------------------------------------------------------------------------

void grid_resolve_cameras(grid_t& grid, const cameraselection_t& sel, array_t<gridcamera_t*>& out);
void grid_resolve_nodes(grid_t& grid, const nodeselection_t& sel, array_t<gridnode_t*>& out);
void grid_resolve_photos(grid_t& grid, const photoselection_t& sel, array_t<gridphoto_t*>& out);
void grid_resolve_barcodes(grid_t& grid, const barcodeselection_t& sel, array_t<gridbarcode_t*>& out);
gridcamera_t* grid_first_camera(grid_t& grid, const cameraselection_t& sel);

bool cameraselection_write(grid_t& grid, msgwriter_t& w, const cameraselection_t& sel);
bool nodeselection_write(grid_t& grid, msgwriter_t& w, const nodeselection_t& sel);
bool photoselection_write(grid_t& grid, msgwriter_t& w, const photoselection_t& sel);
bool cameraselection_read(grid_t& grid, const msgdata_t* body, cameraselection_t& sel, bool create);
bool nodeselection_read(grid_t& grid, const msgdata_t* body, nodeselection_t& sel, bool create);
bool photoselection_read(grid_t& grid, const msgdata_t* body, photoselection_t& sel, bool create);
// The one photo a photo selection in the fields names; null when none or several.
gridphoto_t* grid_single_photo(grid_t& grid, const msgdata_t* fields, bool create);
// The key and endpoint other nodes know a node by: this computer's address for the
// local node.
const string_t& grid_node_message_key(const grid_t& grid, const gridnode_t* node);
const string_t& grid_node_message_endpoint(const grid_t& grid, const gridnode_t* node);

// Messages, dispatch and tasks ------------------------------------------------------------

enum gridtaskkind_t : u32 { GRIDTASK_Request = 0, GRIDTASK_Reply, GRIDTASK_Event };

bool grid_write_header(grid_t& grid, msgwriter_t& w, u16 msg_id);
bool grid_finish_msg(grid_t& grid, msgwriter_t& w, msgtype_t type, msg_t** out);
// `reply_expected`: for a reply, whether it answered a request this grid sent to
// that node (only such a reply completes a task).
void grid_dispatch(grid_t& grid, gridnode_t* node, const msg_t* msg, bool reply_expected);
bool grid_handle_info(grid_t& grid, gridnode_t* node, const msgdata_t* field);
void grid_task_reply(grid_t& grid, gridtask_t* task);
bool grid_send_reply(grid_t& grid, const msg_t* request, msg_t* reply);
bool grid_send_nack(grid_t& grid, const msg_t* request, msg_t* reply);
void grid_task_complete(grid_t& grid, u32 mapping, bool success);
// The served request's own count: completes it and answers when it was the last.
void grid_task_finish(grid_t& grid, bool success);

using gridrequest_fn = bool (*)(grid_t& grid, gridnode_t* node, const msg_t* msg);
using gridreply_fn = void (*)(grid_t& grid, gridnode_t* node, const msg_t* msg);
// The request handler of a message id, null when the id has none.
gridrequest_fn grid_request_handler(u16 msg_id);

bool grid_admit(grid_t& grid, gridtaskkind_t kind);
bool grid_send_to_node(grid_t& grid, gridnode_t* node, msg_t* request);
bool grid_send_to_all(grid_t& grid, msg_t* request);
bool grid_send_by_nodes(grid_t& grid, const nodeselection_t& sel, msg_t* request);
bool grid_send_by_photos(grid_t& grid, const photoselection_t& sel, msg_t* request);
bool grid_publish_event(grid_t& grid, msg_t* event);

void grid_camera_changed(grid_t& grid, gridcamera_t* camera, u32 flags, u32 value_mask, u32 range_mask, bool broadcast);
void grid_node_changed(grid_t& grid, gridnode_t* node, bool broadcast);
void grid_photo_changed(grid_t& grid, gridphoto_t* photo, bool broadcast);
void grid_photo_saved(grid_t& grid, gridphoto_t* photo);
void grid_options_changed(grid_t& grid, bool notify);
void grid_send_options(grid_t& grid, bool notify);

// Actions ------------------------------------------------------------------------------
// The operator's commands: each checks its selection, keeps a copy in the grid and
// runs its task. An invalid selection does nothing.

void grid_camera_connect(grid_t& grid, const cameraselection_t& sel);
void grid_camera_disconnect(grid_t& grid, const cameraselection_t& sel);
void grid_camera_shoot(grid_t& grid, const cameraselection_t& sel);
void grid_camera_autofocus(grid_t& grid, const cameraselection_t& sel);
void grid_camera_identify(grid_t& grid, const cameraselection_t& sel);
void grid_camera_liveview_focus(grid_t& grid, const cameraselection_t& sel, liveviewfocusstep_t step);
void grid_camera_liveview_position(grid_t& grid, const cameraselection_t& sel, s32 x, s32 y);
void grid_camera_enable_liveview(grid_t& grid, const cameraselection_t& sel, bool on);
void grid_camera_enable_liveview_zoom(grid_t& grid, const cameraselection_t& sel, bool on);
void grid_camera_enable_liveview_dof(grid_t& grid, const cameraselection_t& sel, bool on);
void grid_camera_enable_video(grid_t& grid, const cameraselection_t& sel, bool on);
void grid_camera_set_property(grid_t& grid, const cameraselection_t& sel, camerapropertytype_t type,
                              const string_t& value);
void grid_camera_format(grid_t& grid, const cameraselection_t& sel);
void grid_sync_clocks(grid_t& grid, const cameraselection_t& sel, s64 amount, timeunit_t unit);
void grid_check_clocks(grid_t& grid, const cameraselection_t& sel);
void grid_camera_set_liveview_fps(grid_t& grid, const cameraselection_t& sel, s32 fps, s32 video_fps);
void grid_camera_set_shutter_button(grid_t& grid, const cameraselection_t& sel, camerashutterbuttonstate_t state);
void grid_camera_increment_property(grid_t& grid, const cameraselection_t& sel, camerapropertytype_t type, s32 step);
void grid_camera_power_zoom_position(grid_t& grid, const cameraselection_t& sel, s32 target);
void grid_camera_power_zoom(grid_t& grid, const cameraselection_t& sel, camerapowerzoomdirection_t direction);
void grid_camera_power_zoom_stop(grid_t& grid, const cameraselection_t& sel);
void grid_camera_engage_latch(grid_t& grid, const cameraselection_t& sel, s32 index);
void grid_camera_engage_trigger(grid_t& grid, const cameraselection_t& sel);
void grid_camera_release_latch(grid_t& grid, s32 index);
void grid_camera_release_trigger(grid_t& grid, s32 interval);
void grid_camera_cancel_trigger(grid_t& grid);
void grid_camera_rename(grid_t& grid, gridcamera_t* camera, const string_t& name);
void grid_camera_set_group(grid_t& grid, const cameraselection_t& sel, const string_t& group);
void grid_camera_set_orientation(grid_t& grid, const cameraselection_t& sel, orientation_t orientation);
void grid_camera_set_trigger_index(grid_t& grid, const cameraselection_t& sel, s32 index);
void grid_set_bulb_timer(grid_t& grid, s64 amount, timeunit_t unit);

void grid_set_sequence_num(grid_t& grid, u32 number);
void grid_set_batch_num(grid_t& grid, u32 number);
// Among the Ready cameras, a lowest and a highest batch number that differ set the
// batch number to the highest everywhere.
void grid_sync_batch_number(grid_t& grid);

void grid_node_rename(grid_t& grid, gridnode_t* node, const string_t& name);
void grid_node_remove(grid_t& grid, const nodeselection_t& sel);
void grid_node_set_network_mode(grid_t& grid, const nodeselection_t& sel, gridnetworkmode_t mode);
// Cleans the selected nodes' disks; this node's own when it is selected.
void grid_node_clean(grid_t& grid, const nodeselection_t& sel);
void grid_node_transfer_log(grid_t& grid, const nodeselection_t& sel);

void grid_photo_download(grid_t& grid, const photoselection_t& sel);
void grid_photo_reshoot(grid_t& grid, const photoselection_t& sel);
void grid_photo_delete(grid_t& grid, const photoselection_t& sel, bool delete_files);
// A Single photo and every photo after it are deleted with their files; the
// numbering goes back to that photo's.
void grid_photo_delete_and_rollback(grid_t& grid, const photoselection_t& sel);
void grid_photo_rename(grid_t& grid, gridphoto_t* photo, const string_t& name);
void grid_photo_recompute_name(grid_t& grid, const photoselection_t& sel);
void grid_photo_set_hidden(grid_t& grid, const photoselection_t& sel, bool hidden);
void grid_barcode_set_hidden(grid_t& grid, const barcodeselection_t& sel, bool hidden);
void grid_photo_set_barcode(grid_t& grid, gridphoto_t* photo, bool found, const string_t& text, bool reset_sequence,
                            bool reset_batch);

// Camera database and photo records ------------------------------------------------------

// `migrated`: the file was just copied from the earlier program's data folder.
void grid_load_database(grid_t& grid, const string_t& path, bool migrated);
void grid_save_database(grid_t& grid, const string_t& path);
void grid_persist_photo(grid_t& grid, gridphoto_t* photo);
void grid_photo_restore_all(grid_t& grid);
void grid_restore_photo_file(grid_t& grid, msgwriter_t& writer, const string_t& path);
// One slice of a scheduled restore; every tick runs it.
void grid_photo_restore_tick(grid_t& grid);

// Camera commands ---------------------------------------------------------------------

// The values one camera command carries besides its selection. Which slot a
// command uses is fixed by its message id: text[0] the name, origin, group or
// enumeration name, text[1] a property value; number[0] the bulb time, x, clock
// offset, frame rate, index, step, zoom target or interval, number[1] y or the
// video frame rate; -1 stands for an absent number.
struct gridcommand_t {
  s64 number[2];
  bool enable;
  string_t text[2];
};
void gridcommand_init(gridcommand_t& c);
void gridcommand_free(gridcommand_t& c);
bool gridmsg_is_camera_command(u16 msg_id);
// Reads a camera command's fields (not its selection) from a message root: false
// when a required field is missing or not a number, or an enumeration name is not
// recognised. The camera server reads the requests it serves with the same table.
bool gridcommand_read(u16 msg_id, const msgdata_t* root, gridcommand_t& values);
// Writes the camera command `msg_id` with the selection (commands without one
// ignore it) and finishes it as a request; false when a field cannot be added.
bool gridmsg_camera_write(grid_t& grid, msgwriter_t& w, msg_t** out, u16 msg_id, const cameraselection_t* sel,
                          const gridcommand_t& values);
// The task of a camera command: the grid's own part of the work (names, groups,
// orientation, trigger index), then the request to the nodes of its route. False
// when it did neither (no camera of the selection is where the request may go).
bool grid_camera_command(grid_t& grid, u16 msg_id, const cameraselection_t* sel, const gridcommand_t& values);
// Synchronise for one remote node; the local node is never synchronised this way.
void grid_sync_node(grid_t& grid, gridnode_t* node);
// A node's count of Synchronise requests from its ping reply: a new count asks for
// one new Synchronise.
void gridnode_sync_check(grid_t& grid, gridnode_t* node, u32 version);
bool grid_send_by_cameras(grid_t& grid, const cameraselection_t& sel, msg_t* request);

// Tasks built here. A relink is false when it was not sent.
bool grid_task_relink_photo(grid_t& grid, gridphoto_t* photo);
void grid_task_ping(grid_t& grid);
void grid_task_detect(grid_t& grid);
void grid_detect_cameras(grid_t& grid);

// Node links --------------------------------------------------------------------------

// A node without link context is given a non-zero destination id; a network node
// (with link context) gets its own socket, whose send callback carries its frames.
void gridnode_open(gridnode_t* node, const string_t& endpoint, u32 dst_id, msgsocket_fn send, gridnodeclosed_fn closed,
                   void* link_context);
void grid_open_node(grid_t& grid, gridnode_t* node, const string_t& endpoint, u32 dst_id, msgsocket_fn send,
                    gridnodeclosed_fn closed, void* link_context);
void gridnode_close(gridnode_t* node);
void grid_close_node(grid_t& grid, gridnode_t* node);
void grid_discard_node_requests(grid_t& grid, gridnode_t* node);
void gridnode_receive(gridnode_t* node, const msg_t* msg);
void gridnode_update_info(gridnode_t* node, const msgdata_t* fields);
bool gridnode_write_info(grid_t& grid, gridnode_t* node, msgwriter_t& w, bool full);
void gridnode_init_local(gridnode_t* node);
void grid_set_relay_node(grid_t& grid, gridnode_t* node);
void grid_node_set_manual(grid_t& grid, gridnode_t* node);
void grid_node_set_private(grid_t& grid, gridnode_t* node);
void grid_mark_node_removed(grid_t& grid, gridnode_t* node);
void gridnode_reconnect(gridnode_t* node);
void grid_node_reconnect(grid_t& grid, const nodeselection_t& sel);
void grid_detach_node_cameras(grid_t& grid, gridnode_t* node);
bool gridnode_add_camera(gridnode_t* node, gridcamera_t* camera);
bool gridnode_remove_camera(gridnode_t* node, gridcamera_t* camera);
bool gridnode_add_photo(gridnode_t* node, gridphoto_t* photo);
bool gridphoto_node_is_local(const gridphoto_t* photo);
void gridphoto_delete_local(grid_t& grid, gridphoto_t* photo, bool delete_files);
// The photo's local file name and path in the download folder, from its computed
// name; false (both cleared) when that name would leave the folder.
bool gridphoto_make_path(grid_t& grid, gridphoto_t* photo, bool unique);

}  // namespace zu
