/*
 * Describes images and manages their pixels, which lie in one buffer, rows packed without padding.
 * Creating an image reserves memory and records the info, but the pixels count as present only
 * after image_lock, writing and image_unlock, which sets the buffer's byte count. Readers go
 * through image_data, which checks that count against the info and gives null when the buffer
 * holds too little.
 */
#include "zu/image/image_image.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace zu {
namespace {

// Pixel bytes the info describes when the buffer really holds them, else 0.
u64 held_bytes(const image_t& image) {
  u64 n = 0;
  if (!imageinfo_is_valid(image.info) || !imageinfo_num_bytes(image.info, n)) return 0;
  // A buffer longer than the image needs is accepted, but only the image's own size is reported.
  return buffer_num_bytes(image.buffer) >= n ? n : 0;
}

bool rect_in_image(const imageinfo_t& info, const rect_t& r) {
  return rect_contains(rect_make(0, 0, f32(info.width), f32(info.height)), r);
}

// Byte offset of the rectangle's top-left pixel, with fractions cut off. In an RGB image 100
// pixels wide, min (10, 2) gives 10 x 3 + 2 x 3 x 100 = 630.
u64 rect_offset(const imageinfo_t& info, const rect_t& r) {
  u64 bpp = pixelformat_bpp(info.format);
  return u64(r.min.x) * bpp + u64(r.min.y) * bpp * info.width;
}

}  // namespace

u32 pixelformat_bpp(u32 format) {
  switch (format) {
    case PIXELFORMAT_RGB_888: return 3;
    case PIXELFORMAT_RGBA_8888: return 4;
    case PIXELFORMAT_ABGR_8888: return 4;
    case PIXELFORMAT_L_8: return 1;
    default: return 0;
  }
}

void imageinfo_init(imageinfo_t& info) { imageinfo_clear(info); }

void imageinfo_clear(imageinfo_t& info) {
  info = imageinfo_t{0, 0, PIXELFORMAT_Unknown, ORIENTATION_Unknown};
}

void imageinfo_set(imageinfo_t& info, u32 width, u32 height, pixelformat_t format, orientation_t orientation) {
  info = imageinfo_t{width, height, format, orientation};
}

void imageinfo_copy(imageinfo_t& dst, const imageinfo_t& src) { dst = src; }

bool imageinfo_is_valid(const imageinfo_t& info) {
  return info.width != 0 && info.height != 0 && u32(info.format) <= PIXELFORMAT_L_8;
}

bool imageinfo_differs(const imageinfo_t& a, const imageinfo_t& b) {
  return a.width != b.width || a.height != b.height || a.format != b.format || a.orientation != b.orientation;
}

bool imageinfo_num_bytes(const imageinfo_t& info, u64& out) {
  out = 0;
  // Widened before multiplying, since two 32-bit sides can overflow 32 bits. A zero side passes
  // the check below and yields 0 bytes with a true result, so callers test the count as well.
  u64 pixels = u64(info.width) * u64(info.height);
  u32 bpp = pixelformat_bpp(info.format);
  if (bpp == 0 || pixels > IMAGE_MAX_PIXELS) return false;
  out = pixels * bpp;
  return true;
}

void image_init(image_t& image) {
  buffer_init(image.buffer);
  buffer_set_tag(image.buffer, tag_make("pix"));
  imageinfo_init(image.info);
}

void image_free(image_t& image) {
  buffer_free(image.buffer);
  imageinfo_clear(image.info);
}

void image_clear(image_t& image) {
  buffer_clear(image.buffer);
  imageinfo_clear(image.info);
}

namespace {

// A new pixel block is written page by page; on Linux, huge pages make that a few
// dozen page faults for a photo instead of one per 4 KiB (most of a decode's time
// when the memory is new).
void advise_huge_pages(const void* block, u64 n) {
#if defined(__linux__)
  constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
  // Begin is rounded up and end down, so only whole 2 MiB pages inside the block are advised. A 6
  // MiB block at 3 MiB gives 4 to 8 MiB; a block without a whole page is skipped.
  uintptr_t begin = (uintptr_t(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  uintptr_t end = (uintptr_t(block) + n) & ~(HUGE_PAGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)n;
#endif
}

bool create_pixels(image_t& image, u32 width, u32 height, pixelformat_t format, orientation_t orientation,
                   bool clear_new) {
  imageinfo_t info{width, height, format, orientation};
  u64 n = 0;
  // Only a known format can be too large. An unknown one goes on with n at 0, so its info is
  // recorded and no memory is reserved.
  if (!imageinfo_num_bytes(info, n) && pixelformat_bpp(format) != 0) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Image, "image too large: %ux%u %s", width, height,
               string_cstr(pixelformat_name(format)));
    return false;
  }
  // A failed reservation leaves the image as it was; after a good one the old
  // pixels must not pass for the new image's before the first unlock.
  void* p = nullptr;
  // Remembered to tell a new block from a reused one, whose pages need no advice again.
  const void* old_block = image.buffer.mem;
  if (n != 0 && !(clear_new ? buffer_lock(image.buffer, n, p) : buffer_lock_discard(image.buffer, n, p)))
    return false;
  if (p && p != old_block && !clear_new) advise_huge_pages(p, n);
  buffer_clear(image.buffer);
  image.info = info;
  return true;
}

}  // namespace

bool image_create(image_t& image, u32 width, u32 height, pixelformat_t format, orientation_t orientation) {
  return create_pixels(image, width, height, format, orientation, true);
}

bool image_create_for_overwrite(image_t& image, u32 width, u32 height, pixelformat_t format,
                                orientation_t orientation) {
  return create_pixels(image, width, height, format, orientation, false);
}

bool image_lock(image_t& image, const rect_t* rect, u32& stride, u8*& out) {
  // Set before the checks, so the caller gets the stride even when the lock fails.
  stride = image_stride(image);
  out = nullptr;
  u64 n = 0;
  if (!imageinfo_is_valid(image.info) || !imageinfo_num_bytes(image.info, n)) return false;
  if (rect && !rect_in_image(image.info, *rect)) return false;
  void* p = nullptr;
  // The whole image is reserved even for a rectangle; only the returned pointer moves to the
  // rectangle's corner, and rows are still a full image stride apart.
  if (!buffer_lock(image.buffer, n, p)) return false;
  out = static_cast<u8*>(p) + (rect ? rect_offset(image.info, *rect) : 0);
  return true;
}

void image_unlock(image_t& image) {
  u64 n = 0;
  if (!imageinfo_num_bytes(image.info, n) || n == 0) return;
  // From here on held_bytes finds enough bytes, and image_data and image_is_valid accept the
  // image.
  buffer_set_num_bytes(image.buffer, n);
}

const u8* image_data(const image_t& image, const rect_t* rect) {
  if (held_bytes(image) == 0) return nullptr;
  if (rect && !rect_in_image(image.info, *rect)) return nullptr;
  return buffer_bytes(image.buffer) + (rect ? rect_offset(image.info, *rect) : 0);
}

u32 image_stride(const image_t& image) { return pixelformat_bpp(image.info.format) * image.info.width; }

u64 image_num_bytes(const image_t& image) { return buffer_num_bytes(image.buffer); }

bool image_is_valid(const image_t& image) { return held_bytes(image) != 0; }

void image_copy(image_t& dst, const image_t& src) {
  if (&dst == &src) return;
  // Takes a reference on the source's pixel block, so the cost does not depend on the image size.
  buffer_set(dst.buffer, src.buffer);
  dst.info = src.info;
}

}  // namespace zu
