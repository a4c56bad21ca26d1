/*
 * Runs the Sony Alpha support of the MTP layer against a scripted camera and compares the
 * resulting device state with the operations the camera received. A test first sets the canned
 * answers, then connects, because the handshake and the first property read use them. Afterwards
 * it swaps the records and triggers a read or a poll by hand, since new values reach the device
 * only that way. Button and zoom commands are checked as texts of code and value, in the order
 * sent. Tests that depend on time advance an overridden clock instead of waiting. Table tests
 * either rebuild the device for each row, where the handshake matters, or connect once and reread.
 */
#include <algorithm>
#include "zu/mtp/mtp_sonyalpha.h"

#include <string>
#include <vector>

#include "ptp_photo_fixture.h"
#include "ptp_sony_records.h"

namespace zu::test {
namespace {

// Lets 64-bit records be written like the UINT8, UINT16 and UINT32 ones, whose short names come
// from an included header.
constexpr u32 UINT64 = MTPDATATYPE_UINT64;

// Builds the reply to the all-properties read: a 32-bit count, a 32-bit zero, then the records
// back to back. The count is a parameter of its own, so the header can state a number that differs
// from the records that follow. With no records and a count of 0 the reply is eight zero bytes.
bytes_t all_properties(const std::vector<sonyrecord_t>& records, u32 count) {
  PtpBytes b;
  b.put32(count).put32(0);
  for (const sonyrecord_t& r : records) b.append(record_bytes(r));
  return b.bytes();
}

// A Sony Alpha body (an a7 III unless told) with the handshake, the all-properties
// read and the button controls; DeviceInfoEx adds the Sony properties.
class SonyTest : public PtpDeviceTest {
 protected:
  // The base set-up must come first, as sony_camera configures the camera it prepares. No
  // connection is made here, so a test can still replace answers before it calls connect().
  void SetUp() override {
    PtpDeviceTest::SetUp();
    sony_camera("ILCE-7M3", 200, {});
  }
  // Installs a complete set of answers for one body. Tests that need a different extended info or
  // property reply set it after this call, because this call would overwrite an earlier one.
  void sony_camera(const char* model, u16 version, std::vector<sonyrecord_t> records) {
    DeviceInfoFixture info = standard_deviceinfo();
    info.manufacturer = "Sony Corporation";
    info.model = model;
    // Of the vendor operations just 0x9201 and 0x9202 are listed here. 0x9205, 0x9207 and 0x9209
    // have to be learned from the extended info.
    info.operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1008, 0x1009, 0x100B, 0x9201, 0x9202};
    info.events = {0x4002};
    info.properties = {0x5001, 0x5011};
    camera.set_deviceinfo(info);
    camera.answer(MTPOP_SonyAlpha_SetPCMode);
    camera.answer(MTPOP_SonyAlpha_SendDeviceCommand);
    camera.answer(MTPOP_SonyAlpha_SetDevicePropValueEx);
    // The reply is a 16-bit version followed by two 16-bit arrays. The first array mixes
    // operations such as 0x9207 with events such as 0xC203, so the handshake has to sort codes by
    // their value and not by the array they came in. 0x1009 and 0x5001 repeat entries of the
    // standard info on purpose, to show that a code is not added twice.
    camera.answer(MTPOP_SonyAlpha_GetDeviceInfoEx, FakeCamera::OK,
                  PtpBytes()
                      .put16(version)
                      .array16({0x9207, 0x9209, 0x9205, 0x1009, 0xC203, 0x400D})
                      .array16({0x5004, 0x5007, 0x500A, 0x5010, 0x5013, 0xD203, 0xD20D, 0xD213, 0xD215, 0xD218,
                                0xD21E, 0xD254, 0xD25D, 0xD2C1, 0x5001})
                      .bytes());
    set_records(records);
  }
  // Changes just what the camera will answer. The device keeps its old values until the next
  // all-properties read, started by connect(), a poll or a direct call.
  void set_records(const std::vector<sonyrecord_t>& records) {
    camera.answer(MTPOP_SonyAlpha_GetDevicePropValues, FakeCamera::OK,
                  all_properties(records, u32(records.size())));
  }
  // Control codes and values sent, in order ("d2c1=2").
  std::vector<std::string> controls() const { return controls_sent(camera, MTPOP_SonyAlpha_SendDeviceCommand); }
  // Reads the cached text, so a test must refresh the property after new records arrive or it sees
  // the previous value.
  std::string text(u32 type) const { return string_to_std(dev.camera.properties[type].value); }
  // Returns the offered values in the order the device holds them, so comparisons with it check
  // order as well as content.
  std::vector<std::string> range(u32 type) const {
    std::vector<std::string> out;
    const stringarray_t& r = dev.camera.properties[type].range;
    for (u64 i = 0; i < stringarray_size(r); ++i) out.push_back(string_to_std(stringarray_get(r, i)));
    return out;
  }
  // Moves the clock before polling, so the poll already sees the full delay: 3900 ms advances it
  // by 3,900,000 microseconds.
  void poll_after_ms(s64 ms) {
    clock_override_advance_us(ms * 1000);
    mtpdevice_poll(dev);
  }
};

TEST_F(SonyTest, HandshakeRunsThreePhasesAndMapsExtendedCodesOnce) {
  connect();
  EXPECT_EQ(dev.protocol, MTPPROTOCOL_SonyAlpha);
  EXPECT_EQ(dev.sony.protocol_version, 200u);
  const mtpdeviceinfo_t& info = dev.deviceinfo;
  // Counts matches instead of searching for the first one, so an expected 1 fails both when the
  // code is missing and when it was added twice.
  auto count = [](const array_t<u16>& list, u16 code) {
    u32 n = 0;
    for (u64 i = 0; i < array_size(list); ++i) n += *array_get(list, i) == code;
    return n;
  };
  // 0x1009 and 0x5001 are in the standard info and in the extended reply, so they would be counted
  // twice if the merge did not look for existing entries. The other codes come from the extended
  // reply alone.
  struct row_t {
    const array_t<u16>* list;
    u16 code;
    u32 times;
  } rows[] = {
      {&info.supported_operations, 0x9207, 1}, {&info.supported_operations, 0x1009, 1},
      {&info.supported_events, 0xC203, 1},     {&info.supported_events, 0x400D, 1},
      {&info.supported_properties, 0xD2C1, 1}, {&info.supported_properties, 0x5001, 1},
      {&info.supported_properties, 0xD215, 1},
  };
  for (const row_t& r : rows) EXPECT_EQ(count(*r.list, r.code), r.times) << std::hex << r.code;
  EXPECT_NE(mtpdevice_find_property(dev, 0xD215), nullptr);
  // The hooks show that the handshake replaced the capture and power functions with the Sony ones.
  EXPECT_EQ(dev.hooks.capture, &mtpsony_capture);
  EXPECT_EQ(dev.hooks.read_power, &mtpsony_read_power);
}

TEST_F(SonyTest, HandshakePhasesComeInOrderAndUnknownClassesAreDropped) {
  ASSERT_TRUE(setup());
  std::vector<std::string> order;
  // Builds one merged list from both operations, because two separate lists could not show that
  // the extended info is requested between phases 2 and 3. The request carries 300 although this
  // camera answers with version 200.
  for (const FakeCamera::call_t& c : camera.calls) {
    if (c.operation == MTPOP_SonyAlpha_SetPCMode) order.push_back("pc" + std::to_string(c.params[0]));
    if (c.operation == MTPOP_SonyAlpha_GetDeviceInfoEx) order.push_back("ex" + std::to_string(c.params[0]));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"pc1", "pc2", "ex300", "pc3"}));
  // 0x2001 lies in the PTP response range, so it is neither an operation, an event nor a property.
  // Such a code is logged as a warning.
  mtpsony_map_code(dev, 0x2001);
  EXPECT_TRUE(log.contains("unmapped Sony code: 2001", LOGLEVEL_Warning));
}

