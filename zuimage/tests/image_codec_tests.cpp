/*
 * Checks the image codec layer end to end: detection, decoding at full and reduced scale, header
 * reading, JPEG encoding and the length of a JPEG stream. The tests build their inputs in memory,
 * damage or wrap them where needed, and pass them to the codec through the fixture's helpers. The
 * helpers write to shared members, so a second decode in a test starts from the first one's
 * result, and several tests rely on that to show that a failure clears old output. Tests about
 * per-thread state make a codec of their own inside a new thread.
 */
#include <cstdlib>
#include <atomic>
#include <thread>

#include "image/image_codec_context.h"
#include "image_fixtures.h"

namespace zu::test {
namespace {

class CodecTest : public ImageTest {
 protected:
  // The base fixture is set up first and torn down last, so image and exif are released while it
  // is still in place.
  void SetUp() override {
    ImageTest::SetUp();
    imagecodec_init(codec);
    image_init(image);
    exifinfo_init(exif);
  }
  void TearDown() override {
    image_free(image);
    exifinfo_free(exif);
    ImageTest::TearDown();
  }
  // The buffer is a view of the caller's bytes, so they must live until the call returns. The
  // result replaces decoded_codec and image, whatever an earlier decode left there.
  bool decode(const bytes_t& bytes) {
    buffer_t b = view(bytes);
    return imagecodec_decode(codec, b, decoded_codec, image);
  }
  bool read_info(const bytes_t& bytes) {
    buffer_t b = view(bytes);
    return imagecodec_read_info(codec, b, decoded_codec, info, exif);
  }
  // A result of 0 means that no complete stream was found, so callers can compare it directly with
  // the expected byte count.
  u64 stream_length(const bytes_t& bytes) {
    buffer_t b = view(bytes);
    return imagecodec_jpeg_num_bytes(codec, b);
  }
  // The smooth image our JPEG tests decode: small JPEG error, easy to compare.
  image_t& gradient(u32 w, u32 h) {
    image_t& g = keep(make_filled(w, h, PIXELFORMAT_RGB_888, {0, 0, 0}));
    u32 stride = 0;
    u8* p = nullptr;
    EXPECT_TRUE(image_lock(g, nullptr, stride, p));
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        // Rows are reached through the stride the lock reports, not through w * 3. Red and green
        // are ramps that stop short of 255: with w = 64, column 32 gets 32 * 255 / 64 = 127 and
        // the last column 251.
        u8* px = p + y * stride + x * 3;
        px[0] = u8(x * 255 / w);
        px[1] = u8(y * 255 / h);
        // Blue stays constant, so a decoder that swaps channels or rows shows up as a large
        // difference in expect_close_to.
        px[2] = 128;
      }
    image_unlock(g);
    return g;
  }
  void expect_close_to(const image_t& rgb) {
    // A failed ASSERT leaves this helper but not the test that called it, so the statements after
    // the call still run.
    ASSERT_TRUE(image_is_valid(image));
    ASSERT_EQ(image.info.width, rgb.info.width);
    ASSERT_EQ(image.info.height, rgb.info.height);
    ASSERT_EQ(image.info.format, PIXELFORMAT_RGBA_8888);
    const u8* a = image_data(image, nullptr);
    const u8* b = image_data(rgb, nullptr);
    int worst = 0;
    // The walk uses one running pixel index for both images, 4 bytes a pixel on one side and 3 on
    // the other. This relies on rows without padding.
    for (u32 i = 0; i < rgb.info.width * rgb.info.height; ++i) {
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a[i * 4 + c]) - int(b[i * 3 + c])));
      EXPECT_EQ(a[i * 4 + 3], 255);
    }
    // JPEG is lossy, so the worst single sample may be off by 12 levels. The limit suits a smooth
    // gradient; noise or sharp edges would need a larger one.
    EXPECT_LE(worst, 12);
  }

  imagecodec_t codec{};
  image_t image;
  codec_t decoded_codec = CODEC_Unknown;
  imageinfo_t info{};
  exifinfo_t exif;
};

