// The Cameras window: every camera of the display's camera list as a tile of a
// near-square grid, showing its photo or its live view under its name; a click
// makes the camera current, a right click opens the camera menu.
#include <QAbstractItemModel>
#include <QPoint>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/gui_metatypes.h"
#include "gui/menu/menu_camera.h"
#include "gui/scene/scene_cameras.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_views.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid_records.h"

namespace zu {
namespace {

// The photo a tile shows: the scene's own when it is this camera's (and from then
// on), else the one the tile showed before, else the camera's newest.
gridphoto_t* tile_photo(const scene_t& s, gridcamera_t* c, scenecamera_t& sc) {
  if (s.photo && s.photo->camera == c) {
    sc.photo = s.photo;
    return s.photo;
  }
  if (sc.photo) return sc.photo;
  const u64 n = array_size(c->photos);
  return n > 0 ? array_data(c->photos)[n - 1] : nullptr;
}

void draw_camera_tile(scene_t& s, displayoptions_t& o, GUIApplication* app, gridcamera_t* c, scenecamera_t& sc,
                      const ImVec2& size) {
  const f32 f = ImGui::GetFrameHeight();
  const rect_t area = rect_from_size(size);
  ImGui::BeginGroup();
  rect_t caption;
  gridphoto_t* photo = tile_photo(s, c, sc);
  bool drawn = photo && scene_draw_photo(s, o, area, c, photo, caption);
  if (!drawn) drawn = scene_draw_liveview(s, o, area, c, caption);
  if (!drawn) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    caption = rect_make(at.x, at.y, at.x + size.x, at.y + size.y);
    ImGui::Dummy(size);
  }
  ImGui::EndGroup();
  colour_t highlight = colour_from_style(ImGuiCol_FrameBg);
  const bool hovered = ImGui::IsItemHovered();
  if (hovered)
    highlight = colour_from_style(ImGuiCol_ButtonHovered);
  else if (c == s.camera)
    highlight = colour_from_style(ImGuiCol_ButtonActive);
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    if (app && app->actions()) app->actions()->setCamera(c);
    highlight = colour_from_style(ImGuiCol_ButtonActive);
  } else if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && o.cameraMenu) {
    int x = 0, y = 0;
    if (scene_menu_point(o, x, y)) o.cameraMenu->popupFromScene(c, QPoint(x, y));
  }
  if (rect_height(caption) > 3 * f) {
    const rect_t label = rect_make(caption.min.x, caption.max.y - f, caption.max.x, caption.max.y);
    scene_draw_label(string_cstr(c->camera.metadata.cache.name), label, highlight, colour_from_style(ImGuiCol_Text));
  }
}

}  // namespace

void scene_cameras_window(scene_t& s, displayoptions_t& o) {
  GUIApplication* app = GUIApplication::running();
  zu_ASSERT_TEXT(app != nullptr, "app != nullptr");
  const QAbstractItemModel* model = o.cameraModel;
  const int n = model ? model->rowCount() : 0;
  if (n <= 0) return;
  const scenecamerasgrid_t grid = scene_cameras_grid(u64(n));
  zu_ASSERT_TEXT(grid.columns > 0 && grid.rows > 0, "num_cameras == 0 || (num_cols > 0 && num_rows > 0)");
  scene_review_header(s);
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const ImVec2 tile(area.x / f32(grid.columns) - spacing.x, area.y / f32(grid.rows) - spacing.y);
  if (tile.x < 1.0f || tile.y < 1.0f) return;  // too small to show a tile
  const ImVec2 origin = ImGui::GetCursorPos();
  for (int k = 0; k < n; ++k) {
    gridcamera_t* c = model->index(k, 0).data(Qt::UserRole).value<gridcamera_t*>();
    scenecamera_t* sc = scene_camera(s, c);
    if (!sc) continue;
    const u32 column = u32(k) % grid.columns, row = u32(k) / grid.columns;
    ImGui::SetCursorPos(ImVec2(origin.x + (tile.x + spacing.x) * f32(column), origin.y + (tile.y + spacing.y) * f32(row)));
    ImGui::PushID(k);
    draw_camera_tile(s, o, app, c, *sc, tile);
    ImGui::PopID();
  }
}

}  // namespace zu
