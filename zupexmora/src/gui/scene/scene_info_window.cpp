// The Info window: the current photo's shooting details and, for a photo stored
// here, its histogram; two captioned columns, or a compact layout when narrow.
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/scene/scene_info.h"
#include "gui/scene/scene_views.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_histogram.h"

namespace zu {
namespace {

// Luminance as grey bars, the three colours as curves over the same rectangle.
void histogram(gridphoto_t* p, f32 frames) {
  // Each step passes a null on to the next, so one test covers no GPU context, no tracked photo,
  // no histogram and no data. It returns before any style is pushed, which keeps ImGui's colour
  // stack balanced.
  gpu_t* gpu = gpu_global();
  gpuphoto_t* gp = gpu ? gputracker_photo(gpu->tracker, p) : nullptr;
  const histogram_t* h = gp ? gpuphoto_histogram(*gp) : nullptr;
  const histogramblock_t* block = h ? histogram_data(*h) : nullptr;
  if (!block) return;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, frames * ImGui::GetFrameHeight());
  // Every plot moves the cursor on, so the place of the first is kept for the curves to return to.
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ImVec4(160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1.0f));
  ImGui::PlotHistogram("##luminance", block->luminance.bins, int(HISTOGRAM_NUM_BINS), 0, nullptr, 0.0f,
                       block->luminance.peak, size);
  // The curves' plots would paint their frame over the grey bars, so their background is made
  // transparent.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  const histogramchannel_t* channels[3] = {&block->red, &block->green, &block->blue};
  const char* ids[3] = {"##red", "##green", "##blue"};
  for (int i = 0; i < 3; ++i) {
    ImVec4 colour(0, 0, 0, 1);
    // Hues 0, 1/3 and 2/3 are red, green and blue; saturation 0.7 lightens them, red becoming (1,
    // 0.3, 0.3).
    ImGui::ColorConvertHSVtoRGB(f32(i) / 3.0f, 0.7f, 1.0f, colour.x, colour.y, colour.z);
    ImGui::PushStyleColor(ImGuiCol_PlotLines, colour);
    ImGui::SetCursorPos(at);
    // Each curve is scaled to its own channel's peak, so heights cannot be compared between
    // colours.
    ImGui::PlotLines(ids[i], channels[i]->bins, int(HISTOGRAM_NUM_BINS), 0, nullptr, 0.0f, channels[i]->peak, size);
  }
  // Five colours are on the stack: the bars', the frame background and one line colour from each
  // of the three passes. Another push above must raise this count.
  ImGui::PopStyleColor(5);
}

void captioned(const char* caption, const char* value, ImFont* large) {
  ImGui::TextDisabled("%s", caption);
  ImGui::PushFont(large);
  ImGui::TextUnformatted(value);
  ImGui::PopFont();
}

}  // namespace

void scene_info_window(scene_t& s, displayoptions_t& o) {
  gridphoto_t* p = s.photo;
  if (!p) return;
  const photo_t& info = p->photo;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The caption is measured in the current font, so the switch point follows the font size.
  const bool compact = scene_info_is_compact(ImGui::GetWindowWidth(), style.WindowPadding.x, style.ItemSpacing.x,
                                             style.ScrollbarSize, ImGui::CalcTextSize("SHUTTER SPEED").x);
  const char* name = string_cstr(scene_photo_name(info));
  const bool histogram_shown = p->saved && o.showHistogram;
  string_t size;
  string_init(size);
  scene_photo_size_text(info, compact ? " " : "\n", size);
  if (!compact) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(name);
    ImGui::PushItemWidth(-1);
    ImGui::Columns(2, nullptr, true);
    captioned("ISO", string_cstr(info.iso), s.font_large);
    captioned("FOCAL LENGTH", string_cstr(info.focal_length), s.font_large);
    // Drawn before the column changes, the histogram takes its width from the left column; the
    // compact layout draws it after the columns end, across the whole window.
    if (histogram_shown) histogram(p, 3);
    ImGui::NextColumn();
    captioned("APERTURE", string_cstr(info.aperture), s.font_large);
    captioned("SHUTTER SPEED", string_cstr(info.shutter_speed), s.font_large);
    captioned("QUALITY", string_cstr(size), s.font_large);
    ImGui::Columns(1);
    ImGui::PopItemWidth();
  } else {
    ImGui::TextUnformatted(name);
    ImGui::Columns(2, nullptr, true);
    ImGui::Text("ISO %s", string_cstr(info.iso));
    ImGui::TextUnformatted(string_cstr(info.focal_length));
    ImGui::NextColumn();
    ImGui::TextUnformatted(string_cstr(info.aperture));
    ImGui::TextUnformatted(string_cstr(info.shutter_speed));
    ImGui::Columns(1);
    if (histogram_shown) {
      ImGui::Spacing();
      histogram(p, 2);
    }
    ImGui::TextUnformatted(string_cstr(size));
  }
  // The only return above comes before the string is set up, so this one release is enough; a
  // later early return would need its own.
  string_free(size);
}

}  // namespace zu
