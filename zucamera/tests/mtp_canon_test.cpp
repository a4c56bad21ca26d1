/*
 * Checks the Canon protocol code from the wire up: image format values, setup and connection, the
 * walk over event records, property layouts, storage, clocks, power, capture and autofocus. Most
 * tests bring the fake camera up with setup() or connect(), feed it event records or queued
 * responses, run one device function and compare the bytes written, the calls made, the log and
 * the state in dev. Capture and autofocus run as tasks: the call starts them, and they end either
 * at once on a failure or later through an event or a poll. Table tests share one device between
 * their rows, so state and recordings are reset inside the loop where a row must not see the one
 * before.
 */
#include "zu/mtp/mtp_canon.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "mtp_canon_fixture.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_generic.h"

namespace zu::test {
namespace {

TEST_F(MtpCanonTest, ImageFormatTextsFollowKindCompressionAndSize) {
  struct row_t {
    std::vector<std::vector<u32>> parts;  // kind, size class, compression
    const char* text;
    u32 count;
  };
  // Kind 1 is JPEG and 6 is RAW. A JPEG with an unknown size class or compression just loses that
  // word: {1, 7, 3} gives "JPEG Fine" and {1, 16, 9} gives "JPEG Small3". For RAW, size classes 1
  // and 2 give the M and S prefix and compression 3 gives the C. An unknown RAW size or an unknown
  // kind makes the text "unknown", yet still counts as one part.
  const row_t rows[] = {
      {{{1, 0, 3}, {6, 0, 0}}, "JPEG Fine Large + RAW", 2},
      {{{1, 14, 2}}, "JPEG Normal Small1", 1},
      {{{1, 1, 1}}, "JPEG Basic Medium", 1},
      {{{1, 16, 9}}, "JPEG Small3", 1},
      {{{1, 7, 3}}, "JPEG Fine", 1},
      {{{6, 0, 3}}, "CRAW", 1},
      {{{6, 1, 0}}, "MRAW", 1},
      {{{6, 2, 0}}, "SRAW", 1},
      {{{6, 9, 0}}, "unknown", 1},
      {{{9, 0, 3}}, "unknown", 1},
      // A third part is read over and dropped.
      {{{6, 0, 0}, {1, 2, 2}, {1, 0, 3}}, "RAW + JPEG Normal Small", 2},
  };
  for (const row_t& r : rows) {
    bytes_t wire = imageformat_bytes(r.parts);
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    mtpbuffer_reset(buf);
    u8* p = nullptr;
    // The bytes are put straight into the payload and committed, so the reader sees them as if
    // they had just arrived.
    ASSERT_TRUE(mtpbuffer_reserve(buf, wire.size(), p));
    std::copy(wire.begin(), wire.end(), p);
    mtpbuffer_commit(buf, wire.size());
    u64 cursor = 0;
    mtpvalue_t v;
    mtpvalue_init(v);
    ASSERT_TRUE(mtpcanon_read_imageformat(buf, cursor, v)) << r.text;
    // The cursor must end behind all parts, a dropped third one included, or whatever follows in a
    // record would be read from the wrong place.
    EXPECT_EQ(cursor, wire.size()) << r.text;
    string_t text;
    string_init(text);
    mtpcanon_imageformat_str(text, v);
    EXPECT_EQ(string_to_std(text), r.text);
    EXPECT_EQ(mtpcanon_imageformat_count(v), r.count) << r.text;
    // The size is that of the written form: a count of 4 bytes and 16 for each kept part, so two
    // parts take 36.
    EXPECT_EQ(mtpcanon_imageformat_size(v), 4 + 16 * r.count) << r.text;
    // Written back, the kept parts come out as they came in.
    mtpbuffer_reset(buf);
    ASSERT_TRUE(mtpcanon_write_imageformat(buf, v));
    // Parts are dropped from the end, so the first r.count of them are the ones that have to
    // survive the round trip.
    std::vector<std::vector<u32>> kept(r.parts.begin(), r.parts.begin() + r.count);
    bytes_t expect = imageformat_bytes(kept);
    EXPECT_EQ(bytes_t(mtpbuffer_payload(buf), mtpbuffer_payload(buf) + mtpbuffer_payload_size(buf)), expect) << r.text;
    string_free(text);
    mtpvalue_free(v);
    mtpbuffer_free(buf);
  }
  // A plain u32 is not a packed image format. It must come out as "unknown" with a count of 1 and
  // not have its bits taken for parts.
  mtpvalue_t plain;
  mtpvalue_init(plain);
  mtpvalue_set_int(plain, MTPDATATYPE_UINT32, 3);
  string_t text;
  string_init(text);
  mtpcanon_imageformat_str(text, plain);
  EXPECT_EQ(string_to_std(text), "unknown");
  EXPECT_EQ(mtpcanon_imageformat_count(plain), 1u);
  string_free(text);
  mtpvalue_free(plain);
}

TEST_F(MtpCanonTest, SensorSizesCoverEveryCanonModel) {
  struct row_t {
    u32 model;
    u32 width, height;
  };
  const row_t rows[] = {
      {CAMERAMODEL_350D, 3456, 2304},      {CAMERAMODEL_1D_MarkIII, 3888, 2592}, {CAMERAMODEL_1000D, 3888, 2592},
      {CAMERAMODEL_1100D, 4272, 2848},     {CAMERAMODEL_5D, 4368, 2912},         {CAMERAMODEL_500D, 4752, 3168},
      {CAMERAMODEL_1D_MarkIV, 4896, 3264}, {CAMERAMODEL_R6, 5472, 3648},         {CAMERAMODEL_5D_MarkII, 5616, 3744},
      {CAMERAMODEL_5D_MarkIII, 5760, 3840}, {CAMERAMODEL_R10, 6000, 4000},       {CAMERAMODEL_2000D, 6000, 4000},
      {CAMERAMODEL_M6_MarkII, 6240, 4160}, {CAMERAMODEL_Ra, 6720, 4480},         {CAMERAMODEL_90D, 6940, 4640},
      {CAMERAMODEL_R7, 6940, 4640},        {CAMERAMODEL_R3, 8192, 5464},         {CAMERAMODEL_5DS_R, 8688, 5792},
      {CAMERAMODEL_4000D, 5184, 3456},     {CAMERAMODEL_60Da, 5184, 3456},       {CAMERAMODEL_RP, 6240, 4160},
  };
  for (const row_t& r : rows) {
    u32 w = 0, h = 0;
    ASSERT_TRUE(mtpcanon_sensor_size(r.model, w, h)) << r.model;
    EXPECT_EQ(w, r.width) << string_cstr(cameramodel_name(r.model));
    EXPECT_EQ(h, r.height) << string_cstr(cameramodel_name(r.model));
  }
  // Counts the ids below 1000 that have a sensor size, which catches a model missing from the
  // table above. Giving another model a size changes the 54.
  u32 n = 0;
  for (u32 m = 0; m < 1000; ++m) {
    u32 w = 0, h = 0;
    if (mtpcanon_sensor_size(m, w, h)) ++n;
  }
  EXPECT_EQ(n, 54u);
  u32 w = 7, h = 7;
  EXPECT_FALSE(mtpcanon_sensor_size(CAMERAMODEL_X_T2, w, h));
  EXPECT_TRUE(mtpcanon_is_mirrorless(CAMERAMODEL_R) && mtpcanon_is_mirrorless(CAMERAMODEL_M6_MarkII));
  EXPECT_FALSE(mtpcanon_is_mirrorless(CAMERAMODEL_4000D) || mtpcanon_is_mirrorless(CAMERAMODEL_X_T2));
}

// Remote mode is operation 0x9114 and event mode 0x9115, each switched on with parameter 1.
// Exactly two event walks are expected, so a walk added to or taken out of setup shows here.
TEST_F(MtpCanonTest, SetupTurnsOnRemoteAndEventModeAndWalksEventsTwice) {
  ASSERT_TRUE(setup()) << log.dump();
  EXPECT_EQ(camera.count(0x9114, 1), 1u);
  EXPECT_EQ(camera.count(0x9115, 1), 1u);
  EXPECT_EQ(camera.count(MTPOP_CanonGetEvent), 2u);
  // The serial number is asked for though the camera has not reported it yet.
  EXPECT_EQ(camera.count(MTPOP_CanonRequestDevicePropValue, 0xD1AF), 1u);
  EXPECT_TRUE(log.contains("] Canon remote mode: enabled"));
  EXPECT_TRUE(log.contains("] Canon event mode: enabled"));
  EXPECT_TRUE(dev.canon.is_mirrorless);
  // Already filled in by setup, from the model and without any viewfinder data.
  EXPECT_EQ(dev.canon.sensor_width, 8192u);
  EXPECT_FALSE(dev.canon.in_setup);
  // Event-stream properties are never asked for with the standard operations.
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropDesc, 0xD101), 0u);
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropValue, 0xD101), 0u);
}

