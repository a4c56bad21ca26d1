#pragma once
// A camera server on the test thread over simulated cameras: its own transport
// manager, a client node that sends it requests and records the answers, and a
// pump that moves the clock on and runs loop steps until a condition holds.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "zu/camera/camera_context.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_record.h"
#include "zu/server/camera_server.h"
#include "zu_test.h"

namespace zu::test {

struct answers_t {
  msgnode_t node;
  std::vector<msg_t> got;
};

inline void answers_handler(msgnode_t*, const msg_t* msg, void* userctx) {
  static_cast<answers_t*>(userctx)->got.push_back(*msg);
}

// A node on the test thread that hears a source's events: each event's id and
// the camera key it carries ("" without one).
struct eventlog_t {
  msgnode_t node;
  u32 source;
  std::vector<u16> ids;
  std::vector<std::string> keys;

  explicit eventlog_t(u32 from) : source(from) {
    msgnode_init(node);
    EXPECT_TRUE(msgnode_attach(node, handler, this));
    EXPECT_TRUE(msgnode_subscribe(node, source));
  }
  ~eventlog_t() {
    msgnode_unsubscribe(node, source);
    msgnode_detach(node);
    msgnode_free(node);
  }
  eventlog_t(const eventlog_t&) = delete;
  eventlog_t& operator=(const eventlog_t&) = delete;
  size_t count(u16 id) const { return size_t(std::count(ids.begin(), ids.end(), id)); }
  void clear() {
    ids.clear();
    keys.clear();
  }

