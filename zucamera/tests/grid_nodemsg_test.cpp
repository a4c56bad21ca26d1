// Grid-wide requests between nodes: options, numbering, photo deletion, cleaning a
// node and fetching its log, with what a peer may and may not make this node do.
#include <filesystem>
#include <fstream>
#include <functional>

#include "grid_fixture.h"

namespace zu {
namespace {

using test::bytes_t;
using test::text_t;
namespace fs = std::filesystem;

using requestfields_fn = std::function<bool(msgwriter_t&)>;

// Counts how often a grid reports updated options. The listener holds a raw pointer back to this
// object in userctx, so an instance must stay where it was built while it is registered, and must
// be taken off the grid with grid_remove_listener before it goes out of scope.
struct optionswatch_t {
  gridlistener_t l;
  int updated = 0;
  optionswatch_t() {
    gridlistener_init(l);
    l.userctx = this;
    l.on_options_updated = [](void* u, const gridoptions_t*) { static_cast<optionswatch_t*>(u)->updated++; };
  }
};

// Offers two ways to put a request into a grid: peer_request comes over a link from another grid,
// client_send from a private node beside the grid. server_got then tells whether the request went
// on to that grid's camera server, which separates a request that was merely answered from one
// that was acted on.
class GridNodeMsgTest : public test::GridNet {
 protected:
  // Grid i sends a request straight to grid j over their link, header included,
  // as any program on that computer could.
  void peer_request(int i, int j, u16 id, const requestfields_fn& fields) {
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(g(i), writer, id));
    ASSERT_TRUE(fields(writer));
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    // None of the writer calls above takes a message type, so it is set on the finished message.
    // The send still reads m, which belongs to the writer, and so the unlock comes after it.
    m->msg_type = MSGTYPE_Request;
    EXPECT_TRUE(msgnode_send_request(g(i).node_grid, node(i, j)->dst_id, 0, m));
    msgwriter_unlock(writer);
    pump();
  }
  // The API hub's way in: a request from a private node of grid i; the answer lands in c.
  void client_send(test::client_t& c, int i, u16 id, const requestfields_fn& fields) {
    msgwriter_lock(writer);
    // Pushes a bare object where peer_request writes a grid header: this is the difference between
    // a client's request and a node's.
    msgwriter_push(writer, id, MSGDATATYPE_Object);
    ASSERT_TRUE(fields(writer));
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    m->msg_type = MSGTYPE_Request;
    EXPECT_TRUE(msgnode_send_request(c.node, g(i).node_grid.id, 0, m));
    msgwriter_unlock(writer);
    pump();
  }
  // Counts over everything the server has received so far. Nothing here resets the list, so a test
  // either takes a count beforehand to compare with, or relies on a grid that has not yet seen
  // this id.
  int server_got(int i, u16 id) {
    int n = 0;
    for (const msg_t& m : peers[i]->server.requests) n += msg_id(&m) == id;
    return n;
  }
  std::string download(int i) { return string_to_std(g(i).options.camera.download_path); }
  std::string data(int i) { return folder + "/" + std::to_string(i); }
};

TEST_F(GridNodeMsgTest, SetOptionsEqualToTheGridsChangesNothingButAnswersSuccess) {
  add_grid();
  test::client_t& api = add_client(0, "api");
  optionswatch_t watch;
  grid_add_listener(g(0), &watch.l);
  // Written straight into the options, so the grid already holds a name expression that is not
  // empty when the request arrives. The request below is filled from these same options and
  // therefore matches in every field it writes.
  string_set(g(0).options.camera.filename_expression, text_t("PXM_[S]"));
  int before = server_got(0, GRIDMSG_SetOptions);
  client_send(api, 0, GRIDMSG_SetOptions,
              [&](msgwriter_t& w) { return cameraoptions_write(g(0).options.camera, w, true); });
  ASSERT_EQ(api.got.size(), 1u);
  EXPECT_FALSE(msg_is_nack(&api.got[0]));
  EXPECT_EQ(watch.updated, 0);
  EXPECT_EQ(server_got(0, GRIDMSG_SetOptions), before);
  grid_remove_listener(g(0), &watch.l);
}

TEST_F(GridNodeMsgTest, APeersOptionsTakeOnlyAMastersSettingsAndNeverThePathsOrName) {
  struct row_t {
    gridnetworkmode_t mode;
    bool taken;
  };
  // Each row gets its own pair of grids, since count grows with add_grid: the first row uses 0 and
  // 1, the second 2 and 3, the third 4 and 5. A setting taken in one row cannot leak into the
  // next.
  for (const row_t& row : {row_t{GRIDNETWORKMODE_P2P, false}, row_t{GRIDNETWORKMODE_Slave, false},
                           row_t{GRIDNETWORKMODE_Master, true}}) {
    SCOPED_TRACE(int(row.mode));
    int a = count, b = count + 1;
    add_grid();
    add_grid();
    link_both(a, b);
    pump();
    // Only the sender's mode varies; the receiving grid a keeps its own. The outcome therefore
    // hangs on what the sender is, not on the receiver's role.
    g(b).options.network_mode = row.mode;
    std::string path = download(a);
    cameraoptions_t forged;
    cameraoptions_init(forged);
    // Starts from the receiver's own settings, so the four fields overwritten next are the ones
    // that differ and any change seen afterwards comes from them.
    cameraoptions_set(forged, g(a).options.camera);
    string_set(forged.filename_expression, text_t("EVIL_[S]"));
    string_set(forged.download_path, text_t("/"));
    string_set(forged.fallback_path, text_t("/etc"));
    string_set(forged.application_name, text_t("stolen"));
    peer_request(b, a, GRIDMSG_SetOptions, [&](msgwriter_t& w) { return cameraoptions_write(forged, w, true); });
    cameraoptions_free(forged);
    // This is the one expectation that depends on the row. The paths and the name below must stay
    // put in all three, including the master's row, where the rest of the same message is
    // accepted.
    EXPECT_EQ(string_to_std(g(a).options.camera.filename_expression), row.taken ? "EVIL_[S]" : "");
    EXPECT_EQ(download(a), path);
    EXPECT_EQ(string_to_std(g(a).options.camera.fallback_path), "");
    EXPECT_EQ(string_to_std(g(a).options.camera.application_name), "node-" + std::to_string(a));
    EXPECT_EQ(string_to_std(g(a).local_node->name), "node-" + std::to_string(a));
  }
}

TEST_F(GridNodeMsgTest, CleanNodeFromAPeerEmptiesTheDownloadFolderAndNothingOutsideIt) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  std::string victim = folder + "/victim";
  test::file_write(victim + "/keep.txt", "mine");
  test::file_write(download(0) + "/a.JPG", "a");
  test::file_write(download(0) + "/sub/b.JPG", "b");
  // A purge that followed this link would delete keep.txt through it. The link itself has to go,
  // because the folder must end up empty, while its target must survive.
  fs::create_directory_symlink(victim, download(0) + "/link");
  test::file_write(data(0) + "/photos/x.json", "{}");
  // A forged SetOptions first tries to point the download folder elsewhere.
  peer_request(1, 0, GRIDMSG_SetOptions, [&](msgwriter_t& w) {
    return msgwriter_add_str(w, CAMERAFIELD_DownloadPath, text_t(victim));
  });
  // A CleanNode naming only another node cleans nothing here.
  peer_request(1, 0, GRIDMSG_CleanNode, [&](msgwriter_t& w) {
    return msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single")) &&
           msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[1]->address));
  });
  // download(0) reads the option as it is now. Had the forged SetOptions been taken, this would
  // look for a.JPG in the victim folder, where there is none, and fail. It also shows that the
  // CleanNode for the other node removed nothing.
  EXPECT_TRUE(fs::exists(download(0) + "/a.JPG"));
  EXPECT_EQ(server_got(0, GRIDMSG_CleanNode), 0);
  peer_request(1, 0, GRIDMSG_CleanNode, [&](msgwriter_t& w) {
    return msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single")) &&
           msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[0]->address));
  });
  // The folder must still exist after the purge; only what it holds goes, including the nested sub
  // folder. The photos folder under the data folder is expected to be removed whole.
  EXPECT_TRUE(fs::is_directory(download(0)));
  EXPECT_TRUE(fs::is_empty(download(0)));
  EXPECT_EQ(test::file_read(victim + "/keep.txt"), "mine");
  EXPECT_FALSE(fs::exists(data(0) + "/photos"));
  EXPECT_EQ(server_got(0, GRIDMSG_CleanNode), 1);
  EXPECT_TRUE(log.contains("all files purged from download directory: " + download(0))) << log.dump();
}

