#pragma once
// The display tests' fixture: the windowed application object, and a GPU context
// of the test's own on the null back end, made the process's one context for the
// duration of the test.
#include <cstring>
#include <string>

#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_view.h"
#include "gui/scene/scene.h"
#include "gui_support.h"
#include "zu/image/image_resource.h"

namespace zu::test {

inline void fill(image_t& image, u32 width, u32 height, pixelformat_t format, u8 value) {
  ASSERT_TRUE(image_create(image, width, height, format, ORIENTATION_None));
  u32 stride = 0;
  u8* px = nullptr;
  ASSERT_TRUE(image_lock(image, nullptr, stride, px));
  std::memset(px, value, u64(stride) * height);
  image_unlock(image);
}

// A decoded image in the resource cache under a name, pinned as the image
// thread pins the levels it hands over.
inline u64 pinned(const std::string& name, u32 width, u32 height, pixelformat_t format = PIXELFORMAT_RGBA_8888) {
  imageresource_t h;
  typedresource_init(h);
  EXPECT_TRUE(typedresource_open(h, text_t(name)));
  imageholder_t* holder = nullptr;
  u64 value = 0;
  version_t version{};
  EXPECT_TRUE(imageresource_lock(h, holder, value, version));
  fill(holder->decoded.image, width, height, format, 0x40);
  EXPECT_TRUE(imageresource_unlock(h, holder, 1, version));
  const u64 id = typedresource_pin(h);
  imageresource_free(h);
  return id;
}

// One frame of a view that draws one texture (which the view then pins until its
// next frame).
// A display's options, freed with it.
struct testoptions_t {
  testoptions_t() { displayoptions_init(o); }
  ~testoptions_t() { displayoptions_free(o); }
  displayoptions_t o;
};

// A scene whose main window covers the whole display (no panels, no spacing), for
// tests that look at one view's frame.
struct testscene_t {
  testscene_t() {
    scene_init(scene);
    options.o.showFilmstripPanel = false;
    options.o.showToolPanels = false;
    options.o.photoSpacing = 0;
  }
  ~testscene_t() { scene_free(scene); }
  scene_t scene;
  testoptions_t options;
};

inline void draw_texture(gpu_t& gpu, gpuview_t& view, gputexture_t* t) {
  ImDrawList list(nullptr);
  list.VtxBuffer.resize(3, ImDrawVert{ImVec2(0, 0), ImVec2(0, 0), 0});
  for (int i = 0; i < 3; ++i) list.IdxBuffer.push_back(ImDrawIdx(i));
  ImDrawCmd cmd;
  cmd.ClipRect = ImVec4(0, 0, 64, 64);
  cmd.TextureId = t;
  cmd.ElemCount = 3;
  list.CmdBuffer.push_back(cmd);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  testoptions_t options;
  gpu_render_drawdata(gpu, view, options.o, &data);
}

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
