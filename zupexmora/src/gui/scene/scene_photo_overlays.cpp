// What lies over a drawn photo: the live view of its camera where the camera's
// sensor region falls (dragged to move the zoom position, wheeled to focus), and
// the boxes of the loupes that look at the photo (dragged to move them).
#include <algorithm>

#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_context.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_views.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
namespace {

rect_t sensor_uvrect(const rect_t& r, f32 width, f32 height) {
  return rect_make(r.min.x / width, r.min.y / height, r.max.x / width, r.max.y / height);
}

// An invisible button over `rect` at its place, leaving the layout cursor as it was.
bool drag_target(const char* id, const rect_t& rect) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(rect_tl(rect));
  ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, rect_width(rect)), std::max(1.0f, rect_height(rect))));
  ImGui::SetCursorScreenPos(cursor);
  const bool hot = ImGui::IsItemActive() || ImGui::IsItemHovered();
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  return hot;
}

bool contains(const rect_t& r, const ImVec2& p) {
  return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

}  // namespace

bool scene_draw_liveview_on_photo(scene_t& s, displayoptions_t& o, const imageinfo_t& info, const rect_t& photo,
                                  scenecamera_t& sc) {
  const cameraliveview_t& lv = sc.camera->camera.liveview;
  // A camera that has not said its sensor size has no place on the photo: the
  // region divided by it would be NaN rectangles.
  if (lv.sensor_width == 0 || lv.sensor_height == 0) return false;
  const f32 sw = f32(lv.sensor_width), sh = f32(lv.sensor_height);
  const rect_t region_uv = sensor_uvrect(lv.sensor_region, sw, sh);
  const rect_t af_uv = sensor_uvrect(lv.af_region, sw, sh);
  if (!rect_is_valid(region_uv) || !rect_is_valid(af_uv)) return false;
  f32& dx = sc.drag_x[s.window];
  f32& dy = sc.drag_y[s.window];
  rect_t area, af;
  project_loupe_uvrect(info, photo, region_uv, area);
  project_loupe_uvrect(info, photo, af_uv, af);
  const bool show_af = lv.zoom_is_supported && !lv.zoom_is_enabled;
  const orientation_t camera_orientation = sc.camera->camera.metadata.cache.orientation;
  const orientation_t shown = o.mirror ? orientation_flip_x(camera_orientation) : camera_orientation;
  bool hot = sc.hovered;
  if (lv.zoom_is_enabled && (dx != 0.0f || dy != 0.0f)) {
    area = rect_moved(area, dx, dy);  // only the box follows the drag; the picture waits for the camera
  } else {
    gpu_t* gpu = gpu_global();
    gpucamera_t* gc = gpu ? gputracker_camera(gpu->tracker, sc.camera) : nullptr;
    gputexture_t* texture = gc ? gpucamera_texture(*gc) : nullptr;
    if (texture && gputexture_is_loaded(*texture)) {
      scene_draw_brightness(o.liveviewBrightness);
      scene_draw_image(texture, area, rect_make(0, 0, 1, 1), shown, colour_make(1, 1, 1, o.liveviewOpacity));
      scene_draw_brightness(1.0f);
    }
  }
  if (lv.zoom_is_supported) {
    const rect_t base = show_af ? af : area;  // where the target stands before this frame's drag
    const rect_t target = show_af ? rect_moved(af, dx, dy) : area;
    hot = drag_target(show_af ? "AF REGION 2" : string_cstr(sc.name), target) || hot;
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      const ImVec2 d = ImGui::GetIO().MouseDelta;
      const rect_t origin = show_af ? base : rect_moved(base, -dx, -dy);
      dx = std::clamp(dx + d.x, photo.min.x - origin.min.x, std::max(photo.min.x - origin.min.x, photo.max.x - origin.max.x));
      dy = std::clamp(dy + d.y, photo.min.y - origin.min.y, std::max(photo.min.y - origin.min.y, photo.max.y - origin.max.y));
    } else {
      if (ImGui::IsItemDeactivated() && (dx != 0.0f || dy != 0.0f)) {
        // Back into the camera's pixels through the orientation the picture was
        // drawn with, the mirror flip included, so a drag to the right moves the
        // camera's view the way the picture showed it.
        vec2_t t;
        orientation_map_vec2(t, vec2_make(dx, dy), shown);
        const int x = int(t.x * sw / rect_width(photo));
        const int y = int(t.y * sh / rect_height(photo));
        // Either component alone is a move worth sending.
        if (x != 0 || y != 0) scene_actions().liveview_position(x, y);
      }
      dx = dy = 0.0f;
    }
  }
  const ImVec2 mouse = ImGui::GetMousePos();
  const f32 wheel = ImGui::GetIO().MouseWheel;
  if (o.mouseWheelFocus && contains(area, mouse) && wheel != 0.0f) {
    sc.focus_timestamp = s.frame_timestamp;
    scene_actions().liveview_focus(wheel > 0.0f);
  }
  return hot;
}

bool scene_draw_loupe_boxes(scene_t& s, displayoptions_t& o, const imageinfo_t& info, const rect_t& photo,
                            gridphoto_t* p) {
  bool hot = false;
  const f32 f = ImGui::GetFrameHeight();
  for (sceneloupe_t& l : s.loupes) {
    if (l.photo != p || !rect_is_valid(l.uvrect)) continue;
    rect_t box;
    project_loupe_uvrect(info, photo, l.uvrect, box);
    const bool active = drag_target(string_cstr(l.name), box);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      const ImVec2 d = ImGui::GetIO().MouseDelta;
      l.cx += d.x / rect_width(photo);
      l.cy += d.y / rect_height(photo);
    }
    colour_t colour = colour_make(1, 1, 0, 1);
    f32 thickness = 1.0f;
    if (l.hovered || active) {
      colour = colour_make(1, o.pulse, o.pulse, 1);
      thickness = 3.0f;
      hot = true;
      if (rect_height(box) > 3 * f)
        scene_draw_label(string_cstr(l.name), rect_make(box.min.x, box.max.y - f, box.max.x, box.max.y), colour,
                         colour_make(0, 0, 0, 1));
    }
    scene_draw_rect(box, colour, thickness);
  }
  return hot;
}

}  // namespace zu
