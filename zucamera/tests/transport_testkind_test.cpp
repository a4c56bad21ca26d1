// The simulated cameras: their listing, their answers and their data sets, whose
// bytes are checked against arrays written from the PTP standard's layouts.
#include <fstream>
#include <string>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_codes.h"
#include "zu/mtp/mtp_deviceinfo.h"
#include "zu/mtp/mtp_names.h"
#include "zu/mtp/mtp_objectinfo.h"
#include "zu/transport/transport_test.h"
#include "ptp_bytes.h"
#include "zu_test.h"

namespace zu::test {
namespace {

using bytes_t = std::vector<u8>;

// A PTP string as the standard lays it out: a count of UTF-16 units including the
// terminator, the units little-endian, then the terminator; an empty text is the
// single count byte 0.
bytes_t ptp_string(const std::string& ascii) {
  if (ascii.empty()) return {0};
  // For example "ab" gives 3, then 61 00 62 00, then 00 00. The count is a single byte, so a text
  // may have at most 254 characters, and the zero high byte holds for ASCII only.
  bytes_t out{u8(ascii.size() + 1)};
  for (char c : ascii) out.insert(out.end(), {u8(c), 0});
  out.insert(out.end(), {0, 0});
  return out;
}

// Returns a copy, so the bytes stay valid when the next read overwrites the shared buffer.
bytes_t payload(const mtpbuffer_t& buf) {
  const u8* p = mtpbuffer_payload(buf);
  return bytes_t(p, p + mtpbuffer_payload_size(buf));
}

// The stream closes on return, so the whole file is there before the camera looks at the folder.
// The fill character lets a test tell from one byte which file was served.
void write_file(const std::string& path, size_t size, char fill) {
  std::ofstream f(path, std::ios::binary);
  f << std::string(size, fill);
}

class TestTransportTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(1700000000000000, 1000000000);
    // The timings are shared by the whole program, so a test that changes them would slow or speed
    // up later ones unless TearDown puts them back.
    saved = testtimings_get();
    mtpbuffer_init(buffer);
    testtransport_init(camera);
    testdriver_init(driver);
    // The cards are kept apart from the camera object, and a driver starting afresh empties them.
    // Without this, photos from an earlier test would show up under the same serial.
    testdriver_start(driver);
    transportid_init(id);
    id.kind = TRANSPORTTYPE_Test;
    string_set_const(id.id, "test07");
    // The path doubles as the serial number the camera reports, and so as the name its card is
    // kept under.
    string_set_const(id.path, "TEST_1_7");
    ASSERT_TRUE(testtransport_open(camera, id));
  }
  void TearDown() override {
    transportid_free(id);
    testdriver_free(driver);
    testtransport_free(camera);
    mtpbuffer_free(buffer);
    testtimings_set(saved);
    CoreTest::TearDown();
  }
  void set(const char* key, const std::string& value) { setting_set(key, value); }
  // Nikon is the default protocol because the 0x90xx operations are refused under the standard
  // one.
  u32 execute(u32 code, u32 protocol = MTPPROTOCOL_Nikon) {
    return testtransport_execute(camera, protocol, code, nullptr, 0);
  }
  // Every read fills the same buffer, so a payload has to be checked or copied before the next
  // call.
  u32 read(u32 code, std::vector<u32> params = {}, u32 protocol = MTPPROTOCOL_Nikon) {
    return testtransport_read(camera, protocol, code, params.data(), u32(params.size()), buffer);
  }
  // Turns each id into one line of text, then frees the ids before the array that holds them. The
  // check inside makes each caller also require that the listing succeeded.
  std::vector<std::string> listed() {
    array_t<transportid_t> ids;
    array_init(ids);
    EXPECT_TRUE(testdriver_list(driver, ids));
    std::vector<std::string> out;
    for (u64 i = 0; i < array_size(ids); ++i) {
      transportid_t& t = *array_get(ids, i);
      out.push_back(string_to_std(t.id) + " " + string_to_std(t.path) + " " + std::to_string(t.port));
      transportid_free(t);
    }
    array_free(ids);
    return out;
  }
  // The clock is overridden and counts microseconds here, so a simulated delay can be run out
  // without real waiting.
  void advance_ms(s64 ms) { clock_override_advance_us(ms * 1000); }

  testtimings_t saved{};
  mtpbuffer_t buffer;
  testtransport_t camera;
  testdriver_t driver;
  transportid_t id;
};

