// Grids linked node to node in one process: the tick, network modes, requests,
// replies and tasks, node links, and what a peer is (not) believed about.
#include "grid_fixture.h"

namespace zu {
namespace {

using test::counter_t;
using test::str;
using test::text_t;

// The tests act on one grid, read the frames waiting in wires[i][j], and let pump() deliver them.
// Frames must be counted before pump(), which returns only once the wires are empty. Timeouts are
// reached by advancing the overridden clock, not by waiting.
class GridLinkTest : public test::GridNet {};

TEST_F(GridLinkTest, FirstTickPublishesDiskAndMemoryAndSendsOnePing) {
  add_grid();
  add_grid();
  // Only one side is opened and nothing is pumped, so all that grid 0 sends stays on the wire to
  // be counted.
  link(0, 1);
  wires[0][1].frames.clear();  // the ping of the open
  counter_t c;
  // Limits watched_updates to the local node, since node_updated counts every node.
  c.watched = g(0).local_node;
  grid_add_listener(g(0), &c.l);
  grid_update(g(0));
  gridnode_t* local = g(0).local_node;
  EXPECT_GT(local->disk_space, 0u);
  EXPECT_GT(local->memory_use, 0u);
  EXPECT_GE(c.watched_updates, 1);
  EXPECT_EQ(frames_with(0, 1, GRIDMSG_NetworkPing), 1);
  // The local node announces its figures to the network node once.
  EXPECT_EQ(frames_with(0, 1, GRIDMSG_NodeUpdated, MSGTYPE_Event), 1);
  // The camera server is never pinged; first rates are all 0.
  EXPECT_TRUE(peers[0]->server.requests.empty());
  EXPECT_EQ(g(0).stats.network_in_rate, 0.0f);
  EXPECT_EQ(node(0, 1)->rate_in, 0.0f);
  // Within the two seconds no second ping.
  grid_update(g(0));
  EXPECT_EQ(frames_with(0, 1, GRIDMSG_NetworkPing), 1);
  // 2.1 seconds takes the clock just past the two-second ping interval.
  clock_override_advance_us(2100000);
  grid_update(g(0));
  EXPECT_EQ(frames_with(0, 1, GRIDMSG_NetworkPing), 2);
  // The listener lives on the stack and the grid was given its address, so it has to come off
  // before the test body ends and the fixture stops the grid.
  grid_remove_listener(g(0), &c.l);
}

TEST_F(GridLinkTest, NetworkModeAcceptanceTable) {
  add_grid();
  struct row_t {
    gridnetworkmode_t mine, peer;
    bool accepted;
  } rows[] = {
      {GRIDNETWORKMODE_P2P, GRIDNETWORKMODE_P2P, true},        {GRIDNETWORKMODE_P2P, GRIDNETWORKMODE_Master, true},
      {GRIDNETWORKMODE_P2P, GRIDNETWORKMODE_Slave, false},     {GRIDNETWORKMODE_P2P, GRIDNETWORKMODE_Unknown, true},
      {GRIDNETWORKMODE_Slave, GRIDNETWORKMODE_Master, true},   {GRIDNETWORKMODE_Slave, GRIDNETWORKMODE_P2P, false},
      {GRIDNETWORKMODE_Slave, GRIDNETWORKMODE_Slave, false},   {GRIDNETWORKMODE_Slave, GRIDNETWORKMODE_Unknown, false},
      {GRIDNETWORKMODE_Master, GRIDNETWORKMODE_Slave, true},   {GRIDNETWORKMODE_Master, GRIDNETWORKMODE_P2P, true},
      {GRIDNETWORKMODE_Master, GRIDNETWORKMODE_Unknown, true},
  };
  for (const row_t& r : rows) {
    // The field is written directly, because grid_set_options would also send requests and node
    // changes that this table does not need.
    g(0).options.network_mode = r.mine;
    EXPECT_EQ(grid_accepts_networkmode(g(0), r.peer), r.accepted)
        << str(gridnetworkmode_name(r.mine)) << " seeing " << str(gridnetworkmode_name(r.peer));
  }
}

TEST_F(GridLinkTest, ASlaveClosesALinkedP2PNodeAndNeverRetriesItWhileAMasterKeepsIt) {
  add_grid();
  add_grid();
  add_grid();
  g(0).options.network_mode = GRIDNETWORKMODE_Slave;
  g(2).options.network_mode = GRIDNETWORKMODE_Master;
  link_both(0, 1);
  link_both(2, 1);
  // The exchange must finish first: grid 0 learns the peer's mode from its messages. The link is
  // still Ready afterwards, and it is the following grid_update that applies the mode rule and
  // closes it.
  pump();
  // The peer's mode comes with every message it sends.
  ASSERT_EQ(node(0, 1)->network_mode, GRIDNETWORKMODE_P2P);
  ASSERT_EQ(node(0, 1)->status, GRIDNODESTATUS_Ready);
  grid_update(g(0));
  grid_update(g(2));
  EXPECT_EQ(node(0, 1)->status, GRIDNODESTATUS_Disconnected);
  EXPECT_EQ(node(2, 1)->status, GRIDNODESTATUS_Ready);
  // Some time passes before the question is put, so the refusal is not just that of a node closed
  // a moment ago.
  clock_override_advance_us(6000000);
  EXPECT_FALSE(grid_node_should_reconnect(node(0, 1)));
}

TEST_F(GridLinkTest, StopAnswersEveryPendingTaskWithANack) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  // A server on hold records requests without answering, so each of grid 1's three requests stays
  // open as a task in grid 0.
  peers[0]->server.mode = test::SERVER_Hold;
  for (int k = 0; k < 3; ++k) grid_detect_cameras(g(1));
  pump();
  ASSERT_EQ(peers[0]->server.held.size(), 3u);
  ASSERT_EQ(array_size(g(0).tasks.tasks), 3u);
  // No pump follows, so the nacks that the stop sends are still on the wire to grid 1 and can be
  // counted there.
  grid_stop(g(0));
  EXPECT_TRUE(log.contains("discarding 3 GRID tasks", LOGLEVEL_Warning));
  int nacks = 0;
  for (const test::bytes_t& f : wires[0][1].frames)
    nacks += msg_type(test::as_msg(f)) == MSGTYPE_Reply && msg_is_nack(test::as_msg(f));
  EXPECT_EQ(nacks, 3);
  EXPECT_TRUE(array_is_empty(g(0).tasks.tasks));
  grid_start(g(0));  // the fixture stops it again
}

TEST_F(GridLinkTest, DatabaseNoticeComesAtMostOnceAMinute) {
  add_grid();
  counter_t c;
  grid_add_listener(g(0), &c.l);
  gridcamera_t* cam = grid_find_camera(g(0), ZU_STR("Canon|R|1"), true);
  // Two changes before one update give a single notice: the change is noted here, and the listener
  // is called from grid_update.
  grid_camera_changed(g(0), cam, CAMERAUPDATEFLAG_Metadata, 0, 0, false);
  grid_camera_changed(g(0), cam, CAMERAUPDATEFLAG_Metadata, 0, 0, false);
  grid_update(g(0));
  EXPECT_EQ(c.database_changed, 1);
  // This change falls inside the minute opened by the first notice. It is held back at 0 and 59
  // seconds, delivered at 61, and not repeated by the last update, when nothing new has changed.
  grid_camera_changed(g(0), cam, CAMERAUPDATEFLAG_Metadata, 0, 0, false);
  grid_update(g(0));
  clock_override_advance_us(59000000);
  grid_update(g(0));
  EXPECT_EQ(c.database_changed, 1);
  clock_override_advance_us(2000000);
  grid_update(g(0));
  EXPECT_EQ(c.database_changed, 2);
  grid_update(g(0));
  EXPECT_EQ(c.database_changed, 2);
  grid_remove_listener(g(0), &c.l);
}

TEST_F(GridLinkTest, ARequestFannedToTwoNodesIsAnsweredOnceAfterBoth) {
  struct row_t {
    test::serverreply_t local_answer;
    bool nack;
  } rows[] = {{test::SERVER_Reply, false}, {test::SERVER_Nack, true}};
  // The answer in each row is the one grid 1's server gives. Grid 0's own server replies normally
  // in both, so the second row shows that one nack among the answers makes the combined answer a
  // nack.
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  test::client_t& api = add_client(0, "api");
  for (const row_t& r : rows) {
    api.got.clear();
    peers[1]->server.mode = test::SERVER_Hold;
    ASSERT_TRUE(client_request(api, 0, GRIDMSG_DetectCameras));
    pump();
    // Grid 0 asked its own server and grid 1, which asked its server.
    EXPECT_EQ(peers[0]->server.requests.back().msg_id, GRIDMSG_DetectCameras);
    ASSERT_EQ(peers[1]->server.held.size(), 1u);
    // Grid 0's own server has already answered by now, so the client is still waiting for grid 1
    // alone.
    EXPECT_TRUE(api.got.empty());
    release(1, r.local_answer);
    pump();
    ASSERT_EQ(api.got.size(), 1u);
    EXPECT_EQ(msg_type(&api.got[0]), MSGTYPE_Reply);
    EXPECT_EQ(msg_is_nack(&api.got[0]), r.nack);
    EXPECT_TRUE(array_is_empty(g(0).tasks.tasks));
  }
}

TEST_F(GridLinkTest, ARequestWithoutAHandlerIsNackedAtOnce) {
  add_grid();
  test::client_t& api = add_client(0, "api");
  // The id is one that grids send as an event; sent as a request it finds no handler, so it
  // neither reaches the camera server nor leaves a task behind.
  ASSERT_TRUE(client_request(api, 0, GRIDMSG_CameraUpdated));
  pump();
  ASSERT_EQ(api.got.size(), 1u);
  EXPECT_TRUE(msg_is_nack(&api.got[0]));
  EXPECT_TRUE(peers[0]->server.requests.empty());
  EXPECT_TRUE(array_is_empty(g(0).tasks.tasks));
}

TEST_F(GridLinkTest, ANodeTurnsReadyOnItsFirstReplyAndUnresponsiveAfterTheTimeout) {
  add_grid();
  add_grid();
  link_both(0, 1);
  gridnode_t* b = node(0, 1);
  EXPECT_EQ(b->status, GRIDNODESTATUS_Pending);
  pump();
  EXPECT_EQ(b->status, GRIDNODESTATUS_Ready);
  EXPECT_EQ(b->connect_count, 1);
  EXPECT_FALSE(grid_node_is_unresponsive(b));
  // The two steps add up to 19 and then 21 seconds since the last reply, one on each side of the
  // timeout.
  clock_override_advance_us(19000000);
  EXPECT_FALSE(grid_node_is_unresponsive(b));
  clock_override_advance_us(2000000);
  EXPECT_TRUE(grid_node_is_unresponsive(b));
}

TEST_F(GridLinkTest, ThreeFailedAttemptsStopTheAttemptLogUntilALinkSucceeds) {
  add_grid();
  add_grid();
  // Grid 1's side is opened once up front, so that it can answer when the last attempt finally
  // gets through.
  link(1, 0);
  gridnode_t* b = nullptr;
  for (int k = 0; k < 3; ++k) {
    b = link(0, 1);
    // Checked right after opening, so the third attempt is still logged; the flag drops only when
    // that attempt is closed as failed.
    EXPECT_TRUE(b->log_attempts);
    grid_close_node(g(0), b);
    // Throwing away the frames keeps grid 1 from ever seeing the attempt, so no reply can turn the
    // node Ready.
    wires[0][1].frames.clear();
  }
  EXPECT_FALSE(b->log_attempts);
  EXPECT_EQ(b->failed_attempts, 3);
  EXPECT_EQ(b->status, GRIDNODESTATUS_Disconnected);
  // The fourth attempt keeps its frames. The reply that pump() brings back makes the node Ready,
  // clears the failure count and turns the attempt log on again.
  link(0, 1);
  pump();
  EXPECT_EQ(b->status, GRIDNODESTATUS_Ready);
  EXPECT_TRUE(b->log_attempts);
  EXPECT_EQ(b->failed_attempts, 0);
}

TEST_F(GridLinkTest, ClosingANodeNacksItsPendingRequestsAndTheirTaskAnswersWithANack) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  test::client_t& api = add_client(0, "api");
  peers[1]->server.mode = test::SERVER_Hold;
  ASSERT_TRUE(client_request(api, 0, GRIDMSG_DetectCameras));
  pump();
  grid_detect_cameras(g(0));  // a second request to grid 1, outside any task
  pump();
  gridnode_t* b = node(0, 1);
  // One pending request belongs to the client's task and the other to no task. Closing the node
  // discards both, but the client gets just one answer, for its own request.
  ASSERT_EQ(array_size(b->pending_requests), 2u);
  ASSERT_TRUE(api.got.empty());
  grid_close_node(g(0), b);
  EXPECT_TRUE(log.contains("discarding 2 pending GRID request(s)", LOGLEVEL_Info));
  EXPECT_TRUE(array_is_empty(b->pending_requests));
  // The nack to the client travels through a local queue, so it arrives only when the queues are
  // run.
  pump();
  ASSERT_EQ(api.got.size(), 1u);
  EXPECT_TRUE(msg_is_nack(&api.got[0]));
  EXPECT_TRUE(array_is_empty(g(0).tasks.tasks));
}

