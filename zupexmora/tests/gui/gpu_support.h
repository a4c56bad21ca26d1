#pragma once
// The display tests' fixture: the windowed application object, and a GPU context
// of the test's own on the null back end, made the process's one context for the
// duration of the test.
#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gpu_context.h"
#include "gui_support.h"

namespace zu::test {

class GpuTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    gpu_init(gpu);
    gpu.backend = GFXBACKEND_Null;
    gpu_set_global(&gpu);
  }
  void TearDown() override {
    while (gpu.ref_count > 0) gpu_stop(gpu);
    gpu.views = 0;
    gpu_free(gpu);
    gpu_set_global(&app->gpu());
    GuiTest::TearDown();
  }
  gfxnullrecord_t& record() { return *gfx_null_record(); }

  gpu_t gpu{};
};

}  // namespace zu::test