TEST_F(MtpCanonTest, ConnectReportsCapacityAndDisconnectLeavesRemoteMode) {
  ASSERT_TRUE(setup());
  // Setup has switched remote mode on once already. Clearing here shows that connecting sends it
  // again by itself.
  camera.clear_calls();
  ASSERT_TRUE(mtpdevice_connect(dev));
  bool capacity = false;
  // The loop does not stop at a match, so if the capacity is reported more than once the last
  // report is the one judged.
  for (const auto& c : camera.calls)
    if (c.operation == 0x911A) capacity = c.params == std::vector<u32>{0x4FFFFFFF, 0x1000, 1};
  EXPECT_TRUE(capacity);
  EXPECT_EQ(camera.count(0x9114, 1), 1u);
  camera.clear_calls();
  // Leaving sends the same two operations as entering, with 0 in place of 1.
  mtpdevice_disconnect(dev);
  EXPECT_EQ(camera.count(0x9114, 0), 1u);
  EXPECT_EQ(camera.count(0x9115, 0), 1u);
  EXPECT_TRUE(log.contains("] Canon remote mode: disabled"));
}

TEST_F(MtpCanonTest, EventWalkCorrectsRecordSizesAndStopsAtTheTerminator) {
  connect();
  struct row_t {
    const char* name;
    bytes_t data;
    std::vector<std::string> logs;
    std::vector<u32> status;  // camera_status after the walk; empty: unchanged (0)
    size_t pending_events;
  };
  // A record of size 8 and type 0 is the terminator. The status 5 behind it must not reach the
  // device.
  bytes_t after_end = PtpBytes().put32(8).put32(0).append(camera_status(5)).bytes();
  // A size of 4 cannot cover the 8-byte header. Taken as 8, it leads the walk to the start of the
  // next record, and status 6 is found; a step of 4 would land in the middle of the header.
  bytes_t short_size = PtpBytes().put32(4).put32(0xC18B).append(event_list({camera_status(6)})).bytes();
  // The record claims 100 bytes where 12 are left. Cut to 12 it still has its one word, so the 7
  // is used and not thrown away.
  bytes_t oversize = PtpBytes().put32(100).put32(0xC18B).put32(7).bytes();
  bytes_t unknown = event_list({sized_record(0xC182, PtpBytes().put32(0x1234).bytes()), camera_status(9)});
  const row_t rows[] = {
      {"records after the terminator are not parsed", after_end, {}, {0}, 0},
      {"a size below the header counts as 8",
       short_size,
       {"Canon event size mismatch: 4 (expected >= 8)"},
       {6},
       0},
      {"a size beyond the data is cut to it", oversize, {"Canon event size mismatch: 100 (expected <= 12)"}, {7}, 0},
      {"a truncated header ends the walk", PtpBytes().put32(12).put32(0xC18B).bytes(), {}, {0}, 0},
      {"an unknown type goes to the common event entry", unknown, {"PTP event: Canon_ObjectRemoved - 1234"}, {9}, 1},
      {"a record too short for its field is skipped",
       event_list({sized_record(0xC18B, {}), camera_status(3)}),
       {"Canon event invalid: Canon_CameraStatusChanged"},
       {3},
       0},
  };
  for (const row_t& r : rows) {
    log.clear();
    // The status, the pending events and the log carry over between rows, so each row starts them
    // afresh.
    dev.canon.camera_status = 0;
    array_clear(dev.pending_events);
    // The raw bytes are queued directly, since these rows decide for themselves how, and whether,
    // the list ends.
    camera.answer_once(MTPOP_CanonGetEvent, FakeCamera::OK, r.data);
    mtpcanon_getevent(dev);
    for (const std::string& line : r.logs) EXPECT_TRUE(log.contains(line)) << r.name << "\n" << log.dump();
    EXPECT_EQ(dev.canon.camera_status, r.status[0]) << r.name;
    EXPECT_EQ(array_size(dev.pending_events), r.pending_events) << r.name;
  }
}

