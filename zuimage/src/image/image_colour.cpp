/*
 * Packs a floating-point colour into one 32-bit pixel value: each component is cut down to a byte,
 * then the format decides which bits it takes.
 */
#include "zu/image/image_colour.h"

namespace zu {
namespace {
// Component times 255, truncated; out-of-range components are held to 0..255.
u32 component_byte(f32 v) {
  f32 x = v * 255.0f;
  // Written as a negated test so that NaN also gives 0 instead of reaching the integer cast.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return u32(x);
}
}  // namespace

u32 colour_to_pixel(const colour_t& c, u32 format) {
  u32 r = component_byte(c.red), g = component_byte(c.green), b = component_byte(c.blue);
  u32 a = component_byte(c.alpha);
  switch (format) {
    case PIXELFORMAT_RGB_888: return r | g << 8 | b << 16;
    case PIXELFORMAT_RGBA_8888: return r | g << 8 | b << 16 | a << 24;
    case PIXELFORMAT_ABGR_8888: return a | b << 8 | g << 16 | r << 24;
    case PIXELFORMAT_L_8: return pixel_grey(r, g, b);
    default: return 0;
  }
}

}  // namespace zu
