// The node network link over loopback: address choice on a described machine,
// listener life, two nodes linking with sessions, the sweep, manual nodes, and
// what a peer's frames may not do.
#include "app_network_support.h"

namespace zu::test {
namespace {

class NetworkTest : public NetTest {};

TEST_F(NetworkTest, AddressChoiceByMacFirstAddressAndLinkLocalFallback) {
  netnode_t& n = add_node(1);
  struct row_t {
    const char* wanted_mac;
    std::vector<netinterface_t> machine;
    const char* chosen;  // "" = none
    bool warns;
  } rows[] = {
      // The MAC match wins over the first address; loopback, IPv6 and down are skipped.
      {"02:00:00:00:00:02",
       {{1, "lo", "00:00:00:00:00:00", true, true, {"127.0.0.1"}},
        {2, "eth0", "02:00:00:00:00:01", true, false, {"fe80::1", "10.1.0.5"}},
        {3, "eth1", "02:00:00:00:00:03", false, false, {"10.3.0.5"}},
        {4, "eth2", "02:00:00:00:00:02", true, false, {"10.2.0.5"}}},
       "10.2.0.5",
       false},
      {"", {{2, "eth0", "02:00:00:00:00:01", true, false, {"169.254.3.4", "10.1.0.5"}}}, "10.1.0.5", false},
      // A configured MAC that no up interface has chooses nothing.
      {"02:00:00:00:00:09", {{2, "eth0", "02:00:00:00:00:01", true, false, {"10.1.0.5"}}}, "", false},
      // Only a link-local address: it is used, with the warning.
      {"", {{2, "eth0", "02:00:00:00:00:01", true, false, {"169.254.3.4"}}}, "169.254.3.4", true},
  };
  for (const row_t& r : rows) {
    log.clear();
    n.machine = r.machine;
    string_t out;
    string_init(out);
    const bool chosen = appnetwork_choose_address(n.link, text_t(r.wanted_mac), out);
    EXPECT_EQ(chosen, *r.chosen != 0) << r.chosen;
    EXPECT_EQ(string_to_std(out), r.chosen);
    EXPECT_EQ(log.contains("possible problem with network connectivity", LOGLEVEL_Warning), r.warns) << r.chosen;
    string_free(out);
  }
  // The last choice listed every usable address on an up interface.
  n.machine = rows[0].machine;
  string_t out;
  string_init(out);
  appnetwork_choose_address(n.link, text_t(""), out);
  ASSERT_EQ(stringarray_size(appnetwork_addresses(n.link)), 2u);
  EXPECT_EQ(string_to_std(stringarray_get(appnetwork_addresses(n.link), 0)), "10.1.0.5");
  EXPECT_TRUE(log.contains("checking host address (up):       10.1.0.5 (02:00:00:00:00:01, eth0)+"));
  EXPECT_TRUE(log.contains("checking host address (up):       10.2.0.5 (02:00:00:00:00:02, eth2)"));
  string_free(out);
}

TEST_F(NetworkTest, ReconfigureKeepsAConfiguredAddressThatIsPresentAndFollowsThePort) {
  netnode_t& n = add_node(1);
  string_set(n.options.networkMACAddress, ZU_STR("02:00:00:00:00:01"));  // eth-test's, which another address carries
  appnetwork_reconfigure(n.link);
  ASSERT_EQ(appnetwork_status(n.link), NETWORK_Ready);
  EXPECT_EQ(string_to_std(appnetwork_address(n.link)), n.address);
  EXPECT_EQ(string_to_std(appnetwork_endpoint(n.link)), endpoint_of(n));
  EXPECT_EQ(appnetwork_interface_index(n.link), 1u);
  EXPECT_TRUE(log.contains("waiting for GRID client connection on: " + endpoint_of(n)));
  EXPECT_EQ(string_to_std(n.grid.local_address), n.address);
  string_set(n.options.networkMACAddress, ZU_STR(""));

  // A new port closes and reopens the listener there.
  const u32 old_port = appnetwork_port(n.link);
  n.options.networkPort = s32(free_port(n.address));
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(appnetwork_status(n.link), NETWORK_Ready);
  EXPECT_EQ(appnetwork_port(n.link), u32(n.options.networkPort));
  EXPECT_NE(appnetwork_port(n.link), old_port);

  // A configured address that went away is replaced by the choice.
  string_set_std(n.options.networkAddress, "10.9.9.9");
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(string_to_std(n.options.networkAddress), "192.0.2.1");
  EXPECT_TRUE(log.contains("network interface is down: 10.9.9.9", LOGLEVEL_Error));

  // The interface leaving closes the link on the next check.
  string_set_std(n.options.networkAddress, n.address);
  ASSERT_TRUE(reopen(n));
  n.machine.pop_back();
  n.machine[0].addresses = {"127.0.0.1"};
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(appnetwork_status(n.link), NETWORK_Down);
  EXPECT_TRUE(log.contains("closed endpoint for GRID client connections"));

  // The node panel picks an interface by one of its addresses: address and MAC
  // both go into the options.
  appnetwork_set_interface(n.link, text_t("192.0.2.1"));
  n.machine.push_back(netinterface_t{2, "eth-test", "02:00:00:00:00:01", true, false, {"192.0.2.1"}});
  appnetwork_set_interface(n.link, text_t("192.0.2.1"));
  EXPECT_EQ(string_to_std(n.options.networkAddress), "192.0.2.1");
  EXPECT_EQ(string_to_std(n.options.networkMACAddress), "02:00:00:00:00:01");

  // Switched off: closed and left closed.
  n.options.enableNetwork = false;
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(appnetwork_status(n.link), NETWORK_Down);
}

TEST_F(NetworkTest, ABusyPortLeavesTheLinkInErrorUntilItFrees) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  ASSERT_EQ(appnetwork_status(a.link), NETWORK_Ready);
  netnode_t& b = add_node(1);  // the same address and port
  b.options.networkPort = a.options.networkPort;
  appnetwork_reconfigure(b.link);
  EXPECT_EQ(appnetwork_status(b.link), NETWORK_Error);
  EXPECT_TRUE(log.contains("failed to bind network router socket: " + endpoint_of(a), LOGLEVEL_Error));
  EXPECT_EQ(string_to_std(appnetwork_reason(b.link)),
            "cannot listen on " + endpoint_of(a) + ": Address already in use");
}

// The node panel shows why a link that is on does not listen; the log hears it
// once per change, not at every five-second recheck.
TEST_F(NetworkTest, ALinkThatCannotListenSaysWhyOncePerChange) {
  netnode_t& n = add_node(1);
  const std::vector<netinterface_t> listening = n.machine;
  n.machine = {netinterface_t{1, "lo", "00:00:00:00:00:00", true, true, {"127.0.0.1", "::1"}},
               netinterface_t{2, "eth-test", "02:00:00:00:00:01", true, false, {"fe80::1"}},
               netinterface_t{3, "eth-off", "02:00:00:00:00:03", false, false, {"192.0.2.3"}}};
  string_set_std(n.options.networkAddress, "");
  const std::string none = "no IPv4 address on an interface that is up";
  for (int recheck = 0; recheck < 3; ++recheck) appnetwork_reconfigure(n.link);
  EXPECT_EQ(appnetwork_status(n.link), NETWORK_Down);
  EXPECT_EQ(string_to_std(appnetwork_reason(n.link)), none);
  EXPECT_EQ(log.count("network is down: " + none, LOGLEVEL_Warning), 1u);

  string_set(n.options.networkMACAddress, ZU_STR("02:00:00:00:00:03"));  // the interface that is down
  for (int recheck = 0; recheck < 3; ++recheck) appnetwork_reconfigure(n.link);
  const std::string by_mac = "no IPv4 address on the interface with MAC address 02:00:00:00:00:03";
  EXPECT_EQ(string_to_std(appnetwork_reason(n.link)), by_mac);
  EXPECT_EQ(log.count("network is down: " + by_mac, LOGLEVEL_Warning), 1u);

  // An address comes: listening, nothing to explain.
  string_set(n.options.networkMACAddress, ZU_STR(""));
  string_set_std(n.options.networkAddress, n.address);
  n.machine = listening;
  appnetwork_reconfigure(n.link);
  ASSERT_EQ(appnetwork_status(n.link), NETWORK_Ready);
  EXPECT_EQ(string_to_std(appnetwork_reason(n.link)), "");

  // It goes away again: closed at the next check, and the panel says which.
  n.machine.pop_back();
  n.machine[0].addresses = {"127.0.0.1"};
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(appnetwork_status(n.link), NETWORK_Down);
  EXPECT_EQ(string_to_std(appnetwork_reason(n.link)), "network interface is down: " + n.address);
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(string_to_std(appnetwork_reason(n.link)), none);

  // Networking switched off is no trouble.
  n.options.enableNetwork = false;
  appnetwork_reconfigure(n.link);
  EXPECT_EQ(string_to_std(appnetwork_reason(n.link)), "");
}

TEST_F(NetworkTest, TwoNodesLinkEstablishSessionsAndServeARequest) {
  netnode_t& a = add_node(1);
  netnode_t& b = add_node(2);
  appnetwork_reconfigure(a.link);
  appnetwork_reconfigure(b.link);
  appnetwork_add_node(a.link, text_t(b.address));
  EXPECT_TRUE(log.contains("manually added GRID node: " + b.address));
  ASSERT_TRUE(run_until([&] {
    gridnode_t* ab = node_for(a, b);
    gridnode_t* ba = node_for(b, a);
    return ab && ba && ab->status == GRIDNODESTATUS_Ready && ba->status == GRIDNODESTATUS_Ready;
  })) << log.dump();
  gridnode_t* ab = node_for(a, b);
  EXPECT_TRUE(ab->is_manual);
  EXPECT_EQ(string_to_std(ab->endpoint), endpoint_of(b));
  EXPECT_EQ(string_to_std(node_for(b, a)->endpoint), endpoint_of(a));
  EXPECT_TRUE(log.contains("established new node session"));
  EXPECT_TRUE(appnetwork_is_connected(a.link, ab, text_t(endpoint_of(b))));
  EXPECT_FALSE(appnetwork_is_connected(a.link, ab, text_t("tcp://" + b.address + ":1")));

  // A request of a's grid reaches b's camera server and its answer completes the task.
  grid_detect_cameras(a.grid);
  ASSERT_TRUE(run_until([&] {
    return !b.server.requests.empty() && array_is_empty(a.grid.tasks.tasks) && array_is_empty(b.grid.tasks.tasks);
  })) << log.dump();
  EXPECT_EQ(b.server.requests.back(), GRIDMSG_DetectCameras);
  EXPECT_TRUE(log.contains("network request: DetectCameras"));
  EXPECT_FALSE(log.contains("ignoring stale DetectCameras"));
  EXPECT_GT(ab->bytes_out + ab->bytes_in, 0);
}

TEST_F(NetworkTest, AnUnresponsiveNodeIsClosedAndReconnectedWhenItAnswersAgain) {
  netnode_t& a = add_node(1);
  netnode_t& b = add_node(2);
  appnetwork_reconfigure(a.link);
  appnetwork_reconfigure(b.link);
  appnetwork_add_node(a.link, text_t(b.address));
  ASSERT_TRUE(run_until([&] { return node_for(b, a) && node_for(a, b)->status == GRIDNODESTATUS_Ready; }));
  b.options.enableNetwork = false;
  appnetwork_reconfigure(b.link);
  ASSERT_EQ(appnetwork_status(b.link), NETWORK_Down);
  clock_override_advance_us(21000000);
  ASSERT_TRUE(run_until([&] { return node_for(a, b)->status == GRIDNODESTATUS_Disconnected; }));
  EXPECT_TRUE(log.contains("disconnecting unresponsive node: " + endpoint_of(b), LOGLEVEL_Warning));
  EXPECT_EQ(appnetwork_peer(a.link, node_for(a, b))->socket, nullptr);

  // b listens again; after the retry time a's sweep links it anew.
  b.options.enableNetwork = true;
  ASSERT_TRUE(reopen(b));
  ASSERT_TRUE(run_until([&] { return node_for(a, b)->status == GRIDNODESTATUS_Ready; })) << log.dump();
  EXPECT_TRUE(log.contains("reconnecting node: " + endpoint_of(b)));
}

// Past the context's socket limit (out of descriptors, say) a node's socket cannot
// be made: it is tried again on the node's 5 s timer, not on every tick, and its
// failures go quiet after three.
TEST_F(NetworkTest, ASocketPastTheLimitIsRetriedOnTheNodesTimerAndGoesQuietAfterThree) {
  netnode_t& a = add_node(1);
  ASSERT_EQ(zmq_ctx_set(a.link.context, ZMQ_MAX_SOCKETS, 1), 0);  // the listener's only
  appnetwork_reconfigure(a.link);
  ASSERT_EQ(appnetwork_status(a.link), NETWORK_Ready);
  const std::string b = loopback(2);
  appnetwork_add_node(a.link, text_t(b));
  gridnode_t* n = grid_find_node(a.grid, text_t(b), false);
  ASSERT_NE(n, nullptr);
  std::vector<int> attempts;  // the ticks (100 ms each) at which an attempt failed
  for (int tick = 0; tick < 300; ++tick) {
    const s32 before = n->failed_attempts;
    appnetwork_update(a.link, 0, TIMEUNIT_Milliseconds);
    grid_update(a.grid);
    if (n->failed_attempts != before) attempts.push_back(tick);
    clock_override_advance_us(100000);
  }
  ASSERT_EQ(attempts.size(), 6u) << log.dump();
  for (size_t i = 1; i < attempts.size(); ++i) EXPECT_EQ(attempts[i] - attempts[i - 1], 50) << i;
  EXPECT_EQ(log.count("failed to open network dealer socket: " + endpoint_of(a).replace(6, a.address.size(), b),
                      LOGLEVEL_Error),
            3u)
      << log.dump();
  EXPECT_EQ(log.count("reconnecting node: "), 3u);
  EXPECT_EQ(n->status, GRIDNODESTATUS_Disconnected);
}

TEST_F(NetworkTest, AManualNodeAtTheLocalAddressIsRefusedAndARemovedOneComesBack) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  appnetwork_add_node(a.link, text_t(a.address));
  EXPECT_TRUE(log.contains("manually added GRID node clashes with local address: " + a.address, LOGLEVEL_Warning));
  EXPECT_EQ(array_size(grid_node_list(a.grid)), 1u);  // the local node only
  appnetwork_add_node(a.link, text_t("host.example"));
  EXPECT_TRUE(log.contains("manually added GRID node is no IPv4 address: host.example"));
  EXPECT_EQ(array_size(grid_node_list(a.grid)), 1u);