TEST_F(MtpCanonTest, PropertyWritesUseTheLayoutOfTheirCodeClass) {
  // Lists the property that carries mirror lock-up when no custom function group is known.
  // MirrorLockupCannotBeWrittenWithoutAnyItsCarrier leaves it out and expects a refusal.
  deviceinfo.properties.push_back(0xD13A);
  reconfigure();
  connect();
  events({avail_list(0xD101, {0x30, 0x38, 0x40}), prop_value(0xD101, 0x38),
          avail_list(0xD1BF, {0, 1}), prop_value(0xD1BF, 0)});
  camera.written.clear();
  struct row_t {
    const char* name;
    u32 code;
    u32 type;
    u64 value;
    bytes_t wire;
  };
  mtpvalue_t fmt;
  mtpvalue_init(fmt);
  // The image format is packed into a u64: the low byte holds the number of parts (2), the next
  // bytes their kinds (6, then 1), and the 3 at bit 48 is the compression of the second part. On
  // the wire it becomes 8 bytes of size and code plus 4 + 2 * 16 = 36. The last row is asked to
  // write 0xD1BF but has to send 0xD13A.
  const row_t rows[] = {
      {"a u32 property", 0xD101, MTPDATATYPE_UINT32, 0x40, PtpBytes().put32(12).put32(0xD101).put32(0x40).bytes()},
      {"an image format", ImageFormat, MTPDATATYPE_UINT64, 2 | (6u << 8) | (1u << 16) | (u64(3) << 48),
       PtpBytes().put32(8 + 36).put32(ImageFormat).append(imageformat_bytes({{6, 0, 0}, {1, 0, 3}})).bytes()},
      {"mirror lock-up without its custom function", 0xD1BF, MTPDATATYPE_UINT32, 1,
       PtpBytes().put32(12).put32(0xD13A).put32(1).bytes()},
  };
  for (const row_t& r : rows) {
    camera.written.clear();
    mtpvalue_set_int(fmt, r.type, s64(r.value));
    ASSERT_TRUE(mtpdevice_write_property(dev, r.code, fmt)) << r.name;
    ASSERT_EQ(camera.written.size(), 1u) << r.name;
    EXPECT_EQ(camera.written[0], r.wire) << r.name;
  }
  // Once the camera has named the group of item 0x60F, mirror lock-up goes there.
  bytes_t cfx = PtpBytes().put32(0xD1A0).put32(44).put32(1).put32(7).put32(28).put32(2)
                    .put32(0x101).put32(1).put32(0).put32(0x60F).put32(1).put32(0).bytes();
  // The group carries two items, 0x101 and 0x60F. The parser has to step over the first to find
  // the second, and then keep the number of the group it was in, 7.
  events({sized_record(0xC189, cfx)});
  EXPECT_EQ(dev.canon.mirrorlockup_group, 7);
  camera.written.clear();
  mtpvalue_set_int(fmt, MTPDATATYPE_UINT32, 1);
  ASSERT_TRUE(mtpdevice_write_property(dev, 0xD1BF, fmt));
  ASSERT_EQ(camera.written.size(), 1u);
  // Only the item being changed goes out, inside group 7; item 0x101 is not repeated. The total of
  // 40 covers all ten words, and the 32 covers the eight words from itself on.
  EXPECT_EQ(camera.written[0],
            PtpBytes().put32(40).put32(0xD1A0).put32(32).put32(1).put32(7).put32(20).put32(1).put32(0x60F).put32(1)
                .put32(1).bytes());
  mtpvalue_free(fmt);
}

