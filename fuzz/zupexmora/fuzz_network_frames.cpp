// A peer's bytes as a frame on the node listener and as a discovery datagram, from
// a fixed sender address, to a grid whose link is ready (without a ZeroMQ context:
// a connection is refused quietly, so no socket is made). Fails on an assertion or
// a block left behind (the core comes up and goes down around each input), and
// when any node but the sender's own appears or the local node changes on the
// peer's word.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zmq.h>

#include "../zucamera/fuzz_support.h"
#include "zu/app/app_network.h"
#include "zu/core/core_context.h"

using namespace zu;

namespace {

constexpr char kSender[] = "10.0.0.2";

appoptions_t g_options;

void one_round(const uint8_t* data, size_t size) {
  grid_t grid;
  gridsetup_t setup;
  gridsetup_init(setup);
  string_set_cstr(setup.name, "fuzz");
  string_set_cstr(setup.version, "v4.28");
  path_set(setup.data_folder, ZU_STR("/tmp/zu_fuzz_network"));
  grid_init(grid, setup);
  gridsetup_free(setup);
  grid_start(grid);
  appnetwork_t link;
  appnetwork_init(link);
  appnetwork_attach(link, &grid, &g_options);
  zmq_ctx_term(link.context);
  link.context = nullptr;
  link.status = NETWORK_Ready;
  string_set_cstr(link.address, "10.0.0.1");
  string_set_cstr(link.endpoint, "tcp://10.0.0.1:54442");
  grid_set_local_address(grid, link.address, link.endpoint);
  const s32 local_updates = grid.local_node->update_count;

  // The frame is received into writable storage, as ZeroMQ's would be.
  std::vector<uint8_t> frame(data, data + size);
  appnetwork_take_frame(link, frame.data(), frame.size(), kSender);
  if (const msg_t* msg = msg_from_bytes(data, size); msg && msg_validate(msg))
    appnetwork_accept_discovery(link, msg, ZU_STR("10.0.0.2"));

  const array_t<gridnode_t*>& nodes = grid_node_list(grid);
  for (u64 i = 0; i < array_size(nodes); ++i) {
    const gridnode_t* n = *array_get(nodes, i);
    if (n != grid.local_node && std::string(string_cstr(n->key)) != kSender) {
      fprintf(stderr, "a peer made a node for another address: %s\n", string_cstr(n->key));
      abort();
    }
  }
  if (grid.local_node->update_count != local_updates) {
    fprintf(stderr, "a peer changed the local node\n");
    abort();
  }
  appnetwork_close(link);
  grid_stop(grid);
  appnetwork_free(link);
  grid_free(grid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    static char folder[] = "/tmp/zu_fuzz_network_XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_DATA_HOME", folder, 1);
    return true;
  }();
  (void)started;
  fuzz::checks_begin();
  appoptions_init(g_options);
  appoptions_defaults(g_options);
  g_options.enableNetwork = true;
  one_round(data, size);
  appoptions_free(g_options);
  fuzz::checks_end();
  return 0;
}