TEST_F(GridLinkTest, ANewEndpointFromTheNodeItselfClosesItAndItsCamerasGoLost) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridnode_t* b = node(0, 1);
  // The camera is made by hand and put on grid 0's node for grid 1, so that the closing has
  // something to take away.
  gridcamera_t* cam = grid_find_camera(g(0), ZU_STR("Canon|R|1"), true);
  cam->camera.status = CAMERASTATUS_Ready;
  ASSERT_TRUE(gridnode_add_camera(b, cam));
  grid_set_local_address(g(1), text_t(peers[1]->address), ZU_STR("tcp://10.0.0.2:7001"));
  // Setting the address changes only grid 1's own data here; this call sends the record out. Grid
  // 0 then closes its node, since the open link was made to the old endpoint on port 7000.
  grid_node_changed(g(1), g(1).local_node, true);
  pump();
  EXPECT_EQ(test::str(b->endpoint), "tcp://10.0.0.2:7001");
  EXPECT_EQ(b->status, GRIDNODESTATUS_Disconnected);
  EXPECT_EQ(cam->camera.status, CAMERASTATUS_Lost);
  EXPECT_EQ(cam->node, nullptr);
  EXPECT_TRUE(array_is_empty(b->cameras));
}

TEST_F(GridLinkTest, ANodeRecordIsBelievedOnlyFromTheNodeItDescribes) {
  star();
  // A NodeUpdated event from grid i to grid 0 about a node, naming its endpoint.
  auto forge_node_event = [&](int i, const std::string& about, const std::string& name, const std::string& endpoint) {
    // The key says which node the record is about, while the wire decides which node it comes
    // from. The two can therefore differ, and that is the case under test.
    forge_event(i, 0, GRIDMSG_NodeUpdated, [&](msgwriter_t& w) {
      msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single"));
      msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(about));
      msgwriter_add_str(w, GRIDFIELD_NodeEndpoint, text_t(endpoint));
      msgwriter_add_str(w, GRIDFIELD_NodeNetworkMode, ZU_STR("Master"));
      msgwriter_add_str(w, GRIDFIELD_NodeName, text_t(name));
    });
  };
  gridnode_t* b = node(0, 1);
  std::string b_name = test::str(b->name);
  // Grid 2 speaks for grid 1, then for grid 0 itself.
  forge_node_event(2, peers[1]->address, "evil", "tcp://6.6.6.6:1");
  forge_node_event(2, peers[0]->address, "evil", "tcp://6.6.6.6:1");
  // Grid 0 is named twice, by its address and by the key of its local node, because either could
  // lead to the local record.
  forge_node_event(2, "local", "evil", "tcp://6.6.6.6:1");
  pump();
  EXPECT_EQ(test::str(b->name), b_name);
  EXPECT_EQ(test::str(b->endpoint), peers[1]->endpoint);
  EXPECT_EQ(b->status, GRIDNODESTATUS_Ready);
  // The refused records said Master, so P2P here shows that the mode was ignored along with the
  // name and endpoint.
  EXPECT_EQ(b->network_mode, GRIDNETWORKMODE_P2P);
  gridnode_t* local = g(0).local_node;
  EXPECT_EQ(test::str(local->name), "node-0");
  // The local node's name is also kept in the options, so a record wrongly applied could show up
  // in either place.
  EXPECT_EQ(test::str(g(0).options.camera.application_name), "node-0");
  EXPECT_EQ(test::str(local->endpoint), "thread");
  EXPECT_EQ(g(0).options.network_mode, GRIDNETWORKMODE_P2P);
  EXPECT_EQ(log.count("ignoring node record about"), 3u);
  // The same record from grid 1 about itself is applied.
  forge_node_event(1, peers[1]->address, "renamed", peers[1]->endpoint);
  pump();
  EXPECT_EQ(test::str(b->name), "renamed");
  EXPECT_EQ(b->status, GRIDNODESTATUS_Ready);
}

