// GPU photos: which levels to ask the image thread for, the request that asks,
// and turning its reply into textures.
#include "gui/gpu/gpu_photo.h"

#include <new>

#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_displayoptions.h"
#include "gui/gpu/gpu_tracker.h"
#include "gui/scene/scene_geometry.h"
#include "zu/app/app_ids.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {

namespace {

// Tracks which pictures of a photo are on the GPU as bit masks: bit n stands for level n, and the
// histogram has a bit of its own. Drawing picks a level by its size on screen and marks it
// pending, which queues the photo in the tracker. gpuphoto_build_request turns the pending bits
// into one message and makes them the requested ones, and gpuphoto_on_reply sorts those into
// loaded or unavailable. Purging takes loaded bits away again, after which the next draw can ask
// anew. Videos in the grid are not requested at all.
bool is_grid_video(const gpuphoto_t& p) { return p.gridobj != nullptr && !p.gridobj->photo.is_image; }

const char* file_name(const gpuphoto_t& p) { return string_cstr(gpuphoto_path(p).name); }

}  // namespace

gpuphoto_t* gpuphoto_alloc() {
  void* mem = memory_alloc(sizeof(gpuphoto_t), alignof(gpuphoto_t), tag_make("tex"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  gpuphoto_t* p = new (mem) gpuphoto_t;
  gpuphoto_init(*p);
  return p;
}

void gpuphoto_init(gpuphoto_t& p) {
  p.gridobj = nullptr;
  p.loaded = p.pending = p.requested = p.unavailable = 0;
  p.histogram_last_use = 0;
  typedresource_init(p.histogram);
  pathparts_init(p.path);
  string_init(p.uuid);
  for (gputexture_t& t : p.levels) gputexture_init(t);
}

void gpuphoto_free(gpuphoto_t* p) {
  if (!p) return;
  for (gputexture_t& t : p->levels) gputexture_free(t);
  histogramresource_free(p->histogram);
  pathparts_free(p->path);
  string_free(p->uuid);
  p->~gpuphoto_t();
  memory_free(p);
}

// Works the mask out from the resources themselves: levels 0 and 2 loaded give 1 | 4 = 5. The
// loaded field is a copy of this and must be renewed after a change.
u32 gpuphoto_loadedbits(const gpuphoto_t& p) {
  u32 bits = 0;
  for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n)
    if (gputexture_is_loaded(p.levels[n])) bits |= 1u << n;
  if (histogramresource_is_valid(p.histogram)) bits |= GPUPHOTO_HistogramBit;
  return bits;
}

// Ties the photo to its grid object, once. Its own path is emptied because gpuphoto_path reads the
// grid object's from now on.
void gpuphoto_set_gridobj(gpuphoto_t& p, gridphoto_t* gridobj) {
  zu_ASSERT_TEXT(p.gridobj == nullptr, "obj.gridobj == nullptr");
  if (!zu_ASSERT_TEXT(gridobj != nullptr, "gridobj != nullptr")) return;
  p.gridobj = gridobj;
  pathparts_clear(p.path);
  string_set(p.uuid, gridobj->photo.key);
}

void gpuphoto_set_path(gpuphoto_t& p, const string_t& path) {
  if (!zu_ASSERT_TEXT(p.gridobj == nullptr, "obj.gridobj == nullptr")) return;
  pathparts_set(p.path, path);
  string_set_uuid(p.uuid);
}

gridphoto_t* gpuphoto_gridobj(const gpuphoto_t& p) { return p.gridobj; }

const pathparts_t& gpuphoto_path(const gpuphoto_t& p) { return p.gridobj ? p.gridobj->photo.file_path : p.path; }

void gpuphoto_request(gpuphoto_t& p, u32 bits) {
  zu_ASSERT_TEXT(p.loaded == gpuphoto_loadedbits(p), "obj.loaded == gpuphoto_loadedbits(obj)");
  if (is_grid_video(p)) return;
  // Nothing new is asked for while a request is in flight, and a level that failed before is not
  // tried again. A draw repeats its ask at later frames, so an ask dropped here is not lost.
  if ((bits & (p.pending | p.unavailable | p.loaded)) != 0 || p.requested != 0) return;
  // Queued with the first pending bit only: if level 2 is already waiting, a histogram ask just
  // adds its bit to the same request.
  if (p.pending == 0) {
    gpu_t* gpu = gpu_global();
    if (!gpu || !gputracker_queue(gpu->tracker, &p)) return;  // wanted again at a later frame
  }
  p.pending |= bits;
}

gputexture_t* gpuphoto_texture(gpuphoto_t& p, const displayoptions_t& options, const rect_t& display_ssrect) {
  imageinfo_t info;
  imageinfo_init(info);
  // Level 0's size is read without counting as a use: a thumbnail on screen must
  // not keep the full-size texture from its age limit.
  if (gputexture_is_loaded(p.levels[0])) {
    imageinfo_copy(info, p.levels[0].info);
  } else if (p.gridobj && p.gridobj->photo.is_image && p.gridobj->photo.width > 0 && p.gridobj->photo.height > 0) {
    info.width = p.gridobj->photo.width;
    info.height = p.gridobj->photo.height;
    info.orientation = ORIENTATION_Unknown;  // the photo's own orientation decides
  } else {
    return gpuphoto_full_texture(p);  // no size known: level 0 tells it
  }
  if (p.gridobj)
    info.orientation =
        scene_texture_orientation(info, p.gridobj, options.applyPhotoRotation, options.applyCameraRotation);
  rect_t image_ssrect, image_uvrect;
  compute_image_geometry(info, surface_rect(info), display_ssrect, image_ssrect, image_uvrect);
  // Unknown comes after the real orientations, so the comparison keeps it away from
  // orientation_swaps_size. For a 6000 x 4000 photo turned a quarter, the 4000 side lies along the
  // screen's width, and the level choice must know that.
  const bool swap_sides = info.orientation < ORIENTATION_Unknown && orientation_swaps_size(info.orientation);
  return gpuphoto_texture_at(p, rect_width(image_ssrect), swap_sides);
}

// Asks for the level that suits the width and meanwhile returns a fallback picked from the loaded
// ones, so the texture may be another size or not loaded yet.
gputexture_t* gpuphoto_texture_at(gpuphoto_t& p, f32 screen_width, bool swap_sides) {
  u32 width = 0, height = 0;
  if (gputexture_is_loaded(p.levels[0])) {
    width = p.levels[0].info.width;  // read, not used: see gpuphoto_texture
    height = p.levels[0].info.height;
  } else if (p.gridobj && p.gridobj->photo.is_image) {
    width = p.gridobj->photo.width;
    height = p.gridobj->photo.height;
  }
  if (width == 0 || height == 0) return gpuphoto_full_texture(p);
  gpu_t* gpu = gpu_global();
  u32 max_size = gpu ? gpu_max_texture_size(*gpu) : 0;
  gpuphotolevel_t choice = gpuphoto_choose_level(width, height, max_size, swap_sides, screen_width);
  gpuphoto_request(p, 1u << choice.level);
  return &p.levels[gpuphoto_fallback_level(p.loaded, choice.level)];
}

gputexture_t* gpuphoto_full_texture(gpuphoto_t& p) {
  gpuphoto_request(p, 1);
  return &p.levels[0];
}

const histogram_t* gpuphoto_histogram(gpuphoto_t& p) {
  gpuphoto_request(p, GPUPHOTO_HistogramBit);
  // Stamped at each ask, even before the histogram exists; gpuphoto_purge compares this time with
  // its cutoff.
  p.histogram_last_use = clock_wall_us();
  // Asked for before the first reply: there is no resource to read yet.
  if (!typedresource_is_valid(p.histogram)) return nullptr;
  const histogramholder_t* h = histogramresource_get(p.histogram);
  return h ? &h->histogram : nullptr;
}

msg_t* gpuphoto_build_request(gpuphoto_t& p, msgwriter_t& w) {
  zu_ASSERT_TEXT(p.pending != 0, "obj.pending != 0");
  gpu_t* gpu = gpu_global();
  bool ok = msgwriter_push(w, APPMSG_DecodeImage, MSGDATATYPE_Object);
  ok = ok && msgwriter_add_str(w, APPFIELD_ImageFilename, gpuphoto_path(p).path);
  ok = ok && msgwriter_add_str(w, APPFIELD_ImageUUID, p.uuid);
  ok = ok && msgwriter_add_u32(w, APPFIELD_MaxTextureSize, gpu ? gpu_max_texture_size(*gpu) : 0);
  for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n)
    if (p.pending & (1u << n)) ok = ok && msgwriter_add_bool(w, u16(APPFIELD_LoadTexture0 + n), true);
  if (p.pending & GPUPHOTO_HistogramBit) ok = ok && msgwriter_add_bool(w, APPFIELD_GenerateHistogram, true);
  msg_t* msg = nullptr;
  // The pop stands first so that it runs even after a failed add; with ok in front it would be
  // skipped and the object left open.
  ok = msgwriter_pop(w, &msg) && ok;
  if (ok) p.requested = p.pending;
  // Cleared on failure too, so that a later ask can queue the photo again.
  p.pending = 0;
  return ok ? msg : nullptr;
}

