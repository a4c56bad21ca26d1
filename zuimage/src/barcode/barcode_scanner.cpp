#include <cstring>

#include "zu/core/core_utf8.h"
#include "zu/image/image_barcode.h"
#include "zu/image/image_blitter.h"

namespace zu {
namespace {

// Below this size on both sides a halved copy is not worth a try.
constexpr u32 MIN_RETRY_SIDE = 256;

bool read_with(barcodescanner_t& scanner, barcodebackend_t backend, const image_t& image, buffer_t& bytes) {
  barcodereader_fn reader = scanner.readers[backend];
  return reader && reader(image, bytes);
}

// Both readers, the preferred one first; the other one becomes preferred when only
// it finds a code.
bool try_image(barcodescanner_t& scanner, const image_t& image, buffer_t& bytes) {
  barcodebackend_t first = scanner.zbar_first ? BARCODEBACKEND_ZBar : BARCODEBACKEND_ZXing;
  barcodebackend_t second = scanner.zbar_first ? BARCODEBACKEND_ZXing : BARCODEBACKEND_ZBar;
  if (read_with(scanner, first, image, bytes)) return true;
  if (!read_with(scanner, second, image, bytes)) return false;
  scanner.zbar_first = !scanner.zbar_first;
  return true;
}

bool scan_image(barcodescanner_t& scanner, const image_t& scanned, buffer_t& bytes) {
  if (try_image(scanner, scanned, bytes)) return true;
  // Halved copies, each made from the one before, while a side is at least 512.
  u32 w = image_width(scanned);
  u32 h = image_height(scanned);
  const image_t* previous = &scanned;
  for (u32 i = 0;; i ^= 1) {
    w /= 2;
    h /= 2;
    if (w < MIN_RETRY_SIDE && h < MIN_RETRY_SIDE) return false;
    image_t& half = scanner.halves[i];
    if (!image_resample(*previous, half, w, h, image_format(scanned))) return false;
    if (try_image(scanner, half, bytes)) return true;
    previous = &half;
  }
}

}  // namespace

void barcodescanner_init(barcodescanner_t& scanner) {
  scanner.zbar_first = true;
  scanner.readers[BARCODEBACKEND_ZBar] = barcode_read_zbar;
  scanner.readers[BARCODEBACKEND_ZXing] = barcode_read_zxing;
  image_init(scanner.grey);
  image_init(scanner.halves[0]);
  image_init(scanner.halves[1]);
}

void barcodescanner_free(barcodescanner_t& scanner) {
  image_free(scanner.grey);
  image_free(scanner.halves[0]);
  image_free(scanner.halves[1]);
}

bool barcodescanner_scan(barcodescanner_t& scanner, const decodedimage_t& decoded, string_t& text,
                         bool& text_is_utf8) {
  text_is_utf8 = false;
  const image_t& photo = decoded.image;
  // Both readers look at one grey image: colour photos are reduced to it once.
  const image_t* scanned = &photo;
  if (image_format(photo) != PIXELFORMAT_L_8 &&
      image_resample(photo, scanner.grey, image_width(photo), image_height(photo), PIXELFORMAT_L_8))
    scanned = &scanner.grey;
  buffer_t bytes;
  buffer_init(bytes);
  bool found = scan_image(scanner, *scanned, bytes);
  if (found) {
    const char* data = reinterpret_cast<const char*>(buffer_bytes(bytes));
    u64 n = buffer_num_bytes(bytes);
    text_is_utf8 = utf8_is_valid(data, n);
    // A text ends at its NUL.
    const void* nul = n ? std::memchr(data, 0, n) : nullptr;
    string_set_n(text, data, nul ? u64(static_cast<const char*>(nul) - data) : n);
  }
  buffer_free(bytes);
  return found;
}

}  // namespace zu
