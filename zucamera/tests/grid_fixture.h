#pragma once
// Several grids in one process, each with a stand-in camera server, linked node
// to node through message sockets whose send callback queues every frame on a
// wire; pump() carries the frames across and runs the local queues until
// nothing moves. Everything between nodes is seen without a network.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_filesys.h"
#include "zu/grid/grid.h"
#include "zu_test.h"

namespace zu::test {

using bytes_t = std::vector<u8>;

inline const msg_t* as_msg(const bytes_t& b) { return reinterpret_cast<const msg_t*>(b.data()); }
// The root object of a frame's message.
inline const msgdata_t* msg_root(const bytes_t& b) { return msg_data(as_msg(b)); }
// The number of members of an object or array (0 for none).
inline u64 msgdata_count(const msgdata_t* d) {
  u64 n = 0;
  for (const msgdata_t* c = d ? msgdata_next(d, nullptr) : nullptr; c; c = msgdata_next(d, c)) n++;
  return n;
}
// The key of the camera the grid tests put on a node.
constexpr const char* kCameraKey = "Canon|EOS R5|0123";

// One direction of a link: frames sent by grid `from` to grid `to`.
struct wire_t {
  int from = 0;
  int to = 0;
  bool up = true;
  std::deque<bytes_t> frames;
};

inline bool wire_send(msgsocket_t*, msg_t* msg, void* userctx) {
  gridnode_t* node = static_cast<gridnode_t*>(userctx);
  wire_t* w = static_cast<wire_t*>(node->link_context);
  if (!w || !w->up) return false;
  const u8* p = reinterpret_cast<const u8*>(msg);
  w->frames.emplace_back(p, p + msg_num_bytes(msg));
  node->bytes_out += s32(msg_num_bytes(msg));
  return true;
}

enum serverreply_t { SERVER_Reply, SERVER_Nack, SERVER_Hold };

// What answers the grid's requests in place of the camera thread.
struct server_t {
  msgnode_t node;
  serverreply_t mode = SERVER_Reply;
  std::vector<msg_t> requests;  // headers, in order
  std::vector<bytes_t> frames;  // the same requests whole
  std::vector<bytes_t> answers;  // replies to requests the server sent
  std::vector<msg_t> held;
};

inline void server_handler(msgnode_t* node, const msg_t* msg, void* userctx) {
  server_t* s = static_cast<server_t*>(userctx);
  const u8* p = reinterpret_cast<const u8*>(msg);
  if (msg_type(msg) == MSGTYPE_Reply) s->answers.emplace_back(p, p + msg_num_bytes(msg));
  if (msg_type(msg) != MSGTYPE_Request) return;
  s->requests.push_back(*msg);
  s->frames.emplace_back(p, p + msg_num_bytes(msg));
  if (s->mode == SERVER_Hold)
    s->held.push_back(*msg);
  else if (s->mode == SERVER_Nack)
    msgnode_send_nack(*node, msg, nullptr);
  else
    msgnode_send_reply(*node, msg, nullptr);
}

// A message node that sends requests to a grid and records what comes back (an
// API client, for example).
struct client_t {
  msgnode_t node;
  std::vector<msg_t> got;
  std::vector<bytes_t> frames;  // the same messages whole
};

inline void client_handler(msgnode_t*, const msg_t* msg, void* userctx) {
  client_t* c = static_cast<client_t*>(userctx);
  c->got.push_back(*msg);
  const u8* p = reinterpret_cast<const u8*>(msg);
  c->frames.emplace_back(p, p + msg_num_bytes(msg));
}

struct peer_t {
  grid_t grid;
  server_t server;
  std::string address;
  std::string endpoint;
};

class GridNet : public CoreTest {
 protected:
  static constexpr int kMax = 6;

  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(s64(1700000000) * 1000000, 1000000000ull);
    folder = make_temp_dir("grid");
    msgwriter_init(writer);
  }
  void TearDown() override {
    for (int i = 0; i < count; ++i) {
      peer_t& p = *peers[i];
      // Linked nodes are left for grid_free to unlink.
      grid_stop(p.grid);
      msgnode_detach(p.server.node);
      msgnode_free(p.server.node);
      grid_free(p.grid);
    }
    for (auto& c : clients) {
      msgnode_detach(c->node);
      msgnode_free(c->node);
    }
    msgwriter_free(writer);
    clock_override_clear();
    CoreTest::TearDown();
  }

