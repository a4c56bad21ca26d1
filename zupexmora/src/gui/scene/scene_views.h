#pragma once
// The views a scene's windows show, and the drawing they share: a photo fitted
// into an area with what lies on it, and a camera's live-view picture. Each view
// draws into the current window below its header row. GUI thread only.
#include "gui/scene/scene.h"

namespace zu {

struct cameraliveview_t;

void scene_preview_window(scene_t& scene, displayoptions_t& options);
void scene_cameras_window(scene_t& scene, displayoptions_t& options);
void scene_filmstrip_window(scene_t& scene, displayoptions_t& options);
void scene_info_window(scene_t& scene, displayoptions_t& options);
void scene_loupe_window(scene_t& scene, displayoptions_t& options);
void scene_liveview_window(scene_t& scene, displayoptions_t& options);
void scene_debug_window(scene_t& scene, displayoptions_t& options);
// Fills the scene's table of views with the ones built so far.
void scene_views_register(scene_t& scene);

// The photo (or, outside a review with the background on, the background image)
// fitted into `area` at the cursor; false when there is nothing loaded to draw.
bool scene_draw_photo(scene_t& scene, displayoptions_t& options, const rect_t& area, gridcamera_t* camera,
                      gridphoto_t* photo, rect_t& out_ssrect);
// The camera's newest live-view frame fitted into `area` at the cursor, with its
// overlay, the AF box to drag and the wheel to focus; false when the camera has
// none loaded.
bool scene_draw_liveview(scene_t& scene, displayoptions_t& options, const rect_t& area, gridcamera_t* camera,
                         rect_t& out_ssrect);
// The camera's live-view texture once a frame is loaded in it, else null; its
// tracker record in `gpucamera` when asked for. The frames are decoded to fit
// `box` (view pixels) as the picture is shown turned by `shown`; a box of
// GPUCAMERA_FullSize on both sides asks for them whole.
struct gpucamera_t;
struct gputexture_t;
gputexture_t* scene_liveview_texture(gridcamera_t* camera, f32 box_width, f32 box_height, orientation_t shown,
                                     gpucamera_t** gpucamera = nullptr);
// The camera's orientation as the display shows it: flipped across when mirrored.
orientation_t scene_liveview_orientation(gridcamera_t* camera, const displayoptions_t& options);
// Where the views send camera commands: the application's Actions unless a test
// puts its own; null puts the Actions back.
struct sceneactions_t {
  void (*liveview_position)(int x, int y);
  void (*liveview_focus)(bool far);
  void (*camera_orientation)(gridcamera_t* camera, orientation_t orientation);  // that camera alone
};
void scene_set_actions(const sceneactions_t* actions);
const sceneactions_t& scene_actions();

// The camera's live view where its sensor region falls on a drawn photo, with the
// drag target of its zoom position or AF box and its overlay; false when the
// camera gives no place for it. `hot`: the target or the camera's Live View
// window is hovered or dragged.
bool scene_draw_liveview_on_photo(scene_t& scene, displayoptions_t& options, const imageinfo_t& info,
                                  const rect_t& photo_ssrect, scenecamera_t& camera, bool& hot);
// A rectangle in sensor pixels (the sensor region, the AF region) as fractions of
// the camera's sensor; false when the camera gave no sensor size or the rectangle
// is broken, so nothing is placed by it.
bool scene_sensor_uvrect(const cameraliveview_t& liveview, const rect_t& sensor_rect, rect_t& out);
// An invisible button over `rect` at its place, the layout cursor left where it
// was; true while hovered or active (the mouse cursor then shows a move).
bool scene_drag_target(const char* id, const rect_t& rect);
// The drag of a live-view target (AF box or zoom region) standing at `origin`
// inside `picture`, which shows the whole sensor turned by `shown`: the window's
// offsets grow while it is dragged, stay inside the picture, and on release go
// back to sensor pixels and to the camera. True while hovered or dragged.
bool scene_drag_liveview(scene_t& scene, scenecamera_t& camera, const char* id, const rect_t& origin,
                         const rect_t& picture, orientation_t shown);
// One focus step per frame the wheel turns while `over` the camera's picture, in the
// window under the mouse.
void scene_wheel_focus(scene_t& scene, const displayoptions_t& options, scenecamera_t& camera, bool over);
// What lies over a live-view picture (`image_ssrect`, fitted at `fitted_ssrect`):
// badge, recording clock, indicator, grid, its border and AF box when asked, and
// the live-view loupe under the mouse.
void scene_draw_overlay(scene_t& scene, displayoptions_t& options, scenecamera_t& camera, const rect_t& image_ssrect,
                        const rect_t& fitted_ssrect, const rect_t& af_ssrect, bool border, bool show_af, bool hot,
                        bool loupe);
// A magnified square of `texture` under the mouse on `image_ssrect` at `scale`:
// its place outlined on the image and the square in a tooltip below `title` (and
// `detail`, when given).
void scene_draw_loupe_tooltip(const scene_t& scene, const displayoptions_t& options, gputexture_t* texture,
                              const imageinfo_t& info, const rect_t& image_ssrect, int scale, const char* title,
                              const char* detail);
// The Preview's quick loupe over a photo drawn into `area` (`shown` is the texture
// drawn, whose info is `info`); `photo` null for the background image.
void scene_draw_quick_loupe(scene_t& scene, displayoptions_t& options, gpuphoto_t& gp, gputexture_t* shown,
                            const imageinfo_t& info, const rect_t& area, const rect_t& photo_ssrect,
                            gridphoto_t* photo);
// The boxes of the loupes looking at `photo`; true when one is hovered or dragged.
bool scene_draw_loupe_boxes(scene_t& scene, displayoptions_t& options, const imageinfo_t& info,
                            const rect_t& photo_ssrect, gridphoto_t* photo);

// "REVIEW %d" on the header row while a review period runs.
void scene_review_header(const scene_t& scene);
// A right click's place in global screen coordinates of the display window;
// false without a window.
bool scene_menu_point(const displayoptions_t& options, int& x, int& y);

}  // namespace zu
