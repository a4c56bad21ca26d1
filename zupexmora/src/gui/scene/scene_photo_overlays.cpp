// What lies over a drawn photo: the live view of its camera where the camera's
// sensor region falls (dragged to move the zoom position, wheeled to focus), and
// the boxes of the loupes that look at the photo (dragged to move them).
#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_context.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_views.h"
#include "zu/camera/camera_metadata.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
bool scene_draw_liveview_on_photo(scene_t& s, displayoptions_t& o, const imageinfo_t& info, const rect_t& photo,
                                  scenecamera_t& sc, bool& hot) {
  hot = scene_is_hovered(s, sc.hovered);
  const cameraliveview_t& lv = sc.camera->camera.liveview;
  rect_t region_uv, af_uv;
  if (!scene_sensor_uvrect(lv, lv.sensor_region, region_uv) || !scene_sensor_uvrect(lv, lv.af_region, af_uv))
    return false;
  const f32 dx = sc.drag_x[s.window % SCENE_NumWindows], dy = sc.drag_y[s.window % SCENE_NumWindows];
  rect_t area, af;
  project_loupe_uvrect(info, photo, region_uv, area);
  project_loupe_uvrect(info, photo, af_uv, af);
  const bool show_af = lv.zoom_is_supported && !lv.zoom_is_enabled;
  const orientation_t shown = scene_liveview_orientation(sc.camera, o);
  const rect_t undragged = area;
  const ImVec2 mouse = ImGui::GetMousePos();
  bool loupe = o.showLiveviewQuickLoupe && rect_contains_point(area, vec2_from(mouse));
  if (lv.zoom_is_enabled && (dx != 0.0f || dy != 0.0f)) {
    area = rect_moved(area, dx, dy);  // only the region follows the drag; the picture waits for the camera
  } else {
    if (gputexture_t* texture = scene_liveview_texture(sc.camera, rect_width(area), rect_height(area), shown)) {
      scene_draw_brightness(o.liveviewBrightness);
      scene_draw_image(texture, area, rect_make(0, 0, 1, 1), shown, colour_make(1, 1, 1, o.liveviewOpacity));
      scene_draw_brightness(1.0f);
    }
  }
  if (lv.zoom_is_supported &&
      scene_drag_liveview(s, sc, show_af ? "AF REGION 2" : string_cstr(sc.name), show_af ? af : undragged, photo,
                          shown)) {
    hot = true;
    loupe = false;
  }
  if (show_af) af = rect_moved(af, sc.drag_x[s.window % SCENE_NumWindows], sc.drag_y[s.window % SCENE_NumWindows]);
  scene_draw_overlay(s, o, sc, area, area, af, lv.zoom_is_enabled, show_af, hot, loupe);
  scene_wheel_focus(s, o, sc, rect_contains_point(area, vec2_from(mouse)));
  return true;
}

bool scene_draw_loupe_boxes(scene_t& s, displayoptions_t& o, const imageinfo_t& info, const rect_t& photo,
                            gridphoto_t* p) {
  // A loupe that looks at nothing has no place on a background shown without a
  // photo: its rect is left from an earlier photo, or empty.
  if (!p) return false;
  bool hot = false;
  const f32 f = ImGui::GetFrameHeight();
  for (sceneloupe_t& l : s.loupes) {
    if (l.photo != p || !rect_is_valid(l.uvrect)) continue;
    rect_t box;
    project_loupe_uvrect(info, photo, l.uvrect, box);
    const bool active = scene_drag_target(string_cstr(l.name), box);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      const ImVec2 d = ImGui::GetIO().MouseDelta;
      l.cx += d.x / rect_width(photo);
      l.cy += d.y / rect_height(photo);
    }
    colour_t colour = colour_make(1, 1, 0, 1);
    f32 thickness = 1.0f;
    if (scene_is_hovered(s, l.hovered) || active) {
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
