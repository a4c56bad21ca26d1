// GPU context and views on the null back end: start and stop by reference, view
// ids and frame buffers, fonts, and what the ImGui renderer submits.
#include <imgui.h>

#include <QCursor>
#include <QWindow>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "gpu_support.h"
#include "gui/gpu/gpu_view.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_record.h"

namespace zu::test {
namespace {

// Drives the GPU context and its views on a graphics back end that records calls and frames, so
// the checks read that record, the context's own state and the log. Views come from make_view,
// which takes a reference on the shared context, and the device runs until the last reference is
// given back. The render tests add one ready view, pass it hand-built draw lists and read back the
// newest recorded frame. TearDown destroys the views a test left behind before the base fixture
// cleans up, since they need the context to still be there.
class GpuViewTest : public GpuTest {
 protected:
  void TearDown() override {
    for (auto& v : views) {
      // Tests may already have destroyed a view. One that never got an id has view_id -1, so its
      // ImGui context is checked as well.
      if (v->view_id >= 0 || v->imgui_ctx) gpu_view_destroy(gpu, *v);
      gpuview_free(*v);
    }
    views.clear();
    GpuTest::TearDown();
  }
  gpuview_t& make_view(void* window = nullptr) {
    // Each view has its own allocation, so a reference returned earlier stays good when the vector
    // grows: tests keep using the first view after making a second.
    views.push_back(std::make_unique<gpuview_t>());
    gpuview_init(*views.back());
    gpu_view_create(gpu, *views.back(), window, 640, 480);
    return *views.back();
  }
  void destroy_view(gpuview_t& v) { gpu_view_destroy(gpu, v); }

