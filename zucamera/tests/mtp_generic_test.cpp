/*
 * Checks the standard PTP hooks against a fake camera: property texts, battery, clock, card
 * formatting, deletion, the Storage choice and the Quality property, plus which hooks two
 * installers set. What the camera lists has to be given before the device connects, because the
 * hooks are chosen from it; a table row that needs another list clears the updates, frees and
 * initialises dev and connects again. Results are read from dev, the log and the camera's record
 * of calls and written data. QualityTest builds on the first fixture and adds a camera with
 * ImageSize and CompressionSetting.
 */
#include "zu/mtp/mtp_generic.h"

#include <clocale>
#include <cstdio>
#include <string>

#include "ptp_device_fixture.h"
#include "zu/mtp/mtp_fujifilm.h"

namespace zu::test {
namespace {

class MtpGenericTest : public PtpDeviceTest {
 protected:
  // Holds the computer's clock at a local time of 2024-03-05.
  static void hold_clock_at(s32 hour, s32 minute, s32 second, s32 microsecond) {
    datetime_t t;
    datetime_init(t);
    clock_override_set(datetime_set_fields(t, 2024, 3, 5, hour, minute, second, microsecond), 1000000000);
  }
  // The ASCII text of a PTP string written as a data phase.
  static std::string written_text(const bytes_t& b) {
    std::string out;
    if (b.empty()) return out;
    // The first byte counts the characters including the closing zero, and each character takes
    // two bytes, low byte first. "8" comes as 02 38 00 00 00: the count 2 gives one pass, which
    // reads bytes 1 and 2. Adding 1 to i, rather than subtracting it from the count, keeps a count
    // of 0 from wrapping round.
    for (size_t i = 0; i + 1 < size_t(b[0]); ++i) {
      size_t at = 1 + 2 * i;
      // A count that promises more than was written gives a text that no expected value matches.
      if (at + 1 >= b.size()) return "(short)";
      out.push_back(char(b[at] | (b[at + 1] << 8)));
    }
    return out;
  }
};

// The texts are checked against the C library printing the same single-precision
// quotient; rows 145 and ±150 differ when computed in double precision.
TEST_F(MtpGenericTest, ValueTextsAreComputedInSinglePrecisionAndPrintedLocaleFree) {
  // The kind picks the printf formula for the reference alone; the code under test gets the
  // property code and the value.
  enum kind_t { FNumber, Bias, TimeLong, TimeShort, TimeMid, Whole };
  struct row_t {
    u32 code;
    s64 value;
    kind_t kind;
    const char* text;
  };
  // F-numbers come times 100, bias times 1000 and exposure times times 10000. 145 / 100 is just
  // above 1.45 in single precision and prints 1.5, but just below it in double and would print
  // 1.4. For times, 10000 / 3500 is 2.857 and is rounded to 1/3, while 3501 gives 2.856 and keeps
  // two digits, 1/2.9.
  const row_t rows[] = {
      {MTPPROP_FNumber, 560, FNumber, "5.6"},
      {MTPPROP_FNumber, 350, FNumber, "3.5"},
      {MTPPROP_FNumber, 145, FNumber, "1.5"},
      {MTPPROP_FNumber, 1450, FNumber, "14.5"},
      {MTPPROP_FNumber, 800, Whole, "8"},
      {MTPPROP_FNumber, 1100, Whole, "11"},
      {MTPPROP_ExposureTime, 10000, Whole, "1"},
      {MTPPROP_ExposureTime, 20000, Whole, "2"},
      {MTPPROP_ExposureTime, 25000, TimeLong, "2.5"},
      {MTPPROP_ExposureTime, 13000, TimeLong, "1.3"},
      {MTPPROP_ExposureTime, 125, TimeShort, "1/80"},
      {MTPPROP_ExposureTime, 333, TimeShort, "1/30"},
      {MTPPROP_ExposureTime, 3500, TimeShort, "1/3"},
      {MTPPROP_ExposureTime, 3501, TimeMid, "1/2.9"},
      {MTPPROP_ExposureTime, 4000, TimeMid, "1/2.5"},
      {MTPPROP_ExposureTime, 5000, TimeMid, "1/2"},
      {MTPPROP_ExposureTime, 6000, TimeMid, "1/1.7"},
      {MTPPROP_ExposureBiasCompensation, 0, Bias, "0.0"},
      {MTPPROP_ExposureBiasCompensation, -333, Bias, "-0.3"},
      {MTPPROP_ExposureBiasCompensation, 150, Bias, "0.2"},
      {MTPPROP_ExposureBiasCompensation, -150, Bias, "-0.2"},
      {MTPPROP_ExposureBiasCompensation, 1667, Bias, "1.7"},
  };
  // The reference, printed in the C locale before the test switches to a locale
  // whose decimal mark is a comma.
  std::vector<std::string> reference;
  for (const row_t& r : rows) {
    char text[64];
    f32 n = f32(r.value);
    switch (r.kind) {
      case FNumber: std::snprintf(text, sizeof(text), "%.1f", double(n / 100.0f)); break;
      case Bias: std::snprintf(text, sizeof(text), "%.1f", double(n / 1000.0f)); break;
      case TimeLong: std::snprintf(text, sizeof(text), "%g", double(n / 10000.0f)); break;
      case TimeShort: std::snprintf(text, sizeof(text), "1/%.0f", double(10000.0f / n)); break;
      case TimeMid: std::snprintf(text, sizeof(text), "1/%.2g", double(10000.0f / n)); break;
      // Integer division, so this kind fits rows whose value divides evenly: 800 / 100 is 8, 20000
      // / 10000 is 2.
      case Whole: std::snprintf(text, sizeof(text), "%d", int(r.value / (r.code == MTPPROP_FNumber ? 100 : 10000)));
    }
    reference.push_back(text);
  }
  // The name is copied because a later setlocale call may overwrite the string returned.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // If the locale is not installed, setlocale returns null and changes nothing. The rows are still
  // compared, and the check after the loop then fails the test instead of letting it pass without
  // the comma.
  bool comma_locale = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
  string_t out;
  string_init(out);
  mtpvalue_t v;
  mtpvalue_init(v);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const row_t& r = rows[i];
    SCOPED_TRACE(testing::Message() << std::hex << r.code << std::dec << " " << r.value);
    mtpvalue_set_int(v, r.code == MTPPROP_ExposureTime ? MTPDATATYPE_UINT32 : MTPDATATYPE_INT16, r.value);
    mtpgeneric_compute_str(dev, out, v, r.code);
    EXPECT_EQ(string_to_std(out), r.text);
    EXPECT_EQ(reference[i], r.text);
  }
  // The locale belongs to the whole process, so it is put back before other tests run.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_TRUE(comma_locale) << "de_DE.utf8 is missing: the texts were not checked under a comma locale";
  mtpvalue_free(v);
  string_free(out);
}

TEST_F(MtpGenericTest, BatteryLevelGivesThePowerSource) {
  struct row_t {
    bool listed;
    u32 datatype;
    int64_t value;
    u32 source;
    s32 level;
  };
  // 0 to 100 is a battery level and anything above means mains power; the level is stored in both
  // cases. The 16-bit 0x0132 is 306, yet its low byte 0x32 is 50 and gives a battery at 50.
  const row_t rows[] = {
      {true, UINT8, 100, CAMERAPOWERSOURCE_Battery, 100},
      {true, UINT8, 101, CAMERAPOWERSOURCE_AC, 101},
      {true, UINT8, 0, CAMERAPOWERSOURCE_Battery, 0},
      {true, UINT8, 255, CAMERAPOWERSOURCE_AC, 255},
      {true, UINT16, 0x0132, CAMERAPOWERSOURCE_Battery, 0x32},  // the low byte only
      {false, UINT8, 50, CAMERAPOWERSOURCE_Unknown, 0},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << r.listed << " " << r.value);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    DeviceInfoFixture info = standard_deviceinfo();
    if (!r.listed) info.properties = {0x5007, 0x5011};
    camera.set_deviceinfo(info);
    // The camera serves BatteryLevel in each row, so in the last one it is the missing entry in
    // the DeviceInfo alone that keeps the source Unknown.
    camera.set_property(enum_propdesc(MTPPROP_BatteryLevel, uint16_t(r.datatype), r.value, {}, 0));
    connect();
    // Called directly, because the hook is null in the row that does not list the property.
    mtpgeneric_read_power(dev);
    EXPECT_EQ(dev.camera.power.source, r.source);
    EXPECT_EQ(dev.camera.power.battery_level, r.level);
    EXPECT_EQ(dev.hooks.read_power != nullptr, r.listed);
  }
}

