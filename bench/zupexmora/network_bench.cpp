// Grid requests carrying 25 MB between two linked nodes in two processes, over a
// veth pair between two network namespaces, beside a plain ZeroMQ PUSH/PULL pair
// moving the same bytes between the same two namespaces. Needs root.
//
// The program runs in three roles: started plainly it makes the namespaces and
// starts itself as the answering node in one and as the measuring client in the
// other; the client runs the benchmarks and prints the ratio.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  string_init(setup.name);
  string_init(setup.version);
  path_init(setup.data_folder);
  string_set_cstr(setup.name, name);
  string_set_cstr(setup.version, "v4.28");
  path_set(setup.data_folder, ZU_STR("/tmp/zu_network_bench"));
  grid_init(n.grid, setup);
  string_free(setup.name);
  string_free(setup.version);
  path_free(setup.data_folder);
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


// The answering side: its grid answers every NetworkPing, its plain PULL is
// answered with one small frame per message.
int serve() {
  benchnode_t n;
  node_start(n, "server");
  void* pull = zmq_socket(n.link.context, ZMQ_PULL);
  void* push = zmq_socket(n.link.context, ZMQ_PUSH);
  zmq_bind(pull, ("tcp://" + test::netns_address(2) + ":" + std::to_string(kPlainPort)).c_str());
  zmq_connect(push, ("tcp://" + test::netns_address(1) + ":" + std::to_string(kPlainPort + 1)).c_str());
  std::vector<u8> frame(kPayload);
  for (;;) {
    node_tick(n);
    while (zmq_recv(pull, frame.data(), frame.size(), ZMQ_DONTWAIT) >= 0) zmq_send(push, frame.data(), 64, 0);
  }
}

benchnode_t* g_client = nullptr;
gridnode_t* g_server = nullptr;

// Without the client's own heartbeat, the only reply is the one to our request.
bool wait_reply(u32 before) {
  for (int i = 0; i < 100000 && g_client->grid.node_grid.replies_received == before; ++i) node_tick(*g_client, false);
  return g_client->grid.node_grid.replies_received != before;
}

void BM_GridRequest25MB(benchmark::State& state) {
  grid_t& grid = g_client->grid;
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  std::vector<u8> bytes(kPayload, 0x5a);
  buffer_t payload;
  buffer_init_const(payload, bytes.data(), bytes.size());
  msg_t* msg = nullptr;
  bool built = grid_write_header(grid, w, GRIDMSG_NetworkPing) && msgwriter_add_s64(w, GRIDFIELD_NetworkTimestamp, 1) &&
               msgwriter_add_raw(w, GRIDFIELD_NetworkTimestamp + 50, payload) &&
               grid_finish_msg(grid, w, MSGTYPE_Request, &msg);
  if (!built) state.SkipWithError("cannot build the request");
  for (auto _ : state) {
    const u32 before = grid.node_grid.replies_received;
    if (!grid_send_to_node(grid, g_server, msg) || !wait_reply(before)) {
      state.SkipWithError("no reply");
      break;
    }
  }
  state.SetBytesProcessed(s64(state.iterations()) * msg_num_bytes(msg));
  state.counters["round_trips"] = benchmark::Counter(f64(state.iterations()), benchmark::Counter::kIsRate);
  buffer_free(payload);
  msgwriter_unlock(w);
  msgwriter_free(w);
}

void BM_PlainPushPull25MB(benchmark::State& state) {
  void* ctx = zmq_ctx_new();
  void* push = zmq_socket(ctx, ZMQ_PUSH);
  void* pull = zmq_socket(ctx, ZMQ_PULL);
  zmq_bind(pull, ("tcp://" + test::netns_address(1) + ":" + std::to_string(kPlainPort + 1)).c_str());
  zmq_connect(push, ("tcp://" + test::netns_address(2) + ":" + std::to_string(kPlainPort)).c_str());
  std::vector<u8> bytes(kPayload + 300, 0x5a);  // about the size of the grid's frame
  char answer[64];
  for (auto _ : state) {
    // The same work a node does per frame: one copy into the frame, one send.
    zmq_msg_t m;
    zmq_msg_init_size(&m, bytes.size());
    std::memcpy(zmq_msg_data(&m), bytes.data(), bytes.size());
    zmq_msg_send(&m, push, 0);
    zmq_recv(pull, answer, sizeof answer, 0);
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(bytes.size()));
  state.counters["round_trips"] = benchmark::Counter(f64(state.iterations()), benchmark::Counter::kIsRate);
  int zero = 0;
  zmq_setsockopt(push, ZMQ_LINGER, &zero, sizeof zero);
  zmq_close(push);
  zmq_close(pull);
  zmq_ctx_term(ctx);
}

// Keeps each benchmark's round-trip rate for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("round_trips");
      if (it != r.counters.end()) rates.push_back(f64(it->second));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<f64> rates;
};

int measure(int argc, char** argv) {
  benchnode_t client;
  node_start(client, "client");
  g_client = &client;
  string_t server_address;  // kept to the end: the process ends without freeing
  string_init(server_address);
  string_set_std(server_address, test::netns_address(2));
  appnetwork_add_node(client.link, server_address);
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
  benchmark::RegisterBenchmark("BM_GridRequest25MB", BM_GridRequest25MB)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_PlainPushPull25MB", BM_PlainPushPull25MB)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.rates.size() == 2 && reporter.rates[1] > 0)
    std::printf("grid link / plain ZeroMQ round trips: %.3f\n", reporter.rates[0] / reporter.rates[1]);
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