TEST_F(TestTransportTest, EightDevicesSpreadOverSixPortGroupsWithTheirPaths) {
  set("zucamera.num_test_devices", "8");
  // Device n sits on port n % 6 and has the path TEST_port_n, so test06 comes round to port 0 and
  // test07 to port 1.
  EXPECT_EQ(listed(), (std::vector<std::string>{"test00 TEST_0_0 0", "test01 TEST_1_1 1", "test02 TEST_2_2 2",
                                                "test03 TEST_3_3 3", "test04 TEST_4_4 4", "test05 TEST_5_5 5",
                                                "test06 TEST_0_6 0", "test07 TEST_1_7 1"}));
}

// The whole text has to be a number: "2x" gives 0, not 2. A negative count gives 0 as well, and
// one too large to represent ends at the cap of 1000.
TEST_F(TestTransportTest, TheSettingParsesAsADecimalCount) {
  struct Case {
    const char* text;
    size_t count;
  } cases[] = {{"3", 3}, {"", 0}, {"x", 0}, {"2x", 0}, {"-4", 0}, {"99999999999999999999", 1000}};
  for (const Case& c : cases) {
    set("zucamera.num_test_devices", c.text);
    EXPECT_EQ(listed().size(), c.count) << c.text;
  }
}

TEST_F(TestTransportTest, PollReportsArrivalsAndRemovalsOnceAChange) {
  set("zucamera.num_test_devices", "8");
  // The driver has reported nothing yet, so going from 0 to 8 devices counts as an arrival. Later
  // polls compare with the count at the poll before: 8 to 3 is a removal, 3 to 8 an arrival, 8 to
  // 8 nothing.
  EXPECT_EQ(testdriver_poll(driver), TRANSPORTPOLL_Arrived);
  EXPECT_EQ(testdriver_poll(driver), 0u);
  struct Case {
    const char* text;
    u32 bits;
  } cases[] = {{"3", TRANSPORTPOLL_Removed}, {"8", TRANSPORTPOLL_Arrived}, {"8", 0}};
  for (const Case& c : cases) {
    set("zucamera.num_test_devices", c.text);
    EXPECT_EQ(testdriver_poll(driver), c.bits) << c.text;
  }
  EXPECT_EQ(listed().size(), 8u);
}

TEST_F(TestTransportTest, DeviceInfoBytesFollowTheStandardLayout) {
  ASSERT_TRUE(read(MTPOP_GetDeviceInfo) == MTPRESPONSE_OK);
  // Numbers are little-endian and an array starts with a 32-bit count, so the operations read as 3
  // entries: 0x90C7, 0x90C8 and 0x90C1. An empty array is just four zero bytes.
  bytes_t expected = bytes_cat({
      {0x00, 0x00},                                                  // StandardVersion
      {0x00, 0x00, 0x00, 0x00},                                      // VendorExtensionID
      {0x00, 0x00},                                                  // VendorExtensionVersion
      ptp_string(""),                                                // VendorExtensionDesc
      {0x00, 0x00},                                                  // FunctionalMode
      {0x03, 0x00, 0x00, 0x00, 0xC7, 0x90, 0xC8, 0x90, 0xC1, 0x90},  // OperationsSupported
      {0x00, 0x00, 0x00, 0x00},                                      // EventsSupported
      {0x00, 0x00, 0x00, 0x00},                                      // DevicePropertiesSupported
      {0x00, 0x00, 0x00, 0x00},                                      // CaptureFormats
      {0x00, 0x00, 0x00, 0x00},                                      // ImageFormats
      ptp_string("Nikon"), ptp_string("D5300"), ptp_string(""), ptp_string("TEST_1_7"),
  });
  EXPECT_EQ(payload(buffer), expected);

  // The session's own reader takes it as the same camera.
  mtpdeviceinfo_t info;
  mtpdeviceinfo_init(info);
  u64 cursor = 0;
  EXPECT_TRUE(mtpdeviceinfo_parse(info, buffer, cursor));
  EXPECT_EQ(string_to_std(info.manufacturer), "Nikon");
  EXPECT_EQ(string_to_std(info.model), "D5300");
  EXPECT_EQ(string_to_std(info.serial_number), "TEST_1_7");
  EXPECT_TRUE(mtpdeviceinfo_supports_operation(info, 0x90C7));
  mtpdeviceinfo_free(info);
}

