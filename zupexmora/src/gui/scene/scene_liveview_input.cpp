// What the mouse does to a camera in live view, wherever its picture is drawn:
// dragging its AF box or zoom region moves the camera's live-view position, the
// wheel steps its focus.
#include <imgui_internal.h>

#include <algorithm>

#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_views.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
namespace {

// The offset range that keeps `origin` moved by it inside `bounds` (none when it
// is larger: then it stays put on that axis).
f32 clamp_axis(f32 d, f32 origin0, f32 origin1, f32 bounds0, f32 bounds1) {
  const f32 lo = bounds0 - origin0;
  return std::clamp(d, lo, std::max(lo, bounds1 - origin1));
}

}  // namespace

bool scene_sensor_uvrect(const cameraliveview_t& lv, const rect_t& r, rect_t& out) {
  // A camera that has not said its sensor size has no place for its rectangles:
  // divided by it they would be NaN.
  if (lv.sensor_width == 0 || lv.sensor_height == 0) return false;
  const f32 w = f32(lv.sensor_width), h = f32(lv.sensor_height);
  out = rect_make(r.min.x / w, r.min.y / h, r.max.x / w, r.max.y / h);
  return rect_is_valid(out);
}

bool scene_drag_target(const char* id, const rect_t& rect) {
  // Putting the cursor back would count the spacing after the picture as content,
  // and a window a few pixels too tall scrolls under the wheel meant for focus.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 cursor = window->DC.CursorPos, extent = window->DC.CursorMaxPos;
  ImGui::SetCursorScreenPos(rect_tl(rect));
  ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, rect_width(rect)), std::max(1.0f, rect_height(rect))));
  window->DC.CursorPos = cursor;
  window->DC.CursorMaxPos = extent;
  const bool hot = ImGui::IsItemActive() || ImGui::IsItemHovered();
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  return hot;
}

bool scene_drag_liveview(scene_t& s, scenecamera_t& sc, const char* id, const rect_t& origin, const rect_t& picture,
                         orientation_t shown) {
  f32& dx = sc.drag_x[s.window % SCENE_NumWindows];
  f32& dy = sc.drag_y[s.window % SCENE_NumWindows];
  const bool hot = scene_drag_target(id, rect_moved(origin, dx, dy));
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    dx = clamp_axis(dx + d.x, origin.min.x, origin.max.x, picture.min.x, picture.max.x);
    dy = clamp_axis(dy + d.y, origin.min.y, origin.max.y, picture.min.y, picture.max.y);
    return hot;
  }
  const cameraliveview_t& lv = sc.camera->camera.liveview;
  if (ImGui::IsItemDeactivated() && (dx != 0.0f || dy != 0.0f) && rect_width(picture) > 0 &&
      rect_height(picture) > 0) {
    // Back into the camera's pixels through the orientation the picture was drawn
    // with, the mirror flip included, so the camera moves the way the picture did.
    vec2_t t;
    orientation_map_vec2(t, vec2_make(dx, dy), shown);
    // After a quarter turn the sensor's width runs down the screen.
    const bool swap = shown < ORIENTATION_Unknown && orientation_swaps_size(shown);
    const f32 across = swap ? rect_height(picture) : rect_width(picture);
    const f32 down = swap ? rect_width(picture) : rect_height(picture);
    const int x = int(t.x * f32(lv.sensor_width) / across);
    const int y = int(t.y * f32(lv.sensor_height) / down);
    // Either component alone is a move worth sending.
    if (x != 0 || y != 0) scene_actions().liveview_position(x, y);
  }
  dx = dy = 0.0f;  // the target snaps back and follows the camera's next report
  return hot;
}

void scene_wheel_focus(scene_t& s, const displayoptions_t& o, scenecamera_t& sc, bool over) {
  const f32 wheel = ImGui::GetIO().MouseWheel;
  // The wheel belongs to the window under the mouse, not to one a floating window covers.
  if (!o.mouseWheelFocus || !over || wheel == 0.0f || !ImGui::IsWindowHovered()) return;
  sc.focus_timestamp = s.frame_timestamp;
  scene_actions().liveview_focus(wheel > 0.0f);
}

}  // namespace zu