// A peer's own record with its clock and up time: values past what a calendar holds
// are ignored (kept, they overflow wherever the offsets are added up), sane ones taken.
TEST_F(GridLinkTest, APeersClockAndUpTimeAreTakenOnlyWithinACalendar) {
  star();
  gridnode_t* b = node(0, 1);
  const s64 offset = b->clock_offset, start = b->start_time;
  auto send = [&](s64 datetime, s64 uptime) {
    forge_event(1, 0, GRIDMSG_NodeUpdated, [&](msgwriter_t& w) {
      msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single"));
      msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[1]->address));
      msgwriter_add_str(w, GRIDFIELD_NodeEndpoint, text_t(peers[1]->endpoint));
      msgwriter_add_s64(w, GRIDFIELD_NodeDateTime, datetime);
      msgwriter_add_s64(w, GRIDFIELD_NodeUpTime, uptime);
    });
    pump();
  };
  // 253402300800000 is the first millisecond of the year 10000, one past the last accepted value.
  // The others are a negative just below zero and both ends of the 64-bit range.
  const s64 extremes[] = {INT64_MIN, -1, 253402300800000, INT64_MAX};
  for (s64 v : extremes) {
    SCOPED_TRACE(v);
    send(v, v);
    EXPECT_EQ(b->clock_offset, offset);
    EXPECT_EQ(b->start_time, start);
  }
  const s64 now = clock_epoch_ms();
  // A clock five seconds ahead gives an offset of about +5000 ms. The start time is the receiver's
  // own now less 60000 ms; counted from the peer's clock it would be 5000 off and miss the
  // tolerance of 1000.
  send(now + 5000, 60000);
  EXPECT_NEAR(double(b->clock_offset), 5000.0, 1000.0);
  EXPECT_NEAR(double(b->start_time), double(now - 60000), 1000.0);
}

