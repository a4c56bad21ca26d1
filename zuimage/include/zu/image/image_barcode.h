#pragma once
// Finds one barcode in a decoded photo with two readers, zbar and ZXing. The one that
// found a code last is tried first; when neither finds one in the full picture, the
// scan retries on halved copies. A scanner belongs to one thread.
#include "zu/core/core_string.h"
#include "zu/image/image_codec.h"

namespace zu {

enum barcodebackend_t : u32 {
  BARCODEBACKEND_ZBar = 0,
  BARCODEBACKEND_ZXing,
  BARCODEBACKEND_Count,
};

// One reader over a whole image: true and the code's own bytes when it found one;
// `bytes` is left alone otherwise.
using barcodereader_fn = bool (*)(const image_t& image, buffer_t& bytes);

struct barcodescanner_t {
  bool zbar_first;  // which reader is tried first
  // The readers by back end: zbar and ZXing after init (each call creates and
  // destroys its library objects). Tests put recorders here.
  barcodereader_fn readers[BARCODEBACKEND_Count];
  image_t grey;       // the L_8 copy of a colour photo
  image_t halves[2];  // the halved copies of the retries, used in turn
};

void barcodescanner_init(barcodescanner_t& scanner);
void barcodescanner_free(barcodescanner_t& scanner);
// True when a barcode was found: `text` then holds the code's own bytes (no
// character set guessed or converted), up to a NUL if they hold one. They come from outside and need not be text:
// `text_is_utf8` is false when they are not well-formed UTF-8 or held a NUL, so
// whoever names files with them can refuse or clean them. `text` is left alone when
// nothing was found.
bool barcodescanner_scan(barcodescanner_t& scanner, const decodedimage_t& decoded, string_t& text,
                         bool& text_is_utf8);

// The readers themselves.
bool barcode_read_zbar(const image_t& image, buffer_t& bytes);
bool barcode_read_zxing(const image_t& image, buffer_t& bytes);

}  // namespace zu
