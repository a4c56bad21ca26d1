// Where the main window's frame goes on its screen: the rule by table, without a
// window (the window's own path is in the main window's tests).
#include <string>

#include "gui/gui_screenfit.h"
#include "zu_test.h"

namespace zu::test {
namespace {

// Writes size, then corner, as in "800x600+566+100", so that a failed comparison prints both
// frames in readable form.
std::string text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

TEST(ScreenFitTest, AFrameOffItsScreenMovesTheLeastThatPutsItInside) {
  struct fitcase_t {
    const char* what;
    QRect frame, available, expected;
  };
  const QRect laptop(0, 0, 1366, 768);
  // 27 + 741 is 768, so this area ends at the same row as the laptop's and only the top differs.
  const QRect under_panel(0, 27, 1366, 741);  // a panel along the top
  const QRect second_screen(1366, 0, 1920, 1080);
  // Past the right edge: 900 + 800 is 1700, 334 more than 1366, so x becomes 566. On the second
  // screen the limits are 1366 + 1920 - 800 = 2486 and 1080 - 600 = 480. A frame of 900 rows
  // cannot fit in 768; lining up the bottoms would put its top at -132, so the top edge wins and y
  // is 0.
  const fitcase_t cases[] = {
      {"inside stays", QRect(100, 50, 800, 600), laptop, QRect(100, 50, 800, 600)},
      {"filling stays", laptop, laptop, laptop},
      {"closed 20 rows down comes up", QRect(0, 20, 1366, 768), laptop, laptop},
      {"one row past the bottom", QRect(0, 169, 800, 600), laptop, QRect(0, 168, 800, 600)},
      {"past the right edge comes left", QRect(900, 100, 800, 600), laptop, QRect(566, 100, 800, 600)},
      {"above and left comes in", QRect(-50, -10, 800, 600), laptop, QRect(0, 0, 800, 600)},
      {"over a top panel goes below it", QRect(10, 0, 800, 600), under_panel, QRect(10, 27, 800, 600)},
      {"taller than the free area starts at its top", QRect(10, 100, 800, 900), laptop, QRect(10, 0, 800, 900)},
      {"wider than the free area starts at its left", QRect(200, 10, 1500, 600), laptop, QRect(0, 10, 1500, 600)},
      {"on a second screen keeps to it", QRect(3000, 500, 800, 600), second_screen, QRect(2486, 480, 800, 600)},
      {"far off comes to the nearest corner", QRect(5000, 5000, 800, 600), laptop, QRect(566, 168, 800, 600)},
  };
  for (const fitcase_t& c : cases) {
    const QRect moved = frame_move_inside(c.frame, c.available);
    EXPECT_EQ(text(moved), text(c.expected)) << c.what;
  }
}

}  // namespace
}  // namespace zu::test
