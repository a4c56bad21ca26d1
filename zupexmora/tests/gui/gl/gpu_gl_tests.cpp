// The OpenGL back end under a virtual X server with Mesa's software renderer, read
// back exactly: the display shader's highlight and brightness formulas, scissors
// and alpha blending.
#include <QImage>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <memory>
#include <vector>

#include <QApplication>

#include "app_support.h"
#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gfx_qt.h"
#include "gui/gpu/gpu_view.h"
#include "gui/widget/window_bgfx.h"

namespace zu::test {
namespace {

struct rgb_t {
  int r, g, b;
  bool operator==(const rgb_t& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const rgb_t& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

std::unique_ptr<QWindow> gl_window(int width, int height) {
  auto w = std::make_unique<QWindow>();
  w->setSurfaceType(QSurface::OpenGLSurface);
  w->setFormat(gfx_surface_format());
  w->resize(width, height);
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  return w;
}

// Quads of whole pixels, each command's texture and clip given.
struct quads_t {
  ImDrawList list{nullptr};
  ImDrawData data;
  ImDrawList* lists[1] = {&list};

  void quad(f32 x0, f32 y0, f32 x1, f32 y1, void* texture, u32 abgr, ImVec4 clip) {
    const u16 base = u16(list.VtxBuffer.Size);
    list.VtxBuffer.push_back(ImDrawVert{ImVec2(x0, y0), ImVec2(0, 0), abgr});
    list.VtxBuffer.push_back(ImDrawVert{ImVec2(x1, y0), ImVec2(1, 0), abgr});
    list.VtxBuffer.push_back(ImDrawVert{ImVec2(x1, y1), ImVec2(1, 1), abgr});
    list.VtxBuffer.push_back(ImDrawVert{ImVec2(x0, y1), ImVec2(0, 1), abgr});
    for (u16 i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(ImDrawIdx(base + i));
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = texture;
    cmd.ElemCount = 6;
    list.CmdBuffer.push_back(cmd);
  }
  void command(gpudrawcommand_t c, uintptr_t argument) {
    ImDrawCmd cmd;
    cmd.UserCallback = reinterpret_cast<ImDrawCallback>(uintptr_t(c));
    cmd.UserCallbackData = reinterpret_cast<void*>(argument);
    list.CmdBuffer.push_back(cmd);
  }
  ImDrawData* get() {
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    return &data;
  }
};

// One application object for the whole program: the software renderer's driver
// stays loaded to the end, so its blocks are not reported as lost.
void qt_app_ensure() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "zupexmora_gui_gl_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // kept to the end of the process
}

class GpuGLTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qt_app_ensure();
    gpu_init(gpu);
    gpu.backend = GFXBACKEND_OpenGL;
    gpu_set_global(&gpu);
    window = gl_window(16, 8);
    gpuview_init(view);
    gpu_view_create(gpu, view, window.get(), 16, 8);
    ASSERT_TRUE(gpuview_is_valid(view)) << log.dump();
    gputexture_init(texture);
  }
  void TearDown() override {
    gfx_gl_capture(false);
    gpu_view_destroy(gpu, view);  // unpins the texture
    gputexture_free(texture);
    gpuview_free(view);
    window.reset();
    while (gpu.ref_count > 0) gpu_stop(gpu);
    gpu_free(gpu);
    AppTest::TearDown();
  }
  void set_texture(const std::vector<u8>& rgba, u32 width, u32 height) {
    image_t image;
    image_init(image);
    ASSERT_TRUE(image_create(image, width, height, PIXELFORMAT_RGBA_8888, ORIENTATION_None));
    u32 stride = 0;
    u8* px = nullptr;
    ASSERT_TRUE(image_lock(image, nullptr, stride, px));
    std::memcpy(px, rgba.data(), rgba.size());
    image_unlock(image);
    ASSERT_TRUE(gputexture_update(texture, image));
    image_free(image);
  }
  // Renders the draw data on the view cleared to the colour, and reads it back.
  const gfxcapture_t& render(quads_t& q, u32 clear_rgba, f32 pulse) {
    gfx_gl_capture(true);
    displayoptions_t display;
    displayoptions_init(display);
    display.pulse = pulse;
    gfx_set_view_rect(0, 0, 0, 16, 8);
    gfx_set_view_clear(0, GFXCLEAR_Colour, clear_rgba, 1.0f, 0);
    gfx_touch(0);
    gpu_render_drawdata(gpu, view, display, q.get());
    displayoptions_free(display);
    gfx_frame();
    EXPECT_EQ(gfx_gl_captures().size(), 1u);
    return gfx_gl_captures().back();
  }
  static rgb_t at(const gfxcapture_t& c, int x, int y) {
    const u8* p = c.rgba.data() + (size_t(y) * c.width + x) * 4;
    return rgb_t{p[0], p[1], p[2]};
  }

