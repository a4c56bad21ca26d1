// Drawing helpers on the current Dear ImGui window.
#include "gui/scene/scene_draw.h"

#include <cmath>

#include "gui/gpu/gpu_view.h"
#include "gui/scene/scene_geometry.h"

namespace zu {
namespace {

// Each edge is rounded by itself, halves away from zero, so rectangles that share an edge still
// share it afterwards. The width can change: 0.4 to 10.6 becomes 0 to 11.
rect_t rounded(const rect_t& r) {
  return rect_make(std::round(r.min.x), std::round(r.min.y), std::round(r.max.x), std::round(r.max.y));
}
ImU32 packed(const colour_t& c) { return ImGui::ColorConvertFloat4ToU32(imvec4_from(c)); }

// Maps a point of the unit square into the crop: with a crop from 0.25 to 0.75 across, t.x = 1
// gives 0.75 and t.x = 0.5 gives 0.5.
ImVec2 uv_at(const rect_t& uvrect, const vec2_t& t) {
  return ImVec2(uvrect.min.x + t.x * rect_width(uvrect), uvrect.min.y + t.y * rect_height(uvrect));
}

// The callback slot carries a command number cast to a pointer, not the address of a function. The
// renderer has to recognise these values before it calls any callback; the argument travels the
// same way in the user data pointer.
void add_command(gpudrawcommand_t command, uintptr_t argument) {
  ImGui::GetWindowDrawList()->AddCallback(reinterpret_cast<ImDrawCallback>(uintptr_t(command)),
                                          reinterpret_cast<void*>(argument));
}

}  // namespace

vec2_t vec2_rounded(const vec2_t& v) { return vec2_make(std::round(v.x), std::round(v.y)); }

// Gives the style's colour as stored; the style's global alpha is not multiplied in.
colour_t colour_from_style(ImGuiCol index) { return colour_from(ImGui::GetStyleColorVec4(index)); }

void scene_draw_rect_filled(const rect_t& rect, const colour_t& colour) {
  const rect_t r = rounded(rect);
  ImGui::GetWindowDrawList()->AddRectFilled(rect_tl(r), rect_br(r), packed(colour), 0.0f);
}

void scene_draw_rect(const rect_t& rect, const colour_t& colour, f32 thickness) {
  const rect_t r = rounded(rect);
  ImGui::GetWindowDrawList()->AddRect(rect_tl(r), rect_br(r), packed(colour), 0.0f, 0, thickness);
}

// Columns set the vertical lines and rows the horizontal ones. Each position is computed from the
// start of the axis rather than added up, so rounding errors don't build up across the lines.
void scene_draw_grid(const rect_t& rect, const colour_t& colour, f32 thickness, u32 rows, u32 columns) {
  const rect_t r = rounded(rect);
  scene_draw_rect(r, colour, thickness);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 c = packed(colour);
  const scenegridaxis_t xs = scene_grid_axis(r.min.x, r.max.x, columns);
  for (u32 k = 1; k <= xs.count; ++k) {
    const f32 x = xs.from + f32(k) * xs.step;
    list->AddLine(ImVec2(x, r.min.y), ImVec2(x, r.max.y), c, thickness);
  }
  const scenegridaxis_t ys = scene_grid_axis(r.min.y, r.max.y, rows);
  for (u32 k = 1; k <= ys.count; ++k) {
    const f32 y = ys.from + f32(k) * ys.step;
    list->AddLine(ImVec2(r.min.x, y), ImVec2(r.max.x, y), c, thickness);
  }
}

// The quad on screen stays upright and only its texture coordinates turn. Each displayed corner
// goes through the orientation first and then into the crop, so uvrect is in the texture's own
// axes, not the displayed ones. If the orientation maps (0, 0) to (0, 1), the top left corner
// shows the crop's bottom left.
void scene_draw_image(gputexture_t* texture, const rect_t& rect, const rect_t& uvrect, orientation_t orientation,
                      const colour_t& colour) {
  const rect_t r = rounded(rect);
  // The displayed corners TL, TR, BR, BL show these points of the texture.
  const ImVec2 uv_tl = uv_at(uvrect, orientation_map_point(vec2_make(0, 0), orientation));
  const ImVec2 uv_tr = uv_at(uvrect, orientation_map_point(vec2_make(1, 0), orientation));
  const ImVec2 uv_br = uv_at(uvrect, orientation_map_point(vec2_make(1, 1), orientation));
  const ImVec2 uv_bl = uv_at(uvrect, orientation_map_point(vec2_make(0, 1), orientation));
  ImGui::GetWindowDrawList()->AddImageQuad(texture, rect_tl(r), rect_tr(r), rect_br(r), rect_bl(r), uv_tl, uv_tr,
                                           uv_br, uv_bl, packed(colour));
}

void scene_draw_text(const char* text, const rect_t& rect, const colour_t& colour) {
  const rect_t r = rounded(rect);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec4 clip = rect_vec4(r);
  // A null end means the text runs to its terminator, and a wrap width of 0 keeps it from
  // wrapping; what passes the rectangle is cut off by the clip.
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                      ImVec2(r.min.x + padding.x, r.min.y + padding.y), packed(colour), text, nullptr,
                                      0.0f, &clip);
}

// The draw list paints in the order of its calls, so the background has to come first.
void scene_draw_label(const char* text, const rect_t& rect, const colour_t& background, const colour_t& colour) {
  scene_draw_rect_filled(rect, background);
  scene_draw_text(text, rect, colour);
}

void scene_draw_highlights(bool on) { add_command(GPUDRAWCOMMAND_Highlights, on ? 1 : 0); }

// The scaled value is truncated, not rounded: 0.5 becomes 127 and 1.0 becomes 255. Nothing clamps
// it here, so the value must not be negative.
void scene_draw_brightness(f32 value) { add_command(GPUDRAWCOMMAND_Brightness, uintptr_t(u32(value * 255.0f))); }

}  // namespace zu
