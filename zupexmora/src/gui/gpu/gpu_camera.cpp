// GPU cameras: one upload per new live-view frame and the frame rate.
#include "gui/gpu/gpu_camera.h"

#include <new>

#include "zu/core/core_memory.h"
#include "zu/grid/grid_records.h"

namespace zu {

gpucamera_t* gpucamera_alloc() {
  void* mem = memory_alloc(sizeof(gpucamera_t), alignof(gpucamera_t), tag_make("tex"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  gpucamera_t* c = new (mem) gpucamera_t;
  gpucamera_init(*c);
  return c;
}

void gpucamera_init(gpucamera_t& c) {
  c.gridobj = nullptr;
  gputexture_init(c.texture);
  version_init(c.frame_version);
  timer_init(c.fps_timer);
  c.count = 0;
  c.fps = 0;
}

void gpucamera_free(gpucamera_t* c) {
  if (!c) return;
  gputexture_free(c->texture);
  version_free(c->frame_version);
  c->~gpucamera_t();
  memory_free(c);
}

gridcamera_t* gpucamera_gridobj(const gpucamera_t& c) { return c.gridobj; }

gputexture_t* gpucamera_texture(gpucamera_t& c) {
  version_t version;
  version_init(version);
  const f64 mark = gfx_stage_mark();
  const decodedimage_t* frame = gridcamera_liveview_image(c.gridobj, version);
  gfx_stage_add(GFXSTAGE_Decode, mark);
  if (frame && version_update(c.frame_version, version)) {
    if (c.count > 0 && !timer_update(c.fps_timer)) {
      c.fps = u32(c.count);
      c.count = 0;
      timer_start(c.fps_timer, 1, TIMEUNIT_Seconds);
    } else if (c.count == 0 && !timer_update(c.fps_timer)) {
      // The first frame opens the first window; counted from the second frame
      // instead, a stream would first report one frame a second.
      timer_start(c.fps_timer, 1, TIMEUNIT_Seconds);
    }
    gputexture_update(c.texture, frame->image);
    c.count++;  // a failed upload was still a frame of the stream
  }
  version_free(version);
  return &c.texture;
}

u32 gpucamera_fps(const gpucamera_t& c) { return c.fps; }

}  // namespace zu
