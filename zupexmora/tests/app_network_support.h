#pragma once
// Network link tests: whole nodes (a grid with a stand-in camera server, a link,
// their own options and a described machine) in one process, talking over
// loopback addresses only. The machine's interfaces are described by the test,
// so the link never looks at (or sends on) the real ones.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app_support.h"
#include "zu/app/app_network.h"
#include "zu/core/core_clock.h"

namespace zu::test {

inline void described_machine(std::vector<netinterface_t>& out, void* userctx) {
  out = *static_cast<std::vector<netinterface_t>*>(userctx);
}

// A loopback address of its own per test process, so parallel runs do not meet.
inline std::string loopback(int host) {
  return "127.1." + std::to_string(getpid() % 250) + "." + std::to_string(host);
}

// A TCP port free on the address just now.
inline u32 free_port(const std::string& address) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  socklen_t len = sizeof a;
  u32 port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

struct server_t {
  msgnode_t node;
  std::vector<u16> requests;
};

inline void server_handler(msgnode_t* node, const msg_t* msg, void* userctx) {
  if (msg_type(msg) != MSGTYPE_Request) return;
  static_cast<server_t*>(userctx)->requests.push_back(msg_id(msg));
  msgnode_send_reply(*node, msg, nullptr);
}

struct netnode_t {
  grid_t grid;
  appnetwork_t link;
  appoptions_t options;
  server_t server;
  std::vector<netinterface_t> machine;
  std::string address;
};

class NetTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock_override_set(s64(1700000000) * 1000000, 1000000000ull);
  }
  void TearDown() override {
    for (auto& n : nodes) {
      appnetwork_close(n->link);
      grid_stop(n->grid);
      msgnode_detach(n->server.node);
      msgnode_free(n->server.node);
      appnetwork_free(n->link);
      grid_free(n->grid);
      appoptions_free(n->options);
    }
    nodes.clear();
    clock_override_clear();
    AppTest::TearDown();
  }

  // A node whose link listens on loopback address `host` (once reconfigured).
  netnode_t& add_node(int host, const std::string& version = "v4.28") {
    nodes.push_back(std::make_unique<netnode_t>());
    netnode_t& n = *nodes.back();
    n.address = loopback(host);
    gridsetup_t setup;
    gridsetup_init(setup);
    string_set_std(setup.name, "node-" + std::to_string(host));
    string_set_std(setup.version, version);
    path_set(setup.data_folder, text_t(make_temp_dir("net")));
    grid_init(n.grid, setup);
    gridsetup_free(setup);
    EXPECT_TRUE(grid_start(n.grid));
    msgnode_init(n.server.node);
    EXPECT_TRUE(msgnode_attach(n.server.node, server_handler, &n.server));
    grid_open_node(n.grid, n.grid.local_node, ZU_STR("thread"), n.server.node.id, nullptr, nullptr, nullptr);
    appoptions_init(n.options);
    appoptions_defaults(n.options);
    n.options.enableNetwork = true;
    string_set_std(n.options.networkAddress, n.address);
    // One port for the whole grid, as the sweep dials a node's address at its own port.
    if (port == 0) port = free_port(n.address);
    n.options.networkPort = s32(port);
    n.machine = {
        netinterface_t{1, "lo", "00:00:00:00:00:00", true, true, {"127.0.0.1", n.address, "::1"}},
        netinterface_t{2, "eth-test", "02:00:00:00:00:0" + std::to_string(host), true, false, {"192.0.2.1"}},
    };
    appnetwork_init(n.link);
    appnetwork_attach(n.link, &n.grid, &n.options);
    appnetwork_set_interfaces(n.link, described_machine, &n.machine);
    string_set_std(n.link.version, version);
    return n;
  }

  // ZeroMQ lets go of a closed listener's port in its own time: the next
  // reconfigurations take it again.
  bool reopen(netnode_t& n) {
    return wait_until([&] {
      appnetwork_reconfigure(n.link);
      if (appnetwork_status(n.link) == NETWORK_Ready) return true;
      usleep(5000);
      return false;
    });
  }

  static std::string endpoint_of(const netnode_t& n) {
    return "tcp://" + n.address + ":" + std::to_string(n.options.networkPort);
  }
  gridnode_t* node_for(netnode_t& in, const netnode_t& peer) {
    return grid_find_node(in.grid, text_t(peer.address), false);
  }

  // a adds b by hand; true once each has the other Ready.
  bool link_pair(netnode_t& a, netnode_t& b) {
    appnetwork_reconfigure(a.link);
    appnetwork_reconfigure(b.link);
    appnetwork_add_node(a.link, text_t(b.address));
    return run_until([&] {
      gridnode_t* ab = node_for(a, b);
      gridnode_t* ba = node_for(b, a);
      return ab && ba && ab->status == GRIDNODESTATUS_Ready && ba->status == GRIDNODESTATUS_Ready;
    });
  }

  // Ticks every node and its grid until `done` holds, the clock 100 ms on per
  // tick; false after three seconds of real time (the sockets' time).
  bool run_until(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      for (auto& n : nodes) {
        appnetwork_update(n->link, 5, TIMEUNIT_Milliseconds);
        grid_update(n->grid);
      }
      msgchannel_dispatch(0, TIMEUNIT_Zero);
      clock_override_advance_us(100000);
      if (done()) return true;
    }
    return false;
  }

  std::vector<std::unique_ptr<netnode_t>> nodes;
  u32 port = 0;
};

// A ZeroMQ PUSH socket that sends raw frames to a listener from a chosen address.
struct rawpeer_t {
  void* ctx = zmq_ctx_new();
  void* socket = nullptr;
  rawpeer_t(const std::string& from, const std::string& endpoint) {
    socket = zmq_socket(ctx, ZMQ_PUSH);
    int zero = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &zero, sizeof zero);
    std::string route = "tcp://" + from + ":0;" + endpoint.substr(6);
    zmq_connect(socket, route.c_str());
  }
  ~rawpeer_t() {
    zmq_close(socket);
    zmq_ctx_term(ctx);
  }
  void send(const void* bytes, size_t n) { zmq_send(socket, bytes, n, 0); }
};

}  // namespace zu::test
