/*
 * Runs a reader's decode function against a stopwatch, logs one line for the attempt and turns the
 * decoded bytes into text fit for that line. The decoder's answer is handed on unchanged, so the
 * caller can't tell a miss from an image without pixels.
 */
#include "barcode/barcode_attempt.h"

#include <cstdio>
#include <cstring>

#include "zu/core/core_datetime.h"
#include "zu/core/core_utf8.h"

namespace zu {

bool barcode_attempt(const char* name, const image_t& image, buffer_t& bytes, barcodedecode_fn decode) {
  timer_t watch;
  timer_start(watch, 0, TIMEUNIT_Infinite);
  const u8* pixels = image_data(image, nullptr);
  bool found = pixels && decode(image, pixels, bytes);
  f64 ms = f64(timer_elapsed_f(watch, TIMEUNIT_Milliseconds));
  if (found) {
    const std::string text = barcode_log_text(buffer_bytes(bytes), buffer_num_bytes(bytes));
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "scanned %s barcode in %.2fms: %s", name, ms,
               log_quote_n(logquote_t(), text.data(), text.size()));
  } else {
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_App, "no %s barcode found within %.2fms", name, ms);
  }
  return found;
}

std::string barcode_log_text(const u8* bytes, u64 n) {
  const char* text = reinterpret_cast<const char*>(bytes);
  if (n == 0 || (utf8_is_valid(text, n) && !std::memchr(text, 0, n))) return std::string(text, n);
  std::string out;
  for (u64 i = 0; i < n; ++i) {
    // Once a text is escaped at all, its backslashes are escaped as well: a literal \x41 comes out
    // as \x5Cx41 and differs from an escaped byte.
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\') {
      out += char(bytes[i]);
    } else {
      // Four characters and the NUL: byte 0x0A gives \x0A.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", bytes[i]);
      out += hex;
    }
  }
  return out;
}

}  // namespace zu