TEST_F(SonyTest, BodyWithoutControlsKeepsTheStandardCapture) {
  // This reply leaves out 0x9207 and 0x9205, which the default fixture offers, and it replaces the
  // one installed by SetUp.
  camera.answer(MTPOP_SonyAlpha_GetDeviceInfoEx, FakeCamera::OK,
                PtpBytes().put16(200).array16({0x9209}).array16({0xD215}).bytes());
  connect();
  EXPECT_NE(dev.hooks.capture, &mtpsony_capture);
  EXPECT_EQ(dev.hooks.autofocus, nullptr);
  EXPECT_EQ(dev.hooks.liveview_focus, nullptr);
  EXPECT_EQ(dev.hooks.set_powerzoom_position, nullptr);
  // The camera would still accept a control, as its answer from SetUp is in place. The zero count
  // below therefore shows that the device refuses by itself, before anything is sent.
  EXPECT_FALSE(mtpsony_send_control(dev, SONYCONTROL_S1, 2));
  EXPECT_EQ(camera.count(MTPOP_SonyAlpha_SendDeviceCommand), 0u);
}

TEST_F(SonyTest, SensorSizeAndLiveViewFollowTheModel) {
  // The unknown model gets a size of 0 x 0 but keeps live view, while the ILCE-6000 has a known
  // size and no live view. The two properties are thus independent.
  struct row_t {
    const char* model;
    u32 width, height;
    bool liveview;
  } rows[] = {{"ILCE-6000", 6000, 4000, false}, {"ILCE-7RM4", 9504, 6336, true}, {"ILCE-7SM3", 4240, 2832, true},
              {"ILCE-1", 8640, 5760, true},     {"ZV-E10", 6000, 4000, true},
              {"ILCE-9999", 0, 0, true}};  // a model not in the table
  for (const row_t& r : rows) {
    // The model is evaluated during the handshake, so each row needs a fresh device. After init
    // the camera has to be configured again before the Sony answers are added.
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    sony_camera(r.model, 200, {});
    ASSERT_TRUE(setup()) << r.model;
    EXPECT_EQ(dev.sony.sensor_width, r.width) << r.model;
    EXPECT_EQ(dev.sony.sensor_height, r.height) << r.model;
    EXPECT_EQ(dev.hooks.read_liveview_image != nullptr, r.liveview) << r.model;
  }
}

TEST_F(SonyTest, CaptureThatNeverDeliversEndsFailedAfterFourSecondsWithButtonsReleased) {
  // A value of 0 in 0xD215 means that no photo is on offer. It stays 0 for the whole test, so the
  // capture can end by timeout alone.
  set_records({{0xD215, UINT16, 0, {}}});
  connect();
  // The 7 is the task id, which must come back in the completion record.
  mtpdevice_capture(dev, string_empty(), 7);
  // A value of 2 presses a button and 1 releases it. d2c1 is the half press and d2c2 the full
  // press, and the half press has to come first.
  EXPECT_EQ(controls(), (std::vector<std::string>{"d2c1=2", "d2c2=2"}));
  // The sequence counter stays at 2 while the buttons are held and returns to 0 once the capture
  // has ended.
  EXPECT_EQ(dev.sony.capture_sequence, 2);
  // The sent controls pile up from the start of the test. Calls and written data are cleared
  // together so that the next check sees new controls alone.
  camera.clear_calls();
  camera.written.clear();
  // The two polls sit on either side of the 4 s limit: 3900 ms must change nothing, and 3900 + 200
  // = 4100 ms must end the capture.
  poll_after_ms(3900);
  EXPECT_TRUE(dev.camera.capture.is_pending);
  EXPECT_TRUE(controls().empty());
  poll_after_ms(200);
  EXPECT_FALSE(dev.camera.capture.is_pending);
  // Buttons are released in reverse order, full press first, then half press.
  EXPECT_EQ(controls(), (std::vector<std::string>{"d2c2=1", "d2c1=1"}));
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_EQ(completed()[0].task_id, 7u);
  EXPECT_FALSE(completed()[0].success);
  EXPECT_EQ(dev.sony.capture_sequence, 0);
}

// The camera offers the photo under one handle as long as it waits to be taken:
// each poll that sees it offered must not queue it again while one download of it
// is queued.
TEST_F(SonyTest, PendingTransferEndsTheCaptureAndIsQueuedOnce) {
  set_records({{0xD215, UINT16, 0, {}}});
  ObjectInfoFixture photo;
  photo.filename = "DSC00001.JPG";
  // The device asks for the object info before it queues a download, so this answer has to exist
  // before the photo is offered.
  camera.answer(MTPOP_GetObjectInfo, FakeCamera::OK, photo.bytes());
  connect();
  mtpdevice_capture(dev, string_empty(), 7);
  // 0x8001 stands for a photo on offer. The device notices it at the next poll, which reads the
  // properties again.
  set_records({{0xD215, UINT16, 0x8001, {}}});
  poll_after_ms(1000);
  // The list was not cleared, so it holds the presses from the capture call followed by the
  // releases from this poll. Seeing the photo is enough to let go of the buttons.
  EXPECT_EQ(controls(), (std::vector<std::string>{"d2c1=2", "d2c2=2", "d2c2=1", "d2c1=1"}));
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, SONY_PENDING_OBJECT), 1u);
  EXPECT_EQ(array_size(dev.pending_downloads), 1u);
  poll_after_ms(1000);
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, SONY_PENDING_OBJECT), 1u);
  EXPECT_EQ(array_size(dev.pending_downloads), 1u);
  // Queuing the download does not complete the capture. It stays pending until the camera stops
  // offering the photo.
  EXPECT_TRUE(dev.camera.capture.is_pending);
  // Taken from the camera: the sequence ends at the next poll, well before 4 s.
  set_records({{0xD215, UINT16, 0, {}}});
  // This is 1000 + 1000 + 500 = 2500 ms after the capture began, so the success cannot come from
  // the 4 s timeout.
  poll_after_ms(500);
  EXPECT_FALSE(dev.camera.capture.is_pending);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  // The queued download is not carried out in this test, so it is dropped before the device is
  // torn down.
  mtpdevice_cancel_downloads(dev);
}

