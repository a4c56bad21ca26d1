/*
 * Checks how a PTP DeviceInfo payload becomes an mtpdeviceinfo_t and how that answers support
 * lookups, takes overrides, dumps itself as text and is logged. Payloads are built in memory,
 * loaded into an mtpbuffer_t and parsed from a cursor at 0. Some tests parse into the same info
 * repeatedly, so a parse has to replace what the previous one left. The logging tests cover memory
 * shared between DeviceInfos, which decides whether a camera is described in full or by reference
 * to an earlier one. The last test takes the payload through the transport callbacks.
 */
#include "zu/mtp/mtp_deviceinfo.h"

#include <thread>
#include <vector>

#include "ptp_bytes.h"
#include "ptp_fake_transport.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class MtpDeviceInfoTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    mtpbuffer_init(buf);
    mtpdeviceinfo_init(info);
    string_init(text);
  }
  void TearDown() override {
    string_free(text);
    mtpdeviceinfo_free(info);
    mtpbuffer_free(buf);
    CoreTest::TearDown();
  }
  // Replaces the payload in the shared buf and parses it from the start. The end position is
  // dropped, so a test that checks the cursor loads the buffer itself.
  bool parse(mtpdeviceinfo_t& into, const bytes_t& payload) {
    mtpbuffer_load(buf, payload);
    u64 cursor = 0;
    return mtpdeviceinfo_parse(into, buf, cursor);
  }
  mtpbuffer_t buf;
  mtpdeviceinfo_t info;
  string_t text;
};

std::vector<u16> codes(const array_t<u16>& a) { return std::vector<u16>(array_cbegin(a), array_cend(a)); }

TEST_F(MtpDeviceInfoTest, ParsesEveryFieldAndKeepsThePayload) {
  DeviceInfoFixture f;
  f.manufacturer = " Canon Inc.\r\n";
  f.model = "\tCanon EOS R5 ";
  bytes_t payload = f.bytes();
  payload.push_back(0xEE);  // bytes after the serial number are ignored
  mtpbuffer_load(buf, payload);
  u64 cursor = 0;
  ASSERT_TRUE(mtpdeviceinfo_parse(info, buf, cursor));
  EXPECT_EQ(info.standard_version, 100);
  EXPECT_EQ(info.extension_id, 11u);
  EXPECT_EQ(info.mtp_version, 100);
  EXPECT_STREQ(string_cstr(info.extensions), "Canon.com: 1.0");
  EXPECT_EQ(codes(info.supported_operations), f.operations);
  EXPECT_EQ(codes(info.supported_events), f.events);
  EXPECT_EQ(codes(info.supported_properties), f.properties);
  EXPECT_EQ(codes(info.capture_formats), f.capture_formats);
  EXPECT_EQ(codes(info.playback_formats), f.playback_formats);
  EXPECT_STREQ(string_cstr(info.manufacturer), "Canon Inc.");
  EXPECT_STREQ(string_cstr(info.model), "Canon EOS R5");
  EXPECT_STREQ(string_cstr(info.device_version), "1-1.8.1");
  EXPECT_STREQ(string_cstr(info.serial_number), "12345678901");
  // Entry i is where field i begins and entry i + 1 where it ends, so the last of the 14 fields,
  // the serial number, spans at[13] to at[14].
  std::vector<size_t> at = f.field_offsets();
  EXPECT_EQ(info.serial_begin, at[13]);
  EXPECT_EQ(info.serial_end, at[14]);
  // The cursor stops in front of the extra 0xEE, while raw below keeps that byte too.
  EXPECT_EQ(cursor, at[14]);
  EXPECT_EQ(bytes_t(buffer_bytes(info.raw), buffer_bytes(info.raw) + buffer_num_bytes(info.raw)), payload);
}

// Whitespace goes from both ends first, then leading zeros: "  000123 \t" becomes "000123" and
// then "123". Zeros alone, or an empty text, end as "0", and the zero inside "A0B" stays.
TEST_F(MtpDeviceInfoTest, SerialNumbersAreNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {"  000123 \t", "123"}, {"0000", "0"}, {"", "0"}, {"A0B", "A0B"}, {"\r\n0012\n", "12"}};
  for (const auto& [sent, kept] : cases) {
    DeviceInfoFixture f;
    f.serial_number = sent;
    ASSERT_TRUE(parse(info, f.bytes()));
    EXPECT_STREQ(string_cstr(info.serial_number), kept) << sent;
  }
}