// Returns true when the photo goes from nothing loaded to something. A refusal marks nothing, so
// all it had asked for becomes unavailable.
bool gpuphoto_on_reply(gpuphoto_t& p, const msg_t* msg) {
  zu_ASSERT_TEXT(msg_id(msg) == APPMSG_DecodeImage, "msg_id(msg) == IMAGEMSG_DecodeImage");
  u32 before = p.loaded;
  u32 marked = 0;
  if (!msg_is_nack(msg)) {
    const msgdata_t* data = msg_data(msg);
    for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n) {
      u64 id = 0;
      if (!msgdata_get_u64(data, nullptr, u16(APPFIELD_TextureID0 + n), id)) continue;
      // Refused (the device still reads the old pixels): counts as not delivered.
      if (!gputexture_load(p.levels[n], id)) continue;
      log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Graphics, "created GPU texture %u (%ux%u): %s", n,
                 p.levels[n].info.width, p.levels[n].info.height, file_name(p));
      marked |= 1u << n;
    }
    u64 id = 0;
    if (msgdata_get_u64(data, nullptr, APPFIELD_HistogramID, id) && histogramresource_unpin(p.histogram, id)) {
      log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Graphics, "created GPU histogram: %s", file_name(p));
      marked |= GPUPHOTO_HistogramBit;
    }
  }
  p.loaded |= marked;
  // With levels 0 and 2 requested (5) and only level 2 delivered (4), bit 1 stays as unavailable.
  p.unavailable = (p.requested | p.unavailable) & ~marked;
  p.requested = 0;
  zu_ASSERT_TEXT(p.loaded == gpuphoto_loadedbits(p), "obj.loaded == gpuphoto_loadedbits(obj)");
  return before == 0 && marked != 0;
}

