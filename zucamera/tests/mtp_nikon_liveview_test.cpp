/*
 * Runs the Nikon live-view code against a fake camera whose answers are scripted, then checks the
 * device state, the log, and the operations and property writes that the camera received. A test
 * connects a body, starts live view, scripts a frame for operation 0x9203 and asks the device to
 * read it. The fake does not change its live-view property when commanded, so tests set that
 * property themselves to play the camera's part. Tests that need other properties free the device,
 * initialise it again and connect a new body.
 */
#include <string>
#include <vector>

#include "ptp_photo_fixture.h"
#include "zu/mtp/mtp_nikon.h"

namespace zu::test {
namespace {

// A connected D90 (frame at byte 128, header at byte 0) with live view, focus-area
// moves, the focus motor, movies and the exposure preview; live view is off.
class MtpNikonLiveviewTest : public PtpDeviceTest {
 protected:
  void SetUp() override {
    PtpDeviceTest::SetUp();
    body("D90", {});
  }
  // Describes the camera and then connects, so the operations and properties must be listed before
  // the last line. Codes in extra_props are merely announced as supported; a test that needs a
  // descriptor or value for them sets it separately.
  void body(const std::string& model, std::vector<u16> extra_props) {
    configure_camera();
    DeviceInfoFixture info = standard_deviceinfo();
    info.manufacturer = "Nikon Corporation";
    info.model = model;
    info.extension_id = 10;
    info.operations.insert(info.operations.end(), {0x9201, 0x9202, 0x9203, 0x9204, 0x9205, 0x920A, 0x920B});
    info.properties.insert(info.properties.end(), {0xD1A2, 0xD1A5});
    info.properties.insert(info.properties.end(), extra_props.begin(), extra_props.end());
    camera.set_deviceinfo(info);
    camera.answer(MTPNIKONOP_DeviceReady);
    // 0x9203 is announced above but gets no answer here, because each test that reads frames
    // scripts its own.
    for (u32 op : {0x9201, 0x9202, 0x9204, 0x9205, 0x920A, 0x920B}) camera.answer(op);
    camera.set_property(enum_propdesc(0xD1A2, UINT8, 0, {0, 1}));
    camera.set_property(enum_propdesc(0xD1A5, UINT8, 0, {0, 1}));
    // Recording media on the card, as bodies start.
    camera.set_property(enum_propdesc(0xD10B, UINT8, 0, {0, 1, 2}));
    connect();
  }
  // The camera's live-view state after a command that changes it.
  void camera_liveview(bool on) {
    camera.set_property_value(0xD1A2, ptp_int(UINT8, on ? 1 : 0));
    // The device may still hold the old value, so it is invalidated to make the new one count.
    mtpdevice_invalidate_property(dev, 0xD1A2);
  }
  void start_liveview() {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(mtpnikon_enable_liveview(dev, true)) << log.dump();
    camera_liveview(true);
    ASSERT_TRUE(dev.camera.liveview.is_enabled);
  }
  // A header of 640 x 480 with its sensor region and AF region, big-endian.
  static bytes_t header(u16 region_x = 320, u16 region_y = 240, u16 af_x = 320, u16 af_y = 240) {
    // Twelve 16-bit words: two zeros, the sensor size (0x0280 by 0x01E0 is 640 by 480), the sensor
    // region's size and centre, then the AF region's size and centre. Regions are given by centre,
    // not by corner.
    PtpBytes b;
    for (u16 v : {u16(0), u16(0), u16(0x0280), u16(0x01E0), u16(320), u16(240), region_x, region_y, u16(64), u16(48),
                  af_x, af_y})
      b.put8(u8(v >> 8)).put8(u8(v));
    bytes_t out = b.bytes();
    // The rest of the header is zero, so the frame has its full header length.
    out.resize(MTPNIKON_LIVEVIEW_HEADER_SIZE, 0);
    return out;
  }
  // Header at 0, then `jpeg` at `offset`, optional extra bytes placed before it.
  static bytes_t frame(const bytes_t& head, u32 offset, const bytes_t& jpeg, u32 extra_at = 0,
                       const bytes_t& extra = {}) {
    // The filler 0x11 cannot be mistaken for a JPEG signature. The offset must be at least the
    // header's length, and any extra bytes must end before it, since both are copied into this
    // space. The JPEG is appended, so it starts exactly at the offset.
    bytes_t out(offset, 0x11);
    std::copy(head.begin(), head.end(), out.begin());
    if (!extra.empty()) std::copy(extra.begin(), extra.end(), out.begin() + extra_at);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
  }
  static bytes_t jpeg() {
    return PtpPhotoTest::jpeg_of(32, 24, [](u32 x, u32 y) { return u8(x * 7 + y * 3); });
  }
  bytes_t delivered() const {
    const buffer_t& b = dev.camera.liveview.image;
    return bytes_t(buffer_bytes(b), buffer_bytes(b) + buffer_num_bytes(b));
  }
  std::vector<u32> last_params(u32 operation) const {
    // Searches from the newest call back. An operation that was not sent gives an empty list,
    // which fails a comparison with expected parameters.
    for (auto it = camera.calls.rbegin(); it != camera.calls.rend(); ++it)
      if (it->operation == operation) return it->params;
    return {};
  }
};

TEST_F(MtpNikonLiveviewTest, FrameAtTheModelsOffsetIsDeliveredWithItsGeometry) {
  start_liveview();
  bytes_t pic = jpeg();
  camera.answer(0x9203, FakeCamera::OK, frame(header(), 128, pic));
  mtpnikon_read_liveview_image(dev);
  EXPECT_EQ(delivered(), pic);
  EXPECT_EQ(dev.camera.liveview.num_frames, 1u);
  // No message about the offset means that the model's own offset was accepted without a search.
  EXPECT_FALSE(log.contains("live view offset")) << log.dump();
  const cameraliveview_t& lv = dev.camera.liveview;
  EXPECT_EQ(lv.sensor_width, 640u);
  EXPECT_EQ(lv.sensor_height, 480u);
  // Edges come from centre and size: 320 - 320/2 = 160 on the left and 240 + 240/2 = 360 at the
  // bottom. The AF region gives 320 - 64/2 = 288 and 240 - 48/2 = 216.
  EXPECT_FLOAT_EQ(rect_x0(lv.sensor_region), 160.0f);
  EXPECT_FLOAT_EQ(rect_y1(lv.sensor_region), 360.0f);
  EXPECT_FLOAT_EQ(rect_x0(lv.af_region), 288.0f);
  EXPECT_FLOAT_EQ(rect_y0(lv.af_region), 216.0f);
  EXPECT_EQ(mtpnikon_header_field(dev.nikon.liveview_header, MTPNIKONHEADER_SensorWidth), 640u);
}

TEST_F(MtpNikonLiveviewTest, MovedFrameIsFoundBySearchAndItsOffsetReused) {
  start_liveview();
  bytes_t pic = jpeg();
  // A JPEG signature at 200 whose first segment is broken: it must be skipped.
  bytes_t decoy = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00};
  // The D90's offset of 128 now holds filler, which forces a search. The decoy at 200 has a
  // segment length of 0, impossible in a JPEG because the length counts its own two bytes, so the
  // search must go on to 384.
  camera.answer(0x9203, FakeCamera::OK, frame(header(), 384, pic, 200, decoy));
  mtpnikon_read_liveview_image(dev);
  EXPECT_TRUE(log.contains("live view offset is invalid")) << log.dump();
  EXPECT_TRUE(log.contains("skipping Nikon live view offset at: 200 - JPEG")) << log.dump();
  EXPECT_EQ(log.count("skipping Nikon live view offset"), 1u);
  EXPECT_TRUE(log.contains("Nikon live view offset found at: 384 - JPEG")) << log.dump();
  EXPECT_EQ(delivered(), pic);
  EXPECT_EQ(dev.nikon.liveview_offset, 384);

