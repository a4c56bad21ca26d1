#include "image_fixtures.h"
#include "zu/image/image_cr3.h"

namespace zu::test {
namespace {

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
  bool find(const bytes_t& file) {
    buffer_t b = view(file);
    return cr3_find_jpeg(parser, b, offset, length);
  }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    for (const cr3box_t* b = array_cbegin(parser.boxes); b != array_cend(parser.boxes); ++b)
      out.push_back(std::string(b->type) + ":" + std::to_string(b->depth));
    return out;
  }
  const cr3track_t& track(u64 i) { return *array_get(parser.traks, i); }

  cr3parser_t parser;
  u64 offset = 0;
  u64 length = 0;
};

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
  EXPECT_EQ(log.count("BMFF"), 0u);
}

TEST_F(Cr3Test, TrackBoxesGiveOffsetAndSize) {
  bytes_t jpeg = encode_jpeg_pattern(16, 8);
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
  EXPECT_EQ(track(0).offset, 0x100000002u);
  bytes_t narrow = box("moov", box("trak", co64(1, {0x1234})));
  ASSERT_TRUE(parse(cat({ftyp_box(), narrow})));
  EXPECT_EQ(track(0).offset, 0x1234u);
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
    bytes_t head = cat({ftyp_box(), moov_with_trak(0, 0), preview_uuid_box(preview, u32(preview.size()))});
    u32 at = u32(head.size() + 8);
    bytes_t file = cat({ftyp_box(), moov_with_trak(at, u32(data.size())),
                        preview_uuid_box(preview, u32(preview.size())), box("mdat", data)});
    ASSERT_TRUE(find(file));
    EXPECT_EQ(length, trak_is_jpeg ? trak_jpeg.size() : preview.size());
    EXPECT_EQ(array_size(parser.traks), 2u);
    EXPECT_EQ(bytes_t(file.begin() + s64(offset), file.begin() + s64(offset + length)),
              trak_is_jpeg ? trak_jpeg : preview);
  }
}

TEST_F(Cr3Test, PreviewRunningPastTheFileIsSkipped) {
  bytes_t preview = encode_jpeg_pattern(8, 8);
  bytes_t file = cat({ftyp_box(), preview_uuid_box(preview, u32(preview.size() + 1))});
  ASSERT_TRUE(parse(file));
  EXPECT_EQ(array_size(parser.traks), 1u);
  EXPECT_FALSE(find(file));
}

TEST_F(Cr3Test, TrakDataBeyondTheFileIsLoggedAndSkipped) {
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
  EXPECT_EQ(array_get(parser.boxes, 1)->size, 8 + tail.size());
}

TEST_F(Cr3Test, LargeSizeBeyondTheDataEndsTheWalk) {
  bytes_t big;
  put_u32(big, 1);
  big.insert(big.end(), {'f', 'r', 'e', 'e'});
  put_u64(big, 1u << 20);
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
  put_u32(moov, 16);
  moov.insert(moov.end(), {'m', 'o', 'o', 'v'});
  bytes_t file = cat({ftyp_box(), moov, child});
  ASSERT_TRUE(parse(file));
  ASSERT_GE(types().size(), 2u);
  EXPECT_EQ(types()[1], "moov:0");
  for (const std::string& t : types()) EXPECT_NE(t, "trak:1");
  EXPECT_TRUE(log.contains("BMFF box outside its parent", LOGLEVEL_Warning));
  EXPECT_EQ(array_size(parser.traks), 0u);
}

TEST_F(Cr3Test, NestingDepthIsBounded) {
  bytes_t nested = box("stbl", {});
  for (int i = 0; i < 40; ++i) nested = box("moov", nested);
  ASSERT_TRUE(parse(cat({ftyp_box(), nested})));
  EXPECT_EQ(array_size(parser.boxes), 1u + CR3_MAX_DEPTH + 1);
  EXPECT_TRUE(log.contains("BMFF box nesting too deep", LOGLEVEL_Warning));
}

TEST_F(Cr3Test, TruncatedFileKeepsTheBoxesBeforeTheCut) {
  bytes_t preview = encode_jpeg_pattern(8, 8);
  bytes_t file = cat({ftyp_box(), box("moov", box("free", {1, 2, 3})), preview_uuid_box(preview, u32(preview.size()))});
  bytes_t cut(file.begin(), file.end() - 10);
  ASSERT_TRUE(parse(cut));
  EXPECT_EQ(types(), (std::vector<std::string>{"ftyp:0", "moov:0", "free:1"}));
  EXPECT_FALSE(find(cut));
  // Every prefix of the file parses or fails without reading past its end.
  for (size_t n = 0; n <= file.size(); ++n) {
    bytes_t prefix(file.begin(), file.begin() + s64(n));
    find(prefix);
  }
}

}  // namespace
}  // namespace zu::test