TEST_F(MtpDeviceInfoTest, AShortDeviceInfoNamesTheFieldThatIsMissing) {
  // The names are in payload order, because the loop uses one index for both the name and the
  // offset.
  static const char* fields[] = {"standard_version", "extension_id",         "mtp_version",      "extensions",
                                 "functional_mode",  "supported_operations", "supported_events", "supported_properties",
                                 "capture_formats",  "playback_formats",     "manufacturer",     "model",
                                 "device_version",   "serial_number"};
  DeviceInfoFixture f;
  bytes_t whole = f.bytes();
  std::vector<size_t> at = f.field_offsets();
  // Ending the payload one byte before the end of field i leaves the fields before it whole. For
  // the 16-bit standard_version, at[1] is 2 and a single byte is left.
  for (size_t i = 0; i < 14; ++i) {
    log.clear();
    // The field's last byte is missing.
    bytes_t cut(whole.begin(), whole.begin() + long(at[i + 1] - 1));
    EXPECT_FALSE(parse(info, cut)) << fields[i];
    EXPECT_TRUE(log.contains(std::string("failed to extract PTP DeviceInfo: ") + fields[i], LOGLEVEL_Error))
        << fields[i] << "\n"
        << log.dump();
  }
}

TEST_F(MtpDeviceInfoTest, AHostileListCountFailsWithoutAHugeReservation) {
  // The count claims 0x7FFFFFFF operations but one code follows. Reserving by the count would ask
  // for 4294967294 bytes, at two bytes a code; the checks below want the one code read and at most
  // 64 bytes held.
  bytes_t payload = PtpBytes().put16(100).put32(11).put16(100).str("").put16(0).put32(0x7FFFFFFF).put16(0x1001).bytes();
  EXPECT_FALSE(parse(info, payload));
  EXPECT_TRUE(log.contains("failed to extract PTP DeviceInfo: supported_operations", LOGLEVEL_Error));
  EXPECT_EQ(array_size(info.supported_operations), 1u);
  EXPECT_LE(info.supported_operations.buffer.max_bytes, 64u);
}

TEST_F(MtpDeviceInfoTest, AnswersWhatIsSupportedAndTakesOverrides) {
  ASSERT_TRUE(parse(info, DeviceInfoFixture().bytes()));
  EXPECT_TRUE(mtpdeviceinfo_supports_operation(info, 0x9116));
  EXPECT_FALSE(mtpdeviceinfo_supports_operation(info, 0x9117));
  EXPECT_TRUE(mtpdeviceinfo_supports_event(info, 0xC101));
  EXPECT_TRUE(mtpdeviceinfo_supports_property(info, 0xD101));
  EXPECT_FALSE(mtpdeviceinfo_supports_property(info, 0x5007));

  // Each override is given twice: the second changes nothing in the lists, yet it is logged again,
  // hence the counts of 2 below.
  mtpdeviceinfo_override_operation(info, MTPPROTOCOL_Canon, 0x9116, false);
  mtpdeviceinfo_override_operation(info, MTPPROTOCOL_Canon, 0x9116, false);
  mtpdeviceinfo_override_property(info, MTPPROTOCOL_Canon, 0x5007, true);
  mtpdeviceinfo_override_property(info, MTPPROTOCOL_Canon, 0x5007, true);
  EXPECT_FALSE(mtpdeviceinfo_supports_operation(info, 0x9116));
  EXPECT_EQ(codes(info.supported_properties), (std::vector<u16>{0x5001, 0xD101, 0x5007}));
  EXPECT_EQ(log.count("overriding Canon_GetEvent to: unsupported", LOGLEVEL_Info), 2u);
  EXPECT_EQ(log.count("overriding FNumber to: supported", LOGLEVEL_Info), 2u);
}

// object_properties runs parallel to capture_formats: entry 0 belongs to 0x3801 and entry 1 would
// belong to 0xB108. With one list appended, 0xB108 has an index but no list, and 0x3000 is no
// capture format at all. Both must answer false rather than read past the end.
TEST_F(MtpDeviceInfoTest, ObjectPropertiesAreLookedUpByCaptureFormat) {
  ASSERT_TRUE(parse(info, DeviceInfoFixture().bytes()));
  EXPECT_FALSE(mtpdeviceinfo_supports_object_property(info, 0x3801, 0xDC41));
  array_t<u16> jpeg;
  array_init(jpeg);
  array_append(jpeg, u16(0xDC07));
  array_append(jpeg, u16(0xDC41));
  array_append(info.object_properties, jpeg);
  EXPECT_TRUE(mtpdeviceinfo_supports_object_property(info, 0x3801, 0xDC41));
  EXPECT_FALSE(mtpdeviceinfo_supports_object_property(info, 0x3801, 0xDC08));
  EXPECT_FALSE(mtpdeviceinfo_supports_object_property(info, 0xB108, 0xDC41));  // no list for it
  EXPECT_FALSE(mtpdeviceinfo_supports_object_property(info, 0x3000, 0xDC41));
  // A new parse drops the lists.
  ASSERT_TRUE(parse(info, DeviceInfoFixture().bytes()));
  EXPECT_EQ(array_size(info.object_properties), 0u);
}

