// The USB kind end to end on a scripted bus: the part finds the camera, opens
// and closes its session and carries a whole capture, with the camera as strict
// about sessions as a real one.
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "ptp_photo_fixture.h"
#include "usb_fake_camera.h"
#include "zu/transport/transport_manager.h"
#include "zu/transport/transport_usb.h"
#include "zu/transport/transport_usberror.h"

namespace zu::test {
namespace {

constexpr u32 OPEN = 0x1002;
constexpr u32 CLOSE = 0x1003;

class TransportUsbCameraTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    folder = make_temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    before = transportkind_set(TRANSPORTTYPE_USB, transportkind_usb());
    cam.camera.set_deviceinfo(standard_deviceinfo());
    cam.camera.set_property(enum_propdesc(MTPPROP_BatteryLevel, UINT8, 50, {}, 0));
    cam.camera.set_property(enum_propdesc(MTPPROP_FNumber, UINT16, 560, {400, 560, 800}));
    cam.camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32({0x00010001}).bytes());
    cam.camera.answer(MTPOP_SetDevicePropValue);
    bus.devices.push_back(FakeUsbDevice{&cam, "3-1", "", "000123456"});
    trlatches_init(latches);
    transport_init(t, &latches);
    mtpdevice_init(dev);
    transportid_init(id);
    id.kind = TRANSPORTTYPE_USB;
    string_set_std(id.id, "usb:3-1:04a9:3000:000123456");
    cameraoptions_init(options);
    string_set_const(options.filename_expression, "[O]");
    string_set_std(options.download_path, folder + "/photos");
    string_set_std(options.fallback_path, folder + "/fallback");
    cameracontext_t ctx;
    ASSERT_TRUE(cameracontext_init(ctx));
    cameracontext_set_options(ctx, options);
  }
  void TearDown() override {
    transport_close(t);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    transport_free(t);
    transportid_free(id);
    trlatches_stop(latches);
    trlatches_free(latches);
    cameraoptions_free(options);
    transportkind_set(TRANSPORTTYPE_USB, before);
    EXPECT_EQ(bus.acquired.load(), 0);
    CoreTest::TearDown();
  }
  std::string errors() const {
    std::string out;
    for (const logline_t& l : log.lines())
      if (l.level == LOGLEVEL_Error) out += l.text + "\n";
    return out;
  }
  std::vector<u32> operations() const {
    std::vector<u32> ops;
    for (const auto& c : cam.commands) ops.push_back(c.operation);
    return ops;
  }

  FakeUsbBus bus;
  FakeUsbCamera cam;
  trlatches_t latches;
  transport_t t;
  mtpdevice_t dev;
  transportid_t id;
  cameraoptions_t options;
  std::string folder;
  const transportkind_t* before = nullptr;
};

TEST_F(TransportUsbCameraTest, TheSessionOpensBeforeAnythingElseAndClosesBeforeTheInterfaceGoes) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  ASSERT_GE(cam.commands.size(), 2u);
  EXPECT_EQ(cam.commands[0].operation, OPEN);
  EXPECT_EQ(cam.commands[0].transaction_id, 0u);
  EXPECT_EQ(cam.commands[0].params, std::vector<u32>{1});
  EXPECT_EQ(cam.commands[1].operation, MTPOP_GetDeviceInfo);
  EXPECT_EQ(cam.commands[1].transaction_id, 1u);  // the session's first
  EXPECT_TRUE(cam.refused.empty());
  EXPECT_EQ(string_to_std(dev.camera.serial_number), "123456");  // as the camera reports it
  transport_close(t);
  EXPECT_EQ(cam.commands.back().operation, CLOSE);
  EXPECT_FALSE(cam.in_session);
  EXPECT_EQ(bus.released.load(), 1u);
  // Open again: a new session from transaction 0.
  cam.commands.clear();
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  EXPECT_EQ(cam.commands[0].operation, OPEN);
  EXPECT_EQ(cam.commands[0].transaction_id, 0u);
  EXPECT_TRUE(cam.refused.empty());
}

TEST_F(TransportUsbCameraTest, ASessionLeftOpenIsClosedAndOpenedAgain) {
  cam.left_session_open = true;
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  const std::vector<u32> first = {OPEN, CLOSE, OPEN, MTPOP_GetDeviceInfo};
  const std::vector<u32> ops = operations();
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(std::vector<u32>(ops.begin(), ops.begin() + 4), first);
  EXPECT_EQ(cam.commands[2].transaction_id, 0u);
  EXPECT_TRUE(cam.in_session);
  EXPECT_TRUE(log.contains("still had a PTP session open", LOGLEVEL_Warning));
}

