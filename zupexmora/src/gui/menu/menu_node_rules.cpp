/*
 * Maps a node selection to a mask of menu entries.
 */
#include "gui/menu/menu_node_rules.h"

namespace zu {

u32 nodemenu_enabled(bool has_node, nodeselectionmode_t mode, bool is_network) {
  if (!has_node) return 0;
  u32 on = NODEMENU_Clean | NODEMENU_SetNetworkMode;
  const u32 remote = NODEMENU_Reconnect | NODEMENU_RemoveNode | NODEMENU_TransferLog;
  if (mode != NODESELECTION_Single) return on | remote;
  // A single local node gets just Clean, Set Network Mode and Rename.
  return on | NODEMENU_Rename | (is_network ? remote : 0u);
}

}  // namespace zu
