// The views' rules that need no frame: the cameras grid's shape.
#include <gtest/gtest.h>

#include "gui/scene/scene_cameras.h"

namespace zu::test {
namespace {

TEST(SceneCamerasGrid, TheShapeIsNearSquareAndHoldsEveryCamera) {
  const struct {
    u64 cameras;
    u32 columns, rows;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {9, 3, 3},
               {10, 4, 3}, {17, 5, 4}, {100, 10, 10}, {101, 11, 10}};
  for (const auto& c : cases) {
    const scenecamerasgrid_t g = scene_cameras_grid(c.cameras);
    EXPECT_EQ(g.columns, c.columns) << c.cameras;
    EXPECT_EQ(g.rows, c.rows) << c.cameras;
  }
}

}  // namespace
}  // namespace zu::test
