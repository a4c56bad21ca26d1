#pragma once
// The scene of one display: everything it draws besides the GPU plumbing. Five
// windows tiled over the display, the kind of view each shows, the photo and the
// camera the display follows (chosen again every frame), the review period after a
// new photo, five loupes, per-camera view state, the background image and the
// frame's fonts. The display widget owns it; its GPU view calls scene_frame once a
// frame inside the view's Dear ImGui frame. GUI thread only.
#include <imgui.h>

#include <QPersistentModelIndex>

#include "gui/gpu/gpu_displayoptions.h"
#include "gui/gpu/gpu_tracker.h"
#include "gui/scene/scene_layout.h"
#include "zu/core/core_stats.h"
#include "zu/core/core_stringarray.h"
#include "zu/core/inline/core_array.h"

namespace zu {

struct gridcamera_t;
struct gridphoto_t;

struct sceneloupe_t {
  string_t name;  // "LOUPE %u", also the id of its marker in the preview
  u64 hovered;    // hover stamp of its Loupe window (scene_hover_stamp)
  bool zooming;
  s32 zoom;    // percent
  f32 cx, cy;  // centre, normalised image coordinates
  rect_t uvrect;
  gridphoto_t* photo;  // shown in the last frame; cleared as its window starts
};

// Per-camera view state, made the first time a camera is looked at.
struct scenecamera_t {
  string_t name;  // "CAMERA %zu"
  gridcamera_t* camera;
  gridphoto_t* photo;
  s64 focus_timestamp;  // ticks of the last wheel focus step, 0 = none
  u64 hovered;          // hover stamp of its Live View window (scene_hover_stamp)
  f32 drag_x[SCENE_NumWindows], drag_y[SCENE_NumWindows];  // one slot per window
};
struct scenecameraref_t {
  scenecamera_t* camera;
};

struct scene_t;
// What draws one kind of view inside a window: it reads the scene (the window
// being drawn is `scene.window`), adds its header items on the header row and
// fills the rest of the window's content region.
using sceneview_fn = void (*)(scene_t& scene, displayoptions_t& options);

constexpr u32 SCENE_NumLoupes = 5;

struct scene_t {
  u32 view_index;
  u32 window;
  scenelayout_t layout;
  s64 frame_timestamp;   // ticks
  s64 review_timestamp;  // ticks; 0 before the first review
  u64 frame_count;
  u64 num_portrait, num_landscape;
  bool reviewing;
  bool rebuild_layout;
  bool view_photo;
  bool adjust;
  bool show_style_editor, show_demo;
  bool show_filmstrip, show_tools;  // the panel options the layout was built for
  gridcamera_t* camera;
  gridphoto_t* photo;
  gridphoto_t* view_request;
  gpuphoto_t* background;
  sceneloupe_t loupes[SCENE_NumLoupes];
  array_t<scenecameraref_t> cameras;  // by the grid camera's index
  QPersistentModelIndex photo_index;  // of `photo` in the photo model; follows row moves
  corestats_t stats;
  gpumetrics_t metrics;
  stringarray_t debug_lines;  // the Debug window's figures, as last sampled
  ImFont* font_text;
  ImFont* font_icons;
  ImFont* font_large;
  ImFont* font_mono;
  sceneview_fn views[SCENETYPE_Unknown];  // null: the window shows only its header
};

void scene_init(scene_t& scene);
void scene_free(scene_t& scene);
void scene_frame(scene_t& scene, u32 view_index, displayoptions_t& options);
scenecamera_t* scene_view_photo(scene_t& scene, gridphoto_t* photo);
void scene_adjust(scene_t& scene);
void scene_reset_layout(scene_t& scene);
void scene_set_background(scene_t& scene, const string_t& path);
// Null for a null camera and when memory runs out.
scenecamera_t* scene_camera(scene_t& scene, gridcamera_t* camera);

// A window's hover, kept as a stamp of the frame that saw it: other views read it in
// that frame and the next, so it ends when the window is no longer drawn.
inline u64 scene_hover_stamp(const scene_t& scene, bool hovered) { return hovered ? scene.frame_count + 1 : 0; }
inline bool scene_is_hovered(const scene_t& scene, u64 stamp) { return stamp != 0 && stamp >= scene.frame_count; }

// The kinds the window type combo offers: Debug only while Shift is held.
bool scene_type_offered(u32 type, bool shift);
// The fonts of a frame: text, icons, large and mono, by the window's device
// pixel ratio and the display's font size.
void scene_font_types(f32 device_pixel_ratio, u32 font_size, u32 out[4]);

}  // namespace zu
