// ZXing's results give their text in UTF-8: ZX_USE_UTF8 is defined for the library (CMakeLists.txt).
#include <ZXing/DecodeStatus.h>
#include <ZXing/ReadBarcode.h>

#include "barcode/barcode_attempt.h"

namespace zu {
namespace {

bool view_format(pixelformat_t format, ZXing::ImageFormat& out) {
  switch (format) {
    case PIXELFORMAT_RGB_888: out = ZXing::ImageFormat::RGB; return true;
    case PIXELFORMAT_RGBA_8888: out = ZXing::ImageFormat::RGBX; return true;
    case PIXELFORMAT_ABGR_8888: out = ZXing::ImageFormat::XBGR; return true;
    case PIXELFORMAT_L_8: out = ZXing::ImageFormat::Lum; return true;
    default: return false;
  }
}

int result_num_bits(const ZXing::Result& result) {
  // Still the count of the symbol's data bits in this release, only marked for removal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return result.numBits();
#pragma GCC diagnostic pop
}

void log_result(const image_t& image, const ZXing::Result& result, const std::string& text) {
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_App,
             "zxing barcode result:\nimage:   %dx%d %s\nstatus:  %u\ntext:    %s\nnumBits: %d\nformat:  %u %s",
             int(image_width(image)), int(image_height(image)), string_cstr(pixelformat_name(image_format(image))),
             u32(ZXing::DecodeStatus::NoError), log_quote_n(logquote_t(), text.data(), text.size()),
             result_num_bits(result), u32(result.format()), ZXing::ToString(result.format()));
  const ZXing::Position& points = result.position();
  for (u32 i = 0; i < u32(points.size()); ++i)
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_App, "zxing barcode point[%u]: (%.2f, %.2f)", i, double(points[i].x),
               double(points[i].y));
}

bool zxing_scan(const image_t& image, const u8* pixels, buffer_t& bytes) {
  ZXing::ImageFormat format;
  if (!zu_ASSERT_TEXT(view_format(image_format(image), format), "0")) return false;
  ZXing::ImageView view(pixels, int(image_width(image)), int(image_height(image)), format,
                        int(image_stride(image)));
  // The hybrid binariser, every format, trying harder and rotated; the reader's own
  // downscaling stays off, the scanner's halving retries do that.
  ZXing::DecodeHints hints;
  hints.setBinarizer(ZXing::Binarizer::LocalAverage)
      .setFormats(ZXing::BarcodeFormat::None)
      .setTryHarder(true)
      .setTryRotate(true)
      .setTryDownscale(false);
  try {
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return false;
    // The code's own bytes, not text(): that one is converted from a guessed
    // character set (binary bytes as Latin-1) and so always looks like clean UTF-8.
    const ZXing::ByteArray& raw = result.bytes();
    log_result(image, result, barcode_log_text(raw.data(), raw.size()));
    buffer_set_bytes(bytes, raw.data(), raw.size());
    return true;
  } catch (const std::exception& e) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "zxing barcode reader failed: %s", e.what());
    return false;
  }
}

}  // namespace

bool barcode_read_zxing(const image_t& image, buffer_t& bytes) {
  return barcode_attempt("zxing", image, bytes, zxing_scan);
}

}  // namespace zu
