// What lies over a live-view picture, in the Live View window or where the live
// view falls on a photo: the FOCUS / RECORD badge, the recording clock, the
// live-view indicator, the grid, the picture's border and AF box, and the
// live-view loupe under the mouse.
#include <algorithm>
#include <cstdio>

#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_context.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_liveview.h"
#include "gui/scene/scene_views.h"
#include "zu/camera/camera_metadata.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
namespace {

// A label box of the text's width and height `h`, its corner `x`, `y` on the
// given side of the text.
void corner_label(const char* text, f32 x, f32 y, f32 h, bool below) {
  const f32 w = ImGui::CalcTextSize(text).x + 2 * ImGui::GetStyle().FramePadding.x;
  const rect_t r = below ? rect_make(x - w, y, x, y + h) : rect_make(x - w, y - h, x, y);
  scene_draw_label(text, r, colour_from_style(ImGuiCol_TitleBgCollapsed), colour_from_style(ImGuiCol_Text));
}

// A box outlined in cyan, or pulsing and thick while hot, with its name across its
// foot when it is tall enough to carry it.
void hot_box(const rect_t& r, bool hot, const char* name, f32 pulse, f32 h) {
  if (!hot) {
    scene_draw_rect(r, colour_make(0, 1, 1, 1), 1.0f);
    return;
  }
  const colour_t colour = colour_make(1, pulse, pulse, 1);
  scene_draw_rect(r, colour, 3.0f);
  if (rect_height(r) > 3 * h)
    scene_draw_label(name, rect_make(r.min.x, r.max.y - h, r.max.x, r.max.y),
                     colour_from_style(ImGuiCol_TitleBgCollapsed), colour_from_style(ImGuiCol_Text));
}

void liveview_loupe(scene_t& s, displayoptions_t& o, scenecamera_t& sc, const rect_t& image, const rect_t& fitted) {
  gpucamera_t* gc = nullptr;
  // The loupe magnifies the picture: it wants the frames whole.
  const orientation_t shown = scene_liveview_orientation(sc.camera, o);
  constexpr f32 whole = f32(GPUCAMERA_FullSize);
  gputexture_t* texture = scene_liveview_texture(sc.camera, whole, whole, shown, &gc);
  if (!texture) return;
  imageinfo_t info = *gputexture_info(*texture);
  if (info.width == 0 || info.height == 0 || !rect_not_empty(fitted)) return;
  info.orientation = shown;
  // Twice the picture's own magnification, and never below 300 %, so the loupe
  // always shows more than the picture does.
  const int scale = clamp_loupe_scale_to_image(info, fitted, std::max(300, 2 * loupe_scale_fit_width(info, image)), false);
  char title[48], detail[64];
  std::snprintf(title, sizeof(title), "LIVEVIEW LOUPE: %d %%", scale);
  std::snprintf(detail, sizeof(detail), "%d x %d JPEG %d fps", int(info.width), int(info.height),
                int(gpucamera_fps(*gc)));
  scene_draw_loupe_tooltip(s, o, texture, info, image, scale, title, detail);
}

}  // namespace

void scene_draw_overlay(scene_t& s, displayoptions_t& o, scenecamera_t& sc, const rect_t& image, const rect_t& fitted,
                        const rect_t& af, bool border, bool show_af, bool hot, bool loupe) {
  if (!zu_ASSERT_TEXT(sc.camera != nullptr, "scamera.camera != nullptr")) return;
  const camera_t& camera = sc.camera->camera;
  const bool recording = camera.video.is_enabled;
  const f32 h = ImGui::GetFrameHeight(), w = rect_width(image);
  const f32 inset = std::max(0.0f, std::min(w / 10, h));
  const char* badge = scene_overlay_badge(sc.focus_timestamp, recording, s.frame_timestamp);
  string_t clock;
  string_init(clock);
  const bool timed = scene_overlay_clock(recording, camera.video.elapsed_time, clock);
  if (o.showGrid && !camera.liveview.zoom_is_enabled)
    scene_draw_grid(image, o.gridColour, 1.0f, o.gridRows, o.gridColumns);
  if (badge) corner_label(badge, image.max.x - inset, image.min.y + inset, h, true);
  if (timed) {
    ImGui::PushFont(s.font_mono);
    corner_label(string_cstr(clock), image.max.x - inset, image.max.y - inset, h, false);
    ImGui::PopFont();
  }
  string_free(clock);
  if (o.showLiveviewIndicator) {
    const f32 side = std::max(4.0f, std::min(h, w / 10));
    const colour_t colour = recording ? colour_make(1, 0, 0, o.pulse) : colour_make(0, 1, 0, o.pulse);
    scene_draw_rect_filled(rect_make(image.min.x + side, image.min.y + side, image.min.x + 2 * side, image.min.y + 2 * side),
                           colour);
  }
  if (border) hot_box(image, hot, "LIVE VIEW", o.pulse, h);
  if (show_af) hot_box(af, hot, "AF REGION", o.pulse, h);
  if (loupe) liveview_loupe(s, o, sc, image, fitted);
}

}  // namespace zu
