/*
 * Runs the UMC driver against a scripted fake camera and compares what it sends, writes, logs and
 * keeps in dev with what is expected. UmcTest gives the fake its standing answers for the
 * handshake and for the read of all properties; a test then replaces the property records to act
 * out a change on the camera. Such a change reaches dev through connect, a poll or
 * mtpumc_read_all_properties, so the records must be set before one of these. Time is moved by the
 * overridden clock, which lets a test stand just before and just after a limit. Calls and writes
 * pile up in the fake until clear(), so it is called ahead of the action whose controls are
 * compared.
 */
#include "zu/mtp/mtp_sonyumc.h"

#include <string>
#include <vector>

#include "ptp_device_fixture.h"
#include "ptp_sony_records.h"
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu::test {
namespace {

// ZoomInfo: an AUINT8 whose first element is the zoom position.
bytes_t zoom_record(u8 position) {
  // The two-element array is written twice, so either copy gives the same position. Each copy is a
  // 32-bit count of 2, the position and a zero, and the whole record takes 6 + 2 * 6 + 1 = 19
  // bytes.
  PtpBytes b;
  b.put16(0xD6BF).put16(MTPDATATYPE_AUINT8).put8(0).put8(0);
  for (int i = 0; i < 2; ++i) b.put32(2).put8(position).put8(0);
  return b.put8(0).bytes();
}

// The count is passed apart from the records so that a test can announce more of them than follow.
bytes_t all_properties(const std::vector<bytes_t>& records, u64 count) {
  PtpBytes b;
  b.put64(count);
  for (const bytes_t& r : records) b.append(r);
  return b.bytes();
}

// A Sony UMC-R10C with the whole SDIO set; its extended description lists the
// UMC properties.
class UmcTest : public PtpDeviceTest {
 protected:
  // The base fixture is set up first because the answers below go into its camera. A copy of the
  // device info stays in deviceinfo, from which a test can take away operations before handing it
  // to the camera again.
  void SetUp() override {
    PtpDeviceTest::SetUp();
    DeviceInfoFixture info = standard_deviceinfo();
    info.manufacturer = "Sony Corporation";
    info.model = "UMC-R10C";
    info.operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1008, 0x1009, 0x100B,
                       0x96FE, 0x96F8, 0x96FD, 0x96F6, 0x96FA};
    info.properties = {0x5001};
    deviceinfo = info;
    camera.set_deviceinfo(info);
    for (u32 op : {0x96F8u, 0x96FAu}) camera.answer(op);
    camera.answer(MTPOP_SonyUMC_Connect, FakeCamera::OK, {0});
    // The data is a 16-bit 200 and two counted lists of codes. 0x2001 has no mapping and causes
    // the warning that the handshake test looks for. 0x5001 is in DeviceInfo as well, which lets
    // the same test check that it ends up listed once.
    camera.answer(MTPOP_SonyUMC_GetExtDeviceInfo, FakeCamera::OK,
                  PtpBytes()
                      .put16(200)
                      .array16({0x1009, 0x4002, 0x2001})
                      .array16({0xD6B0, 0xD6B1, 0xD6B7, 0xD6B8, 0xD6B9, 0xD6BF, 0xD6C3, 0xD6C5, 0xD6C6, 0xD6CB,
                                0xD6CD, 0xD6CF, 0xD6E2, 0xD6E7, 0xD6EA, 0xD6EC, 0xD6F0, 0xD6F1, 0xD6F2, 0x5001})
                      .bytes());
    set_records({});
  }
  // Replaces the whole answer, so a property left out here is missing from the next read. Raw
  // records in extra come before those built from records, and the announced count covers both.
  // Nothing changes in dev until the driver reads again.
  void set_records(const std::vector<sonyrecord_t>& records, std::vector<bytes_t> extra = {}) {
    for (const sonyrecord_t& r : records) extra.push_back(record_bytes(r));
    camera.answer(MTPOP_SonyUMC_GetAllExtDevicePropInfo, FakeCamera::OK, all_properties(extra, extra.size()));
  }
  // Control codes and values sent, in order ("d61d=2").
  std::vector<std::string> controls() const { return controls_sent(camera, MTPOP_SonyUMC_ControlDevice); }
  // Forgets what was sent and written but keeps the scripted answers, the log and the state of
  // dev.
  void clear() {
    camera.clear_calls();
    camera.written.clear();
  }
  // The clock jumps by the full time and one poll follows, so a long gap is seen by the driver as
  // a single late poll, not as many.
  void poll_after_ms(s64 ms) {
    clock_override_advance_us(ms * 1000);
    mtpdevice_poll(dev);
  }
  std::string text(u32 type) const { return string_to_std(dev.camera.properties[type].value); }
  // Reduces the recorded calls to the handshake ones, in order, with their first parameter: a
  // Connect with 2 becomes "connect2". Other operations are dropped, so calls between the phases
  // do not disturb a comparison.
  std::vector<std::string> sdio_phases() const {
    std::vector<std::string> out;
    for (const FakeCamera::call_t& c : camera.calls) {
      if (c.operation == MTPOP_SonyUMC_Connect) out.push_back("connect" + std::to_string(c.params[0]));
      if (c.operation == MTPOP_SonyUMC_GetExtDeviceInfo) out.push_back("ext" + std::to_string(c.params[0]));
    }
    return out;
  }
  DeviceInfoFixture deviceinfo;
};

// The texts are compared letter for letter, so the two "Fluorsecent" spellings have to stay as
// they are.
TEST_F(UmcTest, ValueTextsAreTheUmcOnesSpelledAsTheCameraHasThem) {
  connect();
  struct row_t {
    u32 code, datatype;
    int64_t value;
    const char* text;
  };
  // Apertures are hundredths: 280 gives "2.8" and 1100 gives "11". A shutter speed has two 16-bit
  // halves: 0x000100FA is 1 over 250. With a low half of 1 the high half counts tenths of a
  // second, so 0x0014 (20) gives "2" and 0x000F (15) gives "1.5". 0xFFFFFFFE is not split but
  // stands for "Bulb".
  const row_t rows[] = {
      {0xD6B0, UINT32, 0x8014, "Speed Priority Continuous"},
      {0xD6B3, UINT32, 2, "16:9"},
      {0xD6B7, UINT32, 3, "Small"},
      {0xD6B8, UINT32, 0x8002, "Fluorescent Cool White"},
      {0xD6B8, UINT32, 0x8003, "Fluorsecent Day White"},
      {0xD6B8, UINT32, 0x8004, "Fluorsecent Daylight"},
      {0xD6B8, UINT32, 0x8012, "Custom Colour Temp"},
      {0xD6B9, UINT32, 19, "RAW + JPEG Normal"},
      {0xD6C5, UINT32, 280, "2.8"},
      {0xD6C5, UINT32, 1100, "11"},
      {0xD6CB, UINT32, 0x8004, "AF Continuous"},
      {0xD6CC, UINT32, 0x8054, "Movie Intelligent AUTO"},
      {0xD6CF, UINT32, 2, "Card"},
      {0xD6EA, UINT32, 0xFFFFFFFE, "Bulb"},
      {0xD6EA, UINT32, 0x000100FA, "1/250"},
      {0xD6EA, UINT32, 0x00140001, "2"},
      {0xD6EA, UINT32, 0x000F0001, "1.5"},
      {0xD6F0, UINT32, 5600, "5600K"},
      {0xD6F1, UINT32, 14, "Battery & USB"},
      {0xD6F2, UINT32, 0xFFFFFF, "AUTO"},
      {0xD6F2, UINT32, 400, "400"},
  };
  string_t out;
  string_init(out);
  mtpvalue_t v;
  mtpvalue_init(v);
  // out is not cleared between rows, so a text that was appended instead of replaced would fail
  // from the second row on.
  for (const row_t& r : rows) {
    mtpvalue_set_int(v, r.datatype, r.value);
    mtpumc_compute_str(dev, out, v, r.code);
    EXPECT_EQ(string_to_std(out), r.text) << std::hex << r.code << " " << r.value;
  }
  // The exposure steps, signed thousandths: 19 of them.
  const std::vector<std::pair<int, const char*>> steps = {
      {0, "0.0"},     {300, "0.3"},   {700, "0.7"},   {1000, "1.0"},  {1300, "1.3"},  {1700, "1.7"},  {2000, "2.0"},
      {2300, "2.3"},  {2700, "2.7"},  {3000, "3.0"},  {-300, "-0.3"}, {-700, "-0.7"}, {-1000, "-1.0"}, {-1300, "-1.3"},
      {-1700, "-1.7"}, {-2000, "-2.0"}, {-2300, "-2.3"}, {-2700, "-2.7"}, {-3000, "-3.0"}};
  EXPECT_EQ(steps.size(), 19u);
  for (const auto& [value, expect] : steps) {
    mtpvalue_set_int(v, INT16, value);
    mtpumc_compute_str(dev, out, v, 0xD6C3);
    EXPECT_EQ(string_to_std(out), expect) << value;
  }
  // A list where a number belongs is shown as the list, not taken for a number.
  mtpvalue_set_type(v, MTPDATATYPE_AUINT32);
  mtpumc_compute_str(dev, out, v, 0xD6B7);
  // What is checked is that no assertion was raised on the way; the text made from the empty list
  // is not compared.
  EXPECT_EQ(assert_count(), 0u);
  mtpvalue_free(v);
  string_free(out);
}

TEST_F(UmcTest, HandshakeMapsTheExtendedCodesAndInstallsTheFullSet) {
  ASSERT_TRUE(setup()) << log.dump();
  EXPECT_EQ(dev.protocol, MTPPROTOCOL_SonyUMC);
  EXPECT_EQ(sdio_phases(), (std::vector<std::string>{"connect1", "connect2", "ext200", "connect3"}));
  EXPECT_TRUE(log.contains("unmapped UMC code: 2001", LOGLEVEL_Warning));
  // The code comes from both DeviceInfo and the extended description, so joining the two lists
  // must not enter it twice.
  u32 listed = 0;
  for (u64 i = 0; i < array_size(dev.deviceinfo.supported_properties); ++i)
    listed += *array_get(dev.deviceinfo.supported_properties, i) == 0x5001;
  EXPECT_EQ(listed, 1u);
  EXPECT_NE(mtpdevice_find_property(dev, 0xD6EA), nullptr);
  EXPECT_EQ(dev.hooks.capture, &mtpumc_capture);
  EXPECT_EQ(dev.hooks.read_power, &mtpumc_read_power);
  EXPECT_EQ(dev.hooks.read_datetime, &mtpumc_read_datetime);
  EXPECT_EQ(dev.cameraproperties[QUALITY].refresh, &mtpumc_refresh_quality);
  // The UMC state has its own sensor width, and the one in dev.sony must stay untouched by this
  // handshake.
  EXPECT_EQ(dev.sony.sensor_width, 0u);
  EXPECT_EQ(dev.umc.sensor_width, 5456u);
  // Without one of the SDIO operations the body is driven by the standard.
  deviceinfo.operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1008, 0x1009, 0x100B, 0x96FE, 0x96F8, 0x96FD, 0x96F6};
  camera.set_deviceinfo(deviceinfo);
  ASSERT_TRUE(setup());
  EXPECT_NE(dev.hooks.capture, &mtpumc_capture);
  EXPECT_EQ(dev.hooks.start_bulb, nullptr);
  EXPECT_EQ(dev.hooks.enable_video, nullptr);
  EXPECT_EQ(dev.hooks.enable_liveview, nullptr);
  EXPECT_EQ(dev.hooks.set_powerzoom_position, nullptr);
}

