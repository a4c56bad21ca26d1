#pragma once
// The display tests' fixture: the windowed application object, and a GPU context
// of the test's own on the null back end, made the process's one context for the
// duration of the test.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_view.h"
#include "gui/scene/scene.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"
#include "zu/core/core_clock.h"
#include "gui_support.h"
#include "zu/image/image_codec.h"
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

// A colour JPEG as a camera streams it.
inline buffer_t jpeg_frame(u32 width, u32 height, u8 value) {
  image_t image;
  image_init(image);
  fill(image, width, height, PIXELFORMAT_RGB_888, value);
  imagecodec_t codec;
  imagecodec_init(codec);
  buffer_t out;
  buffer_init(out);
  EXPECT_TRUE(imagecodec_encode(codec, CODEC_JPEG, image, out));
  image_free(image);
  return out;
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

// A scene drawn in a 1000 x 500 view of the test's own on the overridden clock,
// fed the input the display window would feed it.
class SceneViewTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    clock_override_set(1000000, 5000000000ULL);
    gpuview_init(view);
    gpu_view_create(gpu, view, nullptr, 1000, 500);
    ini = string_cstr(view.ini_path.path);
    std::filesystem::remove(ini);  // left by another test's view: not a fresh display
    test = std::make_unique<testscene_t>();
    windowinput_init(input);
    input.width = 1000;
    input.height = 500;
    input.delta_time = 1.0f / 60.0f;
  }
  void TearDown() override {
    test.reset();
    gpu_view_destroy(gpu, view);
    gpuview_free(view);
    std::filesystem::remove(ini);
    appoptions_clear_scene_layouts(app_options());
    clock_override_clear();
    GpuTest::TearDown();
  }
  scene_t& scene() { return test->scene; }
  displayoptions_t& options() { return test->options.o; }
  virtual void frame() {
    // The live-view decoder has caught up, as it does between the display's frames.
    framedecoder_wait_idle(gpu.tracker.liveview);
    gfx_touch(gpuview_id(view));
    gpu_view_draw(gpu, view, &scene(), input, options());
    gfx_frame();
  }
  // Hover, press and release at a point: one click.
  void click(f32 x, f32 y) {
    input.mouse_x = s32(x);
    input.mouse_y = s32(y);
    frame();
    input.mouse_left = 1;
    frame();
    input.mouse_left = 0;
    frame();
  }

  gpuview_t view;
  std::string ini;
  std::unique_ptr<testscene_t> test;
  windowinput_t input;
};

}  // namespace zu::test
