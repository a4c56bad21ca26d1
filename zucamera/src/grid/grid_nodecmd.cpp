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
  for (u64 i = 0; i < nodes.size(); ++i)
    if (nodes[i]->is_network) grid_mark_node_removed(grid, nodes[i]);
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

struct readselection_t : grid_selection_reader_t<nodeselection_t> {
  readselection_t(grid_t& grid, const msg_t* msg) : grid_selection_reader_t(grid, msg, nodeselection_read) {}
};

// A peer speaks only for itself: from a network node, a command about nodes acts
// on that node alone, else a stranger could rename, re-mode or remove this
// computer and its other links. False when nothing is left to act on.
bool only_sender(grid_t& grid, gridnode_t* sender, nodeselection_t& sel) {
  if (!grid_node_is_network(sender)) return true;
  nodelist_t nodes(grid, sel);
  bool named = false, others = false;
  for (u64 i = 0; i < nodes.size(); ++i) (nodes[i] == sender ? named : others) = true;
  if (others)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring node command about other nodes from: %s",
               string_cstr(sender->key));
  selection_clear(sel);
  if (!named) return false;
  sel.mode = NODESELECTION_Single;
  sel.node = sender;
  return true;
}

// A request that is its node selection alone.
bool on_selection(grid_t& grid, gridnode_t* sender, const msg_t* msg, bool own_only,
                  void (*task)(grid_t&, const nodeselection_t&)) {
  readselection_t r(grid, msg);
  if (r.ok && (!own_only || only_sender(grid, sender, r.sel))) task(grid, r.sel);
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
  readselection_t r(grid, msg);
  grid_text_t name;
  bool ok = r.ok && r.sel.mode == NODESELECTION_Single &&
            msgdata_get_str(msg_data(msg), nullptr, GRIDFIELD_NodeName, name);
  if (ok && only_sender(grid, sender, r.sel)) rename_task(grid, r.sel.node, name);
  grid_task_finish(grid, ok);
  return ok;
}

bool grid_on_remove_node_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  return on_selection(grid, sender, msg, true, remove_task);
}

bool grid_on_set_network_mode_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  readselection_t r(grid, msg);
  grid_text_t name;
  bool ok = r.ok && msgdata_get_str(msg_data(msg), nullptr, GRIDFIELD_NodeNetworkMode, name);
  gridnetworkmode_t mode = gridnetworkmode_from_name(name);
  // An unrecognised mode runs nothing and still succeeds.
  if (ok && gridnetworkmode_is_valid(mode) && only_sender(grid, sender, r.sel)) network_mode_task(grid, r.sel, mode);
  grid_task_finish(grid, ok);
  return ok;
}

bool grid_on_clean_node_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  return on_selection(grid, sender, msg, false, clean_task);
}

}  // namespace zu
