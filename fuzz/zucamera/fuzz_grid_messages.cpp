// Messages from a peer, as a network link hands them to a grid: any request, reply
// or event, with any body, is handled without an assertion or a block left behind,
// and a peer that speaks for another node changes nothing about it; this node's
// name changes only when the peer asks by RenameNode.
#include <vector>

#include "fuzz_support.h"
#include "zu/grid/grid.h"

namespace {

using namespace zu;

bool drop_send(msgsocket_t*, msg_t*, void*) { return true; }

void deliver(const uint8_t* data, size_t size) {
  const msg_t* view = msg_from_bytes(data, size);
  if (!view || !msg_validate(view)) return;
  // Routing rewrites the addressing: a copy of its own.
  std::vector<u8> bytes(data, data + size);
  msg_t* msg = reinterpret_cast<msg_t*>(bytes.data());

  grid_t grid;
  zu::fuzz::grid_open(grid);
  static int link = 0;
  gridnode_t* peer = grid_find_node(grid, ZU_STR("10.0.0.2"), true);
  gridnode_t* other = grid_find_node(grid, ZU_STR("10.0.0.3"), true);
  grid_open_node(grid, peer, ZU_STR("tcp://10.0.0.2:7000"), 0, drop_send, nullptr, &link);
  grid_open_node(grid, other, ZU_STR("tcp://10.0.0.3:7000"), 0, drop_send, nullptr, &link);
  peer->status = other->status = GRIDNODESTATUS_Ready;

  const bool rename = msg_id(msg) == GRIDMSG_RenameNode && msg_type(msg) == MSGTYPE_Request;
  msgsocket_receive(peer->socket, grid.node_grid.id, msg);
  grid_update(grid);

  static const string_t other_endpoint = ZU_STR("tcp://10.0.0.3:7000");
  static const string_t unopened = ZU_STR("");
  if (other->status != GRIDNODESTATUS_Ready || string_ne(other->endpoint, other_endpoint) ||
      string_not_empty(other->name))
    abort();
  if ((!rename && string_ne(grid.local_node->name, ZU_STR("fuzz"))) ||
      string_ne(grid.local_node->endpoint, unopened))
    abort();
  for (u64 i = 0; i < array_size(grid.photo_list); ++i) {
    const gridphoto_t* p = *array_get(grid.photo_list, i);
    if (gridphoto_node_is_local(p) || string_not_empty(p->photo.file_path.path)) abort();
  }

  zu::fuzz::grid_close(grid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zu::fuzz::checks_begin();
  deliver(data, size);
  zu::fuzz::checks_end();
  return 0;
}
