/*
 * Checks the CR3 box parser, the search for an embedded JPEG, and the test that a box tree is
 * sound before LibRaw sees it. Small builders put files together box by box, and some write a size
 * that does not match the payload. The parser is lenient: it keeps the boxes before a fault and
 * logs a warning. The soundness check is strict and rejects the whole file. The last test runs
 * both through the codec, where a rejected tree must still give its preview.
 */
#include <cstdio>
#include <cstdlib>
#include <future>

#include "image_fixtures.h"
#include "zu/image/image_cr3.h"

namespace zu::test {
namespace {

// One parser serves all the files of a test, and each parse replaces the boxes and tracks of the
// one before. Expected lists therefore describe the latest file alone.
class Cr3Test : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    cr3parser_init(parser);
  }
  void TearDown() override {
    cr3parser_free(parser);
    ImageTest::TearDown();
  }
  bool parse(const bytes_t& file) {
    buffer_t b = view(file);
    return cr3_parse(parser, b);
  }
  // The search fills the parser's boxes and tracks by itself, so a test may call this without
  // parse and then look at types().
  bool find(const bytes_t& file) {
    buffer_t b = view(file);
    return cr3_find_jpeg(parser, b, offset, length);
  }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    // Boxes are stored flat, a parent before its children. The depth after the colon is what shows
    // the nesting, for example "moov:0" followed by "trak:1".
    for (const cr3box_t* b = array_cbegin(parser.boxes); b != array_cend(parser.boxes); ++b)
      out.push_back(std::string(b->type) + ":" + std::to_string(b->depth));
    return out;
  }
  // The index must be one the last parse produced, as the pointer is dereferenced without a check.
  const cr3track_t& track(u64 i) { return *array_get(parser.traks, i); }

  cr3parser_t parser;
  u64 offset = 0;
  u64 length = 0;
};

// The count is written as given and is not derived from the words, so a test can make the two
// disagree.
bytes_t co64(u32 count, std::initializer_list<u32> words) {
  bytes_t p;
  put_u32(p, 0);
  put_u32(p, count);
  for (u32 w : words) put_u32(p, w);
  return box("co64", p);
}

bytes_t stsz(u32 sample_size) {
  bytes_t p;
  put_u32(p, 0);
  put_u32(p, sample_size);
  put_u32(p, 1);
  return box("stsz", p);
}

// moov with one trak whose sample table points at (offset, size).
bytes_t moov_with_trak(u32 offset, u32 size) {
  // The two words are the high and low halves of one 64-bit offset, so {0, offset} stays below 4
  // GiB.
  bytes_t stbl = box("stbl", cat({stsz(size), co64(1, {0, offset})}));
  return box("moov", box("trak", box("mdia", box("minf", stbl))));
}

TEST_F(Cr3Test, OnlyAnFtypBox) {
  bytes_t file = ftyp_box();
  ASSERT_TRUE(parse(file));
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0"}));
  EXPECT_EQ(array_size(parser.traks), 0u);
  EXPECT_FALSE(find(file));
}

TEST_F(Cr3Test, FileMustStartWithFtyp) {
  EXPECT_FALSE(parse(cat({box("moov", {}), ftyp_box()})));
  EXPECT_FALSE(parse(encode_jpeg_pattern(8, 8)));
  EXPECT_FALSE(parse({}));
  // A file of another kind is a normal answer and not a damaged CR3, so nothing may be logged for
  // it.
  EXPECT_EQ(log.count("BMFF"), 0u);
}