  gridnode_t* other = grid_find_node(a.grid, text_t(loopback(7)), true);
  other->status = GRIDNODESTATUS_Removed;
  appnetwork_add_node(a.link, text_t(loopback(7)));
  EXPECT_EQ(other->status, GRIDNODESTATUS_Disconnected);
  EXPECT_TRUE(other->is_manual);

}

// The operator's workflow from one station over the real link: a Master renames
// another node, sets it to Slave and removes it; the other node's own log shows
// each, and the removed node's frames do not link it again.
TEST_F(NetworkTest, FromOneStationANodeIsRenamedSetToSlaveAndRemoved) {
  netnode_t& a = add_node(1);
  netnode_t& b = add_node(2);
  ASSERT_TRUE(link_pair(a, b)) << log.dump();
  nodeselection_t sel;
  selection_init(sel);
  sel.mode = NODESELECTION_Single;
  sel.node = a.grid.local_node;
  grid_node_set_network_mode(a.grid, sel, GRIDNETWORKMODE_Master);

  gridnode_t* ab = node_for(a, b);
  grid_node_rename(a.grid, ab, text_t("studio-b"));
  ASSERT_TRUE(run_until([&] { return string_to_std(b.grid.options.camera.application_name) == "studio-b"; }))
      << log.dump();
  EXPECT_EQ(string_to_std(b.grid.local_node->name), "studio-b");
  EXPECT_TRUE(log.contains("renaming this node asked by: " + a.address));

  sel.node = ab;
  grid_node_set_network_mode(a.grid, sel, GRIDNETWORKMODE_Slave);
  ASSERT_TRUE(run_until([&] { return b.grid.options.network_mode == GRIDNETWORKMODE_Slave; })) << log.dump();
  EXPECT_TRUE(log.contains("network mode this node asked by: " + a.address));
  EXPECT_TRUE(log.contains("GRID network mode set to: Slave"));
  // A Slave keeps its Master.
  ASSERT_TRUE(run_until([&] { return node_for(a, b)->network_mode == GRIDNETWORKMODE_Slave; }));
  EXPECT_EQ(node_for(b, a)->status, GRIDNODESTATUS_Ready);

  grid_node_remove(a.grid, sel);
  selection_free(sel);
  EXPECT_EQ(ab->status, GRIDNODESTATUS_Removed);
  ASSERT_TRUE(run_until([&] { return log.contains("removal this node asked by: " + a.address); })) << log.dump();
  // b goes on pinging a for a while; a does not take it back.
  const u64 pings = b.grid.node_grid.next_request_seq;
  ASSERT_TRUE(run_until([&] { return b.grid.node_grid.next_request_seq > pings + 3; }));
  EXPECT_EQ(ab->status, GRIDNODESTATUS_Removed);
  EXPECT_EQ(appnetwork_peer(a.link, ab)->socket, nullptr);
}