TEST_F(TestTransportTest, ObjectInfoBytesFollowTheStandardLayout) {
  datetime_t when;
  datetime_init(when);
  datetime_set_fields(when, 2024, 3, 5, 7, 8, 9, 0);
  ASSERT_TRUE(testtransport_write_objectinfo(3, 1234, when, buffer));
  // The size 1234 is 0x04D2, hence D2 04 00 00, and handle 3 gives the name TEST_3.jpg. The runs
  // of zeros cover five 32-bit fields (20 bytes) and fields of 4, 2, 4 and 4 bytes (14 bytes). The
  // set ends after CaptureDate, which the parser below accepts.
  bytes_t expected = bytes_cat({
      {0x01, 0x00, 0x00, 0x00},  // StorageID: the card GetStorageIDs lists
      {0x00, 0x30},              // ObjectFormat: EXIF/JPEG
      {0x00, 0x00},              // ProtectionStatus
      {0xD2, 0x04, 0x00, 0x00},  // ObjectCompressedSize
      {0x00, 0x30},              // ThumbFormat
      bytes_t(20, 0x00),         // ThumbCompressedSize, ThumbPixWidth/Height, ImagePixWidth/Height
      {0x01, 0x00, 0x00, 0x00},  // ImageBitDepth
      bytes_t(14, 0x00),         // ParentObject, AssociationType, AssociationDesc, SequenceNumber
      ptp_string("TEST_3.jpg"),
      ptp_string("20240305T070809"),  // CaptureDate
  });
  EXPECT_EQ(payload(buffer), expected);

  mtpobjectinfo_t info;
  mtpobjectinfo_init(info);
  u64 cursor = 0;
  EXPECT_TRUE(mtpobjectinfo_parse(info, MTPPROTOCOL_Nikon, 3, buffer, cursor));
  EXPECT_EQ(info.num_bytes, 1234u);
  EXPECT_EQ(string_to_std(info.filename), "TEST_3.jpg");
  EXPECT_EQ(info.date_created.hour, 7);
  mtpobjectinfo_free(info);
}

TEST_F(TestTransportTest, ObjectInfoReportsTheSizeOfThePhotoGetObjectSends) {
  std::string dir = make_temp_dir("photos");
  // The two sizes differ, so the test fails if the two operations choose different files for one
  // handle.
  write_file(dir + "/a.jpg", 100, 'a');
  write_file(dir + "/b.jpg", 200, 'b');
  set("zucamera.test_photo_path", dir);
  for (u32 handle : {1u, 2u}) {
    ASSERT_EQ(read(MTPOP_GetObjectInfo, {handle}), u32(MTPRESPONSE_OK));
    mtpobjectinfo_t info;
    mtpobjectinfo_init(info);
    u64 cursor = 0;
    ASSERT_TRUE(mtpobjectinfo_parse(info, MTPPROTOCOL_Nikon, handle, buffer, cursor));
    // This overwrites the object info in the buffer, which is why it was parsed first.
    ASSERT_EQ(read(MTPOP_GetObject, {handle}), u32(MTPRESPONSE_OK));
    EXPECT_EQ(u64(info.num_bytes), mtpbuffer_payload_size(buffer)) << handle;
    mtpobjectinfo_free(info);
  }
}

TEST_F(TestTransportTest, HandlesPickTheFolderFilesInTurn) {
  std::string dir = make_temp_dir("photos");
  write_file(dir + "/0.jpg", 10, '0');
  write_file(dir + "/1.jpg", 10, '1');
  write_file(dir + "/2.jpg", 10, '2');
  set("zucamera.test_photo_path", dir);
  std::string got;
  // The file index is the handle modulo the number of files: 1, 2, 3, 4 over three files pick 1,
  // 2, 0, 1. Handle 5 below picks 5 % 3 = 2.
  for (u32 handle : {1u, 2u, 3u, 4u}) {
    ASSERT_EQ(read(MTPOP_GetObject, {handle}), u32(MTPRESPONSE_OK));
    got += char(mtpbuffer_payload(buffer)[0]);
  }
  EXPECT_EQ(got, "1201");
  EXPECT_TRUE(log.contains("SIMULATE photo from: " + dir + "/1.jpg"));
  string_t path;
  string_init(path);
  EXPECT_TRUE(testdriver_photo_path(driver, 5, path));
  EXPECT_EQ(string_to_std(path), dir + "/2.jpg");
  string_free(path);
}

// A photo is saved under the camera's ".jpg" name: other files would be saved as
// JPEGs that are none, and a folder without one must not pass silently.
TEST_F(TestTransportTest, OnlyJpegFilesAreTakenAndWhatIsLeftOutIsSaidOnce) {
  std::string dir = make_temp_dir("mixed");
  write_file(dir + "/a.JPG", 10, 'a');
  write_file(dir + "/b.png", 10, 'b');
  write_file(dir + "/c.jpeg", 10, 'c');
  write_file(dir + "/notes.txt", 10, 'n');
  set("zucamera.test_photo_path", dir);
  std::string got;
  // Two files qualify, a.JPG and c.jpeg, so the extension's case and its longer spelling both
  // pass. Handles 0 to 3 then alternate between them.
  for (u32 handle : {0u, 1u, 2u, 3u}) {
    ASSERT_EQ(read(MTPOP_GetObject, {handle}), u32(MTPRESPONSE_OK));
    got += char(mtpbuffer_payload(buffer)[0]);
  }
  EXPECT_EQ(got, "acac");
  EXPECT_EQ(log.count("test photo folder " + dir + ": 2 files that are not JPEG left out", LOGLEVEL_Warning), 1u)
      << log.dump();
  EXPECT_FALSE(log.contains("holds no JPEG file"));
}

