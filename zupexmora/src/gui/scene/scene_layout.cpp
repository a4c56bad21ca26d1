// Window kinds, their saved letters, the swap into the main window and the tiling.
#include "gui/scene/scene_layout.h"

#include <utility>

#include "zu/app/app_options.h"
#include "zu/core/core_log.h"

namespace zu {

void scenelayout_init(scenelayout_t& layout) {
  layout.ssrect = rect_t{};
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    scenewindow_t& w = layout.windows[i];
    w.index = i;
    string_init(w.name);
    string_printf(w.name, "WINDOW %u", i);
  }
  scenelayout_reset(layout);
}

void scenelayout_free(scenelayout_t& layout) {
  for (scenewindow_t& w : layout.windows) string_free(w.name);
}

void scenelayout_reset(scenelayout_t& layout) {
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    layout.windows[i].loupe = i;
    layout.windows[i].type = s32(i);  // Preview, Filmstrip, Info, Loupe, Live View
  }
}

void scenelayout_load(scenelayout_t& layout, const appoptions_t& options, u32 view_index) {
  string_t text;
  string_init(text);
  appoptions_scene_layout(options, view_index, text);
  const char* letters = string_cstr(text);
  for (u32 i = 0; i < SCENE_NumWindows && letters[i] != '\0'; ++i) {
    s32 type = s32(letters[i]) - 'A';
    if (type >= 0 && scenetype_is_valid(u64(type))) layout.windows[i].type = type;
  }
  string_free(text);
}

void scenelayout_save(const scenelayout_t& layout, appoptions_t& options, u32 view_index) {
  char letters[SCENE_NumWindows + 1] = {};
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    s32 type = layout.windows[i].type;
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
  if (w.type == SCENETYPE_Filmstrip) return false;
  scenewindow_t& main = layout.windows[0];
  std::swap(w.loupe, main.loupe);
  std::swap(w.type, main.type);
  return true;
}

void scenelayout_tile(const rect_t& ssrect, bool show_filmstrip, bool show_tools, rect_t out[SCENE_NumWindows],
                      bool shown[SCENE_NumWindows]) {
  zu_ASSERT_TEXT(rect_is_valid(ssrect), "rect_is_valid(obj.ssrect)");
  for (u32 i = 0; i < SCENE_NumWindows; ++i) {
    out[i] = rect_t{};
    shown[i] = false;
  }
  // Splits as a dock builder would: the split-off part takes the ratio, the rest
  // stays with the node that was split.
  rect_t main = ssrect;
  if (show_filmstrip) {
    f32 y = main.max.y - (main.max.y - main.min.y) * 0.2f;
    out[1] = rect_make(main.min.x, y, main.max.x, main.max.y);
    main.max.y = y;
    shown[1] = true;
  }
  if (show_tools) {
    f32 x = main.min.x + (main.max.x - main.min.x) * 0.2f;
    rect_t left = rect_make(main.min.x, main.min.y, x, main.max.y);
    main.min.x = x;
    f32 h = left.max.y - left.min.y;
    f32 y3 = left.max.y - h * 0.7f;
    f32 y4 = left.max.y - (left.max.y - y3) * 0.5f;
    out[2] = rect_make(left.min.x, left.min.y, left.max.x, y3);
    out[3] = rect_make(left.min.x, y3, left.max.x, y4);
    out[4] = rect_make(left.min.x, y4, left.max.x, left.max.y);
    shown[2] = shown[3] = shown[4] = true;
  }
  out[0] = main;
  shown[0] = true;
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
  return target >= 0 && target < rows ? target : -1;
}

}  // namespace zu
