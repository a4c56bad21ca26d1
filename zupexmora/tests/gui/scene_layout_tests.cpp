// The display's five windows: kinds and their saved letters, the swap into the
// main window, the tiling and its dividers, and keyboard navigation of the photo
// list.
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
    f32 splits[SCENESPLIT_Count];
    rect_t rects[SCENE_NumWindows];
    bool shown[SCENE_NumWindows];
  } cases[] = {
      {true, true, {0.2f, 0.2f, 0.7f, 0.5f},
       {rect_make(200, 0, 1000, 400), rect_make(0, 400, 1000, 500), rect_make(0, 0, 200, 120),
        rect_make(0, 120, 200, 260), rect_make(0, 260, 200, 400)},
       {true, true, true, true, true}},
      {false, true, {0.2f, 0.2f, 0.7f, 0.5f},
       {rect_make(200, 0, 1000, 500), {}, rect_make(0, 0, 200, 150), rect_make(0, 150, 200, 325),
        rect_make(0, 325, 200, 500)},
       {true, false, true, true, true}},
      {true, false, {0.2f, 0.2f, 0.7f, 0.5f}, {rect_make(0, 0, 1000, 400), rect_make(0, 400, 1000, 500), {}, {}, {}},
       {true, true, false, false, false}},
      {false, false, {0.2f, 0.2f, 0.7f, 0.5f}, {screen, {}, {}, {}, {}}, {true, false, false, false, false}},
      // Moved splits: a small filmstrip, a wide column whose lower part is window 3's.
      {true, true, {0.1f, 0.3f, 0.6f, 0.25f},
       {rect_make(300, 0, 1000, 450), rect_make(0, 450, 1000, 500), rect_make(0, 0, 300, 180),
        rect_make(0, 180, 300, 382.5f), rect_make(0, 382.5f, 300, 450)},
       {true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "filmstrip " << c.filmstrip << " tools " << c.tools << " split "
                                      << c.splits[0]);
    layout.ssrect = screen;
    for (u32 i = 0; i < SCENESPLIT_Count; ++i) layout.splits[i] = c.splits[i];
    rect_t out[SCENE_NumWindows];
    bool shown[SCENE_NumWindows];
    scenelayout_tile(layout, c.filmstrip, c.tools, out, shown);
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

// Each divider sits on the border its split moves and follows the mouse there,
// within the limits; a split whose panel is hidden has no divider and no drag.
TEST_F(SceneLayoutTest, DividersSitOnTheirBordersAndDragsMoveOnlyTheirSplit) {
  layout.ssrect = rect_make(0, 0, 1000, 500);
  scenedivider_t d[SCENESPLIT_Count];
  scenelayout_dividers(layout, true, true, d);
  const struct {
    bool vertical;
    rect_t grip;
    f32 x, y;  // where the mouse drags it
    f32 share;
  } cases[] = {
      {false, rect_make(0, 397, 1000, 403), 500, 475, 0.05f},   // as small as it goes
      {true, rect_make(197, 0, 203, 475), 350, 100, 0.35f},     // the column, above the new filmstrip
      {false, rect_make(0, 139.5f, 350, 145.5f), 10, 95, 0.8f}, // of the column's 475
      {false, rect_make(0, 282, 350, 288), 10, -40, 0.95f},      // of windows 3 and 4: 380
  };
  for (u32 i = 0; i < SCENESPLIT_Count; ++i) {
    SCOPED_TRACE(i);
    scenelayout_dividers(layout, true, true, d);
    ASSERT_TRUE(d[i].shown);
    EXPECT_EQ(d[i].vertical, cases[i].vertical);
    EXPECT_NEAR(d[i].ssrect.min.x, cases[i].grip.min.x, 1e-3);
    EXPECT_NEAR(d[i].ssrect.min.y, cases[i].grip.min.y, 1e-3);
    EXPECT_NEAR(d[i].ssrect.max.x, cases[i].grip.max.x, 1e-3);
    EXPECT_NEAR(d[i].ssrect.max.y, cases[i].grip.max.y, 1e-3);
    const f32 before[SCENESPLIT_Count] = {layout.splits[0], layout.splits[1], layout.splits[2], layout.splits[3]};
    scenelayout_drag(layout, true, true, i, cases[i].x, cases[i].y);
    for (u32 k = 0; k < SCENESPLIT_Count; ++k) EXPECT_FLOAT_EQ(layout.splits[k], k == i ? cases[i].share : before[k]);
  }
  // The filmstrip hidden: its split neither shows a divider nor moves.
  scenelayout_dividers(layout, false, true, d);
  EXPECT_FALSE(d[SCENESPLIT_Filmstrip].shown);
  EXPECT_TRUE(d[SCENESPLIT_Tools].shown);
  scenelayout_drag(layout, false, true, SCENESPLIT_Filmstrip, 0, 250);
  EXPECT_FLOAT_EQ(layout.splits[SCENESPLIT_Filmstrip], 0.05f);
  scenelayout_reset(layout);
  EXPECT_FLOAT_EQ(layout.splits[SCENESPLIT_Filmstrip], 0.2f);
  EXPECT_FLOAT_EQ(layout.splits[SCENESPLIT_LastTool], 0.5f);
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