// The camera may not answer its extended description at once: the session is
// not held for it; later polls ask again within five seconds. A body whose
// DeviceInfo lists only the handshake gets its other SDIO operations from it.
TEST_F(UmcTest, LateExtendedDescriptionIsReadAtALaterPollWithinItsTime) {
  struct row_t {
    const char* name;
    u32 failures;
    bool completed;
    bool only_handshake_listed;
  };
  // The refusals a row leaves unasked go on to the next: the last rows are never answered.
  const row_t rows[] = {{"answered at the third asking", 2, true, false},
                        {"the SDIO set in it, answered at the third asking", 2, true, true},
                        {"never answered in time", 100, false, false},
                        {"the SDIO set in it, never answered in time", 100, false, true}};
  for (const row_t& r : rows) {
    // Each row starts with a new dev; otherwise the hooks and properties of a completed handshake
    // would still be there for a row that must not complete.
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    DeviceInfoFixture info = deviceinfo;
    // DeviceInfo now lacks 0x96F8, 0x96F6 and 0x96FA, and the extended description supplies them
    // in its first list. The driver therefore cannot know of the full set until that description
    // has been read.
    if (r.only_handshake_listed) {
      info.operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1008, 0x1009, 0x100B, 0x96FE, 0x96FD};
      camera.answer(MTPOP_SonyUMC_GetExtDeviceInfo, FakeCamera::OK,
                    PtpBytes()
                        .put16(200)
                        .array16({0x1009, 0x96F8, 0x96F6, 0x96FA})
                        .array16({0xD6B1, 0xD6E7, 0xD6EA, 0xD6F1})
                        .bytes());
    }
    camera.set_deviceinfo(info);
    // One-time answers are used up before the standing one. Two refusals make the third asking
    // succeed, while 100 are more than the driver asks for in the time this row runs.
    for (u32 i = 0; i < r.failures; ++i) camera.answer_once(MTPOP_SonyUMC_GetExtDeviceInfo, 0x2002);
    clear();
    const s64 before = clock_wall_us();
    ASSERT_TRUE(setup()) << r.name;
    // Set-up took no time of its own: no wait on the camera thread.
    EXPECT_EQ(clock_wall_us(), before) << r.name;
    ASSERT_TRUE(mtpdevice_connect(dev));
    // Twelve polls 500 ms apart cover 6 seconds, which goes past the 5 second limit, so the rows
    // without an answer reach the point of giving up.
    for (int i = 0; i < 12; ++i) poll_after_ms(500);
    const std::vector<std::string> phases = sdio_phases();
    // The third connect comes after the extended description, so finding it last shows that the
    // handshake went through to its end.
    EXPECT_EQ(phases.back() == "connect3", r.completed) << r.name;
    EXPECT_EQ(mtpdevice_find_property(dev, 0xD6EA) != nullptr, r.completed) << r.name;
    EXPECT_EQ(dev.hooks.read_power == &mtpumc_read_power, r.completed) << r.name;
    // The capture hook depends on the known operations, not on the finished handshake. With the
    // full set in DeviceInfo it is there even if the description never comes; with the handshake
    // alone listed it needs the description. read_power above needs the completed handshake in
    // both cases.
    EXPECT_EQ(dev.hooks.capture == &mtpumc_capture, r.completed || !r.only_handshake_listed) << r.name;
    EXPECT_EQ(log.contains("UMC extended device info not read within 5 s", LOGLEVEL_Warning), !r.completed)
        << r.name;
    // Giving up must end the pending state just as success does, or later polls would go on
    // asking.
    EXPECT_FALSE(dev.umc.handshake_pending) << r.name;
    mtpdevice_disconnect(dev);
    log.clear();
  }
}