  // With the log cleared, silence about offsets proves that the second read went straight to 384.
  log.clear();
  mtpnikon_read_liveview_image(dev);
  EXPECT_FALSE(log.contains("offset")) << log.dump();
  EXPECT_EQ(dev.camera.liveview.num_frames, 2u);
}

TEST_F(MtpNikonLiveviewTest, FrameWithoutJpegIsDroppedAndSearchedAgainNextTime) {
  struct row_t {
    const char* name;
    bytes_t data;
    const char* error;
  };
  bytes_t no_jpeg = header();
  // The padding repeats the second byte of the JPEG signature without the 0xFF before it, so half
  // a signature must not count as a match.
  no_jpeg.resize(300, 0xD8);
  bytes_t late(600, 0);
  bytes_t pic = jpeg();
  std::copy(pic.begin(), pic.end(), std::back_inserter(late));  // past the first 512 bytes
  const row_t rows[] = {
      {"300 bytes, no signature", no_jpeg, "failed to get Nikon live view offset"},
      {"JPEG only after 512 bytes", late, "failed to get Nikon live view offset"},
      {"shorter than the model's offset", bytes_t(100, 0), "failed to get Nikon live view offset"},
      {"empty", {}, "failed to get Nikon live view offset"},
  };
  start_liveview();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    // Each failed row leaves the offset at -1, so it is put back to let the next row also start
    // from the model's offset.
    dev.nikon.liveview_offset = 128;
    camera.answer(0x9203, FakeCamera::OK, r.data);
    mtpnikon_read_liveview_image(dev);
    EXPECT_TRUE(log.contains(r.error, LOGLEVEL_Error)) << log.dump();
    // -1 marks the offset as unknown, which makes the next read search instead of trusting a stale
    // position.
    EXPECT_EQ(dev.nikon.liveview_offset, -1);
    EXPECT_EQ(dev.camera.liveview.num_frames, 0u);
  }
  // The next good frame is searched for and delivered.
  camera.answer(0x9203, FakeCamera::OK, frame(header(), 128, pic));
  mtpnikon_read_liveview_image(dev);
  EXPECT_EQ(dev.nikon.liveview_offset, 128);
  EXPECT_EQ(delivered(), pic);
}