// Frames a peer builds itself, sent from a chosen loopback address.
class RogueTest : public NetTest {
 protected:
  struct frame_t {
    std::string address, endpoint;
    u16 id = GRIDMSG_DetectCameras;
    u32 type = MSGTYPE_Request;
    u32 src_session = 1, dst_session = 0;
    bool with_address = true;
    u32 seq_num = 0, user_id = 0;
    u32 flags = 0;
    std::function<void(msgwriter_t&)> fields = nullptr;  // after the header, in place of the timestamp
  };
  std::vector<u8> build(const frame_t& f) {
    msgwriter_t w;
    msgwriter_init(w);
    msgwriter_lock(w);
    msgwriter_push(w, f.id, MSGDATATYPE_Object);
    if (f.with_address) {
      msgwriter_add_str(w, GRIDFIELD_NetworkAddress, text_t(f.address));
      msgwriter_add_str(w, GRIDFIELD_NetworkEndpoint, text_t(f.endpoint));
    }
    if (f.fields)
      f.fields(w);
    else
      msgwriter_add_s64(w, GRIDFIELD_NetworkTimestamp, 1);
    msg_t* m = nullptr;
    msgwriter_pop(w, &m);
    m->msg_type = f.type;
    m->flags = f.flags;
    m->src_session = f.src_session;
    m->dst_session = f.dst_session;
    m->seq_num = f.seq_num;
    m->user_id = f.user_id;
    const u8* p = reinterpret_cast<const u8*>(m);
    std::vector<u8> bytes(p, p + m->num_bytes);
    msgwriter_unlock(w);
    msgwriter_free(w);
    return bytes;
  }
};