TEST_F(UmcTest, AllPropertiesReadSkipsUnknownRecordsAndStopsAtTheData) {
  // The raw records go first, so the unknown 0xD6AA stands ahead of the zoom and the shutter
  // speed. Both can be read correctly only if the unknown record is stepped over by its exact
  // length, its list of values included.
  set_records({{0xD6EA, UINT32, 0x000100FA, {}}},
              {record_bytes({0xD6AA, UINT32, 7, {1, 2}}), zoom_record(42)});
  connect();
  // The pointer is used again after the second read below, which therefore has to update the
  // property in place.
  mtppropertyinfo_t* speed = mtpdevice_find_property(dev, 0xD6EA);
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(speed->is_valid);
  EXPECT_EQ(dev.camera.powerzoom.position, 42);
  // A count far beyond the records, then a record cut short: the walk ends at the data.
  bytes_t cut = record_bytes({0xD6C5, UINT32, 280, {280, 400}});
  cut.resize(cut.size() - 3);
  // The announced count is 2^40, or 1099511627776, the number expected in the log. One complete
  // record and a cut one follow, so the walk must report 1 read and must not loop or reserve
  // memory by the count.
  camera.answer(MTPOP_SonyUMC_GetAllExtDevicePropInfo, FakeCamera::OK,
                all_properties({record_bytes({0xD6EA, UINT32, 0x00140001, {}}), cut}, u64(1) << 40));
  log.clear();
  mtpumc_read_all_properties(dev);
  EXPECT_EQ(mtpvalue_to_uint(speed->current_value), 0x00140001u);
  EXPECT_TRUE(log.contains("PTP property value: SonyUMC_ShutterSpeed - 2")) << log.dump();
  EXPECT_TRUE(log.contains("Sony property records: 1 of 1099511627776 read")) << log.dump();
  // The cut record must not be applied in part: the aperture stays without a valid value.
  EXPECT_FALSE(mtpdevice_find_property(dev, 0xD6C5)->is_valid);
}

