/*
 * Feeds EXIF data built in memory to the reader and checks what the record then reports through
 * its accessors, its entry list and the log. The fixture owns one record per test: read() fills it
 * from a byte vector, and the accessors and entry_value() look at the result, so a read has to
 * come before the checks on it. Two tests call the number formatters directly on a local string,
 * and the last one fills the record from plain numbers without parsing bytes.
 */
#include <ctime>

#include "image_fixtures.h"

namespace zu::test {
namespace {

class ExifTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    exifinfo_init(exif);
  }
  // The record is freed before the base class tears down, the reverse of the order in SetUp.
  void TearDown() override {
    exifinfo_free(exif);
    ImageTest::TearDown();
  }
  // The buffer only borrows the bytes. A temporary vector passed by a test lives until the full
  // call expression ends, which is long enough for the read.
  bool read(const bytes_t& bytes) {
    buffer_t b = view(bytes);
    return exifinfo_read(exif, b);
  }
  std::string entry_value(exiffield_t field) {
    for (const exifentry_t* e = array_cbegin(exif.entries); e != array_cend(exif.entries); ++e)
      if (e->field == field) return string_cstr(e->value);
    return "<none>";
  }
  exifinfo_t exif;
};

TEST_F(ExifTest, JpegWithoutExifIsValidAndEmpty) {
  EXPECT_TRUE(read(encode_jpeg_pattern(8, 8)));
  EXPECT_TRUE(exif.is_valid);
  EXPECT_EQ(array_size(exif.entries), 0u);
  EXPECT_EQ(exifinfo_orientation(exif), ORIENTATION_Unknown);
  // Empty input must fail and also reset is_valid, which the read above had left true.
  EXPECT_FALSE(read({}));
  EXPECT_FALSE(exif.is_valid);
}

TEST_F(ExifTest, OrientationValuesMap) {
  // Indexed by the raw tag value, so 6 expects ORIENTATION_Rotate90. Value 9 lies outside the
  // defined range 1 to 8 and maps to Unknown. Slot 0 is a filler, because make_exif_block writes
  // no tag for 0.
  const orientation_t expect[10] = {ORIENTATION_Unknown,  ORIENTATION_None,         ORIENTATION_FlipX,
                                    ORIENTATION_Rotate180, ORIENTATION_FlipY,       ORIENTATION_Transpose,
                                    ORIENTATION_Rotate90,  ORIENTATION_InverseTranspose, ORIENTATION_Rotate270,
                                    ORIENTATION_Unknown};
  bytes_t jpeg = encode_jpeg_pattern(8, 8);
  for (int v = 1; v <= 9; ++v) {
    exiftags_t tags;
    tags.orientation = v;
    ASSERT_TRUE(read(with_exif(jpeg, make_exif_block(tags))));
    EXPECT_EQ(exifinfo_orientation(exif), expect[v]) << v;
  }
}

TEST_F(ExifTest, FieldTextsAreFiltered) {
  exiftags_t tags;
  // Stored as the rational 56/10, so the reader has to divide to get back to "5.6".
  tags.fnumber = 5.6;
  tags.exposure_num = 1;
  tags.exposure_den = 250;
  tags.focal_length = 50;
  tags.iso = 400;
  tags.date_time = "2021:03:04 05:06:07";
  ASSERT_TRUE(read(with_exif(encode_jpeg_pattern(8, 8), make_exif_block(tags))));
  EXPECT_STREQ(string_cstr(exifinfo_aperture(exif)), "5.6");
  EXPECT_STREQ(string_cstr(exifinfo_shutter_speed(exif)), "1/250");
  EXPECT_STREQ(string_cstr(exifinfo_focal_length(exif)), "50.0");
  EXPECT_STREQ(string_cstr(exifinfo_iso(exif)), "400");
  EXPECT_STREQ(string_cstr(exifinfo_date_captured(exif)), "2021:03:04 05:06:07");
  // The entries carry the same filtered texts, under the tag's name.
  EXPECT_EQ(entry_value(EXIFFIELD_Aperture), "5.6");
  EXPECT_EQ(entry_value(EXIFFIELD_ShutterSpeed), "1/250");
  for (const exifentry_t* e = array_cbegin(exif.entries); e != array_cend(exif.entries); ++e) {
    if (e->field == EXIFFIELD_Aperture) {
      EXPECT_STREQ(string_cstr(e->name), "FNumber");
    }
  }
}

