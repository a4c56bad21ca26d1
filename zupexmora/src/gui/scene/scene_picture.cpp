// The pictures the views share: a photo (or the background image) and a
// camera's live view, each fitted into an area at the cursor and turned as the
// display shows it, plus the header text of a review period and the place a
// context menu opens at.
#include <QPoint>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_views.h"
#include "zu/app/app_context.h"
#include "zu/camera/camera_metadata.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
namespace {

// Null while there is no global GPU state. Both callers test for it: scene_draw_photo then gives
// up, and scene_liveview_texture finds no camera record and returns null.
gputracker_t* tracker_or_null() {
  gpu_t* gpu = gpu_global();
  return gpu ? &gpu->tracker : nullptr;
}

// A zero side on either the image or the area leaves nothing to fit. The callers ask before
// place(), so a refused picture neither moves the cursor nor reserves an item.
bool has_area(const imageinfo_t& info, const rect_t& area) {
  return info.width > 0 && info.height > 0 && rect_width(area) > 0 && rect_height(area) > 0;
}

// Fits the image into `area` (relative to the cursor), reserves the fitted rect
// and gives it in screen pixels.
rect_t place(const imageinfo_t& info, const rect_t& area) {
  rect_t fitted, uv;
  // The source is the whole surface, so the uv result is not passed on and callers draw with 0 to
  // 1 on both axes.
  compute_image_geometry(info, surface_rect(info), area, fitted, uv);
  const ImVec2 cursor = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(cursor.x + fitted.min.x, cursor.y + fitted.min.y));
  // Read after the move, so it already holds the fitted offset. With the cursor at screen (10, 20)
  // and a fitted rect of 800 x 600 starting at (0, 100), the result runs from (10, 120) to (810,
  // 720).
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const rect_t ssrect = rect_make(at.x, at.y, at.x + rect_width(fitted), at.y + rect_height(fitted));
  // The reserved item is what IsItemHovered tests in scene_draw_photo, so no other item may come
  // between the two.
  ImGui::Dummy(rect_size(ssrect));
  return ssrect;
}

void app_position(int x, int y) {
  GUIApplication* app = GUIApplication::running();
  if (app && app->actions()) app->actions()->cameraLiveviewPosition(x, y);
}
void app_focus(bool far) {
  GUIApplication* app = GUIApplication::running();
  if (!app || !app->actions()) return;
  if (far)
    app->actions()->cameraLiveviewFocusFar1();
  else
    app->actions()->cameraLiveviewFocusNear1();
}
// Goes through the grid with a selection of exactly this camera. Without a grid nothing is
// changed, but the context is still released.
void app_orientation(gridcamera_t* camera, orientation_t orientation) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  if (grid_t* grid = appcontext_grid(ctx)) {
    cameraselection_t one;
    cameraselection_init(one);
    one.mode = CAMERASELECTION_Single;
    one.camera = camera;
    grid_camera_set_orientation(*grid, one, orientation);
    cameraselection_free(one);
  }
  appcontext_release(ctx);
}
// Filled by position, so the order must match the members of sceneactions_t.
const sceneactions_t g_app_actions{app_position, app_focus, app_orientation};
const sceneactions_t* g_actions = &g_app_actions;

}  // namespace

// Null puts the application's own actions back, so scene_actions() always has a table to refer to.
// Only the pointer is kept: a replacement table must live until it is replaced in turn.
void scene_set_actions(const sceneactions_t* actions) { g_actions = actions ? actions : &g_app_actions; }
const sceneactions_t& scene_actions() { return *g_actions; }