TEST_F(RogueTest, FramesThatLieOrBreakAreDroppedWithALogAndCreateNoNode) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  const std::string me = loopback(9), other = loopback(8);
  const std::string my_endpoint = "tcp://" + me + ":4000";
  struct row_t {
    const char* what;
    std::string from;
    frame_t frame;
    bool corrupt;
    std::string line;
  } rows[] = {
      {"another address", me, {other, "tcp://" + other + ":4000"}, false,
       "ignoring network message from: " + me + " claiming address: " + other},
      {"foreign endpoint", me, {me, "tcp://" + other + ":4000"}, false,
       "ignoring network message from: " + me + " naming endpoint: tcp://" + other},
      {"empty address", me, {"", ""}, false, "ignoring network message with empty node address from: " + me},
      {"no address", me, {me, my_endpoint, GRIDMSG_DetectCameras, MSGTYPE_Request, 1, 0, false}, false,
       "incoming message does not contain node address"},
      {"corrupt body", me, {me, my_endpoint}, true, "corrupt data detected from node: " + me},
      {"the local node", a.address, {a.address, endpoint_of(a)}, false, "ignoring rogue DetectCameras Request from " + a.address},
  };
  for (const row_t& r : rows) {
    log.clear();
    std::vector<u8> bytes = build(r.frame);
    // The root node then runs past the end of the message.
    if (r.corrupt) reinterpret_cast<msg_t*>(bytes.data())->data_offset = u32(bytes.size() - 8);
    rawpeer_t peer(r.from, endpoint_of(a));
    peer.send(bytes.data(), bytes.size());
    ASSERT_TRUE(run_until([&] { return log.contains(r.line); })) << r.what << "\n" << log.dump();
    EXPECT_EQ(array_size(grid_node_list(a.grid)), 1u) << r.what;
    EXPECT_TRUE(a.server.requests.empty()) << r.what;
  }
}

TEST_F(RogueTest, LinesAPeerCausesAreHeldToABudgetAndTheDroppedOnesCounted) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  const std::string me = loopback(9);
  std::vector<u8> bytes = build({me, "tcp://" + me + ":4000"});
  reinterpret_cast<msg_t*>(bytes.data())->data_offset = u32(bytes.size() - 8);  // a corrupt body
  rawpeer_t peer(me, endpoint_of(a));
  for (int k = 0; k < 40; ++k) peer.send(bytes.data(), bytes.size());
  // Each frame is read (the last one too) before the count is looked at.
  std::vector<u8> last = build({me, "tcp://" + me + ":4000", GRIDMSG_DetectCameras, MSGTYPE_Request, 0, 0});
  peer.send(last.data(), last.size());
  ASSERT_TRUE(run_until([&] { return grid_find_node(a.grid, text_t(me), false) != nullptr; })) << log.dump();
  EXPECT_EQ(log.count("corrupt data detected from node: " + me), size_t(LOGLIMIT_Lines));
  // The next window opens with the count of what was held back.
  clock_override_advance_us(LOGLIMIT_Seconds * 1000000);
  peer.send(bytes.data(), bytes.size());
  ASSERT_TRUE(run_until([&] { return log.contains("log lines from " + me + " dropped"); })) << log.dump();
  EXPECT_TRUE(log.contains("36 log lines from " + me + " dropped", LOGLEVEL_Warning)) << log.dump();
}

