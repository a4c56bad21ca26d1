// Level choice: the image thread's pyramid halves level 0 until no side is above
// 32 pixels, so the same rule tells here how many levels exist.
#include "gui/gpu/gpu_photo_level.h"

namespace zu {

gpuphotolevel_t gpuphoto_choose_level(u32 width, u32 height, u32 max_texture_size, bool swap_sides,
                                      f32 screen_width) {
  gpuphotolevel_t r = {width, height, 0, 0};
  u32 m = max_texture_size;
  if (m > 0 && (r.width > m || r.height > m)) {
    if (r.width >= r.height) {
      r.height = u32(f32(r.height) * (f32(m) / f32(r.width)));
      r.width = m;
    } else {
      r.width = u32(f32(r.width) * (f32(m) / f32(r.height)));
      r.height = m;
    }
  }
  u32 w = r.width, h = r.height;
  while (r.min_level < GPUPHOTO_NumLevels - 1) {
    w /= 2;
    h /= 2;
    if (w <= 32 && h <= 32) break;
    r.min_level++;
  }
  u32 size = swap_sides ? r.height : r.width;
  while (r.level < r.min_level && !(screen_width > f32(size >> (r.level + 1)))) r.level++;
  return r;
}

u32 gpuphoto_fallback_level(u32 loaded_bits, u32 level) {
  if (level >= GPUPHOTO_NumLevels) return 0;
  // Level 0 joins the sharper sweep: a shown photo keeps it loaded, so it is the
  // best picture there is while the wanted level travels.
  for (u32 n = level + 1; n-- > 0;)
    if (loaded_bits & (1u << n)) return n;
  for (u32 n = level + 1; n < GPUPHOTO_NumLevels; ++n)
    if (loaded_bits & (1u << n)) return n;
  return 0;
}

}  // namespace zu