TEST_F(UmcTest, BulbFollowsTheShutterSpeedTextInAnyCase) {
  set_records({{0xD6EA, UINT32, 0xFFFFFFFE, {0xFFFFFFFE, 0x000100FA}}});
  connect();
  ASSERT_TRUE(cameraproperty_refresh(dev, dev.cameraproperties[CAMERAPROPERTYTYPE_ShutterSpeed]));
  mtpumc_read_all_properties(dev);
  EXPECT_TRUE(dev.camera.bulb.is_enabled);
  set_records({{0xD6EA, UINT32, 0x000100FA, {0xFFFFFFFE, 0x000100FA}}});
  // The order matters here: a read brings in the new raw value, the refresh turns it into text,
  // and the bulb state follows that text at the read after it.
  mtpumc_read_all_properties(dev);
  ASSERT_TRUE(cameraproperty_refresh(dev, dev.cameraproperties[CAMERAPROPERTYTYPE_ShutterSpeed]));
  mtpumc_read_all_properties(dev);
  EXPECT_FALSE(dev.camera.bulb.is_enabled);
}

TEST_F(UmcTest, CaptureThatNeverDeliversEndsFailedAfterFourSecondsWithButtonsReleased) {
  struct row_t {
    const char* name;
    int64_t focus_mode;
    std::vector<std::string> pressed;
    std::vector<std::string> at_timeout;
  };
  // With autofocus both buttons are held while waiting, and the timeout lets them go in reverse
  // order, d617 before d61d. With manual focus d617 is pressed and released at once, which leaves
  // nothing to release later.
  const row_t rows[] = {
      {"autofocus", 2, {"d61d=2", "d617=2"}, {"d617=1", "d61d=1"}},
      {"manual focus", 1, {"d617=2", "d617=1"}, {}},
  };
  u32 task = 10;
  for (const row_t& r : rows) {
    set_records({{0xD6CB, UINT32, r.focus_mode, {1, 2}}, {0xD6C6, INT16, 0, {}}});
    // The second row goes on with the same connection, so the read on the next line is what brings
    // its focus mode into dev before the capture.
    if (!dev.is_connected) connect();
    mtpumc_read_all_properties(dev);
    clear();
    mtpdevice_capture(dev, string_empty(), ++task);
    EXPECT_EQ(controls(), r.pressed) << r.name;
    clear();
    // 3900 ms is still inside the limit and the next 200 ms lead to 4100 ms, so the two checks
    // close in on the 4 second end from both sides.
    poll_after_ms(3900);
    EXPECT_TRUE(dev.camera.capture.is_pending) << r.name;
    poll_after_ms(200);
    EXPECT_FALSE(dev.camera.capture.is_pending) << r.name;
    EXPECT_EQ(controls(), r.at_timeout) << r.name;
    ASSERT_EQ(completed().size(), 1u) << r.name;
    EXPECT_FALSE(completed()[0].success) << r.name;
    EXPECT_EQ(dev.umc.capture_sequence, 0) << r.name;
    // The next row expects exactly one completed task, so this one's must not stay in the list.
    array_clear(dev.completed_tasks);
  }
}

