// The display style file: the fallback chain, partial and broken files, a round
// trip, and the written file read back by Python's own json module.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_support.h"
#include "gui/scene/scene_style.h"
#include "zu/app/app_info.h"

namespace zu::test {
namespace {

// Runs the style functions on plain ImGuiStyle objects, with small JSON files written into two
// folders that stand for the user's data folder and the executable's. The finder picks a file and
// returns its path and text, the apply step turns such text into a style, and the save step writes
// a style out again. Most checks walk the two tables of numbers and colours, so a new table entry
// is covered without a new test. The log is checked as well, because a failed step has to say so
// there.
class SceneStyleTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    user = data_home();
    exe = data_home() + "/exe";
    std::filesystem::create_directories(exe);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line looks for it.
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  }
  // Both results are copied into std::string before the locals they came from go away, and they
  // are overwritten even when nothing was found.
  bool find(std::string& path, std::string& text) {
    path_t data_folder, exe_folder;
    path_init(data_folder);
    path_init(exe_folder);
    path_set(data_folder, text_t(user));
    path_set(exe_folder, text_t(exe));
    text_t found_path(""), found_text("");
    bool found = scene_style_find_in(data_folder, exe_folder, found_path.s, found_text.s);
    path = string_cstr(found_path.s);
    text = string_cstr(found_text.s);
    path_free(data_folder);
    path_free(exe_folder);
    return found;
  }
  // The table's offset counts bytes from the start of ImGuiStyle and must point at a single f32;
  // FramePaddingX and FramePaddingY are therefore two entries for one ImVec2.
  static f32 number(const ImGuiStyle& s, const scenestylenumber_t& n) {
    return *reinterpret_cast<const f32*>(reinterpret_cast<const u8*>(&s) + n.offset);
  }
  std::string user, exe;
  const std::string name = "/tavrix4_imguistyle.json";
};

TEST_F(SceneStyleTest, BuiltInStyleHoldsTheTableValuesAndLeavesTheTableColours) {
  ImGuiStyle style;
  const ImVec4 table_header = style.Colors[ImGuiCol_TableHeaderBg];
  ASSERT_TRUE(scene_style_apply_to(style, get_appinfo()->imgui_style));
  for (const scenestylenumber_t& n : scenestyle_numbers) EXPECT_FLOAT_EQ(number(style, n), n.builtin) << n.key;
  for (const scenestylecolour_t& c : scenestyle_colours) {
    // Such an entry has a key in the file but no slot in Colors, so it must not be used as an
    // index.
    if (c.colour == GPUSTYLE_NoColour) continue;
    SCOPED_TRACE(c.key);
    EXPECT_FLOAT_EQ(style.Colors[c.colour].x, c.red);
    EXPECT_FLOAT_EQ(style.Colors[c.colour].y, c.green);
    EXPECT_FLOAT_EQ(style.Colors[c.colour].z, c.blue);
    EXPECT_FLOAT_EQ(style.Colors[c.colour].w, c.alpha);
  }
  EXPECT_EQ(style.Colors[ImGuiCol_TableHeaderBg].x, table_header.x);
  // Literal values, because the loops above compare with the table and would still pass if the
  // table itself changed.
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TitleBg].x, 0.207843f);
  EXPECT_FLOAT_EQ(style.WindowTitleAlign.y, 0.5f);
}

TEST_F(SceneStyleTest, UserFileOverridesTheExecutableFolderWhichOverridesTheBuiltIn) {
  std::string path, text;
  // Having no file in either folder is a normal case: the finder returns false and logs nothing.
  log.clear();
  EXPECT_FALSE(find(path, text));
  EXPECT_TRUE(log.lines().empty()) << log.dump();

  write(exe + name, "{\"Alpha\": 0.25}");
  ASSERT_TRUE(find(path, text));
  EXPECT_EQ(path, exe + name);
  EXPECT_EQ(text, "{\"Alpha\": 0.25}");
  // A file from the executable folder is used silently; the user's own is announced with its path
  // and full text.
  EXPECT_TRUE(log.lines().empty()) << log.dump();

  write(user + name, "{\"Alpha\": 0.75}");
  ASSERT_TRUE(find(path, text));
  EXPECT_EQ(path, user + name);
  EXPECT_EQ(log.count("using custom imgui style: " + user + name + "\n{\"Alpha\": 0.75}", LOGLEVEL_Info), 1u);
}

