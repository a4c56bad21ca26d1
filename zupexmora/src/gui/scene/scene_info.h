#pragma once
// The Info window's rules: when it falls back to its compact layout, and the texts
// it (and the filmstrip's tooltip) shows of a photo.
#include "zu/camera/camera_photo.h"

namespace zu {

// True when the window's inner width (less its paddings, spacings and scroll bar)
// is narrower than two of the widest caption, "SHUTTER SPEED".
bool scene_info_is_compact(f32 window_width, f32 padding_x, f32 spacing_x, f32 scrollbar_size, f32 caption_width);
// The photo's name, or the name its filename expression gave it when it has none.
const string_t& scene_photo_name(const photo_t& photo);
// "%u x %u", with the codec's name after `separator` unless the codec is unknown.
void scene_photo_size_text(const photo_t& photo, const char* separator, string_t& out);

}  // namespace zu
