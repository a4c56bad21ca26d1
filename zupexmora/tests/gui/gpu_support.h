#pragma once
// The display tests' fixture: the application's identity and data folder, a Qt
// application object for windows, and a GPU context on the null back end made the
// process's one context for the duration of the test.
#include <QApplication>
#include <cstdlib>

#include "app_support.h"
#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gpu_context.h"

namespace zu::test {

inline void qt_app_ensure() {
  if (QCoreApplication::instance()) return;
  // The test list hands the tests only their first environment entry; windows need
  // the offscreen platform whichever way the program was started.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "zupexmora_gui_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class GpuTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qt_app_ensure();
    gpu_init(gpu);
    gpu.backend = GFXBACKEND_Null;
    gpu_set_global(&gpu);
  }
  void TearDown() override {
    while (gpu.ref_count > 0) gpu_stop(gpu);
    gpu.views = 0;
    gpu_free(gpu);
    gpu_set_global(nullptr);
    AppTest::TearDown();
  }
  gfxnullrecord_t& record() { return *gfx_null_record(); }

  gpu_t gpu{};
};

}  // namespace zu::test