TEST_F(SonyTest, CaptureFailsAndReleasesHalfPressWhenFullPressIsRefused) {
  connect();
  // One-time answers are used up in the order they are added: the half press succeeds and the full
  // press gets 0x2002. The release that follows falls back to the lasting OK answer.
  camera.answer_once(MTPOP_SonyAlpha_SendDeviceCommand, FakeCamera::OK);
  camera.answer_once(MTPOP_SonyAlpha_SendDeviceCommand, 0x2002);
  EXPECT_FALSE(mtpsony_capture(dev));
  // The refused full press is in the list because it was sent, but it gets no release. Just the
  // half press, which the camera accepted, is undone.
  EXPECT_EQ(controls(), (std::vector<std::string>{"d2c1=2", "d2c2=2", "d2c1=1"}));
  EXPECT_EQ(dev.sony.capture_sequence, 0);
}

TEST_F(SonyTest, ShutterButtonSendsTheButtonsOfEachTransition) {
  using S = camerashutterbuttonstate_t;
  constexpr S Off = CAMERASHUTTERBUTTONSTATE_Off, Half = CAMERASHUTTERBUTTONSTATE_Half,
              Full = CAMERASHUTTERBUTTONSTATE_Full;
  // The controls follow from the difference between the two states. Going down, the half press
  // precedes the full press; going up, the order is reversed. Half to Half sends nothing and still
  // counts as a success.
  struct row_t {
    S from, to;
    std::vector<std::string> sent;
  } rows[] = {
      {Off, Half, {"d2c1=2"}},           {Off, Full, {"d2c1=2", "d2c2=2"}}, {Half, Off, {"d2c1=1"}},
      {Half, Full, {"d2c2=2"}},          {Full, Half, {"d2c2=1"}},          {Full, Off, {"d2c2=1", "d2c1=1"}},
      {Half, Half, {}},
  };
  connect();
  for (const row_t& r : rows) {
    // The start state is written directly, because the function derives the controls from the
    // recorded state and not from the camera.
    dev.camera.shutterbutton.state = r.from;
    camera.clear_calls();
    camera.written.clear();
    EXPECT_TRUE(mtpsony_set_shutter_button(dev, r.to));
    EXPECT_EQ(controls(), r.sent) << r.from << "->" << r.to;
    EXPECT_EQ(dev.camera.shutterbutton.state, r.to);
  }
  // A refused press keeps the recorded state.
  dev.camera.shutterbutton.state = Off;
  // Off to Full needs two controls, and the refusal meets the first of them, the half press.
  camera.answer_once(MTPOP_SonyAlpha_SendDeviceCommand, 0x2002);
  EXPECT_FALSE(mtpsony_set_shutter_button(dev, Full));
  EXPECT_EQ(dev.camera.shutterbutton.state, Off);
}

// The zoom position comes from the ZoomInfo record of each all-properties read.
TEST_F(SonyTest, PowerZoomStopsNearTheTargetAndCancelsAnOscillation) {
  set_records({{0xD25D, UINT32, 40, {}}});
  connect();
  ASSERT_EQ(dev.camera.powerzoom.position, 40);
  // Within 2 of the target: done at once, nothing sent.
  ASSERT_TRUE(mtpdevice_begin_task(dev, 1, string_empty()));
  // The test calls the Sony function directly, so it opens the task and marks the zoom as pending
  // itself. Reaching the target clears the flag and completes the task.
  dev.camera.powerzoom.is_pending = true;
  EXPECT_TRUE(mtpsony_set_powerzoom_position(dev, 42));
  EXPECT_FALSE(dev.camera.powerzoom.is_pending);
  EXPECT_TRUE(controls().empty());

  // A zoom that always overshoots: 30 and 50 by turns around a target of 40.
  ASSERT_TRUE(mtpdevice_begin_task(dev, 2, string_empty()));
  dev.camera.powerzoom.is_pending = true;
  // From 30 towards 40 the first pulse must go to tele. The reread is needed because the zoom
  // function works from the cached position.
  set_records({{0xD25D, UINT32, 30, {}}});
  mtpsony_read_all_properties(dev);
  EXPECT_TRUE(mtpsony_set_powerzoom_position(dev, 40));
  // The call above sends the first pulse and the steps for i = 0 to 3 send four more. The step for
  // i = 4 is the sixth loop and cancels. The bound of 10 keeps the test finite if the zoom never
  // gives up.
  for (int i = 0; i < 10 && dev.camera.powerzoom.is_pending; ++i) {
    set_records({{0xD25D, UINT32, i % 2 == 0 ? 50 : 30, {}}});
    mtpsony_read_all_properties(dev);
    mtpsony_powerzoom_step(dev);
  }
  EXPECT_FALSE(dev.camera.powerzoom.is_pending);
  EXPECT_TRUE(log.contains("Sony powerzoom cancelled after 6 loops", LOGLEVEL_Info));
  // Five pulses went out, each a drive then a stop, tele and wide by turns.
  const std::vector<std::string> sent = controls();
  ASSERT_EQ(sent.size(), 10u);
  // 1 drives towards tele, 255, which is -1 in a byte, towards wide, and 0 stops the motor. The
  // third entry is wide because the position had jumped from 30 to 50.
  EXPECT_EQ(sent[0], "d2dd=1");
  EXPECT_EQ(sent[1], "d2dd=0");
  EXPECT_EQ(sent[2], "d2dd=255");
  ASSERT_EQ(completed().size(), 2u);
  EXPECT_TRUE(completed()[0].success);
  // A cancelled zoom still completes its task, but as failed, so the caller is not left waiting.
  EXPECT_FALSE(completed()[1].success);
}

