// Two nodes in two processes, each in a network namespace of its own joined by a
// veth pair: they find each other by broadcast or multicast, link, serve a grid
// request, notice the link going down and link again when it comes back.
#include <QCoreApplication>

#include "app_network_support.h"
#include "netns_support.h"
#include "zu/app/app_discovery.h"

namespace zu::test {
namespace {

void mark(const char* marker) {
  std::printf("%s\n", marker);
  std::fflush(stdout);
}

// One node of the pair; started by the test below inside its namespace.
class NetnsPeer : public NetTest {};

TEST_F(NetnsPeer, Serve) {
  const char* side_text = std::getenv("ZU_NETNS_SIDE");
  if (!side_text) GTEST_SKIP() << "runs only inside a network namespace, started by NamespaceLinkTest";
  clock_override_clear();  // real sockets, real time
  log_set_console(true);    // the parent shows what happened when it fails
  int argc = 1;
  char name[] = "peer";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const int side = std::atoi(side_text);
  const bool asks = side == 1;
  netnode_t& n = add_node(side);
  // The machine is the namespace: its own interfaces, the address left to the choice.
  appnetwork_set_interfaces(n.link, netinterfaces_platform, nullptr);
  string_set_std(n.options.networkAddress, "");
  n.options.networkPort = 54442;
  string_set_std(n.options.networkDiscoveryMode, std::getenv("ZU_NETNS_MODE"));
  n.grid.options.camera.node_timeout = 5;  // past the 2-second heartbeat and a reconnect
  Discovery* discovery = nullptr;
  discovery_create(discovery, &n.link, &n.options);
  appnetwork_reconfigure(n.link);
  ASSERT_EQ(string_to_std(appnetwork_address(n.link)), netns_address(side)) << log.dump();
  discovery_reconfigure(discovery);

  const text_t peer(netns_address(3 - side));
  enum { Linking, Asking, Waiting, Linked, Down, Relinked } state = Linking;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The asking side ends once linked again; the other serves until it is stopped.
  while (!(asks && state == Relinked) && std::chrono::steady_clock::now() < until) {
    appnetwork_update(n.link, 10, TIMEUNIT_Milliseconds);
    discovery_update(discovery);
    QCoreApplication::processEvents();
    grid_update(n.grid);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    gridnode_t* p = grid_find_node(n.grid, peer, false);
    const bool ready = p && p->status == GRIDNODESTATUS_Ready;
    switch (state) {
      case Linking:
        // Whichever side hears the other first links both: a P2P node stops
        // announcing once it is linked.
        if (ready) {
          if (log.contains("discovered GRID node at: tcp://" + string_to_std(peer) + ":54442")) mark("@@DISCOVERED@@");
          mark("@@LINKED@@");
          state = asks ? Asking : Linked;
        }
        break;
      case Asking:
        grid_detect_cameras(n.grid);
        if (array_not_empty(p->pending_requests)) mark("@@ASKED@@");
        state = Waiting;
        break;
      case Waiting:
        if (array_is_empty(p->pending_requests) && array_is_empty(n.grid.tasks.tasks)) {
          mark("@@REPLY@@");
          state = Linked;
        }
        break;
      case Linked:
        if (p && p->status == GRIDNODESTATUS_Disconnected) {
          mark("@@DOWN@@");
          state = Down;
        }
        break;
      case Down:
        if (ready) {
          mark("@@RELINKED@@");
          state = Relinked;
        }
        break;
      default:
        break;
    }
  }
  discovery_free(discovery);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class NamespaceLinkTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NamespaceLinkTest, TwoNodesDiscoverLinkServeARequestAndNoticeTheLinkGoingDown) {
  netns_pair_t pair;
  if (!netns_pair_make(pair, GetParam()[0] == 'B' ? "b" : "m")) {
    netns_pair_free(pair);
    GTEST_SKIP() << "network namespaces cannot be made here (this test needs root and ip netns)";
  }
  const std::vector<std::string> args = {"--gtest_filter=NetnsPeer.Serve"};
  const std::string folder = make_temp_dir("netns");
  // Each node keeps its folders inside this test's, which go with it: the serving
  // node is stopped by a signal and cannot remove its own.
  netns_child_t a = netns_spawn(pair.a, args,
                                {{"ZU_NETNS_SIDE", "1"}, {"ZU_NETNS_MODE", GetParam()}, {"ZU_TEST_TMP", folder + "/a"}},
                                folder + "/a.txt");
  netns_child_t b = netns_spawn(pair.b, args,
                                {{"ZU_NETNS_SIDE", "2"}, {"ZU_NETNS_MODE", GetParam()}, {"ZU_TEST_TMP", folder + "/b"}},
                                folder + "/b.txt");
  EXPECT_TRUE(netns_wait_for(a, "@@LINKED@@", 20)) << a.seen;
  EXPECT_TRUE(netns_wait_for(b, "@@LINKED@@", 20)) << b.seen;
  EXPECT_TRUE(a.seen.find("@@DISCOVERED@@") != std::string::npos || b.seen.find("@@DISCOVERED@@") != std::string::npos);
  EXPECT_TRUE(netns_wait_for(a, "@@ASKED@@", 5)) << a.seen;
  EXPECT_TRUE(netns_wait_for(a, "@@REPLY@@", 10)) << a.seen;
  // The far end goes away: the node stops answering and is closed.
  netns_run(pair.b, "ip link set vb down");
  EXPECT_TRUE(netns_wait_for(a, "@@DOWN@@", 15)) << a.seen;
  netns_run(pair.b, "ip link set vb up");
  EXPECT_TRUE(netns_wait_for(a, "@@RELINKED@@", 30)) << a.seen;
  netns_child_end(a);
  netns_child_end(b);
  netns_pair_free(pair);
  if (HasFailure()) {
    netns_wait_for(b, "", 0);
    std::printf("node 2:\n%s\n", b.seen.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, NamespaceLinkTest, ::testing::Values("Broadcast", "Multicast"));

}  // namespace
}  // namespace zu::test
