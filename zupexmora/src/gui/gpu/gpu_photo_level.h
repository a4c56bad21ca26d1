#pragma once
// Which pyramid level of a photo to show at a given on-screen width, and which
// loaded level stands in while it is on its way. Pure rules over plain numbers.
#include "zu/core/core_ag.h"

namespace zu {

constexpr u32 GPUPHOTO_NumLevels = 9;
constexpr u32 GPUPHOTO_HistogramBit = 0x200;

struct gpuphotolevel_t {
  u32 width, height;  // of level 0, after the device's size limit
  u32 min_level;      // the coarsest level the image thread makes
  u32 level;          // the level wanted for the on-screen width
};

// `swap_sides`: the orientation shows the photo's height across the screen.
gpuphotolevel_t gpuphoto_choose_level(u32 width, u32 height, u32 max_texture_size, bool swap_sides,
                                      f32 screen_width);
// The loaded level to draw for `level`: itself, then sharper ones, then coarser;
// level 0 (unloaded) when none is loaded.
u32 gpuphoto_fallback_level(u32 loaded_bits, u32 level);

}  // namespace zu
