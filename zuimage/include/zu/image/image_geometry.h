#pragma once
// Points and rectangles in floating point; y grows downwards, so y0 is the top edge.
// As a pixel area a rectangle covers x0 <= x < x1 and y0 <= y < y1.
#include "zu/image/image_ag.h"

namespace zu {

struct vec2_t {
  f32 x;
  f32 y;
};

struct rect_t {
  vec2_t min;
  vec2_t max;
};

inline vec2_t vec2_make(f32 x, f32 y) { return vec2_t{x, y}; }
inline void vec2_set(vec2_t& v, f32 x, f32 y) { v = vec2_t{x, y}; }
inline f32 vec2_x(const vec2_t& v) { return v.x; }
inline f32 vec2_y(const vec2_t& v) { return v.y; }

void rect_init(rect_t& r);
rect_t rect_make(f32 x0, f32 y0, f32 x1, f32 y1);
void rect_set(rect_t& r, f32 x0, f32 y0, f32 x1, f32 y1);
void rect_set_size(rect_t& r, f32 width, f32 height);
void rect_copy(rect_t& dst, const rect_t& src);
// (x, y) is an anchor placed by the alignment bits: Left/Right pick the horizontal
// edge, Top/Bottom the vertical one; without either side bit the axis is centred.
void rect_set_aligned(rect_t& r, f32 x, f32 y, f32 width, f32 height, u32 flags);

inline f32 rect_x0(const rect_t& r) { return r.min.x; }
inline f32 rect_y0(const rect_t& r) { return r.min.y; }
inline f32 rect_x1(const rect_t& r) { return r.max.x; }
inline f32 rect_y1(const rect_t& r) { return r.max.y; }
inline f32 rect_width(const rect_t& r) { return r.max.x - r.min.x; }
inline f32 rect_height(const rect_t& r) { return r.max.y - r.min.y; }

bool rect_is_valid(const rect_t& r);
bool rect_not_empty(const rect_t& r);
// Edges included.
bool rect_contains(const rect_t& outer, const rect_t& inner);
bool rect_contains_point(const rect_t& r, const vec2_t& p);
bool rect_eq(const rect_t& a, const rect_t& b);

}  // namespace zu

#define zu_RECT_MAKE(x0, y0, x1, y1) ::zu::rect_make((x0), (y0), (x1), (y1))