// A JPEG whose first component uses a quantisation table it never defines: the
// header reads, then libjpeg stops with a fatal error when decoding starts.
bytes_t corrupt_jpeg(const bytes_t& good) {
  bytes_t bad = good;
  // The search starts after the two-byte start marker and looks for the baseline frame header, FF
  // C0. The bound keeps bad[i + 12] inside the data; without such a header the bytes come back
  // unchanged.
  for (size_t i = 2; i + 12 < bad.size(); ++i)
    if (bad[i] == 0xFF && bad[i + 1] == 0xC0) {
      // Counted from the FF: 2 bytes of marker, 2 of length, 1 of precision, 4 of size and 1 of
      // component count. The first component follows with its id at 10, its sampling at 11 and its
      // table number at 12.
      bad[i + 12] = 3;
      break;
    }
  return bad;
}

// The JPEG with its frame header claiming another size.
bytes_t resized_header(const bytes_t& good, u16 width, u16 height) {
  bytes_t out = good;
  for (size_t i = 2; i + 8 < out.size(); ++i)
    if (out[i] == 0xFF && out[i + 1] == 0xC0) {
      // The header stores the height before the width, both with the high byte first: 60000 is
      // 0xEA60 and is written as EA 60. The scan data is untouched, so it no longer matches the
      // claimed size.
      out[i + 5] = u8(height >> 8);
      out[i + 6] = u8(height);
      out[i + 7] = u8(width >> 8);
      out[i + 8] = u8(width);
      break;
    }
  return out;
}

bytes_t cr3_with_preview(const bytes_t& preview) {
  // The trak is empty, so the preview box is the one place in this file where a JPEG can be found.
  return cat({ftyp_box(), box("moov", box("trak", {})), preview_uuid_box(preview, u32(preview.size()))});
}

TEST_F(CodecTest, SignaturesAndExtensions) {
  struct sig_t {
    bytes_t bytes;
    codec_t expect;
  };
  // The rows pin down the least length as well as the magic bytes. Two bytes are enough for JPEG,
  // PNG needs all eight, and TIFF needs eight although its magic takes four. TGA needs four bytes,
  // with 0x02 or 0x0B in the third.
  const sig_t sigs[] = {
      {{}, CODEC_Unknown},
      {{0xFF, 0xD8}, CODEC_JPEG},
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, CODEC_PNG},
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, CODEC_Unknown},
      {{0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0}, CODEC_TIFF},
      {{0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8}, CODEC_TIFF},
      {{0x49, 0x49, 0x2A, 0x00, 8, 0, 0}, CODEC_Unknown},
      {{0x00, 0x01, 0x02, 0x00}, CODEC_TGA},
      {{0x00, 0x01, 0x0B, 0x00}, CODEC_TGA},
      {{0x00, 0x01, 0x04, 0x00}, CODEC_Unknown},
      {{0x00, 0x01, 0x02}, CODEC_Unknown},
  };
  for (const sig_t& s : sigs) {
    buffer_t b = view(s.bytes);
    EXPECT_EQ(imagecodec_detect(codec, b), s.expect) << s.bytes.size();
  }
  struct ext_t {
    string_t text;
    codec_t expect;
  };
  // The leading dot is required, case is ignored (".Nef", ".Targa") and a trailing space is not
  // trimmed. ".cr3" is Unknown in either case, although CR3 content decodes as CODEC_Raw.
  const ext_t exts[] = {
      {ZU_STR(".jpeg"), CODEC_JPEG}, {ZU_STR("jpg"), CODEC_Unknown},  {ZU_STR(".CR3"), CODEC_Unknown},
      {ZU_STR(".cr3"), CODEC_Unknown}, {ZU_STR(".Nef"), CODEC_Raw},   {ZU_STR(".dng"), CODEC_Raw},
      {ZU_STR(".tif"), CODEC_TIFF},  {ZU_STR(".Targa"), CODEC_TGA},   {ZU_STR(".png"), CODEC_PNG},
      {ZU_STR(""), CODEC_Unknown},   {ZU_STR(".jpeg "), CODEC_Unknown},
  };
  for (const ext_t& e : exts) EXPECT_EQ(codec_from_extension(e.text), e.expect) << string_cstr(e.text);
}

TEST_F(CodecTest, JpegDecodesToRgbaWithoutOrientation) {
  image_t& src = gradient(64, 48);
  ASSERT_TRUE(decode(encode_jpeg(src)));
  EXPECT_EQ(decoded_codec, CODEC_JPEG);
  // Without EXIF the orientation stays Unknown, which is a different answer from None, the one a
  // raw file with tag 1 gives below.
  EXPECT_EQ(image.info.orientation, ORIENTATION_Unknown);
  expect_close_to(src);
}