// With neither the fallback property nor a reported group there is no way to send the value. The
// write has to fail before anything goes out, even though 0xD1BF itself is known and has choices.
TEST_F(MtpCanonTest, MirrorLockupCannotBeWrittenWithoutAnyItsCarrier) {
  connect();
  events({avail_list(0xD1BF, {0, 1}), prop_value(0xD1BF, 0)});
  camera.written.clear();
  mtpvalue_t v;
  mtpvalue_init(v);
  mtpvalue_set_int(v, MTPDATATYPE_UINT32, 1);
  EXPECT_FALSE(mtpdevice_write_property(dev, 0xD1BF, v));
  EXPECT_TRUE(camera.written.empty());
  mtpvalue_free(v);
}

TEST_F(MtpCanonTest, ChoiceListsAreFixedUpToAgreeWithTheCurrentValue) {
  connect();
  struct row_t {
    const char* name;
    u32 code;
    std::vector<u32> list;
    u32 current;
    std::vector<u32> choices;
    u8 getset;
  };
  // The reported list is not taken as it is. For 0xD101 the list {0x30, 0x38} with a current 0x40
  // becomes {0x30, 0x38, 0x40}, so the current value can always be found in it. A lone choice of
  // 0x30 with a current 0x38 becomes {0x38} and cannot be set. Focus mode gains 3, and the capture
  // destination gains 4 and 6.
  const row_t rows[] = {
      {"mirror lock-up in state 2 is read-only", 0xD1BF, {0, 1, 2}, 2, {2}, 0},
      {"mirror lock-up otherwise offers off and on", 0xD1BF, {0}, 1, {0, 1}, 1},
      {"a single choice is only the current value", 0xD101, {0x30}, 0x38, {0x38}, 0},
      {"a current value among the choices", 0xD101, {0x30, 0x38}, 0x38, {0x30, 0x38}, 1},
      {"a current value outside the choices is added", 0xD101, {0x30, 0x38}, 0x40, {0x30, 0x38, 0x40}, 1},
      {"focus mode always offers manual", 0xD108, {0, 1}, 0, {0, 1, 3}, 1},
      {"capture destination always offers 2, 4 and 6", 0xD11C, {1, 2}, 1, {1, 2, 4, 6}, 1},
  };
  for (const row_t& r : rows) {
    // Both list and value are sent for each row, because several rows share a code and the list
    // fixed up for one must not shape the next.
    events({avail_list(r.code, r.list), prop_value(r.code, r.current)});
    EXPECT_EQ(choices(r.code), r.choices) << r.name;
    EXPECT_EQ(info(r.code).getset, r.getset) << r.name;
    EXPECT_EQ(mtpvalue_to_uint(info(r.code).current_value), r.current) << r.name;
  }
}

