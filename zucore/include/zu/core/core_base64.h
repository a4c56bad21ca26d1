#pragma once
// Base64 with the standard alphabet, "=" fill and no line breaks: the text form of
// binary payloads in JSON.
#include "zu/core/core_buffer.h"
#include "zu/core/core_string.h"

namespace zu {

// out = the text of the bytes; false (and an empty text) for an empty buffer.
bool base64_encode(string_t& out, const buffer_t& in);
// out = the decoded bytes; false (and no bytes) for an empty text, a length that is
// not a multiple of 4, a character outside the alphabet, or fill ("=") anywhere but
// as the last one or two characters.
bool base64_decode(buffer_t& out, const string_t& in);

}  // namespace zu