// What a crash mid-download leaves on the bulk-in pipe is cleared before the
// session opens, by the least that works: reading it off, clearing the stall,
// the Device Reset request, a USB reset.
TEST_F(TransportUsbCameraTest, LeftoverDataIsClearedBeforeTheSessionOpens) {
  struct row_t {
    const char* name;
    u64 leftover;
    bool halted, endless, refuses_reset;
    const char* line;
    bool device_reset;
    u32 port_resets;
  };
  const row_t rows[] = {
      {"100 KB of a download", 100 * 1024, false, false, false, "102400 bytes (read off)", false, 0},
      {"a halted pipe, then data", 4000, true, false, false, "4000 bytes (after clearing the stall)", false, 0},
      {"data without end", 0, false, true, false, "bytes (after Device Reset)", true, 0},
      {"data without end, no Device Reset", 0, false, true, true, "bytes (after USB reset)", true, 1},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    cam.requests.clear();
    cam.port_resets = 0;
    cam.commands.clear();
    if (r.leftover) cam.queue_leftover(r.leftover);
    cam.in_halted = r.halted;
    cam.endless = r.endless;
    cam.refuses_reset = r.refuses_reset;
    ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
    EXPECT_EQ(cam.commands[0].operation, OPEN);
    EXPECT_TRUE(cam.in_session);
    EXPECT_EQ(log.count(r.line, LOGLEVEL_Warning), 1u)
        << log.dump();
    EXPECT_EQ(std::count(cam.requests.begin(), cam.requests.end(), USBPTP_RequestReset) > 0, r.device_reset);
    EXPECT_EQ(cam.port_resets, r.port_resets);
    EXPECT_EQ(log.count("cleared leftover USB camera data: ", LOGLEVEL_Warning), 1u);
    EXPECT_EQ(errors(), r.refuses_reset ? "failed to reset PTP device: -9 - pipe error (endpoint stalled)\n" : "");
    transport_close(t);
  }
  // A clean pipe: nothing to say, nothing reset.
  log.clear();
  cam.requests.clear();
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  EXPECT_FALSE(log.contains("leftover"));
  EXPECT_TRUE(cam.requests.empty());
}

TEST_F(TransportUsbCameraTest, ACameraWhoseInterfaceCannotBeHadIsNotOpenedAndTheBusIsGivenBack) {
  bus.devices[0].camera = nullptr;  // listed, but its interface cannot be had
  EXPECT_FALSE(transport_open(t, id, dev));
  EXPECT_EQ(bus.opens.load(), 1u);
  EXPECT_EQ(bus.acquired.load(), 0);
}

TEST_F(TransportUsbCameraTest, ALostCameraIsAskedNothingAtTheClose) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  cam.commands.clear();
  transport_set_lost(t);
  transport_close(t);
  EXPECT_TRUE(cam.commands.empty());
  EXPECT_EQ(bus.released.load(), 0u);
  EXPECT_EQ(bus.closes.load(), 1u);
}

