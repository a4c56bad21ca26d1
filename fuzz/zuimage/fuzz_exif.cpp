// Outside bytes (a JPEG or a bare EXIF block) -> the EXIF fields of a photo record.
// The kept entries are of the fields asked for, their texts within the reader's
// buffer, and the record reads the same the second time.
#include <cstdlib>

#include "fuzz_image_support.h"
#include "zu/image/image_exif.h"

using namespace zu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  buffer_t bytes = fuzz::input_view(data, size);
  exifinfo_t a, b;
  exifinfo_init(a);
  exifinfo_init(b);
  bool read = exifinfo_read(a, bytes);
  if (read != exifinfo_read(b, bytes) || (size == 0 && read)) abort();
  if (array_size(a.entries) != array_size(b.entries) || a.orientation != b.orientation || a.width != b.width ||
      a.height != b.height || !string_eq(a.date_captured, b.date_captured) || !string_eq(a.iso, b.iso))
    abort();
  for (const exifentry_t* e = array_cbegin(a.entries); e != array_cend(a.entries); ++e)
    if (e->field == EXIFFIELD_Unknown || string_length(e->value) >= 1024) abort();
  exifinfo_free(a);
  exifinfo_free(b);
  fuzz::round_end(round);
  return 0;
}
