#include <zbar.h>

#include "barcode/barcode_attempt.h"

namespace zu {
namespace {

// The first symbol with data, from a scan of grey pixels read in place.
bool zbar_scan_grey(const u8* pixels, u32 width, u32 height, buffer_t& bytes) {
  // zbar's C interface lives in a namespace of its own when seen from C++; named
  // here only, so it reaches no other source compiled in the same batch.
  using namespace zbar;
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  if (!scanner) return false;
  zbar_image_t* image = zbar_image_create();
  if (!image) {
    zbar_image_scanner_destroy(scanner);
    return false;
  }
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  // The code's own bytes: without this zbar guesses a character set for codes that
  // name none (UTF-8 text taken for Shift_JIS, binary bytes for Latin-1) and hands
  // back its conversion.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_BINARY, 1);
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, width, height);
  // One byte a pixel: the grey plane's length whatever the format claimed.
  zbar_image_set_data(image, pixels, u64(width) * height, nullptr);
  bool found = false;
  if (zbar_scan_image(scanner, image) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
      u32 n = zbar_symbol_get_data_length(s);
      const char* data = zbar_symbol_get_data(s);
      if (n == 0 || !data) continue;
      buffer_set_bytes(bytes, data, n);
      found = true;
      break;
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

}  // namespace

bool barcode_read_zbar(const image_t& image, buffer_t& bytes) {
  return barcode_attempt("zbar", image, bytes, [](const image_t& grey, const u8* pixels, buffer_t& out) {
    zu_ASSERT_TEXT(image_format(grey) == PIXELFORMAT_L_8, "format == PIXELFORMAT_L_8");
    return zbar_scan_grey(pixels, image_width(grey), image_height(grey), out);
  });
}

}  // namespace zu