// Pulses shorten as the zoom nears its target; the wait between them ends when
// the camera reports a new position.
TEST_F(SonyTest, PowerZoomConvergesWithShorterPulses) {
  // Pulse lengths can be seen in the verbose log alone, as the controls sent are the same for a
  // long and a short pulse.
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Camera, true);
  set_records({{0xD25D, UINT32, 10, {}}});
  connect();
  ASSERT_TRUE(mtpdevice_begin_task(dev, 1, string_empty()));
  dev.camera.powerzoom.is_pending = true;
  EXPECT_TRUE(mtpsony_set_powerzoom_position(dev, 60));
  // The distance to 60 sets each pulse. Starting at 10 it is 50 and gives 100 ms; at 45 it is 15
  // and gives 50 ms; at 52 it is 8 and gives 25 ms; at 57 it is 3 and gives 1 ms. At 59 it is 1,
  // within the tolerance of 2, so the zoom is done.
  for (int64_t position : {45, 52, 57, 59}) {
    set_records({{0xD25D, UINT32, position, {}}});
    mtpsony_read_all_properties(dev);
    mtpsony_powerzoom_step(dev);
  }
  EXPECT_FALSE(dev.camera.powerzoom.is_pending);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  for (const char* line : {"Tele1 for 100 ms", "Tele1 for 50 ms", "Tele1 for 25 ms", "Tele1 for 1 ms"})
    EXPECT_EQ(log.count(line, LOGLEVEL_Verbose), 1u) << line;
}

// Every tele direction zooms towards tele, every wide one towards wide.
TEST_F(SonyTest, PowerZoomPulseDrivesTheNamedWay) {
  // The number in the direction name does not change the drive value: Tele1 to Tele3 all send 1.
  // The stop must follow each drive, or the lens would keep moving.
  struct row_t {
    camerapowerzoomdirection_t direction;
    const char* drive;
  } rows[] = {{CAMERAPOWERZOOMDIRECTION_Tele1, "d2dd=1"}, {CAMERAPOWERZOOMDIRECTION_Tele2, "d2dd=1"},
              {CAMERAPOWERZOOMDIRECTION_Tele3, "d2dd=1"}, {CAMERAPOWERZOOMDIRECTION_Wide1, "d2dd=255"},
              {CAMERAPOWERZOOMDIRECTION_Wide3, "d2dd=255"}};
  connect();
  for (const row_t& r : rows) {
    camera.clear_calls();
    camera.written.clear();
    EXPECT_TRUE(mtpsony_set_powerzoom_direction(dev, r.direction));
    EXPECT_EQ(controls(), (std::vector<std::string>{r.drive, "d2dd=0"})) << r.direction;
  }
}

TEST_F(SonyTest, BatteryLowByteIsLevelOrAdapter) {
  // The upper byte is ignored: 0x0155 gives 0x55, a level of 85. A low byte of 0xFF means external
  // power, and the level then keeps the raw 0xFF.
  struct row_t {
    int64_t value;
    camerapowersource_t source;
    s32 level;
  } rows[] = {{0x0155, CAMERAPOWERSOURCE_Battery, 0x55}, {100, CAMERAPOWERSOURCE_Battery, 100},
              {0xFF, CAMERAPOWERSOURCE_AC, 0xFF}};
  for (const row_t& r : rows) {
    set_records({{0xD218, UINT16, r.value, {}}});
    // The first row connects and the later ones reuse that connection, so their values arrive
    // through the explicit read below.
    if (!dev.is_connected) connect();
    mtpsony_read_all_properties(dev);
    mtpsony_read_power(dev);
    EXPECT_EQ(dev.camera.power.source, r.source) << r.value;
    EXPECT_EQ(dev.camera.power.battery_level, r.level) << r.value;
  }
}

TEST_F(SonyTest, ErrorCountingSparesTheHandshakeAndObjectInfoReads) {
  connect();
  const s32 minor = dev.num_minor_errors;
  // A false result means that the error was not counted, and the counter must then stay unchanged.
  // The same response code is counted when it answers a device command.
  EXPECT_FALSE(mtpsony_record_error(dev, MTPOP_SonyAlpha_SetPCMode, MTPRESPONSE_GeneralError));
  EXPECT_EQ(dev.num_minor_errors, minor);
  EXPECT_TRUE(mtpsony_record_error(dev, MTPOP_SonyAlpha_SendDeviceCommand, MTPRESPONSE_GeneralError));
  const s32 zero_reads = dev.num_zero_reads;
  // An empty object info read is left out of the count, while an empty GetObject read raises it by
  // one.
  EXPECT_FALSE(mtpsony_record_zero_read(dev, MTPOP_GetObjectInfo));
  EXPECT_EQ(dev.num_zero_reads, zero_reads);
  EXPECT_TRUE(mtpsony_record_zero_read(dev, MTPOP_GetObject));
  EXPECT_EQ(dev.num_zero_reads, zero_reads + 1);
}

// Sizes Large, Medium, Small with the formats RAW, JPEG Fine, RAW + JPEG Fine.
TEST_F(SonyTest, QualityCombinesSizeAndFormatAndCountsPhotosPerCapture) {
  // RAW has no size, so it appears once instead of three times: 1 + 3 sizes x 2 JPEG formats = 7
  // entries. They are grouped by size, and within a size they keep the camera's order of formats.
  const std::vector<std::string> texts = {"RAW",
                                          "JPEG Fine Large",
                                          "RAW + JPEG Fine Large",
                                          "JPEG Fine Medium",
                                          "RAW + JPEG Fine Medium",
                                          "JPEG Fine Small",
                                          "RAW + JPEG Fine Small"};
  // In the first row the camera reports size 2, Medium, but the text is plain RAW. Formats that
  // store RAW and JPEG together yield two photos per capture, which tells the device how many
  // files to expect.
  struct row_t {
    int64_t size, format;
    const char* shown;
    u32 photos;
  } rows[] = {{2, 16, "RAW", 1},
              {1, 20, "RAW + JPEG Fine Large", 2},
              {1, 4, "JPEG Fine Large", 1},
              {3, 20, "RAW + JPEG Fine Small", 2}};
  for (const row_t& r : rows) {
    set_records({{0xD203, UINT16, r.size, {1, 2, 3}}, {0x5004, UINT8, r.format, {16, 4, 20}}});
    if (!dev.is_connected) connect();
    mtpsony_read_all_properties(dev);
    ASSERT_TRUE(cameraproperty_refresh(dev, dev.cameraproperties[QUALITY])) << log.dump();
    EXPECT_EQ(range(QUALITY), texts);
    EXPECT_EQ(text(QUALITY), r.shown);
    EXPECT_EQ(dev.camera.photos_per_capture, r.photos) << r.shown;
  }
}

