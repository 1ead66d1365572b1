// The plain loops of the pixel kernels, the SSE2 set (the baseline of every
// x86-64 processor) and the choice of set at run time.
#include "platform/draw/pixel_kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include "platform/draw/pixel_kernels_body.h"
#endif

namespace pixelkernels {

namespace {

// Holds the plain loops that the vector kernels fall back to and finish rows with, the SSE2 kernel
// set, and the choice of set at run time. Blit loops round divisions by 255 while the render blend
// truncates them, so each set gives the same bytes as these loops. Kernels() picks the set for the
// lower of the processor's level, detected once, and the test limit.
inline uint8_t Div255Round(uint32_t v) { return static_cast<uint8_t>((v + 127) / 255); }
inline uint32_t Div255(uint32_t v) { return v / 255; }  // truncating, as "\ 255"
// Stretch weights are in 65536ths: a weight pair w0 and kOne - w0 always adds up to this.
constexpr uint32_t kOne = 65536;

// DBPP is the destination's bytes per pixel; ALPHA decides whether the destination's alpha byte is
// written.
template <int DBPP, bool ALPHA>
void BlendRowPlainT(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) {
  if (O == 255) {
    for (int32_t i = 0; i < n; ++i, s += 4, d += DBPP) {
      const uint32_t a = s[3];
      if (a == 255) {
        if constexpr (ALPHA) {
          std::memcpy(d, s, 4);
        } else {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
        }
      } else if (a != 0) {
        const uint32_t k = 255 - a;
        // The min only matters when a colour byte exceeds its alpha, which can push the sum past
        // 255.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[c] * k) + s[c]));
        if constexpr (ALPHA) d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[3] * k) + a));
      }
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i, s += 4, d += DBPP) {
    const uint32_t a = s[3];
    if (a == 0) continue;
    const uint32_t k = 255 - Div255(a * O);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[c] * k + s[c] * O)));
    if constexpr (ALPHA) d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[3] * k + a * O)));
  }
}

}  // namespace

// ---- plain loops ---------------------------------------------------------------

void OverRowPlain(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, uint32_t ca) {
  for (int32_t i = 0; i < n; ++i, p += 4, q += dbpp) {
    uint32_t sc[4];
    // Skipping the multiply at ca=255 keeps the bytes exact; otherwise p=200, ca=128 gives
    // (25600+127)/255 = 100.
    for (int k = 0; k < 4; ++k) sc[k] = ca == 255 ? p[k] : Div255Round(p[k] * ca);
    const uint32_t inv = 255 - sc[3];
    for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(std::min<uint32_t>(255, sc[k] + Div255Round(q[k] * inv)));
    // Three-byte destinations have no alpha byte, so only 4-byte ones take the blended alpha.
    if (dbpp == 4) q[3] = static_cast<uint8_t>(std::min<uint32_t>(255, sc[3] + Div255Round(q[3] * inv)));
  }
}

void ConstantRowPlain(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, uint32_t ca) {
  const uint32_t inv = 255 - ca;
  for (int32_t i = 0; i < n; ++i, p += 4, q += dbpp) {
    // p x ca + q x (255 - ca) is at most 255 x 255, so the rounded result needs no clamp.
    for (int k = 0; k < 3; ++k) q[k] = Div255Round(p[k] * ca + q[k] * inv);
    if (dbpp == 4) q[3] = Div255Round(p[3] * ca + q[3] * inv);
  }
}

void AddBytesPlain(uint32_t* acc, const uint8_t* bytes, int32_t n) {
  for (int32_t c = 0; c < n; ++c) acc[c] += bytes[c];
}

void BlendRowPlain(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, int dbpp, bool alpha) {
  if (dbpp == 3) {
    BlendRowPlainT<3, false>(d, s, n, O);
  } else if (alpha) {
    BlendRowPlainT<4, true>(d, s, n, O);
  } else {
    BlendRowPlainT<4, false>(d, s, n, O);
  }
}