TEST_F(MtpGenericTest, ClockIsSentJustBeforeASecondWithThatSecondsTime) {
  struct row_t {
    s32 second, microsecond;  // of 12:00, when the write is asked for
    s64 offset_ms;
    const char* written;
    const char* sent;
  };
  // The write goes out near the end of a second and carries the second about to begin plus the
  // offset. Asked at 12:00:00.500 it is sent at .960 with 12:00:01; an offset of 2000 ms makes
  // that 12:00:03, one of -61000 ms 11:59:00. At .970 and .980 it is sent at once, but at .990 it
  // waits for 12:00:01.960 and carries 12:00:02.
  const row_t rows[] = {
      {0, 500000, 0, "20240305T120001", "12:00:00.960"},
      {0, 0, 0, "20240305T120001", "12:00:00.960"},
      {0, 970000, 0, "20240305T120001", "12:00:00.970"},  // already in the window
      {0, 980000, 0, "20240305T120001", "12:00:00.980"},
      {0, 990000, 0, "20240305T120002", "12:00:01.960"},  // too late: the next second's window
      {0, 500000, 2000, "20240305T120003", "12:00:00.960"},
      {0, 500000, -61000, "20240305T115900", "12:00:00.960"},
      {59, 500000, 0, "20240305T120100", "12:00:59.960"},
  };
  connect();
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << r.second << "." << r.microsecond << " + " << r.offset_ms);
    camera.written.clear();
    log.clear();
    hold_clock_at(12, 0, r.second, r.microsecond);
    ASSERT_TRUE(mtpgeneric_write_datetime(dev, r.offset_ms, TIMEUNIT_Milliseconds)) << log.dump();
    ASSERT_EQ(camera.written.size(), 1u);
    EXPECT_EQ(written_text(camera.written[0]), r.written);
    // The calls are not cleared between rows, so the count is the row's index plus one. r has to
    // be a reference for the pointer difference to work.
    EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue, MTPPROP_DateTime), size_t(&r - rows) + 1);
    EXPECT_TRUE(log.contains(std::string("123456] sent clock command at: ") + r.sent, LOGLEVEL_Info)) << log.dump();
  }
}