TEST_F(GridNodeMsgTest, DeleteWithoutDeleteFilesDeletesTheDownloadedFileButNeverOneOutsideTheFolder) {
  add_grid();
  test::client_t& api = add_client(0, "api");
  std::string inside = download(0) + "/PXM_1.JPG", outside = folder + "/elsewhere.JPG";
  test::file_write(inside, "jpeg");
  test::file_write(outside, "jpeg");
  const char* keys[] = {"photo-in", "photo-out"};
  for (int k = 0; k < 2; ++k) {
    gridphoto_t* p = grid_find_photo(g(0), text_t(keys[k]), true);
    // Sets the photo up by hand as if it had been downloaded: on local disk, with a path, and
    // belonging to the local node. For k = 1 the path points beside the download folder, which is
    // the case to be refused.
    p->photo.location = PHOTOLOCATION_LocalDisk;
    pathparts_set(p->photo.file_path, text_t(k == 0 ? inside : outside));
    gridnode_add_photo(g(0).local_node, p);
    client_send(api, 0, GRIDMSG_Delete, [&](msgwriter_t& w) {
      return msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single")) &&
             msgwriter_add_str(w, CAMERAFIELD_PhotoKey, text_t(keys[k]));
    });
    // Both photos end as Deleted, also the one whose file is left on disk. Refusing to touch the
    // file does not refuse the delete request, and so the server count at the end is 2, one for
    // each photo.
    EXPECT_EQ(p->photo.location, PHOTOLOCATION_Deleted);
  }
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_TRUE(log.contains("file deleted: " + inside)) << log.dump();
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(log.contains("refusing to delete file outside its folder: " + outside));
  EXPECT_EQ(server_got(0, GRIDMSG_Delete), 2);
}