// Every check that can fail comes before place(), so on false `out` is unset and nothing was
// drawn; the Preview window then tries the plain live view.
bool scene_draw_photo(scene_t& s, displayoptions_t& o, const rect_t& area, gridcamera_t* camera, gridphoto_t* photo,
                      rect_t& out) {
  gputracker_t* t = tracker_or_null();
  if (!t) return false;
  // Outside a review the background option wins even when a photo is given. If it is on and there
  // is no background image, the result is false, not the photo.
  const bool background = !s.reviewing && o.showBackground;
  gpuphoto_t* gp = background ? s.background : gputracker_photo(*t, photo);
  if (!gp) return false;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The texture is asked for with the area in screen pixels, hence the shift by the cursor.
  gputexture_t* texture = gpuphoto_texture(*gp, o, rect_moved(area, at.x, at.y));
  if (!texture || !gputexture_is_loaded(*texture)) return false;
  imageinfo_t info = *gputexture_info(*texture);
  // `info` is a copy, so the turn stays out of the texture's own record. It has to be set before
  // place(), which fits by it. A background keeps the orientation it came with.
  if (!background)
    info.orientation = scene_texture_orientation(info, photo, o.applyPhotoRotation, o.applyCameraRotation);
  if (!has_area(info, area)) return false;
  out = place(info, area);
  // Decided now, while the reserved rect is still the last item; the live view and the loupe boxes
  // below may cancel it.
  bool quick = o.showQuickLoupe && ImGui::IsItemHovered();
  // The switch stays on until it is changed, so it is turned off right after this one picture.
  scene_draw_highlights(o.showHighlights);
  scene_draw_image(texture, out, rect_make(0, 0, 1, 1), info.orientation, colour_make(1, 1, 1, 1));
  scene_draw_highlights(false);
  if (!s.reviewing) {
    // A photo brings its own camera; the caller's camera counts only when there is no photo.
    gridcamera_t* shown = photo ? photo->camera : camera;
    scenecamera_t* sc = scene_camera(s, shown);
    const cameraliveview_t* lv = shown ? &shown->camera.liveview : nullptr;
    bool hot = false;
    if (sc && lv->is_enabled && lv->num_frames != 0 && scene_draw_liveview_on_photo(s, o, info, out, *sc, hot)) {
      if (hot) quick = false;
      if (!lv->zoom_is_enabled) return true;  // the live view covers the photo's own marks
    }
  }
  if (o.showGrid) scene_draw_grid(out, o.gridColour, 1.0f, o.gridRows, o.gridColumns);
  if (scene_draw_loupe_boxes(s, o, info, out, photo)) quick = false;
  // Comes last, when no live view or loupe box has claimed the mouse. A null photo makes the loupe
  // keep the texture's own orientation for the background.
  if (quick) scene_draw_quick_loupe(s, o, *gp, texture, info, area, out, background ? nullptr : photo);
  return true;
}

// `gpucamera`, when wanted, is set even if the result is null, so a caller can have the camera's
// record before a frame is loaded.
gputexture_t* scene_liveview_texture(gridcamera_t* camera, f32 box_width, f32 box_height, orientation_t shown,
                                     gpucamera_t** gpucamera) {
  gputracker_t* t = tracker_or_null();
  gpucamera_t* gc = t && camera ? gputracker_camera(*t, camera) : nullptr;
  // The box in the frame's own axes, whole pixels covering it.
  const auto side = [](f32 v) { return v >= f32(GPUCAMERA_FullSize) ? GPUCAMERA_FullSize : u32(std::ceil(std::max(v, 1.0f))); };
  // A quarter turn swaps the sides: a 300 x 200 box on screen asks for 200 wide and 300 high.
  // Sides are rounded up, so 200.2 gives 201; they are at least 1 and at most GPUCAMERA_FullSize.
  const bool turned = orientation_swaps_size(shown);
  const u32 w = side(turned ? box_height : box_width), h = side(turned ? box_width : box_height);
  gputexture_t* texture = gc ? gpucamera_texture(*gc, w, h) : nullptr;
  if (gpucamera) *gpucamera = gc;
  return texture && gputexture_is_loaded(*texture) ? texture : nullptr;
}

// `camera` must not be null. The texture request, the drawing and the drag all take this one
// value, so they agree on which way the picture is turned.
orientation_t scene_liveview_orientation(gridcamera_t* camera, const displayoptions_t& o) {
  const orientation_t orientation = camerametadatarecord_get(camera->camera.metadata).orientation;
  return o.mirror ? orientation_flip_x(orientation) : orientation;
}