  // A started grid named "node-i" whose local node is linked to its server.
  peer_t& add_grid(const std::string& version = "v4.1.0") {
    int i = count++;
    peers[i] = std::make_unique<peer_t>();
    peer_t& p = *peers[i];
    gridsetup_t setup;
    text_t name("node-" + std::to_string(i));
    text_t ver(version);
    gridsetup_init(setup);
    string_set(setup.name, name);
    string_set(setup.version, ver);
    path_set(setup.data_folder, text_t(folder + "/" + std::to_string(i)));
    grid_init(p.grid, setup);
    gridsetup_free(setup);
    string_set_std(p.grid.options.camera.download_path, folder + "/download" + std::to_string(i));
    EXPECT_TRUE(grid_start(p.grid));
    p.address = "10.0.0." + std::to_string(i + 1);
    p.endpoint = "tcp://" + p.address + ":7000";
    grid_set_local_address(p.grid, text_t(p.address), text_t(p.endpoint));
    msgnode_init(p.server.node);
    EXPECT_TRUE(msgnode_attach(p.server.node, server_handler, &p.server));
    grid_open_node(p.grid, p.grid.local_node, ZU_STR("thread"), p.server.node.id, nullptr, nullptr, nullptr);
    return p;
  }

  grid_t& g(int i) { return peers[i]->grid; }
  // Grid i's node for grid j.
  gridnode_t* node(int i, int j) { return grid_find_node(g(i), text_t(peers[j]->address), false); }

  // Grid i opens its node for grid j (the network link's work).
  gridnode_t* link(int i, int j) {
    gridnode_t* n = grid_find_node(g(i), text_t(peers[j]->address), true);
    wire_t& w = wires[i][j];
    w.from = i;
    w.to = j;
    grid_open_node(g(i), n, text_t(peers[j]->endpoint), 0, wire_send, nullptr, &w);
    return n;
  }
  void link_both(int i, int j) {
    link(i, j);
    link(j, i);
  }

  // Three grids, grid 0 linked with each of the others, all links up.
  void star() {
    add_grid();
    add_grid();
    add_grid();
    link_both(0, 1);
    link_both(0, 2);
    pump();
  }

  // Three grids, each linked with both others, all links up.
  void mesh() {
    star();
    link_both(1, 2);
    pump();
  }

  // An event that grid i puts on its wire to grid j with the given fields, built by
  // hand as any host on the network could send it; delivered at the next pump.
  template <typename Fields>
  void forge_event(int i, int j, u16 id, Fields&& fields) {
    msgwriter_lock(writer);
    ASSERT_TRUE(grid_write_header(g(i), writer, id));
    fields(writer);
    msg_t* m = nullptr;
    ASSERT_TRUE(grid_finish_msg(g(i), writer, MSGTYPE_Event, &m));
    const u8* p = reinterpret_cast<const u8*>(m);
    wires[i][j].frames.emplace_back(p, p + msg_num_bytes(m));
    msgwriter_unlock(writer);
  }

  // Carries the frames on the wire from i to j and runs the local queues once,
  // leaving every other wire as it is (so answers can be read before delivery).
  void carry(int i, int j) {
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    wire_t& w = wires[i][j];
    while (!w.frames.empty()) {
      bytes_t frame = std::move(w.frames.front());
      w.frames.pop_front();
      gridnode_t* via = node(j, i);
      if (via && msgsocket_is_attached(via->socket))
        msgsocket_receive(via->socket, g(j).node_grid.id, reinterpret_cast<msg_t*>(frame.data()));
    }
    for (int k = 0; k < 8; ++k) msgchannel_dispatch(0, TIMEUNIT_Zero);
  }