TEST_F(TransportUsbCameraTest, OpenCaptureAndDownloadAgainstTheStrictCamera) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  ASSERT_TRUE(mtpdevice_connect(dev)) << log.dump();
  mtpdevice_clear_updates(dev);
  dev.storage = CAMERASTORAGE_Disk;
  cam.camera.answer(MTPOP_InitiateCapture);
  const bytes_t photo = PtpPhotoTest::jpeg_of(64, 48, [](u32 x, u32 y) { return u8(x * 3 + y); });
  ObjectInfoFixture info;
  info.filename = "IMG_0001.JPG";
  info.num_bytes = u32(photo.size());
  info.format = 0x3801;
  cam.camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, info.bytes());
  cam.camera.answer_once(MTPOP_GetObject, FakeCamera::OK, photo);
  cam.camera.answer(MTPOP_DeleteObject);

  mtpdevice_capture(dev, ZU_STR("remote"), 7);
  EXPECT_EQ(cam.camera.count(MTPOP_InitiateCapture), 1u) << log.dump();
  // The camera says so on its event endpoint, the header in one read and the
  // handle in the next, after a read that timed out.
  cam.queue_interrupt({0x10, 0, 0, 0, 0x04, 0x00, 0x02, 0x40}, true);
  cam.queue_interrupt({0, 0, 0, 0, 0x42, 0, 0, 0});
  ASSERT_TRUE(cam.wait_interrupts_taken());
  EXPECT_EQ(transport_poll(t), 0u);
  mtpdevice_poll(dev);
  ASSERT_EQ(array_size(dev.objects), 1u) << log.dump();
  EXPECT_EQ((*array_get(dev.objects, 0))->info.handle, 0x42u);
  for (int i = 0; i < 4 && array_not_empty(dev.pending_downloads); ++i) mtpdevice_download(dev);
  mtpdevice_poll(dev);

  EXPECT_EQ(cam.camera.count(MTPOP_GetObject, 0x42), 1u) << log.dump();
  std::ifstream in(folder + "/photos/IMG_0001.JPG", std::ios::binary);
  ASSERT_TRUE(in.good()) << log.dump();
  EXPECT_EQ(bytes_t(std::istreambuf_iterator<char>(in), {}), photo);
  EXPECT_TRUE(cam.refused.empty()) << cam.refused.size();
  mtpdevice_disconnect(dev);
  transport_close(t);
  EXPECT_EQ(cam.commands.back().operation, CLOSE);
  // Every transaction of the session numbered in turn.
  for (size_t i = 0; i < cam.commands.size(); ++i) EXPECT_EQ(cam.commands[i].transaction_id, u32(i)) << i;
}

// Bytes that differ from one 4 KB block to the next, so a block that went
// missing or twice shows; made by whole blocks, not byte by byte.
bytes_t byte_pattern(size_t size) {
  bytes_t b(size);
  u8 block[4099];
  for (size_t i = 0; i < sizeof(block); ++i) block[i] = u8(i * 7);
  for (size_t at = 0, k = 0; at < size; at += sizeof(block), ++k) {
    block[0] = u8(k);
    block[1] = u8(k >> 8);
    std::memcpy(b.data() + at, block, std::min(sizeof(block), size - at));
  }
  return b;
}

bytes_t file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  bytes_t b(in.good() ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  return b;
}

// Photo-sized downloads over the camera's packets: a short last packet, a
// zero-length one after whole packets, and data phases of many transfers.
TEST_F(TransportUsbCameraTest, PhotosOfAnySizeDownloadByteForByte) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  ASSERT_TRUE(mtpdevice_connect(dev)) << log.dump();
  mtpdevice_clear_updates(dev);
  dev.storage = CAMERASTORAGE_Disk;
  cam.camera.answer(MTPOP_DeleteObject);
  log.clear();
  const size_t sizes[] = {40 * 1024, 512 * 80 - 12, 8u << 20, 30u << 20};
  u32 handle = 0x100;
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const bytes_t photo = byte_pattern(size);
    const std::string name = "IMG_" + std::to_string(++handle) + ".JPG";
    ObjectInfoFixture info;
    info.filename = name;
    info.num_bytes = u32(size);
    info.format = 0x3801;
    cam.camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, info.bytes());
    cam.camera.answer_once(MTPOP_GetObject, FakeCamera::OK, photo);
    cam.queue_event(0x4002, {handle});
    ASSERT_TRUE(cam.wait_interrupts_taken());
    EXPECT_EQ(transport_poll(t), 0u);
    mtpdevice_poll(dev);
    for (int i = 0; i < 4 && array_not_empty(dev.pending_downloads); ++i) mtpdevice_download(dev);
    mtpdevice_poll(dev);
    EXPECT_EQ(cam.camera.count(MTPOP_GetObject, handle), 1u) << log.dump();
    EXPECT_TRUE(file_bytes(folder + "/photos/" + name) == photo) << log.dump();
    EXPECT_EQ(errors(), "");
  }
  EXPECT_TRUE(cam.refused_ids.empty() && cam.refused.empty());
}

// The camera halts its bulk-in pipe a megabyte into a photo: that download
// fails with a logged error, the stall is cleared, and the camera goes on.
TEST_F(TransportUsbCameraTest, AStallMidTransferFailsThatReadAndTheNextOneWorks) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  const bytes_t photo = byte_pattern(3u << 20);
  cam.camera.answer(MTPOP_GetObject, FakeCamera::OK, photo);
  cam.stall_after = 1u << 20;
  const u32 handle = 0x42;
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  EXPECT_EQ(transport_read(0, MTPOP_GetObject, &handle, 1, buf, &t), u32(TRANSPORT_ResponseGeneralError));
  EXPECT_TRUE(log.contains("failed to read PTP data", LOGLEVEL_Error)) << log.dump();
  EXPECT_EQ(cam.stalls, 1u);
  EXPECT_FALSE(transport_has_hung(t));
  EXPECT_EQ(transport_read(0, MTPOP_GetObject, &handle, 1, buf, &t), 0x2001u) << log.dump();
  EXPECT_TRUE(mtpbuffer_bytes(buf) == photo);
  mtpbuffer_free(buf);
  EXPECT_TRUE(cam.refused_ids.empty());
}

