// Keeping linked grids' pictures current: Synchronise and what its reply carries
// for whom, camera events as a camera comes and goes, the sync check of ping
// replies, and options from peers that may or may not set them.
#include "grid_fixture.h"

namespace zu {
namespace {

using test::bytes_t;
using test::str;
using test::text_t;

// Looks only among the fields at the root of frame b. The result points into the frame's own
// bytes, so b must outlive it; a field that is not there comes back as nullptr.
const msgdata_t* field(const bytes_t& b, u16 id) { return msgdata_find(test::msg_root(b), nullptr, id); }

class GridSyncTest : public test::GridNet {
 protected:
  // Finds or creates the record and sets its status directly, without grid_camera_changed. A test
  // that wants peers to hear of the camera must announce it or let a Synchronise carry it. With a
  // null node the camera stays known to the grid but sits on no node.
  gridcamera_t* add_camera(int i, const char* key, gridnode_t* on, camerastatus_t status) {
    gridcamera_t* c = grid_find_camera(g(i), text_t(key), true);
    c->camera.status = status;
    if (on) gridnode_add_camera(on, c);
    return c;
  }
  // Works like add_camera: the record is changed in place and nothing is announced. The location
  // decides whether a Synchronise reply lists the photo.
  gridphoto_t* add_photo(int i, const char* key, gridnode_t* on, photolocation_t where) {
    gridphoto_t* p = grid_find_photo(g(i), text_t(key), true);
    p->photo.location = where;
    if (on) gridnode_add_photo(on, p);
    return p;
  }
  // Sends a bare Synchronise from a message node to grid i.
  void sync_from(msgnode_t& from, int i) {
    // The request is built in the fixture's shared writer, so the lock is held until
    // msgnode_send_request has taken the message. No grid header is written, which is what makes
    // this Synchronise bare.
    msgwriter_lock(writer);
    msgwriter_push(writer, GRIDMSG_Synchronise, MSGDATATYPE_Object);
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    m->msg_type = MSGTYPE_Request;
    EXPECT_TRUE(msgnode_send_request(from, g(i).node_grid.id, 0, m));
    msgwriter_unlock(writer);
  }
};

TEST_F(GridSyncTest, ASynchroniseWithoutNodeSyncLocalGetsEveryPresentCameraAndPhotoAndThePathsOnThisComputer) {
  add_grid();
  // Three cameras are known but two are expected in the reply: Ready and Lost both count as
  // present, so a camera need not be connected to be listed. The photos work out the same way,
  // three records less the Deleted one.
  add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Ready);
  add_camera(0, "Sony|A7|9", nullptr, CAMERASTATUS_Absent);
  add_camera(0, "Nikon|Z9|1", nullptr, CAMERASTATUS_Lost);
  add_photo(0, "p1", g(0).local_node, PHOTOLOCATION_Camera);
  add_photo(0, "p2", nullptr, PHOTOLOCATION_LocalDisk);
  add_photo(0, "p3", g(0).local_node, PHOTOLOCATION_Deleted);
  test::client_t& api = add_client(0, "api");
  struct row_t {
    const char* label;
    bool from_local;
  } rows[] = {{"api client", false}, {"camera server", true}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.label);
    test::server_t& server = peers[0]->server;
    // Both inboxes are emptied for each row, so the single frame expected below can only be the
    // answer to this row's request.
    server.answers.clear();
    api.frames.clear();
    sync_from(r.from_local ? server.node : api.node, 0);
    pump();
    // The two requesters collect their replies in different places: the camera server in answers,
    // the API client in frames.
    std::vector<bytes_t>& got = r.from_local ? server.answers : api.frames;
    ASSERT_EQ(got.size(), 1u);
    const bytes_t& reply = got[0];
    EXPECT_FALSE(msg_is_nack(test::as_msg(reply)));
    EXPECT_EQ(test::msgdata_count(field(reply, CAMERAFIELD_CameraInfo)), 2u);  // not the Absent one
    EXPECT_EQ(test::msgdata_count(field(reply, CAMERAFIELD_PhotoInfo)), 2u);   // not the deleted one
    const msgdata_t* options = field(reply, CAMERAFIELD_OptionsInfo);
    ASSERT_NE(options, nullptr);
    // The API is local: its clients see the paths as the camera server does.
    EXPECT_NE(msgdata_find(options, nullptr, CAMERAFIELD_DownloadPath), nullptr);
    // The private API node is not listed; the local node is.
    EXPECT_EQ(test::msgdata_count(field(reply, GRIDFIELD_NodeInfo)), 1u);
  }
}

