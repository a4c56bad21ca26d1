/*
 * Checks how a PTP ObjectInfo payload is turned into an info record, how that record is dumped and
 * copied, and how a protocol and format code give an extension, a video flag and a codec. Payload
 * tests take bytes from a fixture and pass them through parse(), which loads the shared buf and
 * reads into the shared info. They then look at the fields, the dumped text or the captured log.
 * The persistent ID comes from a payload and a parse call of its own, and the format lookups need
 * no payload at all.
 */
#include "zu/mtp/mtp_objectinfo.h"

#include "ptp_bytes.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class MtpObjectInfoTest : public CoreTest {
 protected:
  // The base class is set up first and torn down last, so buf, info and text are created and freed
  // while its set-up is in force.
  void SetUp() override {
    CoreTest::SetUp();
    mtpbuffer_init(buf);
    mtpobjectinfo_init(info);
    string_init(text);
  }
  void TearDown() override {
    string_free(text);
    mtpobjectinfo_free(info);
    mtpbuffer_free(buf);
    CoreTest::TearDown();
  }
  // Reads from offset 0 on every call but keeps the same info, so a second parse in a test meets
  // what the first one left. The handle is passed in beside the payload, which does not carry it.
  bool parse(const bytes_t& payload, u32 protocol = MTPPROTOCOL_Canon) {
    mtpbuffer_load(buf, payload);
    u64 cursor = 0;
    return mtpobjectinfo_parse(info, protocol, 0x90000005, buf, cursor);
  }
  mtpbuffer_t buf;
  mtpobjectinfo_t info;
  string_t text;
};

TEST_F(MtpObjectInfoTest, ParsesEveryFieldAndTheCaptureDate) {
  ObjectInfoFixture f;
  f.format = 0xB108;
  // The fixture's other values stay at their defaults, so the numbers expected below are the
  // fixture's own, apart from format and the handle and protocol that parse() supplies.
  ASSERT_TRUE(parse(f.bytes()));
  EXPECT_EQ(info.handle, 0x90000005u);
  EXPECT_EQ(info.protocol, u32(MTPPROTOCOL_Canon));
  EXPECT_EQ(info.storage_id, 0x00010001u);
  EXPECT_EQ(info.format, 0xB108);
  EXPECT_EQ(info.num_bytes, 6543210u);
  EXPECT_EQ(info.thumb_format, 0x3808);
  EXPECT_EQ(info.thumb_num_bytes, 12345u);
  EXPECT_EQ(info.thumb_width, 160u);
  EXPECT_EQ(info.thumb_height, 120u);
  EXPECT_EQ(info.width, 8192u);
  EXPECT_EQ(info.height, 5464u);
  EXPECT_EQ(info.depth, 24u);
  EXPECT_EQ(info.parent_object, 0x90000001u);
  EXPECT_EQ(info.seq_num, 7u);
  EXPECT_STREQ(string_cstr(info.filename), "IMG_0001.JPG");
  const datetime_t& d = info.date_created;
  EXPECT_EQ(std::vector<s32>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond}),
            std::vector<s32>({2024, 3, 5, 14, 22, 33, 0}));
  // Only the presence of a timestamp is checked, not its value.
  EXPECT_NE(d.timestamp, 0);

  // Handle and storage ID are printed in decimal: 0x90000005 is 2415919109 and 0x00010001 is
  // 65537. The persistent ID is blank because parsing an ObjectInfo does not fill it.
  mtpobjectinfo_dump(info, text, 0);
  EXPECT_STREQ(string_cstr(text),
               "\nHandle:        2415919109"
               "\nStorage ID:    65537"
               "\nFormat:        Canon_CR3"
               "\nProtection:    0"
               "\nNum bytes:     6543210"
               "\nWidth:         8192"
               "\nHeight:        5464"
               "\nFilename:      IMG_0001.JPG"
               "\nDate created:  20240305 14:22:33.000"
               "\nPersistent ID: ");
}

