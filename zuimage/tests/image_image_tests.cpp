/*
 * Checks the image record and the small value types around it: pixel formats, orientations,
 * colours, alignments and rectangles. An image goes through init, create, lock and unlock in that
 * order, and its pixels can be read once the unlock is done. Copies share one pixel block until
 * one of them is locked for writing, so several tests compare data pointers rather than contents.
 * The later tests call functions on plain values and need no pixels.
 */
#include "image_fixtures.h"
#include "zu/image/image_colour.h"
#include "zu/image/image_orientation.h"

namespace zu::test {
namespace {

using ImageRecordTest = ImageTest;

TEST_F(ImageRecordTest, ImageBecomesValidOnlyOnceUnlocked) {
  image_t& image = keep({});
  image_init(image);
  EXPECT_FALSE(image_is_valid(image));
  ASSERT_TRUE(image_create(image, 5, 3, PIXELFORMAT_RGB_888, ORIENTATION_None));
  EXPECT_FALSE(image_is_valid(image));
  EXPECT_EQ(image_data(image, nullptr), nullptr);
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(image, nullptr, stride, p));
  // Rows are packed without padding: 5 pixels of 3 bytes make 15, and 3 such rows make the 45
  // bytes checked below.
  EXPECT_EQ(stride, 15u);
  image_unlock(image);
  EXPECT_TRUE(image_is_valid(image));
  EXPECT_EQ(image_num_bytes(image), 45u);
  EXPECT_EQ(image.buffer.tag, tag_make("pix"));