TEST_F(CodecTest, JpegOrientationComesFromExif) {
  exiftags_t tags;
  tags.orientation = 6;
  // EXIF value 6 must come out as Rotate90, carried by the block that with_exif adds to an
  // otherwise plain JPEG.
  ASSERT_TRUE(decode(with_exif(encode_jpeg_pattern(16, 8), make_exif_block(tags))));
  EXPECT_EQ(decoded_codec, CODEC_JPEG);
  EXPECT_EQ(image.info.orientation, ORIENTATION_Rotate90);
}

TEST_F(CodecTest, RawPreviewTakesTheRawOrientation) {
  image_t& src = gradient(64, 48);
  bytes_t preview = encode_jpeg(src);
  // TIFF orientation 8 is LibRaw's flip 5, 6 is flip 6, 3 is flip 3, 1 is none.
  const std::pair<int, orientation_t> table[] = {
      {8, ORIENTATION_Rotate270}, {6, ORIENTATION_Rotate90}, {3, ORIENTATION_Rotate180}, {1, ORIENTATION_None}};
  for (auto [tiff, expect] : table) {
    ASSERT_TRUE(decode(make_dng(preview, tiff))) << tiff;
    EXPECT_EQ(decoded_codec, CODEC_Raw);
    EXPECT_EQ(image.info.orientation, expect) << tiff;
  }
  // This compares the pixels of the last row's decode, the one with orientation 1. The earlier
  // rows are checked for codec and orientation alone.
  expect_close_to(src);
}

// A thread that decodes only JPEG files never pays for LibRaw's processor (about
// 1 MB a thread); its first raw file makes it.
TEST_F(CodecTest, TheRawProcessorIsMadeByTheThreadsFirstRawFile) {
  bytes_t jpeg = encode_jpeg(gradient(48, 32));
  bytes_t dng = make_dng(jpeg, 6);
  // The codec context belongs to the thread, so a new thread is needed to start from one without a
  // processor. The JPEG must be decoded before the DNG, or the null check would prove nothing.
  std::thread([&] {
    imagecodec_t mine{};
    imagecodec_init(mine);
    image_t out;
    image_init(out);
    codec_t c = CODEC_Unknown;
    buffer_t b = view(jpeg);
    EXPECT_TRUE(imagecodec_decode(mine, b, c, out));
    EXPECT_EQ(codeccontext_get()->raw.processor, nullptr);
    b = view(dng);
    EXPECT_TRUE(imagecodec_decode(mine, b, c, out));
    EXPECT_EQ(c, CODEC_Raw);
    EXPECT_NE(codeccontext_get()->raw.processor, nullptr);
    image_free(out);
  }).join();
}

TEST_F(CodecTest, Cr3PreviewDecodesAfterTheRawDecoderDeclines) {
  image_t& src = gradient(40, 30);
  ASSERT_TRUE(decode(cr3_with_preview(encode_jpeg(src))));
  EXPECT_EQ(decoded_codec, CODEC_Raw);
  // Not the raw decoder's None: the CR3 decoder leaves the orientation to EXIF.
  EXPECT_EQ(image.info.orientation, ORIENTATION_Unknown);
  expect_close_to(src);
}

TEST_F(CodecTest, UndecodableBytesFailAndLeaveNoImage) {
  bytes_t good = encode_jpeg_pattern(16, 16);
  // In order: a bare start marker, a JPEG that fails after its header, a PNG cut inside its first
  // chunk, a TIFF with an empty directory, bytes of no known format, and no bytes at all.
  const bytes_t inputs[] = {
      {0xFF, 0xD8},
      corrupt_jpeg(good),
      {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13},
      {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0, 0, 0},
      bytes_t(100, 0x42),
      {},
  };
  for (const bytes_t& in : inputs) {
    // A good image is decoded before each bad input, so the checks below prove that the failure
    // removed it and not merely that nothing was there.
    ASSERT_TRUE(decode(good));
    ASSERT_TRUE(image_is_valid(image));
    EXPECT_FALSE(decode(in)) << in.size();
    EXPECT_EQ(decoded_codec, CODEC_Unknown);
    EXPECT_FALSE(image_is_valid(image));
    EXPECT_EQ(image_data(image, nullptr), nullptr);
  }
  // The log is not cleared between inputs, so these two lines ask whether any of the decodes above
  // left the messages.
  EXPECT_TRUE(log.contains("JPEG decoder error", LOGLEVEL_Error));
  EXPECT_TRUE(log.contains("JPEG: ", LOGLEVEL_Info));
}

