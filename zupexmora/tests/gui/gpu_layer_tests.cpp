// The GPU layer on its null back end: what reaches the back end, when memory handed
// in by reference is let go, and what the device refuses.
#include <vector>

#include "gui/gpu/gfx_backend.h"
#include "zu_test.h"

namespace zu::test {
namespace {

// Brings up the device on the null back end with limits small enough to reach: textures up to 64
// pixels a side, 100 transient vertices and 300 transient indices. The tests make gfx calls and
// then read the null record, where calls lists what reached the back end and frames gets one entry
// per gfx_frame().
class GpuLayerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gfxinit_t init;
    gfxinit_defaults(init);
    init.backend = GFXBACKEND_Null;
    init.null_max_texture_size = 64;
    init.transient_vertex_bytes = 20 * 100;
    init.transient_index_bytes = 2 * 300;
    ASSERT_TRUE(gfx_init(init));
  }
  void TearDown() override {
    gfx_shutdown();
    CoreTest::TearDown();
  }
  gfxnullrecord_t& record() { return *gfx_null_record(); }
  gfxprogram_t program() {
    const char text[] = "x";
    return gfx_create_program(gfx_create_shader(GFXSHADER_Vertex, gfx_copy(text, 1)),
                              gfx_create_shader(GFXSHADER_Fragment, gfx_copy(text, 1)), true);
  }
  // One triangle of three vertices on the view.
  void submit_triangle(u16 view, gfxprogram_t p, u64 state) {
    // A failed ASSERT in here returns from this helper only; the calling test carries on. The
    // vertices are left unwritten, since the tests look only at the indices' place and the state.
    gfxtransientvb_t vb;
    gfxtransientib_t ib;
    ASSERT_TRUE(gfx_alloc_transient_vertex_buffer(vb, 3, sizeof(gfxvertex_t)));
    ASSERT_TRUE(gfx_alloc_transient_index_buffer(ib, 3));
    auto* idx = reinterpret_cast<u16*>(ib.data);
    for (u16 i = 0; i < 3; ++i) idx[i] = i;
    gfx_set_state(state);
    gfx_set_vertex_buffer(0, vb, 0, 3);
    gfx_set_index_buffer(ib, 0, 3);
    gfx_submit(view, p);
  }
};

// Global because the release callback is a plain function; a test using it sets it back to zero
// first.
int g_released = 0;
void count_release(void*, void*) { g_released++; }

TEST_F(GpuLayerTest, MemoryByReferenceIsReleasedAtTheEndOfTheNextFrame) {
  g_released = 0;
  // Handed over by reference, so the pixels must outlive the frame that releases them; static
  // storage does.
  static u8 pixels[4 * 4 * 4] = {};
  const gfxtexture_t t =
      gfx_create_texture_2d(4, 4, false, 1, GFXFORMAT_RGBA8, 0, gfx_make_ref(pixels, sizeof(pixels), count_release, nullptr));
  ASSERT_TRUE(gfx_is_valid(t));
  EXPECT_EQ(g_released, 0);  // the device may still read it
  gfx_frame();
  EXPECT_EQ(g_released, 1);
  // A second frame must not release the same memory again.
  gfx_frame();
  EXPECT_EQ(g_released, 1);
  // A refused call lets go of its memory too, at the same point.
  const gfxtexture_t bad =
      gfx_create_texture_2d(4, 4, false, 1, GFXFORMAT_RGBA8, 0, gfx_make_ref(pixels, 15, count_release, nullptr));
  // 15 bytes are short of the 64 that 4 x 4 RGBA8 takes. The count still stands at 1 here and
  // reaches 2 only with the next frame.
  EXPECT_FALSE(gfx_is_valid(bad));
  gfx_frame();
  EXPECT_EQ(g_released, 2);
  gfx_destroy(t);
}