TEST_F(TestTransportTest, AnEmptyOrMissingFolderServesTheGeneratedJpeg) {
  for (std::string dir : {make_temp_dir("empty"), std::string("/nonexistent/photos")}) {
    set("zucamera.test_photo_path", dir);
    // Cleared for each folder, so the single warning counted below belongs to this one.
    log.clear();
    ASSERT_EQ(read(MTPOP_GetObject, {1}), u32(MTPRESPONSE_OK)) << dir;
    const u8* p = mtpbuffer_payload(buffer);
    ASSERT_GT(mtpbuffer_payload_size(buffer), 4u);
    EXPECT_EQ(bytes_t(p, p + 3), (bytes_t{0xFF, 0xD8, 0xFF})) << dir;  // a JPEG
    buffer_t generated;
    buffer_init(generated);
    ASSERT_TRUE(testphoto_generated(generated));
    EXPECT_EQ(generated.num_bytes, mtpbuffer_payload_size(buffer));
    // The size query must agree with the bytes sent, or the object info would announce a wrong
    // size. It also runs before the warning is counted, so it must not repeat it.
    EXPECT_EQ(testphoto_size(text_t(dir), 1), generated.num_bytes);
    buffer_free(generated);
    EXPECT_EQ(log.count("test photo folder " + dir + " holds no JPEG file: using a generated picture",
                        LOGLEVEL_Warning),
              1u)
        << log.dump();
  }
}

TEST_F(TestTransportTest, GetObjectTakesTheSimulatedTransferTime) {
  std::string dir = make_temp_dir("photos");
  write_file(dir + "/a.jpg", 3000, 'a');
  set("zucamera.test_photo_path", dir);
  testtimings_t t = testtimings_default();
  t.bytes_per_ms = 3.0;  // 3000 bytes: one second
  testtimings_set(t);
  u64 before = clock_ticks();
  ASSERT_EQ(read(MTPOP_GetObject, {1}), u32(MTPRESPONSE_OK));
  // Ticks are nanoseconds, so dividing by 1000000 gives milliseconds. The test never advances the
  // clock itself: the 3000 / 3.0 = 1000 ms pass inside the read.
  EXPECT_EQ(s64(clock_ticks() - before) / 1000000, 1000);
  EXPECT_TRUE(log.contains("SIMULATE 1000.00 ms download"));
}

TEST_F(TestTransportTest, ACaptureIsReportedOnceAfterItsDelayAndADeviceReady) {
  // The capture starts under the standard protocol too and leaves the camera busy, so the next two
  // commands get 0x2019, device busy. Event reads are still answered meanwhile, with an empty
  // list.
  EXPECT_EQ(execute(MTPOP_InitiateCapture, MTPPROTOCOL_Standard), 0x2001u);
  EXPECT_EQ(execute(MTPOP_InitiateCapture), 0x2019u);
  EXPECT_EQ(execute(MTPOP_DeleteObject), 0x2019u);
  ASSERT_EQ(read(0x90C7), 0x2001u);
  EXPECT_EQ(payload(buffer), (bytes_t{0, 0}));
  EXPECT_EQ(execute(0x90C8), 0x2019u);  // still busy
  advance_ms(200);
  EXPECT_EQ(execute(0x90C8), 0x2001u);
  ASSERT_EQ(read(0x90C7), 0x2001u);
  // A 16-bit count of 2, then for each event a 16-bit code and a 32-bit parameter: 0x4002 with
  // handle 1, and 0x400D with 0. Reading takes the events away, so the next read finds none.
  EXPECT_EQ(payload(buffer), (bytes_t{2, 0, 0x02, 0x40, 1, 0, 0, 0, 0x0D, 0x40, 0, 0, 0, 0}));
  ASSERT_EQ(read(0x90C7), 0x2001u);
  EXPECT_EQ(payload(buffer), (bytes_t{0, 0}));
  EXPECT_EQ(read(0x90C7, {}, MTPPROTOCOL_Standard), 0x2002u);  // Nikon only
}

