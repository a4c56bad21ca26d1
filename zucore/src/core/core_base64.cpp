#include "zu/core/core_base64.h"

#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct decodetable_t {
  u8 value[128];
};

constexpr decodetable_t make_decode_table() {
  decodetable_t t{};
  for (u32 i = 0; i < 64; ++i) t.value[u8(k_alphabet[i])] = u8(i);
  return t;
}
constexpr decodetable_t k_decode = make_decode_table();

// Anything outside the alphabet, bytes of 0x80 and above included, decodes as 0.
u32 decode_char(u8 c) { return c < 128 ? k_decode.value[c] : 0; }

}  // namespace

bool base64_encode(string_t& out, const buffer_t& in) {
  string_clear(out);
  u64 n = buffer_num_bytes(in);
  if (n == 0) return false;
  u64 num_chars = 4 * ((n + 2) / 3);
  char* dst = nullptr;
  if (!string_lock(out, num_chars, dst)) {
    string_clear(out);
    return false;
  }
  const u8* src = buffer_bytes(in);
  u64 i = 0;
  u64 pos = 0;
  for (; pos + 3 <= n; pos += 3) {
    u32 v = (u32(src[pos]) << 16) | (u32(src[pos + 1]) << 8) | src[pos + 2];
    dst[i++] = k_alphabet[(v >> 18) & 63];
    dst[i++] = k_alphabet[(v >> 12) & 63];
    dst[i++] = k_alphabet[(v >> 6) & 63];
    dst[i++] = k_alphabet[v & 63];
  }
  u64 rest = n - pos;
  if (rest > 0) {
    u32 v = u32(src[pos]) << 16;
    if (rest == 2) v |= u32(src[pos + 1]) << 8;
    dst[i++] = k_alphabet[(v >> 18) & 63];
    dst[i++] = k_alphabet[(v >> 12) & 63];
    dst[i++] = rest == 2 ? k_alphabet[(v >> 6) & 63] : '=';
    dst[i++] = '=';
  }
  zu_ASSERT(i == num_chars);
  string_unlock(out, i);
  return true;
}

bool base64_decode(buffer_t& out, const string_t& in) {
  buffer_clear(out);
  u64 length = string_length(in);
  if (length == 0 || length % 4 != 0) return false;
  u64 num_bytes = length / 4 * 3;
  void* p = nullptr;
  if (!buffer_lock(out, num_bytes, p)) {
    buffer_clear(out);
    return false;
  }
  u8* dst = static_cast<u8*>(p);
  const u8* src = reinterpret_cast<const u8*>(string_cstr(in));
  u64 o = 0;
  for (u64 i = 0; i < length; i += 4) {
    u32 v = (decode_char(src[i]) << 18) | (decode_char(src[i + 1]) << 12) | (decode_char(src[i + 2]) << 6) |
            decode_char(src[i + 3]);
    dst[o++] = u8(v >> 16);
    dst[o++] = u8(v >> 8);
    dst[o++] = u8(v);
  }
  // One or two fill characters drop as many bytes; any other count drops none.
  u64 fill = 0;
  while (fill < length && src[length - 1 - fill] == '=') ++fill;
  if (fill == 1 || fill == 2) o -= fill;
  buffer_set_num_bytes(out, o);
  return true;
}

}  // namespace zu
