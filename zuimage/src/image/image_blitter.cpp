#include "image_pixelengine.h"

#include <cstring>

#include "zu/core/core_context.h"
#include "zu/core/core_memory.h"

namespace zu {
namespace {

void* pixelengine_alloc() {
  void* block = memory_alloc(sizeof(pixelengine_t), alignof(pixelengine_t), tag_make("pix"), 0);
  if (block) std::memset(block, 0, sizeof(pixelengine_t));
  return block;
}

void pixelengine_free(void* obj) { memory_free(obj); }

rect_t whole_image(const image_t& image) { return rect_make(0, 0, f32(image.info.width), f32(image.info.height)); }

// A given rectangle must lie inside its image; a missing one is the whole image.
bool resolve_rect(const image_t& image, const rect_t* given, rect_t& out) {
  out = whole_image(image);
  if (!given) return true;
  if (!rect_contains(out, *given)) return false;
  out = *given;
  return true;
}

}  // namespace

void blitter_init(blitter_t& blitter) {
  blitter.impl = static_cast<pixelengine_t*>(get_usertls(TLSSLOT_PixelEngine, pixelengine_alloc, pixelengine_free));
}

bool blitter_blit(blitter_t& blitter, const image_t& src, image_t& dst, filtermode_t filter, const rect_t* src_rect,
                  const rect_t* dst_rect) {
  rect_t sr, dr;
  if (!resolve_rect(src, src_rect, sr) || !resolve_rect(dst, dst_rect, dr)) return false;
  if (!zu_ASSERT_TEXT(blitter.impl != nullptr, "obj.impl != nullptr")) return false;
  // Nothing to read or write (reversed corners included): refused here, before a
  // resizer sees a zero or negative size.
  if (rect_pixels_x(sr) == 0 || rect_pixels_y(sr) == 0 || rect_pixels_x(dr) == 0 || rect_pixels_y(dr) == 0)
    return false;
  // Reading and writing the same pixels in one pass would read pixels already written.
  if (&src == &dst) return false;
  blitter.impl->num_blits++;
  if (opencv_resize(src, sr, dst, dr, filter)) return true;
  return cpu_convert(src, sr, dst, dr, FILTERMODE_Nearest);
}

bool image_resample(const image_t& src, image_t& dst, u32 width, u32 height, pixelformat_t format) {
  if (&src == &dst) return false;
  if (!image_create(dst, width, height, format, src.info.orientation)) return false;
  blitter_t blitter{};
  blitter_init(blitter);
  return blitter_blit(blitter, src, dst, FILTERMODE_Bilinear, nullptr, nullptr);
}

bool blitter_histogram(blitter_t& blitter, const image_t& image, histogram_t& histogram) {
  if (!zu_ASSERT_TEXT(blitter.impl != nullptr, "obj.impl != nullptr")) return false;
  return cpu_histogram(image, histogram);
}

}  // namespace zu