TEST_F(GridSyncTest, ANodesSynchroniseGetsItsCamerasAndOptionsOnlyFromAMasterAndNeverThePaths) {
  struct row_t {
    gridnetworkmode_t mode;
    bool takes_options;
  } rows[] = {{GRIDNETWORKMODE_P2P, false}, {GRIDNETWORKMODE_Master, true}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(str(gridnetworkmode_name(r.mode)));
    // Each row adds a fresh pair of grids to those already there, so the first row runs on grids 0
    // and 1 and the second on 2 and 3. Options taken over in one row therefore cannot colour the
    // next.
    add_grid();
    add_grid();
    int a = count - 2, b = count - 1;
    g(a).options.network_mode = r.mode;
    string_set_const(g(a).options.camera.session_name, "shared session");
    gridcamera_t* cam = add_camera(a, test::kCameraKey, g(a).local_node, CAMERASTATUS_Ready);
    cam->camera.power.source = CAMERAPOWERSOURCE_Battery;
    cam->camera.power.battery_level = 57;
    add_camera(a, "Sony|A7|9", nullptr, CAMERASTATUS_Disconnected);
    add_photo(a, "p1", g(a).local_node, PHOTOLOCATION_Camera);
    // Read before the grids are linked, so the check after the exchange compares with the path
    // grid b had on its own.
    std::string path_b = str(g(b).options.camera.download_path);
    link_both(a, b);
    pump();  // the first ping's reply asks for a Synchronise
    gridnode_t* on_b = node(b, a);
    EXPECT_FALSE(on_b->sync_pending);
    // The two sides keep matching numbers: b remembers in sync_version the count that a holds in
    // sync_counter on its record of b. While they agree, b has nothing to ask for.
    EXPECT_EQ(on_b->sync_version, u32(node(a, b)->sync_counter));
    gridcamera_t* seen = grid_find_camera(g(b), text_t(test::kCameraKey), false);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->node, on_b);
    EXPECT_EQ(seen->camera.status, CAMERASTATUS_Ready);
    EXPECT_EQ(str(seen->battery_text), "57 %");
    // A camera on no node travels with its metadata only.
    gridcamera_t* other = grid_find_camera(g(b), ZU_STR("Sony|A7|9"), false);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->node, nullptr);
    gridphoto_t* p = grid_find_photo(g(b), ZU_STR("p1"), false);
    ASSERT_NE(p, nullptr);
    // One comparison covers both rows: the name must have arrived from the Master and must not
    // have arrived from the P2P sender.
    EXPECT_EQ(str(g(b).options.camera.session_name) == "shared session", r.takes_options);
    EXPECT_EQ(str(g(b).options.camera.download_path), path_b);
    // The application name stays the receiver's own even in the Master row, where the session name
    // is taken over. For the second pair that is "node-3".
    EXPECT_EQ(str(g(b).options.camera.application_name), "node-" + std::to_string(b));
  }
}