TEST_F(SonyTest, QualitySetWritesOnlyTheHalfThatChanges) {
  set_records({{0xD203, UINT16, 1, {1, 2, 3}}, {0x5004, UINT8, 4, {16, 4, 20}}});
  connect();
  ASSERT_TRUE(cameraproperty_refresh(dev, dev.cameraproperties[QUALITY]));
  ASSERT_EQ(text(QUALITY), "JPEG Fine Large");
  camera.clear_calls();
  camera.written.clear();
  // The size stays at 1 and the format goes from 4 to 20, so a single write to 0x5004 is expected
  // and none to 0xD203.
  ASSERT_TRUE(mtpdevice_set_property(dev, QUALITY, text_t("RAW + JPEG Fine Large")));
  ASSERT_EQ(camera.count(MTPOP_SonyAlpha_SetDevicePropValueEx), 1u);
  EXPECT_EQ(camera.count(MTPOP_SonyAlpha_SetDevicePropValueEx, 0x5004), 1u);
  EXPECT_EQ(camera.written.back(), ptp_int(UINT8, 20));
}

// Older bodies turn these with their dials: one entry, stepped by control.
TEST_F(SonyTest, DialPropertiesStepByControlBeforeVersion300) {
  // The upper 16 bits are the numerator and the lower 16 the denominator: 0x00010064 is 1/100,
  // 0x0001000A is 1/10 and 0x000F000A is 15/10, shown as 1.5.
  const std::vector<int64_t> speeds = {0x00010064, 0x0001000A, 0x000F000A};
  struct row_t {
    u16 version;
    std::vector<std::string> range;
    const char* sent;
  } rows[] = {{200, {"1/10"}, "d20d=65535"}, {300, {"1/100", "1/10", "1.5"}, nullptr}};
  for (const row_t& r : rows) {
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    sony_camera("ILCE-7M3", r.version, {{0xD20D, UINT32, 0x0001000A, speeds, 0, speeds}});
    // Replaces the records set just before. The final list is filled for version 300 and empty for
    // version 200, while the flag in front of it is 0 in both cases.
    camera.answer(MTPOP_SonyAlpha_GetDevicePropValues, FakeCamera::OK,
                  all_properties({{0xD20D, UINT32, 0x0001000A, speeds, 0, r.version == 300 ? speeds
                                                                                           : std::vector<int64_t>{}}},
                                 1));
    connect();
    cameraproperty_t& p = dev.cameraproperties[CAMERAPROPERTYTYPE_ShutterSpeed];
    ASSERT_TRUE(cameraproperty_refresh(dev, p)) << r.version;
    EXPECT_EQ(range(CAMERAPROPERTYTYPE_ShutterSpeed), r.range) << r.version;
    // Below 300 the camera's read-only flag is overridden.
    EXPECT_EQ(dev.camera.properties[CAMERAPROPERTYTYPE_ShutterSpeed].is_writeable, r.version != 300);
    if (!r.sent) continue;
    // A step of -1 is sent as a 16-bit number, which makes it 65535.
    EXPECT_TRUE(mtpdevice_step_property(dev, CAMERAPROPERTYTYPE_ShutterSpeed, -1));
    EXPECT_EQ(controls(), (std::vector<std::string>{r.sent}));
  }
}

TEST_F(SonyTest, HiddenValuesLeaveTheEnumeration) {
  sony_camera("ILCE-7M3", 300, {});
  // 0x1000064 is 100 with a bit set above the lower 24 and must disappear. 0xFFFFFF fills exactly
  // those 24 bits, means AUTO and must stay.
  set_records({{0xD21E, UINT32, 100, {100, 0xFFFFFF, 0x1000064, 200}, 1, {100, 0xFFFFFF, 0x1000064, 200}},
               {0x5013, UINT32, 1, {1, 0x8099, 0x10002}, 1, {1, 0x8099, 0x10002}}});
  connect();
  const mtppropertyinfo_t* iso = mtpdevice_find_property(dev, 0xD21E);
  ASSERT_NE(iso, nullptr);
  ASSERT_EQ(mtpvalue_size(iso->dataset.values), 3u);
  EXPECT_EQ(mtpvalue_element_to_int64(iso->dataset.values, 0), 100);
  EXPECT_EQ(mtpvalue_element_to_int64(iso->dataset.values, 1), 0xFFFFFF);
  EXPECT_EQ(mtpvalue_element_to_int64(iso->dataset.values, 2), 200);
  const mtppropertyinfo_t* drive = mtpdevice_find_property(dev, 0x5013);
  ASSERT_NE(drive, nullptr);
  // 1 and 0x10002 are known drive modes, so the one removed is 0x8099, which has no text.
  EXPECT_EQ(mtpvalue_size(drive->dataset.values), 2u);
}