TEST_F(MtpNikonLiveviewTest, FramesAreReadOnlyWhileLiveViewRunsAndTheCameraIsReady) {
  // A good frame is ready before live view starts, so a count of zero means that the device did
  // not ask for it.
  camera.answer(0x9203, FakeCamera::OK, frame(header(), 128, jpeg()));
  mtpnikon_read_liveview_image(dev);
  EXPECT_EQ(camera.count(0x9203), 0u);
  start_liveview();
  camera.answer(MTPNIKONOP_DeviceReady, 0x2019);
  mtpnikon_read_liveview_image(dev);
  mtpnikon_read_liveview_status(dev);
  EXPECT_EQ(camera.count(0x9203), 0u);
  // A camera that is not ready delays the polls but does not end live view.
  EXPECT_TRUE(dev.camera.liveview.is_enabled);
}

TEST_F(MtpNikonLiveviewTest, AfAreaMovesFromTheRegionCentreAndStayOnTheSensor) {
  struct row_t {
    const char* name;
    bool zoomed;
    s32 x, y;
    u32 px, py;
  };
  // The position is the region's centre plus the move, clamped to the sensor. From 320, 240 a move
  // of 10, -5 gives 330, 235. Moving by -400, -300 would give -80, -60 and becomes 0, 0; moving by
  // 1000, 1000 stops at 639, 479, the last pixel of 640 by 480.
  const row_t rows[] = {
      {"AF region centre", false, 10, -5, 330, 235},
      {"sensor region centre while zoomed", true, 10, -5, 110, 95},
      {"left of the sensor", false, -400, -300, 0, 0},
      {"past its far edge", false, 1000, 1000, 639, 479},
  };
  start_liveview();
  // The two centres differ so that the zoomed row, which starts from 100, 100, cannot pass by
  // using the AF region. No new frame is read between rows, so each move starts from this header
  // and not from the previous move.
  camera.answer(0x9203, FakeCamera::OK, frame(header(100, 100, 320, 240), 128, jpeg()));
  mtpnikon_read_liveview_image(dev);
  ASSERT_EQ(dev.camera.liveview.num_frames, 1u) << log.dump();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    dev.camera.liveview.zoom_is_enabled = r.zoomed;
    EXPECT_TRUE(mtpnikon_set_liveview_position(dev, r.x, r.y));
    EXPECT_EQ(last_params(0x9205), (std::vector<u32>{r.px, r.py}));
  }
  // Without a header there is no centre to move from, so the call must fail before it sends
  // anything.
  dev.nikon.liveview_header_offset = -1;
  camera.clear_calls();
  EXPECT_FALSE(mtpnikon_set_liveview_position(dev, 1, 1));
  EXPECT_EQ(camera.count(0x9205), 0u);
}