TEST_F(GridNodeMsgTest, SyncBatchNumLooksOnlyAtReadyCamerasAndSetsTheHighest) {
  struct row_t {
    const char* label;
    std::vector<std::pair<camerastatus_t, u32>> cameras;
    // The batch number the grid should send out, with 0 meaning that no SetBatchNum is sent at
    // all.
    int sent;
  };
  // A single ready camera has nothing to agree with, so nothing is sent. Ready cameras at 3 and 5
  // both get 5. With 3 ready and 5 busy only one camera counts; if the busy one were looked at, 5
  // would be sent and the row would fail.
  std::vector<row_t> rows = {
      {"one ready camera", {{CAMERASTATUS_Ready, 3}}, 0},
      {"ready at 3 and 5", {{CAMERASTATUS_Ready, 3}, {CAMERASTATUS_Ready, 5}}, 5},
      {"busy camera not looked at", {{CAMERASTATUS_Ready, 3}, {CAMERASTATUS_Busy, 5}}, 0},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.label);
    int i = count;
    add_grid();
    test::client_t& api = add_client(i, "api");
    for (size_t k = 0; k < row.cameras.size(); ++k) {
      gridcamera_t* c = grid_find_camera(g(i), text_t("Nikon|Z9|" + std::to_string(k)), true);
      c->camera.status = row.cameras[k].first;
      c->camera.batch_num = row.cameras[k].second;
    }
    client_send(api, i, GRIDMSG_SyncBatchNum, [](msgwriter_t&) { return true; });
    ASSERT_EQ(api.got.size(), 1u);
    EXPECT_FALSE(msg_is_nack(&api.got[0]));
    // One field drives both checks: 5 means one message and a grid batch number of 5, while 0
    // means no message and a number still at 0.
    EXPECT_EQ(server_got(i, GRIDMSG_SetBatchNum), row.sent ? 1 : 0);
    EXPECT_EQ(grid_batch_num(g(i)), u32(row.sent));
  }
}

