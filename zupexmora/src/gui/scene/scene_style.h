#pragma once
// The look of Dear ImGui inside the display windows: a JSON style file in the
// data folder overrides one beside the executable, which overrides the
// application's built-in style. Each file holds 31 numbers and 50 colours.
#include <imgui.h>

#include "zu/core/core_json.h"
#include "zu/core/core_path.h"

namespace zu {

// A colour this Dear ImGui has no slot for: kept in the file, not applied.
constexpr s32 GPUSTYLE_NoColour = -1;

struct scenestylenumber_t {
  const char* key;
  u32 offset;  // of the float inside ImGuiStyle
  f32 builtin;
  f32 min, max;  // what the display can draw with; a file's value is clamped to it
};
struct scenestylecolour_t {
  const char* key;
  s32 colour;  // ImGuiCol_ index or GPUSTYLE_NoColour
  f32 red, green, blue, alpha;
};
constexpr u32 SCENESTYLE_NumNumbers = 31;
constexpr u32 SCENESTYLE_NumColours = 50;
extern const scenestylenumber_t scenestyle_numbers[SCENESTYLE_NumNumbers];
extern const scenestylecolour_t scenestyle_colours[SCENESTYLE_NumColours];

// "<stem>_imguistyle.json"
void scene_style_filename(string_t& name);
// The user file, then the one in `exe_folder`; false when neither loads.
bool scene_style_find_in(const path_t& data_folder, const path_t& exe_folder, string_t& path, string_t& text);
bool scene_style_find(string_t& path, string_t& text);
// False (logged, style unchanged) for text that is not JSON.
bool scene_style_apply_to(ImGuiStyle& style, const string_t& text);
bool scene_style_write(const ImGuiStyle& style, jsonwriter_t& w);
// On the current Dear ImGui context.
void scene_style_load();
void scene_style_apply(const string_t& text);
void scene_style_save();
// The same, for a file of a given path (tests, other folders).
bool scene_style_save_to(const ImGuiStyle& style, const string_t& path);

}  // namespace zu
