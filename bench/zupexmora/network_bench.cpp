// Grid requests carrying 25 MB between two linked nodes in two processes, over a
// veth pair between two network namespaces, beside a plain ZeroMQ PUSH/PULL pair
// moving the same bytes between the same two namespaces, in turns. Needs root.
//
// The program runs in three roles: started plainly it makes the namespaces and
// starts itself as the answering node in one and as the measuring client in the
// other; the client runs the benchmarks and prints the ratio.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../bench_turns.h"
#include "../../zupexmora/tests/netns_support.h"
#include "zu/app/app_network.h"
#include "zu/core/core_context.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr u32 kPayload = 25 * 1000 * 1000;
constexpr int kGridPort = 54442;
constexpr int kPlainPort = 54450;  // PULL of the answering side; the client's is + 1

struct benchnode_t {
  grid_t grid;
  appnetwork_t link;
  appoptions_t options;
};

void node_start(benchnode_t& n, const char* name) {
  gridsetup_t setup;
  gridsetup_init(setup);
  string_set_cstr(setup.name, name);
  string_set_cstr(setup.version, "v4.28");
  path_set(setup.data_folder, ZU_STR("/tmp/zu_network_bench"));
  grid_init(n.grid, setup);
  gridsetup_free(setup);
  grid_start(n.grid);
  appoptions_init(n.options);
  appoptions_defaults(n.options);
  n.options.enableNetwork = true;
  n.options.networkPort = kGridPort;
  string_set_cstr(n.options.networkDiscoveryMode, "Manual");
  appnetwork_init(n.link);
  appnetwork_attach(n.link, &n.grid, &n.options);
  string_set_cstr(n.link.version, "v4.28");
  appnetwork_reconfigure(n.link);
}

void node_tick(benchnode_t& n, bool heartbeat = true) {
  appnetwork_update(n.link, 1, TIMEUNIT_Milliseconds);
  if (heartbeat) grid_update(n.grid);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
}


// The plain answering side, on a thread of its own so it waits on its socket alone
// (in the grid's loop it would sleep in the grid's poll while a frame waits).
void serve_plain() {
  void* ctx = zmq_ctx_new();
  void* pull = zmq_socket(ctx, ZMQ_PULL);
  void* push = zmq_socket(ctx, ZMQ_PUSH);
  zmq_bind(pull, ("tcp://" + test::netns_address(2) + ":" + std::to_string(kPlainPort)).c_str());
  zmq_connect(push, ("tcp://" + test::netns_address(1) + ":" + std::to_string(kPlainPort + 1)).c_str());
  std::vector<u8> frame(kPayload);
  for (;;)
    if (zmq_recv(pull, frame.data(), frame.size(), 0) >= 0) zmq_send(push, frame.data(), 64, 0);
}

// The answering side: its grid answers every NetworkPing, its plain PULL is
// answered with one small frame per message.
int serve() {
  benchnode_t n;
  node_start(n, "server");
  std::thread(serve_plain).detach();
  for (;;) node_tick(n);
}

benchnode_t* g_client = nullptr;
gridnode_t* g_server = nullptr;

// Whether the request sent under this sequence number still waits for its reply:
// the node matches a reply to its request, so no other reply ends the wait. (A
// count of replies did not: one to a heartbeat or a sync request sent while the
// nodes linked ended a wait one request early and left ours in flight beside the
// next, two 25 MB messages at once, and the last one still on the wire while the
// plain side ran.)
bool awaits_reply(u32 seq) {
  const msgnode_t& node = g_client->grid.node_grid;
  for (u64 i = 0; i < array_size(node.outstanding_requests); ++i) {
    const msg_t* r = array_get(node.outstanding_requests, i);
    if (msg_seq_num(r) == seq && msg_dst(r) == g_server->dst_id) return true;
  }
  return false;
}

// One 25 MB grid request and its reply.
struct gridside_t {
  msgwriter_t writer;
  std::vector<u8> bytes;
  msg_t* msg = nullptr;

  bool start() {
    grid_t& grid = g_client->grid;
    msgwriter_init(writer);
    msgwriter_lock(writer);
    bytes.assign(kPayload, 0x5a);
    buffer_t payload;
    buffer_init_const(payload, bytes.data(), bytes.size());
    const bool built = grid_write_header(grid, writer, GRIDMSG_NetworkPing) &&
                       msgwriter_add_s64(writer, GRIDFIELD_NetworkTimestamp, 1) &&
                       msgwriter_add_raw(writer, GRIDFIELD_NetworkTimestamp + 50, payload) &&
                       grid_finish_msg(grid, writer, MSGTYPE_Request, &msg);
    buffer_free(payload);
    return built;
  }
  bool round_trip() {
    const u32 seq = g_client->grid.node_grid.next_request_seq;
    if (!grid_send_to_node(g_client->grid, g_server, msg) || !awaits_reply(seq)) return false;
    for (int i = 0; i < 100000 && awaits_reply(seq); ++i) node_tick(*g_client, false);
    return !awaits_reply(seq);
  }
  u64 num_bytes() const { return msg_num_bytes(msg); }
};