  gpu_t gpu{};
  std::unique_ptr<QWindow> window;
  gpuview_t view;
  gputexture_t texture;
};

TEST_F(GpuGLTest, TheShaderTurnsClippedTexelsByThePulseAndScalesByTheBrightness) {
  // White, grey 128, black, and a texel with one channel clipped at each end.
  set_texture({255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255, 250, 128, 5, 255}, 4, 1);
  const ImVec4 all(0, 0, 16, 8);
  quads_t q;
  q.quad(0, 0, 4, 1, &texture, 0xFFFFFFFF, all);  // as it is
  q.command(GPUDRAWCOMMAND_Highlights, 1);
  q.quad(0, 1, 4, 2, &texture, 0xFFFFFFFF, all);  // highlights at pulse 1
  q.command(GPUDRAWCOMMAND_Highlights, 0);
  q.command(GPUDRAWCOMMAND_Brightness, 128);
  q.quad(0, 2, 4, 3, &texture, 0xFFFFFFFF, all);  // brightness 128
  q.command(GPUDRAWCOMMAND_Brightness, 255);
  q.quad(0, 3, 4, 4, &texture, 0xFFFFFFFF, all);  // as it is again, after the full program
  const gfxcapture_t& c = render(q, 0x000000FF, 1.0f);
  const rgb_t expected[4][4] = {
      {{255, 255, 255}, {128, 128, 128}, {0, 0, 0}, {250, 128, 5}},
      {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {5, 127, 250}},
      {{128, 128, 128}, {64, 64, 64}, {0, 0, 0}, {125, 64, 3}},
      {{255, 255, 255}, {128, 128, 128}, {0, 0, 0}, {250, 128, 5}},
  };
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(c, x, row), expected[row][x]) << "row " << row << " texel " << x;
  EXPECT_EQ(at(c, 5, 0), (rgb_t{0, 0, 0}));  // outside the quads: the clear colour

  // With the pulse at 0 highlights change nothing.
  quads_t still;
  still.command(GPUDRAWCOMMAND_Highlights, 1);
  still.quad(0, 0, 4, 1, &texture, 0xFFFFFFFF, all);
  const gfxcapture_t& s = render(still, 0x000000FF, 0.0f);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(at(s, x, 0), expected[0][x]) << "texel " << x;
}

TEST_F(GpuGLTest, DrawsStayInsideTheirScissorAndBlendByTheirAlpha) {
  set_texture({255, 255, 255, 255}, 1, 1);
  quads_t q;
  // Red at alpha 128 over the whole view, clipped to 2..6 x 2..5.
  q.quad(0, 0, 16, 8, &texture, 0x800000FF, ImVec4(2, 2, 6, 5));
  const gfxcapture_t& c = render(q, 0x0000FFFF, 0.0f);
  const rgb_t blue{0, 0, 255}, mixed{128, 0, 127};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
      EXPECT_EQ(at(c, x, y), inside ? mixed : blue) << x << ", " << y;
    }
  }
}

