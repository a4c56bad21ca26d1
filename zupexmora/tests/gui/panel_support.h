#pragma once
// The dock panels' fixture: a started grid answered by the stand-in camera server
// (as the commands' tests have it), the windowed application object around it and
// its grid models, and icons that are their registry ids. The panels act through
// the application's own commands object, as in the program; anything that needs
// the core is made here, after the core is up, never as a fixture member.
#include "gridgui_support.h"
#include "gui/gui_actions.h"
#include "gui_support.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_registry.h"

namespace zu::test {

class GuiPanelTest : public GuiGridTest {
 protected:
  void SetUp() override {
    GuiGridTest::SetUp();
    qapp = gui_application_start(logic());
    modelicons_install([](int id) { return QVariant(id); });
  }
  void TearDown() override {
    modelicons_install(nullptr);
    gui_models_free();
    gui_application_end(qapp);
    qapp = nullptr;
    GuiGridTest::TearDown();
  }
  Actions& actions() { return *qapp->actions(); }

  GUIApplication* qapp = nullptr;
};

}  // namespace zu::test