TEST_F(Cr3Test, TrackBoxesGiveOffsetAndSize) {
  bytes_t jpeg = encode_jpeg_pattern(16, 8);
  // The offset must be known before the file that contains it can be built. A first pass with
  // offset 0 gives the length, which does not depend on the value, and the 8 added below skip the
  // mdat header.
  bytes_t head = cat({ftyp_box(), moov_with_trak(0, u32(jpeg.size()))});
  u32 at = u32(head.size() + 8);
  bytes_t file = cat({ftyp_box(), moov_with_trak(at, u32(jpeg.size())), box("mdat", jpeg)});
  ASSERT_TRUE(find(file));
  EXPECT_EQ(offset, at);
  EXPECT_EQ(length, jpeg.size());
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0", "moov:0", "trak:1", "mdia:2", "minf:3", "stbl:4",
                                               "stsz:5", "co64:5", "mdat:0"}));
}

TEST_F(Cr3Test, Co64EntryWidthFollowsTheBytesLeft) {
  bytes_t wide = box("moov", box("trak", co64(1, {0x1, 0x2})));
  ASSERT_TRUE(parse(cat({ftyp_box(), wide})));
  // One entry with 8 bytes left is read as 64 bits: 0x1 as the high half and 0x2 as the low half.
  // With 4 bytes left, the next case reads the entry as 32 bits.
  EXPECT_EQ(track(0).offset, 0x100000002u);
  bytes_t narrow = box("moov", box("trak", co64(1, {0x1234})));
  ASSERT_TRUE(parse(cat({ftyp_box(), narrow})));
  EXPECT_EQ(track(0).offset, 0x1234u);
  // Twelve bytes for two entries fit neither width, and the second box has no entry at all. The
  // offset must stay 0 in both cases.
  bytes_t odd = box("moov", box("trak", cat({co64(2, {7, 8, 9}), co64(0, {})})));
  ASSERT_TRUE(parse(cat({ftyp_box(), odd})));
  EXPECT_EQ(track(0).offset, 0u);
}

TEST_F(Cr3Test, SampleBoxesOutsideATrakChangeNothing) {
  ASSERT_TRUE(parse(cat({ftyp_box(), box("moov", cat({stsz(99), co64(1, {0, 55})}))})));
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0", "moov:0", "stsz:1", "co64:1"}));
  EXPECT_EQ(array_size(parser.traks), 0u);
}

TEST_F(Cr3Test, TrakJpegComesBeforeThePreview) {
  bytes_t trak_jpeg = encode_jpeg_pattern(32, 16);
  bytes_t preview = encode_jpeg_pattern(8, 8);
  bytes_t not_jpeg(64, 0x11);
  for (bool trak_is_jpeg : {false, true}) {
    const bytes_t& data = trak_is_jpeg ? trak_jpeg : not_jpeg;
    // The first pass must include the preview box too, because mdat comes after it and its
    // position depends on both.
    bytes_t head = cat({ftyp_box(), moov_with_trak(0, 0), preview_uuid_box(preview, u32(preview.size()))});
    u32 at = u32(head.size() + 8);
    bytes_t file = cat({ftyp_box(), moov_with_trak(at, u32(data.size())),
                        preview_uuid_box(preview, u32(preview.size())), box("mdat", data)});
    ASSERT_TRUE(find(file));
    EXPECT_EQ(length, trak_is_jpeg ? trak_jpeg.size() : preview.size());
    // The trak and the preview each make a track, in both rounds. When the trak's data is not a
    // JPEG, the search goes on to the preview.
    EXPECT_EQ(array_size(parser.traks), 2u);
    EXPECT_EQ(bytes_t(file.begin() + s64(offset), file.begin() + s64(offset + length)),
              trak_is_jpeg ? trak_jpeg : preview);
  }
}

TEST_F(Cr3Test, PreviewRunningPastTheFileIsSkipped) {
  bytes_t preview = encode_jpeg_pattern(8, 8);
  // The box itself is intact, but the preview length it declares is one byte too long. Parsing
  // records the track, and the search is what turns it down.
  bytes_t file = cat({ftyp_box(), preview_uuid_box(preview, u32(preview.size() + 1))});
  ASSERT_TRUE(parse(file));
  EXPECT_EQ(array_size(parser.traks), 1u);
  EXPECT_FALSE(find(file));
}

