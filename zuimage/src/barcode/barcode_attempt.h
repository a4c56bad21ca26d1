#pragma once
// The frame both readers share: timing, the pixel check and the log lines.
#include <string>

#include "zu/image/image_barcode.h"

namespace zu {

using barcodedecode_fn = bool (*)(const image_t& image, const u8* pixels, buffer_t& bytes);

// Decodes an image that holds pixels with `decode`, timed, and logs
// "scanned <name> barcode in ..." or "no <name> barcode found within ...".
bool barcode_attempt(const char* name, const image_t& image, buffer_t& bytes, barcodedecode_fn decode);

// A code's bytes for a log line: clean UTF-8 as it is, anything else with every byte
// outside printable ASCII written as \xNN, so binary codes never put malformed text
// into the log.
std::string barcode_log_text(const u8* bytes, u64 n);

}  // namespace zu