TEST_F(UmcTest, PhotoOfferedIsQueuedOnceAndItsTakingEndsTheCapture) {
  ObjectInfoFixture photo;
  photo.filename = "DSC00001.JPG";
  camera.answer(MTPOP_GetObjectInfo, FakeCamera::OK, photo.bytes());
  set_records({{0xD6CB, UINT32, 2, {1, 2}}, {0xD6C6, INT16, 0, {}}});
  connect();
  mtpdevice_capture(dev, string_empty(), 7);
  // -1 in 0xD6C6 stands for a photo on offer, and 0 for none. The offer is left standing over two
  // polls to show that the second does not ask for the object or queue it again.
  set_records({{0xD6CB, UINT32, 2, {1, 2}}, {0xD6C6, INT16, -1, {}}});
  poll_after_ms(500);
  poll_after_ms(500);
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, SONY_PENDING_OBJECT), 1u);
  EXPECT_EQ(array_size(dev.pending_downloads), 1u);
  EXPECT_TRUE(dev.camera.capture.is_pending);
  // With the value back at 0 the photo counts as taken. This, not the queueing, ends the capture
  // with success and releases both buttons.
  set_records({{0xD6CB, UINT32, 2, {1, 2}}, {0xD6C6, INT16, 0, {}}});
  clear();
  poll_after_ms(500);
  EXPECT_FALSE(dev.camera.capture.is_pending);
  EXPECT_EQ(controls(), (std::vector<std::string>{"d617=1", "d61d=1"}));
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  // The queued download was never carried out, so it is dropped before the fixture goes down.
  mtpdevice_cancel_downloads(dev);
}

