#pragma once
// The frame both readers share: timing, the pixel check and the log lines.
#include "zu/image/image_barcode.h"

namespace zu {

using barcodedecode_fn = bool (*)(const image_t& image, const u8* pixels, buffer_t& bytes);

// Decodes an image that holds pixels with `decode`, timed, and logs
// "scanned <name> barcode in ..." or "no <name> barcode found within ...".
bool barcode_attempt(const char* name, const image_t& image, buffer_t& bytes, barcodedecode_fn decode);

}  // namespace zu
