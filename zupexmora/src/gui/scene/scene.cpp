// The scene record: its loupes and per-camera records, the requests the display
// widget raises from Qt signals, and the background image.
#include "gui/scene/scene.h"

#include <new>

#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_indexed.h"
#include "gui/scene/scene_views.h"
#include "zu/app/app_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/grid/grid_records.h"

namespace zu {
namespace {

void loupe_reset(sceneloupe_t& l) {
  l.hovered = 0;
  l.zooming = false;
  l.zoom = 100;
  l.cx = 0.5f;
  l.cy = 0.5f;
  l.photo = nullptr;
}

gputracker_t* asserted_tracker() {
  gpu_t* gpu = gpu_global();
  zu_ASSERT_TEXT(gpu != nullptr, "app != nullptr");
  return gpu ? &gpu->tracker : nullptr;
}

}  // namespace

void scene_init(scene_t& s) {
  s.view_index = 0;
  s.window = 0;
  scenelayout_init(s.layout);
  s.frame_timestamp = s.review_timestamp = 0;
  s.frame_count = 0;
  s.num_portrait = s.num_landscape = 0;
  s.reviewing = s.rebuild_layout = s.view_photo = false;
  s.show_style_editor = s.show_demo = false;
  s.adjust = s.show_filmstrip = s.show_tools = true;
  s.camera = nullptr;
  s.photo = s.view_request = nullptr;
  s.background = nullptr;
  for (u32 i = 0; i < SCENE_NumLoupes; ++i) {
    sceneloupe_t& l = s.loupes[i];
    string_init(l.name);
    string_printf(l.name, "LOUPE %u", i);
    loupe_reset(l);
    l.uvrect = rect_t{};
  }
  array_init(s.cameras);
  s.photo_index = QPersistentModelIndex();
  corestats_init(s.stats);
  gpumetrics_init(s.metrics);
  stringarray_init(s.debug_lines);
  s.font_text = s.font_icons = s.font_large = s.font_mono = nullptr;
  for (sceneview_fn& v : s.views) v = nullptr;
  scene_views_register(s);
}

void scene_free(scene_t& s) {
  for (u64 i = 0; i < array_size(s.cameras); ++i) {
    scenecamera_t* c = array_data(s.cameras)[i].camera;
    if (!c) continue;
    string_free(c->name);
    memory_free(c);
  }
  array_free(s.cameras);
  if (s.background) {
    if (gputracker_t* t = asserted_tracker()) gputracker_release_asset(*t, s.background);
    s.background = nullptr;
  }
  // A scene never drawn never read its saved layout: saving it would put the
  // defaults over the one a later display of this view id should find.
  if (s.frame_count > 0) scenelayout_save(s.layout, app_options(), s.view_index);
  scenelayout_free(s.layout);
  for (sceneloupe_t& l : s.loupes) string_free(l.name);
  stringarray_free(s.debug_lines);
  s.photo_index = QPersistentModelIndex();
}

scenecamera_t* scene_view_photo(scene_t& s, gridphoto_t* photo) {
  s.view_photo = true;
  s.view_request = photo;
  scenecamera_t* c = scene_camera(s, photo ? photo->camera : nullptr);
  if (c) c->photo = nullptr;
  return c;
}

void scene_adjust(scene_t& s) {
  s.view_photo = true;
  s.adjust = true;
}

void scene_reset_layout(scene_t& s) { s.rebuild_layout = true; }

void scene_set_background(scene_t& s, const string_t& path) {
  gputracker_t* t = asserted_tracker();
  if (!t) return;
  gputracker_release_asset(*t, s.background);
  s.background = gputracker_alloc_asset(*t);
  if (s.background) gpuphoto_set_path(*s.background, path);
}

scenecamera_t* scene_camera(scene_t& s, gridcamera_t* camera) {
  if (!camera) return nullptr;
  scenecameraref_t* ref = indexed_slot(s.cameras, camera->index);
  if (!ref) return nullptr;
  if (!ref->camera) {
    void* mem = memory_alloc(sizeof(scenecamera_t), alignof(scenecamera_t), tag_make("slv"), MEMORYFLAG_ZeroClear);
    if (!mem) return nullptr;
    scenecamera_t* c = new (mem) scenecamera_t();  // zero-filled: no focus step, no drag
    string_init(c->name);
    string_printf(c->name, "CAMERA %llu", static_cast<unsigned long long>(camera->index));
    c->camera = camera;
    ref->camera = c;
  }
  return ref->camera;
}

bool scene_type_offered(u32 type, bool shift) {
  return scenetype_is_valid(type) && (type != SCENETYPE_Debug || shift);
}

void scene_font_types(f32 ratio, u32 font_size, u32 out[4]) {
  // Text, icons and large, by high density (a pixel ratio of 1.5 and up), then by
  // Medium (16) or Small; the mono font serves every case.
  static constexpr u32 kFonts[2][2][3] = {
      {{GPUFONTTYPE_Sans16, GPUFONTTYPE_Icons16, GPUFONTTYPE_Sans24},
       {GPUFONTTYPE_Sans12, GPUFONTTYPE_Icons12, GPUFONTTYPE_Sans18}},
      {{GPUFONTTYPE_Sans32, GPUFONTTYPE_Icons32, GPUFONTTYPE_Sans48},
       {GPUFONTTYPE_Sans24, GPUFONTTYPE_Icons24, GPUFONTTYPE_Sans36}},
  };
  const u32(&row)[3] = kFonts[ratio >= 1.5f ? 1 : 0][font_size == 16 ? 0 : 1];
  for (u32 i = 0; i < 3; ++i) out[i] = row[i];
  out[3] = GPUFONTTYPE_Mono14;
}

}  // namespace zu
