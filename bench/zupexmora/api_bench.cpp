// Grid events out to an External API subscriber: the API hub turns each relayed
// event into JSON and the publisher socket sends it, until the subscriber has
// it; beside the same job done with outside parts (RapidJSON writing the same
// fields, a plain ZeroMQ PUB socket). Prints events per second of each and
// ratio = ours / baseline.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zu/app/app_context.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_info.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

std::string free_endpoint() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

void* subscriber(void* context, const std::string& endpoint) {
  void* sub = zmq_socket(context, ZMQ_SUB);
  zmq_setsockopt(sub, ZMQ_SUBSCRIBE, "", 0);
  const int hwm = 0;  // nothing dropped: every event is counted
  zmq_setsockopt(sub, ZMQ_RCVHWM, &hwm, sizeof hwm);
  zmq_connect(sub, endpoint.c_str());
  return sub;
}

// A camera's change as the grid relays it: the fields of a typical update.
constexpr const char* kKey = "Nikon|D5300|TEST_0_17";
constexpr const char* kTexts[] = {"Ready", "Camera 17", "TEST_0_17", "Nikon", "D5300"};
constexpr u16 kTextFields[] = {CAMERAFIELD_CameraStatus, CAMERAFIELD_CameraName, CAMERAFIELD_CameraSerialNumber,
                               CAMERAFIELD_CameraMake, CAMERAFIELD_CameraModel};

msg_t* camera_event(msgwriter_t& w) {
  msgwriter_lock(w);
  msgwriter_push(w, GRIDMSG_CameraUpdated, MSGDATATYPE_Object);
  string_t s;
  string_init_const(s, kKey);
  msgwriter_add_str(w, CAMERAFIELD_CameraKey, s);
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    string_init_const(s, kTexts[i]);
    msgwriter_add_str(w, kTextFields[i], s);
  }
  msgwriter_add_s32(w, CAMERAFIELD_CameraDateTimeOffset, -1250);
  msgwriter_add_u32(w, CAMERAFIELD_CameraNumCards, 2);
  msgwriter_add_bool(w, CAMERAFIELD_CameraIsFocused, true);
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  return msg;
}

// The same object written by RapidJSON, under the same names.
void rapidjson_event(rapidjson::StringBuffer& buffer, u32 seq) {
  buffer.Clear();
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("msg_type");
  w.String("Event");
  w.Key("msg_id");
  w.String("CameraUpdated");
  w.Key("msg_seq_num");
  w.Uint(seq);
  w.Key("msg_user_id");
  w.Uint(0);
  w.Key("msg_result");
  w.Bool(true);
  w.Key("CameraKey");
  w.String(kKey);
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    w.Key(string_cstr(msgdata_field_name(kTextFields[i])));
    w.String(kTexts[i]);
  }
  w.Key("CameraDateTimeOffset");
  w.Int(-1250);
  w.Key("CameraNumCards");
  w.Uint(2);
  w.Key("CameraIsFocused");
  w.Bool(true);
  w.EndObject();
}

using clock_type = std::chrono::steady_clock;

// The hub on the grid of the application context with the External API open,
// and the baseline's publisher, made once for the program's runs.
struct benchsetup_t {
  grid_t* grid = nullptr;
  void* ours_sub = nullptr;
  void* pub = nullptr;
  void* base_sub = nullptr;
  msgwriter_t w{};
  msg_t* event = nullptr;
};

