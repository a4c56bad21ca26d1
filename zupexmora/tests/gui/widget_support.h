#pragma once
// Widget tests over the grid fixture: a plain QApplication for their lifetime.
#include <QApplication>
#include <memory>

#include "gridgui_support.h"

namespace zu::test {

class GuiWidgetTest : public GuiGridTest {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zupexmora_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) qapp = std::make_unique<QApplication>(argc, argv);
    GuiGridTest::SetUp();
  }
  void TearDown() override {
    GuiGridTest::TearDown();
    qapp.reset();
  }
  std::unique_ptr<QApplication> qapp;
};

}  // namespace zu::test
