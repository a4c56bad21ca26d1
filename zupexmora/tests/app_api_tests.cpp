// The API hub with a script worker's node as its client: requests sent as
// APICommand messages, replies and events read back as their JSON texts.
#include "api_support.h"
#include "zu/app/app_api.h"
#include "zu/app/app_settings.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_record.h"

namespace zu::test {
namespace {

struct script_t {
  msgnode_t node;
  std::vector<std::string> replies;  // JSON texts, or "nack"
  std::vector<std::string> events;
};

// Files replies and events apart. A nack and a reply without JSON text both become "nack", so a
// test can tell a refused message from a proper reply whose "msg_result" is false.
void script_handler(msgnode_t*, const msg_t* msg, void* userctx) {
  script_t* s = static_cast<script_t*>(userctx);
  string_t json;
  string_init(json);
  // The data pointer is tested before the field is read, so a message without data simply counts
  // as having no text.
  const bool has_text = msg_data(msg) && msgdata_get_str(msg_data(msg), nullptr, APPFIELD_JSONContent, json);
  if (msg_type(msg) == MSGTYPE_Reply) s->replies.push_back(msg_is_nack(msg) || !has_text ? "nack" : string_to_std(json));
  // An event with another id or without text is dropped, so the size of `events` counts API events
  // alone.
  if (msg_type(msg) == MSGTYPE_Event && msg_id(msg) == APPMSG_APIEvent && has_text)
    s->events.push_back(string_to_std(json));
}

// Reads the stored value through a record of its own, with "unset" as the default that shows a key
// nobody has given a value. The text is copied out before the record is freed.
std::string config_value(const char* key) {
  stringrecord_t r;
  stringrecord_init(r);
  stringrecord_open_default(r, text_t(key), ZU_STR("unset"));
  const std::string value = string_to_std(stringrecord_get(r));
  stringrecord_free(r);
  return value;
}

// Adds a client node and one message writer to the grid and hub that ApiTest opens. The handler
// writes into `script` through its user pointer, so that member has to live as long as the node is
// attached.
class ApiHubTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    msgnode_init(script.node);
    EXPECT_TRUE(msgnode_attach(script.node, script_handler, &script));
    msgwriter_init(w);
  }
  void TearDown() override {
    // The client node goes before the base class closes the hub and the grid, the reverse of the
    // order in SetUp.
    msgnode_detach(script.node);
    msgnode_free(script.node);
    msgwriter_free(w);
    ApiTest::TearDown();
  }
  // Sends one JSON text as the script worker does and runs the queues.
  void send(const std::string& json, u16 id = APPMSG_APICommand) {
    // The lock is kept from the push until the send has returned, because `msg` is a pointer
    // handed out by the writer.
    msgwriter_lock(w);
    msgwriter_push(w, id, MSGDATATYPE_Object);
    msgwriter_add_str(w, APPFIELD_JSONContent, text_t(json));
    msg_t* msg = nullptr;
    msgwriter_pop(w, &msg);
    // This checks only that the message could be sent. Texts the hub refuses pass here too, and
    // their refusal shows up as a reply.
    EXPECT_TRUE(msgnode_send_request(script.node, hub().node.id, 0, msg));
    msgwriter_unlock(w);
    settle();
  }
  // Ten rounds leave room for a chain of messages: client to hub, on to the camera server, and the
  // answers back. It does not call `appapi_update`, so the timeout tests must do that themselves
  // before a deadline takes effect.
  void settle() {
    for (int i = 0; i < 10; ++i) msgchannel_dispatch(0, TIMEUNIT_Zero);
  }
  const std::string& last() {
    // The static text gives the reference something to point at when no reply has come, and it
    // makes a failed check readable. Otherwise the reference points into `replies` and holds only
    // until the next reply is added.
    static const std::string none = "(no reply)";
    return script.replies.empty() ? none : script.replies.back();
  }
  // A plain substring search, so spacing counts. Patterns for numbers end in a comma where a
  // longer number could match: "77," does not accept 770.
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  script_t script;
  msgwriter_t w{};
};