// The camera answers a transaction under another id than the command's: that
// answer is refused and logged, not waited past, and the next transaction goes
// on in step, its id the next one.
TEST_F(TransportUsbCameraTest, AnAnswerUnderAnotherTransactionIdFailsOnlyThatCommand) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  cam.camera.answer(MTPOP_InitiateCapture);
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  for (bool read : {false, true}) {
    SCOPED_TRACE(read);
    log.clear();
    cam.wrong_ids = 1;
    u32 rc = read ? transport_read(0, MTPOP_GetStorageIDs, nullptr, 0, buf, &t)
                  : transport_execute(0, MTPOP_InitiateCapture, nullptr, 0, &t);
    EXPECT_EQ(rc, u32(TRANSPORT_ResponseGeneralError));
    EXPECT_NE(errors().find(read ? "unexpected USB container" : "USB response of transaction"), std::string::npos)
        << log.dump();
    EXPECT_FALSE(transport_has_hung(t)) << log.dump();
    EXPECT_EQ(transport_read(0, MTPOP_GetStorageIDs, nullptr, 0, buf, &t), 0x2001u) << log.dump();
  }
  mtpbuffer_free(buf);
  EXPECT_TRUE(cam.refused_ids.empty());
}

// Data-out phases of every shape reach the camera with a header it takes: the
// length of what came, the operation's code and the command's id.
TEST_F(TransportUsbCameraTest, WritesOfAnyLengthCarryTheHeaderTheCameraChecks) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  const u32 prop = MTPPROP_FNumber;
  for (size_t size : {size_t(2), size_t(500), size_t(512), size_t(70000)}) {
    SCOPED_TRACE(size);
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    mtpbuffer_load(buf, byte_pattern(size));
    EXPECT_EQ(transport_write(0, MTPOP_SetDevicePropValue, &prop, 1, buf, &t), 0x2001u) << log.dump();
    mtpbuffer_free(buf);
  }
  EXPECT_EQ(cam.header_faults, 0u);
  EXPECT_TRUE(cam.refused_ids.empty());
}

// A latched write sends its data at once and holds only the end of the data
// phase (its last, short packet) until the latch is released.
TEST_F(TransportUsbCameraTest, ALatchedWriteSendsItsDataAndHoldsOnlyTheEndOfThePhase) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  constexpr s32 latch = 4;
  auto released = [&] {
    std::lock_guard<std::mutex> guard(latches.lock);
    return latches.latches[latch].is_set && latches.latches[latch].value;
  };
  const u32 body = (70000 + 12) / 512 * 512;
  u32 sent = 0;
  std::atomic<bool> body_sent{false};
  bool data_before_release = true, end_after_release = false;
  cam.during_data_out = [&](u32 size, bool ends) {
    if (ends) {
      end_after_release = released();
      return;
    }
    data_before_release = data_before_release && !released();
    sent += size;
    if (sent == body) body_sent = true;
  };
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  mtpbuffer_load(buf, byte_pattern(70000));
  const u32 prop = MTPPROP_FNumber;
  trlatches_engage(latches, latch);
  transport_set_latch(latch, &t);
  u32 rc = 0;
  std::thread writer([&] { rc = transport_write(0, MTPOP_SetDevicePropValue, &prop, 1, buf, &t); });
  const bool body_first = wait_until([&] { return body_sent.load(); });
  trlatches_release(latches, latch);
  writer.join();
  mtpbuffer_free(buf);
  EXPECT_TRUE(body_first);
  EXPECT_TRUE(data_before_release);
  EXPECT_TRUE(end_after_release);
  EXPECT_EQ(rc, 0x2001u) << log.dump();
  EXPECT_EQ(cam.header_faults, 0u);
  EXPECT_EQ(log.count("latch released at", LOGLEVEL_Info), 1u);
}

