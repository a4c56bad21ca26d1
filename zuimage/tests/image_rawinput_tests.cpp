// What of a raw file reaches LibRaw: TIFF files whose entries point inside them,
// and of their thumbnails only JPEG ones are unpacked (LibRaw 0.20 unpacks some
// bitmap thumbnails past the end of its own buffer when a file's thumbnail tags
// disagree with its size).
#include "image_fixtures.h"
#include "image/raw/raw_tiffcheck.h"

namespace zu::test {
namespace {

class RawInputTest : public ImageTest {};

u32 le32(const bytes_t& b, size_t at) { return u32(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24); }
void set_le32(bytes_t& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (8 * i));
}

// The offset of the DNG's entry `tag`: in IFD0, or with `raw` in the raw IFD it names.
size_t entry_at(const bytes_t& dng, u16 tag, bool raw = false) {
  auto u16_at = [&](size_t at) { return u16(dng[at] | dng[at + 1] << 8); };
  size_t ifd = le32(dng, 4);
  if (raw) ifd = le32(dng, entry_at(dng, 330) + 8);
  for (u16 i = 0; i < u16_at(ifd); ++i)
    if (u16_at(ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
  ADD_FAILURE() << "no entry " << tag;
  return 0;
}

// The DNG with an entry rewritten as {type, count, value}.
bytes_t with_entry(bytes_t dng, u16 tag, u16 type, u32 count, u32 value, bool raw = false) {
  size_t e = entry_at(dng, tag, raw);
  dng[e + 2] = u8(type);
  dng[e + 3] = 0;
  set_le32(dng, e + 4, count);
  set_le32(dng, e + 8, value);
  return dng;
}
bytes_t with_ifd0_compression(const bytes_t& dng, u16 type, u32 count, u32 value) {
  return with_entry(dng, 259, type, count, value);
}

TEST_F(RawInputTest, TiffEntriesMustPointInsideTheFile) {
  bytes_t dng = make_dng(encode_jpeg_pattern(16, 12), 1);
  bytes_t self_loop = dng;
  size_t ifd0 = le32(dng, 4);
  set_le32(self_loop, ifd0 + 2 + 12 * (self_loop[ifd0] | self_loop[ifd0 + 1] << 8), u32(ifd0));
  bytes_t big_endian = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0};
  struct case_t {
    const char* what;
    bytes_t file;
    bool holds;
  };
  const case_t cases[] = {
      {"a DNG as written", dng, true},
      {"big-endian", big_endian, true},
      {"a width of millions of values", with_entry(dng, 256, 4, 4194305, 16), false},
      {"a CFA pattern past the end", with_entry(dng, 33422, 1, 36, 33620224, true), false},
      {"a SubIFD past the end", with_entry(dng, 330, 4, 1, u32(dng.size() + 4)), false},
      {"a string offset past the end", with_entry(dng, 271, 2, 6, u32(dng.size() - 3)), false},
      {"an IFD that names itself next", self_loop, false},
      {"cut inside IFD0", bytes_t(dng.begin(), dng.begin() + s64(ifd0 + 20)), false},
  };
  for (const case_t& c : cases) {
    buffer_t b = view(c.file);
    EXPECT_TRUE(tiff_looks_like(b)) << c.what;
    EXPECT_EQ(tiff_holds_together(b), c.holds) << c.what;
  }
  bytes_t jpeg = encode_jpeg_pattern(8, 8);
  buffer_t b = view(jpeg);
  EXPECT_FALSE(tiff_looks_like(b));
}

// Found by fuzzing: LibRaw 0.20 read far outside its tables opening this file.
TEST_F(RawInputTest, RawDecoderNeverSeesEntriesPastTheEnd) {
  bytes_t dng = with_entry(with_entry(make_dng(encode_jpeg_pattern(16, 12), 1), 256, 4, 4194305, 16), 33422, 1, 36,
                           33620224, true);
  imagecodec_t codec;
  imagecodec_init(codec);
  image_t image;
  image_init(image);
  buffer_t b = view(dng);
  codec_t decoded = CODEC_Unknown;
  EXPECT_FALSE(imagecodec_decode(codec, b, decoded, image));
  imageinfo_t info;
  exifinfo_t exif;
  exifinfo_init(exif);
  EXPECT_FALSE(imagecodec_read_info(codec, b, decoded, info, exif));
  EXPECT_TRUE(log.contains("TIFF entries point past the end of the file", LOGLEVEL_Warning));
  exifinfo_free(exif);
  image_free(image);
}

TEST_F(RawInputTest, OnlyJpegThumbnailsAreUnpacked) {
  // More bytes than the 64 x 48 thumbnail's bitmap holds.
  bytes_t preview = encode_jpeg_pattern(256, 256);
  ASSERT_GT(preview.size(), 64u * 48 * 9 / 3);
  struct case_t {
    bytes_t file;
    bool decodes;
  };
  const case_t cases[] = {
      {make_dng(preview, 1), true},
      // Found by fuzzing: a compression entry of a huge count makes LibRaw take the
      // thumbnail for a bitmap and unpack more bytes than it allocated.
      {with_ifd0_compression(make_dng(preview, 1), 3, 1852400641u, 102), false},
      {with_ifd0_compression(make_dng(preview, 1), 3, 1, 1), false},
  };
  imagecodec_t codec;
  imagecodec_init(codec);
  for (const case_t& c : cases) {
    image_t image;
    image_init(image);
    buffer_t b = view(c.file);
    codec_t decoded = CODEC_Unknown;
    EXPECT_EQ(imagecodec_decode(codec, b, decoded, image), c.decodes);
    EXPECT_EQ(image_is_valid(image), c.decodes);
    image_free(image);
  }
}

}  // namespace
}  // namespace zu::test
