#pragma once
// The program's constant identity: the texts that name it and that other parts
// print, send or pass on. `main` stores the one record first thing.
#include "zu/core/core_string.h"

namespace zu {

struct appinfo_t {
  string_t version;
  string_t display_name;
  string_t file_stem;
  string_t id_name;
  string_t organisation;
  string_t organisation_domain;
  string_t update_feed_url;
  string_t home_url;
  string_t documentation_url;
  string_t feedback_url;
  string_t crash_database;
  string_t application_id;
  string_t update_public_key;
  string_t qt_style_sheet;
  string_t imgui_style;
  string_t icon_svg;
  string_t icon_png;
  string_t about_text;
  string_t logo_image;
};

// The program's record.
extern const appinfo_t tavrix4_appinfo;

void set_appinfo(const appinfo_t* info);
const appinfo_t* get_appinfo();

}  // namespace zu
