#pragma once
// What the JSON reader, its number conversions and the writer share: the bound on
// exponents, the text of a document, and the byte scan that finds, sixteen bytes
// at a time, where plain text stops.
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

// Bit i set where byte i of the sixteen at p is a quotation mark, a backslash, or
// (Controls) below the space or of 0x80 and above / (otherwise) a NUL.
template <bool Controls>
inline u32 json_stops16(const void* p) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(static_cast<const __m128i*>(p));
  // Signed compare: bytes of 0x80 and above count as below the space.
  __m128i other = Controls ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)) : _mm_cmpeq_epi8(v, _mm_setzero_si128());
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                             other);
  return u32(_mm_movemask_epi8(hit));
#else
  (void)p;
  return 0;
#endif
}

}  // namespace zu