TEST_F(MtpGenericTest, ARefusedClockWriteIsNotLoggedAsSent) {
  connect();
  // 0x2019 is the PTP code for a busy device. Even so the write is tried once and not repeated, as
  // the count below checks.
  camera.answer(MTPOP_SetDevicePropValue, 0x2019);
  hold_clock_at(12, 0, 0, 500000);
  EXPECT_FALSE(mtpdevice_set_clock(dev, 0, TIMEUNIT_Milliseconds));
  EXPECT_FALSE(log.contains("sent clock command"));
  EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue), 1u);
}

TEST_F(MtpGenericTest, FormatStopsAtTheFirstCardThatFails) {
  struct row_t {
    const char* name;
    std::vector<uint32_t> ids;
    u32 store_response;
    bool cards_read;
    bool result;
    std::vector<u32> formatted;
    const char* line;
  };
  // A storage ID with zero in its low 16 bits, such as 0x00020000, is an empty slot and ends the
  // run with failure. In the second row the first card has been formatted by then; in the third
  // the card behind the empty slot is left alone. The expected list holds the requests sent, so a
  // refused card is in it too.
  const row_t rows[] = {
      {"two cards", {0x00010001, 0x00020001}, FakeCamera::OK, true, true, {0x00010001, 0x00020001}, nullptr},
      {"an empty slot", {0x00010001, 0x00020000}, FakeCamera::OK, true, false, {0x00010001},
       "ignoring format request for memory card: 00020000"},
      {"an empty slot first", {0x00010000, 0x00020001}, FakeCamera::OK, true, false, {},
       "ignoring format request for memory card: 00010000"},
      {"a refusal", {0x00010001, 0x00020001}, 0x200E, true, false, {0x00010001},
       "failed to format memory card: 00010001"},
      {"no card list", {}, FakeCamera::OK, false, false, {}, "failed to query memory cards"},
  };
  connect();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    camera.clear_calls();
    log.clear();
    if (r.cards_read)
      camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32(r.ids).bytes());
    else
      camera.answer(MTPOP_GetStorageIDs, 0x2019);
    camera.answer(MTPOP_FormatStore, r.store_response);
    EXPECT_EQ(dev.hooks.format_cards(dev), r.result);
    std::vector<u32> formatted;
    for (const FakeCamera::call_t& c : camera.calls)
      if (c.operation == MTPOP_FormatStore) {
        EXPECT_EQ(c.params.size(), 1u);
        formatted.push_back(c.params.empty() ? 0 : c.params[0]);
      }
    EXPECT_EQ(formatted, r.formatted);
    if (r.line) {
      EXPECT_TRUE(log.contains(std::string("123456] ") + r.line)) << log.dump();
    }
  }
}