TEST_F(GridLinkTest, AReplyFromAnotherNodeCannotCompleteATask) {
  star();
  test::client_t& api = add_client(0, "api");
  peers[1]->server.mode = test::SERVER_Hold;
  peers[2]->server.mode = test::SERVER_Hold;
  ASSERT_TRUE(client_request(api, 0, GRIDMSG_DetectCameras));
  pump();
  gridnode_t* b = node(0, 1);
  ASSERT_EQ(array_size(b->pending_requests), 1u);
  // The saved header supplies the sequence number and user id that grid 0 expects back. A user id
  // other than 0 ties the request to a task.
  msg_t to_b = *array_get(b->pending_requests, 0);
  ASSERT_NE(to_b.user_id, 0u);
  // Grid 2 answers first, and then once more under the ids of grid 1's request.
  release(2);
  pump();
  msg_t forged;
  // The message is a bare header without a body. Its ids match grid 1's pending request exactly,
  // so only the link it arrives on tells it apart from the real reply.
  msg_init_header(&forged);
  forged.num_bytes = sizeof(msg_t);
  forged.msg_id = GRIDMSG_DetectCameras;
  forged.msg_type = MSGTYPE_Reply;
  forged.seq_num = to_b.seq_num;
  forged.user_id = to_b.user_id;
  forged.dst_id = node(2, 0)->socket.id;
  const u8* p = reinterpret_cast<const u8*>(&forged);
  wires[2][0].frames.emplace_back(p, p + sizeof forged);
  pump();
  EXPECT_TRUE(api.got.empty()) << "the task finished on a forged reply";
  EXPECT_EQ(array_size(b->pending_requests), 1u);
  // The true reply from grid 1 still completes the task, so the earlier one did not use up the
  // pending request.
  release(1);
  pump();
  ASSERT_EQ(api.got.size(), 1u);
  EXPECT_FALSE(msg_is_nack(&api.got[0]));
}

