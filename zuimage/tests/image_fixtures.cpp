/*
 * Builds the byte strings and images that the tests feed to the decoders and metadata readers.
 * Pixels are generated, encoded to JPEG and then wrapped as needed: in an APP1 segment with an
 * EXIF block from libexif, in a small TIFF-based DNG, or in nested size-and-type boxes. The inputs
 * travel between these steps as byte vectors, so the pieces can be combined freely. Byte order
 * differs by format: the EXIF blocks and the TIFF writer are little-endian, the put_ functions and
 * boxes big-endian. The ImageTest part at the end owns images that a test hands over and frees
 * them at tear-down.
 */
#include "image_fixtures.h"

#include <libexif/exif-data.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zu::test {

// A const at namespace scope is private to its source file by default. The extern declarations in
// the header are what let the tests link to these arrays.
const u8 UUID_CANON_CONTAINER[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                     0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
const u8 UUID_CANON_PREVIEW[16] = {0xea, 0xf4, 0xb2, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                   0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};

void write_file(const std::string& path, const bytes_t& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that can't be opened gives an empty vector, the same as an empty file.
bytes_t read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
  // The first element is the access time, the second the modification time; both get the same
  // value.
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The caller owns the returned image and frees it, or hands it to ImageTest::keep. The checks are
// EXPECT because ASSERT can't be used in a function that returns a value.
image_t make_pattern(u32 width, u32 height, pixelformat_t format) {
  image_t image;
  image_init(image);
  EXPECT_TRUE(image_create(image, width, height, format, ORIENTATION_None));
  u32 stride = 0;
  u8* p = nullptr;
  EXPECT_TRUE(image_lock(image, nullptr, stride, p));
  u32 bpp = pixelformat_bpp(format);
  // Rows are addressed through the stride that the lock reports, so padding at a row's end is
  // skipped. Pixel (2, 1) gets 2 * 16 + 1 * 7 + 1 * 3 = 42 in byte 1, and sums above 255 wrap.
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x)
      for (u32 c = 0; c < bpp; ++c) p[y * stride + x * bpp + c] = u8((x * 16 + c * 7 + y * 3) & 255);
  image_unlock(image);
  return image;
}

// `pixel` must hold at least bpp bytes, since that many are copied from it for each pixel.
image_t make_filled(u32 width, u32 height, pixelformat_t format, std::vector<u8> pixel) {
  image_t image;
  image_init(image);
  EXPECT_TRUE(image_create(image, width, height, format, ORIENTATION_None));
  u32 stride = 0;
  u8* p = nullptr;
  EXPECT_TRUE(image_lock(image, nullptr, stride, p));
  u32 bpp = pixelformat_bpp(format);
  for (u32 i = 0; i < width * height; ++i) std::memcpy(p + i * bpp, pixel.data(), bpp);
  image_unlock(image);
  return image;
}

bytes_t encode_jpeg(const image_t& image) {
  imagecodec_t codec{};
  imagecodec_init(codec);
  buffer_t out;
  buffer_init(out);
  EXPECT_TRUE(imagecodec_encode(codec, CODEC_JPEG, image, out));
  // Copied out before the buffer is freed, so the result doesn't depend on the codec's storage.
  bytes_t bytes(buffer_bytes(out), buffer_bytes(out) + buffer_num_bytes(out));
  buffer_free(out);
  return bytes;
}

bytes_t encode_jpeg_pattern(u32 width, u32 height) {
  image_t image = make_pattern(width, height, PIXELFORMAT_RGB_888);
  bytes_t bytes = encode_jpeg(image);
  image_free(image);
  return bytes;
}

namespace {

// The entry is added first because libexif initializes only an entry that has a parent. The
// content holds its own reference, so after the unref the returned pointer stays valid as long as
// `ed` lives.
ExifEntry* add_entry(ExifData* ed, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = exif_entry_new();
  exif_content_add_entry(ed->ifd[ifd], e);
  exif_entry_initialize(e, tag);
  exif_entry_unref(e);
  return e;
}

// Keeps one decimal: 5.6 becomes 56/10. The entry must already have eight bytes of data, as
// add_entry gives it for tags whose default format is rational.
void set_rational(ExifEntry* e, double value) {
  ExifRational r{u32(value * 10 + 0.5), 10};
  exif_set_rational(e->data, EXIF_BYTE_ORDER_INTEL, r);
}

// An entry with a LONG value whatever libexif's default format for the tag.
void add_long(ExifData* ed, ExifIfd ifd, ExifTag tag, u32 value) {
  ExifEntry* e = exif_entry_new();
  exif_content_add_entry(ed->ifd[ifd], e);
  e->tag = tag;
  e->format = EXIF_FORMAT_LONG;
  e->components = 1;
  e->size = 4;
  // Allocated with calloc because libexif releases the data together with the entry, using free by
  // default.
  e->data = static_cast<unsigned char*>(calloc(1, 4));
  exif_set_long(e->data, EXIF_BYTE_ORDER_INTEL, value);
  exif_entry_unref(e);
}

}  // namespace

bytes_t make_exif_block(const exiftags_t& s) {
  ExifData* ed = exif_data_new();
  // The helpers write their values in Intel order, so the header that libexif saves has to
  // announce the same order.
  exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
  if (s.orientation) exif_set_short(add_entry(ed, EXIF_IFD_0, EXIF_TAG_ORIENTATION)->data, EXIF_BYTE_ORDER_INTEL,
                                    u16(s.orientation));
  if (s.ifd0_width) add_long(ed, EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH, u32(s.ifd0_width));
  if (s.fnumber > 0) set_rational(add_entry(ed, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER), s.fnumber);
  // Written as given instead of through set_rational, which would round 1/250 = 0.004 down to
  // 0/10.
  if (s.exposure_num) {
    ExifRational r{s.exposure_num, s.exposure_den};
    exif_set_rational(add_entry(ed, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME)->data, EXIF_BYTE_ORDER_INTEL, r);
  }
  if (s.focal_length > 0) set_rational(add_entry(ed, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH), s.focal_length);
  if (s.iso) exif_set_short(add_entry(ed, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS)->data, EXIF_BYTE_ORDER_INTEL,
                            u16(s.iso));
  if (!s.date_time.empty()) {
    ExifEntry* e = add_entry(ed, EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    // Copies the terminating zero too, but no more than the entry holds. A full "YYYY:MM:DD
    // HH:MM:SS" text takes 20 bytes with it.
    std::memcpy(e->data, s.date_time.c_str(), std::min<size_t>(e->size, s.date_time.size() + 1));
  }
  if (!s.thumbnail.empty()) {
    // The block passes to `ed`, which frees it on the last unref, so it can't point into the
    // vector.
    ed->data = static_cast<unsigned char*>(malloc(s.thumbnail.size()));
    std::memcpy(ed->data, s.thumbnail.data(), s.thumbnail.size());
    ed->size = u32(s.thumbnail.size());
  }
  unsigned char* data = nullptr;
  unsigned int size = 0;
  exif_data_save_data(ed, &data, &size);
  bytes_t block(data, data + size);
  // The save call allocates this buffer for the caller; it is separate from `ed`.
  free(data);
  exif_data_unref(ed);
  return block;
}

bytes_t with_exif(const bytes_t& jpeg, const bytes_t& block) {
  // Written into storage of the final size: grown from a few bytes by insert, the
  // vector makes g++ 12 -O3 warn falsely (-Wstringop-overflow) inside the library.
  bytes_t out(jpeg.size() + 4 + block.size());
  // The segment length counts its own two bytes but not the FF E1 marker: a block of 100 bytes
  // gives 102, written 00 66. The field has 16 bits, so a block can have at most 65533 bytes.
  u16 length = u16(block.size() + 2);
  const u8 marker[4] = {0xFF, 0xE1, u8(length >> 8), u8(length)};
  // The first two bytes are the JPEG start marker, which must stay in front of the segment; `jpeg`
  // needs at least those two.
  auto at = std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
  at = std::copy(marker, marker + 4, at);
  at = std::copy(block.begin(), block.end(), at);
  std::copy(jpeg.begin() + 2, jpeg.end(), at);
  return out;
}

namespace {

// A little-endian TIFF writer: data blocks first, then the IFDs that point at them.
struct tiffwriter_t {
  // Byte-order mark, the number 42, and four bytes for the offset of the first IFD. That offset
  // stays 0 until make_dng fills it in at position 4.
  bytes_t d{'I', 'I', 42, 0, 0, 0, 0, 0};
  struct entry_t {
    u16 tag, type;
    u32 count;
    bytes_t data;
  };
  void set_u32(size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) d[at + i] = u8(v >> (8 * i));
  }
  // Returns the offset where the bytes begin and pads the end to an even length, since TIFF wants
  // offsets on word boundaries. Five bytes appended after the header return 8 and leave the size
  // at 14.
  u32 append(const bytes_t& b) {
    u32 at = u32(d.size());
    d.insert(d.end(), b.begin(), b.end());
    if (d.size() & 1) d.push_back(0);
    return at;
  }
  // Values longer than four bytes are appended before the table's own position is taken, so
  // nothing lands inside the table. Entries are written in the order given, and TIFF expects
  // ascending tags.
  u32 ifd(const std::vector<entry_t>& es) {
    std::vector<u32> values;
    for (const entry_t& e : es) {
      u32 v = 0;
      if (e.data.size() > 4)
        v = append(e.data);
      else
        std::memcpy(&v, e.data.data(), e.data.size());
      values.push_back(v);
    }
    u32 at = u32(d.size());
    // Two bytes of count, twelve per entry and four for the next-IFD link. The zero fill leaves
    // that link at 0, which ends the chain, and supplies the high bytes of the count and of each
    // type.
    d.resize(at + 2 + 12 * es.size() + 4, 0);
    d[at] = u8(es.size());
    for (size_t i = 0; i < es.size(); ++i) {
      size_t p = at + 2 + 12 * i;
      d[p] = u8(es[i].tag);
      d[p + 1] = u8(es[i].tag >> 8);
      d[p + 2] = u8(es[i].type);
      set_u32(p + 4, es[i].count);
      set_u32(p + 8, values[i]);
    }
    return at;
  }
};

// The count is the number of values, not bytes: {8, 8, 8} has count 3 and six bytes, so ifd()
// stores it outside the entry.
tiffwriter_t::entry_t tshort(u16 tag, std::vector<u16> v) {
  tiffwriter_t::entry_t e{tag, 3, u32(v.size()), {}};
  for (u16 x : v) e.data.insert(e.data.end(), {u8(x), u8(x >> 8)});
  return e;
}
tiffwriter_t::entry_t tlong(u16 tag, u32 v) { return {tag, 4, 1, {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}}; }
// A TIFF text counts its terminating zero, so "Canon" has count 6.
tiffwriter_t::entry_t tascii(u16 tag, const std::string& s) {
  tiffwriter_t::entry_t e{tag, 2, u32(s.size() + 1), bytes_t(s.begin(), s.end())};
  e.data.push_back(0);
  return e;
}
tiffwriter_t::entry_t tbytes(u16 tag, bytes_t v) { return {tag, 1, u32(v.size()), v}; }

}  // namespace

// Built from the inside out, because each IFD needs the offsets of what it points at: preview and
// raw data first, then the raw IFD, then IFD0, which links to it through tag 330.
bytes_t make_dng(const bytes_t& preview, int tiff_orientation) {
  constexpr u32 W = 64, H = 48;
  tiffwriter_t t;
  u32 preview_at = t.append(preview);
  bytes_t raw(W * H * 2, 0);
  // Samples are two little-endian bytes, so setting the odd ones makes each sample 0x0800 = 2048.
  for (size_t i = 1; i < raw.size(); i += 2) raw[i] = 0x08;
  u32 raw_at = t.append(raw);
  u16 o = u16(tiff_orientation);
  u32 raw_ifd = t.ifd({tlong(254, 0), tlong(256, W), tlong(257, H), tshort(258, {16}), tshort(259, {1}),
                       tshort(262, {32803}), tlong(273, raw_at), tshort(274, {o}), tshort(277, {1}),
                       tlong(278, H), tlong(279, u32(raw.size())), tshort(33421, {2, 2}),
                       tbytes(33422, {0, 1, 1, 2})});
  u32 ifd0 = t.ifd({tlong(254, 1), tlong(256, 64), tlong(257, 48), tshort(258, {8, 8, 8}), tshort(259, {7}),
                    tshort(262, {6}), tascii(271, "Canon"), tascii(272, "Test Body"), tlong(273, preview_at),
                    tshort(274, {o}), tshort(277, {3}), tlong(278, 48), tlong(279, u32(preview.size())),
                    tlong(330, raw_ifd), tbytes(50706, {1, 4, 0, 0}), tshort(50717, {4095})});
  // Makes the header point at IFD0, whose position is known only now.
  t.set_u32(4, ifd0);
  return t.d;
}

void put_u16(bytes_t& b, u16 v) { b.insert(b.end(), {u8(v >> 8), u8(v)}); }
void put_u32(bytes_t& b, u32 v) { b.insert(b.end(), {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)}); }
void put_u64(bytes_t& b, u64 v) {
  put_u32(b, u32(v >> 32));
  put_u32(b, u32(v));
}