TEST_F(RogueTest, SessionsGateDeliveryUntilThePeerHasHeardFromUs) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  const std::string me = loopback(9);
  const std::string my_endpoint = "tcp://" + me + ":4000";
  rawpeer_t peer(me, endpoint_of(a));
  // No session at all: refused before the node's session is looked at.
  std::vector<u8> bytes = build({me, my_endpoint, GRIDMSG_DetectCameras, MSGTYPE_Request, 0, 0});
  peer.send(bytes.data(), bytes.size());
  ASSERT_TRUE(run_until([&] { return log.contains("ignoring DetectCameras Request without session from: " + my_endpoint); }));
  // A request to session 0 (the peer has not heard from us) is stale.
  bytes = build({me, my_endpoint, GRIDMSG_DetectCameras, MSGTYPE_Request, 5, 0});
  peer.send(bytes.data(), bytes.size());
  ASSERT_TRUE(run_until([&] { return log.contains("ignoring stale DetectCameras Request for session: 5 -> 0"); }));
  EXPECT_TRUE(a.server.requests.empty());
  // The node was created and linked all the same (its listener is not there).
  gridnode_t* node = grid_find_node(a.grid, text_t(me), false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(string_to_std(node->endpoint), my_endpoint);
  // A request to our session is delivered and starts the peer's session.
  const u32 session = msgsocket_session(node->socket);
  bytes = build({me, my_endpoint, GRIDMSG_DetectCameras, MSGTYPE_Request, 5, session});
  peer.send(bytes.data(), bytes.size());
  ASSERT_TRUE(run_until([&] { return !a.server.requests.empty(); })) << log.dump();
  EXPECT_TRUE(log.contains("established new node session: 5 -> " + std::to_string(session)));
  EXPECT_EQ(appnetwork_peer(a.link, node)->remote_session, 5u);

  // The peer restarted (a new source session): its cameras are lost, then the
  // reply is delivered.
  gridcamera_t* camera = grid_find_camera(a.grid, ZU_STR("Canon|R5|1"), true);
  ASSERT_TRUE(gridnode_add_camera(node, camera));
  camera->camera.status = CAMERASTATUS_Ready;
  const u32 replies = a.grid.node_grid.replies_received;
  bytes = build({me, my_endpoint, GRIDMSG_NetworkPing, MSGTYPE_Reply, 6, session});
  peer.send(bytes.data(), bytes.size());
  ASSERT_TRUE(run_until([&] { return a.grid.node_grid.replies_received != replies; })) << log.dump();
  EXPECT_TRUE(log.contains("established new node session: 6 -> " + std::to_string(session)));
  EXPECT_EQ(camera->camera.status, CAMERASTATUS_Lost);
  EXPECT_EQ(camera->node, nullptr);

  // A bare refusal carries no address: known by where it came from, it is still
  // delivered; a bare request is not.
  msg_t bare;
  msg_init_header(&bare);
  bare.num_bytes = sizeof bare;
  bare.msg_id = GRIDMSG_DetectCameras;
  bare.msg_type = MSGTYPE_Reply;
  bare.flags = MSGFLAG_Nack;
  bare.src_session = 6;
  bare.dst_session = session;
  const u32 before = a.grid.node_grid.replies_received;
  peer.send(&bare, sizeof bare);
  ASSERT_TRUE(run_until([&] { return a.grid.node_grid.replies_received != before; })) << log.dump();
  bare.msg_type = MSGTYPE_Request;
  bare.flags = 0;
  peer.send(&bare, sizeof bare);
  ASSERT_TRUE(run_until([&] { return log.contains("incoming message does not contain node address"); }));
}

// A peer known to node a, with a session both ends agree on: frames built
// here reach a's grid as its own would.
class ForgedPeerTest : public RogueTest {
 protected:
  void SetUp() override {
    RogueTest::SetUp();
    a = &add_node(1);
    appnetwork_reconfigure(a->link);
    me = loopback(9);
    my_endpoint = "tcp://" + me + ":4000";
    peer = std::make_unique<rawpeer_t>(me, endpoint_of(*a));
    send({me, my_endpoint, GRIDMSG_DetectCameras, MSGTYPE_Request, 5, 0});
    ASSERT_TRUE(run_until([&] { return log.contains("ignoring stale DetectCameras"); })) << log.dump();
    node = grid_find_node(a->grid, text_t(me), false);
    ASSERT_NE(node, nullptr);
    session = msgsocket_session(node->socket);
  }
  void TearDown() override {
    if (listener) zmq_close(listener);
    peer.reset();
    RogueTest::TearDown();
  }
  // Answers go to the peer's own endpoint: bound here, then pinged until the link
  // to it carries frames.
  void listen() {
    listener = zmq_socket(peer->ctx, ZMQ_PULL);
    ASSERT_EQ(zmq_bind(listener, my_endpoint.c_str()), 0) << zmq_strerror(zmq_errno());
    bool linked = false;
    for (int k = 0; k < 20 && !linked; ++k) {
      send(frame(GRIDMSG_NetworkPing, MSGTYPE_Request, nullptr));
      linked = run_until([&] { return take_answers(GRIDMSG_NetworkPing) > 0; });
    }
    ASSERT_TRUE(linked) << log.dump();
  }
  // Counts the answers to `id` that arrived, as successes and failures. The node's
  // pings are answered, so that it never turns unresponsive and starts a new session.
  int take_answers(u16 id) {
    std::vector<u8> bytes(65536);
    for (;;) {
      const int n = zmq_recv(listener, bytes.data(), bytes.size(), ZMQ_DONTWAIT);
      if (n < int(sizeof(msg_t))) break;
      const msg_t* m = reinterpret_cast<const msg_t*>(bytes.data());
      if (msg_type(m) == MSGTYPE_Reply) replies.emplace_back(bytes.data(), bytes.data() + n);
      if (msg_type(m) == MSGTYPE_Reply && msg_id(m) == id) (msg_is_nack(m) ? failures : successes)++;
      if (msg_type(m) == MSGTYPE_Request && msg_id(m) == GRIDMSG_NetworkPing) {
        std::vector<u8> reply = build(frame(GRIDMSG_NetworkPing, MSGTYPE_Reply, nullptr));
        reinterpret_cast<msg_t*>(reply.data())->seq_num = m->seq_num;
        reinterpret_cast<msg_t*>(reply.data())->user_id = m->user_id;
        peer->send(reply.data(), reply.size());
      }
    }
    return successes + failures;
  }
  // Sends the request and waits for its answer: true when that is one success.
  bool ask(const frame_t& f) {
    successes = failures = 0;
    send(f);
    EXPECT_TRUE(run_until([&] { return take_answers(f.id) > 0; })) << log.dump();
    // A second answer would come within a few ticks (more would outlast the node's timeout).
    int ticks = 0;
    run_until([&] { return take_answers(f.id) > 1 || ++ticks == 5; });
    EXPECT_EQ(successes + failures, 1);
    return successes == 1 && failures == 0;
  }
  void send(const frame_t& f) {
    std::vector<u8> bytes = build(f);
    peer->send(bytes.data(), bytes.size());
  }
  // A frame of the peer within its session.
  frame_t frame(u16 id, u32 type, std::function<void(msgwriter_t&)> fields, u32 flags = 0) {
    frame_t f{me, my_endpoint, id, type, 5, session};
    f.flags = flags;
    f.fields = std::move(fields);
    return f;
  }
  // Sends the frame and runs until node a's grid has taken in `more` messages.
  bool deliver(const frame_t& f) {
    const u32 before = a->grid.node_grid.replies_received + a->grid.node_grid.requests_received +
                       a->grid.node_grid.events_received;
    send(f);
    return run_until([&] {
      return a->grid.node_grid.replies_received + a->grid.node_grid.requests_received +
                 a->grid.node_grid.events_received !=
             before;
    });
  }