TEST_F(Cr3Test, TrakDataBeyondTheFileIsLoggedAndSkipped) {
  // The data starts inside the file, at byte 10, and its 1000 bytes run past the end. A later test
  // covers a start that is already outside.
  bytes_t file = cat({ftyp_box(), moov_with_trak(10, 1000)});
  EXPECT_FALSE(find(file));
  EXPECT_TRUE(log.contains("BMFF trak overflow", LOGLEVEL_Warning));
}

TEST_F(Cr3Test, SizeZeroRunsToTheEnd) {
  bytes_t tail = box("free", bytes_t(20, 0));
  bytes_t open;
  put_u32(open, 0);
  open.insert(open.end(), {'s', 'k', 'i', 'p'});
  bytes_t file = cat({ftyp_box(), open, tail});
  ASSERT_TRUE(parse(file));
  ASSERT_EQ(array_size(parser.boxes), 2u);
  // The stored size is the resolved one and not 0: 8 bytes of header plus the 28 of the tail make
  // 36. The box inside the tail is part of the payload and gets no entry.
  EXPECT_EQ(array_get(parser.boxes, 1)->size, 8 + tail.size());
}

TEST_F(Cr3Test, LargeSizeBeyondTheDataEndsTheWalk) {
  bytes_t big;
  // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
  // header 16 bytes long.
  put_u32(big, 1);
  big.insert(big.end(), {'f', 'r', 'e', 'e'});
  put_u64(big, 1u << 20);
  // The walk cannot know where the next box starts, so the moov after the broken box is never
  // reached. The parse still succeeds with what came before.
  ASSERT_TRUE(parse(cat({ftyp_box(), big, box("moov", {})})));
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0"}));
  EXPECT_TRUE(log.contains("BMFF box overflow", LOGLEVEL_Warning));
  log.clear();
  // The very first box overflowing is simply not a CR3 file: no message.
  bytes_t first;
  put_u32(first, 1);
  first.insert(first.end(), {'f', 't', 'y', 'p'});
  put_u64(first, 1u << 20);
  EXPECT_FALSE(parse(first));
  EXPECT_FALSE(log.contains("BMFF box overflow"));
}