namespace {

// A box header (size, type, and the uuid of a "uuid" box) before the payload, in
// storage of the final size (see with_exif).
bytes_t box_with_header(const char* type, const u8* uuid, const bytes_t& payload) {
  // Four bytes of size, four of type and, for a "uuid" box, sixteen more.
  size_t head = uuid ? 24 : 8;
  bytes_t b(head + payload.size());
  // The size field covers the header as well: the 16-byte payload of ftyp_box gives 24.
  u32 size = u32(b.size());
  const u8 size_bytes[4] = {u8(size >> 24), u8(size >> 16), u8(size >> 8), u8(size)};
  auto at = std::copy(size_bytes, size_bytes + 4, b.begin());
  at = std::copy(type, type + 4, at);
  if (uuid) at = std::copy(uuid, uuid + 16, at);
  std::copy(payload.begin(), payload.end(), at);
  return b;
}

}  // namespace

bytes_t box(const char* type, const bytes_t& payload) { return box_with_header(type, nullptr, payload); }

// Taking the array by reference lets the compiler reject a uuid that isn't exactly 16 bytes.
bytes_t uuid_box(const u8 (&uuid)[16], const bytes_t& payload) { return box_with_header("uuid", uuid, payload); }

bytes_t cat(std::initializer_list<bytes_t> parts) {
  bytes_t out;
  for (const bytes_t& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The payload is the major brand, a minor version of 1 and two compatible brands.
bytes_t ftyp_box() { return box("ftyp", {'c', 'r', 'x', ' ', 0, 0, 0, 1, 'c', 'r', 'x', ' ', 'i', 's', 'o', 'm'}); }

// `claimed` goes into the length field unchecked, so a test can make it disagree with the JPEG,
// while the box sizes follow the real bytes. The JPEG starts 16 bytes into the PRVW payload. For n
// JPEG bytes the PRVW box has n + 24 bytes and the whole uuid box n + 56.
bytes_t preview_uuid_box(const bytes_t& jpeg, u32 claimed) {
  bytes_t prvw;
  put_u32(prvw, 0);
  for (int i = 0; i < 4; ++i) put_u16(prvw, 0);
  put_u32(prvw, claimed);
  prvw.insert(prvw.end(), jpeg.begin(), jpeg.end());
  bytes_t payload;
  put_u32(payload, 0);
  put_u32(payload, 0);
  payload = cat({payload, box("PRVW", prvw)});
  return uuid_box(UUID_CANON_PREVIEW, payload);
}

// The buffer points into the vector's storage, so the vector must not grow while the buffer is in
// use.
buffer_t view(const bytes_t& b) {
  buffer_t buf;
  buffer_init_const(buf, b.data(), b.size());
  return buf;
}

// Frees each image's contents and then the heap object that keep() made, before the core itself
// goes down.
void ImageTest::TearDown() {
  for (image_t* image : images_) {
    image_free(*image);
    delete image;
  }
  images_.clear();
  CoreTest::TearDown();
}

// Takes over the image, so the caller must not free it as well. Each one gets its own heap object,
// which keeps returned references valid when the vector grows; they end at TearDown.
image_t& ImageTest::keep(image_t image) {
  images_.push_back(new image_t(image));
  return *images_.back();
}

}  // namespace zu::test