TEST_F(GridLinkTest, ACameraOfADisconnectedRemoteNodeCountsAsLostWithoutBeingAnnounced) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridnode_t* b = node(0, 1);
  gridcamera_t* cam = grid_find_camera(g(0), ZU_STR("Canon|R|1"), true);
  cam->camera.status = CAMERASTATUS_Ready;
  gridnode_add_camera(b, cam);
  // Sets the starting point of one connected camera, so that the counts below show a move from
  // connected to lost.
  grid_camera_changed(g(0), cam, CAMERAUPDATEFLAG_Status, 0, 0, false);
  grid_update(g(0));
  EXPECT_EQ(g(0).stats.cameras_connected, 1);
  EXPECT_EQ(b->connected_cameras, 1u);
  u32 flags = 0;
  gridlistener_t l;
  gridlistener_init(l);
  l.userctx = &flags;
  l.on_camera_updated = [](void* u, gridcamera_t*, u32 f) { *static_cast<u32*>(u) |= f; };
  grid_add_listener(g(0), &l);
  // Drops what setting up the camera sent, so that any CameraUpdated frame counted later could
  // come only from the loss.
  wires[0][1].frames.clear();
  // The status is set by hand instead of closing the node, which leaves it to grid_update to
  // notice the camera and mark it lost.
  b->status = GRIDNODESTATUS_Disconnected;
  grid_node_changed(g(0), b, false);
  grid_update(g(0));
  EXPECT_EQ(cam->camera.status, CAMERASTATUS_Lost);
  EXPECT_EQ(g(0).stats.cameras_lost, 1);
  EXPECT_EQ(g(0).stats.cameras_connected, 0);
  // An exact comparison, so the listener must have been told of the status change and of nothing
  // else.
  EXPECT_EQ(flags, u32(CAMERAUPDATEFLAG_Status));
  EXPECT_EQ(frames_with(0, 1, GRIDMSG_CameraUpdated), 0);
  grid_remove_listener(g(0), &l);
}

