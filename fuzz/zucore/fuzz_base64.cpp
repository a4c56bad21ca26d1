// Outside text -> base64 bytes, and outside bytes -> base64 text -> bytes. Decoded
// bytes are never more than three for every four characters, and whatever bytes
// the encoder is given come back unchanged.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "zu/core/core_base64.h"

using namespace zu;

namespace {

bool same(const buffer_t& a, const uint8_t* data, size_t size) {
  return buffer_num_bytes(a) == size && (size == 0 || std::memcmp(buffer_bytes(a), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  string_t text;
  string_init(text);
  buffer_t bytes;
  buffer_init(bytes);
  string_set_n(text, data, size ? strnlen(reinterpret_cast<const char*>(data), size) : 0);
  if (base64_decode(bytes, text)) {
    if (string_is_empty(text) || buffer_num_bytes(bytes) > string_length(text) / 4 * 3) abort();
    // What decoded must survive its own round trip.
    string_t again;
    string_init(again);
    buffer_t back;
    buffer_init(back);
    if (buffer_num_bytes(bytes) != 0 &&
        (!base64_encode(again, bytes) || !base64_decode(back, again) ||
         !same(back, buffer_bytes(bytes), buffer_num_bytes(bytes))))
      abort();
    string_free(again);
    buffer_free(back);
  } else if (buffer_num_bytes(bytes) != 0) {
    abort();
  }
  // The input itself as bytes.
  buffer_t in;
  buffer_init_const(in, data, size);
  string_t encoded;
  string_init(encoded);
  buffer_t decoded;
  buffer_init(decoded);
  if (base64_encode(encoded, in) != (size != 0)) abort();
  if (size != 0 && (string_length(encoded) != (size + 2) / 3 * 4 || !base64_decode(decoded, encoded) ||
                    !same(decoded, data, size)))
    abort();
  string_free(encoded);
  buffer_free(decoded);
  buffer_free(bytes);
  string_free(text);
  fuzz::round_end(round);
  return 0;
}