TEST_F(MtpObjectInfoTest, TheCaptureDateIsOptional) {
  // The last text has seven digits, one short of a full year, month and day, so it must be treated
  // like no date and not read in part.
  const std::optional<std::string> dates[] = {std::nullopt, std::string(""), std::string("not a date"),
                                              std::string("2024030")};
  for (const auto& date : dates) {
    ObjectInfoFixture f;
    f.capture_date = date;
    // A stale year is planted so that the zero below proves the parse resets the date, and does
    // not merely leave a fresh record untouched.
    info.date_created.year = 1999;
    ASSERT_TRUE(parse(f.bytes())) << date.value_or("(none)");
    EXPECT_EQ(info.date_created.year, 0);
    EXPECT_EQ(info.date_created.timestamp, 0);
  }
}

TEST_F(MtpObjectInfoTest, AShortObjectInfoNamesTheFieldThatIsMissing) {
  // The number is the offset just past the field, so neighbours differ by the field's size: format
  // ends at 6 and protection at 8, two bytes each. The filename entry is 53 because the string's
  // first byte, its length, is already missing at 52.
  static const std::pair<const char*, size_t> fields[] = {{"storage_id", 4},
                                                          {"format", 6},
                                                          {"protection", 8},
                                                          {"num_bytes", 12},
                                                          {"thumb_format", 14},
                                                          {"thumb_num_bytes", 18},
                                                          {"thumb_width", 22},
                                                          {"thumb_height", 26},
                                                          {"width", 30},
                                                          {"height", 34},
                                                          {"depth", 38},
                                                          {"parent_object", 42},
                                                          {"association_type", 44},
                                                          {"association_desc", 48},
                                                          {"seq_num", 52},
                                                          {"filename", 53}};
  bytes_t whole = ObjectInfoFixture().bytes();
  for (const auto& [field, end] : fields) {
    log.clear();
    // Cutting one byte before the end leaves the earlier fields whole. For width that is 29 bytes:
    // thumb_height, ending at 26, is complete, and width has three of its four bytes, so width
    // must be the name logged.
    EXPECT_FALSE(parse(bytes_t(whole.begin(), whole.begin() + long(end - 1)))) << field;
    EXPECT_TRUE(log.contains(std::string("failed to extract PTP objectinfo: ") + field, LOGLEVEL_Error))
        << field << "\n"
        << log.dump();
  }
}

TEST_F(MtpObjectInfoTest, ThePersistentIdIsWrittenMostSignificantByteFirst) {
  bytes_t puoid;
  // The bytes run 00 to 0f in payload order, and the text must start with the last one, 0f.
  for (int i = 0; i < 16; ++i) puoid.push_back(u8(i));
  mtpbuffer_load(buf, puoid);
  u64 cursor = 0;
  ASSERT_TRUE(mtpobjectinfo_parse_puoid(info, buf, cursor));
  EXPECT_STREQ(string_cstr(info.persistent_id), "0f0e0d0c0b0a09080706050403020100");

  // One byte short of the sixteen needed. The old text must survive the failure, so none of the
  // 0xAB bytes may reach the ID.
  mtpbuffer_load(buf, bytes_t(15, 0xAB));
  cursor = 0;
  EXPECT_FALSE(mtpobjectinfo_parse_puoid(info, buf, cursor));
  EXPECT_TRUE(log.contains("failed to extract PUOID for objectinfo", LOGLEVEL_Error));
  EXPECT_STREQ(string_cstr(info.persistent_id), "0f0e0d0c0b0a09080706050403020100");
}

TEST_F(MtpObjectInfoTest, CopiesEveryField) {
  ASSERT_TRUE(parse(ObjectInfoFixture().bytes()));
  // Set by hand, because the ObjectInfo parse leaves this string empty and an empty one would not
  // show that it was copied.
  string_set_cstr(info.persistent_id, "00ff");
  mtpobjectinfo_t copy;
  mtpobjectinfo_init(copy);
  mtpobjectinfo_copy(copy, info);
  // Freeing the source before the checks shows that the copy has strings of its own. The source is
  // then initialised again because TearDown frees it once more.
  mtpobjectinfo_free(info);
  mtpobjectinfo_init(info);
  EXPECT_STREQ(string_cstr(copy.filename), "IMG_0001.JPG");
  EXPECT_STREQ(string_cstr(copy.persistent_id), "00ff");
  EXPECT_EQ(copy.width, 8192u);
  EXPECT_EQ(copy.date_created.day, 5);
  mtpobjectinfo_free(copy);
}

