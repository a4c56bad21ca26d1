#pragma once
// Whether the desktop's display can be opened, asked before any Qt application
// exists: Qt ends the process (an abort) when the display it is given does not
// open, as with an empty DISPLAY or one left by an ended `ssh -X` session. The
// headless application then runs offscreen; the window says so and ends.
namespace zu {

enum displaystatus_t {
  DISPLAYSTATUS_Absent,       // no display named
  DISPLAYSTATUS_Unreachable,  // DISPLAY names one that does not open
  DISPLAYSTATUS_Available,    // one opens, or a platform the user named is taken on trust
};

// The environment the answer depends on (null: the variable is not set).
struct displayenv_t {
  const char* platform;  // QT_QPA_PLATFORM
  const char* display;   // DISPLAY
  const char* wayland;   // WAYLAND_DISPLAY
};

using displayopens_fn = bool (*)(const char* name);

// Qt opens X displays when no platform is named, or when it is named "xcb";
// `opens` is asked only then, and only when DISPLAY is set.
displaystatus_t display_status(const displayenv_t& env, displayopens_fn opens);
// This process's environment, with X asked whether the display opens.
displaystatus_t display_status();
// Whether the X display of this name (as DISPLAY holds it) accepts a connection.
bool x11_display_opens(const char* name);

}  // namespace zu
