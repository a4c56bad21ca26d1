#pragma once
// The window tests' fixture: the application context with an empty data folder,
// the windowed application object (its tick replaced by the test's), and empty Qt
// settings. Everything runs offscreen.
#include <QSettings>

#include "app_support.h"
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

inline void gui_application_end(GUIApplication* app) {
  delete app;
  log_channel_detach();
}

class GuiTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app = gui_application_start(logic());
    // Window tests draw on the null back end: an offscreen run has no GL to start.
    app->gpu().backend = GFXBACKEND_Null;
    QSettings().clear();
  }
  void TearDown() override {
    gui_application_end(app);
    app = nullptr;
    QSettings().clear();
    AppTest::TearDown();
  }

  GUIApplication* app = nullptr;
};

}  // namespace zu::test