TEST_F(GridNodeMsgTest, NodeCommandsFromAPeerActOnThisNodeAndThePeerButNeverAThirdNode) {
  star();
  auto about = [&](int k) {
    // Captures k by value, so the returned function stays valid after about() has returned and can
    // be handed on as the fields of a request.
    return [this, k](msgwriter_t& w) {
      return msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single")) &&
             msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[k]->address));
    };
  };
  // Grid 1 asks grid 0; true when grid 0 answers with success.
  auto ask = [&](u16 id, const requestfields_fn& fields) {
    // Drops frames left from earlier exchanges, so the replies counted below can only belong to
    // this request.
    wires[0][1].frames.clear();
    msgwriter_lock(writer);
    EXPECT_TRUE(grid_write_header(g(1), writer, id));
    EXPECT_TRUE(fields(writer));
    msg_t* m = nullptr;
    EXPECT_TRUE(msgwriter_pop(writer, &m));
    m->msg_type = MSGTYPE_Request;
    EXPECT_TRUE(msgnode_send_request(g(1).node_grid, node(1, 0)->dst_id, 0, m));
    msgwriter_unlock(writer);
    // Delivers in one direction only. Grid 0's answer then stays on the wire from 0 to 1, where
    // the loop can inspect it; pump would carry it off, so it runs only after the count.
    carry(1, 0);
    int success = 0, failure = 0;
    for (const test::bytes_t& f : wires[0][1].frames)
      if (msg_type(test::as_msg(f)) == MSGTYPE_Reply && msg_id(test::as_msg(f)) == id)
        (msg_is_nack(test::as_msg(f)) ? failure : success)++;
    pump();
    EXPECT_EQ(success + failure, 1);
    return success == 1;
  };
  struct row_t {
    int about;
    bool acted;
  } rows[] = {{2, false}, {0, true}, {1, true}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.about);
    std::string name = "renamed-" + std::to_string(r.about);
    // Answered as handled either way: a command about a third node is that node's to answer.
    EXPECT_TRUE(ask(GRIDMSG_RenameNode, [&](msgwriter_t& w) {
      return about(r.about)(w) && msgwriter_add_str(w, GRIDFIELD_NodeName, text_t(name));
    }));
    // A grid keeps its own entry in local_node, apart from the entries it has for its peers, so
    // row 0 has to look there.
    gridnode_t* target = r.about == 0 ? g(0).local_node : node(0, r.about);
    // The name differs in each row, so it matches only if this very rename was applied. The answer
    // is a success in all three rows and could not tell them apart.
    EXPECT_EQ(test::str(target->name) == name, r.acted);
    EXPECT_TRUE(ask(GRIDMSG_SetNetworkMode, [&](msgwriter_t& w) {
      return about(r.about)(w) && msgwriter_add_str(w, GRIDFIELD_NodeNetworkMode, ZU_STR("Master"));
    }));
  }
  // This node took the name and the mode as its own, and said so.
  EXPECT_EQ(test::str(g(0).options.camera.application_name), "renamed-0");
  EXPECT_EQ(g(0).options.network_mode, GRIDNETWORKMODE_Master);
  EXPECT_EQ(node(0, 2)->network_mode, GRIDNETWORKMODE_P2P);
  EXPECT_TRUE(log.contains("renaming this node asked by: " + peers[1]->address));
  EXPECT_TRUE(log.contains("GRID network mode set to: Master"));
  EXPECT_TRUE(log.contains("ignoring renaming of node " + peers[2]->address + " from: " + peers[1]->address,
                           LOGLEVEL_Warning));
  // Removing a third node is not done here (yet answered as handled); removing
  // the peer itself is heard (the link to it is gone before an answer could leave).
  EXPECT_TRUE(ask(GRIDMSG_RemoveNode, about(2)));
  EXPECT_EQ(node(0, 2)->status, GRIDNODESTATUS_Ready);
  EXPECT_TRUE(log.contains("ignoring removal of node " + peers[2]->address + " from: " + peers[1]->address,
                           LOGLEVEL_Warning));
  peer_request(1, 0, GRIDMSG_RemoveNode, about(1));
  EXPECT_EQ(node(0, 1)->status, GRIDNODESTATUS_Removed);
}