  netnode_t* a = nullptr;
  std::string me, my_endpoint;
  std::unique_ptr<rawpeer_t> peer;
  gridnode_t* node = nullptr;
  u32 session = 0;
  void* listener = nullptr;
  int successes = 0, failures = 0;
  std::vector<std::vector<u8>> replies;  // every answer that arrived, whole
};

TEST_F(ForgedPeerTest, RepliesThatAnswerNoRequestAreDroppedAlsoAsTransportTraffic) {
  auto log_reply = [&](msgwriter_t& w) {
    msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single"));
    msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(me));
    buffer_t text;
    buffer_init(text);
    buffer_set_const(text, "forged log text", 15);
    msgwriter_add_raw(w, GRIDFIELD_TransferData, text);
    buffer_free(text);
  };
  auto sync_reply = [&](msgwriter_t& w) {
    msgwriter_add_u32(w, GRIDFIELD_NodeSyncVersion, 1);
    msgwriter_push(w, CAMERAFIELD_CameraInfo, MSGDATATYPE_Object);
    msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
    msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Forged|Cam|1"));
    msgwriter_pop(w, nullptr);
  };
  for (u32 flags : {0u, u32(MSGFLAG_TransportLayer)}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(deliver(frame(GRIDMSG_TransferLog, MSGTYPE_Reply, log_reply, flags))) << log.dump();
    ASSERT_TRUE(deliver(frame(GRIDMSG_Synchronise, MSGTYPE_Reply, sync_reply, flags))) << log.dump();
  }
  EXPECT_EQ(log.count("dropped a reply that answers no request", LOGLEVEL_Warning), 4u);
  EXPECT_EQ(grid_find_camera(a->grid, ZU_STR("Forged|Cam|1"), false), nullptr);
  for (const auto& e : std::filesystem::directory_iterator(path_cstr(a->grid.data_folder)))
    EXPECT_EQ(e.path().filename().string().find("_log_"), std::string::npos) << e.path();
}

// A peer speaks for the photos it holds and for nothing else: not another node's,
// not this computer's (their names, locations and holders stay as they are).
TEST_F(ForgedPeerTest, APeerReportsOnlyPhotosItHoldsItself) {
  grid_t& grid = a->grid;
  const std::string third = loopback(8);
  gridphoto_t* theirs = grid_find_photo(grid, ZU_STR("p-third"), true);
  gridnode_add_photo(grid_find_node(grid, text_t(third), true), theirs);
  gridphoto_t* ours = grid_find_photo(grid, ZU_STR("p-ours"), true);
  gridnode_add_photo(grid.local_node, ours);
  ours->photo.location = PHOTOLOCATION_LocalDisk;
  string_set_const(ours->photo.computed_name, "PXM_1");
  struct row_t {
    const char* key;
    std::string holder;  // the NodeKey the peer writes
    bool taken;
  } rows[] = {
      {"p-third", me, false},  // another node's photo claimed
      {"p-ours", me, false},   // this computer's photo claimed
      {"p-new", third, false}, // a photo reported for another node
      {"p-mine", me, true},    // its own photo
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.key);
    ASSERT_TRUE(deliver(frame(GRIDMSG_PhotoUpdated, MSGTYPE_Event, [&](msgwriter_t& w) {
      msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
      msgwriter_add_str(w, CAMERAFIELD_PhotoKey, text_t(r.key));
      msgwriter_add_str(w, CAMERAFIELD_PhotoLocation, ZU_STR("Deleted"));
      msgwriter_add_str(w, CAMERAFIELD_PhotoComputedName, ZU_STR("../../evil"));
      msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(r.holder));
    }))) << log.dump();
    gridphoto_t* p = grid_find_photo(grid, text_t(r.key), false);
    EXPECT_EQ(p && p->node == node, r.taken);
  }
  EXPECT_EQ(theirs->node, grid_find_node(grid, text_t(third), false));
  EXPECT_EQ(ours->node, grid.local_node);
  EXPECT_EQ(ours->photo.location, PHOTOLOCATION_LocalDisk);
  EXPECT_EQ(string_to_std(ours->photo.computed_name), "PXM_1");
  EXPECT_EQ(grid_find_photo(grid, ZU_STR("p-new"), false), nullptr);
  EXPECT_TRUE(log.contains("ignoring photo record not held by: " + me, LOGLEVEL_Warning));

  // Nor does a forged update of a photo of this computer save it, set the Barcode
  // option or reset the numbering.
  ours->saved = false;
  grid.options.camera.reset_sequence_num_on_edit = true;
  grid.sequence_num = 40;
  ASSERT_TRUE(deliver(frame(GRIDMSG_PhotoUpdated, MSGTYPE_Event, [&](msgwriter_t& w) {
    msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
    msgwriter_add_str(w, CAMERAFIELD_PhotoKey, ZU_STR("p-ours"));
    msgwriter_add_str(w, CAMERAFIELD_PhotoLocation, ZU_STR("LocalDisk"));
    msgwriter_add_u32(w, CAMERAFIELD_PhotoSequenceNum, 1);
    msgwriter_add_bool(w, CAMERAFIELD_PhotoIsScanned, true);
    msgwriter_add_str(w, CAMERAFIELD_PhotoBarcode, ZU_STR("FORGED"));
    msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(me));
  }))) << log.dump();
  EXPECT_FALSE(ours->saved);
  EXPECT_FALSE(ours->photo.is_scanned);
  EXPECT_TRUE(string_is_empty(grid.options.camera.barcode));
  EXPECT_EQ(grid.sequence_num, 40u);
}

