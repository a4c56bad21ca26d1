// Live view into a camera's texture: one upload per new frame however often it is
// asked for, the texture following the stream's size, the frames decoded off this
// thread at the size they are drawn and only while drawn, and the frame rate over
// one-second windows on the overridden clock.
#include <atomic>

#include "gpu_support.h"
#include "gui/gpu/gpu_tracker.h"
#include "zu/core/core_clock.h"
#include "zu/grid/grid_records.h"

namespace zu::test {
namespace {

class GpuCameraTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    gpuview_init(view);
    gpu_view_create(gpu, view, nullptr, 64, 64);
    gridcamera_init(camera);
    camera.index = 2;
    frame = jpeg_frame(1024, 680, 0x60);
    clock_override_set(1000000, 5000000000ULL);
  }
  void TearDown() override {
    clock_override_clear();
    gpu_view_destroy(gpu, view);
    gpuview_free(view);
    buffer_free(frame);
    gridcamera_free(camera);
    GpuTest::TearDown();
  }
  // One new frame from the camera, then `ms` milliseconds.
  void stream(const buffer_t& bytes, s64 ms) {
    gridcamera_set_liveview_frame(&camera, bytes);
    clock_override_advance_us(ms * 1000);
  }
  // A display frame drawing the camera in a box (which hands the frame to the
  // decoder), the decoder catching up, and the next frame's ask for the texture,
  // which uploads what was decoded.
  gputexture_t* draw(gpucamera_t* c, u32 w = GPUCAMERA_FullSize, u32 h = GPUCAMERA_FullSize) {
    gpucamera_texture(*c, w, h);
    gputracker_flush(gpu.tracker);
    framedecoder_wait_idle(gpu.tracker.liveview);
    return gpucamera_texture(*c, w, h);
  }

  gpuview_t view;
  gridcamera_t camera;
  buffer_t frame;
};

TEST_F(GpuCameraTest, EachNewFrameIsUploadedOnceAndTheTextureFollowsTheStreamSize) {
  EXPECT_EQ(gputracker_camera(gpu.tracker, nullptr), nullptr);
  gpucamera_t* c = gputracker_camera(gpu.tracker, &camera);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(gputracker_camera(gpu.tracker, &camera), c);
  EXPECT_EQ(array_size(gpu.tracker.cameras), 3u);
  EXPECT_EQ(gpucamera_gridobj(*c), &camera);

  // No frame yet: nothing to show.
  EXPECT_FALSE(gputexture_is_loaded(*draw(c)));
  const u64 uploads = gpu.stats.num_uploads, bytes = gpu.stats.num_bytes;
  stream(frame, 50);
  gputexture_t* t = draw(c);
  // Two views showing the camera in one frame, and a frame with no new picture.
  EXPECT_EQ(gpucamera_texture(*c, 1024, 680), t);
  gfx_frame();
  draw(c);
  EXPECT_EQ(gpu.stats.num_uploads, uploads + 1);
  ASSERT_TRUE(gputexture_is_loaded(*t));
  EXPECT_EQ(gputexture_info(*t)->width, 1024u);
  EXPECT_EQ(gputexture_info(*t)->height, 680u);
  const u64 bpp = pixelformat_bpp(gputexture_info(*t)->format);
  EXPECT_EQ(gpu.stats.num_bytes - bytes, 1024u * 680u * bpp);

  // The camera switches to a smaller stream: one texture of the new size.
  buffer_t small = jpeg_frame(640, 424, 0x20);
  stream(small, 50);
  draw(c);
  buffer_free(small);
  gfx_frame();
  EXPECT_EQ(gpu.stats.num_uploads, uploads + 2);
  EXPECT_EQ(gputexture_info(*t)->width, 640u);
  EXPECT_EQ(gpu.stats.num_textures, 1u);
  EXPECT_EQ(gpu.stats.num_bytes - bytes, 640u * 424u * bpp);
  u64 updates = 0;
  for (const gfxnullcall_t& call : record().calls)
    if (call.kind == gfxnullcall_t::UpdateTexture) ++updates;
  EXPECT_EQ(updates, 2u);
}

