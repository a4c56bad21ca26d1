// The Preview window: the scene's photo large (or the background image outside a
// review), with the live view laid over it; the camera's plain live view when
// there is no photo to show.
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_views.h"

namespace zu {

void scene_preview_window(scene_t& s, displayoptions_t& o) {
  scene_review_header(s);
  const rect_t area = rect_from_size(ImGui::GetContentRegionAvail());
  if (rect_width(area) <= 0 || rect_height(area) <= 0) return;
  const ImVec2 cursor = ImGui::GetCursorPos();
  rect_t drawn;
  if (scene_draw_photo(s, o, area, s.camera, s.photo, drawn)) return;
  ImGui::SetCursorPos(cursor);
  scene_draw_liveview(s, o, area, s.camera, drawn);
}

}  // namespace zu
