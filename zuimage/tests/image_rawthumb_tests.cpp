// The raw decoder's use of LibRaw's thumbnails: only a JPEG thumbnail is unpacked.
// LibRaw 0.20 unpacks some bitmap thumbnails past the end of its own buffer when a
// file's thumbnail tags disagree with its size.
#include "image_fixtures.h"

namespace zu::test {
namespace {

class RawThumbTest : public ImageTest {};

// The DNG with IFD0's compression entry rewritten as {type, count, value}.
bytes_t with_ifd0_compression(bytes_t dng, u16 type, u32 count, u32 value) {
  auto u16_at = [&](size_t at) { return u16(dng[at] | dng[at + 1] << 8); };
  auto set_u32 = [&](size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) dng[at + i] = u8(v >> (8 * i));
  };
  size_t ifd0 = size_t(dng[4] | dng[5] << 8 | dng[6] << 16 | dng[7] << 24);
  for (u16 i = 0; i < u16_at(ifd0); ++i) {
    size_t e = ifd0 + 2 + 12 * i;
    if (u16_at(e) != 259) continue;
    dng[e + 2] = u8(type);
    dng[e + 3] = 0;
    set_u32(e + 4, count);
    set_u32(e + 8, value);
  }
  return dng;
}

TEST_F(RawThumbTest, OnlyJpegThumbnailsAreUnpacked) {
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
