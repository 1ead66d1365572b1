// Vector registers for the pixel kernels and the few operations they use,
// under one name for both widths: __m128i (tag R128: four 32-bit lanes: four pixels,
// or the four channels of one pixel widened) and, in a file compiled for
// AVX2, __m256i (R256: eight lanes). A kernel is written once as a template over
// the register type (pixel_kernels_body.h).
//
// 256-bit unpacking and packing work within each 128-bit half, so a kernel
// that unpacks and packs again keeps every pixel in its place.
//
// Only the kernel files include this header, and everything in it has
// internal linkage: each of those files is compiled for its own instruction
// set, and a shared inline copy would let the linker keep one compiled for a
// processor the program may not run on.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Every operation is inlined into its kernel.
#define DV_VEC inline __attribute__((always_inline))

namespace pixelvec {
namespace {

// The register types as tags (a vector type itself loses its attributes
// as a template argument): the register and its count of 32-bit lanes.
struct R128 {
  using Reg = __m128i;
  static constexpr int kCount = 4;
};
struct R256;

template <class W>
typename W::Reg Load(const void* p);
template <class W>
typename W::Reg Zero();
template <class W>
typename W::Reg Set16(int v);
template <class W>
typename W::Reg Set32(int v);
template <class W>
typename W::Reg Set64(int64_t v);

// ---- 128 bits: SSE2 ----------------------------------------------------------

template <>
DV_VEC __m128i Load<R128>(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
DV_VEC void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
template <>
DV_VEC __m128i Zero<R128>() {
  return _mm_setzero_si128();
}
template <>
DV_VEC __m128i Set16<R128>(int v) {
  return _mm_set1_epi16(static_cast<short>(v));
}
template <>
DV_VEC __m128i Set32<R128>(int v) {
  return _mm_set1_epi32(v);
}
template <>
DV_VEC __m128i Set64<R128>(int64_t v) {
  return _mm_set1_epi64x(v);
}
DV_VEC __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
DV_VEC __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
// Bytes of `a` where `mask` is set, of `b` elsewhere (mask bytes all 0 or FF).
DV_VEC __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
DV_VEC __m128i CmpEq8(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
DV_VEC __m128i CmpEq32(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
// Every byte of the mask set.
DV_VEC bool All(__m128i mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
DV_VEC __m128i UnpackLo8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
DV_VEC __m128i UnpackHi8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
DV_VEC __m128i UnpackLo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
DV_VEC __m128i UnpackHi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
DV_VEC __m128i UnpackLo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
DV_VEC __m128i UnpackHi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
DV_VEC __m128i PackUS16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
DV_VEC __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
DV_VEC __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
DV_VEC __m128i AddSatU16(__m128i a, __m128i b) { return _mm_adds_epu16(a, b); }
DV_VEC __m128i SubSatU8(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }
DV_VEC __m128i MulLo16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
DV_VEC __m128i MulHiU16(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }
DV_VEC __m128i Add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
DV_VEC __m128i Sub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
DV_VEC __m128i Add64(__m128i a, __m128i b) { return _mm_add_epi64(a, b); }
template <int N>
DV_VEC __m128i Shr16(__m128i v) {
  return _mm_srli_epi16(v, N);
}
template <int N>
DV_VEC __m128i Shr32(__m128i v) {
  return _mm_srli_epi32(v, N);
}
template <int N>
DV_VEC __m128i Shl32(__m128i v) {
  return _mm_slli_epi32(v, N);
}
template <int N>
DV_VEC __m128i Sar32(__m128i v) {
  return _mm_srai_epi32(v, N);
}
template <int N>
DV_VEC __m128i Shr64(__m128i v) {
  return _mm_srli_epi64(v, N);
}
template <int N>
DV_VEC __m128i Shl64(__m128i v) {
  return _mm_slli_epi64(v, N);
}

// ---- 128 bits: SSE4.1 --------------------------------------------------------

#if defined(__SSE4_1__)
DV_VEC __m128i MulLo32(__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }
// Signed 32 x 32 -> 64-bit products of the even lanes.
DV_VEC __m128i MulEven32(__m128i a, __m128i b) { return _mm_mul_epi32(a, b); }
// Lanes 1 and 3 from `odd`, 0 and 2 from `even`.
DV_VEC __m128i TakeOdd32(__m128i even, __m128i odd) { return _mm_blend_epi16(even, odd, 0xCC); }

// The pixels at r + cols[0] x 4 (one for 128 bits), each byte widened to a
// 32-bit lane.
DV_VEC __m128i WidenPixels(const uint8_t* r, const int32_t* cols, R128) {
  int32_t v;
  std::memcpy(&v, r + static_cast<size_t>(cols[0]) * 4, 4);
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
}
// The lanes' bytes from Lanes<V>::kCount consecutive bytes.
DV_VEC __m128i WidenBytes(const uint8_t* p, R128) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
}
// Per pixel weight w[k] in the four lanes of pixel k.
DV_VEC __m128i WeightPerPixel(const uint32_t* w, R128) { return _mm_set1_epi32(static_cast<int>(w[0])); }
// The four 32-bit sums of pixel k at sums + (cols[k] - first) x 4.
DV_VEC __m128i LoadSums(const uint32_t* sums, const int32_t* cols, int32_t first, R128) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + static_cast<size_t>(cols[0] - first) * 4));
}
// The low byte of every 32-bit lane (each below 256), stored in lane order.
DV_VEC void StoreLaneBytes(uint8_t* out, __m128i v) {
  const __m128i words = _mm_packus_epi32(v, v);
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, 4);
}
#endif

// ---- 256 bits: AVX2 ----------------------------------------------------------

#if defined(__AVX2__)
struct R256 {
  using Reg = __m256i;
  static constexpr int kCount = 8;
};
template <>
DV_VEC __m256i Load<R256>(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
DV_VEC void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
template <>
DV_VEC __m256i Zero<R256>() {
  return _mm256_setzero_si256();
}
template <>
DV_VEC __m256i Set16<R256>(int v) {
  return _mm256_set1_epi16(static_cast<short>(v));
}
template <>
DV_VEC __m256i Set32<R256>(int v) {
  return _mm256_set1_epi32(v);
}
template <>
DV_VEC __m256i Set64<R256>(int64_t v) {
  return _mm256_set1_epi64x(v);
}
DV_VEC __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
DV_VEC __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
DV_VEC __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }
DV_VEC __m256i CmpEq8(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
DV_VEC __m256i CmpEq32(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
DV_VEC bool All(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }
DV_VEC __m256i UnpackLo8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
DV_VEC __m256i UnpackHi8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
DV_VEC __m256i UnpackLo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
DV_VEC __m256i UnpackHi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
DV_VEC __m256i PackUS16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
DV_VEC __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
DV_VEC __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
DV_VEC __m256i AddSatU16(__m256i a, __m256i b) { return _mm256_adds_epu16(a, b); }
DV_VEC __m256i SubSatU8(__m256i a, __m256i b) { return _mm256_subs_epu8(a, b); }
DV_VEC __m256i MulLo16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
DV_VEC __m256i MulHiU16(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }
DV_VEC __m256i Add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
DV_VEC __m256i Sub32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
DV_VEC __m256i Add64(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
DV_VEC __m256i MulLo32(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
DV_VEC __m256i MulEven32(__m256i a, __m256i b) { return _mm256_mul_epi32(a, b); }
DV_VEC __m256i TakeOdd32(__m256i even, __m256i odd) { return _mm256_blend_epi16(even, odd, 0xCC); }
template <int N>
DV_VEC __m256i Shr16(__m256i v) {
  return _mm256_srli_epi16(v, N);
}
template <int N>
DV_VEC __m256i Shr32(__m256i v) {
  return _mm256_srli_epi32(v, N);
}
template <int N>
DV_VEC __m256i Shl32(__m256i v) {
  return _mm256_slli_epi32(v, N);
}
template <int N>
DV_VEC __m256i Sar32(__m256i v) {
  return _mm256_srai_epi32(v, N);
}
template <int N>
DV_VEC __m256i Shr64(__m256i v) {
  return _mm256_srli_epi64(v, N);
}
template <int N>
DV_VEC __m256i Shl64(__m256i v) {
  return _mm256_slli_epi64(v, N);
}
// Two pixels: lanes 0-3 and 4-7.
DV_VEC __m256i WidenPixels(const uint8_t* r, const int32_t* cols, R256) {
  int32_t a, b;
  std::memcpy(&a, r + static_cast<size_t>(cols[0]) * 4, 4);
  std::memcpy(&b, r + static_cast<size_t>(cols[1]) * 4, 4);
  return _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)));
}
DV_VEC __m256i WidenBytes(const uint8_t* p, R256) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
DV_VEC __m256i WeightPerPixel(const uint32_t* w, R256) {
  return _mm256_set_m128i(_mm_set1_epi32(static_cast<int>(w[1])), _mm_set1_epi32(static_cast<int>(w[0])));
}
DV_VEC __m256i LoadSums(const uint32_t* sums, const int32_t* cols, int32_t first, R256) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(sums + static_cast<size_t>(cols[1] - first) * 4),
                             reinterpret_cast<const __m128i*>(sums + static_cast<size_t>(cols[0] - first) * 4));
}
DV_VEC void StoreLaneBytes(uint8_t* out, __m256i v) {
  const __m256i words = _mm256_packus_epi32(v, v);
  // Bytes 0-3 and 16-19 hold the two halves' lanes: bring them together.
  const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
}
#endif

// The same with the width as a template argument.
template <class W>
DV_VEC typename W::Reg WidenPixels(const uint8_t* r, const int32_t* cols) {
  return WidenPixels(r, cols, W{});
}
template <class W>
DV_VEC typename W::Reg WidenBytes(const uint8_t* p) {
  return WidenBytes(p, W{});
}
template <class W>
DV_VEC typename W::Reg WeightPerPixel(const uint32_t* w) {
  return WeightPerPixel(w, W{});
}
template <class W>
DV_VEC typename W::Reg LoadSums(const uint32_t* sums, const int32_t* cols, int32_t first) {
  return LoadSums(sums, cols, first, W{});
}

}  // namespace
}  // namespace pixelvec