  std::vector<std::unique_ptr<gpuview_t>> views;
};

TEST_F(GpuViewTest, TheFirstViewIsPrimaryAndLaterOnesGetFrameBuffersOnTheLowestFreeId) {
  // Only the addresses matter: they stand in for window handles, so the recorded frame buffer call
  // can be matched to &w2.
  int w1 = 0, w2 = 0, w3 = 0;
  gpuview_t& first = make_view(&w1);
  EXPECT_TRUE(first.primary);
  EXPECT_EQ(first.view_id, 0);
  EXPECT_FALSE(gfx_is_valid(first.framebuffer));
  EXPECT_TRUE(gpuview_is_valid(first));
  gpuview_t& second = make_view(&w2);
  EXPECT_FALSE(second.primary);
  EXPECT_EQ(second.view_id, 1);
  ASSERT_TRUE(gfx_is_valid(second.framebuffer));
  EXPECT_EQ(record().calls.back().kind, gfxnullcall_t::CreateFramebuffer);
  EXPECT_EQ(record().calls.back().window, &w2);
  EXPECT_EQ(gpu.ref_count, 2);
  // One bit per view id in use: ids 0 and 1 give binary 11, which is 3.
  EXPECT_EQ(gpu.views, 3u);

  destroy_view(first);
  EXPECT_EQ(gpu.ref_count, 1);
  EXPECT_TRUE(gfx_is_running());
  // Must come before the third view is made. That view takes the freed id 0 while the second keeps
  // the device running, so it is not primary and trips the assertion checked below; creation still
  // goes on and gives it a frame buffer.
  allow_asserts();
  gpuview_t& third = make_view(&w3);
  EXPECT_EQ(third.view_id, 0);
  EXPECT_FALSE(third.primary);
  EXPECT_TRUE(gfx_is_valid(third.framebuffer));
  EXPECT_NE(last_assert().find("ASSERT: view.primary || view.view_id != 0"), std::string::npos);

  destroy_view(second);
  destroy_view(third);
  EXPECT_EQ(gpu.ref_count, 0);
  EXPECT_EQ(gpu.views, 0u);
  EXPECT_FALSE(gfx_is_running());
}

TEST_F(GpuViewTest, ThirtyTwoViewsAtMostAndAViewWithoutIdStillHoldsItsReference) {
  int window = 0;
  // The id mask has 32 bits, so views 0 to 31 fill it and the last one finds no id. It counts in
  // ref_count all the same and has to be destroyed like the others, or the device would keep
  // running.
  for (int i = 0; i < 33; ++i) make_view(&window);
  EXPECT_EQ(gpu.views, 0xFFFFFFFFu);
  EXPECT_EQ(views[31]->view_id, 31);
  EXPECT_EQ(views[32]->view_id, -1);
  EXPECT_FALSE(gpuview_is_valid(*views[32]));
  EXPECT_EQ(gpu.ref_count, 33);
  for (auto& v : views) destroy_view(*v);
  EXPECT_EQ(gpu.ref_count, 0);
  EXPECT_FALSE(gfx_is_running());
}

TEST_F(GpuViewTest, ARendererThatFailsToStartIsReportedAndNoViewDraws) {
  allow_asserts();
  // Arms a single failure. The second view is still invalid, because it only adds a reference to
  // the failed start and does not try again; a new start needs the count to fall to 0 first.
  gfx_fail_next_init();
  gpuview_t& first = make_view();
  gpuview_t& second = make_view();
  EXPECT_FALSE(gpuview_is_valid(first));
  EXPECT_FALSE(gpuview_is_valid(second));
  EXPECT_TRUE(log.contains("Renderer failed to start", LOGLEVEL_Error));
  // The fallback when the renderer has no capabilities to report; a running null back end gives
  // 16384.
  EXPECT_EQ(gpu_max_texture_size(gpu), 4096u);
  EXPECT_NE(last_assert().find("caps != nullptr"), std::string::npos);
  destroy_view(first);
  destroy_view(second);
  EXPECT_EQ(gpu.ref_count, 0);
  // A later start runs the whole start again.
  gpuview_t& again = make_view();
  EXPECT_TRUE(again.primary && gpuview_is_valid(again));
}

TEST_F(GpuViewTest, StartLogsTheRendererAndPublishesItsMaximumTextureSize) {
  make_view();
  EXPECT_TRUE(log.contains("Renderer: Null (multiwindow: true)", LOGLEVEL_Info));
  stringrecord_t setting;
  stringrecord_init(setting);
  ASSERT_TRUE(stringrecord_open_default(setting, ZU_STR("zuimage.max_texture_size"), ZU_STR("")));
  EXPECT_EQ(string_to_std(stringrecord_get(setting)), "16384");
  stringrecord_free(setting);
  EXPECT_EQ(gpu_max_texture_size(gpu), 16384u);
}

TEST_F(GpuViewTest, AFatalRendererErrorIsLoggedAndStopsRendering) {
  gpuview_t& v = make_view();
  // The code 3 is logged as eight hexadecimal digits, 00000003.
  gfx_report_fatal("device.cpp", 12, 3, "device lost");
  EXPECT_TRUE(log.contains("device.cpp:12: BGFX 00000003: device lost", LOGLEVEL_Error));
  // Touching the view gives the next frame something to submit, so an unchanged frame count shows
  // that rendering has stopped.
  gfx_touch(gpuview_id(v));
  const size_t before = record().frames.size();
  gfx_frame();
  EXPECT_EQ(record().frames.size(), before);
}

TEST_F(GpuViewTest, FifteenFontsFromTheFolderOnlyOnceAcrossRestarts) {
  // Set before the first view is made, because the context loads its fonts when it starts.
  string_set_cstr(gpu.font_folder, DISPLAY_FONT_DIR);
  gpuview_t& v = make_view();
  for (u32 t = 0; t < GPUFONTTYPE_Unknown; ++t) EXPECT_NE(gpu_font(gpu, t), nullptr) << t;
  EXPECT_EQ(gpu.atlas->Fonts.Size, 16);  // and the built-in default
  EXPECT_STREQ(gpu_font(gpu, GPUFONTTYPE_Icons24)->ConfigData->Name, "MaterialIcons-Regular.ttf, 24px");
  // Dear ImGui falls back to the atlas's first font when no default is set, so the order in which
  // fonts are added matters.
  EXPECT_EQ(gpu.atlas->Fonts[0], gpu_font(gpu, GPUFONTTYPE_Sans12));
  destroy_view(v);
  EXPECT_EQ(gpu_font(gpu, GPUFONTTYPE_Sans12), nullptr);
  make_view();
  // The atlas outlives the stop, so the restart must find its fonts again and not add them a
  // second time; the count would otherwise grow past 16.
  EXPECT_EQ(gpu.atlas->Fonts.Size, 16);

  allow_asserts();
  EXPECT_EQ(gpu_font(gpu, GPUFONTTYPE_Unknown), nullptr);
  EXPECT_NE(last_assert().find("gpufonttype_is_valid(type)"), std::string::npos);
}

TEST_F(GpuViewTest, WithoutFontFilesEveryFontIsNullAndTheDefaultRemains) {
  string_set_cstr(gpu.font_folder, make_temp_dir("nofonts").c_str());
  make_view();
  for (u32 t = 0; t < GPUFONTTYPE_Unknown; ++t) EXPECT_EQ(gpu_font(gpu, t), nullptr) << t;
  EXPECT_EQ(gpu.atlas->Fonts.Size, 1);
  // The built-in font alone still yields a texture, which untextured draws need too.
  EXPECT_TRUE(gfx_is_valid(gpu.font_texture));
}

TEST_F(GpuViewTest, TheWindowCursorFollowsDearImGuisCursor) {
  QWindow window;
  testoptions_t options;
  options.o.window = &window;
  struct cursorcase_t {
    ImGuiMouseCursor cursor;
    Qt::CursorShape shape;
  } cases[] = {
      {ImGuiMouseCursor_TextInput, Qt::IBeamCursor},     {ImGuiMouseCursor_ResizeAll, Qt::SizeAllCursor},
      {ImGuiMouseCursor_ResizeNS, Qt::SizeVerCursor},    {ImGuiMouseCursor_ResizeEW, Qt::SizeHorCursor},
      {ImGuiMouseCursor_ResizeNESW, Qt::SizeBDiagCursor}, {ImGuiMouseCursor_ResizeNWSE, Qt::SizeFDiagCursor},
      {ImGuiMouseCursor_Hand, Qt::PointingHandCursor},   {ImGuiMouseCursor_Arrow, Qt::ArrowCursor},
      {ImGuiMouseCursor_None, Qt::ArrowCursor},          {ImGuiMouseCursor_NotAllowed, Qt::ArrowCursor},
  };
  for (const cursorcase_t& c : cases) {
    // No case expects the wait cursor, so a call that left the window's cursor alone would fail in
    // every row, the arrow rows included.
    window.setCursor(QCursor(Qt::WaitCursor));
    gpu_set_cursor(gpu, options.o, c.cursor);
    EXPECT_EQ(window.cursor().shape(), c.shape) << c.cursor;
  }
}

// Draw data built by hand, so each case shows exactly what the renderer gets.
struct drawdata_t {
  // Owns the draw lists; ptrs holds the same lists in the same order, in the form ImDrawData
  // wants. Separate allocations keep a reference from list() good while further lists are added.
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> ptrs;
  ImDrawData data;