// Events as the event thread reads them off the interrupt endpoint, in the
// order the camera sent them, each once.
std::vector<std::pair<u32, u32>> take_events(transport_t& t) {
  std::vector<std::pair<u32, u32>> got;
  mtpevent_t e{};
  while (transport_pop_event(e, &t)) got.emplace_back(e.code, e.param);
  return got;
}

TEST_F(TransportUsbCameraTest, EventsFromTheInterruptEndpointReachTheNextPollInOrder) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  const std::vector<std::pair<u32, u32>> sent = {{0x4002, 0x11}, {0xC201, 0x22}, {0x400D, 0}, {0x4002, 0x33}};
  for (const auto& [code, param] : sent) cam.queue_event(code, {param});
  ASSERT_TRUE(cam.wait_interrupts_taken());
  EXPECT_EQ(transport_poll(t), 0u);
  EXPECT_EQ(take_events(t), sent) << log.dump();
  // Taken once: the next poll brings only what came since.
  cam.queue_event(0x4002, {0x44});
  ASSERT_TRUE(cam.wait_interrupts_taken());
  EXPECT_EQ(transport_poll(t), 0u);
  EXPECT_EQ(take_events(t), (std::vector<std::pair<u32, u32>>{{0x4002, 0x44}}));
  // Two photos announced in one read: both reach the poll.
  cam.queue_interrupt(PtpBytes().put32(16).put16(4).put16(0x4002).put32(0).put32(0x55)
                          .put32(16).put16(4).put16(0x4002).put32(0).put32(0x56).bytes());
  ASSERT_TRUE(cam.wait_interrupts_taken());
  EXPECT_EQ(transport_poll(t), 0u);
  EXPECT_EQ(take_events(t), (std::vector<std::pair<u32, u32>>{{0x4002, 0x55}, {0x4002, 0x56}})) << log.dump();
}

// The camera may announce an object while a data phase is under way: the event
// thread has read it by the time the transfer ends, and the next poll has it.
TEST_F(TransportUsbCameraTest, AnEventDuringATransferIsKeptForTheNextPoll) {
  ASSERT_TRUE(transport_open(t, id, dev)) << log.dump();
  bool read_it = false;
  cam.during_read = [&] {
    cam.queue_event(0x4002, {0x12345678});
    read_it = cam.wait_interrupts_taken();
  };
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  EXPECT_EQ(transport_read(0, MTPOP_GetStorageIDs, nullptr, 0, buf, &t), 0x2001u) << log.dump();
  mtpbuffer_free(buf);
  ASSERT_TRUE(read_it);
  EXPECT_EQ(transport_poll(t), 0u);
  EXPECT_EQ(take_events(t), (std::vector<std::pair<u32, u32>>{{0x4002, 0x12345678}})) << log.dump();
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

// Listing and detection on the scripted bus.
class TransportUsbDetectTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    before = transportkind_set(TRANSPORTTYPE_USB, transportkind_usb());
  }
  void TearDown() override {
    transportkind_set(TRANSPORTTYPE_USB, before);
    CoreTest::TearDown();
  }
  // Cameras at "3-1", "3-2", ... with serials "SN1", "SN2", ...
  void attach(size_t n) {
    for (size_t i = cams.size(); i < n; ++i) {
      cams.push_back(std::make_unique<FakeUsbCamera>());
      DeviceInfoFixture info = standard_deviceinfo();
      info.serial_number = "SN" + std::to_string(i + 1);
      cams.back()->camera.set_deviceinfo(info);
      bus.devices.push_back(FakeUsbDevice{cams.back().get(), "3-" + std::to_string(i + 1), "",
                                          "SN" + std::to_string(i + 1)});
    }
  }
  std::vector<std::string> list(void* driver) {
    array_t<transportid_t> ids;
    array_init(ids);
    EXPECT_TRUE(trdriver_usb()->list(driver, ids));
    std::vector<std::string> out;
    for (transportid_t* id = array_begin(ids); id != array_end(ids); ++id) {
      out.push_back(string_to_std(id->id));
      transportid_free(*id);
    }
    array_free(ids);
    return out;
  }

  FakeUsbBus bus;
  std::vector<std::unique_ptr<FakeUsbCamera>> cams;
  const transportkind_t* before = nullptr;
};

