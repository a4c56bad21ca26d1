// The window's tests draw offscreen unless a platform is named: set before any test
// makes its QApplication.
#include <cstdlib>

namespace {
const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
}