TEST_F(UmcTest, PowerZoomHoldsOneControlUntilNearTheTarget) {
  set_records({}, {zoom_record(10)});
  connect();
  clear();
  // Moves longer than a poll are held across polls.
  dev.poll_interval = 5;
  // 10 to 14: nothing is held, the move ends at the next poll.
  ASSERT_TRUE(mtpumc_set_powerzoom_position(dev, 14));
  EXPECT_TRUE(controls().empty());
  EXPECT_EQ(dev.camera.powerzoom.target, -1);
  // 10 to 60: tele held until within 5, then released.
  ASSERT_TRUE(mtpumc_set_powerzoom_position(dev, 60));
  EXPECT_EQ(controls(), (std::vector<std::string>{"d63c=2"}));
  // The position is still 10, so this step must neither send the held control again nor release
  // it.
  mtpumc_powerzoom_step(dev);
  EXPECT_EQ(controls().size(), 1u);
  set_records({}, {zoom_record(56)});
  mtpumc_read_all_properties(dev);
  mtpumc_powerzoom_step(dev);
  EXPECT_EQ(controls(), (std::vector<std::string>{"d63c=2", "d63c=1"}));
  EXPECT_EQ(dev.camera.powerzoom.target, -1);
  // Past the target it turns: the tele control goes before the wide one is held.
  clear();
  // From 56 to 90 the move starts towards tele. The jump to 99 is 9 past the target and thus
  // outside the near range, so the move turns round instead of ending.
  ASSERT_TRUE(mtpumc_set_powerzoom_position(dev, 90));
  set_records({}, {zoom_record(99)});
  mtpumc_read_all_properties(dev);
  mtpumc_powerzoom_step(dev);
  EXPECT_EQ(controls(), (std::vector<std::string>{"d63c=2", "d63c=1", "d63e=2"}));
  mtpumc_powerzoom_release(dev);
  EXPECT_EQ(controls().back(), "d63e=1");
  // Every tele step zooms towards tele.
  struct row_t {
    camerapowerzoomdirection_t direction;
    const char* control;
  } rows[] = {{CAMERAPOWERZOOMDIRECTION_Tele1, "d614"}, {CAMERAPOWERZOOMDIRECTION_Tele2, "d614"},
              {CAMERAPOWERZOOMDIRECTION_Tele3, "d614"}, {CAMERAPOWERZOOMDIRECTION_Wide1, "d613"},
              {CAMERAPOWERZOOMDIRECTION_Wide3, "d613"}};
  // A direction step is a press and a release within the same call, so it leaves no control held
  // for a later poll to release.
  for (const row_t& r : rows) {
    clear();
    ASSERT_TRUE(mtpumc_set_powerzoom_direction(dev, r.direction));
    EXPECT_EQ(controls(), (std::vector<std::string>{std::string(r.control) + "=2", std::string(r.control) + "=1"}))
        << r.direction;
  }
}

