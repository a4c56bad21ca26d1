// The Loupe window: part of the current photo from its full-size texture at
// 20..400 %, around the loupe's own centre; zoomed by slider, buttons, wheel,
// right-button drag or middle click, panned by dragging.
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/gui_application.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_views.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

void zoom_controls(sceneloupe_t& l, f32 f, f32 height) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 3 * f);
  // The slider gets what two square buttons and two gaps leave, so the group fills the height: 400
  // with f = 20 and a spacing of 4 leaves 352.
  ImGui::VSliderInt("##slider", ImVec2(f, height - 2 * f - 2 * style.ItemSpacing.y), &l.zoom, LOUPE_MinScale,
                    LOUPE_MaxScale, "");
  ImGui::PopStyleVar();
  if (ImGui::Button("+", ImVec2(f, f))) l.zoom = loupe_scale_up(l.zoom);
  if (ImGui::Button("-", ImVec2(f, f))) l.zoom = loupe_scale_down(l.zoom);
  // Closing the group makes slider and buttons one item, so the picture lands to the right of them
  // all.
  ImGui::EndGroup();
  ImGui::SameLine();
}

}  // namespace

void scene_loupe_window(scene_t& s, displayoptions_t& o) {
  zu_ASSERT_TEXT(GUIApplication::running() != nullptr, "app != nullptr");
  // The loupe is found through the window's layout entry, so zoom and centre follow a swap; the
  // modulos keep both indices in range.
  sceneloupe_t& l = s.loupes[s.layout.windows[s.window % SCENE_NumWindows].loupe % SCENE_NumLoupes];
  l.hovered = scene_hover_stamp(s, ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem));
  gpu_t* gpu = gpu_global();
  gpuphoto_t* gp = gpu ? gputracker_photo(gpu->tracker, s.photo) : nullptr;
  gputexture_t* texture = gp ? gpuphoto_full_texture(*gp) : nullptr;
  if (!texture || !gputexture_is_loaded(*texture)) return;
  // A copy, so the orientation set below does not alter the texture's own record.
  imageinfo_t info = *gputexture_info(*texture);
  if (info.width == 0 || info.height == 0) return;
  info.orientation = scene_texture_orientation(info, s.photo, o.applyPhotoRotation, o.applyCameraRotation);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::Text("%d %%", l.zoom);
  const f32 f = ImGui::GetFrameHeight();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  if (avail.x > 3 * f && avail.y > 3 * f) zoom_controls(l, f, avail.y);
  // Measured again, because the controls have taken part of the width.
  avail = ImGui::GetContentRegionAvail();
  if (avail.x < f || avail.y < f) return;
  l.photo = s.photo;
  const rect_t area = rect_from_size(avail);
  // Slider and buttons may just have changed the zoom, and the window or photo may differ from
  // last frame, so it is clamped before the visible part is computed from it.
  l.zoom = clamp_loupe_scale_to_image(info, area, l.zoom, true);
  compute_loupe_uvrect(info, area, l.cx, l.cy, l.zoom, l.uvrect);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const rect_t ssrect = rect_make(at.x, at.y, at.x + avail.x, at.y + avail.y);
  // The button claims the picture's area, so a left drag pans instead of moving the window, and
  // the item queries below refer to it.
  ImGui::InvisibleButton(string_cstr(l.name), avail);
  scene_draw_highlights(o.showHighlights);
  scene_draw_image(texture, ssrect, l.uvrect, info.orientation, colour_make(1, 1, 1, 1));
  scene_draw_highlights(false);
  const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
  // The invisible button answers only to the left button, so the right-button drag has its own
  // flag: it starts over the picture and lasts until release, even outside.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) l.zooming = true;
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) l.zooming = false;
  // Set after this frame's picture was drawn; the clamp at the start of the next frame fits it to
  // the image.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) l.zoom = 100;
  if ((active || hovered) && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    // Mouse pixels become a fraction of the image: at 200 %, 10 pixels are 5 image pixels, or
    // 0.00125 of a width of 4000. Subtracting makes the picture follow the mouse.
    l.cx -= (100.0f / f32(l.zoom)) * d.x / f32(info.width);
    l.cy -= (100.0f / f32(l.zoom)) * d.y / f32(info.height);
  }
  if (l.zooming && ImGui::IsMouseDragging(ImGuiMouseButton_Right))
    l.zoom = clamp_loupe_scale_to_image(info, area, loupe_scale_zoom(l.zoom, d.y), true);
  const f32 wheel = ImGui::GetIO().MouseWheel;
  if (hovered && wheel != 0.0f)
    l.zoom = clamp_loupe_scale_to_image(info, area, loupe_scale_zoom_coarse(l.zoom, wheel), true);
}

}  // namespace zu