// The operator at node 2 names node 0 in a node command. Node 1, a bystander,
// refuses to act for a third node but answers as handled, so the operator's result
// is node 0's.
TEST_F(GridNodeMsgTest, ANodeCommandAboutAnotherNodeIsAnsweredByThatNodeNotByABystander) {
  mesh();
  test::client_t& api = add_client(2, "api");
  const std::string a = peers[0]->address, c = peers[2]->address;
  auto about_a = [&](msgwriter_t& w) {
    return msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single")) &&
           msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(a));
  };
  struct row_t {
    const char* what;
    u16 id;
    requestfields_fn more;
    // Takes the viewer because the same change shows in different places: node 0 holds it in its
    // own options, or for the removal in the log, while other grids see it in their entry for node
    // 0.
    std::function<bool(int viewer)> applied;  // grid `viewer` shows the change on node 0
    const char* warning;                       // node 1's line
  } rows[] = {
      {"rename", GRIDMSG_RenameNode,
       [](msgwriter_t& w) { return msgwriter_add_str(w, GRIDFIELD_NodeName, ZU_STR("studio-a")); },
       [&](int v) {
         return test::str(v == 0 ? g(0).options.camera.application_name : node(v, 0)->name) == "studio-a";
       },
       "ignoring renaming of node "},
      {"network mode", GRIDMSG_SetNetworkMode,
       [](msgwriter_t& w) { return msgwriter_add_str(w, GRIDFIELD_NodeNetworkMode, ZU_STR("Master")); },
       [&](int v) {
         return v == 0 ? g(0).options.network_mode == GRIDNETWORKMODE_Master
                       : node(v, 0)->network_mode == GRIDNETWORKMODE_Master;
       },
       "ignoring network mode of node "},
      {"removal", GRIDMSG_RemoveNode, [](msgwriter_t&) { return true; },
       [&](int v) {
         return v == 0 ? log.contains("removal this node asked by: " + c) : node(v, 0)->status == GRIDNODESTATUS_Removed;
       },
       "ignoring removal of node "},
  };
  // The rows share one mesh, and removal has to be last: after it node 2 marks node 0 as Removed,
  // while the earlier commands need it present.
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    api.got.clear();
    // Built by hand because client_send ends with pump, which would reach node 0 before the
    // bystander's answer could be looked at alone.
    msgwriter_lock(writer);
    msgwriter_push(writer, r.id, MSGDATATYPE_Object);
    ASSERT_TRUE(about_a(writer) && r.more(writer));
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    m->msg_type = MSGTYPE_Request;
    ASSERT_TRUE(msgnode_send_request(api.node, g(2).node_grid.id, 0, m));
    msgwriter_unlock(writer);
    // The bystander hears it first and answers before node 0 has heard anything.
    carry(2, 1);
    EXPECT_FALSE(r.applied(1));
    // The bystander's reply is still on the wire to node 2 and node 0 has not changed yet, so a
    // result given to the client at this point would be premature.
    EXPECT_EQ(frames_with(1, 2, r.id, MSGTYPE_Reply), 1);
    EXPECT_TRUE(log.contains(r.warning + a + " from: " + c, LOGLEVEL_Warning)) << log.dump();
    EXPECT_EQ(server_got(1, r.id), 0);
    pump();
    // Two nodes answer, yet the client must receive exactly one reply, and the change must already
    // be in place at node 0 by then.
    ASSERT_EQ(api.got.size(), 1u);
    EXPECT_EQ(msg_type(&api.got[0]), MSGTYPE_Reply);
    EXPECT_FALSE(msg_is_nack(&api.got[0]));
    EXPECT_TRUE(r.applied(0)) << log.dump();
    EXPECT_TRUE(r.applied(2));
    // The request must leave no task behind on the operator's grid once the client has its answer.
    EXPECT_TRUE(array_is_empty(g(2).tasks.tasks));
  }
  EXPECT_EQ(node(1, 0)->status, GRIDNODESTATUS_Ready);
}

