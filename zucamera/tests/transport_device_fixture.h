#pragma once
// A transport device on the scripted transport kind, with the PTP operations and
// the owner it talks to replaced by recorders.
#include <atomic>
#include <string>
#include <vector>

#include "transport_fake.h"
#include "zu/core/core_clock.h"
#include "zu/transport/transport_device.h"
#include "zu_test.h"

namespace zu::test {

// A photo as the recorders see one (stands in for the PTP layer's object).
struct fakeobject_t {
  string_t key;
  bool saved;
};

inline mtpobject_t* as_mtp(fakeobject_t& o) { return reinterpret_cast<mtpobject_t*>(&o); }
inline fakeobject_t& as_fake(const mtpobject_t* o) {
  return *reinterpret_cast<fakeobject_t*>(const_cast<mtpobject_t*>(o));
}

// What the device did through the PTP operations, in order.
struct FakeOps {
  std::vector<std::string> journal;
  bool shutter_ok = true;
  bool needs_download = false;
  bool clean_ok = true;
  std::atomic<int> downloads{0};
  std::atomic<int> captures{0};
  std::atomic<bool> ran_while_available{false};
  trdevice_t* device = nullptr;  // to see availability from the worker

  static FakeOps*& current() {
    static FakeOps* c = nullptr;
    return c;
  }
  static const trmtpops_t* table() {
    static const trmtpops_t t{
        [](mtpdevice_t& mtp) {
          mtpdevice_check_thread(mtp);
          if (current()->device && current()->device->record->is_available) current()->ran_while_available = true;
          current()->downloads++;
        },
        [](mtpdevice_t& mtp, s32 latch) {
          // As a latch capture does: arm the latch, then send the capture command.
          mtp.io.set_latch(u32(latch), mtp.io.userctx);
          if (mtpdevice_execute(mtp, MTPOP_InitiateCapture, nullptr, 0)) current()->captures++;
        },
        [](mtpdevice_t& mtp, mtpobject_t* o, u32 task) {
          current()->journal.push_back("download " + std::to_string(task));
          return mtp.is_connected && !as_fake(o).saved;  // the PTP layer refuses without a session
        },
        [](mtpdevice_t&) { return current()->needs_download; },
        [](mtpdevice_t&) {
          current()->journal.push_back("clean");
          return current()->clean_ok;
        },
        [](mtpdevice_t& mtp, u32 state) {
          current()->journal.push_back("shutter " + std::to_string(state) + (mtp.is_connected ? "" : " unconnected"));
          return current()->shutter_ok;
        },
        [](const mtpobject_t* o) { return as_fake(o).saved; },
        [](const mtpobject_t* o) { return static_cast<const string_t*>(&as_fake(o).key); },
    };
    return &t;
  }
};

class TransportDeviceFixture : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(1700000000000000, 1000000000);
    FakeOps::current() = &ops;
    previous_ops = trmtpops_set(FakeOps::table());
    trlatches_init(latches);
    host = trdevicehost_t{this, &latches, on_track, on_request_download, on_request_latch};
    fake_standard_camera(script);
    FakeKind::scripts()["cam1"] = &script;
    trdevice_init(device);
  }
  void TearDown() override {
    if (trdevice_is_valid(device)) {
      if (!trdevice_is_available(device)) trdevice_set_available(device, true);
      trdevice_close(device);
      trdevice_flush(device);
      trdevice_release(device);
    }
    trlatches_stop(latches);
    trlatches_free(latches);
    trmtpops_set(previous_ops);
    FakeOps::current() = nullptr;
    CoreTest::TearDown();
  }
  // Opened and connected, its updates published.
  void open_connected(const std::string& text = "cam1") {
    fake_id_t id(text);
    ASSERT_TRUE(trdevice_open(device, id.id, host)) << log.dump();
    ASSERT_TRUE(mtpdevice_connect(trdevice_mtp(device)));
    publish();
    script.camera.clear_calls();
  }
  // One publish of the camera server: poll, read the task lists, end the poll.
  u32 publish() {
    u32 flags = trdevice_poll(device);
    completed = to_vector(trdevice_completed_tasks(device));
    failed = to_vector(trdevice_failed_tasks(device));
    trdevice_end_poll(device);
    return flags;
  }
  static std::vector<u32> to_vector(const array_t<u32>& a) { return std::vector<u32>(array_cbegin(a), array_cend(a)); }

  static void on_track(void* ctx, trdevice_t&, mtpobject_t* o) {
    static_cast<TransportDeviceFixture*>(ctx)->tracked.push_back(string_to_std(as_fake(o).key));
  }
  static void on_request_download(void* ctx, trdevice_t&) { static_cast<TransportDeviceFixture*>(ctx)->download_requests++; }
  static bool on_request_latch(void* ctx, trdevice_t&, s32 latch) {
    static_cast<TransportDeviceFixture*>(ctx)->latch_requests.push_back(latch);
    return true;
  }

  FakeKindScope scope;
  FakeScript script;
  FakeOps ops;
  const trmtpops_t* previous_ops = nullptr;
  trlatches_t latches;
  trdevicehost_t host{};
  trdevice_t device;
  std::vector<u32> completed, failed;
  std::vector<std::string> tracked;
  int download_requests = 0;
  std::vector<s32> latch_requests;
};

}  // namespace zu::test