TEST_F(TransportUsbDetectTest, ASerialIsReadOncePerAttachedDeviceAndALaterFailedReadChangesNoId) {
  attach(3);
  const trdriverops_t* ops = trdriver_usb();
  void* driver = ops->create();
  ASSERT_TRUE(ops->start(driver));
  const std::vector<std::string> first = list(driver);
  EXPECT_EQ(first, (std::vector<std::string>{"usb:3-1:04a9:3000:SN1", "usb:3-2:04a9:3000:SN2",
                                             "usb:3-3:04a9:3000:SN3"}));
  for (FakeUsbDevice& d : bus.devices) d.serial_fails = true;  // the camera is busy now
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list(driver), first);
  EXPECT_EQ(bus.serial_reads.load(), 3u);
  // Plugged in again (a new instance): read again, and a failed read now shows.
  bus.devices[1].instance = "3-2#2";
  EXPECT_EQ(list(driver)[1], "usb:3-2:04a9:3000:");
  EXPECT_EQ(bus.serial_reads.load(), 4u);
  ops->close(driver);
  ops->destroy(driver);
}

// Every camera costs one serial read, however many there are and however often
// they are listed and opened.
TEST_F(TransportUsbDetectTest, DetectionReadsEachSerialOnceWhateverTheNumberOfCameras) {
  for (size_t n : {10u, 100u}) {
    SCOPED_TRACE(n);
    bus.serial_reads = 0;
    attach(n);
    trmanager_t m;
    trmanager_init(m);
    trmanager_start(m);
    ASSERT_TRUE(trmanager_detect_devices(m));
    EXPECT_EQ(hashtable_size(trmanager_devices(m)), n) << log.dump();
    ASSERT_TRUE(trmanager_detect_devices(m));
    EXPECT_EQ(bus.serial_reads.load(), n);
    EXPECT_EQ(log.count("detected devices: 0 new, 0 stale", LOGLEVEL_Info), 1u);
    trmanager_stop(m);
    trmanager_free(m);
    bus.devices.clear();
    cams.clear();
    usb_forget_absent({});
    log.clear();
  }
}

// One camera stops answering: its reset and reopen (seconds of time-outs on a
// real camera) run on its own download thread while the camera thread goes on
// with the others.
TEST_F(TransportUsbDetectTest, AHungCameraIsResetAndReopenedOnItsWorkerWhileTheOthersGoOn) {
  attach(2);
  trmanager_t m;
  trmanager_init(m);
  trmanager_start(m);
  ASSERT_TRUE(trmanager_detect_devices(m));
  trdevice_t a, b;
  trdevice_init(a);
  trdevice_init(b);
  ASSERT_TRUE(trmanager_find_device(m, text_t("Acme Optical|Acme One|SN1"), a)) << log.dump();
  ASSERT_TRUE(trmanager_find_device(m, text_t("Acme Optical|Acme One|SN2"), b));
  std::mutex gate;
  std::condition_variable opened;
  bool go = false, resetting = false;
  const std::thread::id camera_thread = std::this_thread::get_id();
  cams[0]->during_reset = [&] {
    std::unique_lock<std::mutex> lock(gate);
    resetting = true;
    opened.notify_all();
    // Held until the camera thread has shown it is free (on that thread itself it cannot be).
    if (std::this_thread::get_id() != camera_thread) opened.wait(lock, [&] { return go; });
  };
  cams[0]->hung = true;
  EXPECT_EQ(transport_execute(0, MTPOP_GetStorageIDs, nullptr, 0, &trdevice_transport(a)), 0x2002u);
  ASSERT_TRUE(transport_has_hung(trdevice_transport(a)));
  cams[0]->commands.clear();

  EXPECT_NE(trmanager_update(m) & TRANSPORTPOLL_Broken, 0u);
  EXPECT_FALSE(trdevice_is_available(a));  // with its worker
  {
    std::unique_lock<std::mutex> lock(gate);
    ASSERT_TRUE(opened.wait_for(lock, std::chrono::seconds(20), [&] { return resetting; }));
  }
  // The reset is under way on the worker; the camera thread is free.
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  EXPECT_EQ(transport_read(0, MTPOP_GetDeviceInfo, nullptr, 0, buf, &trdevice_transport(b)), 0x2001u);
  mtpbuffer_free(buf);
  trmanager_update(m);
  {
    std::lock_guard<std::mutex> lock(gate);
    go = true;
  }
  opened.notify_all();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!trdevice_is_available(a) && std::chrono::steady_clock::now() < until)
    msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
  ASSERT_TRUE(trdevice_is_available(a));
  EXPECT_NE(cams[0]->reset_thread, std::this_thread::get_id());
  EXPECT_NE(cams[0]->reset_thread, std::thread::id());
  const transport_t& t = trdevice_transport(a);
  EXPECT_TRUE(transport_is_open(t) && !transport_has_hung(t) && !transport_has_failed(t)) << log.dump();
  ASSERT_FALSE(cams[0]->commands.empty());
  EXPECT_EQ(cams[0]->commands[0].operation, 0x1002u);  // a new session after the reset
  EXPECT_TRUE(cams[0]->in_session);
  EXPECT_TRUE(log.contains("transport reopened: usb:3-1:04a9:3000:SN1"));
  trdevice_release(a);
  trdevice_release(b);
  trmanager_stop(m);
  trmanager_free(m);
}