bool scene_draw_liveview(scene_t& s, displayoptions_t& o, const rect_t& area, gridcamera_t* camera, rect_t& out) {
  if (!camera || !camera->camera.liveview.is_enabled || camera->camera.liveview.num_frames == 0) return false;
  scenecamera_t* sc = scene_camera(s, camera);
  const orientation_t shown = scene_liveview_orientation(camera, o);
  // A missing scene camera also ends as a null texture, so the next test covers both and `*sc` can
  // be used from there on.
  gputexture_t* texture = sc ? scene_liveview_texture(camera, rect_width(area), rect_height(area), shown) : nullptr;
  if (!texture) return false;
  const cameraliveview_t& lv = camera->camera.liveview;
  imageinfo_t info = *gputexture_info(*texture);
  info.orientation = shown;
  if (!has_area(info, area)) return false;
  // An area less than one frame height wide or high gets no picture: with a height of 19, an area
  // of 200 x 15 is refused.
  const f32 f = ImGui::GetFrameHeight();
  if (f > rect_width(area) || f > rect_height(area)) return false;
  // Taken before place() moves the cursor; the wheel test below needs the whole area, not just the
  // fitted picture.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const rect_t area_ssrect = rect_moved(area, origin.x, origin.y);
  out = place(info, area);
  scene_draw_brightness(o.liveviewBrightness);
  scene_draw_image(texture, out, rect_make(0, 0, 1, 1), info.orientation, colour_make(1, 1, 1, 1));
  scene_draw_brightness(1.0f);
  const vec2_t mouse = vec2_from(ImGui::GetMousePos());
  rect_t af_uv;
  // Without a usable focus region the overlay is left out, but the picture stays and the wheel
  // still works.
  if (scene_sensor_uvrect(lv, lv.af_region, af_uv)) {
    rect_t af;
    project_loupe_uvrect(info, out, af_uv, af);
    const bool show_af = lv.zoom_is_supported && !lv.zoom_is_enabled;
    bool loupe = o.showLiveviewQuickLoupe && rect_contains_point(out, mouse);
    bool hot = false;
    if (show_af && scene_drag_liveview(s, *sc, "AF REGION", af, out, info.orientation)) hot = true, loupe = false;
    const u32 w = s.window % SCENE_NumWindows;
    // The offsets are read after the drag call, so a change it makes shows in this frame. A box
    // from x 100 to 150 with an offset of 20 is drawn from 120 to 170.
    scene_draw_overlay(s, o, *sc, out, out, rect_moved(af, sc->drag_x[w], sc->drag_y[w]), false, show_af, hot, loupe);
  }
  // The wheel belongs to the area under the mouse: the Cameras window draws one
  // live view per tile, and a notch over one tile is one focus step, not one per tile.
  scene_wheel_focus(s, o, *sc, rect_contains_point(area_ssrect, mouse));
  return true;
}

void scene_review_header(const scene_t& s) {
  if (!s.reviewing) return;
  zu_ASSERT_TEXT(s.frame_timestamp >= s.review_timestamp, "obj.frame_timestamp >= obj.review_timestamp");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::Text("REVIEW %d", int(timeunit_from_ticks(s.frame_timestamp - s.review_timestamp, TIMEUNIT_Seconds)));
}

// On false, without a window, `x` and `y` are left as they were.
bool scene_menu_point(const displayoptions_t& o, int& x, int& y) {
  if (!o.window) return false;
  const ImVec2 mouse = ImGui::GetMousePos();
  // The mouse is in device pixels while Qt maps logical ones: 300 at a ratio of 1.5 becomes 200. A
  // ratio that is not positive counts as 1, which avoids dividing by zero.
  const f64 ratio = o.window->devicePixelRatio() > 0 ? o.window->devicePixelRatio() : 1.0;
  const QPoint global = o.window->mapToGlobal(QPoint(int(mouse.x / ratio), int(mouse.y / ratio)));
  x = global.x();
  y = global.y();
  return true;
}

}  // namespace zu
