// The Cameras window's grid shape.
#include "gui/scene/scene_cameras.h"

#include "zu/core/core_log.h"

namespace zu {

scenecamerasgrid_t scene_cameras_grid(u64 n) {
  if (n == 0) return scenecamerasgrid_t{0, 0};
  // Whole numbers only: a float square root can land just under a perfect square.
  u64 columns = 1;
  while (columns * columns < n) ++columns;
  const u64 rows = (n + columns - 1) / columns;
  zu_ASSERT_TEXT(columns * rows >= n, "num_cameras == 0 || (num_cols * num_rows >= num_cameras)");
  return scenecamerasgrid_t{u32(columns), u32(rows)};
}

}  // namespace zu