TEST_F(MtpDeviceInfoTest, DumpsEveryCodeByName) {
  DeviceInfoFixture f;
  f.serial_number = "0042";
  ASSERT_TRUE(parse(info, f.bytes()));
  array_t<u16> jpeg;
  array_init(jpeg);
  array_append(jpeg, u16(0xDC07));
  array_append(jpeg, u16(0xD0E0));
  array_append(info.object_properties, jpeg);
  // The 2 is the indent: headings start two spaces in, codes four. Each line opens with a newline,
  // so the text has none at its end. A code without a known name, such as 0xD0E0, is printed as
  // Unknown, and the serial number appears normalised, 42 for the 0042 sent.
  mtpdeviceinfo_dump(info, MTPPROTOCOL_Canon, text, 2);
  const char* expected =
      "\n  Standard Version:        100"
      "\n  PTP Vendor Extension ID: 11"
      "\n  PTP Version:             100"
      "\n  PTP Extensions:          Canon.com: 1.0"
      "\n  Functional Mode:         0"
      "\n  Operations Supported:"
      "\n    1001 - GetDeviceInfo"
      "\n    1002 - OpenSession"
      "\n    1014 - GetDevicePropDesc"
      "\n    9116 - Canon_GetEvent"
      "\n  Events Supported:"
      "\n    4002 - ObjectAdded"
      "\n    C101 - Canon_RequestGetEvent"
      "\n  Device Properties Supported:"
      "\n    5001 - BatteryLevel"
      "\n    D101 - Canon_Aperture"
      "\n  Capture Formats:"
      "\n    3801 - EXIF_JPEG"
      "\n    B108 - Canon_CR3"
      "\n  Playback Formats:"
      "\n    3801 - EXIF_JPEG"
      "\n  Manufacturer:            Canon Inc."
      "\n  Model:                   Canon EOS R5"
      "\n  Device Version:          1-1.8.1"
      "\n  Serial Number:           42"
      "\n  Object Properties Supported for: EXIF_JPEG"
      "\n    DC07 - ObjectFileName"
      "\n    D0E0 - Unknown";
  EXPECT_STREQ(string_cstr(text), expected);
}

// A kind here is the model together with the length of the serial number, and kinds are numbered
// from 0. The first camera of a kind is described in full; a later one gives its serial number and
// points back.
TEST_F(MtpDeviceInfoTest, LogsEachKindOfCameraOnce) {
  mtpdeviceinfo_t second, third;
  mtpdeviceinfo_init(second);
  mtpdeviceinfo_init(third);
  DeviceInfoFixture f;
  ASSERT_TRUE(parse(info, f.bytes()));
  // The leading zero is dropped in parsing, which leaves 12345678999, eleven digits like the first
  // camera's 12345678901.
  f.serial_number = "012345678999";  // as long as the first
  ASSERT_TRUE(parse(second, f.bytes()));
  f.serial_number = "12345";  // shorter: another kind
  ASSERT_TRUE(parse(third, f.bytes()));

  mtpdeviceinfo_log(info, MTPPROTOCOL_Canon);
  mtpdeviceinfo_log(second, MTPPROTOCOL_Canon);
  mtpdeviceinfo_log(third, MTPPROTOCOL_Canon);
  EXPECT_EQ(log.count("PTP device info: Canon EOS R5 (type 0)\nStandard Version:        100", LOGLEVEL_Info), 1u)
      << log.dump();
  EXPECT_EQ(log.count("PTP device info: serial number 12345678999, see previous Canon EOS R5 (type 0)", LOGLEVEL_Info),
            1u);
  EXPECT_EQ(log.count("PTP device info: Canon EOS R5 (type 1)", LOGLEVEL_Info), 1u);

  // The memory lasts while any DeviceInfo does; with the last one gone it starts over.
  mtpdeviceinfo_free(second);
  mtpdeviceinfo_free(third);
  mtpdeviceinfo_free(info);
  // TearDown frees info once more, so it must be initialised again after the free above.
  mtpdeviceinfo_init(info);
  ASSERT_TRUE(parse(info, DeviceInfoFixture().bytes()));
  // The first full description has the same text and would otherwise satisfy the check.
  log.clear();
  mtpdeviceinfo_log(info, MTPPROTOCOL_Canon);
  EXPECT_TRUE(log.contains("PTP device info: Canon EOS R5 (type 0)"));
}