TEST_F(ForgedPeerTest, APeerChangesNoStateOfThisComputersCameras) {
  grid_t& grid = a->grid;
  gridcamera_t* cam = grid_find_camera(grid, ZU_STR("Canon|R5|1"), true);
  gridnode_add_camera(grid.local_node, cam);
  cam->camera.status = CAMERASTATUS_Ready;
  ASSERT_TRUE(deliver(frame(GRIDMSG_CameraUpdated, MSGTYPE_Event, [&](msgwriter_t& w) {
    msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
    msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Canon|R5|1"));
    msgwriter_add_str(w, CAMERAFIELD_CameraStatus, ZU_STR("Lost"));
  }))) << log.dump();
  EXPECT_EQ(cam->camera.status, CAMERASTATUS_Ready);
  EXPECT_EQ(cam->node, grid.local_node);
  EXPECT_TRUE(log.contains("ignoring camera Canon|R5|1 of another node from: " + me, LOGLEVEL_Warning));
  grid_update(grid);
  ASSERT_TRUE(deliver(frame(GRIDMSG_LiveviewUpdated, MSGTYPE_Event, [&](msgwriter_t& w) {
    buffer_t image;
    buffer_init(image);
    buffer_set_const(image, "forged frame", 12);
    msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
    msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Canon|R5|1"));
    msgwriter_add_raw(w, CAMERAFIELD_CameraLiveviewImage, image);
    buffer_free(image);
  }))) << log.dump();
  EXPECT_TRUE(buffer_is_empty(cam->camera.liveview.image));
}

TEST_F(ForgedPeerTest, APhotoRecordNamingAnotherCameraIsLoggedAndDropped) {
  grid_t& grid = a->grid;
  gridcamera_t* first = grid_find_camera(grid, ZU_STR("Canon|R5|1"), true);
  grid_find_camera(grid, ZU_STR("Canon|R5|2"), true);
  for (const char* camera : {"Canon|R5|1", "Canon|R5|2"}) {
    ASSERT_TRUE(deliver(frame(GRIDMSG_PhotoUpdated, MSGTYPE_Event, [&](msgwriter_t& w) {
      msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
      msgwriter_add_str(w, CAMERAFIELD_PhotoKey, ZU_STR("p-1"));
      msgwriter_add_str(w, CAMERAFIELD_CameraKey, text_t(camera));
      msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(me));
    }))) << log.dump();
  }
  gridphoto_t* p = grid_find_photo(grid, ZU_STR("p-1"), false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->camera, first);
  EXPECT_EQ(array_size(first->photos), 1u);
  EXPECT_TRUE(log.contains("ignoring photo p-1 moved to camera: Canon|R5|2", LOGLEVEL_Warning));
}

// A peer may call itself Master and set options, but never a filename expression
// that leaves the photo folder.
TEST_F(ForgedPeerTest, OptionsFromAMasterNeverTakeAnExpressionThatLeavesThePhotoFolder) {
  grid_t& grid = a->grid;
  const std::string before = string_to_std(grid.options.camera.filename_expression);
  ASSERT_TRUE(deliver(frame(GRIDMSG_SetOptions, MSGTYPE_Request, [&](msgwriter_t& w) {
    msgwriter_add_str(w, GRIDFIELD_NetworkMode, ZU_STR("Master"));
    msgwriter_add_str(w, CAMERAFIELD_FilenameExpression, ZU_STR("../../PXM_[S]"));
    msgwriter_add_str(w, CAMERAFIELD_PhotoSessionName, ZU_STR("taken"));
  }))) << log.dump();
  EXPECT_EQ(string_to_std(grid.options.camera.filename_expression), before);
  EXPECT_EQ(string_to_std(grid.options.camera.session_name), "taken");
  EXPECT_TRUE(log.contains("refusing filename expression that leaves the photo folder: ../../PXM_[S]", LOGLEVEL_Error));
  // An expression that stays inside is taken.
  ASSERT_TRUE(deliver(frame(GRIDMSG_SetOptions, MSGTYPE_Request, [&](msgwriter_t& w) {
    msgwriter_add_str(w, GRIDFIELD_NetworkMode, ZU_STR("Master"));
    msgwriter_add_str(w, CAMERAFIELD_FilenameExpression, ZU_STR("Left/PXM_[S]"));
  }))) << log.dump();
  EXPECT_EQ(string_to_std(grid.options.camera.filename_expression), "Left/PXM_[S]");
}

// Every request of a peer gets one answer, and one this node refuses (or cannot
// carry out for it) is a failure: the peer's operator is never told it was done.
TEST_F(ForgedPeerTest, RequestsThisNodeRefusesAreAnsweredOnceAsFailures) {
  listen();
  grid_t& grid = a->grid;
  gridnode_t* third = grid_find_node(grid, text_t(loopback(8)), true);
  gridcamera_t* here = grid_find_camera(grid, ZU_STR("Canon|R5|1"), true);
  gridnode_add_camera(grid.local_node, here);
  gridcamera_t* there = grid_find_camera(grid, ZU_STR("Canon|R5|2"), true);
  gridnode_add_camera(third, there);
  auto photo = [&](const char* key, gridnode_t* holder, gridcamera_t* camera, u32 storage) {
    gridphoto_t* p = grid_find_photo(grid, text_t(key), true);
    array_append(camera->photos, p);
    p->camera = camera;
    gridnode_add_photo(holder, p);
    p->photo.location = PHOTOLOCATION_Camera;
    p->photo.storage_id = storage;
  };
  photo("p-here", grid.local_node, here, 1);
  photo("p-there", third, there, 1);
  photo("p-nocard", grid.local_node, here, 0);
  auto about_photo = [&](const char* key) {
    return [key](msgwriter_t& w) {
      msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
      msgwriter_add_str(w, CAMERAFIELD_PhotoKey, text_t(key));
    };
  };
  auto about_camera = [&](const char* key) {
    return [key](msgwriter_t& w) {
      msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
      msgwriter_add_str(w, CAMERAFIELD_CameraKey, text_t(key));
    };
  };
  auto options = [&](const char* expression) {
    return [expression](msgwriter_t& w) {
      msgwriter_add_str(w, GRIDFIELD_NetworkMode, ZU_STR("Master"));
      msgwriter_add_str(w, CAMERAFIELD_FilenameExpression, text_t(expression));
    };
  };
  struct row_t {
    const char* what;
    u16 id;
    std::function<void(msgwriter_t&)> fields;
    bool done;
  } rows[] = {
      {"options with an expression leaving the folder", GRIDMSG_SetOptions, options("../PXM_[S]"), false},
      {"options that stay inside", GRIDMSG_SetOptions, options("PXM_[S]_x"), true},
      {"download of a third node's photo", GRIDMSG_Download, about_photo("p-there"), false},
      {"download of a photo here", GRIDMSG_Download, about_photo("p-here"), true},
      {"relink of a third node's photo", GRIDMSG_RelinkPhoto, about_photo("p-there"), false},
      {"relink of a photo on no card", GRIDMSG_RelinkPhoto, about_photo("p-nocard"), false},
      {"relink of a photo here", GRIDMSG_RelinkPhoto, about_photo("p-here"), true},
      {"autofocus of a third node's camera", GRIDMSG_Autofocus, about_camera("Canon|R5|2"), false},
      {"autofocus of a camera here", GRIDMSG_Autofocus, about_camera("Canon|R5|1"), true},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ask(frame(r.id, MSGTYPE_Request, r.fields)), r.done) << log.dump();
  }
  EXPECT_EQ(string_to_std(grid.options.camera.filename_expression), "PXM_[S]_x");
}

