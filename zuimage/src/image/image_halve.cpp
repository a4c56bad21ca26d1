// A pyramid level from the one above it: each pixel the rounded mean of a 2 x 2 block.
// One thread does it: a level is a quarter of the one before, too little work to be
// worth waiting for a pool's threads on a busy machine.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zu/image/image_blitter.h"

namespace zu {
namespace {

void halve_row(const u8* top, const u8* bottom, u8* out, u32 width, u32 bpp) {
  u32 x = 0;
#if defined(__SSE2__)
  // Four-byte pixels: two output pixels per step from four pixels of each row.
  if (bpp == 4) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    for (; x + 2 <= width; x += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + u64(x) * 8));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + u64(x) * 8));
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                              _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
      const __m128i means = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + u64(x) * 4), _mm_packus_epi16(means, zero));
    }
  }
#endif
  for (; x < width; ++x)
    for (u32 c = 0; c < bpp; ++c) {
      const u64 i = u64(x) * 2 * bpp + c;
      out[u64(x) * bpp + c] = u8((top[i] + top[i + bpp] + bottom[i] + bottom[i + bpp] + 2) >> 2);
    }
}

}  // namespace

bool image_halve(const image_t& src, image_t& dst) {
  if (&src == &dst || src.info.format != dst.info.format) return false;
  const u32 bpp = pixelformat_bpp(src.info.format);
  const u32 w = dst.info.width, h = dst.info.height;
  if (bpp == 0 || w == 0 || h == 0 || w != src.info.width / 2 || h != src.info.height / 2) return false;
  const u8* sp = image_data(src, nullptr);
  u32 dst_stride = 0;
  u8* dp = nullptr;
  if (!sp || !image_lock(dst, nullptr, dst_stride, dp)) return false;
  const u64 src_stride = image_stride(src);
  for (u32 y = 0; y < h; ++y)
    halve_row(sp + u64(y) * 2 * src_stride, sp + (u64(y) * 2 + 1) * src_stride, dp + u64(y) * dst_stride, w, bpp);
  image_unlock(dst);
  return true;
}

}  // namespace zu