TEST_F(ExifTest, WidthReadsTheFirstComponent) {
  exiftags_t tags;
  tags.ifd0_width = 4000;
  ASSERT_TRUE(read(with_exif(encode_jpeg_pattern(8, 8), make_exif_block(tags))));
  EXPECT_EQ(exifinfo_width(exif), 4000u);
  // No height tag was written, and a missing number reads as 0.
  EXPECT_EQ(exifinfo_height(exif), 0u);
}

// A bare big-endian EXIF block with IFD0 entries {tag, format, count, value bytes};
// values of more than four bytes go after the IFD.
struct rawentry_t {
  u16 tag;
  u16 format;
  // Counts components, not bytes: one rational has count 1 but eight value bytes.
  u32 count;
  bytes_t value;
};
bytes_t raw_exif_block(const std::vector<rawentry_t>& entries) {
  bytes_t ifd, data;
  // Offsets run from the "MM" byte-order mark, not from the start of the block. With two entries
  // the data begins at 8 + 2 + 24 + 4 = 38.
  u32 data_at = 8 + 2 + 12 * u32(entries.size()) + 4;
  put_u16(ifd, u16(entries.size()));
  for (const rawentry_t& e : entries) {
    put_u16(ifd, e.tag);
    put_u16(ifd, e.format);
    put_u32(ifd, e.count);
    if (e.value.size() <= 4) {
      // Short values sit in the entry itself, padded with zeros at the end to fill the four-byte
      // slot.
      bytes_t v = e.value;
      v.resize(4, 0);
      ifd.insert(ifd.end(), v.begin(), v.end());
    } else {
      put_u32(ifd, data_at + u32(data.size()));
      data.insert(data.end(), e.value.begin(), e.value.end());
    }
  }
  // A next-IFD offset of 0 ends the chain.
  put_u32(ifd, 0);
  bytes_t block = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  return cat({block, ifd, data});
}

// Numbers and texts as a broken file writes them: reported in the log, never an
// assertion, and no malformed UTF-8 for the photo record.
TEST_F(ExifTest, BrokenEntriesAreReadWithoutFaults) {
  // 0xFF can't occur in UTF-8, and 0xC3 opens a two-byte sequence that ':' doesn't continue. Each
  // of the two becomes one '?', while the valid ':' after them survives.
  const bytes_t date = {'2', '0', '2', '4', ':', '0', '1', ':', '0', '2', ' ', 0xFF, 0xC3, ':', '0', '0', ':', '0', '0', 0};
  const bytes_t rational = {0, 0, 0, 7, 0, 0, 0, 1};
  // The width tag 0x0100 is given as a rational 7/1. The reader must not take 7 from it, but warn
  // and report 0.
  ASSERT_TRUE(read(raw_exif_block({{0x0100, 5, 1, rational}, {0x0132, 2, 20, date}})));
  EXPECT_EQ(exifinfo_width(exif), 0u);
  EXPECT_TRUE(log.contains("EXIF number of format 5 read as 0", LOGLEVEL_Warning)) << log.dump();
  const string_t& text = exifinfo_date_captured(exif);
  EXPECT_EQ(std::string(string_cstr(text)), "2024:01:02 ??:00:00");
  EXPECT_EQ(entry_value(EXIFFIELD_DateCaptured), "2024:01:02 ??:00:00");
}

TEST_F(ExifTest, ReadingAgainClearsTheRecord) {
  exiftags_t tags;
  tags.orientation = 6;
  tags.iso = 200;
  ASSERT_TRUE(read(with_exif(encode_jpeg_pattern(8, 8), make_exif_block(tags))));
  // Without entries from the first read, the empty list after the second would prove nothing.
  ASSERT_GT(array_size(exif.entries), 0u);
  ASSERT_TRUE(read(encode_jpeg_pattern(8, 8)));
  EXPECT_EQ(array_size(exif.entries), 0u);
  EXPECT_EQ(exifinfo_orientation(exif), ORIENTATION_Unknown);
  EXPECT_TRUE(string_is_empty(exifinfo_iso(exif)));
}

