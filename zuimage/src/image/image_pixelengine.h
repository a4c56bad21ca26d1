#pragma once
// The per-thread pixel engine behind blitter_t: the OpenCV resizer and the CPU
// converter, neither of which keeps state between blits.
#include "zu/core/core_log.h"
#include "zu/image/image_blitter.h"
#include "zu/image/image_histogram.h"

namespace zu {

struct pixelengine_t {
  u64 num_blits;  // blits this thread ran, for the statistics
};

// Whole pixels a rectangle inside an image covers along one axis, as the blitters
// count them; 0 for a reversed or thinner-than-a-pixel rectangle. Counted signed:
// a negative width made unsigned would be four billion pixels.
inline u32 rect_pixels(f32 from, f32 to) {
  f32 n = to - from;
  return n >= 1.0f && n < 4294967296.0f ? u32(s64(n)) : 0;
}
inline u32 rect_pixels_x(const rect_t& r) { return rect_pixels(r.min.x, r.max.x); }
inline u32 rect_pixels_y(const rect_t& r) { return rect_pixels(r.min.y, r.max.y); }

// Both rectangles lie inside their images and cover at least one pixel each.
bool opencv_resize(const image_t& src, const rect_t& src_rect, image_t& dst, const rect_t& dst_rect,
                   filtermode_t filter);
bool cpu_convert(const image_t& src, const rect_t& src_rect, image_t& dst, const rect_t& dst_rect,
                 filtermode_t filter);
bool cpu_histogram(const image_t& image, histogram_t& histogram);

}  // namespace zu