// The same bytes through a plain PUSH/PULL pair, answered with 64 bytes. Its sockets
// are made and connected once, before any timing: made per measurement, each one
// paid for two TCP connects and the answering PUSH's reconnect interval.
struct plainside_t {
  void* ctx = nullptr;
  void* push = nullptr;
  void* pull = nullptr;
  std::vector<u8> bytes;

  void start() {
    ctx = zmq_ctx_new();
    push = zmq_socket(ctx, ZMQ_PUSH);
    pull = zmq_socket(ctx, ZMQ_PULL);
    zmq_bind(pull, ("tcp://" + test::netns_address(1) + ":" + std::to_string(kPlainPort + 1)).c_str());
    zmq_connect(push, ("tcp://" + test::netns_address(2) + ":" + std::to_string(kPlainPort)).c_str());
    bytes.assign(kPayload + 300, 0x5a);  // about the size of the grid's frame
  }
  bool round_trip() {
    // The same work a node does per frame: one copy into the frame, one send.
    zmq_msg_t m;
    zmq_msg_init_size(&m, bytes.size());
    std::memcpy(zmq_msg_data(&m), bytes.data(), bytes.size());
    char answer[64];
    return zmq_msg_send(&m, push, 0) >= 0 && zmq_recv(pull, answer, sizeof answer, 0) >= 0;
  }
  u64 num_bytes() const { return bytes.size(); }
};

gridside_t g_grid_side;
plainside_t g_plain_side;

// The two sides take turns: ZU_BENCH_ROUNDS rounds (default 10) of ZU_BENCH_BLOCK
// round trips (default 4) each, the side going first alternating, after three
// untimed round trips each. A load that comes and goes on the machine then falls
// on both sides alike; run one after the other, each side met a different load.
// Counters: each side's round trips per second and `ratio` (link / plain), each
// the median over the rounds. ZU_BENCH_VERBOSE=1 prints the rounds.
void BM_GridRequestVsPlainPushPull25MB(benchmark::State& state) {
  const int block = env_int("ZU_BENCH_BLOCK", 4);
  const int rounds = run_in_turns(state, {"link", "plain", "round_trips_s", "ratio"}, block, wall_seconds,
                                  [] { return g_grid_side.round_trip(); }, [] { return g_plain_side.round_trip(); });
  state.SetBytesProcessed(s64(state.iterations()) * rounds * block * s64(g_grid_side.num_bytes() + g_plain_side.num_bytes()));
}

int measure(int argc, char** argv) {
  benchnode_t client;
  node_start(client, "client");
  g_client = &client;
  string_t server_address;  // kept to the end: the process ends without freeing
  string_init(server_address);
  string_set_std(server_address, test::netns_address(2));
  appnetwork_add_node(client.link, server_address);
  g_plain_side.start();
  // The first heartbeats go before the connection completes: a few seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    node_tick(client);
    g_server = grid_find_node(client.grid, server_address, false);
    if (g_server && g_server->status == GRIDNODESTATUS_Ready) break;
  }
  if (!g_server || g_server->status != GRIDNODESTATUS_Ready) {
    std::printf("the two nodes did not link\n");
    return 1;
  }
  if (!g_grid_side.start()) {
    std::printf("cannot build the request\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_GridRequestVsPlainPushPull25MB", BM_GridRequestVsPlainPushPull25MB)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  std::_Exit(0);  // the answering side is stopped by the parent; nothing to take down
}

}  // namespace

int api_bench_main(int argc, char** argv);

}  // namespace zu

int main(int argc, char** argv) {
  const char* role = std::getenv("ZU_BENCH_ROLE");
  if (role) {
    zu::context_create();
    zu::log_set_console(false);
    if (std::strcmp(role, "api") == 0) return zu::api_bench_main(argc, argv);
    return std::strcmp(role, "serve") == 0 ? zu::serve() : zu::measure(argc, argv);
  }
  zu::test::netns_pair_t pair;
  if (!zu::test::netns_pair_make(pair, "n")) {
    zu::test::netns_pair_free(pair);
    std::printf("network namespaces cannot be made here (this benchmark needs root and ip netns)\n");
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  zu::test::netns_child_t server =
      zu::test::netns_spawn(pair.b, args, {{"ZU_BENCH_ROLE", "serve"}}, "/tmp/zu_network_bench_serve.txt");
  zu::test::netns_child_t client =
      zu::test::netns_spawn(pair.a, args, {{"ZU_BENCH_ROLE", "measure"}}, "/tmp/zu_network_bench_measure.txt");
  waitpid(client.pid, nullptr, 0);
  client.pid = -1;
  zu::test::netns_child_end(server);
  zu::test::netns_wait_for(client, "", 0);
  std::printf("%s", client.seen.c_str());
  zu::test::netns_pair_free(pair);
  return 0;
}