TEST_F(Cr3Test, BoxesSmallerThanTheirHeaderAreRefused) {
  // Size 1 selects the 64-bit form, and 4 and 7 are below the plain 8-byte header. Accepting any
  // of them would let the walk step into the box's own header.
  for (u32 size : {1u, 4u, 7u}) {
    bytes_t tiny;
    if (size == 1) {
      put_u32(tiny, 1);
      tiny.insert(tiny.end(), {'f', 'r', 'e', 'e'});
      put_u64(tiny, 12);  // below the 16-byte header it came with
    } else {
      put_u32(tiny, size);
      tiny.insert(tiny.end(), {'f', 'r', 'e', 'e'});
    }
    ASSERT_TRUE(parse(cat({ftyp_box(), tiny, box("moov", {})}))) << size;
    EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0"})) << size;
  }
  // A uuid box too small for its uuid.
  bytes_t short_uuid;
  // Twelve bytes leave 4 after the header, while the uuid alone takes 16.
  put_u32(short_uuid, 12);
  short_uuid.insert(short_uuid.end(), {'u', 'u', 'i', 'd', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  ASSERT_TRUE(parse(cat({ftyp_box(), short_uuid})));
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0"}));
  EXPECT_TRUE(log.contains("BMFF box smaller than its header", LOGLEVEL_Warning));
}

TEST_F(Cr3Test, ChildrenStayInsideTheirParent) {
  // moov claims 16 bytes, its child claims 40 of the 48 that follow in the file.
  bytes_t child = box("trak", bytes_t(32, 0));
  bytes_t moov;
  // These 16 bytes cover moov's own header and the 8-byte header of the child, so the child's type
  // can be read but its payload lies outside the parent.
  put_u32(moov, 16);
  moov.insert(moov.end(), {'m', 'o', 'o', 'v'});
  bytes_t file = cat({ftyp_box(), moov, child});
  ASSERT_TRUE(parse(file));
  ASSERT_GE(types().size(), 2u);
  EXPECT_EQ(types()[1], "moov:0");
  // The test asks only that no trak is listed under moov. After moov's 16 bytes the walk is in the
  // middle of the child, so the number of boxes is left open.
  for (const std::string& t : types()) EXPECT_NE(t, "trak:1");
  EXPECT_TRUE(log.contains("BMFF box outside its parent", LOGLEVEL_Warning));
  EXPECT_EQ(array_size(parser.traks), 0u);
}

TEST_F(Cr3Test, NestingDepthIsBounded) {
  bytes_t nested = box("stbl", {});
  for (int i = 0; i < 40; ++i) nested = box("moov", nested);
  ASSERT_TRUE(parse(cat({ftyp_box(), nested})));
  // One ftyp, plus the nested boxes at depths 0 to CR3_MAX_DEPTH. This needs a CR3_MAX_DEPTH below
  // 40, or the 41 nested boxes would not reach the limit.
  EXPECT_EQ(array_size(parser.boxes), 1u + CR3_MAX_DEPTH + 1);
  EXPECT_TRUE(log.contains("BMFF box nesting too deep", LOGLEVEL_Warning));
}

TEST_F(Cr3Test, TruncatedFileKeepsTheBoxesBeforeTheCut) {
  bytes_t preview = encode_jpeg_pattern(8, 8);
  bytes_t file = cat({ftyp_box(), box("moov", box("free", {1, 2, 3})), preview_uuid_box(preview, u32(preview.size()))});
  // The missing 10 bytes belong to the preview box, whose size now runs past the end. It is
  // dropped as a whole and leaves no track to search.
  bytes_t cut(file.begin(), file.end() - 10);
  ASSERT_TRUE(parse(cut));
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0", "moov:0", "free:1"}));
  EXPECT_FALSE(find(cut));
  // Every prefix of the file parses or fails without reading past its end.
  for (size_t n = 0; n <= file.size(); ++n) {
    // Each prefix is copied into a vector of exactly its length, so a read past the end leaves the
    // allocation, where a memory checker can see it.
    bytes_t prefix(file.begin(), file.begin() + s64(n));
    find(prefix);
  }
}

TEST_F(Cr3Test, TrakOffsetBeyondTheFileIsLoggedAndSkipped) {
  bytes_t head = cat({ftyp_box(), moov_with_trak(0, 4)});
  // Both versions of the file have the same length, so the offset lies 100 bytes past the end.
  bytes_t file = cat({ftyp_box(), moov_with_trak(u32(head.size() + 100), 4)});
  EXPECT_FALSE(find(file));
  EXPECT_TRUE(log.contains("BMFF trak overflow", LOGLEVEL_Warning));
}

TEST_F(Cr3Test, SampleBoxesAfterAClosedTrakLeaveIt) {
  // The second pair of sample boxes follows the closed trak inside moov. If the parser still held
  // that trak as current, 7 and 5 would become 55 and 99.
  bytes_t trak = box("trak", box("stbl", cat({stsz(5), co64(1, {0, 7})})));
  ASSERT_TRUE(parse(cat({ftyp_box(), box("moov", cat({trak, stsz(99), co64(1, {0, 55})}))})));
  ASSERT_EQ(array_size(parser.traks), 1u);
  EXPECT_EQ(track(0).offset, 7u);
  EXPECT_EQ(track(0).size, 5u);
}

// Boxes -------------------------------------------------------------------------

bytes_t large_box(const char* type, u64 size, const bytes_t& payload) {
  // The size goes in unchecked, so a caller can state a false one. A true value would be 16 plus
  // the payload length.
  bytes_t b;
  put_u32(b, 1);
  b.insert(b.end(), type, type + 4);
  put_u64(b, size);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// As with large_box, the stated size need not be true; here a true one is 8 plus the payload
// length.
bytes_t sized_box(const char* type, u32 size, const bytes_t& payload) {
  bytes_t b;
  put_u32(b, size);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// A file laid out as a camera writes it, with `craw_child` and `cctp_child` where
// the raw track's sample entry and the metadata uuid's CCTP box hold their boxes.
bytes_t cr3_layout(const bytes_t& craw_child, const bytes_t& cctp_child, const bytes_t& moov_tail = {}) {
  // The sample entry has 82 bytes of fixed fields before its child boxes, so a reader must skip
  // them before it can see craw_child. CCTP below has 12 such bytes, and stsd has 8.
  bytes_t craw = box("CRAW", cat({bytes_t(82, 0), box("JPEG", bytes_t(4, 0)), craw_child}));
  bytes_t stsd = box("stsd", cat({bytes_t{0, 0, 0, 0, 0, 0, 0, 1}, craw}));
  bytes_t stbl = box("stbl", cat({stsd, box("stts", bytes_t(16, 0)), stsz(64), co64(1, {0, 900})}));
  bytes_t minf = box("minf", cat({box("vmhd", bytes_t(12, 0)), box("dinf", box("dref", bytes_t(8, 0))), stbl}));
  bytes_t trak = box("trak", cat({box("tkhd", bytes_t(84, 0)), box("mdia", cat({box("mdhd", bytes_t(24, 0)), minf}))}));
  bytes_t cctp = box("CCTP", cat({bytes_t(12, 0), box("CCDT", bytes_t(16, 0)), cctp_child}));
  bytes_t meta = uuid_box(UUID_CANON_CONTAINER, cat({box("CNCV", bytes_t(30, 'x')), cctp, box("CMT1", bytes_t(40, 0))}));
  bytes_t preview = encode_jpeg_pattern(8, 8);
  return cat({ftyp_box(), box("moov", cat({meta, trak, moov_tail})), preview_uuid_box(preview, u32(preview.size())),
              box("mdat", bytes_t(64, 0))});
}

TEST_F(Cr3Test, BoxTreesThatDoNotHoldTogetherAreRefused) {
  // The top bit alone is set, so the value turns negative when read as signed, and adding it to a
  // position can wrap round.
  const u64 huge = u64(1) << 63;
  bytes_t nested = box("free", {});
  for (int i = 0; i < 40; ++i) nested = box("moov", nested);
  bytes_t open_end;
  // Size 0, meaning "up to the end of the file", is accepted for the last top-level box. The table
  // below has the same size inside moov, where it is refused.
  put_u32(open_end, 0);
  open_end.insert(open_end.end(), {'m', 'd', 'a', 't', 1, 2, 3});
  struct case_t {
    const char* what;
    bytes_t file;
    bool holds;
  };
  const case_t cases[] = {
      {"a camera's layout", cr3_layout({}, {}), true},
      {"a last top-level box running to the end", cat({cr3_layout({}, {}), open_end}), true},
      {"a tail shorter than a box header", cat({cr3_layout({}, {}), bytes_t(7, 0)}), true},
      {"a top-level box of 2^63 bytes", cat({ftyp_box(), large_box("moov", huge, box("trak", {}))}), false},
      {"a 64-bit size of 0", cat({ftyp_box(), large_box("free", 0, {}), box("free", {})}), false},
      {"a size below the header", cat({ftyp_box(), sized_box("free", 4, {}), box("free", {})}), false},
      {"a box past the end of the file", cat({ftyp_box(), sized_box("free", 40, bytes_t(8, 0))}), false},
      {"a child past its parent", cr3_layout({}, {}, sized_box("trak", 64, bytes_t(8, 0))), false},
      {"a child running to the end", cr3_layout({}, {}, sized_box("trak", 0, bytes_t(8, 0))), false},
      {"a box of 2^63 bytes in the sample entry", cr3_layout(large_box("CMP1", huge, {}), {}), false},
      {"a box of 2^63 bytes in the CCTP box", cr3_layout({}, large_box("CCDT", huge, {})), false},
      {"a 2^63 box in the preview uuid", cat({ftyp_box(), uuid_box(UUID_CANON_PREVIEW,
                                                                   cat({bytes_t(8, 0), large_box("PRVW", huge, {})}))}),
       false},
      {"a stsd box too small for its fields",
       cat({ftyp_box(), box("moov", box("trak", box("mdia", box("minf", box("stbl", box("stsd", {0, 0, 0, 0}))))))}),
       false},
      {"nesting deeper than any reader goes", cat({ftyp_box(), nested}), false},
  };
  for (const case_t& c : cases) {
    buffer_t b = view(c.file);
    // The first check looks no further than the start of the file and says yes to the broken trees
    // too. The second one walks the boxes and decides.
    EXPECT_TRUE(bmff_looks_like(b)) << c.what;
    EXPECT_EQ(bmff_holds_together(b), c.holds) << c.what;
  }
  // The middle input is one byte short of a box header, so the type cannot be read in full.
  for (const bytes_t& other : {encode_jpeg_pattern(8, 8), bytes_t{0, 0, 0, 8, 'f', 't', 'y'}, bytes_t{}}) {
    buffer_t b = view(other);
    EXPECT_FALSE(bmff_looks_like(b));
    EXPECT_FALSE(bmff_holds_together(b));
  }
}

// LibRaw's own box reader walks for ever on a top-level box whose 64-bit size is 0;
// ours finds the preview, which comes before the broken box.
TEST_F(Cr3Test, RawDecoderNeverSeesABrokenBoxTree) {
  bytes_t preview = encode_jpeg_pattern(24, 16);
  for (u64 size : {u64(0), u64(1) << 63}) {
    log.clear();
    bytes_t file = cat({ftyp_box(), preview_uuid_box(preview, u32(preview.size())),
                        large_box("moov", size, box("trak", bytes_t(64, 0)))});
    // The work runs on its own thread so that a decode that never ends can be noticed. The codec
    // is initialised in there because a context belongs to its thread.
    auto run = std::async(std::launch::async, [&] {
      buffer_t b = view(file);
      imagecodec_t codec;
      imagecodec_init(codec);
      image_t image;
      image_init(image);
      codec_t decoded = CODEC_Unknown, header = CODEC_Unknown;
      imageinfo_t info;
      exifinfo_t exif;
      exifinfo_init(exif);
      // Decoding and header reading are both tried, as each could hand the file to LibRaw. Width
      // 24 shows that the answer came from the preview.
      bool ok = imagecodec_decode(codec, b, decoded, image) && image.info.width == 24 && decoded == CODEC_Raw &&
                imagecodec_read_info(codec, b, header, info, exif) && info.width == 24 && header == CODEC_Raw;
      image_free(image);
      exifinfo_free(exif);
      return ok;
    });
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      std::fprintf(stderr, "the decode of a broken box tree did not finish (box size %llu)\n",
                   static_cast<unsigned long long>(size));
      // Failing the test in the usual way would hang, because the destructor of a future from
      // std::async waits for its thread. _Exit ends the process without running destructors.
      std::_Exit(1);  // the spinning thread cannot be stopped
    }
    EXPECT_TRUE(run.get()) << size;
    // The right picture alone is not enough: this message shows that the tree was rejected for
    // both sizes.
    EXPECT_TRUE(log.contains("BMFF boxes do not hold together", LOGLEVEL_Warning)) << size;
  }
}

}  // namespace
}  // namespace zu::test
