#pragma once
// The few EXIF fields the photo record shows, read from the EXIF block of JPEG data
// or set from the numbers a raw decoder reports, each kept as a short display text.
#include "zu/core/inline/core_array.h"
#include "zu/image/image_ag.h"

namespace zu {

struct exifentry_t {
  exiffield_t field;
  string_t name;   // the tag's name in its IFD
  string_t value;  // the entry's text after the field's text rule
};

inline u32 element_key(const exifentry_t& e) { return e.field; }

struct exifinfo_t {
  bool is_valid;
  array_t<exifentry_t> entries;
  u32 width;
  u32 height;
  orientation_t orientation;
  string_t date_captured;
  string_t aperture;
  string_t shutter_speed;
  string_t iso;
  string_t focal_length;
};

void exifinfo_init(exifinfo_t& exif);
void exifinfo_clear(exifinfo_t& exif);
void exifinfo_free(exifinfo_t& exif);
// True whenever an EXIF reader could be made for the bytes, found block or not.
bool exifinfo_read(exifinfo_t& exif, const buffer_t& bytes);
void exifinfo_set(exifinfo_t& exif, u32 width, u32 height, orientation_t orientation, s64 capture_time,
                  f32 aperture, f32 shutter_speed, f32 iso, f32 focal_length);

// The field an EXIF tag fills (EXIFFIELD_Unknown for tags not kept), and the
// orientation an EXIF orientation value stands for.
exiffield_t exiffield_from_tag(u32 tag);
orientation_t exif_orientation_to_orientation(u32 value);

// The number rules of exifinfo_set, each replacing the text.
void exif_format_aperture(string_t& out, f32 aperture);
void exif_format_shutter_speed(string_t& out, f32 seconds);
void exif_format_iso(string_t& out, f32 iso);
void exif_format_focal_length(string_t& out, f32 focal_length);

inline bool exifinfo_is_valid(const exifinfo_t& exif) { return exif.is_valid; }
inline u32 exifinfo_width(const exifinfo_t& exif) { return exif.width; }
inline u32 exifinfo_height(const exifinfo_t& exif) { return exif.height; }
inline orientation_t exifinfo_orientation(const exifinfo_t& exif) { return exif.orientation; }
inline const string_t& exifinfo_date_captured(const exifinfo_t& exif) { return exif.date_captured; }
inline const string_t& exifinfo_aperture(const exifinfo_t& exif) { return exif.aperture; }
inline const string_t& exifinfo_shutter_speed(const exifinfo_t& exif) { return exif.shutter_speed; }
inline const string_t& exifinfo_iso(const exifinfo_t& exif) { return exif.iso; }
inline const string_t& exifinfo_focal_length(const exifinfo_t& exif) { return exif.focal_length; }

}  // namespace zu