TEST_F(UmcTest, FocusStepHoldsTheDriveAndTheSameStepRestartsItsTime) {
  connect();
  clear();
  ASSERT_TRUE(mtpumc_liveview_focus(dev, LIVEVIEWFOCUSSTEP_Near1));
  // The second step comes 40 ms after the first and sends nothing, but counts the time anew. The
  // poll at 80 ms is 40 ms after it and keeps the drive; the poll at 100 ms is 60 ms after it and
  // releases. Counted from the first step, the poll at 80 ms would already be later than that.
  clock_override_advance_us(40000);
  ASSERT_TRUE(mtpumc_liveview_focus(dev, LIVEVIEWFOCUSSTEP_Near1));
  clock_override_advance_us(40000);
  mtpumc_poll_focus(dev);
  EXPECT_EQ(controls(), (std::vector<std::string>{"d6a3=2"}));
  clock_override_advance_us(20000);
  mtpumc_poll_focus(dev);
  EXPECT_EQ(controls(), (std::vector<std::string>{"d6a3=2", "d6a3=1"}));
  // The other way lets go of the held drive first.
  clear();
  ASSERT_TRUE(mtpumc_liveview_focus(dev, LIVEVIEWFOCUSSTEP_Far3));
  ASSERT_TRUE(mtpumc_liveview_focus(dev, LIVEVIEWFOCUSSTEP_Near2));
  EXPECT_EQ(controls(), (std::vector<std::string>{"d6a4=2", "d6a4=1", "d6a3=2"}));
}

TEST_F(UmcTest, LiveViewHeaderMustLieInsideThePayload) {
  connect();
  ASSERT_TRUE(mtpumc_enable_liveview(dev, true));
  // The seven bytes begin and end with the JPEG start and end markers. Behind the two 32-bit
  // header fields they start at offset 8, which makes a payload of 15 bytes, so 8 + 7 just fits
  // and 8 + 8 does not.
  const bytes_t picture = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  struct row_t {
    const char* name;
    u32 offset, length;
    bool frame;
  };
  const row_t rows[] = {
      {"the rest of the payload", 8, u32(picture.size()), true},
      {"one byte too long", 8, u32(picture.size()) + 1, false},
      {"an offset that would wrap around", 0xFFFFFFF0, 0x20, false},
      {"an empty picture", 8, 0, false},
  };
  for (const row_t& r : rows) {
    const u32 frames = dev.camera.liveview.num_frames;
    camera.answer_once(MTPOP_GetObject, FakeCamera::OK,
                       PtpBytes().put32(r.offset).put32(r.length).append(picture).bytes());
    mtpumc_read_liveview_image(dev);
    // The counter is compared with its value before the read, since an accepted frame raises it by
    // one and a refused one must leave it alone.
    EXPECT_EQ(dev.camera.liveview.num_frames, frames + (r.frame ? 1 : 0)) << r.name;
    if (r.frame) {
      const buffer_t& b = dev.camera.liveview.image;
      EXPECT_EQ(bytes_t(buffer_bytes(b), buffer_bytes(b) + buffer_num_bytes(b)), picture);
    }
    EXPECT_EQ(dev.camera.liveview.sensor_width, 5456u) << r.name;
  }
  // Just the offset is sent, so the header ends before its length field. No result is compared;
  // the call has to return from it.
  camera.answer_once(MTPOP_GetObject, FakeCamera::OK, PtpBytes().put32(8).bytes());
  mtpumc_read_liveview_image(dev);
}