TEST_F(MtpCanonTest, StorageTextsMapToTheCameraDestinationValues) {
  connect();
  dev.camera.num_cards = 1;
  // The first value reported (2) picks the card value, and so "Both" is 6.
  events({prop_value(0xD11C, 2), avail_list(0xD11C, {1, 2, 4, 5, 6}), prop_value(0xD11C, 4)});
  cameraproperty_t& storage = dev.cameraproperties[CAMERAPROPERTYTYPE_Storage];
  ASSERT_TRUE(cameraproperty_refresh(dev, storage));
  // capture_destination does not hold the camera's number: the wire value 4 is kept as 1 and shows
  // as the Disk storage.
  EXPECT_EQ(dev.canon.capture_destination, 1);
  EXPECT_EQ(dev.storage, s32(CAMERASTORAGE_Disk));
  struct row_t {
    u32 num_cards;
    u32 index;
    u32 written;
    const char* warning;
  };
  // The wire value for "Both" is the card value plus the disk value, 2 + 4 = 6. With no card
  // present a request for Card is not refused: it logs a warning, writes the disk value 4 and
  // still returns true.
  const row_t rows[] = {
      {1, CAMERASTORAGE_Card, 2, nullptr},
      {1, CAMERASTORAGE_Disk, 4, nullptr},
      {1, CAMERASTORAGE_Both, 6, nullptr},
      {0, CAMERASTORAGE_Card, 4, "no memory card present so unable to set storage mode: Card"},
  };
  for (const row_t& r : rows) {
    dev.camera.num_cards = r.num_cards;
    camera.written.clear();
    log.clear();
    ASSERT_TRUE(mtpcanon_set_destination(dev, storage, r.index));
    ASSERT_EQ(camera.written.size(), 1u);
    EXPECT_EQ(camera.written[0], PtpBytes().put32(12).put32(0xD11C).put32(r.written).bytes()) << r.index;
    if (r.warning) {
      EXPECT_TRUE(log.contains(r.warning, LOGLEVEL_Warning)) << log.dump();
    }
  }
  // 7 is not a value the mapping knows. It is logged, and the destination read before stays in
  // force.
  events({prop_value(0xD11C, 7)});
  cameraproperty_refresh(dev, storage);
  EXPECT_EQ(dev.canon.capture_destination, 1);
  EXPECT_TRUE(log.contains("Canon capture destination invalid: 7")) << log.dump();
}

// A camera that lists no Disk value of its own shoots to its card for "Disk", and
// the device downloads and deletes: the choices the fix-up adds to its list are
// not taken as what it can do.
TEST_F(MtpCanonTest, DiskIsEmulatedOnACameraThatOffersNoDiskValue) {
  connect();
  dev.camera.num_cards = 1;
  // The value comes ahead of the list, because the first value reported settles which number means
  // the card, here 1.
  events({prop_value(0xD11C, 1), avail_list(0xD11C, {1, 2}), prop_value(0xD11C, 1)});
  EXPECT_EQ(choices(0xD11C), (std::vector<u32>{1, 2, 4, 6}));
  cameraproperty_t& storage = dev.cameraproperties[CAMERAPROPERTYTYPE_Storage];
  ASSERT_TRUE(cameraproperty_refresh(dev, storage));
  camera.written.clear();
  ASSERT_TRUE(mtpcanon_set_destination(dev, storage, CAMERASTORAGE_Disk));
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], PtpBytes().put32(12).put32(0xD11C).put32(1).bytes());
  // The camera is told 1, its card value, so its next report cannot tell Disk from Card. The wish
  // is remembered here, and that is what makes the refreshed property read "Disk".
  EXPECT_EQ(dev.canon.wanted_destination, s32(CAMERASTORAGE_Disk));
  events({prop_value(0xD11C, 1)});
  cameraproperty_refresh(dev, storage);
  EXPECT_EQ(string_to_std(dev.camera.properties[CAMERAPROPERTYTYPE_Storage].value), "Disk");
  EXPECT_EQ(dev.storage, s32(CAMERASTORAGE_Disk));
}

TEST_F(MtpCanonTest, ClockHooksPreferDateTimeThenUTCTimeThenCameraTime) {
  struct row_t {
    std::vector<uint16_t> extra;
    bool (*read)(mtpdevice_t&);
  };
  const row_t rows[] = {
      {{0x5011, 0xD17C, 0xD113}, mtpgeneric_read_datetime},
      {{0xD17C, 0xD113}, mtpcanon_read_utctime},
      {{0xD113}, mtpcanon_read_cameratime},
      {{}, nullptr},
  };
  // Each row starts from this copy, or the better clock of an earlier row would stay listed. The
  // last row has none of the three and expects the hook back at null after another setup.
  const std::vector<uint16_t> base = deviceinfo.properties;
  for (const row_t& r : rows) {
    deviceinfo.properties = base;
    deviceinfo.properties.insert(deviceinfo.properties.end(), r.extra.begin(), r.extra.end());
    reconfigure();
    ASSERT_TRUE(setup()) << log.dump();
    EXPECT_EQ(dev.hooks.read_datetime, r.read) << r.extra.size();
  }
}

