#pragma once
// Test inputs built at test time: images, JPEG files from our own encoder, EXIF
// blocks written with libexif, small DNG files around a JPEG preview, and CR3 boxes.
#include <string>
#include <vector>

#include "zu/image/image_codec.h"
#include "zu_test.h"

namespace zu::test {

using bytes_t = std::vector<u8>;

// An image whose pixel (x, y) has bytes (x * 16 + c * 7 + y * 3) & 255 for byte c.
image_t make_pattern(u32 width, u32 height, pixelformat_t format);
// Every pixel the same bytes (the first bpp of `pixel`).
image_t make_filled(u32 width, u32 height, pixelformat_t format, std::vector<u8> pixel);
bytes_t encode_jpeg(const image_t& image);
bytes_t encode_jpeg_pattern(u32 width, u32 height);

struct exiftags_t {
  int orientation = 0;  // 0: no tag
  int ifd0_width = 0;
  double fnumber = 0;     // 0: no tag
  u32 exposure_num = 0;   // ExposureTime numerator/denominator; 0: no tag
  u32 exposure_den = 1;
  double focal_length = 0;
  int iso = 0;
  std::string date_time;  // empty: no tag
  bytes_t thumbnail;      // an embedded JPEG thumbnail, empty: none
};
// The APP1 payload ("Exif" header and TIFF data) as libexif saves it.
bytes_t make_exif_block(const exiftags_t& tags);
// The JPEG with an APP1 segment holding the block, right after its start marker.
bytes_t with_exif(const bytes_t& jpeg, const bytes_t& exif_block);

// A small DNG: a 64 x 48 CFA raw with `preview` as its JPEG preview in IFD0 and
// the TIFF orientation value on both IFDs.
bytes_t make_dng(const bytes_t& preview, int tiff_orientation);

// Big-endian box writers.
void put_u16(bytes_t& b, u16 v);
void put_u32(bytes_t& b, u32 v);
void put_u64(bytes_t& b, u64 v);
bytes_t box(const char* type, const bytes_t& payload);
bytes_t uuid_box(const u8 (&uuid)[16], const bytes_t& payload);
bytes_t cat(std::initializer_list<bytes_t> parts);
bytes_t ftyp_box();
// The preview uuid box with one PRVW box whose JPEG length field is `claimed`.
bytes_t preview_uuid_box(const bytes_t& jpeg, u32 claimed);
extern const u8 UUID_CANON_CONTAINER[16];
extern const u8 UUID_CANON_PREVIEW[16];

// Files: whole contents, and the modification time to the nanosecond.
void write_file(const std::string& path, const bytes_t& bytes);
bytes_t read_file(const std::string& path);
void set_mtime(const std::string& path, time_t seconds, long nanoseconds);

// A constant buffer over test bytes (valid while the bytes live).
buffer_t view(const bytes_t& b);

// Image test fixture: the core, plus images freed at tear-down.
class ImageTest : public CoreTest {
 protected:
  void TearDown() override;
  image_t& keep(image_t image);
  std::vector<image_t*> images_;
};

}  // namespace zu::test