TEST_F(UmcTest, QualityOfCompressionAndSizeAndItsWriteOrder) {
  set_records({{0xD6B7, UINT32, 1, {1, 2, 3}}, {0xD6B9, UINT32, 19, {2, 3, 19}}});
  connect();
  cameraproperty_t& quality = dev.cameraproperties[QUALITY];
  ASSERT_TRUE(cameraproperty_refresh(dev, quality)) << log.dump();
  EXPECT_EQ(text(QUALITY), "RAW + JPEG Normal Large");
  // RAW + JPEG gives two files for one release, and a capture has to expect both.
  EXPECT_EQ(dev.camera.photos_per_capture, 2u);
  // From a RAW quality the format is written first, then the size; both always.
  clear();
  ASSERT_TRUE(mtpumc_set_quality(dev, quality, 3));  // JPEG Normal Medium
  // Format and size are both written as 2, so the written values alone cannot show which came
  // first. The order is taken from the property codes in the calls.
  std::vector<u32> order;
  for (const FakeCamera::call_t& c : camera.calls)
    if (c.operation == MTPOP_SonyUMC_SetExtDevicePropValue) order.push_back(c.params[0]);
  EXPECT_EQ(order, (std::vector<u32>{0xD6B9, 0xD6B7}));
  EXPECT_EQ(camera.written[0], ptp_int(UINT32, 2));
  EXPECT_EQ(camera.written[1], ptp_int(UINT32, 2));
}

TEST_F(UmcTest, BatteryVideoAndOperatingMode) {
  // The battery value 150 lies above the range on purpose, and the level below is expected to be
  // capped at 100.
  set_records({{0xD6F1, UINT32, 1, {}}, {0xD6E7, UINT32, 150, {}}, {0xD6CD, UINT32, 0, {}},
               {0xD6E2, UINT32, 1, {1, 2, 3}}});
  connect();
  mtpumc_read_power(dev);
  EXPECT_EQ(dev.camera.power.battery_level, 100);
  EXPECT_EQ(u32(dev.camera.power.source), u32(CAMERAPOWERSOURCE_AC));
  clear();
  ASSERT_TRUE(mtpdevice_enable_video(dev, true, 60));
  EXPECT_EQ(controls(), (std::vector<std::string>{"d60f=2"}));
  EXPECT_TRUE(dev.camera.video.is_enabled);
  // Enabling video also goes through the task list, so that is emptied before the disconnect is
  // looked at.
  array_clear(dev.completed_tasks);
  clear();
  log.clear();
  mtpdevice_disconnect(dev);
  // The message is matched as the driver writes it, "operatong" included, so both places have to
  // change together. The write of 2 checked below must be the last one made during the disconnect.
  EXPECT_TRUE(log.contains("UMC operatong mode set to: 2")) << log.dump();
  ASSERT_FALSE(camera.written.empty());
  EXPECT_EQ(camera.written.back(), ptp_int(UINT32, 2));
}

}  // namespace
}  // namespace zu::test