// UTCTime counts real seconds, CameraTime the local wall time: east of Greenwich
// a mix-up of the two would be off by hours.
TEST_F(MtpCanonTest, CameraTimeIsLocalAndUTCTimeIsUniversal) {
  // Copied into a string, because the pointer from getenv may no longer be good once setenv has
  // changed the variable.
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  // POSIX counts the offset westwards, so "UTC-2" is two hours east of Greenwich and local time
  // runs 7200 seconds ahead.
  setenv("TZ", "UTC-2", 1);
  tzset();
  deviceinfo.properties.push_back(0xD113);
  deviceinfo.properties.push_back(0xD17C);
  reconfigure();
  connect();
  const u32 now = u32(clock_wall_us() / 1000000);
  std::tm tm{};
  s32 ms = 0;
  clock_local(clock_wall_us() + 5000000, tm, ms);
  // timegm takes the local fields as if they were UTC, which gives the number a camera on wall
  // time would report: now + 5 + 7200.
  const u32 local_as_utc = u32(timegm(&tm));
  events({avail_list(0xD113, {}), prop_value(0xD113, local_as_utc), avail_list(0xD17C, {}),
          prop_value(0xD17C, now + 5)});
  for (bool (*read)(mtpdevice_t&) : {mtpcanon_read_cameratime, mtpcanon_read_utctime}) {
    // Reset before each read, so the second cannot pass on the offset left by the first. Both must
    // find the camera 5 seconds, or 5000 ms, ahead.
    dev.camera.datetime_offset = 0;
    ASSERT_TRUE(read(dev));
    EXPECT_EQ(dev.camera.datetime_offset, 5000);
  }
  // Written, each carries the same instant in its own form.
  camera.written.clear();
  ASSERT_TRUE(mtpcanon_write_cameratime(dev, 0, TIMEUNIT_Seconds));
  ASSERT_TRUE(mtpcanon_write_utctime(dev, 0, TIMEUNIT_Seconds));
  ASSERT_EQ(camera.written.size(), 2u);
  // Reads the third word of a write, after the size and the code, lowest byte first. The top byte
  // is widened to u32 before the shift, so a value of 128 or more does not run into the sign bit.
  auto value_of = [](const bytes_t& b) { return u32(b[8] | (b[9] << 8) | (b[10] << 16) | (u32(b[11]) << 24)); };
  EXPECT_EQ(value_of(camera.written[0]) - value_of(camera.written[1]), 7200u);
  // The time zone belongs to the whole process, so it is put back for the tests that run after
  // this one. An unset variable is unset again, not left empty.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(MtpCanonTest, PowerComesFromBatteryPowerStepsAndBatterySelect) {
  deviceinfo.properties = {0xD111, 0xD112};
  reconfigure();
  connect();
  struct row_t {
    u32 power, select;
    s32 level;
    u32 source;
  };
  // The power steps do not rise evenly with the level: 0 is 10 percent, 1 is 50, 2 is 100 and 3 is
  // 0. A select value of 0 gives source 1; the others tried, 1 and 5, give source 0.
  const row_t rows[] = {{0, 0, 10, 1}, {1, 0, 50, 1}, {2, 1, 100, 0}, {3, 5, 0, 0}};
  for (const row_t& r : rows) {
    events({avail_list(0xD111, {}), prop_value(0xD111, r.power), avail_list(0xD112, {}), prop_value(0xD112, r.select)});
    mtpcanon_read_power(dev);
    EXPECT_EQ(dev.camera.power.battery_level, r.level) << r.power;
    EXPECT_EQ(u32(dev.camera.power.source), r.source) << r.select;
  }
}

TEST_F(MtpCanonTest, ExpectedRefusalsAreNotCountedAsErrors) {
  connect();
  struct row_t {
    u32 operation, response;
    bool counted;
  };
  // Whether a refusal is expected depends on the pair, not on the response alone: 0x2002 is passed
  // over for 0x9127 and 0x9154 but counts for 0x9153, where 0xA102 is the expected one.
  const row_t rows[] = {
      {0x9127, 0x2002, false}, {0x9154, 0x2002, false}, {0x9153, 0xA102, false},
      {0x9153, 0x2002, true},  {0x9127, 0x2019, true},  {0x9128, 0x2002, true},
  };
  for (const row_t& r : rows) {
    s32 before = dev.num_minor_errors;
    EXPECT_EQ(dev.hooks.record_error(dev, r.operation, r.response), r.counted) << std::hex << r.operation;
    EXPECT_EQ(dev.num_minor_errors - before, r.counted ? 1 : 0) << std::hex << r.operation;
  }
}

