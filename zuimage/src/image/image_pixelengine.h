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

// Whole pixels a rectangle covers along each axis, as the blitters count them.
inline u32 rect_pixels_x(const rect_t& r) { return u32(r.max.x - r.min.x); }
inline u32 rect_pixels_y(const rect_t& r) { return u32(r.max.y - r.min.y); }

// Both rectangles lie inside their images and cover at least one pixel each.
bool opencv_resize(const image_t& src, const rect_t& src_rect, image_t& dst, const rect_t& dst_rect,
                   filtermode_t filter);
bool cpu_convert(const image_t& src, const rect_t& src_rect, image_t& dst, const rect_t& dst_rect,
                 filtermode_t filter);
bool cpu_histogram(const image_t& image, histogram_t& histogram);

}  // namespace zu
