#pragma once
// Walks the code points of NUL-terminated UTF-8 text forwards and backwards.
#include "zu/core/core_types.h"

namespace zu {

struct utf8iter_t {
  u32 codepoint;
  u64 offset;
  u64 length;  // byte length of the current code point; 0 before the first step
  const char* data;
};

void utf8iter_init(utf8iter_t& it);
bool utf8iter_set(utf8iter_t& it, const char* data, u64 offset);
bool utf8iter_next(utf8iter_t& it);
bool utf8iter_prev(utf8iter_t& it);

inline bool utf8_is_ascii(u32 c) { return c < 128; }

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF) without a NUL byte: the check for text that came from
// outside before it names anything. Reports nothing.
bool utf8_is_valid(const char* data, u64 length);

}  // namespace zu
