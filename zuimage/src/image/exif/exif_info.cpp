/*
 * Reads the EXIF fields of a photo through libexif into an exifinfo_t. exifinfo_read has libexif
 * call on_content for each IFD and on_entry for each entry in it, with an exifwalk_t passed along
 * as the user pointer. Entries with a known tag go to keep_entry, which lists name and value in
 * exif.entries and also sets the member for that field. exifinfo_init has to come before the first
 * read; later reads clear the old values themselves, and exifinfo_free releases everything at the
 * end.
 */
#include <libexif/exif-data.h>

#include <climits>
#include <cstring>

#include "zu/core/core_utf8.h"
#include "zu/image/image_exif.h"

namespace zu {
namespace {

struct exifwalk_t {
  exifinfo_t* exif;
  ExifByteOrder order;
};

bool is_digit(u32 c) { return c >= '0' && c <= '9'; }
bool not_digit(u32 c) { return !is_digit(c); }
bool not_decimal(u32 c) { return !is_digit(c) && c != '.'; }
bool not_fraction(u32 c) { return !is_digit(c) && c != '.' && c != '/' && c != ' '; }

// The entry's first component as a number. An entry that holds fewer bytes than
// one component of its format claims, or is of no integer format, reads as 0.
u32 entry_first_number(const ExifEntry* e, ExifByteOrder order) {
  u32 size = exif_format_get_size(e->format);
  if (e->components < 1 || size == 0 || !e->data || e->size < size) return 0;
  switch (e->format) {
    case EXIF_FORMAT_BYTE: return e->data[0];
    // Signed values are sign-extended before the cast: -1 is returned as 0xFFFFFFFF, not as 255.
    case EXIF_FORMAT_SBYTE: return u32(s32(s8(e->data[0])));
    case EXIF_FORMAT_SHORT: return exif_get_short(e->data, order);
    case EXIF_FORMAT_SSHORT: return u32(s32(exif_get_sshort(e->data, order)));
    case EXIF_FORMAT_LONG: return exif_get_long(e->data, order);
    case EXIF_FORMAT_SLONG: return u32(exif_get_slong(e->data, order));
    // A file's own choice of format, not a fault of ours: reported, not asserted.
    default:
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "EXIF number of format %u read as 0", u32(e->format));
      return 0;
  }
}

void keep_entry(exifinfo_t& exif, exiffield_t field, ExifEntry* e, ExifIfd ifd, ExifByteOrder order) {
  char text[1024] = {};
  exif_entry_get_value(e, text, sizeof(text));
  text[sizeof(text) - 1] = 0;
  // The file's bytes as libexif copied them: a broken file's text is made ASCII
  // rather than kept as malformed UTF-8 for the photo record.
  u64 length = std::strlen(text);
  // One bad sequence costs the text all its non-ASCII bytes, including those of well-formed
  // characters. Each byte becomes one question mark, so the length stays the same.
  if (!utf8_is_valid(text, length))
    for (u64 i = 0; i < length; ++i)
      if (u8(text[i]) >= 0x80) text[i] = '?';
  exifentry_t entry{};
  entry.field = field;
  string_init(entry.name);
  string_init(entry.value);
  const char* name = exif_tag_get_name_in_ifd(e->tag, ifd);
  // libexif returns null for a tag it has no name for in this IFD; the entry is then kept with an
  // empty name.
  string_set_cstr(entry.name, name ? name : "");
  string_set_cstr(entry.value, text);
  string_t* target = nullptr;
  // The IFD plays no part in the choice of field. A tag that occurs in several IFDs is listed once
  // for each, and the one visited last sets the member.
  switch (field) {
    case EXIFFIELD_Width: exif.width = entry_first_number(e, order); break;
    case EXIFFIELD_Height: exif.height = entry_first_number(e, order); break;
    case EXIFFIELD_Orientation:
      exif.orientation = exif_orientation_to_orientation(entry_first_number(e, order));
      break;
    case EXIFFIELD_DateCaptured: target = &exif.date_captured; break;
    case EXIFFIELD_Aperture:
    case EXIFFIELD_FocalLength:
      // Cleaned in place, so the listed entry and the member hold the same text: "35.0 mm" becomes
      // "35.0" in both.
      string_trim(entry.value, not_digit);
      string_remove_if(entry.value, not_decimal);
      target = field == EXIFFIELD_Aperture ? &exif.aperture : &exif.focal_length;
      break;
    case EXIFFIELD_ShutterSpeed:
      // Trimming has to come first: "1/250 sec." gives "1/250", whereas removal alone would keep
      // the last dot and the space.
      string_trim(entry.value, not_digit);
      string_remove_if(entry.value, not_fraction);
      target = &exif.shutter_speed;
      break;
    case EXIFFIELD_ISO:
      string_remove_if(entry.value, not_digit);
      target = &exif.iso;
      break;
    default: break;
  }
  if (target) string_set(*target, entry.value);
  // Once appended, the strings belong to exif.entries and are freed by exifinfo_clear. Only a
  // failed append leaves them to be freed here; the member set above keeps its value even then.
  if (!array_append(exif.entries, entry)) {
    string_free(entry.name);
    string_free(entry.value);
  }
}

// Called back from inside libexif: plain code that never throws.
void on_entry(ExifEntry* e, void* user) noexcept {
  auto& walk = *static_cast<exifwalk_t*>(user);
  if (!e) return;
  ExifIfd ifd = exif_entry_get_ifd(e);
  exiffield_t field = exiffield_from_tag(e->tag);
  if (field == EXIFFIELD_Unknown) return;
  keep_entry(*walk.exif, field, e, ifd, walk.order);
}

void on_content(ExifContent* c, void* user) noexcept { exif_content_foreach_entry(c, on_entry, user); }

}  // namespace

