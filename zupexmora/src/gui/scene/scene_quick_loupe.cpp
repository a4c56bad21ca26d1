// The loupes that follow the mouse: a square of the picture under it, magnified in
// a tooltip, with its place outlined on the picture. The Preview's quick loupe
// shows the photo at full size (or the level on screen while that loads); the
// live-view loupe is drawn by the overlay with the same square.
#include <algorithm>
#include <cstdio>

#include "gui/gpu/gpu_photo.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_views.h"

namespace zu {
namespace {

// A share of the display's shorter side, so the square looks the same on any window.
f32 loupe_side(const scene_t& s, const displayoptions_t& o) {
  return std::min(rect_width(s.layout.ssrect), rect_height(s.layout.ssrect)) * f32(o.quickLoupeSize) / 100.0f;
}

}  // namespace

void scene_draw_loupe_tooltip(const scene_t& s, const displayoptions_t& o, gputexture_t* texture,
                              const imageinfo_t& info, const rect_t& image, int scale, const char* title,
                              const char* detail) {
  const f32 side = loupe_side(s, o);
  if (side < 1.0f || !rect_not_empty(image) || info.width == 0 || info.height == 0) return;
  const ImVec2 mouse = ImGui::GetMousePos();
  const f32 u = std::clamp((mouse.x - image.min.x) / rect_width(image), 0.0f, 1.0f);
  const f32 v = std::clamp((mouse.y - image.min.y) / rect_height(image), 0.0f, 1.0f);
  const rect_t square = rect_make(0, 0, side, side);
  rect_t uv, box;
  compute_loupe_uvrect(info, square, u, v, scale, uv);
  project_loupe_uvrect(info, image, uv, box);
  scene_draw_rect(box, colour_make(1, 1, 0, 1), 3.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(title);
  if (detail) ImGui::TextDisabled("%s", detail);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  scene_draw_highlights(o.showHighlights);
  scene_draw_image(texture, rect_make(at.x, at.y, at.x + side, at.y + side), uv, info.orientation,
                   colour_make(1, 1, 1, 1));
  scene_draw_highlights(false);
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
}

void scene_draw_quick_loupe(scene_t& s, displayoptions_t& o, gpuphoto_t& gp, gputexture_t* shown,
                            const imageinfo_t& shown_info, const rect_t& area, const rect_t& photo, gridphoto_t* p) {
  gputexture_t* full = gpuphoto_full_texture(gp);
  const bool loaded = full && gputexture_is_loaded(*full);
  gputexture_t* texture = loaded ? full : shown;
  imageinfo_t info = shown_info;
  if (loaded) {
    info = *gputexture_info(*full);
    if (p) info.orientation = scene_texture_orientation(info, p, o.applyPhotoRotation, o.applyCameraRotation);
  }
  if (info.width == 0 || info.height == 0 || !rect_not_empty(area)) return;
  const int scale = quick_loupe_scale(info, area);
  char title[48];
  if (loaded)
    std::snprintf(title, sizeof(title), "QUICK LOUPE: %d %%", scale);
  else
    std::snprintf(title, sizeof(title), "QUICK LOUPE: loading ...");
  scene_draw_loupe_tooltip(s, o, texture, info, photo, scale, title, nullptr);
}

}  // namespace zu
