#pragma once
// The window tests' fixture: the application context with an empty data folder,
// the windowed application object (its tick replaced by the test's), and empty Qt
// settings. Everything runs offscreen.
#include <QSettings>

#include "app_support.h"
#include "gui/gpu/gfx_backend.h"
#include "gui/gui_application.h"

namespace zu::test {

class GuiTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    static const bool resources = (gui_resources_init(), true);
    (void)resources;
    applogic_setup_qt();
    static int argc = 1;
    static char name[] = "zupexmora_gui_tests";
    static char* argv[] = {name, nullptr};
    app = new GUIApplication(argc, argv, logic());
    // Window tests draw on the null back end: an offscreen run has no GL to start.
    app->gpu().backend = GFXBACKEND_Null;
    QSettings().clear();
  }
  void TearDown() override {
    delete app;
    app = nullptr;
    QSettings().clear();
    AppTest::TearDown();
  }

  GUIApplication* app = nullptr;
};

}  // namespace zu::test
