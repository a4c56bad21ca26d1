#pragma once
// Which entries of the node context menu make sense for a selection: one bit per
// entry, from the selection's mode and whether its node is reached over the
// network (the local node cannot be reconnected, removed or asked for its log).
#include "zu/camera/camera_ag.h"

namespace zu {

enum nodemenuentry_t : u32 {
  NODEMENU_Rename = 1u << 0,
  NODEMENU_Reconnect = 1u << 1,
  NODEMENU_Clean = 1u << 2,
  NODEMENU_RemoveNode = 1u << 3,
  NODEMENU_TransferLog = 1u << 4,
  NODEMENU_SetNetworkMode = 1u << 5,
};

// `has_node` false: nothing.
u32 nodemenu_enabled(bool has_node, nodeselectionmode_t mode, bool is_network);

}  // namespace zu
