// Node commands: renaming a node, removing nodes, setting their network mode and
// cleaning their disks. The action on the commanding node and the handler on a
// receiving node run the same task; the send rules keep the second run local.
#include "grid_private.h"

namespace zu {

namespace {

// A node selection's own list of nodes: a listener may run another task that
// reuses the grid's work list.
struct nodelist_t {
  array_t<gridnode_t*> nodes;
  nodelist_t(grid_t& grid, const nodeselection_t& sel) {
    array_init(nodes);
    grid_resolve_nodes(grid, sel, nodes);
  }
  ~nodelist_t() { array_free(nodes); }
  nodelist_t(const nodelist_t&) = delete;
  nodelist_t& operator=(const nodelist_t&) = delete;
  u64 size() const { return array_size(nodes); }
  gridnode_t* operator[](u64 i) const { return *array_get(nodes, i); }
};

// The action's copy of its selection in the grid, or null when it is not valid.
const nodeselection_t* take_selection(grid_t& grid, const nodeselection_t& sel) {
  if (!selection_is_valid(sel)) return nullptr;
  if (&sel != &grid.node_selection) nodeselection_set(grid.node_selection, sel);
  return &grid.node_selection;
}

bool write_selection(grid_t& grid, msgwriter_t& w, const nodeselection_t& sel) {
  return nodeselection_write(grid, w, sel);
}

void rename_task(grid_t& grid, gridnode_t* node, const string_t& name) {
  string_set(node->name, name);
  if (node->is_local) {
    string_set(grid.options.camera.application_name, name);
    grid_send_options(grid, true);
  }
  if (!node->is_private) {
    static const string_t single = ZU_STR("Single");
    grid_request(
        grid, GRIDMSG_RenameNode,
        [&](msgwriter_t& w) {
          return msgwriter_add_str(w, GRIDFIELD_NodeSelection, single) &&
                 msgwriter_add_str(w, GRIDFIELD_NodeKey, grid_node_message_key(grid, node)) &&
                 msgwriter_add_str(w, GRIDFIELD_NodeName, name);
        },
        [&](msg_t* m) { grid_send_to_all(grid, m); });
  }
  grid_node_changed(grid, node, true);
}

void remove_task(grid_t& grid, const nodeselection_t& sel) {
  nodelist_t nodes(grid, sel);
  grid_request(
      grid, GRIDMSG_RemoveNode, [&](msgwriter_t& w) { return write_selection(grid, w, sel); },
      [&](msg_t* m) { grid_send_to_all(grid, m); });
  for (u64 i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]->is_network) continue;
    // The removal done here is the command's outcome for that node: its own answer
    // could not arrive once the link is closed, and a close refuses what it leaves
    // pending, which would fail every removal.
    grid_settle_node_requests(grid, nodes[i], GRIDMSG_RemoveNode);
    grid_mark_node_removed(grid, nodes[i]);
  }
}

void network_mode_task(grid_t& grid, const nodeselection_t& sel, gridnetworkmode_t mode) {
  nodelist_t nodes(grid, sel);
  for (u64 i = 0; i < nodes.size(); ++i) {
    gridnode_t* n = nodes[i];
    if (n->is_local) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "GRID network mode set to: %s",
                 string_cstr(gridnetworkmode_name(mode)));
      n->network_mode = mode;
      grid.options.network_mode = mode;
      grid_send_options(grid, true);
    } else if (n->is_network) {
      n->network_mode = mode;
    }
  }
  grid_request(
      grid, GRIDMSG_SetNetworkMode,
      [&](msgwriter_t& w) {
        return write_selection(grid, w, sel) &&
               msgwriter_add_str(w, GRIDFIELD_NodeNetworkMode, gridnetworkmode_name(mode));
      },
      [&](msg_t* m) { grid_send_to_all(grid, m); });
  for (u64 i = 0; i < nodes.size(); ++i)
    if (!nodes[i]->is_private) grid_node_changed(grid, nodes[i], true);
}

void clean_task(grid_t& grid, const nodeselection_t& sel) {
  grid.disk_space_dirty = true;
  nodelist_t nodes(grid, sel);
  grid_request(
      grid, GRIDMSG_CleanNode, [&](msgwriter_t& w) { return write_selection(grid, w, sel); },
      [&](msg_t* m) { grid_send_by_nodes(grid, sel, m); });
  for (u64 i = 0; i < nodes.size(); ++i)
    if (nodes[i]->is_local) grid_purge_local(grid);
}