TEST_F(MtpGenericTest, DeleteSendsTheHandleAloneAndNothingForNoHandle) {
  connect();
  camera.answer(MTPOP_DeleteObject);
  // In PTP, DeleteObject with 0xFFFFFFFF means all objects, so this request must not reach the
  // camera.
  EXPECT_FALSE(dev.hooks.delete_object(dev, 0xFFFFFFFF, false));
  EXPECT_TRUE(camera.calls.empty());
  EXPECT_TRUE(dev.hooks.delete_object(dev, 0x42, true));
  ASSERT_EQ(camera.calls.size(), 1u);
  EXPECT_EQ(camera.calls[0].operation, u32(MTPOP_DeleteObject));
  EXPECT_EQ(camera.calls[0].params, std::vector<u32>{0x42});
}

TEST_F(MtpGenericTest, TheStandardInstallerFollowsWhatTheCameraLists) {
  struct row_t {
    std::vector<uint16_t> properties;
    bool power, clock;
  };
  // 0x5001 is BatteryLevel, 0x5007 FNumber and 0x5011 DateTime. The power hook follows the first
  // and both clock hooks the last, while format_cards is installed in either row.
  const row_t rows[] = {
      {{0x5001, 0x5007, 0x5011}, true, true},
      {{0x5007}, false, false},
  };
  for (const row_t& r : rows) {
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    DeviceInfoFixture info = standard_deviceinfo();
    info.properties = r.properties;
    camera.set_deviceinfo(info);
    ASSERT_TRUE(setup());
    const mtphooks_t& h = dev.hooks;
    EXPECT_EQ(h.read_power != nullptr, r.power);
    EXPECT_EQ(h.read_datetime != nullptr, r.clock);
    EXPECT_EQ(h.write_datetime != nullptr, r.clock);
    EXPECT_EQ(h.format_cards, &mtpgeneric_format_cards);
    EXPECT_EQ(h.setup, nullptr);
    EXPECT_EQ(h.connect, nullptr);
    EXPECT_EQ(h.start_bulb, nullptr);
    EXPECT_EQ(h.enable_liveview, nullptr);
  }
}

