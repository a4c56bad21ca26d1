// The display's five windows: kinds and their saved letters, the swap into the
// main window, the tiling, and keyboard navigation of the photo list.
#include "app_support.h"
#include "gui/scene/scene_layout.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"

namespace zu::test {
namespace {

class SceneLayoutTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    scenelayout_init(layout);
  }
  void TearDown() override {
    scenelayout_free(layout);
    appoptions_clear_scene_layouts(app_options());
    AppTest::TearDown();
  }
  std::string saved(u32 view) {
    text_t out("");
    appoptions_scene_layout(app_options(), view, out.s);
    return string_cstr(out.s);
  }
  std::string kinds() const {
    std::string s;
    for (const scenewindow_t& w : layout.windows) s += char('A' + w.type);
    return s;
  }
  scenelayout_t layout;
};

TEST_F(SceneLayoutTest, AFreshDisplaySavesTheDefaultLettersUnderItsViewId) {
  EXPECT_EQ(std::string(string_cstr(layout.windows[3].name)), "WINDOW 3");
  scenelayout_load(layout, app_options(), 1);
  scenelayout_save(layout, app_options(), 1);
  EXPECT_EQ(saved(1), "ABCDE");
  EXPECT_EQ(saved(0), "");  // the list grew with an empty entry
}

TEST_F(SceneLayoutTest, SavedLettersSetTheirPositionsAndInvalidOnesAreIgnored) {
  const struct {
    const char* text;
    const char* kinds;
  } cases[] = {
      {"FA", "FACDE"},        // Cameras first, Preview second, the rest default
      {"GGGGGG", "GGGGG"},    // at most five
      {"HZ a!", "ABCDE"},     // nothing in A..G
      {"B?D", "BBDDE"},
      {"", "ABCDE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    scenelayout_reset(layout);
    appoptions_set_scene_layout(app_options(), 0, text_t(c.text));
    scenelayout_load(layout, app_options(), 0);
    EXPECT_EQ(kinds(), c.kinds);
  }
}

TEST_F(SceneLayoutTest, SwapMovesAViewAndItsLoupeIntoTheMainWindow) {
  EXPECT_TRUE(scenelayout_swap(layout, 3));
  EXPECT_EQ(layout.windows[0].type, SCENETYPE_Loupe);
  EXPECT_EQ(layout.windows[0].loupe, 3u);
  EXPECT_EQ(layout.windows[3].type, SCENETYPE_Preview);
  EXPECT_EQ(layout.windows[3].loupe, 0u);
  EXPECT_FALSE(scenelayout_swap(layout, 0));
  EXPECT_FALSE(scenelayout_swap(layout, 1));  // a Filmstrip offers no swap
  EXPECT_EQ(kinds(), "DBCAE");
  scenelayout_reset(layout);
  EXPECT_EQ(kinds(), "ABCDE");
  EXPECT_EQ(layout.windows[3].loupe, 3u);
}

TEST_F(SceneLayoutTest, TilingPutsTheFilmstripBelowAndTheToolsInALeftColumn) {
  const rect_t screen = rect_make(0, 0, 1000, 500);
  struct {
    bool filmstrip, tools;
    rect_t rects[SCENE_NumWindows];
    bool shown[SCENE_NumWindows];
  } cases[] = {
      {true, true,
       {rect_make(200, 0, 1000, 400), rect_make(0, 400, 1000, 500), rect_make(0, 0, 200, 120),
        rect_make(0, 120, 200, 260), rect_make(0, 260, 200, 400)},
       {true, true, true, true, true}},
      {false, true,
       {rect_make(200, 0, 1000, 500), {}, rect_make(0, 0, 200, 150), rect_make(0, 150, 200, 325),
        rect_make(0, 325, 200, 500)},
       {true, false, true, true, true}},
      {true, false, {rect_make(0, 0, 1000, 400), rect_make(0, 400, 1000, 500), {}, {}, {}},
       {true, true, false, false, false}},
      {false, false, {screen, {}, {}, {}, {}}, {true, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "filmstrip " << c.filmstrip << " tools " << c.tools);
    rect_t out[SCENE_NumWindows];
    bool shown[SCENE_NumWindows];
    scenelayout_tile(screen, c.filmstrip, c.tools, out, shown);
    for (u32 i = 0; i < SCENE_NumWindows; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shown[i], c.shown[i]);
      EXPECT_NEAR(out[i].min.x, c.rects[i].min.x, 1e-3);
      EXPECT_NEAR(out[i].min.y, c.rects[i].min.y, 1e-3);
      EXPECT_NEAR(out[i].max.x, c.rects[i].max.x, 1e-3);
      EXPECT_NEAR(out[i].max.y, c.rects[i].max.y, 1e-3);
    }
  }
}

TEST(SceneNavigation, ArrowsHomeAndEndPickTheRowWithLeftFirst) {
  const struct {
    s64 current, rows;
    scenekeys_t keys;
    s64 target;
  } cases[] = {
      {3, 10, {true, false, false, false}, 2},
      {3, 10, {false, true, false, false}, 4},
      {-1, 10, {false, true, false, false}, 0},  // no current row: Right goes to the first
      {-1, 10, {true, false, false, false}, -1},
      {0, 10, {true, false, false, false}, -1},
      {9, 10, {false, true, false, false}, -1},
      {5, 10, {false, false, true, false}, 0},
      {5, 10, {false, false, false, true}, 9},
      {5, 10, {true, true, true, true}, 4},
      {5, 10, {false, true, true, true}, 6},
      {5, 10, {false, false, true, true}, 0},
      {5, 10, {false, false, false, false}, -1},
      {-1, 0, {false, false, false, true}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.current << " of " << c.rows);
    EXPECT_EQ(scene_navigate_row(c.current, c.rows, c.keys), c.target);
  }
}

}  // namespace
}  // namespace zu::test