// Four cameras share each download thread of a root's pool. One of them hangs:
// it is moved to a download thread of its own, and while its reset waits out
// the camera's time-out there, the other three on its old thread download on.
TEST_F(TransportUsbDetectTest, AHungCameraLeavesItsSharedDownloadThreadAndTheOthersDownloadOn) {
  attach(13);
  trmanager_t m;
  trmanager_init(m);
  trmanager_start(m);
  ASSERT_TRUE(trmanager_detect_devices(m));
  auto dispatch_until = [](auto pred, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < until) msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
    return pred();
  };
  std::vector<trdevice_t> devices(13);
  for (size_t i = 0; i < devices.size(); ++i) {
    trdevice_init(devices[i]);
    ASSERT_TRUE(trmanager_find_device(m, text_t("Acme Optical|Acme One|SN" + std::to_string(i + 1)), devices[i]));
    trmanager_request_download(m, devices[i]);
  }
  auto available = [&](std::initializer_list<size_t> which) {
    for (size_t i : which)
      if (!trdevice_is_available(devices[i])) return false;
    return true;
  };
  ASSERT_TRUE(dispatch_until([&] { return available({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); },
                             std::chrono::seconds(20)));
  for (size_t i : {0, 4, 8, 12}) {
    s32 pool = -1, index = -1;
    ASSERT_TRUE(trdevice_download_thread(devices[i], pool, index));
    EXPECT_EQ(index, 0) << i;
  }
  std::mutex gate;
  std::condition_variable changed;
  bool go = false, resetting = false;
  cams[0]->during_reset = [&] {
    std::unique_lock<std::mutex> lock(gate);
    resetting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go; });  // the hung camera's time-out
  };
  cams[0]->hung = true;
  EXPECT_EQ(transport_execute(0, MTPOP_GetStorageIDs, nullptr, 0, &trdevice_transport(devices[0])), 0x2002u);
  ASSERT_TRUE(transport_has_hung(trdevice_transport(devices[0])));
  EXPECT_NE(trmanager_update(m) & TRANSPORTPOLL_Broken, 0u);
  {
    std::unique_lock<std::mutex> lock(gate);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return resetting; }));
  }
  for (size_t i : {4, 8, 12}) trmanager_request_download(m, devices[i]);
  EXPECT_TRUE(dispatch_until([&] { return available({4, 8, 12}); }, std::chrono::seconds(5)));
  EXPECT_TRUE(log.contains("moving hung camera to a download thread of its own: usb:3-1:04a9:3000:SN1",
                           LOGLEVEL_Warning));
  {
    std::lock_guard<std::mutex> lock(gate);
    go = true;
  }
  changed.notify_all();
  ASSERT_TRUE(dispatch_until([&] { return available({0, 4, 8, 12}); }, std::chrono::seconds(20)));
  s32 pool = -1, index = -1;
  EXPECT_TRUE(trdevice_download_thread(devices[0], pool, index));
  EXPECT_EQ(pool, TRMANAGER_OwnPool);
  const transport_t& t = trdevice_transport(devices[0]);
  EXPECT_TRUE(transport_is_open(t) && !transport_has_hung(t)) << log.dump();
  for (trdevice_t& d : devices) trdevice_release(d);
  trmanager_stop(m);
  trmanager_free(m);
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

class TransportUsbEventTest : public CoreTest {};

bytes_t event_container(u32 length, u16 code, std::vector<u32> params) {
  PtpBytes b;
  b.put32(length).put16(4).put16(code).put32(0);
  for (u32 p : params) b.put32(p);
  return b.bytes();
}