TEST_F(GridNodeMsgTest, ARenameOfAPhotoThatIsRefusedIsAnsweredAsAFailure) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridphoto_t* p = grid_find_photo(g(0), ZU_STR("p-1"), true);
  string_set_const(p->photo.computed_name, "PXM_1");
  for (const char* name : {"../../evil", "PXM_2"}) {
    SCOPED_TRACE(name);
    wires[0][1].frames.clear();
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(g(1), writer, GRIDMSG_RenamePhoto));
    msgwriter_add_str(writer, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
    msgwriter_add_str(writer, CAMERAFIELD_PhotoKey, ZU_STR("p-1"));
    msgwriter_add_str(writer, CAMERAFIELD_PhotoComputedName, text_t(name));
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    m->msg_type = MSGTYPE_Request;
    EXPECT_TRUE(msgnode_send_request(g(1).node_grid, node(1, 0)->dst_id, 0, m));
    msgwriter_unlock(writer);
    // Moves only the request, which leaves the answer on the wire from 0 to 1 to be read before
    // pump delivers it.
    carry(1, 0);
    // True for "../../evil", which would leave the photo folder, and false for "PXM_2". The same
    // loop thus expects a nack first and then a success.
    const bool refused = std::string(name) != "PXM_2";
    int answers = 0;
    for (const test::bytes_t& f : wires[0][1].frames)
      if (msg_type(test::as_msg(f)) == MSGTYPE_Reply && msg_id(test::as_msg(f)) == GRIDMSG_RenamePhoto) {
        answers++;
        EXPECT_EQ(msg_is_nack(test::as_msg(f)), refused);
      }
    // Without this count the check inside the loop would pass silently if no answer were sent.
    EXPECT_EQ(answers, 1);
    pump();
  }
  EXPECT_EQ(test::str(p->photo.computed_name), "PXM_2");
  EXPECT_TRUE(log.contains("refusing photo name outside the photo folder: ../../evil", LOGLEVEL_Error));
}

TEST_F(GridNodeMsgTest, RenamingAndReModingTheLocalNodeChangeItsOptions) {
  add_grid();
  grid_node_rename(g(0), g(0).local_node, text_t("studio"));
  nodeselection_t sel;
  selection_init(sel);
  sel.mode = NODESELECTION_Single;
  sel.node = g(0).local_node;
  grid_node_set_network_mode(g(0), sel, GRIDNETWORKMODE_Master);
  selection_free(sel);
  pump();
  EXPECT_EQ(test::str(g(0).options.camera.application_name), "studio");
  EXPECT_EQ(g(0).options.network_mode, GRIDNETWORKMODE_Master);
  EXPECT_EQ(g(0).local_node->network_mode, GRIDNETWORKMODE_Master);
  EXPECT_TRUE(log.contains("GRID network mode set to: Master"));
  // Both reach the camera server as options, never as node commands.
  EXPECT_EQ(server_got(0, GRIDMSG_RenameNode) + server_got(0, GRIDMSG_SetNetworkMode), 0);
  // One SetOptions for the rename and one for the mode. It is a lower bound, since the grid may
  // send its options at other moments too.
  EXPECT_GE(server_got(0, GRIDMSG_SetOptions), 2);
}

