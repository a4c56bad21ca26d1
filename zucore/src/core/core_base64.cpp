/*
 * Converts a buffer's bytes to padded base64 text and back. Both directions clear the output, lock
 * room for whole groups, write straight into it and then set the final length. Empty input gives
 * false and an empty output either way; decoding accepts no spaces or line breaks.
 */
#include "zu/core/core_base64.h"

#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Valid values end at 63, so only this mark has bit 7 set, and the bit survives when values are
// ORed together.
constexpr u8 NOT_BASE64 = 0xFF;

struct decodetable_t {
  u8 value[256];
};

constexpr decodetable_t make_decode_table() {
  decodetable_t t{};
  for (u32 i = 0; i < 256; ++i) t.value[i] = NOT_BASE64;
  for (u32 i = 0; i < 64; ++i) t.value[u8(k_alphabet[i])] = u8(i);
  return t;
}
constexpr decodetable_t k_decode = make_decode_table();

}  // namespace

bool base64_encode(string_t& out, const buffer_t& in) {
  string_clear(out);
  u64 n = buffer_num_bytes(in);
  if (n == 0) return false;
  // Each started group of three bytes gives four characters: 4 bytes give 4 * (6 / 3) = 8.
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
    // Missing bytes count as zero bits: the single byte 0x4D becomes "TQ==".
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
  const u8* src = reinterpret_cast<const u8*>(string_cstr(in));
  // Only the last group may hold fill, one or two characters at its end ("x===" and
  // "xy=z" are no base64); any other character outside the alphabet is refused.
  u64 fill = src[length - 1] != '=' ? 0 : src[length - 2] != '=' ? 1 : 2;
  u64 num_bytes = length / 4 * 3 - fill;
  void* p = nullptr;
  // The loop writes three bytes even for a padded last group, so the room covers whole groups;
  // num_bytes cuts the excess afterwards, for 8 characters with two fills from 6 to 4.
  if (!buffer_lock(out, length / 4 * 3, p)) {
    buffer_clear(out);
    return false;
  }
  u8* dst = static_cast<u8*>(p);
  u64 o = 0;
  u32 bad = 0;
  for (u64 i = 0; i < length; i += 4) {
    bool last = i + 4 == length;
    u32 a = k_decode.value[src[i]], b = k_decode.value[src[i + 1]];
    u32 c = last && fill == 2 ? 0 : k_decode.value[src[i + 2]];
    u32 d = last && fill >= 1 ? 0 : k_decode.value[src[i + 3]];
    // Tested once after the loop, which clears whatever a bad character produced.
    bad |= a | b | c | d;
    u32 v = (a << 18) | (b << 12) | (c << 6) | d;
    dst[o++] = u8(v >> 16);
    dst[o++] = u8(v >> 8);
    dst[o++] = u8(v);
  }
  if (bad & 0x80) {
    buffer_clear(out);
    return false;
  }
  buffer_set_num_bytes(out, num_bytes);
  return true;
}

}  // namespace zu
