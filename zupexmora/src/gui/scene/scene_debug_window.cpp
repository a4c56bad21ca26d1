// The Debug window: developer buttons (style sheet, ImGui's style editor and demo,
// the debug camera, a memory dump, a forced assertion) and the process's and the
// GPU's figures, renewed once a second so they stay readable.
#include "gui/gpu/gpu_context.h"
#include "gui/gui_application.h"
#include "gui/gui_mainwindow.h"
#include "gui/gui_stylesheet.h"
#include "gui/scene/scene_debug.h"
#include "gui/scene/scene_style.h"
#include "gui/scene/scene_views.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_path.h"

namespace zu {
namespace {

// ImGui's own demo window, as ShowDemoWindow names it.
constexpr const char* kDemoWindow = "Dear ImGui Demo";
constexpr const char* kStyleEditor = "Style Editor";

// Both samplers are fed every frame and renew their rates once a second on their
// own clocks; the shown figures, gauges included, move only when either renewed.
void sample(scene_t& s) {
  const s64 core_last = s.stats.last;
  const u64 gpu_last = s.metrics.last_sample;
  corestats_update(s.stats);
  gpu_t* gpu = gpu_global();
  if (gpu) gpumetrics_update(s.metrics, gpu_texture_stats(*gpu));
  if (s.stats.last == core_last && s.metrics.last_sample == gpu_last && stringarray_not_empty(s.debug_lines)) return;
  const u64 loaded = gpu ? array_size(gpu->tracker.photos_loaded) : 0;
  const u64 pending = gpu ? array_size(gpu->tracker.photos_pending) : 0;
  stringarray_clear(s.debug_lines);
  scene_debug_process_lines(s.stats, s.debug_lines);
  scene_debug_texture_lines(s.metrics, loaded, pending, s.debug_lines);
}

void lines(const scene_t& s, u64 first, u64 end) {
  ImGui::PushFont(s.font_mono);
  for (u64 i = first; i < end && i < stringarray_size(s.debug_lines); ++i)
    ImGui::TextUnformatted(string_cstr(stringarray_get(s.debug_lines, i)));
  ImGui::PopFont();
}

void dump_memory() {
  pathparts_scope file;
  pathparts_joinf_path(file.get(), context_data_folder(), "%s_memdump.csv", string_cstr(context_file_stem()));
  memory_dump(string_cstr(file.get().path));
}

}  // namespace

void scene_debug_window(scene_t& s, displayoptions_t& o) {
  (void)o;
  zu_ASSERT_TEXT(GUIApplication::running() != nullptr, "app != nullptr");
  sample(s);
  if (ImGui::Button("Reload QT stylesheet")) stylesheet_apply();
  if (ImGui::Button("Show ImGui style editor")) {
    s.show_style_editor = true;
    ImGui::SetWindowFocus(kStyleEditor);
  }
  if (ImGui::Button("Show ImGui demo window")) {
    s.show_demo = true;
    ImGui::SetWindowFocus(kDemoWindow);
  }
  if (ImGui::Button("Save ImGui style")) scene_style_save();
  if (ImGui::Button("Enable debug camera")) MainWindow::enableDebugCamera(nullptr);
  ImGui::Separator();
  lines(s, 0, SCENEDEBUG_ProcessLines);
  if (ImGui::Button("Dump memory")) dump_memory();
  ImGui::Separator();
  lines(s, SCENEDEBUG_ProcessLines, stringarray_size(s.debug_lines));
  ImGui::Separator();
  if (ImGui::Button("FORCE ASSERT")) zu_ASSERT_TEXT(false, "0");
  // Free windows over the tiles, open until their own close button is pressed.
  if (s.show_demo) ImGui::ShowDemoWindow(&s.show_demo);
  if (s.show_style_editor) {
    if (ImGui::Begin(kStyleEditor, &s.show_style_editor)) ImGui::ShowStyleEditor();
    ImGui::End();
  }
}

}  // namespace zu