// The cases are a permitted key with its value, a permitted key whose request has no
// "ConfigValue", and a key clients may not set. Each refusal must also leave the stored value
// alone, which is why the record is read back after every request.
TEST_F(ApiHubTest, SetConfigSetsOnlyTheKeysClientsMaySetAndNeedsAValue) {
  struct setcase_t {
    std::string json;
    bool result;
    const char* key;
    std::string value;  // after the request
  } cases[] = {
      {R"({"msg_type": "Request", "msg_id": "SetConfig", "msg_seq_num": 4, "msg_user_id": 9,
           "ConfigKey": "zucamera.num_test_devices", "ConfigValue": "3"})",
       true, "zucamera.num_test_devices", "3"},
      {R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zucamera.test_photo_path"})", false,
       "zucamera.test_photo_path", "unset"},
      {R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zu.secret", "ConfigValue": "1"})", false,
       "zu.secret", "unset"},
  };
  for (const setcase_t& c : cases) {
    send(c.json);
    const std::string reply = last();
    EXPECT_TRUE(has(reply, "\"msg_id\": \"SetConfig\"")) << reply;
    EXPECT_TRUE(has(reply, c.result ? "\"msg_result\": true" : "\"msg_result\": false")) << c.json << "\n" << reply;
    EXPECT_EQ(config_value(c.key), c.value) << c.json;
  }
  // The line break and two spaces in the pattern pin the layout of replies: one field to a line,
  // with the client's numbers in this order.
  EXPECT_TRUE(has(script.replies[0], "\"msg_seq_num\": 4,\n  \"msg_user_id\": 9,")) << script.replies[0];
  EXPECT_EQ(log.count("set config[zucamera.num_test_devices]: 3", LOGLEVEL_Info), 1u);
  EXPECT_EQ(log.count("refused config[zu.secret]", LOGLEVEL_Warning), 1u);
  EXPECT_TRUE(server.requests.empty());  // answered by the hub alone
}

TEST_F(ApiHubTest, ForwardedRepliesCarryTheClientsNumbersNotTheGrids) {
  send(R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 77, "msg_user_id": 4242,
           "CameraSelection": "All"})");
  // The request arrives once and as the grid's own message id, so the hub has translated the JSON
  // name "Shoot" before forwarding it.
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(msg_id(&server.requests[0]), GRIDMSG_Shoot);
  EXPECT_TRUE(has(last(), "\"msg_id\": \"Shoot\"")) << last();
  EXPECT_TRUE(has(last(), "\"msg_seq_num\": 77,")) << last();
  EXPECT_TRUE(has(last(), "\"msg_user_id\": 4242,")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": true")) << last();

  // The camera server's nack must not reach the client as a nack: it gets a normal reply with its
  // own number 78 and a false result.
  server.mode = STANDIN_Nack;
  // This text is 87 bytes long: 24 up to "msg_id", 19 for that field, 19 for the number and 25 for
  // the rest. The log line below must name that size, so a change to the text changes the count.
  send(R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 78, "CameraSelection": "All"})");
  EXPECT_TRUE(has(last(), "\"msg_seq_num\": 78,")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": false")) << last();
  // One line each way at Info; the whole texts only at Debug.
  EXPECT_EQ(log.count("received API request: Shoot seq 78, 87 bytes", LOGLEVEL_Info), 1u) << log.dump();
  // The pattern stops after the comma, which leaves the rest of the line open.
  EXPECT_EQ(log.count("sending API reply: Shoot seq 78 result false, ", LOGLEVEL_Info), 1u);
  for (const logline_t& line : log.lines())
    EXPECT_TRUE(line.level != LOGLEVEL_Info || line.text.find('\n') == std::string::npos) << line.text;
  // This has to come before Debug is switched on, since the log keeps its lines and the next
  // request writes just this text.
  EXPECT_FALSE(log.contains("received API request:\n"));
  log_set_enabled(LOGLEVEL_Debug, LOGCATEGORY_Script, true);
  send(R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 79, "CameraSelection": "All"})");
  log_set_enabled(LOGLEVEL_Debug, LOGCATEGORY_Script, false);
  EXPECT_EQ(log.count("received API request:\n{\"msg_type\": \"Request\", \"msg_id\": \"Shoot\", \"msg_seq_num\": 79",
                      LOGLEVEL_Debug),
            1u);
  // The Debug entry must hold the very text the client received, so `last()` is still the reply to
  // request 79 here.
  EXPECT_EQ(log.count("sending API reply:\n" + last(), LOGLEVEL_Debug), 1u);
}

