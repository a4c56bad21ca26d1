// Whether a display opens, asked before Qt starts: which environments make the
// program ask X, and what the answer makes of them.
#include <string>
#include <vector>

#include "app_display.h"
#include "zu_test.h"

namespace zu::test {
namespace {

std::vector<std::string> g_asked;
bool only_zero_opens(const char* name) {
  g_asked.push_back(name);
  return std::string(name) == ":0";
}

TEST(DisplayStatusTest, XIsAskedOnlyWhereQtWouldOpenAnXDisplay) {
  struct displaycase_t {
    displayenv_t env;
    displaystatus_t status;
    bool asked;
  };
  const displaycase_t cases[] = {
      {{nullptr, nullptr, nullptr}, DISPLAYSTATUS_Absent, false},
      {{nullptr, "", nullptr}, DISPLAYSTATUS_Unreachable, true},
      {{nullptr, ":987", nullptr}, DISPLAYSTATUS_Unreachable, true},
      {{nullptr, ":0", nullptr}, DISPLAYSTATUS_Available, true},
      {{"", ":0", nullptr}, DISPLAYSTATUS_Available, true},
      {{"xcb", ":987", nullptr}, DISPLAYSTATUS_Unreachable, true},
      {{"xcb", nullptr, "wayland-0"}, DISPLAYSTATUS_Absent, false},
      {{"offscreen", ":987", nullptr}, DISPLAYSTATUS_Available, false},  // the user's platform, on trust
      {{"wayland", nullptr, nullptr}, DISPLAYSTATUS_Available, false},
      {{nullptr, nullptr, "wayland-0"}, DISPLAYSTATUS_Available, false},
      {{nullptr, nullptr, ""}, DISPLAYSTATUS_Absent, false},
      {{nullptr, ":987", "wayland-0"}, DISPLAYSTATUS_Unreachable, true},  // X is asked where DISPLAY is set
  };
  for (const displaycase_t& c : cases) {
    g_asked.clear();
    const std::string what = std::string(c.env.platform ? c.env.platform : "(unset)") + " " +
                             (c.env.display ? c.env.display : "(unset)") + " " +
                             (c.env.wayland ? c.env.wayland : "(unset)");
    EXPECT_EQ(display_status(c.env, only_zero_opens), c.status) << what;
    EXPECT_EQ(g_asked, c.asked ? std::vector<std::string>{c.env.display} : std::vector<std::string>{}) << what;
  }
  EXPECT_FALSE(x11_display_opens(""));
  EXPECT_FALSE(x11_display_opens(":987"));
}

}  // namespace
}  // namespace zu::test