TEST_F(CodecTest, EachDecoderIsUsableAfterACorruptFile) {
  image_t& src = gradient(32, 24);
  bytes_t good = encode_jpeg(src);
  bytes_t bad = corrupt_jpeg(good);
  // The same broken JPEG goes through three routes: directly, as a DNG's preview and as a CR3's
  // preview. Each is paired with a sound file of the same kind.
  const std::pair<bytes_t, bytes_t> pairs[] = {
      {bad, good},
      {make_dng(bad, 1), make_dng(good, 1)},
      {cr3_with_preview(bad), cr3_with_preview(good)},
  };
  for (const auto& [broken, fine] : pairs) {
    SCOPED_TRACE(broken.size());
    // The second round makes the broken file follow a successful decode as well, so both orders of
    // failure and success are covered.
    for (int round = 0; round < 2; ++round) {
      // Clearing here ties the error message to this round's decode; otherwise the first round's
      // message would satisfy the check in the second.
      log.clear();
      EXPECT_FALSE(decode(broken));
      EXPECT_TRUE(log.contains("JPEG decoder error", LOGLEVEL_Error));
      ASSERT_TRUE(decode(fine));
      expect_close_to(src);
    }
  }
  // The encoder shares its error manager with the decoder: it still works too.
  EXPECT_EQ(encode_jpeg(src).empty(), false);
}

TEST_F(CodecTest, CraftedHugeHeaderIsRefusedBeforeAllocating) {
  // 60000 x 60000 pixels at 4 bytes each would be 14.4 billion bytes, more than a 32-bit byte
  // count can hold.
  bytes_t huge = resized_header(encode_jpeg_pattern(16, 16), 60000, 60000);
  u32 before = memory_alloc_count();
  EXPECT_FALSE(decode(huge));
  EXPECT_TRUE(log.contains("JPEG image too large: 60000x60000", LOGLEVEL_Error));
  // The unsigned difference counts the allocations made since the snapshot. A few small ones are
  // allowed, and the next check keeps the total live memory below 64 MiB.
  EXPECT_LT(memory_alloc_count() - before, 10u);
  EXPECT_LT(memory_live_bytes(), u64(64) << 20);
  // Its header still reads: nothing is allocated for it.
  ASSERT_TRUE(read_info(huge));
  EXPECT_EQ(info.width, 60000u);
}