TEST_F(MtpGenericTest, FujifilmGetsNoBatteryReadingAndDropsItsEvents) {
  DeviceInfoFixture info = standard_deviceinfo();
  info.manufacturer = "FUJIFILM";
  info.model = "X-T2";
  camera.set_deviceinfo(info);
  connect();
  EXPECT_EQ(dev.protocol, MTPPROTOCOL_Fujifilm);
  const mtphooks_t& h = dev.hooks;
  EXPECT_EQ(h.connect, &mtpfujifilm_connect);
  EXPECT_NE(h.setup, nullptr);
  EXPECT_EQ(h.read_power, nullptr);  // BatteryLevel is listed
  EXPECT_EQ(h.handle_event, nullptr);
  EXPECT_EQ(h.write_datetime, &mtpgeneric_write_datetime);
  EXPECT_EQ(h.format_cards, &mtpgeneric_format_cards);
  EXPECT_EQ(dev.cameraproperties[CAMERAPROPERTYTYPE_Aperture].refresh, &mtpgeneric_property_refresh);
  EXPECT_EQ(dev.camera.power.source, CAMERAPOWERSOURCE_Unknown);
  // Counts the requests made while connecting, so the level is not read by another route either.
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropValue, MTPPROP_BatteryLevel), 0u);
  // An object that would end a standard camera's capture is dropped.
  ASSERT_TRUE(mtpdevice_begin_task(dev, 3, string_empty()));
  dev.camera.capture.is_pending = true;
  // These are ObjectAdded and CaptureComplete. With handle_event null neither ends the pending
  // capture, which the check after the poll confirms.
  camera.queue_event(0x4002, 0x42);
  camera.queue_event(0x400D, 0);
  mtpdevice_poll(dev);
  EXPECT_TRUE(dev.camera.capture.is_pending);
}

TEST_F(MtpGenericTest, EachInstallerRefusesAnotherProtocol) {
  allow_asserts();
  connect();
  ASSERT_EQ(dev.protocol, MTPPROTOCOL_Standard);
  // The device is Standard at this point, so this installer must assert. The protocol is then
  // changed by hand, which makes the standard installer's own check fail in turn.
  mtpfujifilm_install(dev);
  EXPECT_NE(last_assert().find("obj.protocol == MTPPROTOCOL_Fujifilm"), std::string::npos);
  dev.protocol = MTPPROTOCOL_Fujifilm;
  mtpgeneric_install(dev);
  EXPECT_NE(last_assert().find("obj.protocol == MTPPROTOCOL_Standard"), std::string::npos);
  EXPECT_EQ(asserts(), 2u);
}

// The operator's choice of storage survives the refreshes that follow it, and a
// re-identification too.
TEST_F(MtpGenericTest, StorageIsSetUpOnceAndKeepsTheChoice) {
  connect();
  cameraproperty_t& p = dev.cameraproperties[CAMERAPROPERTYTYPE_Storage];
  const camerapropertyinfo_t& shown = dev.camera.properties[CAMERAPROPERTYTYPE_Storage];
  ASSERT_TRUE(cameraproperty_refresh(dev, p));
  EXPECT_EQ(string_to_std(shown.value), "Disk");
  // Until a choice is made photos are downloaded and kept on the card.
  EXPECT_EQ(dev.storage, CAMERASTORAGE_Unknown);
  ASSERT_TRUE(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_Storage, text_t("Both")));
  // Clears the marks left by the choice, so the check for zero below shows that a refresh with an
  // unchanged value reports nothing.
  mtpdevice_clear_updates(dev);
  EXPECT_TRUE(cameraproperty_refresh(dev, p));
  EXPECT_EQ(string_to_std(shown.value), "Both");
  EXPECT_EQ(shown.index, 2);
  EXPECT_EQ(dev.storage, CAMERASTORAGE_Both);
  EXPECT_EQ(dev.updated_propertyrange | dev.updated_propertyvalue, 0u);
  // Neither the choice nor the refreshes send a request to the camera.
  EXPECT_TRUE(camera.calls.empty());
  // Both is the current choice, so Card comes first to make each pass a real change.
  for (const char* choice : {"Card", "Both"}) {
    ASSERT_TRUE(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_Storage, text_t(choice)));
    camera.queue_event(0x4008, 0);  // DeviceInfoChanged
    mtpdevice_poll(dev);
    // Shows that the device was identified again; without that the surviving choice would prove
    // nothing.
    ASSERT_EQ(camera.count(MTPOP_GetDeviceInfo), 1u);
    camera.clear_calls();
    cameraproperty_refresh(dev, dev.cameraproperties[CAMERAPROPERTYTYPE_Storage]);
    EXPECT_EQ(string_to_std(dev.camera.properties[CAMERAPROPERTYTYPE_Storage].value), choice);
    EXPECT_EQ(dev.storage, s32(camerastorage_from_name(text_t(choice))));
  }
}

