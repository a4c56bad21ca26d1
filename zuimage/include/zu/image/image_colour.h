#pragma once
// colour_t: red, green, blue, alpha, each 0 to 1, and its packing into one pixel.
#include "zu/image/image_ag.h"

namespace zu {

struct colour_t {
  f32 red;
  f32 green;
  f32 blue;
  f32 alpha;
};

inline colour_t colour_make(f32 red, f32 green, f32 blue, f32 alpha) { return colour_t{red, green, blue, alpha}; }
inline void colour_set(colour_t& c, f32 red, f32 green, f32 blue, f32 alpha) { c = colour_t{red, green, blue, alpha}; }
inline void colour_init(colour_t& c) { c = colour_t{0, 0, 0, 0}; }
inline f32 colour_red(const colour_t& c) { return c.red; }
inline f32 colour_green(const colour_t& c) { return c.green; }
inline f32 colour_blue(const colour_t& c) { return c.blue; }
inline f32 colour_alpha(const colour_t& c) { return c.alpha; }

// The pixel's bytes in memory order, read as a little-endian word.
u32 colour_to_pixel(const colour_t& c, u32 format);

// The one grey formula of the image code; its weights add up to 7/8, so white is 223.
inline u8 pixel_grey(u32 r, u32 g, u32 b) { return u8((2 * r + 4 * g + b) >> 3); }

}  // namespace zu