// Unlike a failed reply this marks nothing unavailable, so the next draw can ask again.
void gpuphoto_on_unsent(gpuphoto_t& p) {
  // Left marked as in flight, the photo would never be asked for again.
  p.requested = 0;
  p.pending = 0;
}

namespace {
bool purge_level(gpuphoto_t& p, u32 n, s64 cutoff) {
  gputexture_t& t = p.levels[n];
  u32 width = t.info.width, height = t.info.height;
  if (!gputexture_purge(t, cutoff)) return false;
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Graphics, "purged GPU texture %u (%ux%u): %s", n, width, height,
             file_name(p));
  return true;
}
}  // namespace

// Drops what was last used before the cutoff and returns true when nothing is left. The loaded
// mask is renewed at the end, since gpuphoto_request checks it against the resources.
bool gpuphoto_purge(gpuphoto_t& p, s64 cutoff) {
  for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n) purge_level(p, n, cutoff);
  if (histogramresource_is_valid(p.histogram) && p.histogram_last_use < cutoff) {
    p.histogram_last_use = 0;
    histogramresource_free(p.histogram);
    typedresource_init(p.histogram);
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Graphics, "purged GPU histogram: %s", file_name(p));
  }
  p.loaded = gpuphoto_loadedbits(p);
  return p.loaded == 0;
}

bool gpuphoto_release_full(gpuphoto_t& p) {
  // The largest possible cutoff makes any last use count as old. The smaller levels stay and can
  // stand in for level 0.
  const bool released = purge_level(p, 0, INT64_MAX);
  p.loaded = gpuphoto_loadedbits(p);
  return released;
}

}  // namespace zu