benchsetup_t& bench_setup() {
  static benchsetup_t b = [] {
    benchsetup_t b;
    set_appinfo(&tavrix4_appinfo);
    appcontext_t ctx;
    appcontext_acquire(ctx);
    appids_register_all();
    b.grid = appcontext_grid(ctx);
    grid_start(*b.grid);
    appapi_open(*appcontext_api(ctx), *b.grid);
    void* zmq = zmq_ctx_new();
    appoptions_t& options = *appcontext_options(ctx);
    const std::string ours_endpoint = free_endpoint();
    string_set_std(options.apiServerEndpoint, free_endpoint());
    string_set_std(options.apiPublisherEndpoint, ours_endpoint);
    options.enableAPI = true;
    externalapi_t& api = *appcontext_externalapi(ctx);
    externalapi_reconfigure(api, zmq);
    const int hwm = 0;
    zmq_setsockopt(api.link.publisher_socket, ZMQ_SNDHWM, &hwm, sizeof hwm);
    b.ours_sub = subscriber(zmq, ours_endpoint);
    b.pub = zmq_socket(zmq, ZMQ_PUB);
    zmq_setsockopt(b.pub, ZMQ_SNDHWM, &hwm, sizeof hwm);
    const std::string base_endpoint = free_endpoint();
    zmq_bind(b.pub, base_endpoint.c_str());
    b.base_sub = subscriber(zmq, base_endpoint);
    msgwriter_init(b.w);
    b.event = camera_event(b.w);
    // Both subscriptions reach their publishers before anything is timed.
    rapidjson::StringBuffer buffer;
    char frame[4096];
    for (bool ours_up = false, base_up = false; !ours_up || !base_up;) {
      msgnode_send_event(b.grid->node_relayevent, b.event);
      msgchannel_dispatch(0, TIMEUNIT_Zero);
      rapidjson_event(buffer, 0);
      zmq_send(b.pub, buffer.GetString(), buffer.GetSize(), 0);
      ours_up = ours_up || zmq_recv(b.ours_sub, frame, sizeof frame, ZMQ_DONTWAIT) >= 0;
      base_up = base_up || zmq_recv(b.base_sub, frame, sizeof frame, ZMQ_DONTWAIT) >= 0;
      usleep(1000);
    }
    return b;
  }();
  return b;
}

void drain(void* socket) {
  char frame[4096];
  while (zmq_recv(socket, frame, sizeof frame, ZMQ_DONTWAIT) >= 0) {
  }
}

// Receives n frames; how many of them did not come within a second each.
int receive(void* socket, int n) {
  char frame[4096];
  for (int i = 0; i < n; ++i) {
    zmq_pollitem_t item{socket, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, 1000) != 1) return n - i;
    zmq_recv(socket, frame, sizeof frame, 0);
  }
  return 0;
}

void BM_ApiEventsVsPlainPublisher(benchmark::State& state) {
  benchsetup_t& b = bench_setup();
  drain(b.ours_sub);
  drain(b.base_sub);
  rapidjson::StringBuffer buffer;
  int lost = 0;
  constexpr int kBatch = 256;
  f64 ours_s = 0, base_s = 0;
  u64 events = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      msgnode_send_event(b.grid->node_relayevent, b.event);
      msgchannel_dispatch(0, TIMEUNIT_Zero);
    }
    lost += receive(b.ours_sub, kBatch);
    auto t1 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      rapidjson_event(buffer, u32(i));
      zmq_send(b.pub, buffer.GetString(), buffer.GetSize(), 0);
    }
    lost += receive(b.base_sub, kBatch);
    auto t2 = clock_type::now();
    ours_s += std::chrono::duration<f64>(t1 - t0).count();
    base_s += std::chrono::duration<f64>(t2 - t1).count();
    events += kBatch;
  }
  state.counters["ours_events_s"] = f64(events) / ours_s;
  state.counters["base_events_s"] = f64(events) / base_s;
  state.counters["lost"] = lost;
  state.counters["ratio"] = (f64(events) / ours_s) / (f64(events) / base_s);

}
}  // namespace

// Run with ZU_BENCH_ROLE=api: the API benchmark needs no network namespaces.
int api_bench_main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_ApiEventsVsPlainPublisher", BM_ApiEventsVsPlainPublisher)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  std::_Exit(0);  // the hub and its sockets stay up to the end of the process
}

}  // namespace zu