// The grid keeps each camera's answer and the hub each camera's text between
// requests: a change made where neither hears of it still shows in the next reply.
TEST_F(ApiHubTest, GetCameraOfAllCamerasShowsEachChangeInTheNextReply) {
  const char* const key = "Canon|EOS R5|1";
  gridcamera_t* cam = grid_find_camera(grid, text_t(key), true);
  ASSERT_NE(cam, nullptr);
  cam->camera.status = CAMERASTATUS_Ready;
  gridnode_add_camera(grid.local_node, cam);
  // The camera is announced once, with its first state. The renames below are not announced, so
  // the reply has to notice them by itself.
  grid_camera_changed(grid, cam, CAMERAUPDATEFLAG_All, 0, 0, false);
  // The camera's own thread holds the same metadata record.
  camerametadatarecord_t other;
  camerametadatarecord_init(other);
  ASSERT_TRUE(camerametadatarecord_open(other, text_t(key)));
  const struct {
    const char* name;
    const char* json;
  } rows[] = {{"First", "\"First\""}, {"Se\"cond", "\"Se\\\"cond\""}, {"Th\x01ird \xC3\xA9", "\"Th\\u0001ird \xC3\xA9\""}};
  int seq = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The name is written through the second record, not through `cam`. A reply built from a text
    // kept since the last request would still show the old name.
    ASSERT_TRUE(camerametadatarecord_set_name(other, text_t(r.name)));
    // The second request finds nothing changed, so it checks that a repeated answer keeps the name
    // and still carries the new sequence number.
    for (int again = 0; again < 2; ++again) {
      send(R"({"msg_type": "Request", "msg_id": "GetCamera", "CameraSelection": "All", "msg_seq_num": )" +
           std::to_string(++seq) + "}");
      EXPECT_TRUE(has(last(), "\"msg_seq_num\": " + std::to_string(seq) + ",")) << last();
      EXPECT_TRUE(has(last(), std::string("\"CameraName\": ") + r.json + ",")) << last();
    }
  }
  camerametadatarecord_close(other);
}

TEST_F(ApiHubTest, ALongExchangeLogsAShortLineAtInfoAndItsBodyOnlyAtDebug) {
  std::string body = R"({"msg_type": "Request", "msg_id": "SetConfig", "msg_seq_num": 5, "ConfigKey": "zu.x", "ConfigValue": ")";
  // Each euro sign takes three bytes in UTF-8, so the value is 12000 bytes long and the whole text
  // 12104.
  for (int i = 0; i < 4000; ++i) body += "\u20ac";
  body += "\"}";
  send(body);
  std::vector<std::string> info;
  for (const logline_t& l : log.lines())
    if (l.level == LOGLEVEL_Info && (l.text.find("API request") != std::string::npos ||
                                     l.text.find("API reply") != std::string::npos))
      info.push_back(l.text);
  // One line for the request and one for the reply; other Info lines, such as those about
  // settings, do not match the filter.
  ASSERT_EQ(info.size(), 2u) << log.dump();
  EXPECT_EQ(info[0], "received API request: SetConfig seq 5, " + std::to_string(body.size()) + " bytes");
  // With the log's time, category and thread in front, each line stays within 200 bytes.
  for (const std::string& line : info) EXPECT_LE(line.size(), 150u) << line;
  // While Debug is off, no part of the value may reach the log at any level.
  EXPECT_FALSE(log.contains("\u20ac"));
  log_set_enabled(LOGLEVEL_Debug, LOGCATEGORY_Script, true);
  send(body);
  log_set_enabled(LOGLEVEL_Debug, LOGCATEGORY_Script, false);
  // Its first kilobyte, cut before the euro sign that would straddle it, then its size.
  const size_t shown = 1024 - (1024 - body.find("\u20ac")) % 3;
  EXPECT_EQ(log.count("received API request:\n" + body.substr(0, shown) + "\u2026 (" + std::to_string(body.size()) +
                          " bytes, first " + std::to_string(shown) + " shown)",
                      LOGLEVEL_Debug),
            1u)
      << log.dump().substr(0, 4096);
}