TEST_F(GridSyncTest, OnlyAChangedSyncCountInAPingReplyAsksForOneSynchronise) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  // This is grid 1's record of grid 0, and its counter goes up when grid 1 answers a Synchronise
  // from grid 0. Watching it shows how many requests grid 0 really made.
  gridnode_t* asked = node(1, 0);
  s32 answered = asked->sync_counter;
  // Grid 0 pings twice and the count in the replies matches what it remembers both times, so no
  // Synchronise follows and the counter stands still.
  grid_task_ping(g(0));
  pump();
  grid_task_ping(g(0));
  pump();
  EXPECT_EQ(asked->sync_counter, answered);
  // The count becomes answered + 1, which grid 0 has not seen. The next ping reply shows the
  // difference, grid 0 synchronises once, and answering that brings the count to answered + 2. The
  // ping after it finds both sides equal again and adds nothing.
  asked->sync_counter++;  // grid 1 synchronised someone else meanwhile
  grid_task_ping(g(0));
  pump();
  EXPECT_EQ(asked->sync_counter, answered + 2);
  grid_task_ping(g(0));
  pump();
  EXPECT_EQ(asked->sync_counter, answered + 2);
  EXPECT_TRUE(log.contains("synchronising node: "));
}

TEST_F(GridSyncTest, ASynchroniseThatCouldNotBeSentIsNotLeftPending) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridnode_t* b = node(0, 1);
  // With the wire down the send fails at once. The pending flag must then be clear, because no
  // reply will come to clear it.
  wires[0][1].up = false;
  grid_sync_node(g(0), b);
  EXPECT_FALSE(b->sync_pending);
  wires[0][1].up = true;
  grid_sync_node(g(0), b);
  // Nothing has been pumped yet, so the request is still waiting for its answer; the flag falls
  // only once the reply has been handled.
  EXPECT_TRUE(b->sync_pending);
  pump();
  EXPECT_FALSE(b->sync_pending);
  EXPECT_EQ(b->sync_version, u32(node(1, 0)->sync_counter));
  // The local node is never synchronised this way.
  grid_sync_node(g(0), g(0).local_node);
  EXPECT_FALSE(g(0).local_node->sync_pending);
  EXPECT_TRUE(peers[0]->server.frames.empty());
}

TEST_F(GridSyncTest, ACameraReportedLostLeavesItsNodeAndBackReadyTakesItsPhotosAlong) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridcamera_t* cam = add_camera(1, test::kCameraKey, g(1).local_node, CAMERASTATUS_Ready);
  // add_camera only changed grid 1's own record; this call is what tells grid 0 about the camera.
  grid_camera_changed(g(1), cam, CAMERAUPDATEFLAG_Status, 0, 0, true);
  pump();
  gridcamera_t* seen = grid_find_camera(g(0), text_t(test::kCameraKey), false);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->node, node(0, 1));
  EXPECT_EQ(g(0).last_connected_camera, seen);
  // The photo starts on no node, so finding it on node(0, 1) at the end can only be the work of
  // the camera's return. It is tied to the camera in both directions, by its camera pointer and by
  // the camera's photo list.
  gridphoto_t* photo = add_photo(0, "p1", nullptr, PHOTOLOCATION_Camera);
  photo->camera = seen;
  array_append(seen->photos, photo);

  cam->camera.status = CAMERASTATUS_Lost;
  grid_camera_changed(g(1), cam, CAMERAUPDATEFLAG_Status, 0, 0, true);
  pump();
  EXPECT_EQ(seen->camera.status, CAMERASTATUS_Lost);
  EXPECT_EQ(seen->node, nullptr);
  // The lost camera keeps its record and its photos; the flag marks that they are to be put back
  // on a node when the camera returns, and it is cleared once that is done.
  EXPECT_TRUE(seen->relink_pending);
  EXPECT_EQ(photo->node, nullptr);

  cam->camera.status = CAMERASTATUS_Ready;
  grid_camera_changed(g(1), cam, CAMERAUPDATEFLAG_Status, 0, 0, true);
  pump();
  EXPECT_EQ(seen->node, node(0, 1));
  EXPECT_FALSE(seen->relink_pending);
  EXPECT_EQ(photo->node, node(0, 1));
}

