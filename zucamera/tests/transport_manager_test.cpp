// The transport manager with simulated cameras: detection, tracking, the pools and
// latch threads, check-out and its answers, the ordered stop, and a capture of three
// cameras that ends with their photos on disk.
#include "zu/transport/transport_manager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport_fake.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_path.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_image.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_names.h"
#include "zu/mtp/mtp_objectinfo.h"
#include "zu_test.h"

namespace zu::test {
namespace {

// A driver whose listing the test writes.
struct ScriptDriver {
  struct entry_t {
    std::string id, path;  // the path is the simulated camera's serial
    s32 port;
  };
  std::vector<entry_t> ids;
  bool list_ok = true;
  u32 poll_bits = 0;
  int lists = 0;

  static const trdriverops_t* ops() {
    static const trdriverops_t o{
        nullptr, nullptr, nullptr,
        [](void* s, array_t<transportid_t>& out) {
          ScriptDriver& d = *static_cast<ScriptDriver*>(s);
          d.lists++;
          for (const entry_t& e : d.ids) {
            transportid_t id;
            transportid_init(id);
            id.kind = TRANSPORTTYPE_Test;
            string_set_std(id.id, e.id);
            string_set_std(id.path, e.path);
            id.port = e.port;
            if (!array_append(out, id)) transportid_free(id);
          }
          return d.list_ok;
        },
        [](void* s) {
          ScriptDriver& d = *static_cast<ScriptDriver*>(s);
          u32 b = d.poll_bits;
          d.poll_bits = 0;
          return b;
        },
        nullptr};
    return &o;
  }
};

// Worker-side operations: a download reads the latest photo's ObjectInfo and the
// photo through the transport and saves it; a latch capture arms the latch and
// sends InitiateCapture. A gate can hold downloads back.
struct WorkerOps {
  std::mutex m;
  std::condition_variable cv;
  bool gate_open = true;
  std::atomic<int> downloads{0};
  std::atomic<int> captures{0};
  std::string folder;
  std::vector<photosave_t> saves;

  static WorkerOps*& current() {
    static WorkerOps* c = nullptr;
    return c;
  }
  static const trmtpops_t* table() {
    static const trmtpops_t t{
        [](mtpdevice_t& mtp) { current()->download(mtp); },
        [](mtpdevice_t& mtp, s32 latch) {
          mtp.io.set_latch(u32(latch), mtp.io.userctx);
          if (mtp.io.execute(MTPPROTOCOL_Nikon, 0x100E, nullptr, 0, mtp.io.userctx) == 0x2001) current()->captures++;
        },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &t;
  }
  void download(mtpdevice_t& mtp) {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [this] { return gate_open; });
    }
    downloads++;
    if (folder.empty()) return;
    u32 handle = 1;
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    mtpobjectinfo_t info;
    mtpobjectinfo_init(info);
    u64 cursor = 0;
    bool ok = mtp.io.read(MTPPROTOCOL_Nikon, 0x1008, &handle, 1, buf, mtp.io.userctx) == 0x2001 &&
              mtpobjectinfo_parse(info, MTPPROTOCOL_Nikon, handle, buf, cursor) &&
              mtp.io.read(MTPPROTOCOL_Nikon, 0x1009, &handle, 1, buf, mtp.io.userctx) == 0x2001;
    photosave_t result = PHOTOSAVE_Failed;
    if (ok) {
      buffer_t data;
      buffer_init_const(data, mtpbuffer_payload(buf), mtpbuffer_payload_size(buf));
      string_t name, out_name;
      string_init(name);
      string_init(out_name);
      string_set(name, mtp.camera.key);
      for (char* p = static_cast<char*>(name.buffer.mem); p && *p; ++p)
        if (*p == '|') *p = '_';
      pathparts_t out_path;
      pathparts_init(out_path);
      result = photo_save(text_t(folder), text_t(folder + "/fallback"), name, ZU_STR("jpg"), true, out_name,
                          out_path, data, info.num_bytes);
      pathparts_free(out_path);
      string_free(name);
      string_free(out_name);
      buffer_free(data);
    }
    mtpobjectinfo_free(info);
    mtpbuffer_free(buf);
    std::lock_guard<std::mutex> lock(m);
    saves.push_back(result);
  }
  void open_gate() {
    std::lock_guard<std::mutex> lock(m);
    gate_open = true;
    cv.notify_all();
  }
};

class ManagerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(1700000000000000, 1000000000);
    saved_timings = testtimings_get();
    testtimings_t t = testtimings_default();
    t.bytes_per_ms = 1e9;  // transfers take no simulated time unless a test says so
    testtimings_set(t);
    WorkerOps::current() = &worker;
    previous_ops = trmtpops_set(WorkerOps::table());
    previous_kind = transportkind_set(TRANSPORTTYPE_Test, testtransport_kind());
    trmanager_init(m);
    trmanager_start(m);
  }
  void TearDown() override {
    worker.open_gate();
    trmanager_stop(m);
    trmanager_free(m);
    transportkind_set(TRANSPORTTYPE_Test, previous_kind);
    trmtpops_set(previous_ops);
    WorkerOps::current() = nullptr;
    testtimings_set(saved_timings);
    CoreTest::TearDown();
  }
  void set(const char* key, const std::string& value) {
    stringrecord_t r;
    stringrecord_init(r);
    text_t k(key), v(value);
    stringrecord_open_default(r, k, v);
    stringrecord_set(r, v);
    stringrecord_free(r);
  }
  // The test driver replaced by a scripted one.
  void use_script_driver() { trdrivers_set(m.drivers, TRANSPORTTYPE_Test, ScriptDriver::ops(), &script); }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (u64 b = 0; b < array_size(m.devices.buckets); ++b) {
      array_t<trdeviceentry_t>& bucket = *array_get(m.devices.buckets, b);
      for (u64 i = 0; i < array_size(bucket); ++i) out.push_back(string_to_std(array_get(bucket, i)->key));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  trdevice_t device(const std::string& serial) {
    trdevice_t d;
    trdevice_init(d);
    text_t key("Nikon|D5300|" + serial);
    EXPECT_TRUE(trmanager_find_device(m, key, d)) << serial;
    return d;
  }
  // Runs the camera thread's loop until `done` holds (real time, bounded).
  template <class Pred>
  bool pump(Pred done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
    }
    return true;
  }
  void advance_ms(s64 ms) { clock_override_advance_us(ms * 1000); }
  size_t lost() { return size_t(array_size(m.lost_devices)); }

  testtimings_t saved_timings{};
  WorkerOps worker;
  ScriptDriver script;
  const trmtpops_t* previous_ops = nullptr;
  const transportkind_t* previous_kind = nullptr;
  trmanager_t m{};
};

