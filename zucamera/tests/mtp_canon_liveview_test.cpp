/*
 * Exercises the Canon live view functions against a fake camera: events and canned replies go in,
 * and the tests compare property writes, operation calls, log lines and the state left in dev. A
 * test first calls body(), which picks the model and connects, then usually liveview_on(), and may
 * then feed viewfinder() replies built from joined records. What the camera was told and what it
 * has reported are separate here, so after a write a test sends the matching value event itself
 * where a later step builds on it. The recorded calls and writes pile up until cleared, so tests
 * clear them just before the step they measure.
 */
#include <string>
#include <vector>

#include "mtp_canon_fixture.h"
#include "zu/mtp/mtp_cameramodel.h"

namespace zu::test {
namespace {

constexpr u32 EVFOutputDevice = MTPPROP_CanonEVFOutputDevice;
constexpr u32 DepthOfField = MTPPROP_CanonDepthOfFieldPreview;
constexpr u32 RecordStatus = MTPPROP_CanonEVFRecordStatus;

// One viewfinder record: u32 size (header included), u32 type, the words.
bytes_t vf_record(u32 type, const std::vector<u32>& words) {
  PtpBytes b;
  for (u32 w : words) b.put32(w);
  return sized_record(type, b.bytes());
}

// The JPEG goes in as raw bytes, so the record size need not be a multiple of four. Six bytes of
// JPEG make a record of 8 + 6 = 14 bytes, and the next record starts right there, without padding.
bytes_t vf_frame(const bytes_t& jpeg) { return sized_record(1, jpeg); }

// The records lie back to back with no terminator after the last, so a walk over the result has to
// stop by the number of bytes left.
bytes_t join(const std::vector<bytes_t>& records) {
  PtpBytes b;
  for (const bytes_t& r : records) b.append(r);
  return b.bytes();
}

// A connected Canon body with live view, its zoom, lens drive, depth-of-field
// preview and movies; live view starts off.
class MtpCanonLiveviewTest : public MtpCanonTest {
 protected:
  // The base SetUp runs first because the codes below are appended to its lists. They reach the
  // device when body() reconfigures and connects; the live view hooks depend on them being listed.
  void SetUp() override {
    MtpCanonTest::SetUp();
    deviceinfo.operations.insert(deviceinfo.operations.end(), {0x9153, 0x9155, 0x9158, 0x9159});
    deviceinfo.properties.insert(deviceinfo.properties.end(), {0xD1B0, 0xD1B1, 0xD1B2, 0xD1B8, 0xD1BA});
    for (u32 op : {0x9153u, 0x9155u, 0x9158u, 0x9159u}) camera.answer(op);
  }
  // The model must be in deviceinfo before reconfigure(), and the events need a connected device.
  // A test may call this again to start over with another model, which also puts the output device
  // back to 0.
  void body(const char* model) {
    deviceinfo.model = model;
    reconfigure();
    connect();
    events({avail_list(EVFOutputDevice, {0, 1, 2}), prop_value(EVFOutputDevice, 0), avail_list(DepthOfField, {0, 1}),
            prop_value(DepthOfField, 0), avail_list(0xD1BA, {0, 1}), prop_value(0xD1BA, 0)});
  }
  // The camera's live view on, as its event reports it after the switch.
  void liveview_on() {
    // Output device 2 reads as on for mirrorless bodies and DSLRs alike, so this helper serves
    // both; 1 would still be off on a mirrorless body.
    events({prop_value(EVFOutputDevice, 2)});
    mtpcanon_read_liveview_status(dev);
    // A failed ASSERT returns from this helper alone, not from the calling test: the clearing
    // below is then skipped and the test runs on with the failure recorded.
    ASSERT_TRUE(dev.camera.liveview.is_enabled);
    camera.clear_calls();
    camera.written.clear();
  }
  // The reply is queued for a single request, so each call hands the reader just this data.
  // Nothing is returned; a test sees the outcome in dev.camera.liveview and in the log.
  void viewfinder(const bytes_t& data) {
    camera.answer_once(MTPOP_CanonGetViewFinderData, FakeCamera::OK, data);
    mtpcanon_read_liveview_image(dev);
  }
  // Copies the image out of the device's buffer, so the result stays valid when a later read
  // replaces the frame.
  bytes_t delivered() const {
    const buffer_t& b = dev.camera.liveview.image;
    return bytes_t(buffer_bytes(b), buffer_bytes(b) + buffer_num_bytes(b));
  }
  // Gives corners, not sizes: a zoom record with x 10, y 20, width 300 and height 200 has to
  // compare as {10, 20, 310, 220}.
  static std::vector<f32> corners(const rect_t& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }
  // Searches from the newest call back, so a repeated operation yields its latest parameters. An
  // empty result means either that it was not sent or that it was sent without parameters.
  std::vector<u32> params_of(u32 operation) const {
    for (auto it = camera.calls.rbegin(); it != camera.calls.rend(); ++it)
      if (it->operation == operation) return it->params;
    return {};
  }
  // The leading 12 is the size of the whole write, itself included: three words of four bytes.
  static bytes_t write_of(u32 code, u32 value) { return PtpBytes().put32(12).put32(code).put32(value).bytes(); }
};

// Each row reports a value, checks how it reads, then switches to the opposite state. An R5 at 1
// is off, so it gets switched on and the last write is 2; a 90D at 1 is on, so it gets switched
// off and the last write is 0. A wrong reading of 1 would therefore also turn the switch around.
TEST_F(MtpCanonLiveviewTest, OutputDeviceOneIsOffOnMirrorlessBodiesAndOnOnDslrs) {
  struct row_t {
    const char* model;
    u32 value;
    bool on;
    u32 off_written;  // what switching off writes
  };
  const row_t rows[] = {
      {"Canon EOS R5", 1, false, 1},
      {"Canon EOS R5", 2, true, 1},
      {"Canon EOS 90D", 1, true, 0},
      {"Canon EOS 90D", 0, false, 0},
  };
  for (const row_t& r : rows) {
    body(r.model);
    events({prop_value(EVFOutputDevice, r.value)});
    mtpcanon_read_liveview_status(dev);
    EXPECT_EQ(dev.camera.liveview.is_enabled, r.on) << r.model << " " << r.value;
    camera.written.clear();
    ASSERT_TRUE(mtpcanon_enable_liveview(dev, !r.on)) << r.model;
    EXPECT_EQ(dev.camera.liveview.is_enabled, !r.on);
    ASSERT_FALSE(camera.written.empty());
    // Only the last write is compared, because switching on may write another property before the
    // output device. off_written matters just for the rows that begin switched on.
    EXPECT_EQ(camera.written.back(), write_of(EVFOutputDevice, r.on ? r.off_written : 2)) << r.model << " " << r.value;
  }
}

TEST_F(MtpCanonLiveviewTest, HooksFollowWhatTheCameraLists) {
  body("Canon EOS R5");
  // A reference, not a copy: the second setup() below has to show through it.
  const mtphooks_t& h = dev.hooks;
  EXPECT_TRUE(h.enable_liveview && h.read_liveview_status && h.read_liveview_image && h.enable_liveview_zoom &&
              h.set_liveview_position && h.liveview_focus && h.enable_liveview_dof && h.enable_video &&
              h.read_video_status);
  // Setup runs again on the same device with the live view codes gone from both lists. The hooks
  // set by the first run must be cleared, not merely left unset, and the OR below fails if a
  // single one survives.
  deviceinfo.operations = {0x1001, 0x1002, 0x9116};
  deviceinfo.properties = {0x5001};
  reconfigure();
  ASSERT_TRUE(setup());
  EXPECT_FALSE(h.enable_liveview || h.read_liveview_status || h.read_liveview_image || h.enable_liveview_zoom ||
               h.set_liveview_position || h.liveview_focus || h.enable_liveview_dof || h.enable_video ||
               h.read_video_status);
}

TEST_F(MtpCanonLiveviewTest, SwitchingOnSetsLiveAfFirstAndSwitchingOffEndsAPendingAutofocus) {
  body("Canon EOS R5");
  // Focus mode 0 is not manual. With manual focus the autofocus further down would fail at once
  // and there would be nothing pending to end.
  events({avail_list(0xD108, {0, 1}), prop_value(0xD108, 0)});
  ASSERT_TRUE(mtpcanon_enable_liveview(dev, true));
  ASSERT_EQ(camera.written.size(), 2u);
  EXPECT_EQ(camera.written[0], write_of(0xD1BA, 1));
  EXPECT_EQ(camera.written[1], write_of(EVFOutputDevice, 2));
  events({prop_value(EVFOutputDevice, 2)});
  mtpdevice_autofocus(dev, 40);
  ASSERT_TRUE(dev.camera.autofocus.is_pending);
  camera.clear_calls();
  // Switching off cannot leave the autofocus task open: the camera gets one cancel and the task
  // completes as failed.
  ASSERT_TRUE(mtpcanon_enable_liveview(dev, false));
  EXPECT_EQ(camera.count(MTPOP_CanonAfCancel), 1u);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_FALSE(completed()[0].success);
  array_clear(dev.completed_tasks);
}

TEST_F(MtpCanonLiveviewTest, ViewfinderRecordsGiveFrameZoomAndGeometry) {
  body("Canon EOS 90D");
  liveview_on();
  const bytes_t jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 0xFF, 0xD9};
  struct row_t {
    const char* name;
    std::vector<bytes_t> records;
    bool zoomed;
    u32 width, height;
    std::vector<f32> af;
    std::vector<f32> sensor;
  };
  // Record 14 holds the sensor size, 5 the zoom origin, 13 the zoom rectangle as x, y, width,
  // height, and 4 the zoom factor. Without a rectangle the region is a fifth of the sensor: 6000 x
  // 4000 gives 1200 x 800, which from origin 100, 200 ends at 1300, 1000. The third row expects
  // 6940 again after the second reported 6000, so a size must not carry over from one read to the
  // next. Type 99 is there to be stepped over.
  const row_t rows[] = {
      {"a frame alone: the model's sensor, a fifth of it at the corner",
       {vf_frame(jpeg)}, false, 6940, 4640, {0, 0, 1388, 928}, {0, 0, 6940, 4640}},
      {"the camera's sensor size and a zoom origin",
       {vf_record(14, {6000, 4000}), vf_record(5, {100, 200}), vf_frame(jpeg)},
       false, 6000, 4000, {100, 200, 1300, 1000}, {0, 0, 6000, 4000}},
      {"zoomed in, the zoom rectangle is also the sensor region",
       {vf_record(4, {5}), vf_record(13, {10, 20, 300, 200}), vf_record(99, {7, 7}), vf_frame(jpeg)},
       true, 6940, 4640, {10, 20, 310, 220}, {10, 20, 310, 220}},
      {"a factor of 1 is not zoomed",
       {vf_record(4, {1}), vf_record(13, {10, 20, 300, 200}), vf_frame(jpeg)},
       false, 6940, 4640, {10, 20, 310, 220}, {0, 0, 6940, 4640}},
  };
  for (const row_t& r : rows) {
    // The device lives on across the rows, so the frame count is compared with its value before
    // the read.
    const u32 frames = dev.camera.liveview.num_frames;
    camera.clear_calls();
    viewfinder(join(r.records));
    EXPECT_EQ(params_of(MTPOP_CanonGetViewFinderData), std::vector<u32>{0x100000}) << r.name;
    const cameraliveview_t& lv = dev.camera.liveview;
    EXPECT_EQ(lv.num_frames, frames + 1) << r.name;
    EXPECT_EQ(delivered(), jpeg) << r.name;
    EXPECT_EQ(lv.zoom_is_enabled, r.zoomed) << r.name;
    EXPECT_EQ(lv.sensor_width, r.width) << r.name;
    EXPECT_EQ(lv.sensor_height, r.height) << r.name;
    EXPECT_EQ(corners(lv.af_region), r.af) << r.name;
    EXPECT_EQ(corners(lv.sensor_region), r.sensor) << r.name;
    // The corner of the region is also kept as the starting point for later position moves, so it
    // has to follow each read.
    EXPECT_EQ(dev.canon.zoom_x, s32(r.af[0])) << r.name;
    EXPECT_EQ(dev.canon.zoom_y, s32(r.af[1])) << r.name;
  }
  // With live view off the camera is not asked.
  events({prop_value(EVFOutputDevice, 0)});
  // Cleared after the event, so that the count below covers the image read alone.
  camera.clear_calls();
  mtpcanon_read_liveview_image(dev);
  EXPECT_EQ(camera.count(MTPOP_CanonGetViewFinderData), 0u);
}

// Records whose size cannot be right end the walk: a size of 0 would hold it on
// one record for ever, one below the header would wrap the payload size around.
TEST_F(MtpCanonLiveviewTest, BadViewfinderRecordSizesEndTheWalk) {
  body("Canon EOS 90D");
  liveview_on();
  const bytes_t jpeg = {0xFF, 0xD8, 9, 9, 0xFF, 0xD9};
  struct row_t {
    const char* name;
    bytes_t data;
    bool frame;
    u32 width;  // sensor width published
    const char* log;
  };
  // The bytes left are counted from the bad record on: 8 + 14 = 22 for the first row, 12 + 14 = 26
  // for the second. There the frame comes after the bad record and is lost, while in the third row
  // the size and frame read earlier are kept. A record 14 with one word lacks its height, so the
  // width stays at the model's 6940.
  const row_t rows[] = {
      {"a size of 0", join({PtpBytes().put32(0).put32(1).bytes(), vf_frame(jpeg)}), false, 6940,
       "Canon viewfinder record size invalid: 0 (22 bytes left)"},
      {"a size below the header", join({PtpBytes().put32(4).put32(1).put32(0).bytes(), vf_frame(jpeg)}), false, 6940,
       "Canon viewfinder record size invalid: 4 (26 bytes left)"},
      {"a size beyond the data, after good records",
       join({vf_record(14, {6000, 4000}), vf_frame(jpeg), PtpBytes().put32(64).put32(1).put32(5).bytes()}), true,
       6000, "Canon viewfinder record size invalid: 64 (12 bytes left)"},
      {"a record too short for its words is read over",
       join({vf_record(14, {6000}), vf_record(13, {1, 2, 3}), vf_frame(jpeg)}), true, 6940, nullptr},
      {"a header cut short ends the walk quietly", join({vf_frame(jpeg), PtpBytes().put32(16).put16(1).bytes()}),
       true, 6940, nullptr},
      {"an empty frame record brings no frame", join({sized_record(1, {})}), false, 6940, nullptr},
  };
  for (const row_t& r : rows) {
    log.clear();
    // Emptied for each row; otherwise the same JPEG left from an earlier row would pass for a new
    // one.
    buffer_clear(dev.camera.liveview.image);
    const u32 frames = dev.camera.liveview.num_frames;
    viewfinder(r.data);
    EXPECT_EQ(dev.camera.liveview.num_frames, frames + (r.frame ? 1 : 0)) << r.name;
    if (r.frame) {
      EXPECT_EQ(delivered(), jpeg) << r.name;
    }
    EXPECT_EQ(dev.camera.liveview.sensor_width, r.width) << r.name;
    if (r.log) {
      EXPECT_TRUE(log.contains(r.log, LOGLEVEL_Error)) << r.name << "\n" << log.dump();
    } else {
      EXPECT_FALSE(log.contains("record size invalid")) << r.name << "\n" << log.dump();
    }
  }
}

// The bit that counts is the lowest of the second word. The first reply has it clear (2) although
// the first word is 0xFFFF, and the autofocus stays pending; the second has it set (3) and ends
// it. Both replies lack a frame, so the record has to be handled on its own.
TEST_F(MtpCanonLiveviewTest, AfRecordWithItsFirstBitEndsAPendingAutofocusAsFocused) {
  body("Canon EOS R5");
  events({avail_list(0xD108, {0, 1}), prop_value(0xD108, 0)});
  liveview_on();
  mtpdevice_autofocus(dev, 41);
  viewfinder(join({vf_record(8, {0xFFFF, 2})}));
  EXPECT_TRUE(dev.camera.autofocus.is_pending);
  viewfinder(join({vf_record(8, {0, 3})}));
  EXPECT_FALSE(dev.camera.autofocus.is_pending);
  EXPECT_EQ(camera.count(MTPOP_CanonAfCancel), 1u);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  array_clear(dev.completed_tasks);
}

TEST_F(MtpCanonLiveviewTest, ZoomPositionAndLensDriveCarryTheirParameters) {
  body("Canon EOS R5");
  camera.clear_calls();
  // Off, none of them is sent.
  EXPECT_FALSE(mtpcanon_enable_liveview_zoom(dev, true));
  EXPECT_FALSE(mtpcanon_set_liveview_position(dev, 1, 1));
  EXPECT_FALSE(mtpcanon_liveview_focus(dev, LIVEVIEWFOCUSSTEP_Near1));
  EXPECT_TRUE(camera.calls.empty());
  liveview_on();
  ASSERT_TRUE(mtpcanon_enable_liveview_zoom(dev, true));
  EXPECT_EQ(params_of(MTPOP_CanonZoom), std::vector<u32>{5});
  ASSERT_TRUE(mtpcanon_enable_liveview_zoom(dev, false));
  EXPECT_EQ(params_of(MTPOP_CanonZoom), std::vector<u32>{1});
  // A busy camera is not asked to zoom.
  events({camera_status(1)});
  camera.clear_calls();
  EXPECT_FALSE(mtpcanon_enable_liveview_zoom(dev, true));
  EXPECT_EQ(camera.count(MTPOP_CanonZoom), 0u);
  // Positions move from the zoom window's corner and never go left of the sensor.
  viewfinder(join({vf_record(13, {1000, 800, 300, 200})}));
  // Both moves start from the reported corner 1000, 800: the first gives 1050, 740, and the second
  // gives 810 for y, not 750. A sent position therefore does not shift the stored corner. For x,
  // 1000 - 2000 is held at 0.
  ASSERT_TRUE(mtpcanon_set_liveview_position(dev, 50, -60));
  EXPECT_EQ(params_of(MTPOP_CanonZoomPosition), (std::vector<u32>{1050, 740}));
  ASSERT_TRUE(mtpcanon_set_liveview_position(dev, -2000, 10));
  EXPECT_EQ(params_of(MTPOP_CanonZoomPosition), (std::vector<u32>{0, 810}));
  // Indexed by the step's enum value, so Near1 must be 0 and the order here must match the enum.
  // The far steps are the near ones with 0x8000 added.
  const u32 drive[] = {1, 2, 3, 0x8001, 0x8002, 0x8003};
  for (u32 step = LIVEVIEWFOCUSSTEP_Near1; step <= LIVEVIEWFOCUSSTEP_Far3; ++step) {
    ASSERT_TRUE(mtpcanon_liveview_focus(dev, liveviewfocusstep_t(step)));
    EXPECT_EQ(params_of(MTPOP_CanonDriveLens), std::vector<u32>{drive[step]}) << step;
  }
}

TEST_F(MtpCanonLiveviewTest, DepthOfFieldPreviewIsWrittenOnlyWhenItDiffers) {
  body("Canon EOS R5");
  liveview_on();
  ASSERT_TRUE(mtpcanon_enable_liveview_dof(dev, true));
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], write_of(DepthOfField, 1));
  EXPECT_TRUE(dev.camera.liveview.dof_is_enabled);
  // The camera's own report makes the property read 1, so the next request for the same state must
  // succeed without a write.
  events({prop_value(DepthOfField, 1)});
  camera.written.clear();
  ASSERT_TRUE(mtpcanon_enable_liveview_dof(dev, true));
  EXPECT_TRUE(camera.written.empty());
  mtpcanon_read_liveview_status(dev);
  EXPECT_TRUE(dev.camera.liveview.dof_is_enabled);
  // A refused write leaves the preview as it was.
  camera.answer_once(MTPOP_CanonSetDevicePropValueEx, 0x2019);
  EXPECT_FALSE(mtpcanon_enable_liveview_dof(dev, false));
  EXPECT_TRUE(dev.camera.liveview.dof_is_enabled);
}

