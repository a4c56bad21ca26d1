/*
 * Makes, places and compares rectangles kept as a min and a max corner. Corners are stored as
 * given, so callers that may hold a reversed rectangle have to ask rect_is_valid.
 */
#include "zu/image/image_geometry.h"

#include "image_core_seams.h"

namespace zu {

void rect_init(rect_t& r) { r = rect_t{{0, 0}, {0, 0}}; }
rect_t rect_make(f32 x0, f32 y0, f32 x1, f32 y1) { return rect_t{{x0, y0}, {x1, y1}}; }
void rect_set(rect_t& r, f32 x0, f32 y0, f32 x1, f32 y1) { r = rect_make(x0, y0, x1, y1); }
void rect_set_size(rect_t& r, f32 width, f32 height) { r = rect_make(0, 0, width, height); }
void rect_copy(rect_t& dst, const rect_t& src) { dst = src; }

void rect_set_aligned(rect_t& r, f32 x, f32 y, f32 width, f32 height, u32 flags) {
  f32 left = x;
  // With both side flags set Left wins, and with neither the rectangle is centred: x 10 and width
  // 4 give left 8.
  if (!(flags & ALIGNMENT_Left)) left = (flags & ALIGNMENT_Right) ? x - width : x - width / 2;
  f32 top = y;
  if (!(flags & ALIGNMENT_Top)) top = (flags & ALIGNMENT_Bottom) ? y - height : y - height / 2;
  r = rect_make(left, top, left + width, top + height);
}

bool rect_is_valid(const rect_t& r) { return r.min.x <= r.max.x && r.min.y <= r.max.y; }
// Stricter than rect_is_valid, which accepts a rectangle of zero width or height.
bool rect_not_empty(const rect_t& r) { return r.min.x < r.max.x && r.min.y < r.max.y; }

bool rect_contains(const rect_t& outer, const rect_t& inner) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}

bool rect_contains_point(const rect_t& r, const vec2_t& p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

// The tolerance grows with the coordinates: about 0.0012 near 1000.
bool rect_eq(const rect_t& a, const rect_t& b) {
  return image_float_eq(a.min.x, b.min.x) && image_float_eq(a.max.y, b.max.y) &&
         image_float_eq(a.max.x, b.max.x) && image_float_eq(a.min.y, b.min.y);
}

}  // namespace zu
