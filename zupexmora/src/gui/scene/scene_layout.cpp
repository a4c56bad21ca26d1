// Window kinds, their saved letters, the swap into the main window, and the tiling
// with the dividers that move its splits.
#include "gui/scene/scene_layout.h"

#include <algorithm>
#include <utility>

#include "zu/app/app_options.h"
#include "zu/core/core_log.h"

namespace zu {

void scenelayout_init(scenelayout_t& layout) {
  layout.ssrect = rect_t{};
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    scenewindow_t& w = layout.windows[i];
    // Index and name belong to the position and stay put when views are swapped; only kind and
    // loupe travel.
    w.index = i;
    string_init(w.name);
    string_printf(w.name, "WINDOW %u", i);
  }
  scenelayout_reset(layout);
}

void scenelayout_free(scenelayout_t& layout) {
  for (scenewindow_t& w : layout.windows) string_free(w.name);
}

// Leaves names and rectangle alone, so it can be called again on a layout in use without leaking a
// string.
void scenelayout_reset(scenelayout_t& layout) {
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    layout.windows[i].loupe = i;
    layout.windows[i].type = s32(i);  // Preview, Filmstrip, Info, Loupe, Live View
  }
  layout.splits[SCENESPLIT_Filmstrip] = 0.2f;
  layout.splits[SCENESPLIT_Tools] = 0.2f;
  layout.splits[SCENESPLIT_LowerTools] = 0.7f;
  layout.splits[SCENESPLIT_LastTool] = 0.5f;
}

// Overwrites only what the text covers, so the layout must be initialised first. "DB" gives window
// 0 kind 3 and window 1 kind 1, and windows 2 to 4 keep theirs.
void scenelayout_load(scenelayout_t& layout, const appoptions_t& options, u32 view_index) {
  string_t text;
  string_init(text);
  appoptions_scene_layout(options, view_index, text);
  const char* letters = string_cstr(text);
  for (u32 i = 0; i < SCENE_NumWindows && letters[i] != '\0'; ++i) {
    s32 type = s32(letters[i]) - 'A';
    // A character below 'A' gives a negative number ('1' gives -16), which must be turned away
    // before the cast makes it a huge unsigned one.
    if (type >= 0 && scenetype_is_valid(u64(type))) layout.windows[i].type = type;
  }
  string_free(text);
}

void scenelayout_save(const scenelayout_t& layout, appoptions_t& options, u32 view_index) {
  // The extra zeroed element ends the string.
  char letters[SCENE_NumWindows + 1] = {};
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    s32 type = layout.windows[i].type;
    // An invalid kind is written as 'A' rather than skipped, because loading matches letters to
    // windows by position.
    letters[i] = char('A' + (type >= 0 && scenetype_is_valid(u64(type)) ? type : 0));
  }
  string_t text;
  string_init(text);
  string_set_cstr(text, letters);
  appoptions_set_scene_layout(options, view_index, text);
  string_free(text);
}

bool scenelayout_swap(scenelayout_t& layout, u32 index) {
  if (index == 0 || index >= SCENE_NumWindows) return false;
  scenewindow_t& w = layout.windows[index];
  // The kind is tested, not index 1, since a loaded layout can put a Filmstrip in another window.
  if (w.type == SCENETYPE_Filmstrip) return false;
  scenewindow_t& main = layout.windows[0];
  // The loupe number goes along with the view, so a Loupe that changes windows keeps its own
  // centre and zoom.
  std::swap(w.loupe, main.loupe);
  std::swap(w.type, main.type);
  return true;
}