TEST_F(SonyTest, ValueTextsOfSonyAndStandardCodes) {
  // Some texts are computed. 0x0014000A is 20/10 and shows as 2 without a fraction, 2500 in 0xD25C
  // is divided by 1000 to give 2.5, and 0xD25D is printed as eight hex digits. In 0xD23B the
  // values 0 and 0xFFFF are special, while others are whole seconds.
  struct row_t {
    u32 code;
    u32 datatype;
    int64_t value;
    const char* text;
  } rows[] = {
      {0xD20D, UINT32, 0x0001000A, "1/10"},  {0xD20D, UINT32, 0x0014000A, "2"},
      {0xD20D, UINT32, 0x000F000A, "1.5"},   {0xD21E, UINT32, 0xFFFFFF, "AUTO"},
      {0xD20F, UINT16, 5500, "5500K"},       {0xD203, UINT8, 2, "Medium"},
      {0xD222, UINT8, 1, "Disk"},            {0xD222, UINT8, 16, "Card"},
      {0xD222, UINT8, 17, "Both"},           {0xD239, UINT8, 0, "Off"},
      {0xD239, UINT8, 1, "On"},              {0xD23A, UINT8, 5, "5 photos"},
      {0xD23B, UINT16, 0, "0.5s"},           {0xD23B, UINT16, 0xFFFF, "Shortest"},
      {0xD23B, UINT16, 3, "3s"},             {0xD252, UINT8, 1, "Extra Fine"},
      {0xD252, UINT8, 2, "Fine"},            {0xD252, UINT8, 3, "Standard"},
      {0xD253, UINT8, 1, "RAW"},             {0xD253, UINT8, 2, "RAW + JPEG"},
      {0xD253, UINT8, 3, "JPEG"},            {0xD25C, UINT32, 2500, "2.5"},
      {0xD25D, UINT32, 0x1A2B, "00001A2B"},  {0x5004, UINT8, 2, "JPEG Basic"},
      {0x5004, UINT8, 3, "JPEG Normal"},     {0x5004, UINT8, 4, "JPEG Fine"},
      {0x5004, UINT8, 16, "RAW"},            {0x5004, UINT8, 18, "RAW + JPEG Basic"},
      {0x5004, UINT8, 19, "RAW + JPEG Normal"}, {0x5004, UINT8, 20, "RAW + JPEG Fine"},
      {0x500A, UINT16, 0x8004, "AF Continuous"}, {0x500A, UINT16, 0x8005, "AF Auto"},
      {0x500A, UINT16, 0x8006, "AF DMF"},    {0x500B, UINT16, 0x8001, "Matrix"},
      {0x500B, UINT16, 0x8002, "Center Weighted"}, {0x500B, UINT16, 0x8003, "Average"},
      {0x500B, UINT16, 0x8004, "Spot"},      {0x500B, UINT16, 0x8005, "Spot Large"},
      {0x500B, UINT16, 0x8006, "Highlight Weighted"},
      {0x500E, UINT32, 0x10002, "Program"},  {0x500E, UINT32, 0x78050, "Program"},
      {0x500E, UINT32, 0x98059, "Program"},  {0x500E, UINT32, 0x20003, "Aperture Priority"},
      {0x500E, UINT32, 0x78501, "Aperture Priority"}, {0x500E, UINT32, 0x9850A, "Aperture Priority"},
      {0x500E, UINT32, 0x30004, "Shutter Priority"}, {0x500E, UINT32, 0x78052, "Shutter Priority"},
      {0x500E, UINT32, 0x9805B, "Shutter Priority"}, {0x500E, UINT32, 0x48000, "AUTO"},
      {0x500E, UINT32, 0x68041, "Panorama"}, {0x500E, UINT32, 0x78053, "Manual"},
      {0x500E, UINT32, 0x9805C, "Manual"},   {0x5013, UINT32, 1, "Single Frame"},
      {0x5013, UINT32, 2, "Continuous High Speed"}, {0x5013, UINT32, 0x10002, "Continuous High Speed"},
      {0x5013, UINT32, 0x8003, "Self Timer 5s"}, {0x5013, UINT32, 0x38003, "Self Timer 5s"},
      {0x5013, UINT32, 0x8004, "Self Timer 10s"}, {0x5013, UINT32, 0x38004, "Self Timer 10s"},
      {0x5013, UINT32, 0x8005, "Self Timer 2s"}, {0x5013, UINT32, 0x38005, "Self Timer 2s"},
      {0x5013, UINT32, 0x8010, "Continuous High Speed +"}, {0x5013, UINT32, 0x18010, "Continuous High Speed +"},
      {0x5013, UINT32, 0x8012, "Continuous Low Speed"}, {0x5013, UINT32, 0x18012, "Continuous Low Speed"},
      {0x5013, UINT32, 0x8015, "Continuous Medium Speed"}, {0x5013, UINT32, 0x18015, "Continuous Medium Speed"},
      {0x5013, UINT32, 0x8018, "WB Bracket Low Speed"}, {0x5013, UINT32, 0x68018, "WB Bracket Low Speed"},
      {0x5013, UINT32, 0x8019, "DRO Bracket Low Speed"}, {0x5013, UINT32, 0x78019, "DRO Bracket Low Speed"},
      {0x5013, UINT32, 0x8028, "WB Bracket High Speed"}, {0x5013, UINT32, 0x68028, "WB Bracket High Speed"},
      {0x5013, UINT32, 0x8029, "DRO Bracket High Speed"}, {0x5013, UINT32, 0x68029, "DRO Bracket High Speed"},
  };
  // Every drive mode with a text is one the camera may offer, and no other.
  u32 drive_rows = 0;
  connect();
  for (const row_t& r : rows) {
    mtpvalue_t v;
    mtpvalue_init(v);
    mtpvalue_set_int(v, r.datatype, r.value);
    string_t out;
    string_init(out);
    mtpsony_compute_str(dev, out, v, r.code);
    EXPECT_EQ(string_to_std(out), r.text) << std::hex << r.code << " " << r.value;
    // The texts and the filter for hidden values must agree. A mode that has a text but counts as
    // hidden would vanish from the choices.
    if (r.code == 0x5013) {
      drive_rows++;
      EXPECT_FALSE(mtpsony_is_hidden_value(MTPPROTOCOL_SonyAlpha, r.code, v)) << std::hex << r.value;
    }
    string_free(out);
    mtpvalue_free(v);
  }
  // Fixed totals make the test fail when a row is lost or added without thought.
  EXPECT_EQ(drive_rows, 23u);
  EXPECT_EQ(std::size(rows), 75u);  // 23 Sony texts, 52 standard ones
}

// A Range of colour temperatures is offered as the list it spans.
TEST_F(SonyTest, ColourTemperatureRangeIsExpanded) {
  sony_camera("ILCE-7M3", 200, {});
  // Must follow sony_camera, which installs its own extended info without 0xD20F and 0x5005.
  camera.answer(MTPOP_SonyAlpha_GetDeviceInfoEx, FakeCamera::OK,
                PtpBytes().put16(200).array16({0x9209}).array16({0xD20F, 0x5005}).bytes());
  // Put together by hand because the value is described by a range and not by a list. The 1 after
  // the two 5500 values marks the range form, and minimum, maximum and step follow.
  const bytes_t ct = PtpBytes()
                            .put16(0xD20F).put16(UINT16).put8(1).put8(0).put16(5500).put16(5500).put8(1)
                            .append(ptp_range(UINT16, 2500, 9900, 100))
                            .bytes();
  camera.answer(MTPOP_SonyAlpha_GetDevicePropValues, FakeCamera::OK,
                PtpBytes().put32(1).put32(0).append(ct).bytes());
  connect();
  const mtppropertyinfo_t* info = mtpdevice_find_property(dev, 0xD20F);
  ASSERT_TRUE(info && info->is_valid);
  // Both ends are included: (9900 - 2500) / 100 + 1 = 75 values.
  EXPECT_EQ(mtpvalue_size(info->dataset.values), 75u);
  EXPECT_TRUE(log.contains("PTP property value: SonyAlpha_ColourTemperature - 5500K (min 2500, max 9900, step 100)"));
  // Shown only in the custom colour-temperature white balance.
  const bytes_t wb_custom = record_bytes({0x5005, UINT16, 0x8012, {2, 0x8012}});
  const bytes_t wb_daylight = record_bytes({0x5005, UINT16, 2, {2, 0x8012}});
  // In daylight white balance the text is empty although the camera still reports 5500. The list
  // of 75 choices stays the same in both cases.
  struct row_t {
    bytes_t wb;
    const char* shown;
  } rows[] = {{wb_daylight, ""}, {wb_custom, "5500K"}};
  for (const row_t& r : rows) {
    camera.answer(MTPOP_SonyAlpha_GetDevicePropValues, FakeCamera::OK,
                  PtpBytes().put32(2).put32(0).append(ct).append(r.wb).bytes());
    mtpsony_read_all_properties(dev);
    ASSERT_TRUE(cameraproperty_refresh(dev, dev.cameraproperties[CAMERAPROPERTYTYPE_ColourTemperature]));
    EXPECT_EQ(text(CAMERAPROPERTYTYPE_ColourTemperature), r.shown);
    EXPECT_EQ(range(CAMERAPROPERTYTYPE_ColourTemperature).size(), 75u);
  }
}

