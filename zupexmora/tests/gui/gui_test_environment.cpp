// The window tests run on Qt's offscreen platform, whatever display the machine
// has; set before main, so before any application object exists.
#include <cstdlib>

namespace {
const bool g_offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}  // namespace

// Qt's platform plug-ins keep their screen objects to the end of the process (a
// new set for every application object); the program's own memory is checked by
// the core's leak report in every test.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5Core.so\nleak:libQt5Widgets.so\n";
}
