// Finding, applying and saving the display style. Main thread only: the style
// belongs to the current Dear ImGui context.
#include "gui/scene/scene_style.h"

#include <algorithm>
#include <cmath>

#include "zu/app/app_info.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_fileoverride.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// A table key as a string record over the literal, for the JSON calls.
struct keytext_t {
  string_t s;
  explicit keytext_t(const char* key) { string_init_const(s, key); }
  ~keytext_t() { string_free(s); }
};

f32& number_field(ImGuiStyle& style, const scenestylenumber_t& n) {
  return *reinterpret_cast<f32*>(reinterpret_cast<u8*>(&style) + n.offset);
}
f32 number_field(const ImGuiStyle& style, const scenestylenumber_t& n) {
  return *reinterpret_cast<const f32*>(reinterpret_cast<const u8*>(&style) + n.offset);
}

// A file's number, or nothing for a value that is not a finite number: a NaN or an
// infinity would pass any clamp and reach the layout.
bool finite_number(const jsonnode_t* v, f32& out) {
  if (!v || jsonnode_type(v) != JSONTYPE_Number) return false;
  const f32 f = jsonnode_float(v);
  if (!std::isfinite(f)) return false;
  out = f;
  return true;
}

bool load_candidate(const path_t& folder, const string_t& name, string_t& path, string_t& text) {
  pathparts_scope file;
  pathparts_join_path(file.get(), folder, name);
  // Only a regular file of a bounded size: a named pipe would block the display.
  if (!filesys_load_regular_text_str(file.get().path, FILE_OverrideMaxBytes, text)) return false;
  string_set(path, file.get().path);
  return true;
}

}  // namespace

void scene_style_filename(string_t& name) {
  string_printf(name, "%s_imguistyle.json", string_cstr(context_file_stem()));
}

bool scene_style_find_in(const path_t& data_folder, const path_t& exe_folder, string_t& path, string_t& text) {
  string_t name;
  string_init(name);
  scene_style_filename(name);
  bool found = false;
  if (load_candidate(data_folder, name, path, text)) {
    logquote_t quote;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "using custom imgui style: %s\n%s", string_cstr(path),
               log_quote(quote, text));
    found = true;
  } else {
    found = load_candidate(exe_folder, name, path, text);
  }
  string_free(name);
  return found;
}

bool scene_style_find(string_t& path, string_t& text) {
  pathparts_scope exe;
  pathparts_set_exe(exe.get());
  return scene_style_find_in(context_data_folder(), exe.get().directory, path, text);
}

bool scene_style_apply_to(ImGuiStyle& style, const string_t& text) {
  jsondoc_t doc;
  jsondoc_init(doc);
  const jsonnode_t* root = jsondoc_parse(doc, text) ? jsondoc_root(doc) : nullptr;
  if (!root || jsonnode_type(root) != JSONTYPE_Object) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "unable to read imgui style");
    jsondoc_free(doc);
    return false;
  }
  for (const scenestylenumber_t& n : scenestyle_numbers) {
    // Out-of-range values (a negative alpha, a zero minimum window size, 3e38)
    // fail Dear ImGui's checks or overflow its layout at the next frame.
    f32 f = 0;
    if (finite_number(jsonnode_find(root, keytext_t(n.key).s), f)) number_field(style, n) = std::clamp(f, n.min, n.max);
  }
  for (const scenestylecolour_t& c : scenestyle_colours) {
    if (c.colour == GPUSTYLE_NoColour) continue;
    // A colour missing from the file becomes transparent black.
    ImVec4 colour(0, 0, 0, 0);
    const jsonnode_t* o = jsonnode_find(root, keytext_t(c.key).s);
    if (o && jsonnode_type(o) == JSONTYPE_Object) {
      const char* names[4] = {"red", "green", "blue", "alpha"};
      f32* parts[4] = {&colour.x, &colour.y, &colour.z, &colour.w};
      for (int i = 0; i < 4; ++i) {
        f32 f = 0;
        if (finite_number(jsonnode_find(o, keytext_t(names[i]).s), f)) *parts[i] = std::clamp(f, 0.0f, 1.0f);
      }
    }
    style.Colors[c.colour] = colour;
  }
  jsondoc_free(doc);
  return true;
}

bool scene_style_write(const ImGuiStyle& style, jsonwriter_t& w) {
  jsonblock_t root;
  if (!jsonwriter_begin(w, JSONTYPE_Object, root, true)) return false;
  bool ok = true;
  for (const scenestylenumber_t& n : scenestyle_numbers)
    ok = ok && jsonwriter_add_float(w, keytext_t(n.key).s, number_field(style, n));
  for (const scenestylecolour_t& c : scenestyle_colours) {
    // Without a slot here the built-in value is written, so the file stays whole.
    ImVec4 v = c.colour == GPUSTYLE_NoColour ? ImVec4(c.red, c.green, c.blue, c.alpha) : style.Colors[c.colour];
    jsonblock_t block;
    ok = ok && jsonwriter_begin_named(w, JSONTYPE_Object, block, keytext_t(c.key).s, true);
    ok = ok && jsonwriter_add_float(w, ZU_STR("red"), v.x) && jsonwriter_add_float(w, ZU_STR("green"), v.y) &&
         jsonwriter_add_float(w, ZU_STR("blue"), v.z) && jsonwriter_add_float(w, ZU_STR("alpha"), v.w);
    if (ok) jsonwriter_end(w);
  }
  if (ok) jsonwriter_end(w);
  return ok;
}

void scene_style_load() {
  string_t path, text;
  string_init(path);
  string_init(text);
  if (scene_style_find(path, text))
    scene_style_apply(text);
  else
    scene_style_apply(get_appinfo()->imgui_style);
  string_free(path);
  string_free(text);
}

void scene_style_apply(const string_t& text) { scene_style_apply_to(ImGui::GetStyle(), text); }

bool scene_style_save_to(const ImGuiStyle& style, const string_t& path) {
  jsonwriter_t w;
  jsonwriter_init(w);
  jsonwriter_lock(w);
  bool ok = false;
  if (!scene_style_write(style, w)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to write imgui style");
  } else if (filesys_save_text_str(path, w.output, FILEFLAG_UTF8Bom | FILEFLAG_SafeSave | FILEFLAG_CreateDir)) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "imgui style saved to: %s", string_cstr(path));
    ok = true;
  } else {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to save imgui style");
  }
  jsonwriter_unlock(w);
  jsonwriter_free(w);
  return ok;
}

void scene_style_save() {
  string_t name;
  string_init(name);
  scene_style_filename(name);
  pathparts_scope file;
  pathparts_join_path(file.get(), context_data_folder(), name);
  scene_style_save_to(ImGui::GetStyle(), file.get().path);
  string_free(name);
}

}  // namespace zu
