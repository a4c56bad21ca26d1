// The Live View window: the newest live-view frame of the camera the display
// follows, with its overlay; a header button turns the camera a quarter and the
// header names the camera and what part of its sensor the picture shows.
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_views.h"
#include "zu/camera/camera_metadata.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
namespace {

constexpr const char* kRotateGlyph = "\xEE\x85\x9A";  // U+E15A of the icon font

}  // namespace

void scene_liveview_window(scene_t& s, displayoptions_t& o) {
  gridcamera_t* c = s.camera;
  if (!c || !c->camera.liveview.is_enabled || c->camera.liveview.num_frames == 0) return;
  scenecamera_t* sc = scene_camera(s, c);
  if (!sc) return;
  sc->hovered = scene_hover_stamp(s, ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem));
  const camerametadata_t& meta = camerametadatarecord_get(c->camera.metadata);
  ImGui::SameLine();
  ImGui::PushFont(s.font_icons);
  const bool rotate = ImGui::Button(kRotateGlyph);
  ImGui::PopFont();
  if (rotate) scene_actions().camera_orientation(c, orientation_combine(meta.orientation, ORIENTATION_Rotate90));
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::Text("%s - %s", string_cstr(meta.name), c->camera.liveview.zoom_is_enabled ? "ZOOM REGION" : "FULL SENSOR");
  const rect_t area = rect_from_size(ImGui::GetContentRegionAvail());
  if (rect_width(area) <= 0 || rect_height(area) <= 0) return;
  rect_t drawn;
  scene_draw_liveview(s, o, area, c, drawn);
}

}  // namespace zu