TEST_F(ExifTest, NumberRules) {
  struct case_t {
    f32 value;
    const char* aperture;
    const char* shutter;
  };
  // Each value goes through both formatters. Whole results lose the ".0", and a shutter time below
  // one second turns into a reciprocal: 0.3 gives 1 / 0.3 = 3.33, shown as "1/3.3". Zero stays "0"
  // instead of being divided into 1.
  const case_t table[] = {
      {8.0f, "8", "8"},       {5.6f, "5.6", "5.6"}, {4.05f, "4", "4"},     {2.5f, "2.5", "2.5"},
      {1.0f, "1", "1"},       {0.004f, "0", "1/250"}, {1.0f / 3, "0.3", "1/3"}, {0.3f, "0.3", "1/3.3"},
      {0.5f, "0.5", "1/2"},   {0.0f, "0", "0"},
  };
  string_t text;
  string_init(text);
  for (const case_t& c : table) {
    exif_format_aperture(text, c.value);
    EXPECT_STREQ(string_cstr(text), c.aperture) << c.value;
    exif_format_shutter_speed(text, c.value);
    EXPECT_STREQ(string_cstr(text), c.shutter) << c.value;
  }
  // The fraction is dropped, not rounded up to 101.
  exif_format_iso(text, 100.7f);
  EXPECT_STREQ(string_cstr(text), "100");
  // Unlike the aperture, a focal length keeps its ".0".
  exif_format_focal_length(text, 35.0f);
  EXPECT_STREQ(string_cstr(text), "35.0");
  string_free(text);
}

TEST_F(ExifTest, NegativeNumbersAreReportedAndStillShown) {
  allow_asserts();
  string_t text;
  string_init(text);
  exif_format_aperture(text, -2.8f);
  EXPECT_STREQ(string_cstr(text), "-2.8");
  // Checked before the next formatter call, which raises an assertion of its own.
  EXPECT_NE(last_assert().find("aperture >= 0.0f"), std::string::npos);
  exif_format_shutter_speed(text, -0.004f);
  EXPECT_STREQ(string_cstr(text), "-1/250");
  EXPECT_NE(last_assert().find("shutter_speed >= 0.0f"), std::string::npos);
  EXPECT_EQ(asserts(), 2u);
  string_free(text);
}

TEST_F(ExifTest, SetFromRawNumbers) {
  exifinfo_set(exif, 6000, 4000, ORIENTATION_Rotate90, 1614834367, 2.8f, 2.5f, 100.7f, 35.0f);
  EXPECT_TRUE(exif.is_valid);
  EXPECT_EQ(exifinfo_width(exif), 6000u);
  EXPECT_EQ(exifinfo_orientation(exif), ORIENTATION_Rotate90);
  EXPECT_STREQ(string_cstr(exifinfo_aperture(exif)), "2.8");
  EXPECT_STREQ(string_cstr(exifinfo_shutter_speed(exif)), "2.5");
  EXPECT_STREQ(string_cstr(exifinfo_iso(exif)), "100");
  EXPECT_STREQ(string_cstr(exifinfo_focal_length(exif)), "35.0");
  // Setting numbers directly fills the accessors but adds no entries.
  EXPECT_EQ(array_size(exif.entries), 0u);
  // The record shows the time in the local zone, so the expected text is built with localtime_r
  // and the test holds in whatever zone it runs.
  time_t t = 1614834367;
  std::tm tm{};
  localtime_r(&t, &tm);
  char expect[64];
  snprintf(expect, sizeof(expect), "%04d%02d%02d %02d:%02d:%02d.000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
           tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_STREQ(string_cstr(exifinfo_date_captured(exif)), expect);
}

}  // namespace
}  // namespace zu::test