// A download cut off anywhere, even just before the end marker, is not a photo:
// libjpeg alone would fill the rest with grey and report success.
TEST_F(CodecTest, TruncatedJpegFailsWhereverItIsCut) {
  image_t& src = gradient(96, 64);
  bytes_t good = encode_jpeg(src);
  size_t scan = 0;
  // FF DA starts the scan. The loop ends at the first one found, and 0 can mean "not found"
  // because the search begins at 2.
  for (size_t i = 2; i + 1 < good.size() && !scan; ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  // The cuts fall just after the scan starts, halfway through it, 10 bytes before the end, and 2
  // bytes before the end. The last one removes exactly the FF D9 end marker.
  const size_t cuts[] = {scan + 20, scan + (good.size() - scan) / 2, good.size() - 10, good.size() - 2};
  for (size_t cut : cuts) {
    log.clear();
    EXPECT_FALSE(decode(bytes_t(good.begin(), good.begin() + s64(cut)))) << cut;
    EXPECT_EQ(decoded_codec, CODEC_Unknown);
    EXPECT_FALSE(image_is_valid(image));
    EXPECT_TRUE(log.contains("JPEG: Premature end of JPEG file", LOGLEVEL_Info)) << log.dump();
    EXPECT_TRUE(log.contains("JPEG decoder error", LOGLEVEL_Error));
    // The whole file must decode again after each cut, so a failed decode leaves nothing behind
    // that harms the next.
    ASSERT_TRUE(decode(good));
    expect_close_to(src);
  }
  // Bytes after the end marker are no premature end.
  ASSERT_TRUE(decode(cat({good, bytes_t(100, 0x5A)})));
  expect_close_to(src);
}

// A need of (w, h) of each photo side: the output is the smallest DCT scale that
// still covers it (libjpeg rounds scaled sides up), never below 1/8.
struct fraction_need_t {
  u32 num_w, den_w, num_h, den_h;
};
void need_fraction(const void* user, u32 width, u32 height, u32& need_width, u32& need_height) {
  const auto& f = *static_cast<const fraction_need_t*>(user);
  // The division rounds down, so a need can be smaller than the exact fraction: 1/8 of 50 gives 6.
  // A numerator of 0 asks for nothing and leaves the choice to the lower limit.
  need_width = width * f.num_w / f.den_w;
  need_height = height * f.num_h / f.den_h;
}

TEST_F(CodecTest, ScaledDecodeStopsAtTheScaleTheCallerNeeds) {
  struct case_t {
    u32 width, height;
    fraction_need_t need;
    u32 out_width, out_height;
  };
  // At half scale 64 x 48 becomes 32 x 24, so a need of 33 columns or of 25 rows forces full size:
  // one short side is enough. At 1/8, 50 x 30 rounds up to 7 x 4, which covers a need of 7 x 4. A
  // need of 8 columns does not fit and moves to 1/4, giving 13 x 8.
  const case_t cases[] = {
      {64, 48, {1, 1, 1, 1}, 64, 48},    {64, 48, {1, 2, 1, 2}, 32, 24},  {64, 48, {33, 64, 1, 2}, 64, 48},
      {64, 48, {1, 2, 25, 48}, 64, 48},  {64, 48, {1, 4, 1, 4}, 16, 12},  {64, 48, {1, 8, 1, 8}, 8, 6},
      {64, 48, {0, 1, 0, 1}, 8, 6},      {50, 30, {1, 2, 1, 2}, 25, 15},  {50, 30, {1, 8, 1, 8}, 7, 4},
      {50, 30, {7, 50, 4, 30}, 7, 4},    {50, 30, {8, 50, 1, 30}, 13, 8},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " need " << c.need.num_w << "/"
                                    << c.need.den_w << " " << c.need.num_h << "/" << c.need.den_h);
    image_t& src = gradient(c.width, c.height);
    bytes_t jpeg = encode_jpeg(src);
    buffer_t b = view(jpeg);
    // The need carries a plain pointer to the row's fraction, which need_fraction casts back, so
    // the row must outlive the decode call.
    decodeneed_t need{need_fraction, &c.need};
    u32 photo_width = 0, photo_height = 0;
    ASSERT_TRUE(imagecodec_decode_scaled(codec, b, need, decoded_codec, image, photo_width, photo_height));
    EXPECT_EQ(decoded_codec, CODEC_JPEG);
    EXPECT_EQ(photo_width, c.width);
    EXPECT_EQ(photo_height, c.height);
    ASSERT_EQ(image.info.width, c.out_width);
    ASSERT_EQ(image.info.height, c.out_height);
    // Each output pixel is the average of the block of the photo it stands for.
    u32 scale = (c.width + c.out_width - 1) / c.out_width;
    const u8* out = image_data(image, nullptr);
    const u8* in = image_data(src, nullptr);
    int worst = 0;
    // The last row and column are left out, as their block may reach past the photo: column 12 of
    // 13 at scale 4 would need source columns 48 to 51 of a photo 50 wide.
    for (u32 y = 0; y + 1 < c.out_height; ++y)
      for (u32 x = 0; x + 1 < c.out_width; ++x)
        for (u32 ch = 0; ch < 3; ++ch) {
          u32 sum = 0;
          for (u32 dy = 0; dy < scale; ++dy)
            for (u32 dx = 0; dx < scale; ++dx) sum += in[((y * scale + dy) * c.width + x * scale + dx) * 3 + ch];
          int mean = int(sum / (scale * scale));
          worst = std::max(worst, std::abs(int(out[(y * c.out_width + x) * 4 + ch]) - mean));
        }
    EXPECT_LE(worst, 12);
  }
  // The same thread's next decode of that size writes into the same memory.
  bytes_t jpeg = encode_jpeg(gradient(64, 48));
  ASSERT_TRUE(decode(jpeg));
  // The address is kept only to be compared. If the second decode took a new block while the first
  // was still held, the two would differ.
  const void* block = image.buffer.mem;
  ASSERT_TRUE(decode(jpeg));
  EXPECT_EQ(image.buffer.mem, block);
  // The raw file's preview scales the same way.
  bytes_t dng = make_dng(jpeg, 1);
  buffer_t r = view(dng);
  fraction_need_t quarter{1, 4, 1, 4};
  u32 photo_width = 0, photo_height = 0;
  ASSERT_TRUE(imagecodec_decode_scaled(codec, r, decodeneed_t{need_fraction, &quarter}, decoded_codec, image,
                                       photo_width, photo_height));
  EXPECT_EQ(decoded_codec, CODEC_Raw);
  EXPECT_EQ(image.info.width, 16u);
  EXPECT_EQ(photo_width, 64u);
}