  // Re-creating at another size must not let the old pixels pass for the new image.
  ASSERT_TRUE(image_create(image, 2, 2, PIXELFORMAT_L_8, ORIENTATION_None));
  EXPECT_FALSE(image_is_valid(image));
}

TEST_F(ImageRecordTest, RectanglesMustLieInsideTheImage) {
  image_t& image = keep(make_pattern(10, 8, PIXELFORMAT_RGBA_8888));
  const u8* base = image_data(image, nullptr);
  ASSERT_NE(base, nullptr);
  rect_t whole = rect_make(0, 0, 10, 8);
  EXPECT_EQ(image_data(image, &whole), base);
  rect_t inner = rect_make(2.7f, 3.2f, 5, 6);
  // The fractions of the near corner are dropped, so 2.7 and 3.2 become pixel 2 of row 3. At 4
  // bytes a pixel and 40 a row that is 8 + 120 = 128 bytes past the base.
  EXPECT_EQ(image_data(image, &inner), base + 2 * 4 + 3 * 40);
  // The bounds are compared before anything is rounded: a far side of 10.01 is refused in an image
  // 10 wide, although it would truncate to 10. Reading and locking must refuse the same
  // rectangles.
  for (rect_t outside : {rect_make(0, 0, 10.01f, 8), rect_make(0, 0, 10, 8.5f), rect_make(-1, 0, 4, 4)}) {
    EXPECT_EQ(image_data(image, &outside), nullptr);
    u32 stride = 0;
    u8* p = nullptr;
    EXPECT_FALSE(image_lock(image, &outside, stride, p));
  }
}

TEST_F(ImageRecordTest, CopiesSharePixelsUntilWritten) {
  image_t& a = keep(make_pattern(4, 4, PIXELFORMAT_L_8));
  image_t& b = keep({});
  image_init(b);
  image_copy(b, a);
  EXPECT_EQ(image_data(a, nullptr), image_data(b, nullptr));
  u32 stride = 0;
  u8* p = nullptr;
  // Locking is what separates the two: b gets a block of its own here, so the write below does not
  // reach a.
  ASSERT_TRUE(image_lock(b, nullptr, stride, p));
  p[0] = 99;
  image_unlock(b);
  EXPECT_NE(image_data(a, nullptr), image_data(b, nullptr));
  EXPECT_EQ(image_data(a, nullptr)[0], 0);
  EXPECT_EQ(image_data(b, nullptr)[0], 99);
}

TEST_F(ImageRecordTest, PixelCountIsCappedBeforeAnyAllocation) {
  image_t& image = keep({});
  image_init(image);
  // Counted after the setup, so that an allocation made by the refused calls would show.
  u32 before = memory_alloc_count();
  EXPECT_FALSE(image_create(image, 65535, 65535, PIXELFORMAT_RGBA_8888, ORIENTATION_None));
  // The product of these sides just fits in 64 bits, but three bytes a pixel would overflow it. A
  // size check that wrapped around could let this through.
  EXPECT_FALSE(image_create(image, 0xFFFFFFFFu, 0xFFFFFFFFu, PIXELFORMAT_RGB_888, ORIENTATION_None));
  EXPECT_EQ(memory_alloc_count(), before);
  EXPECT_TRUE(log.contains("image too large: 65535x65535 RGBA_8888", LOGLEVEL_Error));
  EXPECT_FALSE(imageinfo_is_valid(image.info));
}

TEST_F(ImageRecordTest, AllocationFailureKeepsTheInfo) {
  image_t& image = keep(make_pattern(4, 4, PIXELFORMAT_RGB_888));
  image_t& copy = keep({});
  image_init(copy);
  image_copy(copy, image);
  // Skips no allocation and fails every later one with the tag of pixel blocks, until the
  // injection is cleared.
  memory_fail_inject(tag_make("pix"), 0, UINT32_MAX);
  EXPECT_FALSE(image_create(image, 64, 64, PIXELFORMAT_RGBA_8888, ORIENTATION_Rotate90));
  // A failed create leaves the old 4x4 image whole: neither its info nor its pixels may be given
  // up before the new block exists.
  EXPECT_EQ(image.info.width, 4u);
  EXPECT_TRUE(image_is_valid(image));
  // A shared block must be copied before writing; that copy fails too.
  u32 stride = 0;
  u8* p = nullptr;
  EXPECT_FALSE(image_lock(copy, nullptr, stride, p));
  memory_fail_clear();
  // The failed lock must not have damaged the copy: with memory back, the same call succeeds.
  EXPECT_TRUE(image_lock(copy, nullptr, stride, p));
  image_unlock(copy);
  EXPECT_TRUE(image_is_valid(copy));
}

TEST_F(ImageRecordTest, InfoValidityIgnoresOrientation) {
  imageinfo_t info;
  imageinfo_init(info);
  EXPECT_FALSE(imageinfo_is_valid(info));
  // An unknown orientation does not make the info invalid, while a zero side or an unknown format
  // does.
  imageinfo_set(info, 3, 4, PIXELFORMAT_L_8, ORIENTATION_Unknown);
  EXPECT_TRUE(imageinfo_is_valid(info));
  imageinfo_t other = info;
  other.orientation = ORIENTATION_Rotate90;
  // The comparison does look at the orientation, so two valid infos of equal size and format can
  // still differ.
  EXPECT_TRUE(imageinfo_differs(info, other));
  imageinfo_set(info, 3, 0, PIXELFORMAT_L_8, ORIENTATION_None);
  EXPECT_FALSE(imageinfo_is_valid(info));
  imageinfo_set(info, 3, 4, PIXELFORMAT_Unknown, ORIENTATION_None);
  EXPECT_FALSE(imageinfo_is_valid(info));
}

TEST_F(ImageRecordTest, NamesAndBytesPerPixel) {
  EXPECT_EQ(pixelformat_bpp(PIXELFORMAT_RGB_888), 3u);
  EXPECT_EQ(pixelformat_bpp(PIXELFORMAT_ABGR_8888), 4u);
  EXPECT_EQ(pixelformat_bpp(PIXELFORMAT_L_8), 1u);
  // Numbers that stand for no format are answered rather than refused: zero bytes per pixel, and
  // the name Unknown.
  EXPECT_EQ(pixelformat_bpp(9), 0u);
  EXPECT_STREQ(string_cstr(pixelformat_name(7)), "Unknown");
  EXPECT_EQ(codec_from_name(ZU_STR("jpeg")), CODEC_JPEG);
  EXPECT_EQ(codec_from_name(ZU_STR("tiff")), CODEC_TIFF);
  EXPECT_EQ(codec_from_name(ZU_STR("webp")), CODEC_Unknown);
  EXPECT_EQ(orientation_from_name(ZU_STR("inversetranspose")), ORIENTATION_InverseTranspose);
  EXPECT_STREQ(string_cstr(alignment_name(ALIGNMENT_Bottom)), "Bottom");
  // A name belongs to a single flag; a combination of flags has none and reads as None.
  EXPECT_STREQ(string_cstr(alignment_name(ALIGNMENT_Top | ALIGNMENT_Left)), "None");
  EXPECT_TRUE(orientation_is_valid(7));
  EXPECT_FALSE(orientation_is_valid(8));
}

TEST_F(ImageRecordTest, OrientationsCompose) {
  // The orientation a is applied first and b after it.
  struct combo_t {
    orientation_t a, b, expect;
  };
  // Unknown counts as no change and does not come out of a combination: two Unknowns give None.
  // The order matters, as Rotate90 and FlipX show: one way round they make Transpose, the other
  // way InverseTranspose.
  const combo_t table[] = {
      {ORIENTATION_None, ORIENTATION_Unknown, ORIENTATION_None},
      {ORIENTATION_Unknown, ORIENTATION_Unknown, ORIENTATION_None},
      {ORIENTATION_Unknown, ORIENTATION_Rotate90, ORIENTATION_Rotate90},
      {ORIENTATION_Rotate180, ORIENTATION_Unknown, ORIENTATION_Rotate180},
      {ORIENTATION_Rotate90, ORIENTATION_Rotate90, ORIENTATION_Rotate180},
      {ORIENTATION_Rotate90, ORIENTATION_Rotate270, ORIENTATION_None},
      {ORIENTATION_FlipX, ORIENTATION_FlipX, ORIENTATION_None},
      {ORIENTATION_Rotate90, ORIENTATION_FlipX, ORIENTATION_Transpose},
      {ORIENTATION_FlipX, ORIENTATION_Rotate90, ORIENTATION_InverseTranspose},
      {ORIENTATION_Transpose, ORIENTATION_Transpose, ORIENTATION_None},
  };
  for (const combo_t& c : table)
    EXPECT_EQ(orientation_combine(c.a, c.b), c.expect)
        << string_cstr(orientation_name(c.a)) << " then " << string_cstr(orientation_name(c.b));
  // Four quarter turns and two flips bring every orientation back to itself.
  for (u32 o = 0; o < 8; ++o) {
    orientation_t r = orientation_t(o);
    for (int i = 0; i < 4; ++i) r = orientation_rotate_90(r);
    EXPECT_EQ(r, o == 0 ? ORIENTATION_None : orientation_t(o));
    EXPECT_EQ(orientation_flip_x(orientation_flip_x(orientation_t(o))), orientation_t(o));
  }
}

TEST_F(ImageRecordTest, SizeSwapsForQuarterTurns) {
  // Indexed by the orientation's value; the odd ones exchange width and height.
  const bool swaps[8] = {false, true, false, true, false, true, false, true};
  for (u32 o = 0; o < 8; ++o) EXPECT_EQ(orientation_swaps_size(orientation_t(o)), swaps[o]) << o;
  allow_asserts();
  // Unknown lies outside the eight values above: it trips an assert and is then answered with
  // false.
  EXPECT_FALSE(orientation_swaps_size(ORIENTATION_Unknown));
  EXPECT_EQ(asserts(), 1u);
  EXPECT_NE(last_assert().find("ASSERT: false"), std::string::npos);
}

TEST_F(ImageRecordTest, ColourPacksInMemoryOrder) {
  colour_t white = colour_make(1, 1, 1, 1);
  // Luminance is (2R + 4G + B) >> 3. The weights add up to 7, not 8, so white gives 1785 >> 3 =
  // 223 rather than 255.
  EXPECT_EQ(colour_to_pixel(white, PIXELFORMAT_L_8), 223u);
  EXPECT_EQ(colour_to_pixel(white, PIXELFORMAT_ABGR_8888), 0xFFFFFFFFu);
  EXPECT_EQ(colour_to_pixel(white, PIXELFORMAT_RGB_888), 0x00FFFFFFu);
  // Components are scaled by 255 and truncated: 0.5 gives 127 (7F) and 0.25 gives 63 (3F).
  colour_t c = colour_make(1.0f, 0.5f, 0.25f, 0.0f);
  // The first component of the format's name sits in the lowest byte, so red is lowest here and
  // alpha is lowest for ABGR below.
  EXPECT_EQ(colour_to_pixel(c, PIXELFORMAT_RGBA_8888), 0x00003F7FFFu);
  EXPECT_EQ(colour_to_pixel(c, PIXELFORMAT_ABGR_8888), 0xFF7F3F00u);
  // This is (510 + 508 + 63) >> 3 = 1081 >> 3 = 135, taken from the truncated bytes.
  EXPECT_EQ(colour_to_pixel(c, PIXELFORMAT_L_8), u32((2 * 255 + 4 * 127 + 63) >> 3));
  EXPECT_EQ(colour_to_pixel(c, PIXELFORMAT_Unknown), 0u);
  // Components outside 0..1 are held to the byte range.
  EXPECT_EQ(colour_to_pixel(colour_make(2.0f, -1.0f, 0, 1), PIXELFORMAT_RGBA_8888), 0xFF0000FFu);
}

TEST_F(ImageRecordTest, AlignedRectanglesAnchorOnTheGivenSides) {
  struct case_t {
    u32 flags;
    rect_t expect;
  };
  // All boxes are 20 x 10 and placed at the point 100,100. A side flag puts that side of the box
  // on the point: Right makes x run from 80 to 100. An axis without a flag is centred. Where
  // opposite flags meet, Left wins over Right and Top over Bottom.
  const case_t table[] = {
      {ALIGNMENT_Center, rect_make(90, 95, 110, 105)},
      {ALIGNMENT_Right | ALIGNMENT_Bottom, rect_make(80, 90, 100, 100)},
      {ALIGNMENT_Left | ALIGNMENT_Right, rect_make(100, 95, 120, 105)},
      {ALIGNMENT_Top | ALIGNMENT_Left, rect_make(100, 100, 120, 110)},
      {ALIGNMENT_Top | ALIGNMENT_Bottom, rect_make(90, 100, 110, 110)},
      {0, rect_make(90, 95, 110, 105)},
  };
  for (const case_t& c : table) {
    rect_t r;
    rect_set_aligned(r, 100, 100, 20, 10, c.flags);
    EXPECT_TRUE(rect_eq(r, c.expect)) << c.flags << ": " << r.min.x << "," << r.min.y << "-" << r.max.x << ","
                                      << r.max.y;
  }
}

TEST_F(ImageRecordTest, RectanglePredicates) {
  // Zero width: such a rectangle is empty yet valid, and it contains itself. A rectangle turns
  // invalid when its far side lies before its near one, as 4 before 5 below.
  rect_t r = rect_make(5, 5, 5, 9);
  EXPECT_FALSE(rect_not_empty(r));
  EXPECT_TRUE(rect_is_valid(r));
  EXPECT_TRUE(rect_contains(r, r));
  EXPECT_FALSE(rect_is_valid(rect_make(5, 5, 4, 9)));
  rect_t outer = rect_make(0, 0, 10, 10);
  EXPECT_TRUE(rect_contains(outer, rect_make(0, 0, 10, 10)));
  EXPECT_FALSE(rect_contains(outer, rect_make(0, 0, 10.5f, 10)));
  // The far edges belong to the rectangle, so its corner 10,10 counts as inside.
  EXPECT_TRUE(rect_contains_point(outer, vec2_make(10, 10)));
  EXPECT_FALSE(rect_contains_point(outer, vec2_make(10, 10.01f)));
  // The tolerance is not a fixed distance: 0.001 is forgiven next to 1000, while a hundred times
  // less is a difference next to 0.
  EXPECT_TRUE(rect_eq(rect_make(1000, 0, 1, 1), rect_make(1000.001f, 0, 1, 1)));
  EXPECT_FALSE(rect_eq(rect_make(0, 0, 1, 1), rect_make(0.00001f, 0, 1, 1)));
  EXPECT_FLOAT_EQ(rect_width(rect_make(1, 2, 4, 8)), 3);
  EXPECT_FLOAT_EQ(rect_height(rect_make(1, 2, 4, 8)), 6);
}

}  // namespace
}  // namespace zu::test