// A ping with a timestamp gets the same number back. One without it still gets a JSON reply
// carrying its sequence number, with a false result, and not a nack.
TEST_F(ApiHubTest, ANetworkPingFromAClientIsAnsweredWithItsTimestamp) {
  send(R"({"msg_type": "Request", "msg_id": "NetworkPing", "msg_seq_num": 5, "NetworkTimestamp": 1234})");
  EXPECT_TRUE(has(last(), "\"msg_id\": \"NetworkPing\"")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": true")) << last();
  EXPECT_TRUE(has(last(), "\"NetworkTimestamp\": 1234")) << last();
  EXPECT_FALSE(log.contains("answers no request"));
  // With no other node linked the answer is the grid's own; only a ping without
  // its timestamp is refused.
  send(R"({"msg_type": "Request", "msg_id": "NetworkPing", "msg_seq_num": 6})");
  EXPECT_TRUE(has(last(), "\"msg_seq_num\": 6,")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": false")) << last();
}

TEST_F(ApiHubTest, OnlyTypedApplicationRequestsStayInTheHub) {
  // An Event is forwarded as a request all the same.
  send(R"({"msg_type": "Event", "msg_id": "Shoot", "CameraSelection": "All"})");
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(has(last(), "\"msg_result\": true")) << last();
  // Without "msg_type" a SetConfig is the grid's, which refuses it.
  send(R"({"msg_id": "SetConfig", "ConfigKey": "zucamera.num_test_devices", "ConfigValue": "5"})");
  EXPECT_TRUE(has(last(), "\"msg_id\": \"SetConfig\"")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": false")) << last();
  // The stored value is checked as well as the reply, since a refusal that had already written the
  // 5 would look the same to the client.
  EXPECT_EQ(config_value("zucamera.num_test_devices"), "unset");
  // A name of no message is refused here with the same answer.
  send(R"({"msg_type": "Request", "msg_id": "Shot", "msg_seq_num": 3})");
  EXPECT_TRUE(has(last(), "\"msg_seq_num\": 3,")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": false")) << last();
  // The count is still the one from the Shoot, so neither the untyped SetConfig nor the unknown
  // name reached the camera server. Three requests with three replies also means that none was
  // answered twice.
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(script.replies.size(), 3u);
}

TEST_F(ApiHubTest, TextsThatAreNoRequestGetANack) {
  // In turn: an object cut off after a key, an unclosed array, an empty text, and complete JSON
  // whose nested object names an unknown field.
  const char* texts[] = {"{\"msg_type\": \"Request\", \"msg_id\": ", "[1, 2", "",
                         R"({"msg_id": "Shoot", "ConfigKey": {"NoSuchField": 1}})"};
  for (const char* t : texts) EXPECT_FALSE(appapi_handle_json(hub(), text_t(t), nullptr, false, false)) << t;
  // Counted before the two sends below, so the four errors belong to the direct calls, one for
  // each text.
  EXPECT_EQ(log.count("received invalid API request:\n", LOGLEVEL_Error), 4u);
  send(R"({"msg_type": "Request", "msg_id": "Shoot"})", APPMSG_APIEvent);  // not an APICommand
  send("{ nope");
  // The direct calls name no message to answer, so only the two sent through the client's node
  // give a nack.
  EXPECT_EQ(script.replies, (std::vector<std::string>{"nack", "nack"}));
  EXPECT_TRUE(array_is_empty(hub().pending.tasks));
}

