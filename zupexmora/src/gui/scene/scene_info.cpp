// The Info window's layout switch and photo texts.
#include "gui/scene/scene_info.h"

namespace zu {

// With width 400, paddings and spacings of 8 and a scroll bar of 14, 354 remains; a caption 178
// wide needs 356, so the layout turns compact, while 177 needs exactly 354 and keeps the columns.
bool scene_info_is_compact(f32 width, f32 padding_x, f32 spacing_x, f32 scrollbar, f32 caption_width) {
  return width - 2.0f * padding_x - 2.0f * spacing_x - scrollbar < 2.0f * caption_width;
}

const string_t& scene_photo_name(const photo_t& photo) {
  return string_is_empty(photo.name) ? photo.computed_name : photo.name;
}

void scene_photo_size_text(const photo_t& photo, const char* separator, string_t& out) {
  if (photo.format >= CODEC_Unknown) {
    string_printf(out, "%u x %u", photo.width, photo.height);
    return;
  }
  string_printf(out, "%u x %u%s%s", photo.width, photo.height, separator, string_cstr(codec_name(photo.format)));
}

}  // namespace zu
