#pragma once
// The window tests' fixture: the application context with an empty data folder,
// the windowed application object (its tick replaced by the test's), no tray
// unless the test gives one, and empty Qt settings. Everything runs offscreen.
#include <QSettings>

#include "app_support.h"
#include "app_tray.h"
#include "gui/gpu/gfx_backend.h"
#include "gui/gui_application.h"

namespace zu::test {

// The windowed application as the program's start-up leaves it for the window:
// resources registered, Qt set up, and this thread the log channel's reader, which
// the log panel drains on every tick (the logic's start-up attaches it).
inline GUIApplication* gui_application_start(applogic_t& logic) {
  static const bool resources = (gui_resources_init(), true);
  (void)resources;
  applogic_setup_qt();
  log_channel_attach();
  static int argc = 1;
  static char name[] = "zupexmora_gui_tests";
  static char* argv[] = {name, nullptr};
  return new GUIApplication(argc, argv, logic);
}

// The desktop's tray, as a test chooses it: every test runs one path whatever
// desktop it runs on.
inline bool tray_present() { return true; }
inline bool tray_absent() { return false; }

inline void gui_application_end(GUIApplication* app) {
  delete app;
  log_channel_detach();
}

class GuiTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    tray_set_available(tray_absent);
    app = gui_application_start(logic());
    // Window tests draw on the null back end: an offscreen run has no GL to start.
    app->gpu().backend = GFXBACKEND_Null;
    QSettings().clear();
  }
  void TearDown() override {
    gui_application_end(app);
    app = nullptr;
    tray_set_available(nullptr);
    QSettings().clear();
    AppTest::TearDown();
  }

  GUIApplication* app = nullptr;
};

}  // namespace zu::test