TEST_F(GpuCameraTest, FramesPerSecondAreCountedOverOneSecondWindows) {
  gpucamera_t* c = gputracker_camera(gpu.tracker, &camera);
  ASSERT_NE(c, nullptr);
  // Twenty frames a second: the first window reports nothing until it is over,
  // not one frame a second.
  for (int i = 0; i < 20; ++i) {
    stream(frame, 50);
    draw(c);
    EXPECT_EQ(gpucamera_fps(*c), 0u) << i;
  }
  stream(frame, 50);
  draw(c);
  EXPECT_EQ(gpucamera_fps(*c), 20u);

  // Ten a second in the next window.
  for (int i = 0; i < 10; ++i) {
    stream(frame, 100);
    draw(c);
  }
  stream(frame, 100);
  draw(c);
  EXPECT_EQ(gpucamera_fps(*c), 10u);

  // The stream stops: asked every frame, the last rate stays.
  clock_override_advance_us(5 * 1000000);
  for (int i = 0; i < 3; ++i) draw(c);
  EXPECT_EQ(gpucamera_fps(*c), 10u);
}

TEST_F(GpuCameraTest, FramesDecodeAtTheSizeDrawnAndOnlyWhileDrawn) {
  gpucamera_t* c = gputracker_camera(gpu.tracker, &camera);
  ASSERT_NE(c, nullptr);
  std::atomic<int> decoded{0};
  gputracker_set_liveview_ready(
      gpu.tracker, [](void* n) { static_cast<std::atomic<int>*>(n)->fetch_add(1); }, &decoded);
  // A tile of 256 x 170 gets a quarter of the frame; the same frame drawn in a
  // larger box as well (a Live View window beside the tile) is decoded again at
  // the larger size, and the larger box of a frame wins.
  stream(frame, 20);
  gputexture_t* t = draw(c, 256, 170);
  ASSERT_TRUE(gputexture_is_loaded(*t));
  EXPECT_EQ(gputexture_info(*t)->width, 256u);
  EXPECT_EQ(gputexture_info(*t)->height, 170u);
  gpucamera_texture(*c, 256, 170);
  draw(c, 600, 400);
  EXPECT_EQ(gputexture_info(*t)->width, 1024u);
  EXPECT_EQ(decoded.load(), 2);

  // Not drawn: new frames are not decoded, however many come.
  buffer_t small = jpeg_frame(640, 424, 0x20);
  for (int i = 0; i < 5; ++i) {
    stream(i == 4 ? small : frame, 20);
    gputracker_flush(gpu.tracker);
    framedecoder_wait_idle(gpu.tracker.liveview);
  }
  EXPECT_EQ(decoded.load(), 2);
  // Drawn again: the newest frame is decoded and shown.
  draw(c, 160, 106);
  EXPECT_EQ(decoded.load(), 3);
  EXPECT_EQ(gputexture_info(*t)->width, 160u);
  EXPECT_EQ(gputexture_info(*t)->height, 106u);
  buffer_free(small);
  gputracker_set_liveview_ready(gpu.tracker, nullptr, nullptr);
}

TEST_F(GpuCameraTest, TheDecoderStopsWithTheTrackerAndComesBackWithIt) {
  EXPECT_TRUE(framedecoder_is_running(gpu.tracker.liveview));
  gpucamera_t* c = gputracker_camera(gpu.tracker, &camera);
  ASSERT_NE(c, nullptr);
  stream(frame, 20);
  gpucamera_texture(*c, 100, 100);  // a frame in the decoder as the tracker stops
  gputracker_stop(gpu.tracker);
  EXPECT_FALSE(framedecoder_is_running(gpu.tracker.liveview));
  gputracker_start(gpu.tracker);
  c = gputracker_camera(gpu.tracker, &camera);
  ASSERT_NE(c, nullptr);
  gputexture_t* t = draw(c, 100, 100);
  ASSERT_TRUE(gputexture_is_loaded(*t));
  EXPECT_EQ(gputexture_info(*t)->width, 128u);
}

}  // namespace
}  // namespace zu::test
