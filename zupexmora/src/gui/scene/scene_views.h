#pragma once
// The views a scene's windows show, and the drawing they share: a photo fitted
// into an area with what lies on it, and a camera's live-view picture. Each view
// draws into the current window below its header row. GUI thread only.
#include "gui/scene/scene.h"

namespace zu {

void scene_preview_window(scene_t& scene, displayoptions_t& options);
void scene_cameras_window(scene_t& scene, displayoptions_t& options);
void scene_filmstrip_window(scene_t& scene, displayoptions_t& options);
void scene_info_window(scene_t& scene, displayoptions_t& options);
void scene_loupe_window(scene_t& scene, displayoptions_t& options);
void scene_debug_window(scene_t& scene, displayoptions_t& options);
// Fills the scene's table of views with the ones built so far.
void scene_views_register(scene_t& scene);

// The photo (or, outside a review with the background on, the background image)
// fitted into `area` at the cursor; false when there is nothing loaded to draw.
bool scene_draw_photo(scene_t& scene, displayoptions_t& options, const rect_t& area, gridcamera_t* camera,
                      gridphoto_t* photo, rect_t& out_ssrect);
// The camera's newest live-view frame fitted into `area` at the cursor; false
// when the camera has none loaded.
bool scene_draw_liveview(scene_t& scene, displayoptions_t& options, const rect_t& area, gridcamera_t* camera,
                         rect_t& out_ssrect);
// Where the views send camera commands: the application's Actions unless a test
// puts its own; null puts the Actions back.
struct sceneactions_t {
  void (*liveview_position)(int x, int y);
  void (*liveview_focus)(bool far);
};
void scene_set_actions(const sceneactions_t* actions);
const sceneactions_t& scene_actions();

// The camera's live view where its sensor region falls on a drawn photo, with the
// drag target of its zoom position or AF box; true when the target is hot.
bool scene_draw_liveview_on_photo(scene_t& scene, displayoptions_t& options, const imageinfo_t& info,
                                  const rect_t& photo_ssrect, scenecamera_t& camera);
// The boxes of the loupes looking at `photo`; true when one is hovered or dragged.
bool scene_draw_loupe_boxes(scene_t& scene, displayoptions_t& options, const imageinfo_t& info,
                            const rect_t& photo_ssrect, gridphoto_t* photo);

// "REVIEW %d" on the header row while a review period runs.
void scene_review_header(const scene_t& scene);
// A right click's place in global screen coordinates of the display window;
// false without a window.
bool scene_menu_point(const displayoptions_t& options, int& x, int& y);

}  // namespace zu
