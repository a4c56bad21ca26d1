// The Debug window drawn in real frames on the null back end: its figures hold
// still between samples a second apart, and its buttons act.
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "gpu_support.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/scene/scene_views.h"
#include "zu/core/core_memory.h"

namespace zu::test {
namespace {

class SceneDebugTest : public SceneViewTest {
 protected:
  void SetUp() override {
    SceneViewTest::SetUp();
    std::ofstream(ini) << "\n";  // an earlier run's settings: no first-run rebuild
    frame();
    scene().layout.windows[0].type = SCENETYPE_Debug;  // the main window, over the whole display
    frame();
  }
  std::vector<std::string> figures() {
    std::vector<std::string> out;
    for (u64 i = 0; i < stringarray_size(scene().debug_lines); ++i)
      out.emplace_back(string_cstr(stringarray_get(scene().debug_lines, i)));
    return out;
  }
  // The number after a figure's caption.
  static u64 value(const std::string& line) { return std::stoull(line.substr(line.find(':') + 1)); }

  // Where a button of the Debug window is: the mouse goes down its left edge
  // until Dear ImGui reports the button hovered.
  ImVec2 find_button(const char* label) {
    ImGui::SetCurrentContext(view.imgui_ctx);
    ImGuiWindow* w = ImGui::FindWindowByName(string_cstr(scene().layout.windows[0].name));
    const ImGuiID id = w ? ImHashStr(label, 0, w->ID) : 0;
    ImGui::SetCurrentContext(nullptr);
    for (s32 y = 0; id && y < input.height; y += 4) {
      input.mouse_x = 12;
      input.mouse_y = y;
      frame();
      ImGui::SetCurrentContext(view.imgui_ctx);
      const bool hovered = ImGui::GetCurrentContext()->HoveredId == id;
      ImGui::SetCurrentContext(nullptr);
      if (hovered) return ImVec2(12, f32(y));
    }
    ADD_FAILURE() << "no button " << label;
    return ImVec2(-1, -1);
  }
  void press(const char* label) {
    const ImVec2 at = find_button(label);
    click(at.x, at.y);
  }
};

TEST_F(SceneDebugTest, FiguresHoldStillWithinASecondAndThenShowTheNewCounts) {
  const std::vector<std::string> first = figures();
  ASSERT_EQ(first.size(), 14u);
  EXPECT_EQ(first[0].rfind("mem allocs:     ", 0), 0u);
  EXPECT_EQ(first[8].rfind("photos loaded:  ", 0), 0u);

  // A hundred blocks and three textures more, drawn again and again within the
  // second: the figures shown do not move, although the gauges they come from did.
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(memory_alloc(4096, 8, tag_make("dbg"), 0));
  gpuphoto_t* asset = gputracker_alloc_asset(gpu.tracker);
  for (u32 level = 0; level < 3; ++level)
    ASSERT_TRUE(gputexture_load(asset->levels[level], pinned("debug" + std::to_string(level), 64, 32)));
  for (int i = 0; i < 9; ++i) {
    clock_override_advance_us(100000);
    frame();
  }
  EXPECT_EQ(figures(), first);

  clock_override_advance_us(200000);  // 1.1 s after the first sample
  frame();
  const std::vector<std::string> next = figures();
  ASSERT_EQ(next.size(), 14u);
  EXPECT_GE(value(next[0]), value(first[0]) + 100);  // mem allocs
  EXPECT_GE(value(next[2]), 90u);                    // mem rate: 100 in 1.1 s at least
  EXPECT_EQ(value(next[10]), value(first[10]) + 3);  // tex allocs
  EXPECT_EQ(value(next[12]), 2u);                    // tex rate: three uploads in 1.1 s

  for (void* b : blocks) memory_free(b);
  gputracker_release_asset(gpu.tracker, asset);
}

TEST_F(SceneDebugTest, DumpMemoryWritesEveryLiveBlockUnderItsHeaderInTheDataFolder) {
  void* block = memory_alloc(12345, 8, tag_make("dbg"), 0);
  const std::string path = data_home() + "/tavrix4_memdump.csv";
  std::filesystem::create_directories(data_home());
  std::filesystem::remove(path);
  press("Dump memory");
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "seq, tag, size, ptr");
  char ptr[32];
  std::snprintf(ptr, sizeof(ptr), "%p", block);
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string seq, tag, size, at;
    std::getline(fields, seq, ',');
    std::getline(fields, tag, ',');
    std::getline(fields, size, ',');
    std::getline(fields, at);
    if (at == std::string(" ") + ptr) {
      found = true;
      EXPECT_EQ(tag, " dbg");
      EXPECT_EQ(size, " 12345");
      EXPECT_GT(std::stoul(seq), 0u);
    }
  }
  EXPECT_TRUE(found) << "no line for the test's block " << ptr;
  memory_free(block);
  std::filesystem::remove(path);
}

TEST_F(SceneDebugTest, TheStyleEditorStaysOpenUntilItsCloseButtonAndOpensAgain) {
  auto editor = [&] {
    ImGui::SetCurrentContext(view.imgui_ctx);
    ImGuiWindow* w = ImGui::FindWindowByName("Style Editor");
    const bool active = w && w->Active;
    ImGui::SetCurrentContext(nullptr);
    return active;
  };
  EXPECT_FALSE(editor());
  press("Show ImGui style editor");
  frame();
  EXPECT_TRUE(scene().show_style_editor);
  EXPECT_TRUE(editor());
  // Its close button, at the right of its title bar.
  ImGui::SetCurrentContext(view.imgui_ctx);
  ImGuiWindow* w = ImGui::FindWindowByName("Style Editor");
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 close(w->Pos.x + w->Size.x - style.FramePadding.x - ImGui::GetFontSize() / 2,
                     w->Pos.y + style.FramePadding.y + ImGui::GetFontSize() / 2);
  ImGui::SetCurrentContext(nullptr);
  click(close.x, close.y);
  frame();
  EXPECT_FALSE(scene().show_style_editor);
  EXPECT_FALSE(editor());
  frame();
  EXPECT_FALSE(editor());
  press("Show ImGui style editor");
  frame();
  EXPECT_TRUE(editor());
}

}  // namespace
}  // namespace zu::test
