// A photo made smaller for the thumbnail pyramid's largest level: Lanczos-3 widened
// by the reduction, so detail finer than the new pixels averages out instead of
// folding into moiré. Separable and in fixed point: each output row first sums its
// source rows into one row (vertical), then sums that row's pixels (horizontal). Rows
// are independent: the caller and a few threads of ours take bands of them in turn,
// each thread with its own row buffer.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zu/core/core_memory.h"
#include "zu/core/core_thread.h"
#include "zu/image/image_blitter.h"

namespace zu {
namespace {

constexpr int WEIGHT_BITS = 14;
constexpr s32 WEIGHT_ONE = 1 << WEIGHT_BITS;
constexpr s32 WEIGHT_HALF = 1 << (WEIGHT_BITS - 1);
constexpr f64 LANCZOS_A = 3.0;
constexpr f64 PI = 3.14159265358979323846;
// Output rows per band a thread takes: enough work to outweigh taking it, few enough
// that a thread the system holds back leaves little for the others to wait on.
constexpr u32 ROWS_PER_BAND = 16;
constexpr u32 MAX_HELPERS = 15;

f64 lanczos3(f64 x) {
  x = std::fabs(x);
  if (x >= LANCZOS_A) return 0;
  if (x < 1e-9) return 1;
  const f64 px = PI * x;
  return LANCZOS_A * std::sin(px) * std::sin(px / LANCZOS_A) / (px * px);
}

// The filter along one side: for each output position the first source index and
// `count` weights that sum to exactly WEIGHT_ONE (so a flat area stays flat to the
// bit). Windows are moved inside the source at its edges, where the weights beyond
// the edge are zero and the rest are scaled back up to a whole.
struct taps_t {
  u32 count;
  u32* first;
  s16* weights;
};

void taps_free(taps_t& t) {
  memory_free(t.first);
  memory_free(t.weights);
  t.first = nullptr;
  t.weights = nullptr;
}

bool taps_make(taps_t& t, u32 in, u32 out) {
  const f64 scale = f64(in) / f64(out);
  const f64 stretch = scale > 1 ? scale : 1;
  const f64 support = LANCZOS_A * stretch;
  u32 count = u32(std::ceil(2 * support)) + 1;
  if (count > in) count = in;
  t.count = count;
  t.first = static_cast<u32*>(memory_alloc(u64(out) * sizeof(u32), alignof(u32), tag_make("rdc"), 0));
  t.weights = static_cast<s16*>(memory_alloc(u64(out) * count * sizeof(s16), alignof(s16), tag_make("rdc"), 0));
  if (!t.first || !t.weights) return false;
  for (u32 o = 0; o < out; ++o) {
    // Source pixel i covers [i, i + 1); the output pixel's centre in those units.
    const f64 centre = (f64(o) + 0.5) * scale;
    s64 lo = s64(std::ceil(centre - support - 0.5));
    s64 hi = s64(std::floor(centre + support - 0.5));
    if (lo < 0) lo = 0;
    if (hi > s64(in) - 1) hi = s64(in) - 1;
    const u32 start = u32(lo) + count > in ? in - count : u32(lo);
    auto weight = [&](u32 k) {
      const s64 i = s64(start + k);
      return i >= lo && i <= hi ? lanczos3((f64(i) + 0.5 - centre) / stretch) : 0.0;
    };
    f64 sum = 0;
    for (u32 k = 0; k < count; ++k) sum += weight(k);
    s16* fixed = t.weights + u64(o) * count;
    s32 total = 0;
    u32 largest = 0;
    for (u32 k = 0; k < count; ++k) {
      fixed[k] = s16(std::lround(weight(k) / sum * WEIGHT_ONE));
      total += fixed[k];
      if (fixed[k] > fixed[largest]) largest = k;
    }
    fixed[largest] = s16(fixed[largest] + (WEIGHT_ONE - total));
    t.first[o] = start;
  }
  return true;
}

u8 to_byte(s32 acc) {
  acc >>= WEIGHT_BITS;
  return u8(acc < 0 ? 0 : (acc > 255 ? 255 : acc));
}

#if defined(__SSE2__)
// Two 16-bit weights side by side, as pmaddwd pairs them with two interleaved samples.
__m128i weight_pair(s16 a, s16 b) { return _mm_set1_epi32(s32(u32(u16(a)) | (u32(u16(b)) << 16))); }
#endif

// One output row's vertical sum: `count` source rows from `rows` into `mid`, byte by byte.
void sum_rows(const u8* rows, u64 stride, const s16* w, u32 count, u8* mid, u32 num_bytes) {
  u32 x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= num_bytes; x += 16) {
    __m128i a0 = _mm_set1_epi32(WEIGHT_HALF), a1 = a0, a2 = a0, a3 = a0;
    u32 k = 0;
    for (; k + 1 < count; k += 2) {
      const __m128i c = weight_pair(w[k], w[k + 1]);
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * stride + x));
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (k + 1) * stride + x));
      const __m128i lo = _mm_unpacklo_epi8(p, q), hi = _mm_unpackhi_epi8(p, q);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), c));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), c));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), c));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), c));
    }
    if (k < count) {
      const __m128i c = weight_pair(w[k], 0);
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * stride + x));
      const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(lo, zero), c));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(lo, zero), c));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(hi, zero), c));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(hi, zero), c));
    }
    const __m128i words0 = _mm_packs_epi32(_mm_srai_epi32(a0, WEIGHT_BITS), _mm_srai_epi32(a1, WEIGHT_BITS));
    const __m128i words1 = _mm_packs_epi32(_mm_srai_epi32(a2, WEIGHT_BITS), _mm_srai_epi32(a3, WEIGHT_BITS));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x), _mm_packus_epi16(words0, words1));
  }