TEST_F(MtpCanonLiveviewTest, VideoGoesToTheCardAndTheDestinationIsReadAgainAfter) {
  body("Canon EOS R5");
  // A card has to be present, since recording moves the destination from 4 to the card value 1.
  dev.camera.num_cards = 1;
  events({avail_list(0xD11C, {1, 2, 4, 5, 6}), prop_value(0xD11C, 4),
          avail_list(RecordStatus, {0, 3, 4}), prop_value(RecordStatus, 3)});
  cameraproperty_t& storage = dev.cameraproperties[CAMERAPROPERTYTYPE_Storage];
  ASSERT_TRUE(cameraproperty_refresh(dev, storage));
  ASSERT_TRUE(dev.camera.video.is_supported);
  camera.written.clear();
  ASSERT_TRUE(mtpdevice_enable_video(dev, true, 50)) << log.dump();
  // Card first, live view on, then the recording.
  ASSERT_EQ(camera.written.size(), 4u) << log.dump();
  EXPECT_EQ(camera.written[0], write_of(0xD11C, 1));
  EXPECT_EQ(camera.written[1], write_of(0xD1BA, 1));
  EXPECT_EQ(camera.written[2], write_of(EVFOutputDevice, 2));
  EXPECT_EQ(camera.written[3], write_of(RecordStatus, 4));
  EXPECT_TRUE(dev.camera.video.is_enabled);
  // The storage choice is locked while recording, so it cannot be moved off the card under a
  // running movie.
  EXPECT_FALSE(storage.base->is_writeable);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  array_clear(dev.completed_tasks);
  // Reports both writes back, so that the status read and the stop below work from the camera's
  // values.
  events({prop_value(0xD11C, 1), prop_value(RecordStatus, 4)});
  mtpcanon_read_video_status(dev);
  EXPECT_TRUE(dev.camera.video.is_enabled);
  camera.written.clear();
  ASSERT_TRUE(mtpdevice_enable_video(dev, false, 51));
  // Stopping writes the record status alone. The earlier destination 4 is not written back, so the
  // refreshed storage reads "Card", and it becomes writeable once video_forced_card is cleared.
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], write_of(RecordStatus, 0));
  EXPECT_FALSE(dev.camera.video.is_enabled);
  EXPECT_FALSE(dev.canon.video_forced_card);
  ASSERT_TRUE(cameraproperty_refresh(dev, storage));
  EXPECT_TRUE(storage.base->is_writeable);
  EXPECT_EQ(string_to_std(storage.base->value), "Card");
  array_clear(dev.completed_tasks);
}

TEST_F(MtpCanonLiveviewTest, VideoStatusFollowsRecordStatusAndMovieMode) {
  body("Canon EOS R5");
  events({avail_list(RecordStatus, {0, 3, 4}), avail_list(0xD1B1, {0, 1, 2})});
  struct row_t {
    u32 status, mode;
    bool available, recording;
  };
  // Status 3 means ready and 4 recording, whatever the mode. With another status, mode 2 alone
  // makes video available: status 0 with mode 2 is available, status 7 with mode 1 is not.
  const row_t rows[] = {
      {3, 0, true, false}, {4, 0, true, true}, {0, 0, false, false}, {0, 2, true, false}, {7, 1, false, false},
  };
  for (const row_t& r : rows) {
    events({prop_value(RecordStatus, r.status), prop_value(0xD1B1, r.mode)});
    mtpcanon_read_video_status(dev);
    EXPECT_EQ(dev.camera.video.is_supported, r.available) << r.status << " " << r.mode;
    EXPECT_EQ(dev.camera.video.is_enabled, r.recording) << r.status << " " << r.mode;
  }
}

}  // namespace
}  // namespace zu::test
