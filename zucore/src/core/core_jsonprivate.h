#pragma once
// What the JSON reader, its number conversions and the writer share: the bound on
// exponents, the text of a document, a number's decimal from its fields and its
// quick double, and the byte scan that finds, sixteen bytes at a time, where plain text stops.
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zu/core/core_json.h"

namespace zu {

// Exponents are kept within this bound: any value past +-400 already gives an
// infinite or zero double, and the bound keeps every sum far from overflow.
constexpr s64 JSON_EXPONENT_LIMIT = s64(1) << 30;

inline bool json_is_digit(char c) { return u8(c - '0') < 10; }

inline const char* json_doc_text(const jsondoc_t* doc) {
  return reinterpret_cast<const char*>(buffer_bytes(doc->text));
}

constexpr bool JSON_HAS_SCAN16 =
#if defined(__SSE2__)
    true;
#else
    false;
#endif

#if defined(__SSE2__)
// Bit i set where byte i of v is a quotation mark, a backslash, or (Controls) below
// the space or of 0x80 and above / (otherwise) a NUL.
template <bool Controls>
inline u32 json_stops16(__m128i v) {
  // Signed compare: bytes of 0x80 and above count as below the space.
  __m128i other = Controls ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)) : _mm_cmpeq_epi8(v, _mm_setzero_si128());
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                             other);
  return u32(_mm_movemask_epi8(hit));
}
#endif

// The same for the sixteen bytes at p.
template <bool Controls>
inline u32 json_stops16(const void* p) {
#if defined(__SSE2__)
  return json_stops16<Controls>(_mm_loadu_si128(static_cast<const __m128i*>(p)));
#else
  (void)p;
  return 0;
#endif
}

// 10^0 to 10^19, every power of ten a u64 holds.
inline constexpr u64 json_powers_of_ten[] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull,
                                             10000000000000000ull,
                                             100000000000000000ull,
                                             1000000000000000000ull,
                                             10000000000000000000ull};

// The literal's significant digits as one whole number and its power of ten
// (w * 10^q); false for literals whose fields dropped digits.
inline bool json_fields_decimal(const jsonnode_t& node, u64& w, s64& q) {
  if (!(node.flags & JSONNODEFLAG_Digits)) return false;
  const u32 digits = (node.flags >> JSONNODEFLAG_FractionShift) & 0xFF;
  if (digits > 19) return false;
  w = node.integer < 0 ? 0 - u64(node.integer) : u64(node.integer);
  if (__builtin_mul_overflow(w, json_powers_of_ten[digits], &w) || __builtin_add_overflow(w, u64(node.fraction), &w)) return false;
  q = s64(node.exponent) - s64(digits);
  return true;
}

// w * 10^q as a double when that comes quickly and exactly: w below 2^53 and q
// within 22 make w and 10^q exact doubles, and one multiplication or division
// rounds correctly.
inline bool json_decimal_quick(u64 w, s64 q, bool negative, f64& value) {
  static constexpr f64 powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (w >= (u64(1) << 53) || q < -22 || q > 22) return false;
  value = q >= 0 ? f64(w) * powers[q] : f64(w) / powers[-q];
  if (negative) value = -value;
  return true;
}

}  // namespace zu