TEST_F(GridLinkTest, OptionsGoToTheCameraServerWithThePathsAndToOtherNodesOnlyFromAMaster) {
  struct row_t {
    gridnetworkmode_t mode;
    int to_peer;
  } rows[] = {{GRIDNETWORKMODE_P2P, 0}, {GRIDNETWORKMODE_Master, 1}};
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  for (const row_t& r : rows) {
    SCOPED_TRACE(str(gridnetworkmode_name(r.mode)));
    peers[0]->server.requests.clear();
    gridoptions_t o;
    gridoptions_init(o);
    // Starting from the current options leaves the mode, the path and the application name as the
    // only differences. The path contains the mode, so it is a new one in both passes.
    gridoptions_set(o, g(0).options);
    o.network_mode = r.mode;
    string_set_std(o.camera.download_path, folder + "/elsewhere-" + std::to_string(int(r.mode)));
    string_set_const(o.camera.application_name, "Left rig");
    grid_set_options(g(0), o);
    gridoptions_free(o);
    EXPECT_TRUE(log.contains("photo download path updated ("));
    EXPECT_EQ(g(0).local_node->network_mode, r.mode);
    EXPECT_EQ(str(g(0).local_node->name), "Left rig");
    // Counted before pump(), which would carry the request away. Only a master passes its options
    // on to other nodes.
    EXPECT_EQ(frames_with(0, 1, GRIDMSG_SetOptions, MSGTYPE_Request), r.to_peer);
    pump();
    // With the paths first, then without them (a network node exists).
    ASSERT_EQ(peers[0]->server.requests.size(), 2u);
    EXPECT_EQ(peers[0]->server.requests[0].msg_id, GRIDMSG_SetOptions);
    // The sizes tell the two requests apart: the one with the paths is the longer.
    EXPECT_GT(msg_num_bytes(&peers[0]->server.requests[0]), msg_num_bytes(&peers[0]->server.requests[1]));
    EXPECT_EQ(str(node(1, 0)->name), "Left rig");  // the node change went out as NodeUpdated
  }
}