void HorizontalSumsPlain(uint32_t* sums, const uint8_t* r, const int32_t* col0, const int32_t* col1,
                         const uint32_t* wx, int32_t w) {
  for (int32_t x = 0; x < w; ++x, sums += 4) {
    const uint8_t* a = r + static_cast<size_t>(col0[x]) * 4;
    const uint8_t* b = r + static_cast<size_t>(col1[x]) * 4;
    // Each sum is below 256 x 65536 = 2^24: a=200, b=100, w0=32768 gives 9830400.
    const uint32_t w0 = wx[x], w1 = kOne - w0;
    for (int c = 0; c < 4; ++c) sums[c] = a[c] * w0 + b[c] * w1;
  }
}

void HorizontalRowPlain(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                        int32_t w) {
  for (int32_t x = 0; x < w; ++x, out += 4) {
    uint32_t sums[4];
    HorizontalSumsPlain(sums, r, col0 + x, col1 + x, wx + x, 1);
    // Dropping 16 bits turns the sum back into a byte: 9830400 >> 16 = 150.
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(sums[c] >> 16);
  }
}

void BilinearRowPlain(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                      const uint32_t* wx, int32_t w) {
  for (int32_t x = 0; x < w; ++x, out += 4) {
    // The sums row starts at source column srcX, so columns are counted from there.
    const uint32_t* a = sums + static_cast<size_t>(col0[x] - srcX) * 4;
    const uint32_t* b = sums + static_cast<size_t>(col1[x] - srcX) * 4;
    // Mixing two 2^24 sums with 65536ths weights and dropping 32 bits gives the output byte.
    VerticalMixPlain(out, a, b, 4, wx[x]);
  }
}

void VerticalSumsPlain(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0) {
  const uint32_t wy1 = kOne - wy0;
  for (int32_t c = 0; c < n; ++c) sums[c] = p0[c] * wy0 + p1[c] * wy1;
}

void VerticalMixPlain(uint8_t* out, const uint32_t* s0, const uint32_t* s1, int32_t n, uint32_t wy0) {
  const uint64_t w0 = wy0, w1 = kOne - wy0;
  // The products reach 2^40, so they are formed in 64 bits before the shift.
  for (int32_t c = 0; c < n; ++c) out[c] = static_cast<uint8_t>((s0[c] * w0 + s1[c] * w1) >> 32);
}

void ShiftRowPlain(uint8_t* out, const uint32_t* sums, int32_t n) {
  for (int32_t c = 0; c < n; ++c) out[c] = static_cast<uint8_t>(sums[c] >> 16);
}

// ---- sets ------------------------------------------------------------------------

#if defined(__SSE2__)
const Set& Sse2Set() {
  static constexpr Set set = kSetOf<R128>;
  return set;
}
#else
// Built without SSE2, the set wraps the plain loops with 4-byte destinations and the alpha flags
// the vector set uses.
const Set& Sse2Set() {
  static constexpr Set set = {
      [](uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca) { OverRowPlain(q, p, n, 4, ca); },
      [](uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca) { ConstantRowPlain(q, p, n, 4, ca); },
      AddBytesPlain,
      [](uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) { BlendRowPlain(d, s, n, O, 4, true); },
      [](uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) { BlendRowPlain(d, s, n, O, 4, false); },
      HorizontalSumsPlain,
      HorizontalRowPlain,
      BilinearRowPlain,
      VerticalSumsPlain,
      VerticalMixPlain,
      ShiftRowPlain};
  return set;
}
#endif

namespace {

// Outside x86-64 GCC-style builds no check is made and the lowest level is reported.
Level Detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return Level::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return Level::kSse41;
#endif
  return Level::kSse2;
}

// The limit starts at the highest level, so by default it does not lower the processor's level.
Level g_limit = Level::kAvx2;

}  // namespace

Level ProcessorLevel() {
  // Detected on first call only; later calls return the cached level.
  static const Level level = Detect();
  return level;
}

void LimitLevelForTesting(Level level) { g_limit = level; }

// Level lists its values lowest first, so std::min picks the lower level.
Level ActiveLevel() { return std::min(ProcessorLevel(), g_limit); }

const Set& Kernels() {
  switch (ActiveLevel()) {
    case Level::kAvx2: return Avx2Set();
    case Level::kSse41: return Sse41Set();
    case Level::kSse2: break;
  }
  // kSse2, and any value not listed, falls through to the SSE2 set.
  return Sse2Set();
}

}  // namespace pixelkernels
