#pragma once
// The five windows of a display: which view each shows, where each sits, and the
// letters under which the kinds are kept between runs ("ABCDE" for the default).
// Our Dear ImGui has no docking, so the windows are tiled here, split as a dock
// builder splits: by default the filmstrip takes the lower 20 %, the tools a left
// column of 20 % split 30/35/35. The operator drags the dividers between the
// tiles to change the four split shares.
#include "zu/app/app_ids.h"
#include "zu/core/core_string.h"
#include "zu/image/image_geometry.h"

namespace zu {

struct appoptions_t;


constexpr u32 SCENE_NumWindows = 5;

// The splits of the tiling, each the share of its parent the split-off part takes.
enum scenesplit_t : u32 {
  SCENESPLIT_Filmstrip,  // window 1, of the display's height
  SCENESPLIT_Tools,      // the tool column (windows 2-4), of the width above the filmstrip
  SCENESPLIT_LowerTools, // windows 3 and 4, of the tool column's height
  SCENESPLIT_LastTool,   // window 4, of the height of windows 3 and 4
  SCENESPLIT_Count
};
// No drag makes a tile vanish or take its parent whole.
constexpr f32 SCENE_MinSplit = 0.05f;
constexpr f32 SCENE_MaxSplit = 0.95f;
// The grip of a divider, centred on the border between two tiles.
constexpr f32 SCENE_DividerWidth = 6.0f;

struct scenewindow_t {
  u32 index;  // position in the layout; 0 is the main window
  u32 loupe;  // the loupe it uses when it shows a Loupe
  s32 type;  // scenetype_t
  string_t name;  // "WINDOW %u"
};

struct scenelayout_t {
  rect_t ssrect;
  scenewindow_t windows[SCENE_NumWindows];
  f32 splits[SCENESPLIT_Count];
};

void scenelayout_init(scenelayout_t& layout);
void scenelayout_free(scenelayout_t& layout);
// The default kinds, loupes and splits.
void scenelayout_reset(scenelayout_t& layout);
// String number `view_index` of the saved layouts: position i's letter 'A'..'G'
// sets window i's kind; anything else leaves it.
void scenelayout_load(scenelayout_t& layout, const appoptions_t& options, u32 view_index);
void scenelayout_save(const scenelayout_t& layout, appoptions_t& options, u32 view_index);
// Moves window `index`'s view into the main window and the main one's into it;
// false for the main window itself and for a Filmstrip, which offer no swap.
bool scenelayout_swap(scenelayout_t& layout, u32 index);

// Where each window sits inside the layout's `ssrect`; hidden windows get no rect
// (shown false).
void scenelayout_tile(const scenelayout_t& layout, bool show_filmstrip, bool show_tools,
                      rect_t out[SCENE_NumWindows], bool shown[SCENE_NumWindows]);

// The grip of each split shown: a strip across the border it moves; `vertical`
// when the border runs top to bottom (it moves left and right).
struct scenedivider_t {
  rect_t ssrect;
  bool vertical;
  bool shown;
};
void scenelayout_dividers(const scenelayout_t& layout, bool show_filmstrip, bool show_tools,
                          scenedivider_t out[SCENESPLIT_Count]);
// Moves the border of `split` to the mouse at (x, y), within the split's limits.
void scenelayout_drag(scenelayout_t& layout, bool show_filmstrip, bool show_tools, u32 split, f32 x, f32 y);

// Keyboard navigation of the photo list: the row to show, or -1 for none. Left
// wins over Right, Right over Home, Home over End; with no current row (-1)
// Right goes to the first.
struct scenekeys_t {
  bool left, right, home, end;
};
s64 scene_navigate_row(s64 current, s64 rows, const scenekeys_t& keys);

}  // namespace zu
