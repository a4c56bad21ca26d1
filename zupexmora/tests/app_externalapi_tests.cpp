// The External API server with a real client: each test runs one scenario of
// clients/api_client.py (pyzmq) against the server while pumping the hub and a
// grid whose camera server is a stand-in.
#include <QCoreApplication>
#include <QTimer>

#include "api_support.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_record.h"

namespace zu::test {
namespace {

class ExternalApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    open_api();
    msgwriter_init(w);
  }
  void TearDown() override {
    msgwriter_free(w);
    ApiTest::TearDown();
  }
  int run(const std::string& scenario, const std::function<void(const std::string&)>& on_line = nullptr,
          const std::function<void()>& on_pump = nullptr, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {scenario, server_endpoint};
    if (extra.empty()) extra = {publisher_endpoint};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_client("api_client.py", args, on_line, on_pump);
  }
  // A grid event as the grid relays it.
  void relay(u16 id) {
    msgwriter_lock(w);
    msgwriter_push(w, id, MSGDATATYPE_Object);
    msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Nikon|D5300|7"));
    msg_t* event = nullptr;
    msgwriter_pop(w, &event);
    msgnode_send_event(grid.node_relayevent, event);
    msgwriter_unlock(w);
  }
  // Runs the scenario with the grid holding requests; once the client says
  // "sent" and the grid holds one, `on_held` runs.
  int run_held(const std::string& scenario, const std::function<void()>& on_held) {
    server.mode = STANDIN_Hold;
    return run(scenario, [&](const std::string& line) {
      if (line != "sent") return;
      // The request may still be on its way (from a real process: no clock seam).
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (server.held.empty() && std::chrono::steady_clock::now() < until) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(server.held.empty());
      on_held();
    });
  }
  msgwriter_t w{};
};

TEST_F(ExternalApiTest, TextsThatAreNoRequestGetExactlyTheDefaultReply) {
  EXPECT_EQ(run("invalid"), 0) << client_output;
  EXPECT_EQ(log.count("received invalid API request:\n{ not json", LOGLEVEL_Error), 1u);
  EXPECT_EQ(log.count("received invalid API request:\n[{", LOGLEVEL_Error), 1u);
  EXPECT_EQ(api().link.request_in, 6u);
  EXPECT_EQ(api().link.reply_out, 6u);
}

// With the core's log file: what the requests make the log grow by.
class ExternalApiLogFileTest : public ExternalApiTest {
 protected:
  u64 context_flags() const override { return CONTEXTFLAG_LogFiles; }
  void TearDown() override {
    ExternalApiTest::TearDown();  // closes the log file
    std::error_code ec;
    std::filesystem::remove(log_file(), ec);
    std::filesystem::remove(data_home() + "/tavrix4_history.txt", ec);
  }
  static std::string log_file() { return data_home() + "/tavrix4_log.txt"; }
};

TEST_F(ExternalApiLogFileTest, InvalidRequestsOfAMegabyteGrowTheLogByLittleMoreThanAKilobyteEach) {
  log_flush();
  const u64 before = std::filesystem::file_size(log_file());
  EXPECT_EQ(run("flood"), 0) << client_output;
  log_flush();
  const u64 growth = std::filesystem::file_size(log_file()) - before;
  EXPECT_LT(growth, 40u * 2048u) << "40 MiB of requests grew the log by " << growth << " bytes";
  EXPECT_EQ(log.count("received invalid API request:\n{ not json xxx", LOGLEVEL_Error), 20u);
  EXPECT_EQ(log.count("received invalid API request:\n{\"msg_id\": \"Shoot\"", LOGLEVEL_Error), 20u);
  EXPECT_EQ(log.count("x\u2026 (1048576 bytes, first 1024 shown)", LOGLEVEL_Error), 40u);
  EXPECT_EQ(api().link.request_in, api().link.reply_out);
}

TEST_F(ExternalApiTest, MessagesOfTheWrongShapeAreRefusedAndTheSocketServesOn) {
  EXPECT_EQ(run("malformed"), 0) << client_output;
  EXPECT_EQ(log.count("refused External API request of 2 frames", LOGLEVEL_Warning), 1u);
  EXPECT_EQ(log.count("refused External API request of 16777217 bytes", LOGLEVEL_Warning), 1u);
  EXPECT_EQ(api().link.request_in, api().link.reply_out);
}

TEST_F(ExternalApiTest, RandomBytesOverTcpLeaveTheServerAnswering) {
  EXPECT_EQ(run("noise"), 0) << client_output;
  EXPECT_NE(api().link.server_socket, nullptr);
}

TEST_F(ExternalApiTest, EveryRequestReceivedBeforeTheCloseIsAnswered) {
  bool held = false;
  // The first request is with the grid, the others wait in ZeroMQ.
  EXPECT_EQ(run_held("burst",
                     [&] {
                       held = server.held.size() == 1;
                       applogic_close_api_links();  // as the shutdown does
                     }),
            0)
      << client_output;
  EXPECT_TRUE(held);
  EXPECT_EQ(api().link.request_in, api().link.reply_out);
  release();
  pump();
}

TEST_F(ExternalApiTest, ASecondRequestWaitsInZeroMqWhileTheFirstIsWithTheGrid) {
  server.mode = STANDIN_Hold;
  size_t held_when_released = 0;
  EXPECT_EQ(run("queue",
                [&](const std::string& line) {
                  if (line != "release") return;
                  held_when_released = server.held.size();
                  release();
                }),
            0)
      << client_output;
  EXPECT_EQ(held_when_released, 1u);
  EXPECT_EQ(server.requests.size(), 1u);  // the SetConfig never reached the grid
}

