// Text -> base64 decode, judged against a plain reading of the alphabet: the decode
// succeeds exactly when the text is base64, and what it gives encodes back to the
// same text (but for unused bits before the fill, which the encoder writes as 0).
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "zu/core/core_base64.h"

using namespace zu;

namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Groups of four alphabet characters, the last of which may end in "=" or "==".
bool is_base64(const char* t, size_t n) {
  if (n == 0 || n % 4 != 0) return false;
  size_t fill = t[n - 1] != '=' ? 0 : t[n - 2] != '=' ? 1 : 2;
  for (size_t i = 0; i < n - fill; ++i)
    if (!in_alphabet(t[i])) return false;
  return true;
}

void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  const char* text = reinterpret_cast<const char*>(data);
  size_t n = strnlen(text, size);
  string_t in, again;
  buffer_t bytes;
  string_init(in);
  string_init(again);
  buffer_init(bytes);
  string_set_n(in, text, n);
  bool ok = base64_decode(bytes, in);
  if (ok != is_base64(text, n)) fail(ok ? "decoded text that is not base64" : "refused base64");
  if (!ok && buffer_num_bytes(bytes) != 0) fail("a refused text left bytes");
  if (ok && buffer_num_bytes(bytes) > 0) {
    if (!base64_encode(again, bytes)) fail("encode failed");
    const char* back = string_cstr(again);
    if (string_length(again) != n) fail("encoded length differs");
    // Only the last alphabet character before the fill may differ (its unused bits).
    size_t last = n - 1;
    while (text[last] == '=') --last;
    if (std::memcmp(back, text, last) != 0 || std::memcmp(back + last + 1, text + last + 1, n - last - 1) != 0)
      fail("encoded text differs");
  }
  buffer_free(bytes);
  string_free(again);
  string_free(in);
  fuzz::round_end(round);
  return 0;
}