// No list of choices is sent for 0xD103, only a value. That alone must neither create the property
// nor log it.
TEST_F(MtpCanonTest, ValueEventsForUnlistedCodesChangeNothing) {
  connect();
  events({prop_value(0xD103, 0x48)});
  EXPECT_EQ(mtpdevice_find_property(dev, 0xD103), nullptr);
  EXPECT_FALSE(log.contains("Canon_ISOSpeed"));
}

TEST_F(MtpCanonTest, BulbFollowsTheShutterSpeedTextInAnyCase) {
  connect();
  // Shutter speed 12 has the text "Bulb" and 16 does not. Bulb is switched by that text, so it has
  // to follow each value event in both directions.
  events({avail_list(0xD102, {12, 16}), prop_value(0xD102, 12)});
  EXPECT_TRUE(dev.camera.bulb.is_enabled);
  EXPECT_TRUE(log.contains("Canon event: Canon_PropValueChanged - Canon_ShutterSpeed - Bulb"));
  events({prop_value(0xD102, 16)});
  EXPECT_FALSE(dev.camera.bulb.is_enabled);
  // A mode dial reading "Bulb" holds bulb whatever the shutter speed says.
  events({avail_list(0xD105, {0, 4}), prop_value(0xD105, 4), prop_value(0xD102, 16)});
  // The shutter speed 16 comes last in that list, so bulb would go off here if the latest event
  // alone decided.
  EXPECT_TRUE(dev.camera.bulb.is_enabled);
}

TEST_F(MtpCanonTest, ShutterButtonWalksThroughHalfAndRefusesAStateItDoesNotKnow) {
  connect();
  allow_asserts();  // the unknown states are reported
  struct row_t {
    u32 current;
    camerashutterbuttonstate_t target;
    bool result;
    std::vector<std::vector<u32>> calls;
  };
  const u32 ON = 0x9128, OFF = 0x9129;
  // States 0, 1 and 2 are off, half and full. Going from off to full presses 1 and then 2, and
  // going back releases 2 and then 1, so the half press always encloses the full one. Asking for
  // the state already held sends nothing and succeeds.
  const row_t rows[] = {
      {0, CAMERASHUTTERBUTTONSTATE_Full, true, {{ON, 1, 0}, {ON, 2, 0}}},
      {2, CAMERASHUTTERBUTTONSTATE_Off, true, {{OFF, 2}, {OFF, 1}}},
      {1, CAMERASHUTTERBUTTONSTATE_Full, true, {{ON, 2, 0}}},
      {1, CAMERASHUTTERBUTTONSTATE_Off, true, {{OFF, 1}}},
      {2, CAMERASHUTTERBUTTONSTATE_Full, true, {}},
      // The state before the first press counts as Off; any other is refused.
      {3, CAMERASHUTTERBUTTONSTATE_Half, true, {{ON, 1, 0}}},
      {5, CAMERASHUTTERBUTTONSTATE_Half, false, {}},
  };
  for (const row_t& r : rows) {
    dev.camera.shutterbutton.state = camerashutterbuttonstate_t(r.current);
    camera.clear_calls();
    EXPECT_EQ(mtpcanon_set_shutter_button(dev, r.target), r.result) << r.current << " to " << r.target;
    EXPECT_EQ(release_calls(), r.calls) << r.current << " to " << r.target;
  }
}

TEST_F(MtpCanonTest, PressCaptureHalfThenFullAndReleasesBoth) {
  connect();
  // The destination is the card, so the event for the new photo is enough to finish the capture;
  // no transfer request is needed.
  events({avail_list(0xD11C, {1, 4}), prop_value(0xD11C, 1)});
  camera.clear_calls();
  text_t origin("test");
  mtpdevice_capture(dev, origin, 7);
  // The releases mirror the presses. The last parameter of a press is 1 for a capture, where the
  // shutter button and autofocus tests expect 0.
  const std::vector<std::vector<u32>> expect = {{0x9128, 1, 1}, {0x9128, 2, 1}, {0x9129, 2}, {0x9129, 1}};
  EXPECT_EQ(release_calls(), expect);
  EXPECT_TRUE(completed().empty());
  events({object_added(0x90000001, "IMG_0001.JPG")});
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  EXPECT_TRUE(log.contains("Canon event: Canon_ObjectAddedEx (num_bytes: 4096, name: 'IMG_0001.JPG')"));
  array_clear(dev.completed_tasks);
}

TEST_F(MtpCanonTest, FailedFullPressReleasesTheHalfPressAndFailsTheCapture) {
  connect();
  camera.clear_calls();
  // The two answers are used in turn: the half press succeeds and the full press is refused. Only
  // the half press may then be released, since the full one never took hold, and the task fails
  // without waiting for an event.
  camera.answer_once(0x9128, FakeCamera::OK);
  camera.answer_once(0x9128, 0x2019);
  text_t origin("test");
  mtpdevice_capture(dev, origin, 8);
  const std::vector<std::vector<u32>> expect = {{0x9128, 1, 1}, {0x9128, 2, 1}, {0x9129, 1}};
  EXPECT_EQ(release_calls(), expect);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_FALSE(completed()[0].success);
  array_clear(dev.completed_tasks);
}

