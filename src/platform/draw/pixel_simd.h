// Vector helpers shared by the pixel loops: SSE2 on every x86-64 processor,
// AVX2 and SSE4.1 versions compiled alongside and chosen at run time
// (gdi::HaveAvx2, gdi::HaveSse41). Pixels are B, G, R, A bytes; a 16-bit
// lane holds one channel of one pixel after unpacking against zero.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define DV_X86_KERNELS 1
#define DV_TARGET_SSE41 __attribute__((target("sse4.1")))
#define DV_TARGET_AVX2 __attribute__((target("avx2")))
#include <immintrin.h>
#endif

namespace pixelsimd {

#if defined(__SSE2__)
// floor(x / 255) on 16-bit lanes (exact for every 16-bit x).
inline __m128i Div255Trunc16(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}
// round(x / 255) on 16-bit lanes holding x <= 65025.
inline __m128i Div255Round16(__m128i x) {
  const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// Each pixel's alpha (byte 3) in all four 16-bit lanes of its half: `lo`
// for the pixels unpacklo gives, `hi` for those of unpackhi.
inline void AlphaLanes(__m128i v, __m128i& lo, __m128i& hi) {
  __m128i a = _mm_srli_epi32(v, 24);
  a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
  lo = _mm_unpacklo_epi32(a, a);
  hi = _mm_unpackhi_epi32(a, a);
}
#endif

#if defined(DV_X86_KERNELS)
// The same on eight pixels; unpacking works within each 128-bit half, so
// these match the AVX2 unpack instructions pixel for pixel.
DV_TARGET_AVX2 inline __m256i Div255Trunc16x16(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}
DV_TARGET_AVX2 inline __m256i Div255Round16x16(__m256i x) {
  const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}
DV_TARGET_AVX2 inline void AlphaLanes256(__m256i v, __m256i& lo, __m256i& hi) {
  __m256i a = _mm256_srli_epi32(v, 24);
  a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  lo = _mm256_unpacklo_epi32(a, a);
  hi = _mm256_unpackhi_epi32(a, a);
}
#endif

}  // namespace pixelsimd
