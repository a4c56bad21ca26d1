// GPU cameras: one upload per new live-view frame and the frame rate; the frames
// decode on the live-view decoder's threads.
#include "gui/gpu/gpu_camera.h"

#include <algorithm>
#include <new>

#include "zu/core/core_memory.h"
#include "zu/grid/grid_records.h"

namespace zu {

gpucamera_t* gpucamera_alloc(framedecoder_t* decoder) {
  void* mem = memory_alloc(sizeof(gpucamera_t), alignof(gpucamera_t), tag_make("tex"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  gpucamera_t* c = new (mem) gpucamera_t;
  gpucamera_init(*c);
  if (decoder && !gpucamera_attach(*c, *decoder)) {
    gpucamera_free(c);
    return nullptr;
  }
  return c;
}

bool gpucamera_attach(gpucamera_t& c, framedecoder_t& decoder) {
  if (c.decoder) return true;
  c.slot = framedecoder_slot_alloc(decoder);
  if (c.slot) c.decoder = &decoder;
  return c.slot != nullptr;
}

void gpucamera_init(gpucamera_t& c) {
  c.gridobj = nullptr;
  gputexture_init(c.texture);
  c.texture.opaque = true;  // JPEG frames, decoded with alpha 1
  version_init(c.frame_version);
  timer_init(c.fps_timer);
  c.count = 0;
  c.fps = 0;
  c.decoder = nullptr;
  c.slot = nullptr;
  c.box_width = c.box_height = 0;
  c.last_box_width = c.last_box_height = 0;
}

void gpucamera_free(gpucamera_t* c) {
  if (!c) return;
  if (c->decoder) framedecoder_slot_free(*c->decoder, c->slot);
  gputexture_free(c->texture);
  version_free(c->frame_version);
  c->~gpucamera_t();
  memory_free(c);
}

gridcamera_t* gpucamera_gridobj(const gpucamera_t& c) { return c.gridobj; }

gputexture_t* gpucamera_texture(gpucamera_t& c, u32 box_width, u32 box_height) {
  c.box_width = std::max(c.box_width, box_width);
  c.box_height = std::max(c.box_height, box_height);
  if (!c.decoder || !c.gridobj) return &c.texture;
  version_t version;
  version_init(version);
  image_t frame;
  image_init(frame);
  // A frame decoded again at a larger size is uploaded but not counted again.
  if (framedecoder_take(*c.decoder, c.slot, frame, version)) {
    const bool fresh = version_update(c.frame_version, version);
    if (fresh && c.count > 0 && !timer_update(c.fps_timer)) {
      c.fps = u32(c.count);
      c.count = 0;
      timer_start(c.fps_timer, 1, TIMEUNIT_Seconds);
    } else if (fresh && c.count == 0 && !timer_update(c.fps_timer)) {
      // The first frame opens the first window; counted from the second frame
      // instead, a stream would first report one frame a second.
      timer_start(c.fps_timer, 1, TIMEUNIT_Seconds);
    }
    gputexture_update(c.texture, frame);
    if (fresh) c.count++;  // a failed upload was still a frame of the stream
  }
  image_free(frame);
  version_free(version);
  // The newest frame goes to the decoder for the largest box drawn this frame or
  // the last (a tile and a Live View window of the same camera are drawn one after
  // the other); the frame the decoder already has is not decoded again unless
  // drawn larger.
  const cameraliveview_t& lv = c.gridobj->camera.liveview;
  framedecoder_submit(*c.decoder, c.slot, lv.image, lv.frame_version, std::max(c.box_width, c.last_box_width),
                      std::max(c.box_height, c.last_box_height));
  return &c.texture;
}

void gpucamera_flush(gpucamera_t& c) {
  c.last_box_width = c.box_width;
  c.last_box_height = c.box_height;
  c.box_width = c.box_height = 0;
}

u32 gpucamera_fps(const gpucamera_t& c) { return c.fps; }

}  // namespace zu