TEST_F(SonyTest, PixelShiftModeOffersOffAndEachPhotoCount) {
  camera.answer(MTPOP_SonyAlpha_GetDeviceInfoEx, FakeCamera::OK,
                PtpBytes().put16(200).array16({0x9207, 0x9209, 0x9205}).array16({0xD239, 0xD23A}).bytes());
  // With the status at 0 the photo count of 3 is ignored and Off is shown.
  struct row_t {
    int64_t status, photos;
    const char* shown;
  } rows[] = {{0, 3, "Off"}, {1, 5, "5 photos"}, {1, 3, "3 photos"}};
  for (const row_t& r : rows) {
    set_records({{0xD239, UINT8, r.status, {0, 1}}, {0xD23A, UINT8, r.photos, {1, 3, 5}}});
    if (!dev.is_connected) connect();
    mtpsony_read_all_properties(dev);
    ASSERT_TRUE(cameraproperty_refresh(dev, dev.cameraproperties[CAMERAPROPERTYTYPE_PixelShiftMode]));
    // The camera also lists a count of 1, which is not offered as a mode; Off takes the first
    // place instead.
    EXPECT_EQ(range(CAMERAPROPERTYTYPE_PixelShiftMode), (std::vector<std::string>{"Off", "3 photos", "5 photos"}));
    EXPECT_EQ(text(CAMERAPROPERTYTYPE_PixelShiftMode), r.shown);
  }
  camera.clear_calls();
  camera.written.clear();
  // Choosing a photo count takes two actions: a control that changes the mode, and a property
  // write that stores the count as one byte.
  ASSERT_TRUE(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_PixelShiftMode, text_t("5 photos")));
  EXPECT_EQ(controls(), (std::vector<std::string>{"d2d4=2"}));
  EXPECT_EQ(camera.count(MTPOP_SonyAlpha_SetDevicePropValueEx, 0xD23A), 1u);
  EXPECT_EQ(camera.written.back(), ptp_int(UINT8, 5));
}

// A camera's record count is never trusted beyond the bytes it sent.
TEST_F(SonyTest, AllPropertiesReadIsBoundedByTheData) {
  const bytes_t focus = record_bytes({0xD213, UINT16, 2, {}});
  const bytes_t pending = record_bytes({0xD215, UINT16, 0x8001, {}});
  // This code is not in the extended info. Its record carries a value list, so the reader has to
  // work out its length to find the record behind it.
  const bytes_t unknown = record_bytes({0xD2F0, UINT16, 9, {1, 9}});
  // With a stated count of 50, both real records are still read and a warning is logged. The cut
  // record lacks its last byte: the one before it is kept and the cut one stays unread. The count
  // 0xFFFFFFFF without data must end at once instead of looping that often.
  struct row_t {
    const char* name;
    bytes_t data;
    int64_t focus, pending;  // -1: not read
    bool warned;
  } rows[] = {
      {"count above the records", PtpBytes().put32(50).put32(0).append(focus).append(pending).bytes(), 2, 0x8001,
       true},
      {"unknown record skipped", PtpBytes().put32(2).put32(0).append(unknown).append(focus).bytes(), 2, -1, false},
      {"cut record ends the read",
       PtpBytes().put32(2).put32(0).append(focus).append(bytes_t(pending.begin(), pending.end() - 1)).bytes(), 2,
       -1, true},
      {"huge count, no records", PtpBytes().put32(0xFFFFFFFF).put32(0).bytes(), -1, -1, true},
  };
  for (const row_t& r : rows) {
    // A fresh device for each row keeps values read for an earlier row from passing as valid in
    // this one.
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    sony_camera("ILCE-7M3", 200, {});
    camera.answer(MTPOP_SonyAlpha_GetDevicePropValues, FakeCamera::OK, r.data);
    // Cleared before connecting, so a warning found below belongs to this row.
    log.clear();
    connect();
    const mtppropertyinfo_t* f = mtpdevice_find_property(dev, 0xD213);
    const mtppropertyinfo_t* p = mtpdevice_find_property(dev, 0xD215);
    // Both properties exist even when no record was read, because the extended info lists them.
    // Whether a value arrived is told by is_valid alone.
    ASSERT_TRUE(f && p);
    EXPECT_EQ(f->is_valid ? mtpvalue_to_int(f->current_value) : -1, r.focus) << r.name;
    EXPECT_EQ(p->is_valid ? mtpvalue_to_int(p->current_value) : -1, r.pending) << r.name;
    EXPECT_EQ(log.contains("Sony property records:", LOGLEVEL_Warning), r.warned) << r.name;
  }
}