class GridTransferLogTest : public GridNodeMsgTest {
 protected:
  // The base set-up has to run first, because star() builds its grids on it. Each test here
  // therefore starts with grids 0, 1 and 2 in place and adds none.
  void SetUp() override {
    GridNodeMsgTest::SetUp();
    star();
  }
  // Grid 1's log file holds `bytes`.
  void give_log(const std::string& bytes) {
    std::string path = folder + "/node1_log.txt";
    test::file_write(path, bytes);
    string_set_std(g(1).log_path, path);
  }
  std::vector<std::string> saved_logs(int i) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a data folder that cannot be opened gives an empty list instead of an
    // exception. Directory order is not defined, so a caller should pick an entry by index only
    // when there is just one.
    for (const auto& e : fs::directory_iterator(data(i), ec))
      if (e.path().filename().string().find("_log_") != std::string::npos) names.push_back(e.path().filename());
    return names;
  }
  void fetch(int i, int j) {
    nodeselection_t sel;
    selection_init(sel);
    sel.mode = NODESELECTION_Single;
    sel.node = node(i, j);
    grid_node_transfer_log(g(i), sel);
    // The selection is released before pump, so the grid must be done with it by the time
    // grid_node_transfer_log returns, even though the answer arrives later.
    selection_free(sel);
    pump();
  }
};

TEST_F(GridTransferLogTest, ALogIsSavedUnderANameWithoutBlanksColonsOrSlashes) {
  give_log("line one\nline two\n");
  // Changed in grid 0's entry for node 1, since the receiving side makes up the file name. The
  // blank, colon, slash and backslash each become one underscore: "my node:1/a\b" gives
  // "my_node_1_a_b".
  string_set(node(0, 1)->name, text_t("my node:1/a\\b"));
  fetch(0, 1);
  std::string expected = "_log_" + peers[1]->address + "_my_node_1_a_b.txt";
  ASSERT_EQ(saved_logs(0), std::vector<std::string>{expected}) << log.dump();
  EXPECT_EQ(test::file_read(data(0) + "/" + expected), "line one\nline two\n");
  EXPECT_TRUE(log.contains("remote node log transferred to: " + data(0) + "/" + expected));
  // The grid answers a log request itself; its camera server must not see it.
  EXPECT_EQ(server_got(1, GRIDMSG_TransferLog), 0);
}

TEST_F(GridTransferLogTest, ALogOverEightMebibytesSendsExactlyItsLastEightMebibytes) {
  std::string big(GRID_LogTransferLimit + 1000, '\0');
  // The added k / 4096 shifts the pattern by one letter in each block of 4096 bytes, so a block
  // lost, repeated or swapped with its neighbour shows up. For example k = 0 gives 'a', k = 1
  // gives 'h' and k = 4096 gives 'v' where the plain pattern would give 'u'.
  for (size_t k = 0; k < big.size(); ++k) big[k] = char('a' + (k * 7 + k / 4096) % 26);
  give_log(big);
  fetch(0, 1);
  ASSERT_EQ(saved_logs(0).size(), 1u) << log.dump();
  std::string got = test::file_read(data(0) + "/" + saved_logs(0)[0]);
  ASSERT_EQ(got.size(), GRID_LogTransferLimit);
  // The log is 1000 bytes over the limit, so its first 1000 bytes must be the ones missing.
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings of eight mebibytes.
  EXPECT_TRUE(got == big.substr(1000));
}