TEST_F(ExternalApiTest, EventsReachASubscriberButLiveViewOnlyWhenAsked) {
  bool subscribed = false;
  int tick = 0;
  EXPECT_EQ(run(
                "events", [&](const std::string& line) { subscribed = line == "subscribed"; },
                [&] {
                  if (!subscribed || ++tick % 20 != 0) return;
                  relay(GRIDMSG_LiveviewUpdated);
                  relay(GRIDMSG_CameraUpdated);
                }),
            0)
      << client_output;
  EXPECT_GE(api().link.events_sent, 4u);
}

TEST_F(ExternalApiTest, SetConfigAnswersWithAndWithoutAValue) {
  EXPECT_EQ(run("setconfig"), 0) << client_output;
  stringrecord_t r;
  stringrecord_init(r);
  stringrecord_open_default(r, ZU_STR("zupexmora.texture_loadlimit"), ZU_STR("4"));
  EXPECT_EQ(string_to_std(stringrecord_get(r)), "9");
  stringrecord_free(r);
}

TEST_F(ExternalApiTest, ForwardedRepliesCarryTheClientsSequenceAndUserIds) {
  EXPECT_EQ(run("numbers"), 0) << client_output;
  ASSERT_EQ(server.requests.size(), 2u);
  // Inside the grid the request carries the grid's own numbers.
  EXPECT_NE(msg_seq_num(&server.requests[0]), 123456u);
}

TEST_F(ExternalApiTest, ChangingOnlyThePublisherEndpointRebindsOnlyThePublisher) {
  const std::string old_publisher = publisher_endpoint;
  publisher_endpoint = tcp_endpoint(free_port());
  string_set_std(options().apiPublisherEndpoint, publisher_endpoint);
  externalapi_reconfigure(api(), zmq);
  EXPECT_EQ(log.count("opened External API event publisher on: " + publisher_endpoint, LOGLEVEL_Info), 1u);
  EXPECT_EQ(log.count("opened External API req/rep server on:  ", LOGLEVEL_Info), 1u);
  bool subscribed = false;
  int tick = 0;
  EXPECT_EQ(run(
                "rebind", [&](const std::string& line) { subscribed = line == "subscribed"; },
                [&] {
                  if (subscribed && ++tick % 20 == 0) relay(GRIDMSG_CameraUpdated);
                },
                {old_publisher, publisher_endpoint}),
            0)
      << client_output;
}

// The tick's wait ends as soon as a request arrives and answers it there: three
// requests, two of them forwarded to the grid, are answered within the first few
// seconds of waits five seconds long.
TEST_F(ExternalApiTest, TheTicksWaitEndsWhenARequestArrivesAndAnswersIt) {
  child_t client;
  ASSERT_TRUE(client.start({"/usr/bin/python3", std::string(API_CLIENTS) + "/api_client.py", "numbers",
                            server_endpoint, publisher_endpoint}));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8 && api().link.reply_out < 3; ++i) applogic_wait(5, TIMEUNIT_Seconds);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(api().link.reply_out, 3u);
  EXPECT_LT(elapsed, std::chrono::milliseconds(4500));
  std::string text;
  while (!client.exited()) {
    client.line(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a real process: no clock seam
  }
  EXPECT_EQ(client.status, 0) << client.all;
}

TEST_F(ExternalApiTest, ClosingTheHubWithARequestPendingAnswersIt) {
  EXPECT_EQ(run_held("pending", [&] { appapi_discard(hub()); }), 0) << client_output;
  EXPECT_EQ(log.count("discarding 1 API requests", LOGLEVEL_Warning), 1u);
  // The grid's answer after all finds no request and no client.
  release();
  pump();
  EXPECT_EQ(api().link.request_in, api().link.reply_out);
}

TEST_F(ExternalApiTest, ShutdownFromAnApiClientEndsTheEventLoopWithZero) {
  int argc = 1;
  char name[] = "zupexmora_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication qt(argc, argv);
  child_t child;
  ASSERT_TRUE(child.start({"/usr/bin/python3", std::string(API_CLIENTS) + "/api_client.py", "shutdown",
                           server_endpoint, publisher_endpoint}));
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { pump(); });
  tick.start(1);
  QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
  EXPECT_EQ(qt.exec(), 0);
  std::string text;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!child.exited() && std::chrono::steady_clock::now() < until) {
    pump();
    child.line(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a real process: no clock seam
  }
  child.line(text);
  EXPECT_EQ(child.status, 0) << child.all;
  EXPECT_EQ(log.count("request to shutdown application", LOGLEVEL_Info), 1u);
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

TEST(ApiEndpointTest, OnlyLoopbackIpcAndInprocCountAsThisComputer) {
  const std::pair<const char*, bool> cases[] = {
      {"tcp://127.0.0.1:54544", true}, {"tcp://127.1.2.3:1", true},   {"tcp://localhost:54544", true},
      {"tcp://[::1]:54544", true},     {"ipc:///tmp/api", true},       {"inproc://api", true},
      {"tcp://*:54544", false},        {"tcp://0.0.0.0:54544", false}, {"tcp://192.168.1.5:54544", false},
      {"tcp://127example.org:1", false}, {"", false},
  };
  for (const auto& [endpoint, local] : cases) EXPECT_EQ(zmq_endpoint_is_local(text_t(endpoint)), local) << endpoint;
}

}  // namespace
}  // namespace zu::test