TEST_F(MtpNikonLiveviewTest, FocusStepsDriveTheMotor) {
  struct row_t {
    liveviewfocusstep_t step;
    u32 direction, amount;
  };
  // Direction 1 is near and 2 is far; the three step sizes are 20, 80 and 800 either way.
  const row_t rows[] = {
      {LIVEVIEWFOCUSSTEP_Near1, 1, 20}, {LIVEVIEWFOCUSSTEP_Near2, 1, 80}, {LIVEVIEWFOCUSSTEP_Near3, 1, 800},
      {LIVEVIEWFOCUSSTEP_Far1, 2, 20},  {LIVEVIEWFOCUSSTEP_Far2, 2, 80},  {LIVEVIEWFOCUSSTEP_Far3, 2, 800},
  };
  for (const row_t& r : rows) {
    EXPECT_TRUE(mtpnikon_liveview_focus(dev, r.step));
    EXPECT_EQ(last_params(0x9204), (std::vector<u32>{r.direction, r.amount})) << r.step;
  }
  // The invalid step below is meant to trigger an assertion, which is counted instead of failing
  // the test.
  allow_asserts();
  camera.clear_calls();
  EXPECT_FALSE(mtpnikon_liveview_focus(dev, liveviewfocusstep_t(6)));
  EXPECT_EQ(asserts(), 1u);
  EXPECT_EQ(camera.count(0x9204), 0u);
}

TEST_F(MtpNikonLiveviewTest, MovieFromLiveViewOffStartsAtTheNextReadyAnswerAndEndsLiveView) {
  ASSERT_TRUE(dev.camera.video.is_supported);
  // A movie needs live view, so this first call sends only the live-view start. The movie start,
  // 0x920A, stays pending, and no task completes yet.
  ASSERT_TRUE(mtpdevice_enable_video(dev, true, 5));
  EXPECT_EQ(camera.count(0x9201), 1u);
  EXPECT_EQ(camera.count(0x920A), 0u);
  EXPECT_TRUE(dev.camera.video.is_pending);
  EXPECT_TRUE(completed().empty());
  camera_liveview(true);

  // The ready check is what resumes the pending start: it sends 0x920A and completes the task.
  EXPECT_TRUE(mtpnikon_device_ready(dev));
  EXPECT_EQ(camera.count(0x920A), 1u);
  EXPECT_TRUE(dev.camera.video.is_enabled);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  // Emptied so that the count after stopping covers the stop alone.
  array_clear(dev.completed_tasks);

  ASSERT_TRUE(mtpdevice_enable_video(dev, false, 6));
  EXPECT_EQ(camera.count(0x920B), 1u);
  // Live view was started for the movie, so stopping the movie ends it as well.
  EXPECT_EQ(camera.count(0x9202), 1u);
  EXPECT_FALSE(dev.camera.video.is_enabled);
  EXPECT_FALSE(dev.camera.liveview.is_enabled);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  array_clear(dev.completed_tasks);
}

TEST_F(MtpNikonLiveviewTest, ExposurePreviewIsReportedRightAfterItsWrite) {
  start_liveview();
  camera.written.clear();
  EXPECT_TRUE(mtpnikon_enable_liveview_dof(dev, true));
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], bytes_t{1});
  // The flag is already up to date when the call returns, with no status poll in between.
  EXPECT_TRUE(dev.camera.liveview.dof_is_enabled);
  EXPECT_TRUE(dev.camera.liveview.is_enabled);
}

TEST_F(MtpNikonLiveviewTest, ZoomWritesThePreferredEntryOrItsFallback) {
  struct row_t {
    const char* name;
    u16 code;
    std::vector<int64_t> values;
    bool on;
    u8 written;  // the enumeration index
  };
  // The last column is an index, not a value. In the first row index 2 picks the value 5. Without
  // a 5, the area property falls back to the middle entry and the ratio property to the last one.
  // Turning zoom off picks the value 0 wherever it is listed, here at index 2.
  const row_t rows[] = {
      {"area, D90's 5 listed", 0xD1BD, {0, 2, 5, 8}, true, 2},
      {"area, 5 missing: middle entry", 0xD1BD, {0, 1, 2, 3, 4}, true, 2},
      {"ratio, 5 missing: last entry", 0xD1A3, {0, 1, 2, 3}, true, 3},
      {"ratio off", 0xD1A3, {3, 2, 0}, false, 2},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    // SetUp has already connected a body, so the device is reset before it connects to one that
    // lists this row's property.
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    body("D90", {r.code});
    // The written bytes are compared whole, so the width matters: the area property takes two
    // bytes and the ratio property one.
    u32 type = r.code == 0xD1BD ? UINT16 : UINT8;
    // Zoom starts at 0 when it is to be turned on and at a nonzero entry when it is to be turned
    // off, so each row asks for a real change.
    camera.set_property(enum_propdesc(r.code, type, r.on ? 0 : r.values[0], r.values));
    camera.written.clear();
    ASSERT_TRUE(dev.hooks.enable_liveview_zoom != nullptr);
    EXPECT_TRUE(dev.hooks.enable_liveview_zoom(dev, r.on));
    ASSERT_EQ(camera.written.size(), 1u);
    EXPECT_EQ(camera.written[0], ptp_int(type, r.values[r.written]));
    EXPECT_EQ(dev.camera.liveview.zoom_is_enabled, r.on);
  }
}

