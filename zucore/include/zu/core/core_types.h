#pragma once
// Basic integer types, tags and small helpers shared by every core header.
#include <cstddef>
#include <cstdint>

namespace zu {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using s8 = int8_t;
using s16 = int16_t;
using s32 = int32_t;
using s64 = int64_t;
using f32 = float;
using f64 = double;

// A three-letter allocation tag: first character in the lowest byte, top byte 0,
// so the word read as bytes is a NUL-terminated text ("str" is 0x00727473).
constexpr u32 tag_make(const char (&t)[4]) {
  return u32(u8(t[0])) | (u32(u8(t[1])) << 8) | (u32(u8(t[2])) << 16);
}

}  // namespace zu

#define zu_IS_POWER_OF_2(x) ((x) != 0 && (((x) & ((x)-1)) == 0))
#define zu_IS_MULTIPLE(x, m) (((x) % (m)) == 0)
#define zu_ROUND_UP(x, m) ((((x) + (m)-1) / (m)) * (m))