TEST_F(GpuLayerTest, TexturesOutsideWhatTheDeviceTakesAreRefused) {
  // Memory must match the packed size exactly: 3 x 2 RGB8 is 18 bytes with no row padding, and for
  // 4 x 4 RGBA8 both 63 and 65 miss 64. A side of 64 is still accepted, 65 is not.
  struct texcase_t {
    const char* name;
    u16 width, height;
    bool mips;
    u16 layers;
    gfxformat_t format;
    u32 bytes;  // 0: no memory
    bool valid;
  } cases[] = {
      {"packed RGB", 3, 2, false, 1, GFXFORMAT_RGB8, 18, true},
      {"empty RGBA", 64, 64, false, 1, GFXFORMAT_RGBA8, 0, true},
      {"too wide", 65, 1, false, 1, GFXFORMAT_RGBA8, 0, false},
      {"zero height", 4, 0, false, 1, GFXFORMAT_RGBA8, 0, false},
      {"mip chain", 4, 4, true, 1, GFXFORMAT_RGBA8, 0, false},
      {"two layers", 4, 4, false, 2, GFXFORMAT_RGBA8, 0, false},
      {"unknown format", 4, 4, false, 1, GFXFORMAT_Unknown, 0, false},
      {"short memory", 4, 4, false, 1, GFXFORMAT_RGBA8, 63, false},
      {"long memory", 4, 4, false, 1, GFXFORMAT_RGBA8, 65, false},
  };
  std::vector<u8> bytes(100, 7);
  for (const texcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    const gfxmemory_t* mem = c.bytes ? gfx_copy(bytes.data(), c.bytes) : nullptr;
    const gfxtexture_t t = gfx_create_texture_2d(c.width, c.height, c.mips, c.layers, c.format, 0, mem);
    EXPECT_EQ(gfx_is_valid(t), c.valid);
    if (c.valid) {
      // Looked at before the destroy below, which could add a call of its own.
      EXPECT_EQ(record().calls.back().kind, gfxnullcall_t::CreateTexture);
      EXPECT_EQ(record().calls.back().bytes.size(), c.bytes);
    }
    gfx_destroy(t);
  }
  gfx_frame();
}

TEST_F(GpuLayerTest, UpdatesOutsideTheTextureOrItsBytesAreDropped) {
  const gfxtexture_t t = gfx_create_texture_2d(4, 4, false, 1, GFXFORMAT_RGB8, 0, nullptr);
  std::vector<u8> bytes(48, 1);
  // A pitch of UINT16_MAX means packed rows, so the 2 x 2 corner takes 12 bytes. With a real pitch
  // the last row needs only its own pixels: 2 x 2 at pitch 12 takes 12 + 6 = 18 bytes, and 17 is
  // too few.
  struct updcase_t {
    const char* name;
    u16 x, y, w, h;
    u32 size;
    u16 pitch;
    bool applied;
  } cases[] = {
      {"whole", 0, 0, 4, 4, 48, UINT16_MAX, true},
      {"corner", 2, 2, 2, 2, 12, UINT16_MAX, true},
      {"past the right edge", 3, 0, 2, 1, 6, UINT16_MAX, false},
      {"past the bottom", 0, 3, 1, 2, 6, UINT16_MAX, false},
      {"bytes short", 0, 0, 4, 4, 47, UINT16_MAX, false},
      {"pitch shorter than a row", 0, 0, 4, 2, 48, 11, false},
      {"wide pitch covered", 0, 0, 2, 2, 18, 12, true},
      {"wide pitch uncovered", 0, 0, 2, 2, 17, 12, false},
  };
  for (const updcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    // A dropped update shows only as a record that did not grow.
    const size_t before = record().calls.size();
    gfx_update_texture_2d(t, 0, 0, c.x, c.y, c.w, c.h, gfx_copy(bytes.data(), c.size), c.pitch);
    EXPECT_EQ(record().calls.size() - before, c.applied ? 1u : 0u);
  }
  gfx_destroy(t);
  gfx_frame();
}