TEST_F(ApiHubTest, ClosingWithRequestsPendingAnswersEachAsFailed) {
  server.mode = STANDIN_Hold;
  send(R"({"msg_type": "Request", "msg_id": "Connect", "msg_seq_num": 1, "CameraSelection": "All"})");
  send(R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 2, "CameraSelection": "All"})");
  EXPECT_TRUE(script.replies.empty());
  appapi_close(hub(), grid);
  // Closing sends the failure replies, but they reach `script_handler` only when the channel is
  // dispatched.
  settle();
  ASSERT_EQ(script.replies.size(), 2u);
  // The replies come in the order of the requests, each with its own name and number.
  EXPECT_TRUE(has(script.replies[0], "\"msg_id\": \"Connect\",\n  \"msg_seq_num\": 1,")) << script.replies[0];
  EXPECT_TRUE(has(script.replies[1], "\"msg_id\": \"Shoot\",\n  \"msg_seq_num\": 2,")) << script.replies[1];
  for (const std::string& r : script.replies) EXPECT_TRUE(has(r, "\"msg_result\": false")) << r;
  EXPECT_EQ(log.count("discarding 2 API requests", LOGLEVEL_Warning), 1u);
  EXPECT_EQ(grid.relay_node, nullptr);
  release();  // the grid's answers now find no hub
  settle();
  appapi_open(hub(), grid);  // the fixture closes it again
}

TEST_F(ApiHubTest, AForwardedRequestWhoseReplyNeverComesFailsAtItsDeadline) {
  // The clock is fixed before the request is sent, so its waiting time is measured on the
  // overridden clock from the start.
  clock_override_set(s64(1700000000) * 1000000, 1000000000ull);
  // The timeout is itself set by a request, and its reply is the first in the list. That is why
  // one reply is expected before the deadline and two after it.
  send(R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zupexmora.api_timeout", "ConfigValue": "5"})");
  server.mode = STANDIN_Hold;
  send(R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 8, "CameraSelection": "All"})");
  // 4.9 seconds is just short of the 5 second limit, and the later 0.2 brings it to 5.1. The two
  // steps check both sides of the deadline.
  clock_override_advance_us(4900000);
  appapi_update(hub());
  settle();
  EXPECT_EQ(script.replies.size(), 1u);
  clock_override_advance_us(200000);
  appapi_update(hub());
  settle();
  ASSERT_EQ(script.replies.size(), 2u);
  EXPECT_TRUE(has(last(), "\"msg_seq_num\": 8,")) << last();
  EXPECT_TRUE(has(last(), "\"msg_result\": false")) << last();
  EXPECT_EQ(log.count("API request Shoot got no reply in 5 seconds", LOGLEVEL_Warning), 1u);
  // The grid's answer after all is dropped, not matched to another request.
  release();
  settle();
  EXPECT_EQ(script.replies.size(), 2u);
  EXPECT_EQ(log.count("dropped late API reply: Shoot", LOGLEVEL_Warning), 1u);
  EXPECT_TRUE(array_is_empty(hub().pending.tasks));
  clock_override_clear();
}