TEST_F(MtpCanonTest, HostCaptureEndsWithTheIdleStatusAfterATransferRequest) {
  connect();
  // Set directly to the value that stands for shooting to the host. Here the photo event does not
  // finish the capture as it does for the card.
  dev.canon.capture_destination = 1;
  struct row_t {
    const char* name;
    bool transfer;
    bool success;
  };
  const row_t rows[] = {{"with a transfer request", true, true}, {"without one", false, false}};
  u32 task = 20;
  for (const row_t& r : rows) {
    text_t origin("test");
    mtpdevice_capture(dev, origin, ++task);
    std::vector<bytes_t> records = {object_added(0x90000002, "IMG_0002.JPG")};
    if (r.transfer) records.push_back(transfer_request(0x90000002));
    // The idle status has to come last, because it closes the capture. What came before it decides
    // the result: with a transfer request it succeeds, with the photo event alone it fails.
    records.push_back(camera_status(0));
    events(records);
    ASSERT_EQ(completed().size(), 1u) << r.name;
    EXPECT_EQ(completed()[0].success, r.success) << r.name;
    array_clear(dev.completed_tasks);
  }
  mtpdevice_cancel_downloads(dev);
}

TEST_F(MtpCanonTest, PhotosReportedDuringSetupAreDeferredToTheFirstWalkAfter) {
  // Queued once, so the first of setup's event walks gets the photos. The two records take
  // different routes: the added object and the requested transfer each have a deferred list of
  // their own.
  camera.answer_once(MTPOP_CanonGetEvent, FakeCamera::OK,
                     event_list({object_added(0x90000003, "IMG_0003.JPG"), transfer_request(0x90000004)}));
  ASSERT_TRUE(setup()) << log.dump();
  // The log prints the handle in decimal: 2415919107 is 0x90000003.
  EXPECT_TRUE(log.contains("Canon object deferred: 2415919107"));
  EXPECT_TRUE(log.contains("Canon transfer deferred: 2415919108 - IMG_0000.JPG")) << log.dump();
  EXPECT_EQ(array_size(dev.canon.deferred_transfers), 1u);
  EXPECT_TRUE(array_is_empty(dev.objects));
  // Asking for object info must wait until setup is over; the request for 0x90000003 goes out only
  // with the walk below.
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo), 0u);
  ASSERT_EQ(array_size(dev.canon.deferred_objects), 1u);
  camera.clear_calls();
  // The first ordinary walk works off both lists and empties them, even though the photos are not
  // reported again.
  mtpcanon_getevent(dev);
  EXPECT_TRUE(log.contains("Processing 1 deferred objects"));
  EXPECT_TRUE(log.contains("Processing 1 deferred transfers"));
  EXPECT_TRUE(array_is_empty(dev.canon.deferred_transfers));
  EXPECT_FALSE(array_is_empty(dev.objects));
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, 0x90000003), 1u);
  EXPECT_TRUE(array_is_empty(dev.canon.deferred_objects));
  mtpdevice_cancel_downloads(dev);
}

TEST_F(MtpCanonTest, DoAfFailureFallsBackToAHalfPressThatCountsAsFocusedOnTimeOut) {
  connect();
  events({avail_list(0xD108, {0, 1}), prop_value(0xD108, 0)});
  camera.clear_calls();
  // The first autofocus operation is refused once, so the half press takes its place. It leaves
  // the task open, as nothing has yet said whether the lens found focus.
  camera.answer_once(0x9154, 0x2002);
  mtpdevice_autofocus(dev, 30);
  const std::vector<std::vector<u32>> expect = {{0x9128, 1, 0}};
  EXPECT_EQ(release_calls(), expect);
  EXPECT_TRUE(completed().empty());
  // Moves the test clock on by 5 seconds, past the autofocus time limit, without waiting. The poll
  // then notices it, and with a half press running out of time means success.
  clock_override_advance_us(5000000);
  mtpcanon_poll_events(dev);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_TRUE(completed()[0].success);
  array_clear(dev.completed_tasks);
}

TEST_F(MtpCanonTest, AutofocusInManualFocusFailsAtOnce) {
  connect();
  // Focus mode 3 is manual. The task fails straight away without bothering the camera, so the
  // caller is not left waiting for a time limit.
  events({avail_list(0xD108, {0, 3}), prop_value(0xD108, 3)});
  camera.clear_calls();
  mtpdevice_autofocus(dev, 31);
  EXPECT_EQ(camera.count(0x9154), 0u);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_FALSE(completed()[0].success);
  array_clear(dev.completed_tasks);
}

}  // namespace
}  // namespace zu::test