TEST_F(MtpNikonLiveviewTest, LiveViewUsesNormalAreaAfAndRestoresTheUsersMode) {
  mtpdevice_free(dev);
  mtpdevice_init(dev);
  body("D90", {0xD05D, 0xD1AC});
  camera.set_property(enum_propdesc(0xD05D, UINT8, 0, {0, 1, 2, 3}));
  camera.set_property(enum_propdesc(0xD1AC, UINT8, 1, {1, 2}));
  camera.written.clear();
  start_liveview();
  // The size is written when live view starts, whereas the AF area mode waits for the first status
  // poll.
  EXPECT_TRUE(log.contains("Nikon live view size set to: 2")) << log.dump();
  mtpnikon_read_liveview_status(dev);
  EXPECT_TRUE(log.contains("Nikon live view AF area mode set to: Normal Area AF")) << log.dump();
  // 0 is a real mode, the user's own, so "nothing saved" has to be -1.
  EXPECT_EQ(dev.nikon.saved_afarea, 0);
  // Later polls leave the mode alone.
  mtpnikon_read_liveview_status(dev);
  ASSERT_EQ(camera.written.size(), 2u);
  EXPECT_EQ(camera.written[0], bytes_t{2});  // size VGA
  EXPECT_EQ(camera.written[1], bytes_t{2});  // Normal Area AF
  EXPECT_TRUE(mtpnikon_enable_liveview(dev, false));
  // Ending live view writes the saved mode back as the third write, then forgets it, so it cannot
  // be restored twice.
  ASSERT_EQ(camera.written.size(), 3u);
  EXPECT_EQ(camera.written[2], bytes_t{0});  // the user's Face Detection AF
  EXPECT_EQ(dev.nikon.saved_afarea, -1);
  EXPECT_FALSE(dev.camera.liveview.is_enabled);
}

TEST_F(MtpNikonLiveviewTest, LiveViewOnACardOnlyCaptureBodyHoldsStorageUntilItEnds) {
  mtpdevice_free(dev);
  mtpdevice_init(dev);
  body("D90", {0xD10B});
  cameraproperty_t& storage = dev.cameraproperties[CAMERAPROPERTYTYPE_Storage];
  camera.calls.clear();
  start_liveview();
  EXPECT_TRUE(dev.nikon.storage_overridden);
  EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue, 0xD10B), 1u);
  // Plays the camera's side of the storage write, so that the refresh reads the overridden value.
  // While the override lasts, storage must not be offered as writeable.
  camera.set_property_value(0xD10B, ptp_int(UINT8, 1));
  mtpdevice_invalidate_property(dev, 0xD10B);
  ASSERT_TRUE(cameraproperty_refresh(dev, storage));
  EXPECT_FALSE(dev.camera.properties[CAMERAPROPERTYTYPE_Storage].is_writeable);
  // The camera ends live view by itself: the recording media is read again, not restored.
  camera_liveview(false);
  // Cleared so that the zero count below proves that no restoring write was sent.
  camera.calls.clear();
  mtpnikon_read_liveview_status(dev);
  EXPECT_FALSE(dev.nikon.storage_overridden);
  EXPECT_FALSE(dev.camera.liveview.is_enabled);
  EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue, 0xD10B), 0u);
  // The value is still 1, but with the override gone the refresh makes storage writeable again.
  ASSERT_TRUE(cameraproperty_refresh(dev, storage));
  EXPECT_TRUE(dev.camera.properties[CAMERAPROPERTYTYPE_Storage].is_writeable);
}

}  // namespace
}  // namespace zu::test