  // Carries frames across and drains the local queues until nothing moves.
  int pump() {
    int delivered = 0;
    for (int round = 0; round < 1000; ++round) {
      bool moved = false;
      msgchannel_dispatch(0, TIMEUNIT_Zero);
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
          wire_t& w = wires[i][j];
          while (!w.frames.empty()) {
            bytes_t frame = std::move(w.frames.front());
            w.frames.pop_front();
            gridnode_t* via = node(j, i);
            if (!via || !msgsocket_is_attached(via->socket)) continue;
            EXPECT_TRUE(msg_validate(as_msg(frame)));
            msgsocket_receive(via->socket, g(j).node_grid.id, reinterpret_cast<msg_t*>(frame.data()));
            delivered++;
            moved = true;
          }
        }
      if (!moved) {
        msgchannel_dispatch(0, TIMEUNIT_Zero);
        bool queued = false;
        for (int i = 0; i < count; ++i)
          for (int j = 0; j < count; ++j) queued = queued || !wires[i][j].frames.empty();
        if (!queued) return delivered;
      }
    }
    ADD_FAILURE() << "the grids never went quiet";
    return delivered;
  }

  // Frames waiting on a wire with the given message id (and type).
  int frames_with(int i, int j, u16 id, int type = -1) {
    int n = 0;
    for (const bytes_t& f : wires[i][j].frames)
      if (msg_id(as_msg(f)) == id && (type < 0 || int(msg_type(as_msg(f))) == type)) n++;
    return n;
  }

  // A client node that grid i knows as a non-network node (the API hub's way in).
  client_t& add_client(int i, const std::string& key) {
    clients.push_back(std::make_unique<client_t>());
    client_t& c = *clients.back();
    msgnode_init(c.node);
    EXPECT_TRUE(msgnode_attach(c.node, client_handler, &c));
    gridnode_t* n = grid_find_node(g(i), text_t(key), true);
    grid_node_set_private(g(i), n);
    grid_set_relay_node(g(i), n);
    grid_open_node(g(i), n, text_t(key), c.node.id, nullptr, nullptr, nullptr);
    return c;
  }

  // Sends a bare request of the id from the client to grid i.
  bool client_request(client_t& c, int i, u16 id) {
    msgwriter_lock(writer);
    msgwriter_push(writer, id, MSGDATATYPE_Object);
    msg_t* m = nullptr;
    msgwriter_pop(writer, &m);
    bool ok = msgnode_send_request(c.node, g(i).node_grid.id, 0, m);
    msgwriter_unlock(writer);
    return ok;
  }

  // Answers every request a server held.
  void release(int i, serverreply_t how = SERVER_Reply) {
    server_t& s = peers[i]->server;
    std::vector<msg_t> held = std::move(s.held);
    s.held.clear();
    for (const msg_t& m : held)
      if (how == SERVER_Nack)
        msgnode_send_nack(s.node, &m, nullptr);
      else
        msgnode_send_reply(s.node, &m, nullptr);
  }

  std::string folder;
  std::unique_ptr<peer_t> peers[kMax];
  int count = 0;
  wire_t wires[kMax][kMax];
  std::vector<std::unique_ptr<client_t>> clients;
  msgwriter_t writer;
};

// Counts listener calls.
struct counter_t {
  gridlistener_t l;
  int node_updated = 0;
  int database_changed = 0;
  int photo_saved = 0;
  int photo_taken = 0;
  int warnings = 0;
  int stats = 0;
  gridnode_t* watched = nullptr;
  int watched_updates = 0;
  counter_t() {
    gridlistener_init(l);
    l.userctx = this;
    l.on_node_updated = [](void* u, gridnode_t* n) {
      auto* c = static_cast<counter_t*>(u);
      c->node_updated++;
      if (n == c->watched) c->watched_updates++;
    };
    l.on_database_changed = [](void* u) { static_cast<counter_t*>(u)->database_changed++; };
    l.on_photo_saved = [](void* u, gridphoto_t*) { static_cast<counter_t*>(u)->photo_saved++; };
    l.on_photo_taken = [](void* u, gridphoto_t*) { static_cast<counter_t*>(u)->photo_taken++; };
    l.on_warnings_updated = [](void* u, const gridwarnings_t*) { static_cast<counter_t*>(u)->warnings++; };
    l.on_node_stats_updated = [](void* u, gridnode_t*) { static_cast<counter_t*>(u)->stats++; };
  }
};

}  // namespace zu::test
