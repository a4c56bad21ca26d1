// Fetching another node's log file: the TransferLog request, the answering node's
// reply with the end of its log file, and the requester saving it in the data
// folder under a name that cannot leave that folder.
#include <cstdio>

#include "grid_private.h"
#include "zu/camera/camera_filename.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"

namespace zu {

namespace {

// The last `limit` bytes of the file (all of a smaller one); false when nothing
// could be read.
bool read_tail(const string_t& path, u64 limit, buffer_t& out) {
  buffer_clear(out);
  filestream_t s;
  filestream_init(s);
  if (string_is_empty(path) || !filestream_open_str(s, path, FILEFLAG_Read)) return false;
  u64 size = filestream_size(s);
  u64 n = size < limit ? size : limit;
  void* dst = nullptr;
  bool ok = n > 0 && fseeko(filestream_fp(s), off_t(size - n), SEEK_SET) == 0 && buffer_lock_discard(out, n, dst);
  if (ok) {
    u64 got = std::fread(dst, 1, n, filestream_fp(s));
    buffer_set_num_bytes(out, got);
    ok = got == n;
  }
  filestream_close(s);
  filestream_free(s);
  if (!ok) buffer_clear(out);
  return ok;
}

// What the requester names a node's log: blanks, colons, control characters and
// both slashes become "_", so a peer's key or name never makes a folder.
void log_file_name(grid_t& grid, const gridnode_t* node, pathparts_t& out) {
  grid_text_t name;
  string_printf(name, "%s_log_%s_%s.txt", string_cstr(context_file_stem()), string_cstr(node->key),
                string_cstr(node->name));
  string_map(name, [](u32 c) -> u32 {
    return c == ' ' || c == ':' || c == '/' || c == '\\' || filename_char_is_control(c) ? '_' : c;
  });
  pathparts_join_path(out, grid.data_folder, name);
}

}  // namespace

void grid_node_transfer_log(grid_t& grid, const nodeselection_t& sel) {
  if (!selection_is_valid(sel)) return;
  if (&sel != &grid.node_selection) nodeselection_set(grid.node_selection, sel);
  const nodeselection_t& own = grid.node_selection;
  grid_request(
      grid, GRIDMSG_TransferLog, [&](msgwriter_t& w) { return nodeselection_write(grid, w, own); },
      [&](msg_t* m) { grid_send_by_nodes(grid, own, m); });
}

bool grid_on_transfer_log_request(grid_t& grid, gridnode_t*, const msg_t* msg) {
  grid_selection_reader_t<nodeselection_t> r(grid, msg, nodeselection_read);
  bool ok = r.ok;
  gridtask_t* t = grid.task;
  if (!task_complete(t, ok)) return ok;
  const msg_t* request = &task_data(t)->request;
  gridnode_t* local = nullptr;
  if (task_ok(t)) {
    array_t<gridnode_t*> nodes;
    array_init(nodes);
    grid_resolve_nodes(grid, r.sel, nodes);
    for (u64 i = 0; i < array_size(nodes) && !local; ++i)
      if ((*array_get(nodes, i))->is_local) local = *array_get(nodes, i);
    array_free(nodes);
  }
  bool sent = false;
  buffer_t bytes;
  buffer_init(bytes);
  if (task_ok(t) && (!local || (log_flush(), read_tail(grid.log_path, GRID_LogTransferLimit, bytes))) &&
      grid_begin(grid, GRIDMSG_TransferLog)) {
    static const string_t single = ZU_STR("Single");
    msgwriter_t& w = grid.builder;
    // With no local node selected the answer is empty.
    bool built = !local || (msgwriter_add_str(w, GRIDFIELD_NodeSelection, single) &&
                            msgwriter_add_str(w, GRIDFIELD_NodeKey, grid_node_message_key(grid, local)) &&
                            msgwriter_add_raw(w, GRIDFIELD_TransferData, bytes));
    msg_t* reply = nullptr;
    sent = built && grid_finish_msg(grid, w, MSGTYPE_Reply, &reply) && grid_send_reply(grid, request, reply);
    grid_end(grid);
  }
  buffer_free(bytes);
  if (!sent) grid_send_nack(grid, request, nullptr);
  return ok;
}

void grid_on_transfer_log_reply(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  const msgdata_t* root = msg_data(msg);
  if (msg_is_nack(msg) || !root || !msgdata_find(root, nullptr, GRIDFIELD_TransferData)) return;
  nodeselection_t sel;
  selection_init(sel);
  bool single = nodeselection_read(grid, root, sel, false) && sel.mode == NODESELECTION_Single;
  gridnode_t* node = single ? sel.node : nullptr;
  selection_free(sel);
  if (!node) return;
  // A node sends only its own log.
  if (node != sender) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring log of %s sent by: %s", string_cstr(node->key),
               sender ? string_cstr(sender->key) : "");
    return;
  }
  buffer_t data;
  buffer_init(data);
  pathparts_t path;
  pathparts_init(path);
  log_file_name(grid, node, path);
  bool saved = path_not_empty(grid.data_folder) && msgdata_get_raw(root, nullptr, GRIDFIELD_TransferData, data) &&
               filesys_save_str(path.path, data, FILEFLAG_CreateDir);
  if (saved)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "remote node log transferred to: %s", string_cstr(path.path));
  else
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to save remote node log file: %s", string_cstr(path.path));
  pathparts_free(path);
  buffer_free(data);
}

}  // namespace zu
