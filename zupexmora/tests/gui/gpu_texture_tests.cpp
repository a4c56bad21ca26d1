// GPU textures on the null back end: photo levels taken over by pin id and held by
// reference until the device lets go, live-view updates, purge and reload rules,
// and the texture statistics.
#include <cstring>
#include <string>

#include "gpu_support.h"
#include "gui/gpu/gpu_texture.h"
#include "gui/gpu/gpu_view.h"
#include "zu/core/core_clock.h"

namespace zu::test {
namespace {

class GpuTextureTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    gpuview_init(view);
    gpu_view_create(gpu, view, nullptr, 64, 64);
    gputexture_init(t);
  }
  void TearDown() override {
    gfx_frame();  // the device lets go of what it holds
    gputexture_free(t);
    gpu_view_destroy(gpu, view);
    gpuview_free(view);
    GpuTest::TearDown();
  }
  void draw_in_view() { draw_texture(gpu, view, &t); }
  void next_view_frame() {
    ImDrawData empty;
    testoptions_t options;
    gpu_render_drawdata(gpu, view, options.o, &empty);
  }

  gpuview_t view;
  gputexture_t t;
};

TEST_F(GpuTextureTest, APhotoLevelIsHandedOverByReferenceAndItsPixelsKeptUntilTheDeviceLetsGo) {
  ASSERT_TRUE(gputexture_load(t, pinned("level", 8, 4)));
  EXPECT_TRUE(gputexture_is_loaded(t));
  EXPECT_EQ(t.info.width, 8u);
  const gfxnullcall_t& create = record().calls.back();
  EXPECT_EQ(create.kind, gfxnullcall_t::CreateTexture);
  EXPECT_EQ(create.format, u32(GFXFORMAT_RGBA8));
  EXPECT_EQ(create.flags, 0x50Au);
  EXPECT_EQ(create.bytes, std::vector<u8>(8 * 4 * 4, 0x40));
  EXPECT_EQ(t.resource_refcount.load(), 1);
  EXPECT_EQ(gpu.stats.num_textures, 1u);
  EXPECT_EQ(gpu.stats.num_bytes, 128u);
  EXPECT_EQ(gpu.stats.upload_bytes, 128u);

  // While the device reads the pixels a reload is refused and the image stays held.
  allow_asserts();
  EXPECT_FALSE(gputexture_load(t, pinned("other", 2, 2)));
  EXPECT_TRUE(gputexture_is_loaded(t));
  EXPECT_TRUE(imageresource_is_valid(t.image));
  gputexture_handle(t);
  EXPECT_TRUE(imageresource_is_valid(t.image));

  gfx_frame();
  EXPECT_EQ(t.resource_refcount.load(), 0);
  // The first draw after the release gives the decoded pixels back to the cache.
  gputexture_handle(t);
  EXPECT_FALSE(imageresource_is_valid(t.image));
  EXPECT_TRUE(gputexture_load(t, pinned("third", 2, 2)));
  EXPECT_EQ(gpu.stats.num_textures, 1u);
  EXPECT_EQ(gpu.stats.num_bytes, 16u);
  EXPECT_EQ(gpu.stats.num_uploads, 2u);
}

TEST_F(GpuTextureTest, PurgeNeedsAnEarlierLastUseAndNothingPinning) {
  ASSERT_TRUE(gputexture_load(t, pinned("level", 4, 4)));
  EXPECT_FALSE(gputexture_purge(t, 1000));  // the device still holds the pixels
  gfx_frame();
  EXPECT_TRUE(gputexture_purge(t, 1));  // never shown: any positive cutoff
  EXPECT_FALSE(gputexture_is_loaded(t));
  EXPECT_EQ(gpu.stats.num_textures, 0u);
  EXPECT_EQ(gpu.stats.num_bytes, 0u);
  EXPECT_FALSE(gputexture_purge(t, 1));  // not loaded

  ASSERT_TRUE(gputexture_load(t, pinned("again", 4, 4)));
  gfx_frame();
  clock_override_set(5000000, 0);
  gputexture_info(t);
  EXPECT_FALSE(gputexture_purge(t, 5000000));  // the cutoff must be strictly later
  draw_in_view();
  EXPECT_FALSE(gputexture_purge(t, 6000000));  // drawn in the view's last frame
  next_view_frame();
  EXPECT_TRUE(gputexture_purge(t, 6000000));
  clock_override_clear();
}

TEST_F(GpuTextureTest, ALiveViewStreamUpdatesInPlaceAndRecreatesOnANewResolution) {
  image_t frame;
  image_init(frame);
  fill(frame, 4, 2, PIXELFORMAT_RGB_888, 9);
  ASSERT_TRUE(gputexture_update(t, frame));
  const u16 first = t.handle.idx;
  ASSERT_TRUE(gputexture_update(t, frame));
  EXPECT_EQ(t.handle.idx, first);
  EXPECT_EQ(record().calls.back().kind, gfxnullcall_t::UpdateTexture);
  EXPECT_EQ(record().calls.back().bytes, std::vector<u8>(24, 9));
  EXPECT_EQ(gpu.stats.num_textures, 1u);
  EXPECT_EQ(gpu.stats.num_bytes, 24u);
  EXPECT_EQ(gpu.stats.num_uploads, 2u);

  fill(frame, 8, 2, PIXELFORMAT_RGB_888, 3);
  ASSERT_TRUE(gputexture_update(t, frame));
  EXPECT_EQ(gpu.stats.num_textures, 1u);
  EXPECT_EQ(gpu.stats.num_bytes, 48u);
  size_t destroys = 0;
  for (const gfxnullcall_t& c : record().calls) destroys += c.kind == gfxnullcall_t::DestroyTexture;
  EXPECT_EQ(destroys, 1u);
  image_free(frame);
}

TEST_F(GpuTextureTest, AnUnsupportedPixelFormatIsRefusedWithALogLine) {
  for (pixelformat_t format : {PIXELFORMAT_L_8, PIXELFORMAT_ABGR_8888}) {
    SCOPED_TRACE(format);
    log.clear();
    const size_t calls = record().calls.size();
    EXPECT_FALSE(gputexture_load(t, pinned("grey", 4, 4, format)));
    EXPECT_FALSE(gputexture_is_loaded(t));
    EXPECT_TRUE(log.contains("texture pixel format not supported", LOGLEVEL_Error));
    image_t frame;
    image_init(frame);
    fill(frame, 4, 4, format, 1);
    EXPECT_FALSE(gputexture_update(t, frame));
    image_free(frame);
    EXPECT_EQ(record().calls.size(), calls);
    gputexture_unload(t);
  }
}

}  // namespace
}  // namespace zu::test