TEST_F(TestTransportTest, TheFirstAutofocusTakesLongerThanLaterOnes) {
  EXPECT_EQ(execute(0x90C1), 0x2001u);
  EXPECT_TRUE(log.contains("SIMULATE 2000 ms autofocus"));
  EXPECT_EQ(execute(0x90C1), 0x2019u);
  // One millisecond short of the 2000 the camera is still busy; the last one makes it ready, so
  // the limit itself counts as done.
  advance_ms(1999);
  EXPECT_EQ(execute(0x90C8), 0x2019u);
  advance_ms(1);
  EXPECT_EQ(execute(0x90C8), 0x2001u);
  // One photo taken: focusing is quick from now on.
  execute(MTPOP_InitiateCapture);
  // The capture has to be over before focusing again, since a busy camera would answer 0x2019.
  advance_ms(200);
  execute(0x90C8);
  read(0x90C7);
  log.clear();
  EXPECT_EQ(execute(0x90C1), 0x2001u);
  EXPECT_TRUE(log.contains("SIMULATE 50 ms autofocus"));
}

// The card lists the photos taken, drops a deleted one and keeps the others while
// the camera is unplugged: a camera opened again under the same serial lists
// them, and numbers its next photo after them.
TEST_F(TestTransportTest, TheCardKeepsItsPhotosWhileTheCameraIsUnplugged) {
  // Takes one photo through to its event: start, let the delay pass, ask whether the device is
  // ready, then fetch the events. The event bytes stay in the buffer, which the check after the
  // last photo relies on.
  auto shoot = [&] {
    execute(MTPOP_InitiateCapture);
    advance_ms(200);
    execute(0x90C8);
    ASSERT_EQ(read(0x90C7), 0x2001u);
  };
  auto handles = [&] {
    // 0xFFFFFFFF asks for all stores and the zeros set no filter. The answer is a 32-bit count
    // followed by 32-bit handles.
    EXPECT_EQ(read(MTPOP_GetObjectHandles, {0xFFFFFFFF, 0, 0}), 0x2001u);
    return payload(buffer);
  };
  EXPECT_EQ(handles(), (bytes_t{0, 0, 0, 0}));
  for (int k = 0; k < 3; ++k) shoot();
  u32 second = 2;
  EXPECT_EQ(testtransport_execute(camera, MTPPROTOCOL_Nikon, MTPOP_DeleteObject, &second, 1), 0x2001u);
  EXPECT_EQ(handles(), (bytes_t{2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
  // A new camera object opened with the same id stands for plugging the camera back in.
  testtransport_free(camera);
  testtransport_init(camera);
  ASSERT_TRUE(testtransport_open(camera, id));
  EXPECT_EQ(handles(), (bytes_t{2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
  // Handles 1 and 3 are left, yet the new photo becomes 4: neither the deleted 2 nor the count
  // plus one, 3, is used, so a handle never comes to mean another photo.
  shoot();
  EXPECT_EQ(payload(buffer), (bytes_t{2, 0, 0x02, 0x40, 4, 0, 0, 0, 0x0D, 0x40, 0, 0, 0, 0}));
  // A driver starting afresh (a new run) finds the cards empty.
  testdriver_free(driver);
  testdriver_init(driver);
  testdriver_start(driver);
  // The camera was not reopened, so its list is empty only because it reads the card afresh for
  // each request.
  EXPECT_EQ(handles(), (bytes_t{0, 0, 0, 0}));
}

TEST_F(TestTransportTest, UnsupportedAndMalformedRequestsAnswerGeneralError) {
  u32 two[] = {1, 2};
  EXPECT_EQ(testtransport_write(camera, MTPOP_GetObject), 0x2002u);
  EXPECT_EQ(execute(0x1016), 0x2002u);
  EXPECT_EQ(execute(0x90C1, MTPPROTOCOL_Standard), 0x2002u);  // Nikon operations need the Nikon protocol
  // GetObjectInfo without a handle is refused, and so is GetObject with two parameters below.
  EXPECT_EQ(read(MTPOP_GetObjectInfo), 0x2002u);
  EXPECT_EQ(testtransport_read(camera, MTPPROTOCOL_Nikon, MTPOP_GetObject, two, 2, buffer), 0x2002u);
  EXPECT_EQ(read(0x1014), 0x2002u);
  // A valid request still works after all the refusals. The answer is one store with ID 1, the
  // same ID the object info carries.
  ASSERT_EQ(read(MTPOP_GetStorageIDs), 0x2001u);
  EXPECT_EQ(payload(buffer), (bytes_t{1, 0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace zu::test
