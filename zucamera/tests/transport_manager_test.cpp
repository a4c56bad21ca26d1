// The transport manager with simulated cameras: detection, tracking, the pools and
// latch threads, check-out and its answers, the ordered stop, and a capture of three
// cameras that ends with their photos on disk.
#include "zu/transport/transport_manager.h"

#include <cstdio>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulated_download.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_clock.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_image.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_names.h"
#include "zu/mtp/mtp_object.h"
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
  std::atomic<int> waiting{0};  // downloads that reached the gate
  std::atomic<int> downloads{0};
  std::atomic<int> captures{0};
  std::string folder;
  std::vector<photosave_t> saves;
  // Instead of a download: ask the camera again and again until it stops answering.
  bool ask_until_refused = false;
  std::atomic<bool> asking{false};
  std::atomic<u32> last_answer{0};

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
      waiting++;
      cv.wait(lock, [this] { return gate_open; });
    }
    downloads++;
    if (ask_until_refused) {
      mtpbuffer_t buf;
      mtpbuffer_init(buf);
      u32 rc = 0;
      for (int i = 0; i < 100000000; ++i) {
        rc = mtp.io.read(MTPPROTOCOL_Nikon, MTPOP_GetStorageIDs, nullptr, 0, buf, mtp.io.userctx);
        asking = true;
        if (rc != 0x2001) break;
      }
      last_answer = rc;
      mtpbuffer_free(buf);
      return;
    }
    if (folder.empty()) return;
    photosave_t result = simulated_download_save(mtp, 1, text_t(folder), mtp.camera.serial_number);
    std::lock_guard<std::mutex> lock(m);
    saves.push_back(result);
  }
  void open_gate() {
    std::lock_guard<std::mutex> lock(m);
    gate_open = true;
    cv.notify_all();
  }
};

class TransportManagerTest : public CoreTest {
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
    if (!stopped) trmanager_stop(m);
    trmanager_free(m);
    transportkind_set(TRANSPORTTYPE_Test, previous_kind);
    trmtpops_set(previous_ops);
    WorkerOps::current() = nullptr;
    testtimings_set(saved_timings);
    CoreTest::TearDown();
  }
  void set(const char* key, const std::string& value) { setting_set(key, value); }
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
  // One camera "S0" on port 0, tracked.
  trdevice_t one_camera() {
    use_script_driver();
    script.ids = {{"cam0", "S0", 0}};
    EXPECT_TRUE(trmanager_detect_devices(m));
    return device("S0");
  }
  size_t lost() { return size_t(array_size(m.lost_devices)); }

  testtimings_t saved_timings{};
  WorkerOps worker;
  ScriptDriver script;
  const trmtpops_t* previous_ops = nullptr;
  const transportkind_t* previous_kind = nullptr;
  trmanager_t m{};
  bool stopped = false;
};

// Simulated cameras "S<n>" listed by the script driver on the given ports.
// (Names through snprintf: g++ 12 at -O3 misreads "literal" + std::string as overlapping.)
std::string numbered_name(const char* prefix, size_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%zu", prefix, i);
  return text;
}

void list_cameras(ScriptDriver& script, const std::vector<s32>& ports) {
  script.ids.clear();
  for (size_t i = 0; i < ports.size(); ++i)
    script.ids.push_back({numbered_name("cam", i), numbered_name("S", i), ports[i]});
}



