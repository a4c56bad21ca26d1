#include "barcode/barcode_attempt.h"

#include "zu/core/core_datetime.h"

namespace zu {

bool barcode_attempt(const char* name, const image_t& image, buffer_t& bytes, barcodedecode_fn decode) {
  timer_t watch;
  timer_start(watch, 0, TIMEUNIT_Infinite);
  const u8* pixels = image_data(image, nullptr);
  bool found = pixels && decode(image, pixels, bytes);
  f64 ms = f64(timer_elapsed_f(watch, TIMEUNIT_Milliseconds));
  if (found)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "scanned %s barcode in %.2fms: %.*s", name, ms,
               int(buffer_num_bytes(bytes)), reinterpret_cast<const char*>(buffer_bytes(bytes)));
  else
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_App, "no %s barcode found within %.2fms", name, ms);
  return found;
}

}  // namespace zu
