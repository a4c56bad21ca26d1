#include "zu/core/core_utf8.h"

#include "zu/core/core_log.h"
#include "zu/core/core_string.h"

namespace zu {
namespace {

// Decodes the code point at `offset`; false at the end of the text or on a
// malformed sequence.
bool decode_at(const char* data, u64 offset, u32& cp, u64& length) {
  const u8* s = reinterpret_cast<const u8*>(data) + offset;
  u8 lead = s[0];
  if (lead == 0) return false;
  if (lead < 0x80) {
    cp = lead;
    length = 1;
    return true;
  }
  u64 n;
  u32 value;
  if (lead <= 0xDF) {
    n = 2;
    value = lead & 0x1F;
  } else if (lead <= 0xEF) {
    n = 3;
    value = lead & 0x0F;
  } else if (lead <= 0xF7) {
    n = 4;
    value = lead & 0x07;
  } else {
    zu_ASSERT_TEXT(false, "!\"malformed utf8 string\"");
    return false;
  }
  for (u64 i = 1; i < n; ++i) {
    if (s[i] == 0) {
      zu_ASSERT_TEXT(false, "!\"malformed utf8 string\"");
      return false;
    }
    if ((s[i] & 0xC0) != 0x80) {
      if (i == 1) zu_ASSERT_TEXT(false, "(cstr[1] & 0xC0) == 0x80");
      if (i == 2) zu_ASSERT_TEXT(false, "(cstr[2] & 0xC0) == 0x80");
      if (i == 3) zu_ASSERT_TEXT(false, "(cstr[3] & 0xC0) == 0x80");
    }
    value = (value << 6) | (s[i] & 0x3F);
  }
  cp = value;
  length = n;
  return true;
}

}  // namespace

void utf8iter_init(utf8iter_t& it) { it = utf8iter_t{}; }

bool utf8iter_next(utf8iter_t& it) {
  if (!it.data) return false;
  u64 at = it.offset + it.length;
  u32 cp = 0;
  u64 len = 0;
  if (!decode_at(it.data, at, cp, len)) return false;
  it.offset = at;
  it.length = len;
  it.codepoint = cp;
  return true;
}

bool utf8iter_prev(utf8iter_t& it) {
  if (!it.data || it.offset == 0) return false;
  const u8* s = reinterpret_cast<const u8*>(it.data);
  u64 pos = it.offset - 1;
  if (s[pos] >= 0x80) {
    // Walk back over continuation bytes (at most 3) to the lead byte, or to an
    // ASCII byte that precedes stray continuation bytes.
    u64 steps = 0;
    while ((s[pos] & 0xC0) == 0x80) {
      if (pos == 0 || steps == 3) {
        zu_ASSERT_TEXT(false, "!\"malformed utf8 string\"");
        return false;
      }
      --pos;
      ++steps;
    }
  }
  u32 cp = 0;
  u64 len = 0;
  if (!decode_at(it.data, pos, cp, len)) return false;
  it.offset = pos;
  it.length = len;
  it.codepoint = cp;
  return true;
}

bool utf8iter_set(utf8iter_t& it, const char* data, u64 offset) {
  it.data = data;
  it.offset = offset;
  it.length = 0;
  it.codepoint = 0;
  if (!data) return false;
  u32 cp = 0;
  u64 len = 0;
  // A continuation byte starts no code point: take the one it belongs to.
  bool continuation = (u8(data[offset]) & 0xC0) == 0x80;
  if (!continuation && decode_at(data, offset, cp, len)) {
    it.length = len;
    it.codepoint = cp;
    return true;
  }
  return utf8iter_prev(it);
}

bool utf8_is_valid(const char* data, u64 length) {
  const u8* s = reinterpret_cast<const u8*>(data);
  u64 i = 0;
  while (i < length) {
    u8 lead = s[i];
    if (lead == 0) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The allowed range of the second byte rules out overlong forms, surrogates
    // and values past U+10FFFF.
    u64 n;
    u8 lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      n = 3;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      n = 4;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (length - i < n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (u64 k = 2; k < n; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool utf8_is_space(u32 c) { return c == 9 || c == 10 || c == 13 || c == 32; }
// ASCII mapping only, whatever the process locale says.
u32 utf8_tolower(u32 c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
u32 utf8_toupper(u32 c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

}  // namespace zu