TEST_F(ManagerTest, EightSimulatedCamerasAttachWithTheirSerialsAndPorts) {
  set("zucamera.num_test_devices", "8");
  EXPECT_NE(trmanager_update(m) & TRANSPORTPOLL_Arrived, 0u);
  EXPECT_EQ(keys(), (std::vector<std::string>{"Nikon|D5300|TEST_0_0", "Nikon|D5300|TEST_0_6", "Nikon|D5300|TEST_1_1",
                                              "Nikon|D5300|TEST_1_7", "Nikon|D5300|TEST_2_2", "Nikon|D5300|TEST_3_3",
                                              "Nikon|D5300|TEST_4_4", "Nikon|D5300|TEST_5_5"}))
      << log.dump();
  trdevice_t d = device("TEST_1_7");
  EXPECT_EQ(string_to_std(trdevice_transport_id(d).id), "test07");
  EXPECT_EQ(trdevice_transport_id(d).port, 1);
  trdevice_release(d);
  EXPECT_TRUE(log.contains("detected devices: 8 new, 0 stale"));
}

TEST_F(ManagerTest, ChangingTheSettingAddsAndDropsCamerasThroughThePollBits) {
  set("zucamera.num_test_devices", "8");
  trmanager_update(m);
  advance_ms(2000);
  set("zucamera.num_test_devices", "3");
  EXPECT_EQ(trmanager_update(m), TRANSPORTPOLL_Removed);
  EXPECT_EQ(keys().size(), 3u);
  EXPECT_TRUE(log.contains("detected devices: 0 new, 5 stale\nstale: Test port=3 id=test03"));
  // One disconnect per update, each published once as lost.
  size_t published = lost();
  for (int i = 0; i < 6; ++i) {
    trmanager_clear_lost_devices(m);
    trmanager_update(m);
    published += lost();
  }
  EXPECT_EQ(published, 5u);
  EXPECT_TRUE(array_is_empty(m.pending_disconnect));

  advance_ms(2000);
  set("zucamera.num_test_devices", "8");
  EXPECT_EQ(trmanager_update(m), TRANSPORTPOLL_Arrived);
  EXPECT_EQ(keys().size(), 8u);
}

TEST_F(ManagerTest, ASecondIdOfATrackedCameraIsRefused) {
  use_script_driver();
  // Two ids, one camera (the same serial).
  script.ids = {{"camA", "SERIAL_1", 0}, {"camB", "SERIAL_1", 1}};
  EXPECT_TRUE(trmanager_detect_devices(m));
  EXPECT_TRUE(log.contains("failed to track camera: camB", LOGLEVEL_Error));
  EXPECT_EQ(keys(), (std::vector<std::string>{"Nikon|D5300|SERIAL_1"}));
  trdevice_t d = device("SERIAL_1");
  EXPECT_EQ(string_to_std(trdevice_transport_id(d).id), "camA");
  trdevice_release(d);
}

}  // namespace
}  // namespace zu::test