  ImDrawList& list(u32 num_vertices) {
    // The lists need no ImGui context or shared data, because their buffers are filled directly
    // and no ImGui drawing call is made on them.
    lists.push_back(std::make_unique<ImDrawList>(nullptr));
    ImDrawList& l = *lists.back();
    l.VtxBuffer.resize(int(num_vertices), ImDrawVert{ImVec2(0, 0), ImVec2(0, 0), 0});
    ptrs.push_back(&l);
    return l;
  }
  // Appends one draw whose indices follow those already in the list: after a draw of 3, the next
  // has IdxOffset 3. The indices cycle through 0, 1, 2, so the list needs at least three vertices.
  // The default clip covers the whole 640 x 480 view.
  static void draw(ImDrawList& l, u32 num_indices, void* texture, ImVec4 clip = ImVec4(0, 0, 640, 480)) {
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = texture;
    cmd.ElemCount = num_indices;
    cmd.IdxOffset = u32(l.IdxBuffer.Size);
    for (u32 i = 0; i < num_indices; ++i) l.IdxBuffer.push_back(ImDrawIdx(i % 3));
    l.CmdBuffer.push_back(cmd);
  }
  // Puts a renderer command into the list as a callback entry. The callback pointer holds the
  // command's number and not a function, so it must never be called; the argument travels in the
  // user data pointer. Brightness 128 thus becomes an entry with user data 128 and no indices.
  static void command(ImDrawList& l, gpudrawcommand_t c, uintptr_t argument) {
    ImDrawCmd cmd;
    cmd.UserCallback = reinterpret_cast<ImDrawCallback>(uintptr_t(c));
    cmd.UserCallbackData = reinterpret_cast<void*>(argument);
    l.CmdBuffer.push_back(cmd);
  }
  // CmdLists points into ptrs, which adding a list may move, so this is called last, just before
  // rendering. Without lists it gives a valid but empty frame, which is enough to release the pins
  // of the frame before.
  ImDrawData* get() {
    data.Valid = true;
    data.CmdLists = ptrs.data();
    data.CmdListsCount = int(ptrs.size());
    return &data;
  }
};

class GpuRenderTest : public GpuViewTest {
 protected:
  void SetUp() override {
    GpuViewTest::SetUp();
    view = &make_view();
    // 0.1 of 255 is 25.5, which becomes 25 or 0x19 in each channel; with full alpha that is the
    // 0x191919FF expected of the clear colour.
    display.backgroundColour = colour_t{0.1f, 0.1f, 0.1f, 1.0f};
    display.pulse = 0.25f;
    display.window = nullptr;
  }
  // Touches the view first, so that it takes part in the frame even when the draw data submits
  // nothing. Check the returned frame before rendering again, as the record then grows by another.
  const gfxnullframe_t& render(drawdata_t& d) {
    gfx_touch(gpuview_id(*view));
    gpu_render_drawdata(gpu, *view, display, d.get());
    gfx_frame();
    return record().frames.back();
  }
  // The four values of a draw's only uniform, in this order: the display's pulse, highlights on or
  // off, brightness divided by 255, and a last value that is 0 in these tests.
  static std::vector<f32> params(const gfxdraw_t& d) {
    EXPECT_EQ(d.num_uniforms, 1u);
    return std::vector<f32>(d.uniforms[0].value, d.uniforms[0].value + 4);
  }
  // A 2 x 2 RGBA picture, every byte `value`.
  static bool make_image(image_t& image, u8 value) {
    image_init(image);
    u32 stride = 0;
    u8* px = nullptr;
    if (!image_create(image, 2, 2, PIXELFORMAT_RGBA_8888, ORIENTATION_None) || !image_lock(image, nullptr, stride, px))
      return false;
    // 2 rows of 2 pixels at 4 bytes each make 16 bytes, written in one go as rows without padding.
    std::memset(px, value, 16);
    image_unlock(image);
    return true;
  }