// A camera whose ImageSize texts are given and whose CompressionSetting 1, 2 and
// 3 are named "JPEG Fine", "RAW" and "RAW + JPEG" by its vendor's texts.
class QualityTest : public MtpGenericTest {
 protected:
  static constexpr u32 QUALITY = CAMERAPROPERTYTYPE_Quality;

  // Takes the place of the standard compute_str. The value indexes names directly, 1 giving "JPEG
  // Fine". For another property n stays 0, so a text value is not turned into a number, and the
  // call goes on to the standard function.
  static void vendor_texts(mtpdevice_t& d, string_t& out, const mtpvalue_t& v, u32 code) {
    static const char* const names[] = {"?", "JPEG Fine", "RAW", "RAW + JPEG"};
    s32 n = code == MTPPROP_CompressionSetting ? mtpvalue_to_int(v) : 0;
    if (n >= 1 && n <= 3)
      string_set_std(out, names[n]);
    else
      mtpgeneric_compute_str(d, out, v, code);
  }
  // Has to run before connect(), which reads the list of properties extended here.
  void serve_quality(const std::vector<std::string>& sizes, const std::string& size, int64_t compression) {
    DeviceInfoFixture info = standard_deviceinfo();
    info.properties.push_back(MTPPROP_ImageSize);
    info.properties.push_back(MTPPROP_CompressionSetting);
    camera.set_deviceinfo(info);
    PropDescFixture d = str_propdesc(MTPPROP_ImageSize, size);
    PtpBytes form;
    // An enumeration form is a 16-bit count followed by the values, here PTP strings; form flag 2
    // marks it as an enumeration.
    form.put16(uint16_t(sizes.size()));
    for (const std::string& t : sizes) form.str(t);
    d.formflag = 2;
    d.form = form.bytes();
    camera.set_property(d);
    camera.set_property(enum_propdesc(MTPPROP_CompressionSetting, UINT8, compression, {1, 2, 3}));
  }
  // Changes the values on the camera and invalidates both properties in dev; otherwise the next
  // refresh could work from the values read before.
  void set_current(const std::string& size, int64_t compression) {
    camera.set_property_value(MTPPROP_ImageSize, PtpBytes().str(size).bytes());
    camera.set_property_value(MTPPROP_CompressionSetting, ptp_int(UINT8, compression));
    mtpdevice_invalidate_property(dev, MTPPROP_ImageSize);
    mtpdevice_invalidate_property(dev, MTPPROP_CompressionSetting);
  }
  cameraproperty_t& quality() { return dev.cameraproperties[QUALITY]; }
  // Sets the vendor's texts each time, because a device built anew has the installer's function
  // again. With vendor false that function is left in place.
  bool refresh(bool vendor = true) {
    if (vendor) quality().compute_str = vendor_texts;
    return cameraproperty_refresh(dev, quality());
  }
  std::vector<std::string> range() const {
    std::vector<std::string> out;
    const stringarray_t& r = dev.camera.properties[QUALITY].range;
    for (u64 i = 0; i < stringarray_size(r); ++i) out.push_back(string_to_std(stringarray_get(r, i)));
    return out;
  }
  // A raw value holds the index of the size in its upper 16 bits and that of the compression in
  // its lower 16, both counted from 0: 0x10002 is the second size with the third compression, RAW
  // + JPEG.
  std::vector<s32> raw_values() {
    return std::vector<s32>(array_cbegin(quality().raw_values), array_cend(quality().raw_values));
  }
  std::string value() const { return string_to_std(dev.camera.properties[QUALITY].value); }
  // Each SetDevicePropValue so far: the property and, for ImageSize, its text or,
  // for CompressionSetting, its number.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    // Pairs each SetDevicePropValue call with its entry in camera.written. The two records have to
    // be cleared together, or a call is matched with another call's data.
    size_t w = 0;
    for (const FakeCamera::call_t& c : camera.calls) {
      if (c.operation != MTPOP_SetDevicePropValue) continue;
      const bytes_t& b = camera.written[w++];
      out.push_back(c.params[0] == MTPPROP_ImageSize ? "size " + written_text(b)
                                                     : "compression " + std::to_string(b.empty() ? -1 : b[0]));
    }
    return out;
  }
};

