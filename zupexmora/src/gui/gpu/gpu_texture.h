#pragma once
// A GPU texture made from one decoded image: a photo level taken over from the
// resource cache by its pin id (handed to the device by reference, so the pixels
// stay pinned until the device let go of them), or a live-view frame copied in on
// each update. Two counts protect it: the views that drew it in their last frame
// and the device's references to its source pixels. Main thread only, but for the
// device's release of those pixels, which only lowers the atomic count.
#include <atomic>

#include "gui/gpu/gfx.h"
#include "zu/image/image_resource.h"

namespace zu {

struct gputexture_t {
  bool loaded;
  imageinfo_t info;
  imageresource_t image;
  std::atomic<s32> resource_refcount;
  s32 view_refcount;
  gfxtexture_t handle;
  s64 last_use;  // microseconds since 1970 of the last gputexture_info, 0 = never
  u64 num_bytes;
  u32 contents;  // counts the pictures loaded or copied in: a view redraws when it moves
  bool opaque;    // every texel's alpha is 1 (decoded camera frames): drawn without blending
};

// Clamped edges, filtered when shown smaller, square pixels when magnified.
constexpr u32 GPUTEXTURE_SamplerFlags = GFXSAMPLER_UClamp | GFXSAMPLER_VClamp | GFXSAMPLER_MagPoint |
                                        GFXSAMPLER_MipPoint;

void gputexture_init(gputexture_t& t);
void gputexture_free(gputexture_t& t);
bool gputexture_is_loaded(const gputexture_t& t);
// Stamps the last use: every caller that shows the texture calls it.
const imageinfo_t* gputexture_info(gputexture_t& t);
// The device handle for a draw; gives the decoded pixels back to the cache once
// the device holds its own copy.
gfxtexture_t gputexture_handle(gputexture_t& t);
bool gputexture_load(gputexture_t& t, u64 pinned_id);
bool gputexture_update(gputexture_t& t, const image_t& image);
void gputexture_unload(gputexture_t& t);
// Unloads a loaded texture last used before the cutoff that nothing pins.
bool gputexture_purge(gputexture_t& t, s64 cutoff);

}  // namespace zu