TEST_F(GpuLayerTest, TransientBuffersHaveAFixedCapThatEachFrameFreesAgain) {
  EXPECT_EQ(gfx_avail_transient_vertex_buffer(150, sizeof(gfxvertex_t)), 100u);
  EXPECT_EQ(gfx_avail_transient_vertex_buffer(10, 16), 0u);  // only the display's vertex
  gfxtransientvb_t vb;
  ASSERT_TRUE(gfx_alloc_transient_vertex_buffer(vb, 60, sizeof(gfxvertex_t)));
  EXPECT_EQ(vb.start_vertex, 0u);
  // 60 + 41 is one over the cap of 100. The refusal takes nothing, so the 40 asked for next still
  // fit, starting at 60.
  EXPECT_FALSE(gfx_alloc_transient_vertex_buffer(vb, 41, sizeof(gfxvertex_t)));
  ASSERT_TRUE(gfx_alloc_transient_vertex_buffer(vb, 40, sizeof(gfxvertex_t)));
  EXPECT_EQ(vb.start_vertex, 60u);
  EXPECT_EQ(gfx_avail_transient_index_buffer(400), 300u);
  gfx_frame();
  EXPECT_EQ(gfx_avail_transient_vertex_buffer(150, sizeof(gfxvertex_t)), 100u);
}

TEST_F(GpuLayerTest, AFrameHoldsTheUsedViewsWithTheirDrawsInViewOrder) {
  const gfxprogram_t p = program();
  ASSERT_TRUE(gfx_is_valid(p));
  gfx_set_view_clear(3, GFXCLEAR_Colour, 0x11223344, 1.0f, 0);
  gfx_set_view_rect(3, 0, 0, 10, 20);
  submit_triangle(5, p, 1);
  submit_triangle(3, p, 2);
  submit_triangle(5, p, 3);
  // Touching makes a view count as used without any draw, so 7 is listed in the frame.
  gfx_touch(7);
  gfx_set_view_clear(9, GFXCLEAR_Colour, 0xFF, 1.0f, 0);  // not used: not rendered
  gfx_frame();
  ASSERT_EQ(record().frames.size(), 1u);
  // Refers into the record's frames, so it is read only before the next gfx_frame() adds another.
  const gfxnullframe_t& f = record().frames[0];
  EXPECT_EQ(f.view_ids, (std::vector<u16>{3, 5, 7}));
  EXPECT_EQ(f.views[0].clear_rgba, 0x11223344u);
  EXPECT_EQ(f.views[0].height, 20);
  ASSERT_EQ(f.draws.size(), 3u);
  // View 3 comes first although it was submitted second; the two draws of view 5 keep their order
  // of submission.
  EXPECT_EQ(f.draws[0].state, 2u);
  EXPECT_EQ(f.draws[1].state, 1u);
  EXPECT_EQ(f.draws[2].state, 3u);
  // Index space is handed out in submission order, three per triangle, so the third one starts at
  // 6.
  EXPECT_EQ(f.draws[2].index_start, 6u);
  // The state of a submitted draw does not carry over; the next frame starts empty.
  gfx_frame();
  EXPECT_TRUE(record().frames[1].view_ids.empty());
  gfx_destroy(p);
}

TEST_F(GpuLayerTest, ADestroyedFrameBufferUnbindsItsViews) {
  int window = 0;
  const gfxframebuffer_t fb = gfx_create_framebuffer(&window, 10, 10);
  ASSERT_TRUE(gfx_is_valid(fb));
  gfx_set_view_framebuffer(1, fb);
  gfx_destroy(fb);
  const gfxframebuffer_t again = gfx_create_framebuffer(&window, 10, 10);
  // The new frame buffer gets the old index, so a binding left on view 1 would silently point at
  // it.
  EXPECT_EQ(again.idx, fb.idx);
  gfx_touch(1);
  gfx_frame();
  // Entry 0 is the first used view, here view 1, not the view numbered 0.
  EXPECT_EQ(record().frames[0].views[0].framebuffer, GFX_InvalidHandle);
  gfx_destroy(again);
}

}  // namespace
}  // namespace zu::test