// Sizes up to 2^28 pixels (150-megapixel medium-format photos) are accepted; a file
// that only claims such a size fails as soon as its scan data runs out, at whatever
// scale it was asked for.
TEST_F(CodecTest, ForgedSizesFailOnTheirMissingDataOrOnTheCap) {
  struct case_t {
    u16 width, height;
    const char* message;
  };
  // The cap is inclusive: 16384 x 16384 is exactly 2^28 and gets as far as the scan data, while
  // one more column is refused from the header. 11585 x 11585 is 134212225, just under 2^27, and
  // 14204 x 10652 is about 151 million.
  const case_t cases[] = {
      {14204, 10652, "JPEG: Corrupt JPEG data: premature end of data segment"},
      {11585, 11585, "JPEG: Corrupt JPEG data: premature end of data segment"},
      {16384, 16384, "JPEG: Corrupt JPEG data: premature end of data segment"},
      {16385, 16384, "JPEG image too large: 16385x16384"},
      {60000, 60000, "JPEG image too large: 60000x60000"},
  };
  bytes_t small = encode_jpeg(gradient(64, 64));
  fraction_need_t eighth{1, 8, 1, 8};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.message);
    bytes_t forged = resized_header(small, c.width, c.height);
    buffer_t b = view(forged);
    log.clear();
    u32 photo_width = 0, photo_height = 0;
    EXPECT_FALSE(imagecodec_decode_scaled(codec, b, decodeneed_t{need_fraction, &eighth}, decoded_codec, image,
                                          photo_width, photo_height));
    EXPECT_TRUE(log.contains(c.message)) << log.dump();
    EXPECT_FALSE(image_is_valid(image));
    // A full RGBA image of 16384 x 16384 would take 1 GiB. At 1/8 it is 2048 x 2048, or 16 MiB,
    // which fits under this limit.
    EXPECT_LT(memory_live_bytes(), u64(64) << 20);
  }
}

TEST_F(CodecTest, EncodeJpegOnly) {
  buffer_t out;
  buffer_init(out);
  image_t& grey = keep(make_pattern(20, 10, PIXELFORMAT_L_8));
  ASSERT_TRUE(imagecodec_encode(codec, CODEC_JPEG, grey, out));
  // One component in the frame header.
  bytes_t jpeg(buffer_bytes(out), buffer_bytes(out) + buffer_num_bytes(out));
  bool found = false;
  for (size_t i = 2; i + 9 < jpeg.size() && !found; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // Byte 9 of the frame header is the component count. A grey source must stay at 1 and not be
      // widened to three channels.
      EXPECT_EQ(jpeg[i + 9], 1);
      found = true;
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(stream_length(jpeg), jpeg.size());
  for (pixelformat_t f : {PIXELFORMAT_RGB_888, PIXELFORMAT_RGBA_8888, PIXELFORMAT_ABGR_8888}) {
    image_t& img = keep(make_pattern(20, 10, f));
    EXPECT_TRUE(imagecodec_encode(codec, CODEC_JPEG, img, out)) << f;
    // PNG can be detected but not written, so asking for it must return false for the same images
    // that JPEG accepts.
    EXPECT_TRUE(imagecodec_encode(codec, CODEC_PNG, img, out) == false);
  }
  image_t empty;
  image_init(empty);
  EXPECT_FALSE(imagecodec_encode(codec, CODEC_JPEG, empty, out));
  // This codec is zeroed but never passed to imagecodec_init. Both encoding and decoding must
  // refuse it, even with valid input.
  imagecodec_t unbound{};
  EXPECT_FALSE(imagecodec_encode(unbound, CODEC_JPEG, grey, out));
  buffer_t b = view(jpeg);
  EXPECT_FALSE(imagecodec_decode(unbound, b, decoded_codec, image));
  buffer_free(out);
}

TEST_F(CodecTest, EncodingALargeImageGrowsTheOutput) {
  image_t& noisy = keep(make_filled(600, 400, PIXELFORMAT_RGB_888, {0, 0, 0}));
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(noisy, nullptr, stride, p));
  u32 seed = 1;
  // The generator starts from a fixed seed and wraps in 32 bits, so the noise is the same on every
  // run. The top byte is used because the low bits of such a generator repeat quickly. Noise
  // compresses badly, which is what makes the output large.
  for (u32 i = 0; i < 600 * 400 * 3; ++i) p[i] = u8((seed = seed * 1103515245u + 12345u) >> 24);
  image_unlock(noisy);
  bytes_t jpeg = encode_jpeg(noisy);
  EXPECT_GT(jpeg.size(), 64u * 1024u);
  ASSERT_TRUE(decode(jpeg));
  EXPECT_EQ(image.info.width, 600u);
}