  static void handler(msgnode_t*, const msg_t* msg, void* userctx) {
    if (msg_type(msg) != MSGTYPE_Event) return;
    eventlog_t& e = *static_cast<eventlog_t*>(userctx);
    string_t key;
    string_init(key);
    msgdata_get_str(msg_data(msg), nullptr, CAMERAFIELD_CameraKey, key);
    e.ids.push_back(msg_id(msg));
    e.keys.push_back(string_to_std(key));
    string_free(key);
  }
};

class ServerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(1700000000000000, 1000000000);
    saved_timings = testtimings_get();
    testtimings_t t = testtimings_default();
    t.focus_first_ms = 20;
    t.focus_ms = 5;
    t.capture_ms = 20;
    t.bytes_per_ms = 1e9;  // transfers take no simulated time
    testtimings_set(t);
    folder = make_temp_dir("server");
    set_download_folder(folder + "/download");
    trmanager_init(m);
    cameraserver_init(server);
    server.manager = &m;
    msgnode_init(node);
    msgnode_init(client.node);
    EXPECT_TRUE(msgnode_attach(client.node, answers_handler, &client));
    msgwriter_init(w);
  }
  void TearDown() override {
    if (server.node) cameraserver_stop(server);
    cameraserver_free(server);
    trmanager_free(m);
    msgnode_detach(client.node);
    msgnode_free(client.node);
    msgnode_free(node);
    msgwriter_free(w);
    testtimings_set(saved_timings);
    clock_override_clear();
    CoreTest::TearDown();
  }

  static void set(const char* key, const std::string& value) { setting_set(key, value); }
  static void set_download_folder(const std::string& path, const char* storage = "") {
    cameracontext_t ctx;
    ASSERT_TRUE(cameracontext_init(ctx));
    cameraoptions_t o;
    cameraoptions_init(o);
    string_set_std(o.download_path, path);
    string_set_const(o.default_storage, storage);
    string_set_std(o.fallback_path, path + "-fallback");
    cameracontext_set_options(ctx, o);
    cameraoptions_free(o);
  }

  // Starts the server with `cameras` simulated cameras and steps until all are
  // tracked.
  void start(int cameras) {
    set("zucamera.num_test_devices", std::to_string(cameras));
    cameraserver_start(server, node);
    EXPECT_TRUE(pump([&] { return hashtable_size(trmanager_devices(m)) == u64(cameras); }));
  }
  // Runs loop steps, 10 ms of clock each, until `done` holds (bounded in real time).
  template <class Pred>
  bool pump(Pred done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      clock_override_advance_us(10000);
      cameraserver_step(server, 1);
    }
    return true;
  }
  size_t answers() const { return client.got.size(); }
  bool pump_answers(size_t n) {
    return pump([&] { return answers() >= n; });
  }

  // Request builders: the message id, then fields added by the caller.
  void begin(u16 id) {
    msgwriter_clear(w);
    msgwriter_lock(w);
    ASSERT_TRUE(msgwriter_push(w, id, MSGDATATYPE_Object));
  }
  void str(u16 field, const std::string& value) { ASSERT_TRUE(msgwriter_add_str(w, field, text_t(value))); }
  void add_u32(u16 field, u32 value) { ASSERT_TRUE(msgwriter_add_u32(w, field, value)); }
  void add_s32(u16 field, s32 value) { ASSERT_TRUE(msgwriter_add_s32(w, field, value)); }
  void add_bool(u16 field, bool value) { ASSERT_TRUE(msgwriter_add_bool(w, field, value)); }
  void keys(u16 field, const std::vector<std::string>& values) {
    stringarray_t a;
    stringarray_init(a);
    for (const std::string& v : values) stringarray_append(a, text_t(v));
    ASSERT_TRUE(msgwriter_add_astr(w, field, a));
    stringarray_free(a);
  }
  msg_t* finish() {
    msg_t* msg = nullptr;
    EXPECT_TRUE(msgwriter_pop(w, &msg));
    msg->msg_type = MSGTYPE_Request;
    return msg;
  }
  void send() {
    EXPECT_TRUE(msgnode_send_request(client.node, node.id, 0, finish()));
    msgwriter_unlock(w);
  }
  // A request with the cameras of `cams` as its selection; the caller adds the
  // other fields and sends it.
  void begin_to(u16 id, const std::string& mode, const std::vector<std::string>& cams = {}) {
    begin(id);
    str(CAMERAFIELD_CameraSelection, mode);
    if (mode == "Single") str(CAMERAFIELD_CameraKey, cams.at(0));
    if (mode == "Multiple") keys(CAMERAFIELD_CameraKeys, cams);
  }
  void send_to(u16 id, const std::string& mode, const std::vector<std::string>& cams = {}) {
    begin_to(id, mode, cams);
    send();
  }
  // Starts `cameras` simulated cameras and connects them all.
  void connect_all(int cameras) {
    start(cameras);
    send_to(GRIDMSG_Connect, "All");
    ASSERT_TRUE(pump_answers(1)) << log.dump();
    ASSERT_TRUE(last_ok()) << log.dump();
    client.got.clear();
  }
  // The keys of the photo objects the manager holds.
  std::vector<std::string> photo_keys() {
    std::vector<std::string> out;
    hashtable_t<trobjectentry_t>& objects = trmanager_objects(m);
    for (u64 b = 0; b < array_size(objects.buckets); ++b) {
      array_t<trobjectentry_t>& bucket = *array_get(objects.buckets, b);
      for (u64 i = 0; i < array_size(bucket); ++i) out.push_back(string_to_std(array_get(bucket, i)->key));
    }
    return out;
  }
  static int files_in(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file()) n++;
    return n;
  }
  static std::string key(int i) { return "Nikon|D5300|TEST_" + std::to_string(i % 6) + "_" + std::to_string(i); }
  trdevice_t device(int i) {
    trdevice_t d;
    trdevice_init(d);
    EXPECT_TRUE(trmanager_find_device(m, text_t(key(i)), d)) << key(i);
    return d;
  }
  bool last_ok() const { return !client.got.empty() && !msg_is_nack(&client.got.back()); }

  testtimings_t saved_timings{};
  std::string folder;
  trmanager_t m{};
  cameraserver_t server{};
  msgnode_t node{};
  answers_t client;
  msgwriter_t w{};
};

}  // namespace zu::test
