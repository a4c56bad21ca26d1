// Whether the display opens, asked of X directly, since Qt's own attempt aborts.
#include "app_display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace zu {

displaystatus_t display_status(const displayenv_t& env, displayopens_fn opens) {
  const bool named = env.platform && env.platform[0];
  if (named && std::strncmp(env.platform, "xcb", 3) != 0) return DISPLAYSTATUS_Available;
  if (env.display) return opens(env.display) ? DISPLAYSTATUS_Available : DISPLAYSTATUS_Unreachable;
  if (!named && env.wayland && env.wayland[0]) return DISPLAYSTATUS_Available;
  return DISPLAYSTATUS_Absent;
}

displaystatus_t display_status() {
  const displayenv_t env = {std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
  return display_status(env, x11_display_opens);
}

bool x11_display_opens(const char* name) {
  if (!name || !name[0]) return false;  // an empty DISPLAY names no display
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened;
}

}  // namespace zu