#endif
  for (; x < num_bytes; ++x) {
    s32 acc = WEIGHT_HALF;
    for (u32 k = 0; k < count; ++k) acc += s32(w[k]) * rows[k * stride + x];
    mid[x] = to_byte(acc);
  }
}

// One output row's horizontal sums from the row the vertical pass made.
template <u32 CHANNELS>
void sum_pixels(const u8* mid, const taps_t& t, u8* out, u32 width) {
  for (u32 o = 0; o < width; ++o) {
    const u8* p = mid + u64(t.first[o]) * CHANNELS;
    const s16* w = t.weights + u64(o) * t.count;
    s32 acc[CHANNELS];
    for (u32 c = 0; c < CHANNELS; ++c) acc[c] = WEIGHT_HALF;
    for (u32 k = 0; k < t.count; ++k)
      for (u32 c = 0; c < CHANNELS; ++c) acc[c] += s32(w[k]) * p[k * CHANNELS + c];
    for (u32 c = 0; c < CHANNELS; ++c) out[o * CHANNELS + c] = to_byte(acc[c]);
  }
}

#if defined(__SSE2__)
// Four channels fit one register of 32-bit sums; two neighbouring pixels' channels
// are interleaved so each multiply-add takes two taps.
template <>
void sum_pixels<4>(const u8* mid, const taps_t& t, u8* out, u32 width) {
  const __m128i zero = _mm_setzero_si128();
  for (u32 o = 0; o < width; ++o) {
    const u8* p = mid + u64(t.first[o]) * 4;
    const s16* w = t.weights + u64(o) * t.count;
    __m128i acc = _mm_set1_epi32(WEIGHT_HALF);
    u32 k = 0;
    for (; k + 1 < t.count; k += 2) {
      __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * 4)), zero);
      px = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, weight_pair(w[k], w[k + 1])));
    }
    if (k < t.count) {
      s32 one = 0;
      std::memcpy(&one, p + k * 4, 4);
      const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(one), zero), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, weight_pair(w[k], 0)));
    }
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, WEIGHT_BITS), zero);
    const s32 bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
    std::memcpy(out + u64(o) * 4, &bytes, 4);
  }
}
#endif

struct reducejob_t {
  const u8* src;
  u64 src_stride;
  u32 src_row_bytes;
  u8* dst;
  u64 dst_stride;
  u32 dst_width;
  u32 num_rows;
  u32 channels;
  const taps_t* across;
  const taps_t* down;
};

struct reducework_t {
  const reducejob_t* job;
  u32 num_bands;
  std::atomic<u32> next_band;  // a worker takes a band only with its row buffer in hand
};

void reduce_bands(void* user) {
  reducework_t& w = *static_cast<reducework_t*>(user);
  const reducejob_t& j = *w.job;
  u8* mid = static_cast<u8*>(memory_alloc(j.src_row_bytes, 16, tag_make("rdc"), 0));
  if (!mid) return;  // the others take its bands
  const taps_t& d = *j.down;
  const u32 dh = u32(j.num_rows);
  for (u32 band = w.next_band.fetch_add(1); band < w.num_bands; band = w.next_band.fetch_add(1)) {
    const u32 end = std::min(dh, (band + 1) * ROWS_PER_BAND);
    for (u32 y = band * ROWS_PER_BAND; y < end; ++y) {
      sum_rows(j.src + u64(d.first[y]) * j.src_stride, j.src_stride, d.weights + u64(y) * d.count, d.count, mid,
               j.src_row_bytes);
      u8* out = j.dst + u64(y) * j.dst_stride;
      switch (j.channels) {
        case 1: sum_pixels<1>(mid, *j.across, out, j.dst_width); break;
        case 3: sum_pixels<3>(mid, *j.across, out, j.dst_width); break;
        default: sum_pixels<4>(mid, *j.across, out, j.dst_width); break;
      }
    }
  }
  memory_free(mid);
}

}  // namespace

bool image_reduce(const image_t& src, image_t& dst) {
  if (&src == &dst || src.info.format != dst.info.format) return false;
  const u32 channels = pixelformat_bpp(src.info.format);
  if (channels != 1 && channels != 3 && channels != 4) return false;
  const u32 sw = src.info.width, sh = src.info.height, dw = dst.info.width, dh = dst.info.height;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return false;
  const u8* sp = image_data(src, nullptr);
  if (!sp) return false;
  taps_t across{}, down{};
  bool ok = taps_make(across, sw, dw) && taps_make(down, sh, dh);
  u32 dst_stride = 0;
  u8* dp = nullptr;
  if (ok) ok = image_lock(dst, nullptr, dst_stride, dp);
  if (ok) {
    const reducejob_t job{sp, image_stride(src), sw * channels, dp, dst_stride, dw, dh, channels, &across, &down};
    reducework_t work{&job, (dh + ROWS_PER_BAND - 1) / ROWS_PER_BAND, {0}};
    const u32 processors = std::max(1u, std::thread::hardware_concurrency());
    const u32 wanted = std::min({processors - 1, work.num_bands - 1, MAX_HELPERS});
    thread_t helpers[MAX_HELPERS] = {};
    string_t name;
    string_init_const(name, "reduce");
    u32 started = 0;
    while (started < wanted && thread_start(helpers[started], name, reduce_bands, &work)) ++started;
    string_free(name);
    reduce_bands(&work);
    for (u32 i = 0; i < started; ++i) thread_join(helpers[i], 0, TIMEUNIT_Infinite);
    image_unlock(dst);
    ok = work.next_band.load() >= work.num_bands;  // every band was taken, so filled
  }
  taps_free(across);
  taps_free(down);
  return ok;
}

}  // namespace zu
