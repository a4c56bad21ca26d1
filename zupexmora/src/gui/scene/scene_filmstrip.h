#pragma once
// The Filmstrip window's rules: the thumbnail shape from the list's portrait and
// landscape counts, which tiles of the scrolled strip are drawn (the rest stand
// as empty space, so no texture is asked for off screen), where the strip scrolls
// to show a photo, and the word a thumbnail shows until its texture arrives.
#include "zu/camera/camera_ag.h"

namespace zu {

// 3:2 with no portrait photo, square with both kinds, 2:3 with only portrait ones.
f32 scene_filmstrip_tile_width(f32 height, u64 num_portrait, u64 num_landscape);

struct scenestriprange_t {
  u64 first, end;  // tiles first .. end - 1 are drawn
};
scenestriprange_t scene_filmstrip_range(f32 scroll_x, f32 avail_width, f32 pitch, u64 num_tiles);
// The width of the empty space standing for `count` tiles beside the drawn ones.
f32 scene_filmstrip_gap(u64 count, f32 tile_width, f32 spacing);
// The scroll that centres tile `row`, within 0 .. max_scroll.
f32 scene_filmstrip_scroll_to(u64 row, f32 tile_width, f32 pitch, f32 avail_width, f32 max_scroll);

// "CARD", "NETWORK" or "DISK".
const char* scene_filmstrip_location_word(photolocation_t location, bool stored_here);

}  // namespace zu