// An opaque picture drawn without blending (and under a white tint as a plain
// copy) shows the same pixels as drawn blended; a faded one still blends.
TEST_F(GpuGLTest, AnOpaquePictureShowsTheSamePixelsAsWhenBlended) {
  set_texture({255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255, 250, 128, 5, 255}, 4, 1);
  const ImVec4 all(0, 0, 16, 8);
  const auto pictures = [&](quads_t& q) {
    q.quad(0, 0, 4, 1, &texture, 0xFFFFFFFF, all);  // as it is
    q.quad(0, 1, 4, 2, &texture, 0xFF4080C0, all);  // tinted
    q.command(GPUDRAWCOMMAND_Brightness, 128);
    q.quad(0, 2, 4, 3, &texture, 0xFFFFFFFF, all);  // darkened
    q.command(GPUDRAWCOMMAND_Brightness, 255);
    q.quad(0, 3, 4, 4, &texture, 0x80FFFFFF, all);  // faded over the clear colour
    q.quad(0, 4, 8, 8, &texture, 0xFFFFFFFF, all);  // magnified
  };
  quads_t blended;
  pictures(blended);
  const std::vector<u8> expected = render(blended, 0x0000FFFF, 0.0f).rgba;
  texture.opaque = true;
  quads_t opaque;
  pictures(opaque);
  const gfxcapture_t& c = render(opaque, 0x0000FFFF, 0.0f);
  EXPECT_EQ(c.rgba, expected);
  EXPECT_EQ(at(c, 3, 0), (rgb_t{250, 128, 5}));
  EXPECT_EQ(at(c, 0, 3), (rgb_t{128, 128, 255}));  // white at alpha 128 over blue
}

TEST_F(GpuGLTest, TwoDisplayWindowsAreEachDrawnWhenTheyChangeAndOutliveTheFirst) {
  // The fixture's view holds the device; the two windows get frame buffers.
  auto a = std::make_unique<BGFXWindow>();
  auto b = std::make_unique<BGFXWindow>();
  // Options without a scene: each frame is its clear colour.
  displayoptions_t green, red;
  displayoptions_init(green);
  displayoptions_init(red);
  green.backgroundColour = colour_t{0, 1, 0, 1};
  red.backgroundColour = colour_t{1, 0, 0, 1};
  a->setDisplayOptions(&green);
  b->setDisplayOptions(&red);
  for (BGFXWindow* w : {a.get(), b.get()}) {
    w->resize(24, 12);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  QCoreApplication::processEvents();
  gfx_gl_capture(true);
  a->drawFrame();
  b->drawFrame();
  EXPECT_TRUE(gfx_gl_captures().empty()) << "nothing changed since each window drew on its exposure";
  // Each tick changes what both windows show, so each draws its own frame.
  const float shade[2] = {0.6f, 0.8f};
  const u8 level[2] = {153, 204};
  for (int tick = 0; tick < 2; ++tick) {
    green.backgroundColour = colour_t{0, shade[tick], 0, 1};
    red.backgroundColour = colour_t{shade[tick], 0, 0, 1};
    a->drawFrame();
    b->drawFrame();
  }
  const std::vector<gfxcapture_t>& c = gfx_gl_captures();
  ASSERT_EQ(c.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const bool first = i % 2 == 0;
    const u8 v = level[i / 2];
    EXPECT_EQ(c[i].window, first ? static_cast<void*>(a.get()) : static_cast<void*>(b.get()));
    EXPECT_EQ(c[i].width, 24);
    EXPECT_EQ(at(c[i], 23, 11), first ? (rgb_t{0, v, 0}) : (rgb_t{v, 0, 0})) << i;
  }
  QImage(c[1].rgba.data(), 24, 12, QImage::Format_RGBA8888).save(QString(ZU_BUILD_DIR) + "/display_window_red.png");

  a.reset();
  gfx_gl_capture(true);
  red.backgroundColour = colour_t{1, 0, 0, 1};
  b->drawFrame();
  ASSERT_EQ(gfx_gl_captures().size(), 1u);
  EXPECT_EQ(at(gfx_gl_captures()[0], 0, 0), (rgb_t{255, 0, 0}));
  b.reset();
  displayoptions_free(green);
  displayoptions_free(red);
}

}  // namespace
}  // namespace zu::test