exiffield_t exiffield_from_tag(u32 tag) {
  switch (tag) {
    case 0x0100: return EXIFFIELD_Width;
    case 0x0101: return EXIFFIELD_Height;
    case 0x0112: return EXIFFIELD_Orientation;
    case 0x0132: return EXIFFIELD_DateCaptured;
    case 0x829D: return EXIFFIELD_Aperture;
    case 0x829A: return EXIFFIELD_ShutterSpeed;
    case 0x8827: return EXIFFIELD_ISO;
    case 0x920A: return EXIFFIELD_FocalLength;
    default: return EXIFFIELD_Unknown;
  }
}

// Numbers outside 1 to 8 give ORIENTATION_Unknown, among them the 0 that entry_first_number
// returns for an entry it can't read.
orientation_t exif_orientation_to_orientation(u32 value) {
  switch (value) {
    case 1: return ORIENTATION_None;
    case 2: return ORIENTATION_FlipX;
    case 3: return ORIENTATION_Rotate180;
    case 4: return ORIENTATION_FlipY;
    case 5: return ORIENTATION_Transpose;
    case 6: return ORIENTATION_Rotate90;
    case 7: return ORIENTATION_InverseTranspose;
    case 8: return ORIENTATION_Rotate270;
    default: return ORIENTATION_Unknown;
  }
}

void exifinfo_init(exifinfo_t& exif) {
  array_init(exif.entries);
  array_set_tag(exif.entries, tag_make("exf"));
  string_init(exif.date_captured);
  string_init(exif.aperture);
  string_init(exif.shutter_speed);
  string_init(exif.iso);
  string_init(exif.focal_length);
  // Comes last because it walks the array and clears the strings, which must be initialised by
  // then; it also gives the plain members their first values.
  exifinfo_clear(exif);
}

void exifinfo_clear(exifinfo_t& exif) {
  exif.is_valid = false;
  // The strings inside the entries are freed first, as the entries are out of reach once the array
  // is cleared.
  for (exifentry_t* e = array_begin(exif.entries); e != array_end(exif.entries); ++e) {
    string_free(e->name);
    string_free(e->value);
  }
  array_clear(exif.entries);
  exif.width = 0;
  exif.height = 0;
  exif.orientation = ORIENTATION_Unknown;
  string_clear(exif.date_captured);
  string_clear(exif.aperture);
  string_clear(exif.shutter_speed);
  string_clear(exif.iso);
  string_clear(exif.focal_length);
}

void exifinfo_free(exifinfo_t& exif) {
  // Frees the strings held by the entries, which have to go before the array's own storage does.
  exifinfo_clear(exif);
  array_free(exif.entries);
  string_free(exif.date_captured);
  string_free(exif.aperture);
  string_free(exif.shutter_speed);
  string_free(exif.iso);
  string_free(exif.focal_length);
}

bool exifinfo_read(exifinfo_t& exif, const buffer_t& bytes) {
  // Done ahead of the early returns, so a failed read leaves nothing of the previous photo behind.
  exifinfo_clear(exif);
  if (buffer_is_empty(bytes)) return false;
  u64 n = buffer_num_bytes(bytes);
  // libexif takes a 32-bit size; an EXIF block sits at the start of the data anyway.
  unsigned int size = n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n);
  ExifData* data = exif_data_new_from_data(buffer_bytes(bytes), size);
  if (!data) return false;
  // Set as soon as libexif hands back an object, which may hold no entries at all: a valid result
  // can still have width 0 and empty strings.
  exif.is_valid = true;
  exifwalk_t walk{&exif, exif_data_get_byte_order(data)};
  // The walk ends before this call returns, so it can live on the stack; data must stay alive
  // until then, because the callbacks read its entries.
  exif_data_foreach_content(data, on_content, &walk);
  exif_data_free(data);
  return true;
}

}  // namespace zu