TEST_F(SceneStyleTest, APipeInTheDataFolderIsLoggedAndTheExecutableFolderServes) {
  write(exe + name, "{\"Alpha\": 0.25}");
  // Opening a pipe for reading waits for a writer, so a finder that opened it before checking its
  // type would hang here.
  ASSERT_EQ(mkfifo((user + name).c_str(), 0600), 0);
  std::string path, text;
  ASSERT_TRUE(find(path, text));
  EXPECT_EQ(path, exe + name);
  EXPECT_EQ(log.count("file is not a regular file: " + user + name, LOGLEVEL_Error), 1u) << log.dump();
  std::remove((user + name).c_str());
}

TEST_F(SceneStyleTest, PartialFileSetsItsNumbersKeepsTheRestAndClearsMissingColours) {
  ImGuiStyle style;
  style.WindowRounding = 7.0f;
  ASSERT_TRUE(scene_style_apply_to(style, text_t("{\"Alpha\": 0.5, \"Text\": {\"green\": 0.25}}")));
  EXPECT_FLOAT_EQ(style.Alpha, 0.5f);
  EXPECT_FLOAT_EQ(style.WindowRounding, 7.0f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].y, 0.25f);
  // A colour that is present but lacks a channel gets 0 for it, not the 1.0 the constructor gave
  // Text.
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].x, 0.0f);
  for (int c : {ImGuiCol_WindowBg, ImGuiCol_Button, ImGuiCol_ModalWindowDimBg}) {
    EXPECT_EQ(style.Colors[c].x + style.Colors[c].y + style.Colors[c].z, 0.0f);
    EXPECT_EQ(style.Colors[c].w, 0.0f);
  }
}

TEST_F(SceneStyleTest, InvalidJsonLeavesTheStyleAsItWas) {
  // An object left open, valid JSON that is no object, and a bare word. The first names Alpha 0.5
  // before it breaks off, so a style filled while parsing would show 0.5 instead of 0.3.
  for (const char* bad : {"{\"Alpha\": 0.5", "[1, 2]", "Alpha"}) {
    SCOPED_TRACE(bad);
    ImGuiStyle style;
    style.Alpha = 0.3f;
    style.Colors[ImGuiCol_Text] = ImVec4(0.1f, 0.2f, 0.3f, 0.4f);
    log.clear();
    EXPECT_FALSE(scene_style_apply_to(style, text_t(bad)));
    EXPECT_EQ(log.count("unable to read imgui style", LOGLEVEL_Error), 1u);
    EXPECT_FLOAT_EQ(style.Alpha, 0.3f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].z, 0.3f);
  }
}

// Draws one frame with a window, a button, a slider and a child in a context of its own:
// Dear ImGui checks the style at the frame's start and lays out with every number.
void draw_a_frame(const ImGuiStyle& style) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(640, 480);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The pixels are not used; the call builds the font atlas, which NewFrame needs.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::GetStyle() = style;
  // Dear ImGui keeps a new auto-sized window hidden in its first frame while it measures the
  // contents, so the second frame lays it out in full.
  for (int frame = 0; frame < 2; ++frame) {
    ImGui::NewFrame();
    ImGui::Begin("style");
    ImGui::Button("button");
    static float value = 0.5f;
    ImGui::SliderFloat("slider", &value, 0.0f, 1.0f);
    ImGui::BeginChild("child", ImVec2(100, 100), true);
    ImGui::Text("text");
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
  }
  ImGui::DestroyContext(ctx);
}

