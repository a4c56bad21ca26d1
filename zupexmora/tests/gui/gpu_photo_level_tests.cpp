// Level choice and the stand-in order while a level travels: tables of cases,
// no device needed.
#include <gtest/gtest.h>

#include "gui/gpu/gpu_photo_level.h"

namespace zu::test {
namespace {

struct levelcase_t {
  u32 width, height, max_size;
  bool swap;
  f32 screen;
  u32 level0_w, level0_h, min_level, level;
};

TEST(GpuPhotoLevel, ChoosesTheSmallestLevelAtLeastAsWideAsTheScreen) {
  const levelcase_t cases[] = {
      // 6000x4000 under a 4096 limit: 4096x2730, 64x42 is the last level with a side above 32.
      {6000, 4000, 4096, false, 600, 4096, 2730, 6, 2},
      {6000, 4000, 4096, false, 512, 4096, 2730, 6, 3},    // 512 is not greater than 512
      {6000, 4000, 4096, false, 513, 4096, 2730, 6, 2},
      {6000, 4000, 4096, false, 700, 4096, 2730, 6, 2},
      {6000, 4000, 4096, true, 700, 4096, 2730, 6, 1},     // Rotate90: 2730 is across the screen
      {6000, 4000, 4096, false, 3000, 4096, 2730, 6, 0},
      {6000, 4000, 4096, false, 1, 4096, 2730, 6, 6},      // never past the coarsest level
      {4000, 6000, 4096, false, 600, 2730, 4096, 6, 2},    // portrait: the height takes the limit
      {5000, 5000, 4096, false, 100, 4096, 4096, 6, 5},    // equal sides count as width larger
      {1000, 800, 4096, false, 100, 1000, 800, 4, 3},      // under the limit: unchanged
      {60, 40, 4096, false, 10, 60, 40, 0, 0},             // a single level
      {100000, 100000, 65536, false, 1, 65536, 65536, 8, 8},  // at most eight halvings
  };
  for (const levelcase_t& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " swap " << c.swap << " at " << c.screen);
    gpuphotolevel_t r = gpuphoto_choose_level(c.width, c.height, c.max_size, c.swap, c.screen);
    EXPECT_EQ(r.width, c.level0_w);
    EXPECT_EQ(r.height, c.level0_h);
    EXPECT_EQ(r.min_level, c.min_level);
    EXPECT_EQ(r.level, c.level);
  }
}

TEST(GpuPhotoLevel, StandInPrefersSharperLevelsThenCoarserThenLevelZero) {
  struct {
    u32 loaded, level, shown;
  } cases[] = {
      {0x021, 2, 0},  // levels 0 and 5 loaded: the sharper one
      {0x020, 2, 5},  // only 5
      {0x026, 2, 2},  // the level itself
      {0x00A, 2, 1},  // 1 before 3
      {0x108, 2, 3},  // 3 before 8
      {0x100, 0, 8},
      {0x000, 4, 0},  // nothing loaded: level 0, unloaded
      {0x200, 4, 0},  // the histogram is no level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.loaded << " level " << c.level);
    EXPECT_EQ(gpuphoto_fallback_level(c.loaded, c.level), c.shown);
  }
}

}  // namespace
}  // namespace zu::test