TEST_F(QualityTest, SizesAreNamedByWidthAndRawComesInTheLargestOnly) {
  struct row_t {
    const char* name;
    std::vector<std::string> sizes;
    bool vendor;
    std::vector<std::string> texts;
    std::vector<s32> raw;
  };
  // From the widest down, four sizes are Large, Medium2, Medium and Small; with three, Medium2
  // drops out. The range keeps the camera's order, so 3984x2656, listed first, comes first as
  // Medium. RAW appears beside the widest size, or the first one where sizes are letters. The last
  // row's texts hold no "JPEG", so C1 to C3 come once each, at 6000x4000, the second size: 0x10000
  // to 0x10002.
  const row_t rows[] = {
      {"widest first",
       {"6000x4000", "4000x2666", "3000x2000", "2000x1333"},
       true,
       {"JPEG Fine Large", "RAW", "RAW + JPEG Large", "JPEG Fine Medium2", "RAW + JPEG Medium2", "JPEG Fine Medium",
        "RAW + JPEG Medium", "JPEG Fine Small", "RAW + JPEG Small"},
       {0x00000, 0x00001, 0x00002, 0x10000, 0x10002, 0x20000, 0x20002, 0x30000, 0x30002}},
      {"widest in the middle",
       {"3984x2656", "6000x4000", "2976x1984"},
       true,
       {"JPEG Fine Medium", "RAW + JPEG Medium", "JPEG Fine Large", "RAW", "RAW + JPEG Large", "JPEG Fine Small",
        "RAW + JPEG Small"},
       {0x00000, 0x00002, 0x10000, 0x10001, 0x10002, 0x20000, 0x20002}},
      {"letters keep their texts", {"L", "M", "S"}, true,
       {"JPEG Fine L", "RAW", "RAW + JPEG L", "JPEG Fine M", "RAW + JPEG M", "JPEG Fine S", "RAW + JPEG S"},
       {0x00000, 0x00001, 0x00002, 0x10000, 0x10002, 0x20000, 0x20002}},
      {"one size is the large one", {" 6000"}, true, {"JPEG Fine Large", "RAW", "RAW + JPEG Large"},
       {0x00000, 0x00001, 0x00002}},
      {"standard texts name no JPEG", {"3000x2000", "6000x4000"}, false, {"C1", "C2", "C3"},
       {0x10000, 0x10001, 0x10002}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    serve_quality(r.sizes, r.sizes[0], 1);
    connect();
    ASSERT_EQ(quality().refresh, &mtpgeneric_quality_refresh);
    // refresh() sets the vendor's texts after connect(), so the range has to be built again with
    // them.
    cameraproperty_invalidate(quality());
    ASSERT_TRUE(refresh(r.vendor));
    EXPECT_EQ(range(), r.texts);
    EXPECT_EQ(raw_values(), r.raw);
  }
}

TEST_F(QualityTest, TheValueIsThePairTheCameraHolds) {
  struct row_t {
    std::string size;
    int64_t compression;
    std::string value;
    u32 photos;
    bool warned;
  };
  // Three sizes are listed, which makes 4000x2666 Medium. RAW + JPEG counts as two photos per
  // capture. A pair that is not in the range gives an empty text, one photo and a warning.
  const row_t rows[] = {
      {"4000x2666", 1, "JPEG Fine Medium", 1, false},
      {"6000x4000", 3, "RAW + JPEG Large", 2, false},
      {"6000x4000", 2, "RAW", 1, false},
      {"4000x2666", 2, "", 1, true},  // RAW at a smaller size is not offered
      {"5000x3000", 1, "", 1, true},  // a size the camera does not list
  };
  serve_quality({"6000x4000", "4000x2666", "2000x1333"}, "6000x4000", 1);
  connect();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.size + " " + std::to_string(r.compression));
    log.clear();
    set_current(r.size, r.compression);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(value(), r.value);
    EXPECT_EQ(dev.camera.photos_per_capture, r.photos);
    EXPECT_EQ(log.contains("123456] quality out of sync", LOGLEVEL_Warning), r.warned);
    // Quality stays writeable even with a pair outside the range, so a choice can bring the camera
    // back to one that is offered.
    EXPECT_TRUE(dev.camera.properties[QUALITY].is_writeable);
  }
}