TEST_F(SonyTest, LiveViewOffsetIsFoundOnceAndReused) {
  const bytes_t jpeg = PtpPhotoTest::jpeg_of(16, 8, [](u32 x, u32) { return u8(x * 8); });
  // Built at its final size: g++ 12 at -O3 misreads an insert at the end as an overflow.
  bytes_t frame(120 + jpeg.size(), 0x11);
  frame[40] = 0xFF;  // a signature that does not decode
  frame[41] = 0xD8;
  std::copy(jpeg.begin(), jpeg.end(), frame.begin() + 120);
  camera.answer(MTPOP_GetObject, FakeCamera::OK, frame);
  connect();
  ASSERT_TRUE(mtpdevice_enable_liveview(dev, true));
  // The first frame is searched and the next two reuse the offset. That is why each log message is
  // expected once for three frames.
  for (int i = 0; i < 3; ++i) mtpsony_read_liveview_image(dev);
  EXPECT_EQ(dev.sony.liveview_offset, 120u);
  EXPECT_EQ(log.count("Sony live view offset found at: 120 - JPEG"), 1u);
  EXPECT_EQ(log.count("skipping Sony live view offset at: 40 - JPEG"), 1u);
  EXPECT_EQ(dev.camera.liveview.num_frames, 3u);
  // The image must start at the signature, without the 120 bytes in front of it.
  EXPECT_EQ(bytes_t(buffer_bytes(dev.camera.liveview.image),
                    buffer_bytes(dev.camera.liveview.image) + buffer_num_bytes(dev.camera.liveview.image)),
            jpeg);
  // A shorter frame than the offset searches again from the start.
  camera.answer(MTPOP_GetObject, FakeCamera::OK, jpeg);
  mtpsony_read_liveview_image(dev);
  EXPECT_EQ(dev.sony.liveview_offset, 0u);
  // No signature at all: no frame and no log line.
  log.clear();
  // The filler contains no JPEG signature, so the frame count stays at 4: three frames from the
  // loop and one from the bare JPEG.
  camera.answer(MTPOP_GetObject, FakeCamera::OK, bytes_t(6000, 0x22));
  mtpsony_read_liveview_image(dev);
  EXPECT_EQ(dev.camera.liveview.num_frames, 4u);
  EXPECT_FALSE(log.contains("live view offset"));
}

TEST_F(SonyTest, ZoomFactorPrefers59ThenTheThirdOffer) {
  // 59 wins wherever it is offered. Otherwise the third factor is taken, or the second when there
  // are just two. With one factor or none the result is 59 even though the camera did not offer
  // it.
  struct row_t {
    std::vector<int64_t> factors;
    u64 chosen;
  } rows[] = {{{10, 59, 100}, 59}, {{10, 25, 50}, 50}, {{10, 25}, 25}, {{10}, 59}, {{}, 59}};
  for (const row_t& r : rows) {
    mtppropertyinfo_t info;
    mtppropertyinfo_init(info);
    mtpdataset_init(info.dataset, MTPFORMFLAG_Enumeration, UINT64);
    std::vector<int64_t> values;
    // The factor sits above the lower 32 bits, which hold the window position, so it is shifted to
    // match what a camera sends.
    for (int64_t f : r.factors) values.push_back(f << 32);
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    mtpbuffer_load(buf, ptp_enum(UINT64, values));
    u64 cursor = 0;
    ASSERT_TRUE(mtpdataset_parse(info.dataset, buf, cursor));
    EXPECT_EQ(mtpsony_liveview_zoom_factor(info), r.chosen);
    mtpbuffer_free(buf);
    mtppropertyinfo_free(info);
  }
}

TEST_F(SonyTest, ZoomWindowMovesOnItsGridAndStaysOnIt) {
  // Zoomed 5.9x at the centre of the 640 x 480 grid.
  const int64_t centre = (int64_t(59) << 32) | (320 << 16) | 240;
  // The zoom counts as on because the current value has a factor of 59 in its upper half.
  set_records({{0xD254, UINT64, centre, {0, int64_t(59) << 32}}});
  connect();
  ASSERT_TRUE(mtpdevice_enable_liveview(dev, true));
  EXPECT_TRUE(dev.camera.liveview.zoom_is_enabled);
  // 6000 sensor pixels wide: one grid step is 9.375 pixels; the new centre is truncated.
  struct row_t {
    s32 dx, dy;
    u64 x, y;
  } rows[] = {{29, 0, 323, 240}, {-10, 0, 318, 240}, {0, -100000, 320, 0}, {100000, 100000, 640, 480}};
  // Moves do not add up, as each row starts from 320, 240 again, the position the camera still
  // reports. 29 / 9.375 is 3.09, so x becomes 323; -10 / 9.375 is -1.07, giving 318.93, cut to
  // 318. Very large moves stop at the edges of the grid, 0 and 640 or 480.
  for (const row_t& r : rows) {
    EXPECT_TRUE(mtpsony_set_liveview_position(dev, r.dx, r.dy));
    // One 64-bit number carries the factor above bit 32, x above bit 16 and y in the lowest bits.
    EXPECT_EQ(dev.sony.liveview_zoom, (u64(59) << 32) | (r.x << 16) | r.y) << r.dx << "," << r.dy;
  }
  // A body of unknown sensor size has no grid to move on.
  dev.sony.sensor_width = 0;
  dev.sony.sensor_height = 0;
  EXPECT_FALSE(mtpsony_set_liveview_position(dev, 10, 10));
  // The camera still reports a factor of 59, but without a sensor size the status read switches
  // the zoom flag off.
  mtpsony_read_liveview_status(dev);
  EXPECT_FALSE(dev.camera.liveview.zoom_is_enabled);
}

// A camera describing the zoom as a string gives no zoom window, and switching
// zoom off writes nothing: the string's bytes are no zoom value.
TEST_F(SonyTest, AZoomPropertyThatIsNoNumberIsNotRead) {
  PtpBytes zoom;
  // 0xFFFF is the PTP type for strings. The two texts are the default and the current value, and
  // the final 0 says that no range or list follows.
  zoom.put16(0xD254).put16(0xFFFF).put8(1).put8(0).str("5.9x").str("5.9x").put8(0);
  camera.answer(MTPOP_SonyAlpha_GetDevicePropValues, FakeCamera::OK, PtpBytes().put32(1).put32(0).append(zoom.bytes()).bytes());
  connect();
  const mtppropertyinfo_t* info = mtpdevice_find_property(dev, 0xD254);
  // Makes sure the string was really read and stored. Otherwise the checks below would also pass
  // for a property that never arrived.
  ASSERT_TRUE(info && info->current_value.type == 0xFFFF) << log.dump();
  ASSERT_TRUE(mtpdevice_enable_liveview(dev, true));
  EXPECT_FALSE(dev.camera.liveview.zoom_is_enabled);
  // Cleared after live view is on, so the counts below cover just the zoom calls.
  camera.clear_calls();
  mtpsony_enable_liveview_zoom(dev, false);
  mtpsony_enable_liveview_zoom(dev, true);
  EXPECT_FALSE(mtpsony_set_liveview_position(dev, 10, 10));
  // Both ways of writing a property are checked, the Sony operation and the standard one.
  EXPECT_EQ(camera.count(MTPOP_SonyAlpha_SetDevicePropValueEx), 0u);
  EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue), 0u);
  EXPECT_TRUE(log.contains("Sony live view zoom is not a number", LOGLEVEL_Warning));
}

}  // namespace
}  // namespace zu::test