// One lookup with its three expected answers, which come from separate functions given the same
// protocol and format.
struct FormatCase {
  u32 protocol;
  u32 format;
  const char* extension;
  bool video;
  codec_t codec;
};

TEST_F(MtpObjectInfoTest, FormatsGiveExtensionsAndTellVideos) {
  // Vendor codes depend on the protocol: 0xB101 is CRW under Canon, SonyAlpha_ARW under SonyAlpha
  // and Unknown under Nikon. Standard codes such as 0x3801 also resolve under a vendor protocol. A
  // known extension does not imply a known codec: JPX and the video rows expect CODEC_Unknown.
  const FormatCase cases[] = {
      {MTPPROTOCOL_Nikon, 0x3801, "JPG", false, CODEC_JPEG},
      {MTPPROTOCOL_Standard, 0x3808, "JFIF", false, CODEC_JPEG},
      {MTPPROTOCOL_Standard, 0x380F, "JP2", false, CODEC_JPEG},
      {MTPPROTOCOL_Standard, 0x3810, "JPX", false, CODEC_Unknown},
      {MTPPROTOCOL_Standard, 0x380B, "PNG", false, CODEC_PNG},
      {MTPPROTOCOL_Standard, 0x3802, "TIFF", false, CODEC_TIFF},
      {MTPPROTOCOL_Standard, 0x380E, "TIFF", false, CODEC_TIFF},
      {MTPPROTOCOL_Standard, 0x380D, "TIFF", false, CODEC_TIFF},
      {MTPPROTOCOL_Canon, 0xB101, "CRW", false, CODEC_Raw},
      {MTPPROTOCOL_Canon, 0xB103, "CR2", false, CODEC_Raw},
      {MTPPROTOCOL_Canon, 0xB108, "CR3", false, CODEC_Raw},
      {MTPPROTOCOL_Canon, 0xB104, "MOV", true, CODEC_Unknown},
      {MTPPROTOCOL_Canon, 0xB105, "MOV2", true, CODEC_Unknown},
      {MTPPROTOCOL_SonyAlpha, 0xB101, "SonyAlpha_ARW", false, CODEC_Raw},
      {MTPPROTOCOL_SonyAlpha, 0xB301, "SonyAlpha_MPO", false, CODEC_Raw},
      {MTPPROTOCOL_Nikon, 0xB101, "Unknown", false, CODEC_Unknown},
      {MTPPROTOCOL_Nikon, 0xB104, "Unknown", false, CODEC_Unknown},
      {MTPPROTOCOL_Standard, 0x300D, "MOV", true, CODEC_Unknown},
      {MTPPROTOCOL_Nikon, 0x300A, "AVI", true, CODEC_Unknown},
      {MTPPROTOCOL_SonyAlpha, 0xB982, "MP4Container", true, CODEC_Unknown},
      {MTPPROTOCOL_Standard, 0xB985, "Unknown", false, CODEC_Unknown},
  };
  for (const FormatCase& c : cases) {
    EXPECT_STREQ(string_cstr(mtpobjectformat_extension(c.protocol, c.format)), c.extension) << std::hex << c.format;
    EXPECT_EQ(mtpobjectformat_is_video(c.protocol, c.format), c.video) << std::hex << c.format;
    EXPECT_EQ(mtpobjectformat_codec(c.protocol, c.format), c.codec) << std::hex << c.format;
  }
  // Only protocol and format are set, with no parse before, so the answer must come from these two
  // fields.
  info.protocol = MTPPROTOCOL_Canon;
  info.format = 0xB104;
  EXPECT_TRUE(mtpobjectinfo_is_video(info));
}

}  // namespace
}  // namespace zu::test
