#pragma once
// The dock panels' fixture: a started grid answered by the stand-in camera server
// (as the commands' tests have it), the windowed application object around it and
// its grid models, and icons that are their registry ids.
#include "gridgui_support.h"
#include "gui/gui_application.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_registry.h"

namespace zu::test {

class GuiPanelTest : public GuiGridTest {
 protected:
  void SetUp() override {
    GuiGridTest::SetUp();
    static const bool resources = (gui_resources_init(), true);
    (void)resources;
    applogic_setup_qt();
    static int argc = 1;
    static char name[] = "zupexmora_gui_tests";
    static char* argv[] = {name, nullptr};
    qapp = new GUIApplication(argc, argv, logic());
    modelicons_install([](int id) { return QVariant(id); });
  }
  void TearDown() override {
    modelicons_install(nullptr);
    gui_models_free();
    delete qapp;
    qapp = nullptr;
    GuiGridTest::TearDown();
  }

  GUIApplication* qapp = nullptr;
};

}  // namespace zu::test