TEST_F(GridLinkTest, AMessageWhoseBodyIsNoObjectIsDropped) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  u64 tasks_before = array_size(g(0).tasks.tasks);
  for (msgtype_t type : {MSGTYPE_Request, MSGTYPE_Event}) {
    msgwriter_lock(writer);
    msgwriter_push(writer, GRIDMSG_NodeUpdated, MSGDATATYPE_Object);
    msgwriter_add_str(writer, GRIDFIELD_NodeKey, text_t(peers[1]->address));
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    // The same fields under an Array root: a sound message, but no grid message.
    const_cast<msgdata_t*>(msg_data(m))->datatype = MSGDATATYPE_Array;
    ASSERT_TRUE(msg_validate(m));
    // The message does not go through grid_finish_msg, so its id and type are filled in here. The
    // bytes are copied to the wire before the writer is unlocked for reuse.
    m->msg_id = GRIDMSG_NodeUpdated;
    m->msg_type = type;
    const u8* p = reinterpret_cast<const u8*>(m);
    wires[1][0].frames.emplace_back(p, p + msg_num_bytes(m));
    msgwriter_unlock(writer);
  }
  pump();
  // One line for the request and one for the event; neither opens a task.
  EXPECT_EQ(log.count("dropped GRID message 2028: its body is no object", LOGLEVEL_Error), 2u);
  EXPECT_EQ(array_size(g(0).tasks.tasks), tasks_before);
  EXPECT_TRUE(wires[0][1].frames.empty());
}

TEST_F(GridLinkTest, NoHeaderFieldsBeforeTheLocalAddressIsSet) {
  add_grid();
  grid_t& grid = g(0);
  // The fixture's add_grid has already set both, so they are cleared to get back to the state
  // before the address is known.
  string_clear(grid.local_address);
  string_clear(grid.local_endpoint);
  // The count comes back through a reference because the ASSERT macros return without a value and
  // need a void function. If one fails early, found keeps its -1 and the comparison fails too.
  auto header_fields = [&](int& found) {
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(grid, writer, GRIDMSG_DetectCameras));
    msg_t* m = nullptr;
    ASSERT_TRUE(grid_finish_msg(grid, writer, MSGTYPE_Request, &m));
    EXPECT_EQ(msg_type(m), MSGTYPE_Request);
    text_t v("");
    found = 0;
    // Each lookup adds 1 when the field is there, so the sum runs from 0 to 3 for address,
    // endpoint and mode.
    found += msgdata_get_str(msg_data(m), nullptr, GRIDFIELD_NetworkAddress, v.s);
    found += msgdata_get_str(msg_data(m), nullptr, GRIDFIELD_NetworkEndpoint, v.s);
    found += msgdata_get_str(msg_data(m), nullptr, GRIDFIELD_NetworkMode, v.s);
    msgwriter_unlock(writer);
  };
  int found = -1;
  header_fields(found);
  EXPECT_EQ(found, 0);
  grid_set_local_address(grid, ZU_STR("10.0.0.1"), ZU_STR("tcp://10.0.0.1:7000"));
  header_fields(found);
  EXPECT_EQ(found, 3);
}

// A first start names a photo folder that nobody has made yet: "0.00 GB free" would
// alarm the user, so the space is that of the disk it will be made on.
TEST_F(GridLinkTest, ADownloadFolderNotYetMadeReportsTheSpaceOfItsDisk) {
  add_grid();
  gridoptions_t o;
  gridoptions_init(o);
  gridoptions_set(o, g(0).options);
  // None of the three nested folders exists, so the free space has to come from a folder further
  // up the path.
  string_set_std(o.camera.download_path, folder + "/not/made/yet");
  grid_set_options(g(0), o);
  // The second pass uses a folder that does exist, whose log line has the free space without the
  // note about the first download.
  string_set_std(o.camera.download_path, folder);
  grid_set_options(g(0), o);
  gridoptions_free(o);
  EXPECT_TRUE(log.contains("GB free, made at the first download): " + folder + "/not/made/yet")) << log.dump();
  EXPECT_FALSE(log.contains("(0.00 GB free")) << log.dump();
  EXPECT_TRUE(log.contains("GB free): " + folder)) << log.dump();
}

}  // namespace
}  // namespace zu