TEST_F(CodecTest, StreamLengthStopsAtTheEndMarker) {
  bytes_t jpeg = encode_jpeg_pattern(24, 16);
  EXPECT_EQ(stream_length(jpeg), jpeg.size());
  // The added bytes hold a second FF D9, so a search from the end, or for the last marker, would
  // return too much.
  bytes_t trailing = cat({jpeg, bytes_t{0xFF, 0xD9, 1, 2, 3, 0xFF, 0xD8}});
  EXPECT_EQ(stream_length(trailing), jpeg.size());
  // An EXIF thumbnail inside APP1 has its own end marker; the walk skips the segment.
  exiftags_t tags;
  tags.thumbnail = encode_jpeg_pattern(8, 8);
  bytes_t with_thumb = with_exif(jpeg, make_exif_block(tags));
  // This confirms that the thumbnail really is inside the file; without it the next check would
  // pass for the wrong reason.
  ASSERT_GT(with_thumb.size(), jpeg.size() + tags.thumbnail.size());
  EXPECT_EQ(stream_length(cat({with_thumb, bytes_t(50, 0)})), with_thumb.size());
  // Fill bytes before a marker are skipped.
  bytes_t filled = jpeg;
  // Two extra FF bytes go in right after the start marker. They are skipped as fill but still
  // count towards the length.
  filled.insert(filled.begin() + 2, {0xFF, 0xFF});
  EXPECT_EQ(stream_length(filled), filled.size());
  // No end marker, or not a JPEG at all: 0.
  EXPECT_EQ(stream_length(bytes_t(jpeg.begin(), jpeg.end() - 2)), 0u);
  EXPECT_EQ(stream_length({0xFF, 0xD8}), 0u);
  // Start and end markers alone make a complete stream of 4 bytes. The neighbouring rows break it
  // by one thing each: no end marker, a 00 where FF must stand, a segment cut inside its length,
  // and a wrong first byte.
  EXPECT_EQ(stream_length({0xFF, 0xD8, 0xFF, 0xD9}), 4u);
  EXPECT_EQ(stream_length({0xFF, 0xD8, 0x00, 0xD9}), 0u);
  EXPECT_EQ(stream_length({0xFF, 0xD8, 0xFF, 0xE0, 0xFF}), 0u);
  EXPECT_EQ(stream_length({0xD8, 0xFF, 0xFF, 0xD9}), 0u);
  // Every prefix of a real stream ends without reading past it.
  for (size_t n = 0; n < with_thumb.size(); ++n)
    EXPECT_EQ(stream_length(bytes_t(with_thumb.begin(), with_thumb.begin() + s64(n))), 0u) << n;
}

TEST_F(CodecTest, HeaderChain) {
  exiftags_t tags;
  tags.orientation = 3;
  tags.iso = 800;
  ASSERT_TRUE(read_info(with_exif(encode_jpeg_pattern(30, 20), make_exif_block(tags))));
  EXPECT_EQ(decoded_codec, CODEC_JPEG);
  EXPECT_EQ(info.width, 30u);
  EXPECT_EQ(info.height, 20u);
  // No pixels are decoded here; the format reported is the one a decode produces.
  EXPECT_EQ(info.format, PIXELFORMAT_RGBA_8888);
  EXPECT_EQ(info.orientation, ORIENTATION_Rotate180);
  EXPECT_STREQ(string_cstr(exifinfo_iso(exif)), "800");

  // A raw file's size and orientation come from LibRaw, and so do the EXIF texts.
  ASSERT_TRUE(read_info(make_dng(encode_jpeg_pattern(16, 16), 6)));
  EXPECT_EQ(decoded_codec, CODEC_Raw);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_EQ(info.orientation, ORIENTATION_Rotate90);
  EXPECT_TRUE(exif.is_valid);
  EXPECT_EQ(exif.orientation, ORIENTATION_Rotate90);
  EXPECT_EQ(string_length(exifinfo_date_captured(exif)), 21u);
  EXPECT_STREQ(string_cstr(exifinfo_shutter_speed(exif)), "0");

  ASSERT_TRUE(read_info(cr3_with_preview(encode_jpeg_pattern(40, 30))));
  EXPECT_EQ(decoded_codec, CODEC_Raw);
  EXPECT_EQ(info.width, 40u);
  EXPECT_EQ(info.orientation, ORIENTATION_Unknown);

  // info and exif still hold the CR3's values at this point, so the checks that follow show that a
  // failed read resets them.
  EXPECT_FALSE(read_info(bytes_t(64, 7)));
  EXPECT_EQ(decoded_codec, CODEC_Unknown);
  EXPECT_FALSE(imageinfo_is_valid(info));
  EXPECT_FALSE(exif.is_valid);
}