TEST_F(GridSyncTest, BatteryTextFollowsThePowerSource) {
  struct row_t {
    camerapowersource_t source;
    s32 level;
    const char* text;
  } rows[] = {{CAMERAPOWERSOURCE_Battery, 57, "57 %"},
              {CAMERAPOWERSOURCE_AC, 57, "A/C"},
              {CAMERAPOWERSOURCE_Unknown, 0, "?"},
              {CAMERAPOWERSOURCE_Battery, 100, "100 %"}};
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridcamera_t* cam = add_camera(1, test::kCameraKey, g(1).local_node, CAMERASTATUS_Ready);
  // All rows go through one camera, so each row also proves that the text left by the row before
  // is replaced.
  for (const row_t& r : rows) {
    cam->camera.power.source = r.source;
    cam->camera.power.battery_level = r.level;
    grid_camera_changed(g(1), cam, CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Power, 0, 0, true);
    pump();
    gridcamera_t* seen = grid_find_camera(g(0), text_t(test::kCameraKey), false);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(str(seen->battery_text), r.text);
  }
}

TEST_F(GridSyncTest, APeerPlacesCamerasOnlyOnItself) {
  star();
  gridcamera_t* cam = add_camera(2, test::kCameraKey, g(2).local_node, CAMERASTATUS_Ready);
  // Grid 2 claims the camera for grid 1.
  forge_event(2, 0, GRIDMSG_CameraUpdated, [&](msgwriter_t& w) {
    camera_write(cam->camera, w, CAMERAUPDATEFLAG_Status, 0, 0);
    msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[1]->address));
  });
  pump();
  gridcamera_t* seen = grid_find_camera(g(0), text_t(test::kCameraKey), false);
  // Only the placement is refused, not the whole event: grid 0 still learns of the camera but
  // leaves it on no node.
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->node, nullptr);
  EXPECT_TRUE(log.contains("ignoring camera placed on"));
}

TEST_F(GridSyncTest, NetworkPingGoesOnlyToPendingAndReadyNetworkNodes) {
  struct row_t {
    gridnodestatus_t status;
    int pings;
  } rows[] = {{GRIDNODESTATUS_Pending, 1},      {GRIDNODESTATUS_Ready, 1}, {GRIDNODESTATUS_Busy, 0},
              {GRIDNODESTATUS_Disconnected, 0}, {GRIDNODESTATUS_Error, 0}, {GRIDNODESTATUS_Removed, 0}};
  add_grid();
  add_grid();
  link(0, 1);
  test::client_t& api = add_client(0, "api");
  for (const row_t& r : rows) {
    SCOPED_TRACE(str(gridnodestatus_name(r.status)));
    // The peer, the camera server and the API client are all emptied, so whatever is found below
    // was sent by this row's ping.
    wires[0][1].frames.clear();
    peers[0]->server.frames.clear();
    api.got.clear();
    // The status is forced by hand, which lets every row run on the same link without playing
    // through the events that lead to that status.
    node(0, 1)->status = r.status;
    grid_task_ping(g(0));
    // Only the message channel is dispatched, without a pump, so the pings stay on the wire where
    // frames_with can count them.
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    EXPECT_EQ(frames_with(0, 1, GRIDMSG_NetworkPing, MSGTYPE_Request), r.pings);
    EXPECT_TRUE(peers[0]->server.frames.empty());
    EXPECT_TRUE(api.got.empty());
  }
}

TEST_F(GridSyncTest, APhotosFirstNoticeRaisesTheSequenceNumberAndNeverLowersIt) {
  struct row_t {
    const char* key;
    u32 photo_seq;
    u32 grid_before;
    // A first notice lifts the grid's number to one past the photo's: 41 turns 10 into 42. Photo
    // number 5 would give 6, below 42, so 42 stays. The last row finds p1's existing record again,
    // already noticed, so its 90 does not raise the number to 91.
    u32 grid_after;
  } rows[] = {{"p1", 41, 10, 42}, {"p2", 5, 42, 42}, {"p1", 90, 42, 42}};  // p1's second notice
  add_grid();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.key);
    g(0).sequence_num = r.grid_before;
    gridphoto_t* p = grid_find_photo(g(0), text_t(r.key), true);
    p->photo.sequence_num = r.photo_seq;
    grid_photo_changed(g(0), p, false);
    EXPECT_EQ(grid_sequence_num(g(0)), r.grid_after);
  }
}

