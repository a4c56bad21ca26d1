// The Filmstrip window's tile shape, drawn range, scroll target and location words.
#include "gui/scene/scene_filmstrip.h"

#include <algorithm>
#include <cmath>

namespace zu {

f32 scene_filmstrip_tile_width(f32 h, u64 num_portrait, u64 num_landscape) {
  if (num_portrait == 0) return h * 1.5f;
  if (num_landscape > 0) return h;
  return h * 2.0f / 3.0f;
}

scenestriprange_t scene_filmstrip_range(f32 scroll_x, f32 avail_width, f32 pitch, u64 n) {
  // A strip with no height has tiles of no width: nothing to draw, and no division by it.
  if (!(pitch > 0.0f)) return scenestriprange_t{0, 0};
  const f64 first_f = std::floor(std::max(0.0, f64(scroll_x) / f64(pitch)));
  const u64 first = first_f >= f64(n) ? n : u64(first_f);
  const f64 count = std::floor(std::max(0.0, f64(avail_width) / f64(pitch) + 2.0));
  const u64 end = count >= f64(n - first) ? n : first + u64(count);
  return scenestriprange_t{first, end};
}

f32 scene_filmstrip_gap(u64 count, f32 tile_width, f32 spacing) {
  if (count == 0) return 0.0f;
  return f32(count - 1) * spacing + f32(count) * tile_width;
}

f32 scene_filmstrip_scroll_to(u64 row, f32 tile_width, f32 pitch, f32 avail_width, f32 max_scroll) {
  const f32 x = f32(row) * pitch + tile_width * 0.5f - avail_width * 0.5f;
  return std::clamp(x, 0.0f, std::max(0.0f, max_scroll));
}

const char* scene_filmstrip_location_word(photolocation_t location, bool stored_here) {
  if (location == PHOTOLOCATION_Camera) return "CARD";
  if (location == PHOTOLOCATION_LocalDisk && !stored_here) return "NETWORK";
  return "DISK";
}

}  // namespace zu