// The README names the keys as settings the environment sets; a key only SetConfig
// reached (the API timeout) was silently ignored when given as a variable.
TEST_F(ApiHubTest, EverySettingClientsMaySetAlsoComesFromTheEnvironment) {
  const char* keys[] = {"zu.resource_cache",        "zucamera.cache_images",    "zucamera.num_test_devices",
                        "zucamera.test_photo_path", "zuimage.max_texture_size", "zupexmora.api_timeout",
                        "zupexmora.texture_agelimit", "zupexmora.texture_loadlimit"};
  string_t name;
  string_init(name);
  for (const char* key : keys) {
    EXPECT_TRUE(appapi_config_is_settable(text_t(key))) << key;
    // The variable's name is derived from the key: "zupexmora.api_timeout" becomes
    // ZUPEXMORA_API_TIMEOUT, as used further down.
    appsettings_variable(name, text_t(key));
    setenv(string_cstr(name), "7", 1);
    EXPECT_EQ(appsettings_from_environment(), 1u) << key;
    // Removed before the next round, or the count of settings taken from the environment would no
    // longer be 1. The value read below remains because it has been stored under the key.
    unsetenv(string_cstr(name));
    EXPECT_EQ(config_value(key), "7") << key;
    EXPECT_TRUE(log.contains(std::string("setting ") + key + " from the environment: 7")) << key;
  }
  string_free(name);
  EXPECT_FALSE(appsettings_is_known(text_t("zu.secret")));
  EXPECT_FALSE(appapi_config_is_settable(text_t("zu.secret")));

  // The hub takes the timeout from the variable.
  setenv("ZUPEXMORA_API_TIMEOUT", "3", 1);
  appsettings_from_environment();
  unsetenv("ZUPEXMORA_API_TIMEOUT");
  clock_override_set(s64(1700000000) * 1000000, 1000000000ull);
  server.mode = STANDIN_Hold;
  send(R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 8, "CameraSelection": "All"})");
  // 3.1 seconds is past the limit of 3 but well short of the earlier 7.
  clock_override_advance_us(3100000);
  appapi_update(hub());
  settle();
  EXPECT_EQ(log.count("API request Shoot got no reply in 3 seconds", LOGLEVEL_Warning), 1u) << log.dump();
  release();
  settle();
  clock_override_clear();
}

TEST_F(ApiHubTest, RelayedEventsReachScriptsAsOneLineOfJson) {
  // Nobody listens yet: nothing is written.
  msgwriter_lock(w);
  msgwriter_push(w, GRIDMSG_CameraUpdated, MSGDATATYPE_Object);
  msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Nikon|D5300|1"));
  msg_t* event = nullptr;
  msgwriter_pop(w, &event);
  // Sending succeeds without a subscriber, so the check that matters is the empty event list after
  // the queues have run.
  EXPECT_TRUE(msgnode_send_event(grid.node_relayevent, event));
  settle();
  EXPECT_TRUE(script.events.empty());
  EXPECT_TRUE(msgnode_subscribe(script.node, hub().node.id));
  msgwriter_unlock(w);
  msgwriter_lock(w);
  msgwriter_push(w, GRIDMSG_CameraUpdated, MSGDATATYPE_Object);
  msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Nikon|D5300|1"));
  msgwriter_pop(w, &event);
  EXPECT_TRUE(msgnode_send_event(grid.node_relayevent, event));
  msgwriter_unlock(w);
  settle();
  ASSERT_EQ(script.events.size(), 1u);
  // Events are written on a single line, unlike replies, which spread over several.
  EXPECT_EQ(script.events[0].find('\n'), std::string::npos);
  EXPECT_TRUE(has(script.events[0], "\"msg_type\": \"Event\", \"msg_id\": \"CameraUpdated\"")) << script.events[0];
  EXPECT_TRUE(has(script.events[0], "\"CameraKey\": \"Nikon|D5300|1\"")) << script.events[0];
  // The byte count equals the size of this one event, so the first one, sent before anybody
  // subscribed, has added nothing to it.
  EXPECT_EQ(hub().gnode->bytes_out, s32(script.events[0].size()));
  msgnode_unsubscribe(script.node, hub().node.id);
}

}  // namespace
}  // namespace zu::test