TEST_F(TransportManagerTest, EightSimulatedCamerasAttachWithTheirSerialsAndPorts) {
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

TEST_F(TransportManagerTest, ChangingTheSettingAddsAndDropsCamerasThroughThePollBits) {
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

TEST_F(TransportManagerTest, ASecondIdOfATrackedCameraIsRefused) {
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

TEST_F(TransportManagerTest, AnUnpluggedCameraThatIsCheckedOutWaitsForItsWorker) {
  use_script_driver();
  list_cameras(script, {0});
  ASSERT_TRUE(trmanager_detect_devices(m));
  trdevice_t d = device("S0");
  worker.gate_open = false;
  trmanager_request_download(m, d);
  EXPECT_FALSE(trdevice_is_available(d));

  script.ids.clear();
  trmanager_detect_devices(m);
  EXPECT_TRUE(keys().empty());
  for (int i = 0; i < 3; ++i) trmanager_update(m);
  EXPECT_EQ(lost(), 0u);
  EXPECT_EQ(array_size(m.pending_disconnect), 1u);

  worker.open_gate();
  ASSERT_TRUE(pump([&] { return trdevice_is_available(d); }));
  trmanager_update(m);
  ASSERT_EQ(lost(), 1u);
  EXPECT_EQ(array_get(m.lost_devices, 0)->record, d.record);
  EXPECT_TRUE(transport_is_lost(trdevice_transport(d)));
  trmanager_clear_lost_devices(m);
  trmanager_update(m);
  EXPECT_EQ(lost(), 0u);  // published once
  trdevice_release(d);
}

// The camera thread marks a device lost while its worker is busy with it: the
// worker's very next command is refused, with no broken invariant.
TEST_F(TransportManagerTest, AnUnplugReachesTheWorkerThatHoldsTheCameraAtItsNextCommand) {
  trdevice_t d = one_camera();
  worker.ask_until_refused = true;
  trmanager_request_download(m, d);
  ASSERT_TRUE(pump([&] { return worker.asking.load(); }));
  script.ids.clear();
  trmanager_detect_devices(m);
  ASSERT_TRUE(pump([&] { return trdevice_is_available(d); }));
  EXPECT_EQ(worker.last_answer.load(), 0x2002u);
  EXPECT_EQ(asserts(), 0u) << last_assert();
  trdevice_release(d);
}

// A worker that cannot attach its node ends at once; the check-out gives up
// instead of waiting for it for ever, and the device stays with the camera thread.
TEST_F(TransportManagerTest, ACheckOutToAWorkerThatNeverAttachesGivesUpAndKeepsTheDevice) {
  trdevice_t d = one_camera();
  memory_fail_inject(tag_make("rtr"), 0, 1);  // the worker's message channel
  trmanager_request_download(m, d);
  memory_fail_clear();
  EXPECT_TRUE(trdevice_is_available(d));
  EXPECT_EQ(trpins_count(m.pinned_devices), 0u);
  EXPECT_TRUE(log.contains("transport thread did not attach: zu transport", LOGLEVEL_Error)) << log.dump();
  // The next check-out starts the worker again.
  trmanager_request_download(m, d);
  ASSERT_TRUE(pump([&] { return worker.downloads == 1 && trdevice_is_available(d); }));
  trdevice_release(d);
}

TEST_F(TransportManagerTest, DownloadThreadsArePooledPerPortAndTheSeventeenthPortSharesPoolZero) {
  use_script_driver();
  // Five cameras on port 0, then one on each of ports 1 to 16.
  std::vector<s32> ports = {0, 0, 0, 0, 0};
  for (s32 p = 1; p <= 16; ++p) ports.push_back(p);
  list_cameras(script, ports);
  ASSERT_TRUE(trmanager_detect_devices(m));
  std::vector<std::pair<s32, s32>> got, expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 0}};
  for (s32 p = 1; p <= 15; ++p) expected.push_back({p, 0});
  expected.push_back({0, 1});  // pool 0's cursor after its five
  std::vector<trdevice_t> devices;
  for (size_t i = 0; i < ports.size(); ++i) {
    devices.push_back(device(numbered_name("S", i)));
    trmanager_request_download(m, devices.back());
  }
  ASSERT_TRUE(pump([&] { return worker.downloads == int(ports.size()); }));
  ASSERT_TRUE(pump([&] { return trpins_count(m.pinned_devices) == 0; }));
  for (trdevice_t& d : devices) {
    s32 pool = -1, index = -1;
    EXPECT_TRUE(trdevice_download_thread(d, pool, index));
    got.push_back({pool, index});
    trdevice_release(d);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(m.num_threadpools, 16);
  EXPECT_EQ(m.threadpools[0].num_threads, 4);
  EXPECT_EQ(m.threadpools[15].port, 15);
  EXPECT_TRUE(log.contains("initialising threadpool[15] for port: 15"));
  EXPECT_FALSE(log.contains("for port: 16"));
}

// Beyond forty cameras the latch threads grow with the rig: the forty-first
// camera waits on its own thread, so its latch fires it while the first still waits.
TEST_F(TransportManagerTest, TheFortyFirstCameraGetsItsOwnLatchThreadAndFiresWithItsLatch) {
  use_script_driver();
  list_cameras(script, std::vector<s32>(41, 0));
  ASSERT_TRUE(trmanager_detect_devices(m));
  std::vector<trdevice_t> devices;
  for (s32 i = 0; i < 41; ++i) {
    devices.push_back(device(numbered_name("S", i)));
    ASSERT_TRUE(trmanager_engage_latch(m, i));
    ASSERT_TRUE(trmanager_request_latch(m, devices.back(), i));
  }
  EXPECT_EQ(m.latchpool.num_threads, 41);
  trmanager_release_latch(m, 40);
  ASSERT_TRUE(pump([&] { return trdevice_is_available(devices[40]); }));
  EXPECT_FALSE(trdevice_is_available(devices[0]));  // its own latch still holds it
  EXPECT_EQ(worker.captures, 1);
  trmanager_release_latch(m, 0);
  ASSERT_TRUE(pump([&] { return trdevice_is_available(devices[0]); }));
  EXPECT_EQ(worker.captures, 2);
  s32 first = -1, last = -1;
  EXPECT_TRUE(trdevice_latch_thread(devices[0], first));
  EXPECT_TRUE(trdevice_latch_thread(devices[40], last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 40);
  trmanager_cancel_all_latches(m);
  ASSERT_TRUE(pump([&] { return trpins_count(m.pinned_devices) == 0; }));
  EXPECT_EQ(worker.captures, 2);  // the called-off ones sent nothing
  for (trdevice_t& d : devices) trdevice_release(d);
}

// A camera unplugged and another plugged in: the new one takes the latch thread
// left idle, not one another camera still holds.
TEST_F(TransportManagerTest, ACameraPluggedInAgainGetsTheIdleLatchThread) {
  use_script_driver();
  list_cameras(script, std::vector<s32>(40, 0));
  ASSERT_TRUE(trmanager_detect_devices(m));
  for (s32 i = 0; i < 40; ++i) {
    trdevice_t d = device(numbered_name("S", size_t(i)));
    ASSERT_TRUE(trmanager_engage_latch(m, i));
    ASSERT_TRUE(trmanager_request_latch(m, d, i));
    trdevice_release(d);
  }
  trmanager_cancel_all_latches(m);
  ASSERT_TRUE(pump([&] { return trpins_count(m.pinned_devices) == 0; }));
  // S5 goes; S40 comes on its place.
  script.ids.erase(script.ids.begin() + 5);
  script.ids.push_back({"cam40", "S40", 0});
  ASSERT_TRUE(trmanager_detect_devices(m));
  trmanager_update(m);
  trdevice_t added = device("S40");
  ASSERT_TRUE(trmanager_engage_latch(m, 0));
  ASSERT_TRUE(trmanager_request_latch(m, added, 0));
  trmanager_cancel_all_latches(m);
  ASSERT_TRUE(pump([&] { return trpins_count(m.pinned_devices) == 0; }));
  s32 thread = -1;
  EXPECT_TRUE(trdevice_latch_thread(added, thread));
  EXPECT_EQ(thread, 5);
  EXPECT_EQ(m.latchpool.num_threads, 40);
  trdevice_release(added);
}

TEST_F(TransportManagerTest, DetectionsFromTheUpdateComeAtMostOnceEveryTwoSeconds) {
  auto detections = [&] { return log.count("detected devices: ", LOGLEVEL_Info); };
  set("zucamera.num_test_devices", "1");
  trmanager_update(m);
  EXPECT_EQ(detections(), 1u);
  set("zucamera.num_test_devices", "2");
  EXPECT_EQ(trmanager_update(m), TRANSPORTPOLL_Arrived);
  advance_ms(1999);
  trmanager_update(m);
  EXPECT_EQ(detections(), 1u);
  EXPECT_EQ(keys().size(), 1u);
  advance_ms(1);
  EXPECT_EQ(trmanager_update(m), 0u);  // the change seen during the wait is served now
  EXPECT_EQ(detections(), 2u);
  EXPECT_EQ(keys().size(), 2u);
  advance_ms(5000);
  trmanager_update(m);
  EXPECT_EQ(detections(), 2u);
}

TEST_F(TransportManagerTest, StopWaitsForQueuedDownloadsAndGivesEveryDeviceBack) {
  use_script_driver();
  list_cameras(script, {0, 0, 0, 0, 0});  // four threads; the fifth request queues behind the first
  ASSERT_TRUE(trmanager_detect_devices(m));
  std::vector<trdevice_t> devices;
  worker.gate_open = false;
  for (int i = 0; i < 5; ++i) {
    devices.push_back(device(numbered_name("S", i)));
    trmanager_request_download(m, devices.back());
  }
  std::thread opener([&] {
    EXPECT_TRUE(wait_until([&] { return worker.waiting >= 4; }));
    worker.open_gate();
  });
  trmanager_stop(m);
  stopped = true;
  opener.join();
  EXPECT_EQ(worker.downloads, 5);
  EXPECT_TRUE(log.contains("waiting for pending downloads to complete: 5"));
  EXPECT_EQ(trpins_count(m.pinned_devices), 0u);
  EXPECT_TRUE(keys().empty());
  for (trdevice_t& d : devices) {
    EXPECT_TRUE(trdevice_is_available(d));
    EXPECT_FALSE(transport_is_open(trdevice_transport(d)));
    trdevice_release(d);
  }
}

TEST_F(TransportManagerTest, AFailedListingKeepsTheDevicesItListedBefore) {
  use_script_driver();
  list_cameras(script, {0, 1});
  ASSERT_TRUE(trmanager_detect_devices(m));
  script.ids.pop_back();
  script.list_ok = false;
  EXPECT_FALSE(trmanager_detect_devices(m));
  EXPECT_EQ(keys().size(), 2u);
  EXPECT_TRUE(array_is_empty(m.pending_disconnect));
  EXPECT_TRUE(log.contains("detected devices: 0 new, 0 stale"));
  // Once the listing works again, what it leaves out is gone.
  script.list_ok = true;
  EXPECT_TRUE(trmanager_detect_devices(m));
  EXPECT_EQ(keys(), (std::vector<std::string>{"Nikon|D5300|S0"}));
  EXPECT_EQ(array_size(m.pending_disconnect), 1u);
}

// The test kind, with opens that fail while the count lasts.
std::atomic<int> g_failing_opens{0};
std::atomic<int> g_opens{0};
const transportkind_t* flaky_kind() {
  static transportkind_t k = [] {
    transportkind_t copy = *testtransport_kind();
    static bool (*real_open)(transport_t&) = copy.open;
    copy.open = [](transport_t& t) {
      g_opens++;
      if (g_failing_opens > 0) {
        g_failing_opens--;
        return false;
      }
      return real_open(t);
    };
    return copy;
  }();
  return &k;
}

TEST_F(TransportManagerTest, ADeviceThatFailedToOpenIsRetriedWithABackOff) {
  transportkind_set(TRANSPORTTYPE_Test, flaky_kind());
  use_script_driver();
  list_cameras(script, {0});
  g_failing_opens = 2;
  g_opens = 0;
  trmanager_detect_devices(m);
  EXPECT_TRUE(keys().empty());
  EXPECT_TRUE(log.contains("failed to open transport: cam0"));
  // Retries at 2 s, then 4 s later; the listing is never asked again.
  struct Step {
    s64 advance_ms;
    int opens;
    size_t tracked;
  } steps[] = {{1999, 1, 0}, {1, 2, 0}, {3999, 2, 0}, {1, 3, 1}, {60000, 3, 1}};
  for (const Step& s : steps) {
    advance_ms(s.advance_ms);
    trmanager_update(m);
    EXPECT_EQ(g_opens, s.opens) << s.advance_ms;
    EXPECT_EQ(keys().size(), s.tracked) << s.advance_ms;
  }
  EXPECT_EQ(script.lists, 1);
}

TEST_F(TransportManagerTest, ThreeCamerasCaptureThroughTheManagerAndLeaveThreePhotoFiles) {
  // A small real JPEG as every camera's photo.
  std::string photos = make_temp_dir("source");
  {
    image_t image;
    image_init(image);
    u32 stride = 0;
    u8* px = nullptr;
    ASSERT_TRUE(image_create(image, 32, 16, PIXELFORMAT_RGB_888, ORIENTATION_None));
    ASSERT_TRUE(image_lock(image, nullptr, stride, px));
    image_unlock(image);
    imagecodec_t codec;
    imagecodec_init(codec);
    buffer_t jpeg;
    buffer_init(jpeg);
    ASSERT_TRUE(imagecodec_encode(codec, CODEC_JPEG, image, jpeg));
    std::ofstream(photos + "/photo.jpg", std::ios::binary)
        .write(static_cast<const char*>(jpeg.data), std::streamsize(jpeg.num_bytes));
    buffer_free(jpeg);
    image_free(image);
  }
  set("zucamera.test_photo_path", photos);
  worker.folder = make_temp_dir("saved");
  testtimings_t t = testtimings_default();
  t.bytes_per_ms = 100.0;  // shortened: a few ms per photo on the held clock
  testtimings_set(t);

  set("zucamera.num_test_devices", "3");
  trmanager_update(m);
  ASSERT_EQ(keys().size(), 3u);
  std::vector<trdevice_t> devices;
  for (s32 i = 0; i < 3; ++i) {
    devices.push_back(device("TEST_" + std::to_string(i) + "_" + std::to_string(i)));
    ASSERT_TRUE(trmanager_engage_latch(m, i));
    ASSERT_TRUE(trmanager_request_latch(m, devices.back(), i));
  }
  trmanager_release_all_latches(m, 0);
  ASSERT_TRUE(pump([&] { return worker.captures == 3 && trpins_count(m.pinned_devices) == 0; }));
  advance_ms(200);  // the simulated capture delay
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  for (trdevice_t& d : devices) {
    // The camera reports its photo, then it goes to its download thread.
    mtpdevice_t& mtp = trdevice_mtp(d);
    EXPECT_EQ(mtp.io.execute(MTPPROTOCOL_Nikon, 0x90C8, nullptr, 0, mtp.io.userctx), 0x2001u);
    ASSERT_EQ(mtp.io.read(MTPPROTOCOL_Nikon, 0x90C7, nullptr, 0, buf, mtp.io.userctx), 0x2001u);
    EXPECT_EQ(mtpbuffer_payload_size(buf), 14u);
    trmanager_request_download(m, d);
  }
  mtpbuffer_free(buf);
  ASSERT_TRUE(pump([&] { return worker.downloads == 3 && trpins_count(m.pinned_devices) == 0; }));
  EXPECT_EQ(worker.saves, (std::vector<photosave_t>{PHOTOSAVE_Saved, PHOTOSAVE_Saved, PHOTOSAVE_Saved}));
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(worker.folder)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
  for (trdevice_t& d : devices) trdevice_release(d);
}

TEST_F(TransportManagerTest, ATrackedObjectTakesItsPackedKeySoTheKeysOwnBlockGoes) {
  // A camera keeps an object for every photo on its card: the table's copy of the
  // key would otherwise hold the key's first block for as long as the photo.
  static const trmtpops_t ops{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              [](const mtpobject_t* o) { return &o->photo.key; }};
  trmtpops_set(&ops);
  trdevice_t d = one_camera();
  mtpobject_t* object = mtpobject_create();
  ASSERT_NE(object, nullptr);
  string_set_uuid(object->photo.key);
  string_set_std(object->photo.original_name, "DSC_0001.JPG");
  trmanager_track_object(m, d, object);
  mtpobject_pack(*object);
  const u32 packed = memory_live_blocks();
  trmanager_retake_object_key(m, object);
  EXPECT_EQ(memory_live_blocks(), packed - 1);
  trobjectentry_t* entry = nullptr;
  ASSERT_TRUE(hashtable_find(m.objects, object->photo.key, entry));
  EXPECT_EQ(entry->key.buffer.mem, object->photo.key.buffer.mem);
  EXPECT_EQ(string_to_std(entry->key), string_to_std(object->photo.key));
  trmanager_untrack_objects(m, d);
  mtpobject_destroy(object);
  trdevice_release(d);
  trmtpops_set(WorkerOps::table());
}

}  // namespace
}  // namespace zu::test