  gpuview_t* view = nullptr;
  testoptions_t options;
  displayoptions_t& display = options.o;
};

TEST_F(GpuRenderTest, CommandsSetTheShaderParametersOfEveryLaterDrawOfTheFrame) {
  drawdata_t d;
  ImDrawList& a = d.list(3);
  drawdata_t::draw(a, 3, nullptr);
  drawdata_t::command(a, GPUDRAWCOMMAND_Brightness, 128);
  drawdata_t::draw(a, 3, nullptr);
  ImDrawList& b = d.list(3);
  // Any argument but 0 switches highlights on: 2 arrives as 1.0 in the uniform. The brightness set
  // in the first list still holds here.
  drawdata_t::command(b, GPUDRAWCOMMAND_Highlights, 2);
  drawdata_t::draw(b, 6, nullptr);
  const gfxnullframe_t& f = render(d);
  ASSERT_EQ(f.draws.size(), 3u);
  EXPECT_EQ(params(f.draws[0]), (std::vector<f32>{0.25f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(params(f.draws[1]), (std::vector<f32>{0.25f, 0.0f, 128.0f / 255.0f, 0.0f}));
  EXPECT_EQ(params(f.draws[2]), (std::vector<f32>{0.25f, 1.0f, 128.0f / 255.0f, 0.0f}));
  // Only draws that leave the sample as it is take the plain program.
  EXPECT_EQ(f.draws[0].program, gpu.program_plain.idx);
  EXPECT_EQ(f.draws[1].program, gpu.program.idx);
  EXPECT_EQ(f.draws[2].program, gpu.program.idx);
  EXPECT_NE(gpu.program.idx, gpu.program_plain.idx);
  // Indices run on within a list; each list has its own vertices.
  EXPECT_EQ(f.draws[1].index_start, 3u);
  EXPECT_EQ(f.draws[2].vertex_start, 3u);
  EXPECT_EQ(f.draws[2].num_indices, 6u);
  EXPECT_EQ(f.draws[0].state, 0x010000000656500Full);
  EXPECT_EQ(f.draws[0].texture, gpu.font_texture.idx);
  EXPECT_EQ(f.draws[0].sampler_flags, u32(GFXSAMPLER_UClamp | GFXSAMPLER_VClamp));

  // Parameters do not carry over between frames: the first draw is back at full brightness without
  // highlights, though the last frame ended otherwise. Switching highlights on and off again and
  // setting brightness to 255 is neutral, so the second draw takes the plain program too.
  drawdata_t next;
  ImDrawList& n = next.list(3);
  drawdata_t::draw(n, 3, nullptr);
  drawdata_t::command(n, GPUDRAWCOMMAND_Highlights, 1);
  drawdata_t::command(n, GPUDRAWCOMMAND_Highlights, 0);
  drawdata_t::command(n, GPUDRAWCOMMAND_Brightness, 255);
  drawdata_t::draw(n, 3, nullptr);
  const gfxnullframe_t& g = render(next);
  ASSERT_EQ(g.draws.size(), 2u);
  EXPECT_EQ(params(g.draws[0]), (std::vector<f32>{0.25f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(g.draws[0].program, gpu.program_plain.idx);
  EXPECT_EQ(params(g.draws[1]), (std::vector<f32>{0.25f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(g.draws[1].program, gpu.program_plain.idx);
}

TEST_F(GpuRenderTest, AFirstDrawListThatDoesNotFitLeavesOnlyTheClearColour) {
  drawdata_t d;
  // One vertex more than the transient buffer can hold.
  const u32 too_many = GFX_TransientVertexBytes / sizeof(gfxvertex_t) + 1;
  drawdata_t::draw(d.list(too_many), 3, nullptr);
  // This list would fit by itself, but the renderer gives up the rest of the frame at the first
  // list that does not.
  drawdata_t::draw(d.list(3), 3, nullptr);
  // Set by hand, because render() skips gpu_view_draw, which otherwise sets the clear colour.
  gfx_set_view_clear(gpuview_id(*view), GFXCLEAR_Colour, 0x191919FF, 1.0f, 0);
  const gfxnullframe_t& f = render(d);
  EXPECT_TRUE(f.draws.empty());
  ASSERT_EQ(f.view_ids, std::vector<u16>{0});
  EXPECT_EQ(f.views[0].clear_rgba, 0x191919FFu);
}

TEST_F(GpuRenderTest, ScissorsAreClampedIntoTheViewAndEmptyOnesAreNotDrawn) {
  // The clip gives left, top, right and bottom; the scissor is x, y, width and height. Negative
  // edges move to 0 and large ones to 65535, the most 16 bits hold, so 60000 to 70000 leaves a
  // width of 5535. The view's own 640 x 480 does not limit them.
  struct scissorcase_t {
    const char* name;
    ImVec4 clip;
    bool drawn;
    u16 x, y, w, h;
  } cases[] = {
      {"inside", ImVec4(10, 20, 110, 70), true, 10, 20, 100, 50},
      {"above and left", ImVec4(-10, -5, 100, 50), true, 0, 0, 100, 50},
      {"beyond 16 bits", ImVec4(60000, 0, 70000, 10), true, 60000, 0, 5535, 10},
      {"right before left", ImVec4(50, 0, 40, 10), false, 0, 0, 0, 0},
      {"zero height", ImVec4(0, 30, 40, 30), false, 0, 0, 0, 0},
      {"wholly left of the view", ImVec4(-50, 0, -10, 10), false, 0, 0, 0, 0},
  };
  for (const scissorcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    drawdata_t d;
    drawdata_t::draw(d.list(3), 3, nullptr, c.clip);
    const gfxnullframe_t& f = render(d);
    ASSERT_EQ(f.draws.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(f.draws[0].scissor[0], c.x);
    EXPECT_EQ(f.draws[0].scissor[1], c.y);
    EXPECT_EQ(f.draws[0].scissor[2], c.w);
    EXPECT_EQ(f.draws[0].scissor[3], c.h);
  }
}

TEST_F(GpuRenderTest, ATextureDrawnTwiceStaysPinnedUntilTheViewsNextFrame) {
  image_t image;
  ASSERT_TRUE(make_image(image, 0x80));
  gputexture_t t;
  gputexture_init(t);
  ASSERT_TRUE(gputexture_update(t, image));

  drawdata_t d;
  ImDrawList& l = d.list(3);
  drawdata_t::draw(l, 3, &t);
  drawdata_t::draw(l, 3, &t);
  const gfxnullframe_t& f = render(d);
  ASSERT_EQ(f.draws.size(), 2u);
  EXPECT_EQ(f.draws[1].texture, t.handle.idx);
  EXPECT_EQ(f.draws[1].sampler_flags, GPUTEXTURE_SamplerFlags);
  // Every draw adds its own pin and its own entry, even for the same texture, so that releasing
  // the entries one by one brings the count back to 0.
  EXPECT_EQ(t.view_refcount, 2);
  EXPECT_EQ(array_size(view->used_textures), 2u);
  // The time lies a second ahead, later than any use of the texture, so its age cannot be what
  // stops the purge; only the pins can.
  EXPECT_FALSE(gputexture_purge(t, clock_wall_us() + 1000000));

  drawdata_t empty;
  render(empty);
  EXPECT_EQ(t.view_refcount, 0);
  EXPECT_TRUE(gputexture_purge(t, clock_wall_us() + 1000000));
  gputexture_free(t);
  image_free(image);
}

// Live-view frames are opaque: a picture with opaque vertices leaves blending out
// (and with white ones the tint), and the draws after it blend again.
TEST_F(GpuRenderTest, AnOpaquePictureIsDrawnWithoutBlendingAndTheDrawsAfterItBlendAgain) {
  image_t image;
  ASSERT_TRUE(make_image(image, 0xFF));
  gputexture_t opaque, other;
  gputexture_init(opaque);
  gputexture_init(other);
  // The other texture has the same fully opaque pixels but not this flag, which shows that the
  // flag decides about blending and not the picture's content.
  opaque.opaque = true;
  ASSERT_TRUE(gputexture_update(opaque, image));
  ASSERT_TRUE(gputexture_update(other, image));
  // ImGui colours keep alpha in the top byte: the first is white at alpha 0x80, the second a grey
  // at full alpha. A vertex alpha below 0xFF brings blending back, while a mere tint only rules
  // out the copy program.
  const u32 translucent = 0x80FFFFFFu, grey = 0xFF808080u;
  struct opaquecase_t {
    const char* name;
    gputexture_t* texture;
    u32 colours[3];
    u8 brightness;
    bool blended;
    gfxprogram_t program;
  } cases[] = {
      {"opaque, white", &opaque, {IM_COL32_WHITE, IM_COL32_WHITE, IM_COL32_WHITE}, 255, false, gpu.program_copy},
      {"text after it", nullptr, {IM_COL32_WHITE, IM_COL32_WHITE, IM_COL32_WHITE}, 255, true, gpu.program_plain},
      {"opaque, tinted", &opaque, {grey, grey, grey}, 255, false, gpu.program_plain},
      {"opaque, one vertex faded", &opaque, {IM_COL32_WHITE, translucent, IM_COL32_WHITE}, 255, true,
       gpu.program_plain},
      {"opaque, darkened", &opaque, {IM_COL32_WHITE, IM_COL32_WHITE, IM_COL32_WHITE}, 128, false, gpu.program},
      {"may have alpha", &other, {IM_COL32_WHITE, IM_COL32_WHITE, IM_COL32_WHITE}, 255, true, gpu.program_plain},
  };
  drawdata_t d;
  for (const opaquecase_t& c : cases) {
    ImDrawList& l = d.list(3);
    for (int i = 0; i < 3; ++i) l.VtxBuffer[i].col = c.colours[i];
    // Brightness lasts for the rest of the frame, so each case sets its own; without this the 128
    // of the darkened case would reach the one after it.
    drawdata_t::command(l, GPUDRAWCOMMAND_Brightness, c.brightness);
    drawdata_t::draw(l, 3, c.texture);
  }
  const gfxnullframe_t& f = render(d);
  ASSERT_EQ(f.draws.size(), std::size(cases));
  EXPECT_NE(gpu.program_copy.idx, gpu.program_plain.idx);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(f.draws[i].state & GFXSTATE_BlendMask, cases[i].blended ? GFXSTATE_BlendAlpha : 0u);
    EXPECT_EQ(f.draws[i].state & ~GFXSTATE_BlendMask, GFXSTATE_WriteRGB | GFXSTATE_WriteA | GFXSTATE_MSAA);
    EXPECT_EQ(f.draws[i].program, cases[i].program.idx);
  }
  // Has to come before the frees: the textures are locals of this test, while the view lives on
  // until TearDown. Null draw data releases the pins as an empty frame does.
  gpu_render_drawdata(gpu, *view, display, nullptr);  // unpins the textures
  gputexture_free(opaque);
  gputexture_free(other);
  image_free(image);
}

// The starting values are ones the tested frame does not produce, so a field the scene callback
// never filled in fails its check.
struct scenecall_t {
  int calls = 0;
  u32 view_id = 0xFFFF;
  ImVec2 display_size;
  f32 delta = -1;
  bool enter_down = false;
};

// The scene callback has no parameter for test data, so it finds its record here. It points at a
// local of the running test and must be set before the view is drawn.
scenecall_t* g_scene_calls = nullptr;

// The main window's view: what the frame fed Dear ImGui.
void record_frame(scene_t& scene, displayoptions_t&) {
  scenecall_t* s = g_scene_calls;
  s->calls++;
  s->view_id = scene.view_index;
  s->display_size = ImGui::GetIO().DisplaySize;
  s->delta = ImGui::GetIO().DeltaTime;
  s->enter_down = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Enter));
  // Gives the frame something to draw. Dear ImGui takes the white pixel for filled shapes from the
  // font atlas, hence the font texture expected on the first draw.
  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), 0xFFFFFFFF);
}

TEST_F(GpuRenderTest, AViewFrameFeedsTheInputRunsTheSceneAndClearsToTheBackground) {
  scenecall_t calls;
  g_scene_calls = &calls;
  testscene_t test;
  test.scene.views[SCENETYPE_Preview] = record_frame;
  windowinput_t input;
  windowinput_init(input);
  input.width = 640;
  input.height = 480;
  // Key code 13 has to reach ImGui as its Enter key, which the callback looks up through ImGui's
  // key map.
  input.keys[13] = 1;
  gfx_touch(gpuview_id(*view));
  gpu_view_draw(gpu, *view, &test.scene, input, display);
  gfx_frame();
  EXPECT_EQ(calls.calls, 1);
  EXPECT_EQ(calls.view_id, 0u);
  EXPECT_EQ(calls.display_size.x, 640.0f);
  // The view's first frame has no earlier one to measure from, so no time has passed.
  EXPECT_EQ(calls.delta, 0.0f);
  EXPECT_TRUE(calls.enter_down);
  // Each view has its own ImGui context, and drawing must not leave it current for whatever runs
  // next.
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  const gfxnullframe_t& f = record().frames.back();
  ASSERT_EQ(f.views.size(), 1u);
  EXPECT_EQ(f.views[0].clear_rgba, 0x191919FFu);
  EXPECT_EQ(f.views[0].clear_flags, GFXCLEAR_Colour | GFXCLEAR_Depth);
  ASSERT_FALSE(f.draws.empty());
  EXPECT_EQ(f.draws[0].texture, gpu.font_texture.idx);
}

}  // namespace
}  // namespace zu::test
