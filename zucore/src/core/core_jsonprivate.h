#pragma once
// The byte scan the JSON reader and writer share: sixteen bytes at a time, the
// places where plain text stops.
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zu/core/core_types.h"

namespace zu {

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