TEST_F(GridTransferLogTest, ASelectionOfOnlyOtherNodesIsAnsweredEmptyAndNothingIsSaved) {
  give_log("never sent\n");
  // Gives grid 0 a log it could send, so an empty answer can only come from the selection and not
  // from a missing file.
  string_set_std(g(0).log_path, folder + "/node1_log.txt");
  // Grid 1 asks grid 0 for grid 2's log: grid 0 holds no log of grid 2.
  peer_request(1, 0, GRIDMSG_TransferLog, [&](msgwriter_t& w) {
    return msgwriter_add_str(w, GRIDFIELD_NodeSelection, ZU_STR("Single")) &&
           msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[2]->address));
  });
  EXPECT_TRUE(saved_logs(1).empty());
  EXPECT_FALSE(log.contains("remote node log transferred")) << log.dump();
  // An empty answer is not an error either: the asking grid must report neither a saved log nor a
  // failed save.
  EXPECT_FALSE(log.contains("failed to save remote node log"));
}

TEST_F(GridTransferLogTest, AnAnswerCarryingAnotherNodesLogIsNotSaved) {
  give_log("grid 1's own log\n");
  nodeselection_t sel;
  selection_init(sel);
  sel.mode = NODESELECTION_Single;
  sel.node = node(0, 1);
  grid_node_transfer_log(g(0), sel);
  selection_free(sel);
  // Carries only the request, so grid 0 is now waiting and the true answer has not reached it.
  carry(0, 1);
  // Grid 1's true answer waits on the wire; the same answer, naming grid 2, goes in its place.
  ASSERT_EQ(frames_with(1, 0, GRIDMSG_TransferLog, MSGTYPE_Reply), 1);
  test::bytes_t genuine;
  for (test::bytes_t& f : wires[1][0].frames)
    if (msg_id(test::as_msg(f)) == GRIDMSG_TransferLog) genuine = f;
  msgwriter_lock(writer);
  // The header is grid 1's own, so the sender is stated truthfully. The false part is the node key
  // below, which claims the log is grid 2's.
  ASSERT_TRUE(grid_write_header(g(1), writer, GRIDMSG_TransferLog));
  buffer_t bytes;
  buffer_init(bytes);
  buffer_set_const(bytes, "forged", 6);
  msgwriter_add_str(writer, GRIDFIELD_NodeSelection, ZU_STR("Single"));
  msgwriter_add_str(writer, GRIDFIELD_NodeKey, text_t(peers[2]->address));
  msgwriter_add_raw(writer, GRIDFIELD_TransferData, bytes);
  buffer_free(bytes);
  msg_t* m = nullptr;
  ASSERT_TRUE(msgwriter_pop(writer, &m));
  const msg_t* real = test::as_msg(genuine);
  m->msg_type = MSGTYPE_Reply;
  // Sequence number, user id and sessions are taken from the true answer so that grid 0 can pair
  // this one with its pending request. Otherwise it might be dropped as unexpected and the check
  // on the node would not be reached.
  m->seq_num = real->seq_num;
  m->user_id = real->user_id;
  m->src_session = real->src_session;
  m->dst_session = real->dst_session;
  const u8* p = reinterpret_cast<const u8*>(m);
  wires[1][0].frames.clear();
  // Copies the bytes out of the writer before it is unlocked. The genuine frame was cleared just
  // above, so the forged one is the only log answer grid 0 gets.
  wires[1][0].frames.emplace_back(p, p + msg_num_bytes(m));
  msgwriter_unlock(writer);
  pump();
  EXPECT_TRUE(saved_logs(0).empty());
  EXPECT_TRUE(log.contains("ignoring log of " + peers[2]->address + " sent by: " + peers[1]->address,
                           LOGLEVEL_Warning));
}

}  // namespace
}  // namespace zu