TEST_F(GridSyncTest, OptionsFromAPeerCountOnlyFromAMasterAndNeverTheirPaths) {
  struct row_t {
    gridnetworkmode_t sender;
    u16 id;  // a Synchronise reply, or a SetOptions request
    bool applied;
  } rows[] = {{GRIDNETWORKMODE_P2P, GRIDMSG_Synchronise, false},   {GRIDNETWORKMODE_Slave, GRIDMSG_Synchronise, false},
              {GRIDNETWORKMODE_Master, GRIDMSG_Synchronise, true}, {GRIDNETWORKMODE_P2P, GRIDMSG_SetOptions, false},
              {GRIDNETWORKMODE_Slave, GRIDMSG_SetOptions, false},  {GRIDNETWORKMODE_Master, GRIDMSG_SetOptions, true}};
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  std::string path = str(g(0).options.camera.download_path);
  for (const row_t& r : rows) {
    SCOPED_TRACE(str(gridnetworkmode_name(r.sender)) + " " + str(gridmsg_name(r.id)));
    // Put back for each row, because a row that applied the options leaves "theirs" behind and
    // would make the next refusal look like an acceptance.
    string_set_const(g(0).options.camera.session_name, "mine");
    peers[0]->server.frames.clear();
    cameraoptions_t o;
    cameraoptions_init(o);
    string_set_const(o.session_name, "theirs");
    string_set_const(o.download_path, "/tmp/elsewhere");
    string_set_const(o.application_name, "evil");
    // The mode is set before the header is written, so the whole message goes out under the sender
    // mode of this row.
    g(1).options.network_mode = r.sender;
    bool request = r.id == GRIDMSG_SetOptions;
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(g(1), writer, r.id));
    // The two messages carry options at different depths: a Synchronise reply wraps them in an
    // OptionsInfo object, while SetOptions has them directly at its root. The pop after writing
    // closes just that inner object; grid_finish_msg ends the message itself.
    if (!request) msgwriter_push(writer, CAMERAFIELD_OptionsInfo, MSGDATATYPE_Object);
    cameraoptions_write(o, writer, true);
    if (!request) msgwriter_pop(writer, nullptr);
    msg_t* m = nullptr;
    ASSERT_TRUE(grid_finish_msg(g(1), writer, request ? MSGTYPE_Request : MSGTYPE_Reply, &m));
    if (!request) {
      // A reply is taken only as the answer to a request: grid 0 asks, the
      // request is kept from grid 1, and the reply above answers it instead.
      gridnode_t* peer = node(0, 1);
      // Cleared first so that the assertion after grid_sync_node proves this very call sent a
      // request, not one left from earlier.
      peer->sync_pending = false;
      grid_sync_node(g(0), peer);
      ASSERT_TRUE(peer->sync_pending);
      wires[0][1].frames.clear();
      // The newest request is the last in the list. Its sequence number and user id are copied
      // into the forged reply, since those are what tie a reply to the request it answers.
      const msg_t* asked = array_get(g(0).node_grid.outstanding_requests,
                                     array_size(g(0).node_grid.outstanding_requests) - 1);
      m->seq_num = asked->seq_num;
      m->user_id = asked->user_id;
    }
    const u8* p = reinterpret_cast<const u8*>(m);
    // The frame is copied onto the wire while the writer is still locked, because m lies in the
    // writer's memory and the next message would overwrite it.
    wires[1][0].frames.emplace_back(p, p + msg_num_bytes(m));
    msgwriter_unlock(writer);
    cameraoptions_free(o);
    pump();
    EXPECT_EQ(str(g(0).options.camera.session_name), r.applied ? "theirs" : "mine");
    EXPECT_EQ(str(g(0).options.camera.download_path), path);
    EXPECT_EQ(str(g(0).options.camera.application_name), "node-0");
    // Taken options go on to the camera server, with this computer's own paths.
    EXPECT_EQ(peers[0]->server.frames.empty(), !r.applied);
    if (r.applied) {
      string_t got;
      string_init(got);
      EXPECT_TRUE(msgdata_get_str(test::msg_root(peers[0]->server.frames[0]), nullptr, CAMERAFIELD_DownloadPath, got));
      EXPECT_EQ(str(got), path);
      string_free(got);
    }
  }
}

}  // namespace
}  // namespace zu