TEST_F(MtpDeviceInfoTest, DevicesOnSeveralThreadsShareTheLogOnceMemory) {
  // This info is parsed but not logged, so the single full description has to come from one of the
  // workers.
  ASSERT_TRUE(parse(info, DeviceInfoFixture().bytes()));
  constexpr int THREADS = 8, ROUNDS = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t] {
      context_create();
      mtpbuffer_t local;
      mtpbuffer_init(local);
      for (int r = 0; r < ROUNDS; ++r) {
        DeviceInfoFixture f;
        char serial[16];
        // Thread 3 in round 7 sends 903000000007. The fixed twelve characters keep the devices in
        // one kind, and the 9 in front leaves no leading zeros to strip, which would shorten some
        // of them.
        std::snprintf(serial, sizeof(serial), "9%02d%09d", t, r);
        f.serial_number = serial;
        mtpbuffer_load(local, f.bytes());
        mtpdeviceinfo_t device;
        mtpdeviceinfo_init(device);
        u64 cursor = 0;
        if (mtpdeviceinfo_parse(device, local, cursor)) mtpdeviceinfo_log(device, MTPPROTOCOL_Canon);
        mtpdeviceinfo_free(device);
      }
      mtpbuffer_free(local);
      context_destroy();
    });
  }
  for (std::thread& t : threads) t.join();
  // The DeviceInfo of this thread kept the memory alive: one full description.
  EXPECT_EQ(log.count("PTP device info: Canon EOS R5 (type 0)"), 1u);
  // 8 threads times 40 rounds make 320 devices: one is described in full and 319 refer to it. A
  // device that failed to parse would not be logged and would lower this number.
  EXPECT_EQ(log.count("see previous Canon EOS R5 (type 0)"), size_t(THREADS * ROUNDS - 1));
}

TEST_F(MtpDeviceInfoTest, ArrivesThroughTheTransportCallbacks) {
  FakeTransport fake;
  fake.set_piece_size(5);
  fake.expect_read(0x1001, {}, DeviceInfoFixture().bytes());
  mtpio_t io = fake.io();
  ASSERT_EQ(io.read(MTPPROTOCOL_Standard, 0x1001, nullptr, 0, buf, io.userctx), 0x2001u);
  u64 cursor = 0;
  ASSERT_TRUE(mtpdeviceinfo_parse(info, buf, cursor));
  EXPECT_STREQ(string_cstr(info.model), "Canon EOS R5");

  // A write sends the payload; anything off the script is refused and recorded.
  fake.expect_write(0x1016, {0x5001});
  // buf still holds the DeviceInfo just read; the write should carry the two bytes of the 7 alone,
  // low byte first.
  mtpbuffer_reset(buf);
  mtpbuffer_write_uint16(buf, 7);
  u32 param = 0x5001;
  EXPECT_EQ(io.write(MTPPROTOCOL_Standard, 0x1016, &param, 1, buf, io.userctx), 0x2001u);
  EXPECT_EQ(fake.written.back(), (bytes_t{7, 0}));
  // No execute was scripted, so the fake answers 0x2002, the PTP general error, and adds the call
  // to unexpected.
  EXPECT_EQ(io.execute(MTPPROTOCOL_Standard, 0x100E, nullptr, 0, io.userctx), 0x2002u);
  EXPECT_EQ(fake.unexpected.size(), 1u);

  fake.queue_event(0x4002, 0x90000001);
  io.set_latch(3, io.userctx);
  mtpevent_t event{};
  EXPECT_TRUE(io.has_event(io.userctx));
  EXPECT_TRUE(io.pop_event(event, io.userctx));
  EXPECT_EQ(event.code, 0x4002u);
  EXPECT_EQ(event.param, 0x90000001u);
  EXPECT_FALSE(io.pop_event(event, io.userctx));
  EXPECT_EQ(fake.latches, (std::vector<u32>{3}));
  EXPECT_EQ(fake.pending(), 0u);
}

}  // namespace
}  // namespace zu::test
