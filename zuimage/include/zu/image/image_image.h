#pragma once
// image_t: packed pixel rows in a "pix" buffer plus the image info. Copies share the
// pixel block copy-on-write; a write through image_lock gives the writer its own block.
#include "zu/core/core_buffer.h"
#include "zu/core/core_log.h"
#include "zu/image/image_geometry.h"

namespace zu {

struct imageinfo_t {
  u32 width;
  u32 height;
  pixelformat_t format;
  orientation_t orientation;  // how the pixels must be turned to be shown upright
};

struct image_t {
  buffer_t buffer;
  imageinfo_t info;
};

// Upper bound on an image's pixel count (256 Mi pixels, 1 GiB as RGBA): above the
// full-size photos of current medium-format cameras (150 megapixels and more), and it
// keeps a crafted header from asking for unbounded memory. Callers that need less
// decode at a smaller scale (imagecodec_decode_scaled).
constexpr u64 IMAGE_MAX_PIXELS = u64(1) << 28;

u32 pixelformat_bpp(u32 format);

void imageinfo_init(imageinfo_t& info);
void imageinfo_clear(imageinfo_t& info);
void imageinfo_set(imageinfo_t& info, u32 width, u32 height, pixelformat_t format, orientation_t orientation);
void imageinfo_copy(imageinfo_t& dst, const imageinfo_t& src);
bool imageinfo_is_valid(const imageinfo_t& info);
bool imageinfo_differs(const imageinfo_t& a, const imageinfo_t& b);
inline u32 imageinfo_width(const imageinfo_t& info) { return info.width; }
inline u32 imageinfo_height(const imageinfo_t& info) { return info.height; }
inline pixelformat_t imageinfo_format(const imageinfo_t& info) { return info.format; }
inline orientation_t imageinfo_orientation(const imageinfo_t& info) { return info.orientation; }
// Bytes the pixels of this info take, in 64 bits; false (and 0) when the format is
// unknown or the pixel count is above IMAGE_MAX_PIXELS.
bool imageinfo_num_bytes(const imageinfo_t& info, u64& out);

void image_init(image_t& image);
void image_free(image_t& image);
void image_clear(image_t& image);
// Reserves the pixel bytes; the byte count stays 0 until the first image_unlock.
bool image_create(image_t& image, u32 width, u32 height, pixelformat_t format, orientation_t orientation);
// As image_create, for a writer that fills every pixel before the first unlock (a
// decoder, a whole-image resize): new pixels are not cleared and an old block is not
// copied; the image's own block is reused when it is big enough.
bool image_create_for_overwrite(image_t& image, u32 width, u32 height, pixelformat_t format,
                                orientation_t orientation);
bool image_lock(image_t& image, const rect_t* rect, u32& stride, u8*& out);
void image_unlock(image_t& image);
const u8* image_data(const image_t& image, const rect_t* rect);
u32 image_stride(const image_t& image);
u64 image_num_bytes(const image_t& image);
bool image_is_valid(const image_t& image);
void image_copy(image_t& dst, const image_t& src);
inline const imageinfo_t& image_info(const image_t& image) { return image.info; }
inline u32 image_width(const image_t& image) { return image.info.width; }
inline u32 image_height(const image_t& image) { return image.info.height; }
inline pixelformat_t image_format(const image_t& image) { return image.info.format; }
inline orientation_t image_orientation(const image_t& image) { return image.info.orientation; }
inline void image_set_orientation(image_t& image, orientation_t o) { image.info.orientation = o; }

}  // namespace zu