namespace zu {
namespace {

TEST_F(GridSyncTest, LiveViewFramesAndCustomTextFromAPeerReachTheRelayAndAnEmptyFrameIsIgnored) {
  struct row_t {
    const char* label;
    u16 id;
    u64 frame_bytes;
    bool relayed;
  } rows[] = {{"empty frame", GRIDMSG_LiveviewUpdated, 0, false},
              {"frame", GRIDMSG_LiveviewUpdated, 64, true},
              {"custom text", GRIDMSG_RelayCustomText, 0, true}};
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  // The camera is placed on grid 0's record of grid 1, the node the frames will come from; a frame
  // for a camera on another node would not be taken.
  gridcamera_t* cam = add_camera(0, test::kCameraKey, node(0, 1), CAMERASTATUS_Ready);
  test::client_t& api = add_client(0, "api");
  // The API client hears relayed events only through this subscription, so its frames show exactly
  // what grid 0 passed on.
  ASSERT_TRUE(msgnode_subscribe(api.node, g(0).node_relayevent.id));
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.label);
    api.frames.clear();
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(g(1), writer, r.id));
    if (r.id == GRIDMSG_LiveviewUpdated) {
      buffer_t image;
      buffer_init(image);
      std::vector<u8> jpeg(r.frame_bytes, 0xAB);
      buffer_set_bytes(image, jpeg.data(), jpeg.size());
      msgwriter_add_str(writer, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
      msgwriter_add_str(writer, CAMERAFIELD_CameraKey, text_t(test::kCameraKey));
      msgwriter_add_raw(writer, CAMERAFIELD_CameraLiveviewImage, image);
      buffer_free(image);
    } else {
      msgwriter_add_str(writer, GRIDFIELD_CustomText, ZU_STR("hello rig"));
    }
    msg_t* m = nullptr;
    ASSERT_TRUE(grid_finish_msg(g(1), writer, MSGTYPE_Event, &m));
    const u8* p = reinterpret_cast<const u8*>(m);
    wires[1][0].frames.emplace_back(p, p + msg_num_bytes(m));
    msgwriter_unlock(writer);
    pump();
    ASSERT_EQ(api.frames.size(), r.relayed ? 1u : 0u);
    if (r.relayed) {
      EXPECT_EQ(msg_id(test::as_msg(api.frames[0])), r.id);
    }
    if (r.id == GRIDMSG_LiveviewUpdated) {
      EXPECT_EQ(buffer_num_bytes(cam->camera.liveview.image), r.frame_bytes);
    }
    // Heard from a peer: not sent back out to the network.
    EXPECT_TRUE(wires[0][1].frames.empty());
  }
  msgnode_unsubscribe(api.node, g(0).node_relayevent.id);
}