struct nodeselectionreader_t : grid_selection_reader_t<nodeselection_t> {
  nodeselectionreader_t(grid_t& grid, const msg_t* msg) : grid_selection_reader_t(grid, msg, nodeselection_read) {}
};

// From a network peer a node command acts on this computer and on the peer
// itself, never on a third node: that node speaks for itself. Each node this
// computer acts on for a peer is logged here, so the station being commanded
// shows what it was asked. False when nothing is left to act on: a bystander
// then answers as handled, since the operator's command goes to every node and its
// result is the named node's, not a refusal of every node it does not name.
bool only_us_or_sender(grid_t& grid, gridnode_t* sender, nodeselection_t& sel, const char* what) {
  if (!grid_node_is_network(sender)) return true;
  nodelist_t nodes(grid, sel);
  array_t<gridnode_t*> kept;
  array_init(kept);
  for (u64 i = 0; i < nodes.size(); ++i) {
    gridnode_t* n = nodes[i];
    if (n == sender || n->is_local) {
      array_append(kept, n);
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "%s %s asked by: %s", what,
                 n->is_local ? "this node" : string_cstr(n->key), string_cstr(sender->key));
    } else {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring %s of node %s from: %s", what, string_cstr(n->key),
                 string_cstr(sender->key));
    }
  }
  selection_clear(sel);
  const u64 n = array_size(kept);
  if (n == 1) {
    sel.mode = NODESELECTION_Single;
    sel.node = *array_get(kept, 0);
  } else if (n > 1) {
    sel.mode = NODESELECTION_Multiple;
    for (u64 i = 0; i < n; ++i) array_append(sel.nodes, *array_get(kept, i));
  }
  array_free(kept);
  return n > 0;
}

// A request that is its node selection alone.
bool on_selection(grid_t& grid, gridnode_t* sender, const msg_t* msg, const char* what,
                  void (*task)(grid_t&, const nodeselection_t&)) {
  nodeselectionreader_t r(grid, msg);
  if (r.ok && (!what || only_us_or_sender(grid, sender, r.sel, what))) task(grid, r.sel);
  grid_task_finish(grid, r.ok);
  return r.ok;
}

}  // namespace

// Actions -----------------------------------------------------------------------------------

void grid_node_rename(grid_t& grid, gridnode_t* node, const string_t& name) {
  if (node) rename_task(grid, node, name);
}

void grid_node_remove(grid_t& grid, const nodeselection_t& sel) {
  if (const nodeselection_t* own = take_selection(grid, sel)) remove_task(grid, *own);
}

void grid_node_set_network_mode(grid_t& grid, const nodeselection_t& sel, gridnetworkmode_t mode) {
  if (const nodeselection_t* own = take_selection(grid, sel)) network_mode_task(grid, *own, mode);
}

void grid_node_clean(grid_t& grid, const nodeselection_t& sel) {
  if (const nodeselection_t* own = take_selection(grid, sel)) clean_task(grid, *own);
}

// Handlers ---------------------------------------------------------------------------------

bool grid_on_rename_node_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  nodeselectionreader_t r(grid, msg);
  grid_text_t name;
  bool ok = r.ok && r.sel.mode == NODESELECTION_Single &&
            msgdata_get_str(msg_data(msg), nullptr, GRIDFIELD_NodeName, name);
  if (ok && only_us_or_sender(grid, sender, r.sel, "renaming")) rename_task(grid, r.sel.node, name);
  grid_task_finish(grid, ok);
  return ok;
}

bool grid_on_remove_node_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  return on_selection(grid, sender, msg, "removal", remove_task);
}

bool grid_on_set_network_mode_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  nodeselectionreader_t r(grid, msg);
  grid_text_t name;
  bool ok = r.ok && msgdata_get_str(msg_data(msg), nullptr, GRIDFIELD_NodeNetworkMode, name);
  gridnetworkmode_t mode = gridnetworkmode_from_name(name);
  // An unrecognised mode runs nothing and still succeeds.
  if (ok && gridnetworkmode_is_valid(mode) && only_us_or_sender(grid, sender, r.sel, "network mode"))
    network_mode_task(grid, r.sel, mode);
  grid_task_finish(grid, ok);
  return ok;
}

bool grid_on_clean_node_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  return on_selection(grid, sender, msg, nullptr, clean_task);
}

}  // namespace zu