// A choice writes both properties through the Quality binding: leaving RAW the
// compression goes first; stepping moves along the Quality range, not along
// CompressionSetting's own list.
TEST_F(QualityTest, AChoiceWritesBothPropertiesInTheSafeOrder) {
  struct row_t {
    std::string size;
    int64_t compression;
    const char* choose;  // by text; null: step +1
    std::vector<std::string> writes;
  };
  // RAW is offered at 6000x4000 alone, and in this order it is not paired with a smaller size on
  // the way: going to JPEG Fine Small the compression changes before the size shrinks, and going
  // from Medium to RAW the size grows first. The last row steps from RAW + JPEG Large, entry 2, to
  // JPEG Fine Medium, entry 3; in CompressionSetting's list 3 is the last value. The second row
  // writes the compression although it stays 1.
  const row_t rows[] = {
      {"6000x4000", 2, "JPEG Fine Small", {"compression 1", "size 2000x1333"}},
      {"6000x4000", 1, "JPEG Fine Small", {"size 2000x1333", "compression 1"}},
      {"4000x2666", 1, "RAW", {"size 6000x4000", "compression 2"}},
      {"6000x4000", 3, nullptr, {"compression 1", "size 4000x2666"}},
  };
  serve_quality({"6000x4000", "4000x2666", "2000x1333"}, "6000x4000", 1);
  connect();
  camera.answer(MTPOP_SetDevicePropValue);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.choose ? r.choose : "step");
    set_current(r.size, r.compression);
    ASSERT_TRUE(refresh());
    camera.clear_calls();
    camera.written.clear();
    if (r.choose)
      EXPECT_TRUE(mtpdevice_set_property(dev, QUALITY, text_t(r.choose))) << log.dump();
    else
      EXPECT_TRUE(cameraproperty_step(dev, quality(), 1)) << log.dump();
    EXPECT_EQ(writes(), r.writes);
  }
  // An index beyond the range writes nothing.
  camera.clear_calls();
  // The range has 7 entries here: three at the large size and two at each of the others.
  EXPECT_FALSE(mtpgeneric_quality_set_index(dev, quality(), 99));
  EXPECT_TRUE(writes().empty());
}

TEST_F(QualityTest, AnUnreadablePropertyGivesNoQualityAndWritesNothing) {
  serve_quality({"6000x4000"}, "6000x4000", 1);
  connect();
  quality().compute_str = vendor_texts;
  const bytes_t compressions = enum_propdesc(MTPPROP_CompressionSetting, UINT8, 1, {1, 2, 3}).bytes();
  // ImageSize is refused while CompressionSetting still answers, so one half of the pair is
  // missing. The lambda holds compressions by reference, so that variable has to outlive the
  // requests below.
  camera.respond(MTPOP_GetDevicePropDesc, [&](const std::vector<u32>& p) {
    return p[0] == MTPPROP_ImageSize ? std::pair<u32, bytes_t>{0x2002, {}} : std::pair{FakeCamera::OK, compressions};
  });
  // Drops what connect() read, so that the description is asked for again and refused.
  mtpdevice_invalidate_property(dev, MTPPROP_ImageSize);
  camera.clear_calls();
  EXPECT_FALSE(mtpgeneric_quality_set_index(dev, quality(), 0));
  EXPECT_FALSE(mtpgeneric_quality_refresh(dev, quality()));
  // One request comes from the choice and one from the refresh: a failed read is not remembered as
  // an answer.
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropDesc, MTPPROP_ImageSize), 2u);
  EXPECT_TRUE(writes().empty());
}

}  // namespace
}  // namespace zu::test