TEST_F(SceneStyleTest, HostileNumbersAreClampedAndNonFiniteOnesAreIgnored) {
  // The values expected after clamping. 3e38 still fits a float and goes to the maximum, such as
  // 1024 for WindowMinSizeX, while 1e999 becomes infinity and leaves the number at its built-in
  // 32. An infinite red ends at 0, like any missing channel.
  struct hostile_t {
    const char* text;
    f32 alpha, min_size_x, padding_x, red;
  } cases[] = {
      {"{\"Alpha\": -5, \"WindowMinSizeX\": -1, \"FramePaddingX\": -3, \"Text\": {\"red\": -2}}", 0, 1, 0, 0},
      {"{\"Alpha\": 0, \"WindowMinSizeX\": 0, \"WindowMinSizeY\": 0, \"ScrollbarSize\": 0, \"GrabMinSize\": 0, "
       "\"FramePaddingX\": 0, \"Text\": {\"red\": 0}}",
       0, 1, 0, 0},
      {"{\"Alpha\": 3e38, \"WindowMinSizeX\": 3e38, \"FramePaddingX\": 3e38, \"WindowRounding\": 3e38, "
       "\"ItemSpacingY\": 3e38, \"Text\": {\"red\": 3e38}}",
       1, 1024, 64, 1},
      // Too large for a float: infinity, which counts as absent.
      {"{\"Alpha\": 1e999, \"WindowMinSizeX\": -1e999, \"FramePaddingX\": 1e999, \"Text\": {\"red\": 1e999}}", 1, 32,
       4, 0},
  };
  for (const hostile_t& c : cases) {
    SCOPED_TRACE(c.text);
    ImGuiStyle style;
    // The built-in style goes in first, so a number that is ignored falls back to a known value.
    ASSERT_TRUE(scene_style_apply_to(style, get_appinfo()->imgui_style));
    ASSERT_TRUE(scene_style_apply_to(style, text_t(c.text)));
    EXPECT_FLOAT_EQ(style.Alpha, c.alpha);
    EXPECT_FLOAT_EQ(style.WindowMinSize.x, c.min_size_x);
    EXPECT_FLOAT_EQ(style.FramePadding.x, c.padding_x);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].x, c.red);
    // Also covers numbers without an expected column, such as WindowRounding at 3e38.
    for (const scenestylenumber_t& n : scenestyle_numbers) {
      EXPECT_GE(number(style, n), n.min) << n.key;
      EXPECT_LE(number(style, n), n.max) << n.key;
    }
    draw_a_frame(style);
  }
}

TEST_F(SceneStyleTest, SavedStyleReadsBackTheSameAndIsPlainJsonToPython) {
  ImGuiStyle style;
  ASSERT_TRUE(scene_style_apply_to(style, get_appinfo()->imgui_style));
  // 2.5 and 0.75 are exact in binary, so Python prints them without stray digits.
  style.FramePadding.y = 2.5f;
  style.Colors[ImGuiCol_PlotLines] = ImVec4(0.125f, 0.5f, 0.75f, 1.0f);
  const std::string path = user + name;
  ASSERT_TRUE(scene_style_save_to(style, text_t(path)));
  EXPECT_EQ(log.count("imgui style saved to: " + path, LOGLEVEL_Info), 1u);

  ImGuiStyle back;
  // The text still starts with the byte-order mark, so this also shows that the reader accepts
  // one.
  ASSERT_TRUE(scene_style_apply_to(back, text_t(read(path))));
  for (const scenestylenumber_t& n : scenestyle_numbers) EXPECT_NEAR(number(back, n), number(style, n), 1e-6) << n.key;
  // Goes over every slot, even those the file has no key for; these agree because both styles
  // start from the same constructor.
  for (int c = 0; c < ImGuiCol_COUNT; ++c) {
    EXPECT_NEAR(back.Colors[c].x, style.Colors[c].x, 1e-6) << c;
    EXPECT_NEAR(back.Colors[c].w, style.Colors[c].w, 1e-6) << c;
  }

  // Python's json module: a byte-order mark, 31 numbers then 50 colours, in order.
  std::string expected;
  for (const scenestylenumber_t& n : scenestyle_numbers) expected += std::string(n.key) + ",";
  for (const scenestylecolour_t& c : scenestyle_colours) expected += std::string(c.key) + ",";
  const std::string script =
      "import json,sys\n"
      "raw=open(sys.argv[1],'rb').read()\n"
      "assert raw[:3]==b'\\xef\\xbb\\xbf', 'no BOM'\n"
      "d=json.loads(raw[3:].decode('utf-8'))\n"
      "k=list(d)\n"
      "nums=[x for x in k if isinstance(d[x],(int,float))]\n"
      "cols=[x for x in k if isinstance(d[x],dict) and list(d[x])==['red','green','blue','alpha']]\n"
      "print(len(nums),len(cols),d['FramePaddingY'],d['PlotLines']['blue'])\n"
      "print(','.join(k)+',')\n";
  write(exe + "/check.py", script);
  // Standard error is joined to the output, so a failed assert in the script appears in the test's
  // message.
  FILE* p = popen(("/usr/bin/python3 '" + exe + "/check.py' '" + path + "' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // A missing interpreter shows up here as a non-zero status, since popen itself only starts the
  // shell.
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "31 50 2.5 0.75\n" + expected + "\n");
}

}  // namespace
}  // namespace zu::test
