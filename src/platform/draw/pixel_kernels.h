// The row kernels of the blits (gdi.cpp) and of the render's pixel path
// (image/c32bppDIB_blend.cpp, image/c32bppDIB_stretch.cpp). Pixels are B, G,
// R, A bytes, premultiplied. Each kernel is written once over the vector
// types of pixel_vec.h (pixel_kernels_body.h) and compiled for SSE2, SSE4.1
// and AVX2; Kernels() hands out the set for the processor the program runs
// on. Every set gives the same bytes as the plain loops below.
#pragma once

#include <cstdint>

namespace pixelkernels {

struct Set {
  // ---- blits: 4-byte destinations, round(x / 255) -------------------------
  // Source over destination, the source first scaled by the constant alpha:
  // s' = round(s x ca / 255); d = min(255, s' + round(d x (255 - a') / 255)).
  void (*overRow)(uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca);
  // Constant alpha only: d = round((s x ca + d x (255 - ca)) / 255).
  void (*constantRow)(uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca);
  // acc[c] += bytes[c] for n bytes.
  void (*addBytes)(uint32_t* acc, const uint8_t* bytes, int32_t n);

  // ---- render blend: 4-byte destinations, x \ 255 ---------------------------
  // The blend of BlendRowPlain onto a surface (alpha blended) and onto a
  // device's bitmap (its alpha kept).
  void (*blendRow)(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O);
  void (*blendRowKeepAlpha)(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O);

  // ---- stretch rows: weights in 65536ths ------------------------------------
  // Output pixel x mixes pixels col0[x] and col1[x] of row r with weights
  // wx[x] and 65536 - wx[x]: the 32-bit sums (below 2^24), or the bytes
  // (sums >> 16).
  void (*horizontalSums)(uint32_t* sums, const uint8_t* r, const int32_t* col0, const int32_t* col1,
                         const uint32_t* wx, int32_t w);
  void (*horizontalRow)(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                        int32_t w);
  // Output pixel x mixes the sums of columns col0[x] and col1[x], counted from
  // srcX, with weights wx[x] and 65536 - wx[x], then drops 32 bits.
  void (*bilinearRow)(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                      const uint32_t* wx, int32_t w);
  // sums[c] = p0[c] x wy0 + p1[c] x (65536 - wy0) for n bytes.
  void (*verticalSums)(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0);
  // out[c] = (s0[c] x wy0 + s1[c] x (65536 - wy0)) >> 32 for n sums below 2^24.
  void (*verticalMix)(uint8_t* out, const uint32_t* s0, const uint32_t* s1, int32_t n, uint32_t wy0);
  // out[c] = sums[c] >> 16 for n sums below 2^24.
  void (*shiftRow)(uint8_t* out, const uint32_t* sums, int32_t n);
};

// The set for this processor (or for the level tests asked for).
const Set& Kernels();

// Instruction-set levels, highest last.
enum class Level { kSse2, kSse41, kAvx2 };
// The highest level the processor has.
Level ProcessorLevel();
// For tests: use at most `level` (ProcessorLevel() restores the default).
void LimitLevelForTesting(Level level);
// The level Kernels() uses now.
Level ActiveLevel();

// ---- plain loops (every destination depth) -----------------------------------
// The same rules on `dbpp`-byte destinations (3 or 4); the vector kernels
// finish their rows with them.
void OverRowPlain(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, uint32_t ca);
void ConstantRowPlain(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, uint32_t ca);
void AddBytesPlain(uint32_t* acc, const uint8_t* bytes, int32_t n);
// The render's blend: O = 255: a = 255 copies; 0 < a < 255 gives
// d \ 255 x (255 - a) + s; a = 0 leaves. O < 255: a > 0 gives
// k = 255 - (a x O) \ 255 and d = (d x k + s x O) \ 255. The alpha byte takes
// a as its source value and is written only when `alpha` (4-byte
// destinations). Results above 255 (colour bytes above their alpha) are
// limited to 255.
void BlendRowPlain(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, int dbpp, bool alpha);
void HorizontalSumsPlain(uint32_t* sums, const uint8_t* r, const int32_t* col0, const int32_t* col1,
                         const uint32_t* wx, int32_t w);
void HorizontalRowPlain(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                        int32_t w);
void BilinearRowPlain(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                      const uint32_t* wx, int32_t w);
void VerticalSumsPlain(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0);
void VerticalMixPlain(uint8_t* out, const uint32_t* s0, const uint32_t* s1, int32_t n, uint32_t wy0);
void ShiftRowPlain(uint8_t* out, const uint32_t* sums, int32_t n);

// The sets of each level (pixel_kernels_sse41.cpp, pixel_kernels_avx2.cpp).
const Set& Sse2Set();
const Set& Sse41Set();
const Set& Avx2Set();

}  // namespace pixelkernels