namespace {

// The rectangle each split divides, and the tiles: as a dock builder splits, the
// split-off part takes the share, the rest stays with the node that was split.
struct tiling_t {
  // A tile has meaning only where its shown flag is set, and a parent only where its split flag
  // is.
  rect_t tiles[SCENE_NumWindows];
  bool shown[SCENE_NumWindows];
  rect_t parents[SCENESPLIT_Count];
  bool splits[SCENESPLIT_Count];
};

// The lower `share` of `r` split off into `lower`; `r` keeps the rest.
void split_down(rect_t& r, f32 share, rect_t& lower) {
  // The share counts from the bottom: for r from 0 to 1000 and a share of 0.2, y is 800, lower
  // gets 800 to 1000 and r keeps 0 to 800. Lower must be made before r is cut, as it needs the old
  // bottom edge.
  const f32 y = r.max.y - (r.max.y - r.min.y) * share;
  lower = rect_make(r.min.x, y, r.max.x, r.max.y);
  r.max.y = y;
}

tiling_t tiling(const scenelayout_t& layout, bool show_filmstrip, bool show_tools) {
  zu_ASSERT_TEXT(rect_is_valid(layout.ssrect), "rect_is_valid(obj.ssrect)");
  tiling_t t{};
  const f32* share = layout.splits;
  rect_t main = layout.ssrect;
  if (show_filmstrip) {
    // The parent is recorded before the split shrinks main; dividers and dragging need the
    // undivided rectangle.
    t.parents[SCENESPLIT_Filmstrip] = main;
    t.splits[SCENESPLIT_Filmstrip] = true;
    split_down(main, share[SCENESPLIT_Filmstrip], t.tiles[1]);
    t.shown[1] = true;
  }
  if (show_tools) {
    // Main has already lost the filmstrip here, so the tool column ends above it and the filmstrip
    // runs the full width.
    t.parents[SCENESPLIT_Tools] = main;
    t.splits[SCENESPLIT_Tools] = true;
    const f32 x = main.min.x + (main.max.x - main.min.x) * share[SCENESPLIT_Tools];
    rect_t column = rect_make(main.min.x, main.min.y, x, main.max.y);
    main.min.x = x;
    t.parents[SCENESPLIT_LowerTools] = column;
    t.splits[SCENESPLIT_LowerTools] = true;
    rect_t lower;
    split_down(column, share[SCENESPLIT_LowerTools], lower);
    t.parents[SCENESPLIT_LastTool] = lower;
    t.splits[SCENESPLIT_LastTool] = true;
    // With the default shares a column from 0 to 1000 is cut at 300, then its lower part at 650:
    // window 2 gets 0 to 300, window 3 gets 300 to 650 and window 4 gets 650 to 1000.
    split_down(lower, share[SCENESPLIT_LastTool], t.tiles[4]);
    t.tiles[2] = column;
    t.tiles[3] = lower;
    t.shown[2] = t.shown[3] = t.shown[4] = true;
  }
  t.tiles[0] = main;
  t.shown[0] = true;
  return t;
}

}  // namespace

void scenelayout_tile(const scenelayout_t& layout, bool show_filmstrip, bool show_tools,
                      rect_t out[SCENE_NumWindows], bool shown[SCENE_NumWindows]) {
  const tiling_t t = tiling(layout, show_filmstrip, show_tools);
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    out[i] = t.tiles[i];
    shown[i] = t.shown[i];
  }
}

void scenelayout_dividers(const scenelayout_t& layout, bool show_filmstrip, bool show_tools,
                          scenedivider_t out[SCENESPLIT_Count]) {
  const tiling_t t = tiling(layout, show_filmstrip, show_tools);
  const f32 half = SCENE_DividerWidth / 2;
  for (u32 i = 0; i < SCENESPLIT_Count; ++i) {
    out[i] = scenedivider_t{};
    if (!t.splits[i]) continue;
    const rect_t& p = t.parents[i];
    out[i].shown = true;
    out[i].vertical = i == SCENESPLIT_Tools;
    if (out[i].vertical) {
      const f32 x = p.min.x + (p.max.x - p.min.x) * layout.splits[i];
      // Uses the same formula as the tiling, so the grip stays centred on the edge the tiles
      // share; a change to one must be made in both.
      out[i].ssrect = rect_make(x - half, p.min.y, x + half, p.max.y);
    } else {
      const f32 y = p.max.y - (p.max.y - p.min.y) * layout.splits[i];
      out[i].ssrect = rect_make(p.min.x, y - half, p.max.x, y + half);
    }
  }
}

void scenelayout_drag(scenelayout_t& layout, bool show_filmstrip, bool show_tools, u32 split, f32 x, f32 y) {
  if (split >= SCENESPLIT_Count) return;
  // A split's parent does not depend on its own share, only on those of the splits above it, so
  // the border follows the mouse without feeding back into its own measure.
  const tiling_t t = tiling(layout, show_filmstrip, show_tools);
  if (!t.splits[split]) return;
  const rect_t& p = t.parents[split];
  const f32 w = p.max.x - p.min.x, h = p.max.y - p.min.y;
  // The tools split from the left, every other from the bottom.
  const bool vertical = split == SCENESPLIT_Tools;
  // A parent without extent along the split would mean dividing by zero, so the share is kept.
  if (vertical ? w <= 0 : h <= 0) return;
  // The inverse of the tiling: in a parent from 0 to 1000 high, y = 800 gives 0.2, and y = 990
  // gives 0.01, which is raised to 0.05.
  const f32 share = vertical ? (x - p.min.x) / w : (p.max.y - y) / h;
  layout.splits[split] = std::clamp(share, SCENE_MinSplit, SCENE_MaxSplit);
}

s64 scene_navigate_row(s64 current, s64 rows, const scenekeys_t& keys) {
  if (rows <= 0) return -1;
  s64 target = -1;
  if (keys.left)
    target = current < 0 ? -1 : current - 1;
  else if (keys.right)
    target = current < 0 ? 0 : current + 1;
  else if (keys.home)
    target = 0;
  else if (keys.end)
    target = rows - 1;
  // Steps past either end give -1 instead of wrapping: with 10 rows and row 9 current, Right aims
  // at 10 and yields none.
  return target >= 0 && target < rows ? target : -1;
}

}  // namespace zu