TEST_F(GridSyncTest, ACameraTakesOneLiveViewFrameATickAndOnlyFromItsOwnNode) {
  star();
  gridcamera_t* cam = add_camera(0, test::kCameraKey, node(0, 1), CAMERASTATUS_Ready);
  // Queues a frame filled with one byte value on the wire from grid i to grid 0. Nothing is
  // received until the next pump, so several frames can be made to arrive within one tick.
  auto frame_from = [&](int i, u8 fill) {
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(g(i), writer, GRIDMSG_LiveviewUpdated));
    std::vector<u8> jpeg(32, fill);
    buffer_t image;
    buffer_init(image);
    buffer_set_bytes(image, jpeg.data(), jpeg.size());
    msgwriter_add_str(writer, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
    msgwriter_add_str(writer, CAMERAFIELD_CameraKey, text_t(test::kCameraKey));
    msgwriter_add_raw(writer, CAMERAFIELD_CameraLiveviewImage, image);
    buffer_free(image);
    msg_t* m = nullptr;
    ASSERT_TRUE(grid_finish_msg(g(i), writer, MSGTYPE_Event, &m));
    const u8* p = reinterpret_cast<const u8*>(m);
    wires[i][0].frames.emplace_back(p, p + msg_num_bytes(m));
    msgwriter_unlock(writer);
  };
  // Tells which frame the camera holds by the first byte of its image. The fills start at 1, so 0
  // can only mean that no frame was taken.
  auto shown = [&] { return buffer_is_empty(cam->camera.liveview.image) ? 0 : buffer_bytes(cam->camera.liveview.image)[0]; };
  grid_update(g(0));
  // All three arrive in the same tick and the first one wins: the image shows 1, and 2 and 3 are
  // dropped rather than replacing it.
  for (u8 fill : {1, 2, 3}) frame_from(1, fill);
  pump();
  EXPECT_EQ(shown(), 1);
  grid_update(g(0));
  frame_from(1, 4);
  pump();
  EXPECT_EQ(shown(), 4);
  // Another peer's frame for a camera that is not on it is not taken.
  grid_update(g(0));
  frame_from(2, 5);
  pump();
  EXPECT_EQ(shown(), 4);
}

TEST_F(GridSyncTest, NodesListedInASynchroniseReplyAreLearnedOnlyWhenTheyCheckOut) {
  add_grid();
  add_grid();
  add_grid();
  struct row_t {
    const char* key;
    const char* endpoint;
    gridnetworkmode_t mode;
  } bogus[] = {
      {"host.example", "tcp://host.example:7000", GRIDNETWORKMODE_P2P},  // no IPv4 address
      {"10.0.0.9", "tcp://10.0.0.8:7000", GRIDNETWORKMODE_P2P},          // another host's listener
      {"10.0.0.7", "tcp://10.0.0.7:7000", GRIDNETWORKMODE_Slave},        // a mode grid 1 refuses
  };
  for (const row_t& r : bogus) {
    // The entries are planted straight in grid 0's node list, past any check there, so that its
    // Synchronise replies list them and the receiving grid has to turn them away.
    gridnode_t* n = grid_find_node(g(0), text_t(r.key), true);
    string_set_const(n->endpoint, r.endpoint);
    n->network_mode = r.mode;
  }
  // Grid 0 is linked to both others, but 1 and 2 have no link between them. Grid 1 can therefore
  // know of grid 2 only from what grid 0 lists.
  link_both(0, 1);
  link_both(0, 2);
  pump();
  gridnode_t* learned = node(1, 2);
  ASSERT_NE(learned, nullptr);
  EXPECT_EQ(str(learned->endpoint), peers[2]->endpoint);
  EXPECT_EQ(learned->status, GRIDNODESTATUS_Disconnected);  // the link dials it
  EXPECT_TRUE(grid_node_should_reconnect(learned));
  // Its name comes only from itself.
  EXPECT_TRUE(string_is_empty(learned->name));
  EXPECT_EQ(array_size(grid_node_list(g(1))), 3u);  // local, 0 and 2
  for (const row_t& r : bogus) {
    EXPECT_EQ(grid_find_node(g(1), text_t(r.key), false), nullptr) << r.key;
    // Each refusal must leave a warning naming both the refused key and the peer that listed it,
    // here grid 0.
    EXPECT_TRUE(log.contains(std::string("ignoring GRID node ") + r.key + " listed by: " + peers[0]->address,
                             LOGLEVEL_Warning));
  }
}

}  // namespace
}  // namespace zu