TEST_F(CodecTest, DecodedImageEncodesOnlyWhenJpegCoded) {
  decodedimage_t d;
  decodedimage_init(d);
  bytes_t jpeg = encode_jpeg_pattern(16, 16);
  buffer_t b = view(jpeg);
  ASSERT_TRUE(decodedimage_decode(d, b));
  EXPECT_EQ(d.codec, CODEC_JPEG);
  EXPECT_TRUE(decodedimage_is_valid(d));
  EXPECT_EQ(decodedimage_info(d).width, 16u);
  buffer_t out;
  buffer_init(out);
  EXPECT_TRUE(decodedimage_encode(d, out));
  EXPECT_EQ(stream_length(bytes_t(buffer_bytes(out), buffer_bytes(out) + buffer_num_bytes(out))),
            buffer_num_bytes(out));
  bytes_t dng = make_dng(jpeg, 1);
  buffer_t r = view(dng);
  // The same object is decoded into again, and its codec changes from JPEG to Raw. That alone
  // makes the encode below fail, although the preview inside is a JPEG.
  ASSERT_TRUE(decodedimage_decode(d, r));
  EXPECT_EQ(d.codec, CODEC_Raw);
  EXPECT_FALSE(decodedimage_encode(d, out));
  decodedimage_t copy;
  decodedimage_init(copy);
  decodedimage_set(copy, d.codec, d.image);
  // Equal addresses mean that decodedimage_set shares the pixels and does not duplicate them. Both
  // objects still get their own free call.
  EXPECT_EQ(image_data(copy.image, nullptr), image_data(d.image, nullptr));
  decodedimage_free(copy);
  decodedimage_free(d);
  buffer_free(out);
}

TEST_F(CodecTest, ThreadsDecodeWithTheirOwnContexts) {
  bytes_t jpeg = encode_jpeg(gradient(48, 32));
  bytes_t dng = make_dng(jpeg, 6);
  bytes_t bad = corrupt_jpeg(jpeg);
  ASSERT_TRUE(decode(jpeg));
  // The DNG holds this same JPEG as its preview, so one reference serves both kinds of file,
  // compared byte for byte without tolerance.
  bytes_t expect(image_data(image, nullptr), image_data(image, nullptr) + image_num_bytes(image));
  std::atomic<int> matches{0};
  auto work = [&] {
    imagecodec_t mine{};
    imagecodec_init(mine);
    EXPECT_NE(mine.impl, codec.impl);
    image_t out;
    image_init(out);
    codec_t c = CODEC_Unknown;
    for (int i = 0; i < 20; ++i) {
      // The three operands are existing objects of one type, so the view points into the shared
      // bytes and not into a temporary. Both threads read them, and they outlive the joins below.
      buffer_t b = view(i % 3 == 0 ? bad : (i % 3 == 1 ? dng : jpeg));
      bool ok = imagecodec_decode(mine, b, c, out);
      // The broken file's own result is not counted. Its part is to disturb the thread's context
      // before the next two decodes.
      if (i % 3 != 0 && ok &&
          bytes_t(image_data(out, nullptr), image_data(out, nullptr) + image_num_bytes(out)) == expect)
        ++matches;
    }
    image_free(out);
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Of the indices 0 to 19, seven are multiples of 3 and use the broken file, which leaves 13
  // matches for each of the two threads.
  EXPECT_EQ(matches.load(), 2 * 13);
}

}  // namespace
}  // namespace zu::test
