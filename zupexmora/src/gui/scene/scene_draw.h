/*
 * Small inline conversions feed the draw calls, which append to the draw list of whichever window
 * is current, so they belong between that window's Begin and End. Coordinates are absolute screen
 * positions, not offsets within the window. Drawing this way neither moves the layout cursor nor
 * creates an item, so a caller that needs space or hover must submit an item itself.
 */
#pragma once
// Drawing on the current Dear ImGui window's draw list: rectangles rounded to whole
// pixels, grids, oriented images, clipped text, the renderer's two state commands,
// and conversions between the display's geometry types and Dear ImGui's.
#include <imgui.h>

#include "gui/gpu/gpu_texture.h"
#include "zu/image/image_colour.h"
#include "zu/image/image_geometry.h"

namespace zu {

// The four corners run clockwise from the top left, the order in which the image quad takes them.
inline ImVec2 rect_tl(const rect_t& r) { return ImVec2(r.min.x, r.min.y); }
inline ImVec2 rect_tr(const rect_t& r) { return ImVec2(r.max.x, r.min.y); }
inline ImVec2 rect_br(const rect_t& r) { return ImVec2(r.max.x, r.max.y); }
inline ImVec2 rect_bl(const rect_t& r) { return ImVec2(r.min.x, r.max.y); }
inline ImVec2 rect_size(const rect_t& r) { return ImVec2(rect_width(r), rect_height(r)); }
// Minimum corner, then maximum corner, as Dear ImGui lays out a clip rectangle; not a position and
// a size.
inline ImVec4 rect_vec4(const rect_t& r) { return ImVec4(r.min.x, r.min.y, r.max.x, r.max.y); }
inline vec2_t rect_centre(const rect_t& r) { return vec2_make((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f); }
// Sits at the origin and so carries just an extent; rect_moved puts it in place.
inline rect_t rect_from_size(const ImVec2& size) { return rect_make(0, 0, size.x, size.y); }
inline rect_t rect_moved(const rect_t& r, f32 dx, f32 dy) {
  return rect_make(r.min.x + dx, r.min.y + dy, r.max.x + dx, r.max.y + dy);
}
inline vec2_t vec2_moved(const vec2_t& v, f32 dx, f32 dy) { return vec2_make(v.x + dx, v.y + dy); }
vec2_t vec2_rounded(const vec2_t& v);
inline ImVec2 imvec2_from(const vec2_t& v) { return ImVec2(v.x, v.y); }
inline vec2_t vec2_from(const ImVec2& v) { return vec2_make(v.x, v.y); }
inline ImVec4 imvec4_from(const colour_t& c) { return ImVec4(c.red, c.green, c.blue, c.alpha); }
inline colour_t colour_from(const ImVec4& c) { return colour_make(c.x, c.y, c.z, c.w); }
colour_t colour_from_style(ImGuiCol index);

void scene_draw_rect_filled(const rect_t& rect, const colour_t& colour);
void scene_draw_rect(const rect_t& rect, const colour_t& colour, f32 thickness);
void scene_draw_grid(const rect_t& rect, const colour_t& colour, f32 thickness, u32 rows, u32 columns);
void scene_draw_image(gputexture_t* texture, const rect_t& rect, const rect_t& uvrect, orientation_t orientation,
                      const colour_t& colour);
void scene_draw_text(const char* text, const rect_t& rect, const colour_t& colour);
void scene_draw_label(const char* text, const rect_t& rect, const colour_t& background, const colour_t& colour);
// Both commands are queued among the shapes and reach the renderer when the list is drawn, not at
// the call.
void scene_draw_highlights(bool on);
void scene_draw_brightness(f32 value);

}  // namespace zu