// What the event endpoint brings, read by read, and the events the reader makes
// of it: a read holding several containers gives each, bytes before a time-out
// or after whole containers wait for the rest of their container, a
// container longer than one read is read whole or skipped by its length, and a
// container the camera ends early is fetched with Get Extended Event Data.
TEST_F(TransportUsbEventTest, EventContainersAreReadWholeHoweverTheReadsSplitThem) {
  struct read_t {
    bytes_t bytes;
    bool timeout;
  };
  struct row_t {
    const char* name;
    std::vector<read_t> reads;
    bytes_t extended;  // the answer to Get Extended Event Data
    std::vector<mtpevent_t> events;
    long extended_asked = 0;
  };
  const bytes_t added = event_container(16, 0x4002, {0x42});
  const bytes_t padded = [] {  // longer than one read: five parameters and padding the reader ignores
    bytes_t b = event_container(600, 0x4002, {0x43, 1, 2, 3, 4});
    b.resize(600, 0xEE);
    return b;
  }();
  const bytes_t huge = [] {
    bytes_t b = event_container(2000, 0x4002, {0x44});
    b.resize(2000, 0x11);
    return b;
  }();
  const bytes_t captured = event_container(12, 0x400D, {});
  const bytes_t second = event_container(16, 0x4002, {0x99});
  auto cat = [](std::initializer_list<bytes_t> parts) {
    bytes_t b;
    for (const bytes_t& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  auto piece = [](const bytes_t& b, size_t from, size_t to) {
    return bytes_t(b.begin() + long(from), b.begin() + long(std::min(to, b.size())));
  };
  std::vector<read_t> huge_reads;
  for (size_t at = 0; at < huge.size(); at += 512) huge_reads.push_back({piece(huge, at, at + 512), false});
  huge_reads.push_back({added, false});
  const row_t rows[] = {
      {"in one read", {{added, false}}, {}, {{0x4002, 0x42}}},
      {"header before a time-out", {{piece(added, 0, 8), true}, {piece(added, 8, 16), false}}, {}, {{0x4002, 0x42}}},
      {"three reads, two timed out",
       {{piece(added, 0, 3), true}, {piece(added, 3, 13), true}, {piece(added, 13, 16), false}},
       {},
       {{0x4002, 0x42}}},
      {"longer than one read", {{piece(padded, 0, 512), false}, {piece(padded, 512, 600), false}}, {}, {{0x4002, 0x43}}},
      {"too long to keep: skipped, the next one read", huge_reads, {}, {{0x4002, 0x42}}},
      {"ended early: extended data",
       {{event_container(40, 0xC201, {}), false}},
       PtpBytes().put16(0xC201).put32(0).put16(1).put16(8).put32(0x77).put32(0x1).bytes(),
       {{0xC201, 0x77}},
       1},
      {"ended early, no extended data: dropped, the next one read",
       {{event_container(40, 0xC201, {}), false}, {added, false}},
       {},
       {{0x4002, 0x42}},
       1},
      {"two in one read", {{cat({added, captured}), false}}, {}, {{0x4002, 0x42}, {0x400D, 0}}},
      {"two and the start of a third, its rest in the next read",
       {{cat({added, captured, piece(second, 0, 10)}), false}, {piece(second, 10, 16), false}},
       {},
       {{0x4002, 0x42}, {0x400D, 0}, {0x4002, 0x99}}},
      {"one and a half before a time-out", {{cat({added, piece(second, 0, 5)}), true}, {piece(second, 5, 16), false}},
       {},
       {{0x4002, 0x42}, {0x4002, 0x99}}},
      {"a length below a header: dropped, the next one read",
       {{event_container(4, 0x4002, {}), false}, {added, false}},
       {},
       {{0x4002, 0x42}}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    FakeUsbCamera cam;
    cam.extended_event = r.extended;
    usbevents_t reader;
    usbevents_init(reader, cam.pipe());
    for (const read_t& read : r.reads) cam.queue_interrupt(read.bytes, read.timeout);
    std::vector<mtpevent_t> got;
    for (size_t i = 0; i < r.reads.size(); ++i) {
      s32 rc = usbevents_read(reader, got);
      EXPECT_TRUE(rc == 0 || rc == USBERROR_Timeout) << rc;
    }
    ASSERT_EQ(got.size(), r.events.size()) << log.dump();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, r.events[i].code);
      EXPECT_EQ(got[i].param, r.events[i].param);
    }
    EXPECT_EQ(std::count(cam.requests.begin(), cam.requests.end(), USBPTP_RequestExtendedEvent), r.extended_asked);
    log.clear();
  }
}

}  // namespace
}  // namespace zu::test