// Every answer node a gives the peer, a refusal too, is a grid message with a's
// address and endpoint, addressed by the request's header: its sequence number,
// user id and the peer's session; a heartbeat's stays transport traffic. Nor does
// a heartbeat answered while a new link is still connecting send a bare refusal.
TEST_F(ForgedPeerTest, RefusalsAndHeartbeatsReachThePeerWithTheRequestsHeaderAndTheNodesAddress) {
  const char* complaint = "outgoing message does not contain node address";
  listen();
  EXPECT_FALSE(log.contains(complaint)) << log.dump();
  auto answer_to = [&](const frame_t& f) -> const msg_t* {
    for (const std::vector<u8>& r : replies) {
      const msg_t* m = reinterpret_cast<const msg_t*>(r.data());
      if (msg_id(m) == f.id && msg_seq_num(m) == f.seq_num && msg_user_id(m) == f.user_id) return m;
    }
    return nullptr;
  };
  auto expect_answer = [&](const frame_t& f, u32 local_session, bool nack) {
    const msg_t* m = answer_to(f);
    ASSERT_NE(m, nullptr) << log.dump();
    EXPECT_EQ(msg_is_nack(m), nack);
    EXPECT_EQ(msg_src_session(m), local_session);
    EXPECT_EQ(msg_dst_session(m), f.src_session);
    EXPECT_EQ(msg_flags(m) & MSGFLAG_TransportLayer, f.id == GRIDMSG_NetworkPing ? u32(MSGFLAG_TransportLayer) : 0u);
    string_t address, endpoint;
    string_init(address);
    string_init(endpoint);
    EXPECT_TRUE(msgdata_get_str(msg_data(m), nullptr, GRIDFIELD_NetworkAddress, address));
    EXPECT_TRUE(msgdata_get_str(msg_data(m), nullptr, GRIDFIELD_NetworkEndpoint, endpoint));
    EXPECT_EQ(string_to_std(address), a->address);
    EXPECT_EQ(string_to_std(endpoint), endpoint_of(*a));
    string_free(address);
    string_free(endpoint);
  };
  struct row_t {
    const char* what;
    u16 id;
    std::function<void(msgwriter_t&)> fields;
  } rows[] = {
      {"a rename of a node nobody knows", GRIDMSG_RenameNode,
       [](msgwriter_t& w) {
         msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single"));
         msgwriter_add_str(w, GRIDFIELD_NodeKey, ZU_STR("nobody"));
         msgwriter_add_str(w, GRIDFIELD_NodeName, ZU_STR("x"));
       }},
      {"a piece of a photo nobody knows", GRIDMSG_TransferPhoto,
       [](msgwriter_t& w) {
         msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
         msgwriter_add_str(w, CAMERAFIELD_PhotoKey, ZU_STR("no-such-photo"));
         msgwriter_add_u32(w, GRIDFIELD_TransferOffset, 0);
         msgwriter_add_u32(w, GRIDFIELD_TransferSize, 1024);
       }},
      {"a heartbeat without its timestamp", GRIDMSG_NetworkPing, [](msgwriter_t&) {}},
  };
  u32 seq = 40;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    frame_t f = frame(r.id, MSGTYPE_Request, r.fields, r.id == GRIDMSG_NetworkPing ? u32(MSGFLAG_TransportLayer) : 0u);
    f.seq_num = ++seq;
    f.user_id = 7;
    EXPECT_FALSE(ask(f));
    expect_answer(f, session, true);
  }

  // The link is made anew (as when the node went unresponsive): the first
  // heartbeats find no connection yet; once there is one, they are answered.
  const size_t complaints = log.count(complaint);
  grid_close_node(a->grid, node);
  ASSERT_EQ(appnetwork_peer(a->link, node)->socket, nullptr);
  frame_t ping = frame(GRIDMSG_NetworkPing, MSGTYPE_Request, nullptr, MSGFLAG_TransportLayer);
  ping.user_id = 3;
  bool answered = false;
  for (int k = 0; k < 100 && !answered; ++k) {
    ping.seq_num = ++seq;
    send(ping);
    int ticks = 0;
    run_until([&] {
      take_answers(GRIDMSG_NetworkPing);
      answered = answer_to(ping) != nullptr;
      return answered || ++ticks == 10;
    });
  }
  ASSERT_TRUE(answered) << log.dump();
  EXPECT_NE(msgsocket_session(node->socket), session);
  expect_answer(ping, msgsocket_session(node->socket), false);
  EXPECT_EQ(log.count(complaint), complaints) << log.dump();
}

}  // namespace
}  // namespace zu::test
