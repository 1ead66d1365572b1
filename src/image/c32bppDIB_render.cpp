// Rendering a surface: the front end (parameter normalisation and the choice
// of back end), the AlphaBlend back end, the pixel path with its mirror, light
// and stretch steps, the pixel blend, and the rotated render.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/base/vb.h"
#include "platform/draw/pixel_simd.h"

namespace {

using namespace pixelsimd;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- light adjustment ------------------------------------------------------

// The change a light adjustment makes to every colour byte of a pixel of
// alpha a: t = e x a rounded (halves to even), then t \ 255, where
// e = LightAdjustment / 100 x 255 in single precision. Colours are limited to
// at most a when lightening and to at least 0 when darkening.
struct LightTable {
  int32_t delta[256] = {};
  bool lighten = false;

  explicit LightTable(float lightAdjustment) {
    const float e = vb::Sng(static_cast<double>(lightAdjustment) / 100.0 * 255.0);
    lighten = e > 0;
    for (int a = 1; a < 256; ++a) {
      const double t = vb::RoundHalfEven(static_cast<double>(e) * a);
      delta[a] = static_cast<int32_t>(t) / 255;  // truncates toward zero
    }
  }

  inline void Pixel(uint8_t* d, const uint8_t* s) const {
    const uint32_t a = s[3];
    if (a == 0) {
      Store32(d, 0);
      return;
    }
    const int32_t k = delta[a];
    for (int c = 0; c < 3; ++c) {
      int32_t v = s[c] + k;
      v = lighten ? std::min<int32_t>(v, static_cast<int32_t>(a)) : std::max<int32_t>(v, 0);
      d[c] = static_cast<uint8_t>(v);
    }
    d[3] = static_cast<uint8_t>(a);
  }

  // Adjusts n pixels from s into d (d may equal s).
  void Row(uint8_t* d, const uint8_t* s, int32_t n) const {
    for (int32_t i = 0; i < n; ++i, d += 4, s += 4) Pixel(d, s);
  }
};

// ---- bilinear sampling -----------------------------------------------------

// Weights are carried as fractions of 65536 whose pair always sums to 65536,
// so an area of one colour stays exactly that colour after sampling.
constexpr uint32_t kOne = 65536;

inline uint32_t Weight(double fraction) {
  const long w = std::lrint(fraction * kOne);
  return static_cast<uint32_t>(std::clamp<long>(w, 0, kOne));
}

// One output pixel from the two columns (x0 weight wx0, x1 weight
// kOne - wx0) of the two rows r0 (weight wy0) and r1 (kOne - wy0), truncated.
inline void Bilinear(uint8_t* out, const uint8_t* r0, const uint8_t* r1, size_t x0, size_t x1, uint32_t wx0,
                     uint32_t wy0) {
  const uint32_t wx1 = kOne - wx0;
  const uint64_t wy1 = kOne - wy0;
  for (int c = 0; c < 4; ++c) {
    const uint32_t h0 = r0[x0 + c] * wx0 + r0[x1 + c] * wx1;
    const uint32_t h1 = r1[x0 + c] * wx0 + r1[x1 + c] * wx1;
    out[c] = static_cast<uint8_t>((h0 * static_cast<uint64_t>(wy0) + h1 * wy1) >> 32);
  }
}

// ---- stretch row kernels -----------------------------------------------------
//
// Weighted sums of bytes with weights in 65536ths (w0 + w1 = 65536). The
// plain versions run everywhere; where the processor has SSE4.1, versions
// that weight the four bytes of a pixel at once, writing a x w0 + b x w1 as
// b x 65536 + (a - b) x w0 so that one multiply serves both weights, give
// the very same integers.

// Output pixel x mixes pixels col0[x] and col1[x] of row r with weights
// wx[x] and 65536 - wx[x]; truncated.
void HorizontalRowPlain(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                        int32_t w) {
  for (int32_t x = 0; x < w; ++x, out += 4) {
    const uint8_t* a = r + static_cast<size_t>(col0[x]) * 4;
    const uint8_t* b = r + static_cast<size_t>(col1[x]) * 4;
    const uint32_t w0 = wx[x], w1 = kOne - w0;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((a[c] * w0 + b[c] * w1) >> 16);
  }
}

// Output pixel x mixes the vertical sums (below 2^24) of columns col0[x]
// and col1[x], counted from srcX, with weights wx[x] and 65536 - wx[x], then
// drops 32 bits.
void BilinearRowPlain(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                      const uint32_t* wx, int32_t w) {
  for (int32_t x = 0; x < w; ++x, out += 4) {
    const uint32_t* a = sums + static_cast<size_t>(col0[x] - srcX) * 4;
    const uint32_t* b = sums + static_cast<size_t>(col1[x] - srcX) * 4;
    const uint64_t w0 = wx[x], w1 = kOne - wx[x];
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((a[c] * w0 + b[c] * w1) >> 32);
  }
}

#if defined(DV_X86_KERNELS)
// Four bytes as four 32-bit lanes, and back.
DV_TARGET_SSE41 inline __m128i Widen4(const uint8_t* p) {
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(p))));
}
DV_TARGET_SSE41 inline uint32_t PackLowBytes(__m128i v) {
  const __m128i words = _mm_packus_epi32(v, v);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

DV_TARGET_SSE41 void HorizontalRowSse41(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1,
                                        const uint32_t* wx, int32_t w) {
  for (int32_t x = 0; x < w; ++x, out += 4) {
    const __m128i a = Widen4(r + static_cast<size_t>(col0[x]) * 4);
    const __m128i b = Widen4(r + static_cast<size_t>(col1[x]) * 4);
    const __m128i mixed = _mm_add_epi32(_mm_slli_epi32(b, 16),
                                        _mm_mullo_epi32(_mm_sub_epi32(a, b), _mm_set1_epi32(static_cast<int>(wx[x]))));
    Store32(out, PackLowBytes(_mm_srli_epi32(mixed, 16)));
  }
}

DV_TARGET_SSE41 void BilinearRowSse41(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1,
                                      int32_t srcX, const uint32_t* wx, int32_t w) {
  const __m128i lowLanes = _mm_set_epi32(0, -1, 0, -1);
  for (int32_t x = 0; x < w; ++x, out += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + static_cast<size_t>(col0[x] - srcX) * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + static_cast<size_t>(col1[x] - srcX) * 4));
    const __m128i w0 = _mm_set1_epi32(static_cast<int>(wx[x]));
    const __m128i d = _mm_sub_epi32(a, b);  // |a - b| < 2^24
    // Channels 0 and 2 in the 64-bit lanes, then 1 and 3.
    const __m128i even = _mm_add_epi64(_mm_slli_epi64(_mm_and_si128(b, lowLanes), 16), _mm_mul_epi32(d, w0));
    const __m128i odd =
        _mm_add_epi64(_mm_slli_epi64(_mm_srli_epi64(b, 32), 16), _mm_mul_epi32(_mm_srli_epi64(d, 32), w0));
    // Bits 32 and up of each sum: the even ones into lanes 0 and 2, the odd
    // ones stay in lanes 1 and 3.
    const __m128i result = _mm_blend_epi16(_mm_srli_epi64(even, 32), odd, 0xCC);
    Store32(out, PackLowBytes(result));
  }
}

#endif

using gdi::HaveAvx2;
using gdi::HaveSse41;

void HorizontalRow(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                   int32_t w) {
#if defined(DV_X86_KERNELS)
  if (HaveSse41()) return HorizontalRowSse41(out, r, col0, col1, wx, w);
#endif
  HorizontalRowPlain(out, r, col0, col1, wx, w);
}

void BilinearRow(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                 const uint32_t* wx, int32_t w) {
#if defined(DV_X86_KERNELS)
  if (HaveSse41()) return BilinearRowSse41(out, sums, col0, col1, srcX, wx, w);
#endif
  BilinearRowPlain(out, sums, col0, col1, srcX, wx, w);
}

// Output pixel x mixes pixel col[x] of rows r0 and r1 with weights wy0 and
// 65536 - wy0; truncated.
void VerticalRow(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const int32_t* col, int32_t w, uint32_t wy0) {
  const uint32_t wy1 = kOne - wy0;
  for (int32_t x = 0; x < w; ++x, out += 4) {
    const size_t at = static_cast<size_t>(col[x]) * 4;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((r0[at + c] * wy0 + r1[at + c] * wy1) >> 16);
  }
}

// The n byte columns of two rows weighted: below 255 x 65536, 24 bits.
void VerticalSumsPlain(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0) {
  const uint32_t wy1 = kOne - wy0;
  for (int32_t c = 0; c < n; ++c) sums[c] = p0[c] * wy0 + p1[c] * wy1;
}

#if defined(DV_X86_KERNELS)
DV_TARGET_SSE41 void VerticalSumsSse41(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0) {
  const __m128i w = _mm_set1_epi32(static_cast<int>(wy0));
  int32_t c = 0;
  for (; c + 4 <= n; c += 4) {
    const __m128i a = Widen4(p0 + c);
    const __m128i b = Widen4(p1 + c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + c),
                     _mm_add_epi32(_mm_slli_epi32(b, 16), _mm_mullo_epi32(_mm_sub_epi32(a, b), w)));
  }
  VerticalSumsPlain(sums + c, p0 + c, p1 + c, n - c, wy0);
}
#endif

void VerticalSums(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0) {
#if defined(DV_X86_KERNELS)
  if (HaveSse41()) return VerticalSumsSse41(sums, p0, p1, n, wy0);
#endif
  VerticalSumsPlain(sums, p0, p1, n, wy0);
}

// A pixel grid as the helpers see it: 4 bytes a pixel, rows bottom-up.
struct GridView {
  const uint8_t* bits = nullptr;
  int32_t width = 0, height = 0;
  const uint8_t* RowTop(int32_t y) const { return bits + static_cast<size_t>(height - 1 - y) * width * 4; }
  const uint8_t* RowBottom(int32_t r) const { return bits + static_cast<size_t>(r) * width * 4; }
};

// ---- row feeds ---------------------------------------------------------------
//
// The pixel blend reads its source one row at a time, top row first: rows of
// a grid in place, light-adjusted copies of them, or stretched rows made on
// the fly. A stretch therefore never needs a private picture of the whole
// destination size.
class RowFeed {
 public:
  virtual ~RowFeed() = default;
  // Row j (0 = top) of the feed's block, 4 bytes a pixel.
  virtual const uint8_t* Row(int32_t j) = 0;
};

// The rows of a rectangle of a grid (x, y from the top), light-adjusted on
// the way when a table is given.
class GridFeed : public RowFeed {
 public:
  bool Init(GridView grid, int32_t x, int32_t y, int32_t w, const LightTable* light) {
    grid_ = grid;
    x_ = x;
    y_ = y;
    w_ = w;
    light_ = light;
    if (light_ != nullptr) {
      try {
        buffer_.resize(static_cast<size_t>(w) * 4);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    return true;
  }
  const uint8_t* Row(int32_t j) override {
    const uint8_t* p = grid_.RowTop(y_ + j) + static_cast<size_t>(x_) * 4;
    if (light_ == nullptr) return p;
    light_->Row(buffer_.data(), p, w_);
    return buffer_.data();
  }

 private:
  GridView grid_;
  int32_t x_ = 0, y_ = 0, w_ = 0;
  const LightTable* light_ = nullptr;
  std::vector<uint8_t> buffer_;
};

// Stretched rows. Output column x samples u = (x + colOffset) x xr + SrcX;
// output row y, counted from the bottom, samples v = (y + rowOffset) x yr + b,
// b being the bottom-up row of the source rectangle's bottom edge. Nearest:
// source pixel (floor u, floor v). Bilinear: column iu with weight 1 - fu and
// iu + 1 with fu, row iv with 1 - fv and the row above it, iv + 1, with fv;
// neighbours beyond the source rectangle's last column or top row are not
// used. Every index is kept inside the source rectangle.
class StretchFeed : public RowFeed {
 public:
  bool Init(GridView src, int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, double xr, double yr,
            int64_t colOffset, int64_t rowOffset, int32_t w, int32_t h, bool smooth, const LightTable* light) {
    src_ = src;
    w_ = w;
    h_ = h;
    yr_ = yr;
    rowOffset_ = rowOffset;
    smooth_ = smooth;
    light_ = light;
    srcX_ = SrcX;
    lastCol_ = SrcX + srcWidth - 1;
    b_ = src.height - SrcY - srcHeight;
    topRow_ = b_ + srcHeight - 1;
    try {
      col0_.resize(w);
      row_.resize(static_cast<size_t>(w) * 4);
      if (smooth) {
        col1_.resize(w);
        wx_.resize(w);
        vertical_.resize(static_cast<size_t>(srcWidth) * 4);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    columnsExact_ = true;
    for (int32_t x = 0; x < w; ++x) {
      const double u = static_cast<double>(x + colOffset) * xr + SrcX;
      const double fl = std::floor(u);
      const int32_t iu = static_cast<int32_t>(std::clamp<double>(fl, SrcX, lastCol_));
      col0_[x] = iu;
      if (smooth) {
        col1_[x] = std::min(iu + 1, lastCol_);
        wx_[x] = (iu < lastCol_ && fl >= SrcX) ? kOne - Weight(u - fl) : kOne;
        if (wx_[x] != kOne) columnsExact_ = false;
      }
    }
    return true;
  }

  // Output row y counted from the bottom.
  void RowBottomUp(int32_t y, uint8_t* out) {
    const double v = static_cast<double>(y + rowOffset_) * yr_ + b_;
    const double fl = std::floor(v);
    const int32_t iv = static_cast<int32_t>(std::clamp<double>(fl, b_, topRow_));
    const uint8_t* r0 = src_.RowBottom(iv);
    const uint32_t wy0 = !smooth_ ? kOne : ((iv < topRow_ && fl >= b_) ? kOne - Weight(v - fl) : kOne);
    if (wy0 == kOne && (!smooth_ || columnsExact_)) {
      // Every output pixel lies on a source pixel.
      uint8_t* o = out;
      for (int32_t x = 0; x < w_; ++x, o += 4) std::memcpy(o, r0 + static_cast<size_t>(col0_[x]) * 4, 4);
    } else if (wy0 == kOne) {
      HorizontalRow(out, r0, col0_.data(), col1_.data(), wx_.data(), w_);
    } else if (columnsExact_) {
      VerticalRow(out, r0, src_.RowBottom(std::min(iv + 1, topRow_)), col0_.data(), w_, wy0);
    } else {
      // Vertical pass over the rectangle's columns, then horizontal: the same
      // integer sums as weighting the four neighbours directly.
      const int32_t n = (lastCol_ - srcX_ + 1) * 4;
      const size_t first = static_cast<size_t>(srcX_) * 4;
      VerticalSums(vertical_.data(), r0 + first, src_.RowBottom(std::min(iv + 1, topRow_)) + first, n, wy0);
      BilinearRow(out, vertical_.data(), col0_.data(), col1_.data(), srcX_, wx_.data(), w_);
    }
    if (light_ != nullptr) light_->Row(out, out, w_);
  }

  const uint8_t* Row(int32_t j) override {
    RowBottomUp(h_ - 1 - j, row_.data());
    return row_.data();
  }

 private:
  GridView src_;
  int32_t w_ = 0, h_ = 0, srcX_ = 0, lastCol_ = 0, b_ = 0, topRow_ = 0;
  double yr_ = 0;
  int64_t rowOffset_ = 0;
  bool smooth_ = false, columnsExact_ = true;
  const LightTable* light_ = nullptr;
  std::vector<int32_t> col0_, col1_;
  std::vector<uint32_t> wx_, vertical_;
  std::vector<uint8_t> row_;
};

// ---- pixel blend -----------------------------------------------------------

inline uint32_t Div255(uint32_t v) { return v / 255; }  // truncating, as "\ 255"

// Grey value of a premultiplied pixel for a formula's weights.
struct Grey {
  float wR = 0, wG = 0, wB = 0;
  inline uint32_t operator()(const uint8_t* s) const {
    const float g = static_cast<float>(s[0]) * wB + static_cast<float>(s[1]) * wG + static_cast<float>(s[2]) * wR;
    const double r = vb::RoundHalfEven(static_cast<double>(g));
    return r <= 0 ? 0u : (r >= 255 ? 255u : static_cast<uint32_t>(r));
  }
};

// The blend of n source pixels (4 bytes each) over n destination pixels of
// DBPP bytes; with ALPHA the destination's alpha byte is blended as well
// (a surface), otherwise it is kept (a device has no alpha).
//   O = 255: a = 255 copies; 0 < a < 255 gives d \ 255 x (255 - a) + s; a = 0 leaves.
//   O < 255: a > 0 gives k = 255 - (a x O) \ 255 and d = (d x k + s x O) \ 255.
// The alpha byte takes a as its source value. Results above 255 (colour bytes
// above their alpha) are limited to 255.
template <int DBPP, bool ALPHA>
void BlendRowPlainScalar(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) {
  if (O == 255) {
    for (int32_t i = 0; i < n; ++i, s += 4, d += DBPP) {
      const uint32_t a = s[3];
      if (a == 255) {
        if constexpr (ALPHA) {
          Store32(d, Load32(s));
        } else {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
        }
      } else if (a != 0) {
        const uint32_t k = 255 - a;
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

#if defined(DV_X86_KERNELS)
// The blend of BlendRowPlainScalar eight pixels at a time (the unpacking and
// packing work within each 128-bit half, so pixels keep their places).
// Returns how many pixels it blended: n rounded down to a multiple of 8.
template <bool ALPHA>
DV_TARGET_AVX2 int32_t BlendRowPlainAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i oV = _mm256_set1_epi16(static_cast<short>(O));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8, s += 32, d += 32) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i sa = _mm256_and_si256(sv, alphaMask);
    const __m256i transparent = _mm256_cmpeq_epi32(sa, zero);
    if (_mm256_movemask_epi8(transparent) == -1) continue;
    const bool opaque = O == 255 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaMask)) == -1;
    if (ALPHA && opaque) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
      continue;
    }
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    __m256i r;
    if (opaque) {
      r = sv;
    } else {
      __m256i aLo, aHi;
      AlphaLanes256(sv, aLo, aHi);
      const __m256i sLo = _mm256_unpacklo_epi8(sv, zero), sHi = _mm256_unpackhi_epi8(sv, zero);
      const __m256i dLo = _mm256_unpacklo_epi8(dv, zero), dHi = _mm256_unpackhi_epi8(dv, zero);
      if (O == 255) {
        const __m256i rLo =
            _mm256_adds_epu16(Div255Trunc16x16(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(k255, aLo))), sLo);
        const __m256i rHi =
            _mm256_adds_epu16(Div255Trunc16x16(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(k255, aHi))), sHi);
        r = _mm256_packus_epi16(rLo, rHi);
      } else {
        // As in the four-pixel kernel: colours above their alpha go the
        // scalar way.
        __m256i aBytes = _mm256_srli_epi32(sv, 24);
        aBytes = _mm256_or_si256(aBytes, _mm256_slli_epi32(aBytes, 8));
        aBytes = _mm256_or_si256(aBytes, _mm256_slli_epi32(aBytes, 16));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(sv, aBytes), zero)) != -1) {
          BlendRowPlainScalar<4, ALPHA>(d, s, 8, O);
          continue;
        }
        const __m256i kLo = _mm256_sub_epi16(k255, Div255Trunc16x16(_mm256_mullo_epi16(aLo, oV)));
        const __m256i kHi = _mm256_sub_epi16(k255, Div255Trunc16x16(_mm256_mullo_epi16(aHi, oV)));
        const __m256i rLo =
            Div255Trunc16x16(_mm256_add_epi16(_mm256_mullo_epi16(dLo, kLo), _mm256_mullo_epi16(sLo, oV)));
        const __m256i rHi =
            Div255Trunc16x16(_mm256_add_epi16(_mm256_mullo_epi16(dHi, kHi), _mm256_mullo_epi16(sHi, oV)));
        r = _mm256_packus_epi16(rLo, rHi);
      }
      r = _mm256_blendv_epi8(r, dv, transparent);
    }
    if (!ALPHA) r = _mm256_blendv_epi8(r, dv, alphaMask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), r);
  }
  return i;
}
#endif

// The same for 4-byte destinations, eight or four pixels at a time where
// possible.
template <bool ALPHA>
void BlendRowPlain4(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) {
#if defined(DV_X86_KERNELS)
  if (HaveAvx2()) {
    const int32_t done = BlendRowPlainAvx2<ALPHA>(d, s, n, O);
    d += static_cast<size_t>(done) * 4;
    s += static_cast<size_t>(done) * 4;
    n -= done;
  }
#endif
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i oV = _mm_set1_epi16(static_cast<short>(O));
  for (; i + 4 <= n; i += 4, s += 16, d += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i sa = _mm_and_si128(sv, alphaMask);
    const __m128i transparent = _mm_cmpeq_epi32(sa, zero);
    if (_mm_movemask_epi8(transparent) == 0xFFFF) continue;
    const bool opaque = O == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaMask)) == 0xFFFF;
    if (ALPHA && opaque) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);
      continue;
    }
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i r;
    if (opaque) {
      r = sv;
    } else {
      __m128i aLo, aHi;
      AlphaLanes(sv, aLo, aHi);
      const __m128i sLo = _mm_unpacklo_epi8(sv, zero), sHi = _mm_unpackhi_epi8(sv, zero);
      const __m128i dLo = _mm_unpacklo_epi8(dv, zero), dHi = _mm_unpackhi_epi8(dv, zero);
      if (O == 255) {
        const __m128i rLo = _mm_adds_epu16(Div255Trunc16(_mm_mullo_epi16(dLo, _mm_sub_epi16(k255, aLo))), sLo);
        const __m128i rHi = _mm_adds_epu16(Div255Trunc16(_mm_mullo_epi16(dHi, _mm_sub_epi16(k255, aHi))), sHi);
        r = _mm_packus_epi16(rLo, rHi);
      } else {
        // d x k + s x O stays within 16 bits while no colour exceeds its
        // alpha; other pixels go the scalar way.
        __m128i aBytes = _mm_srli_epi32(sv, 24);
        aBytes = _mm_or_si128(aBytes, _mm_slli_epi32(aBytes, 8));
        aBytes = _mm_or_si128(aBytes, _mm_slli_epi32(aBytes, 16));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(sv, aBytes), zero)) != 0xFFFF) {
          BlendRowPlainScalar<4, ALPHA>(d, s, 4, O);
          continue;
        }
        const __m128i kLo = _mm_sub_epi16(k255, Div255Trunc16(_mm_mullo_epi16(aLo, oV)));
        const __m128i kHi = _mm_sub_epi16(k255, Div255Trunc16(_mm_mullo_epi16(aHi, oV)));
        const __m128i rLo = Div255Trunc16(_mm_add_epi16(_mm_mullo_epi16(dLo, kLo), _mm_mullo_epi16(sLo, oV)));
        const __m128i rHi = Div255Trunc16(_mm_add_epi16(_mm_mullo_epi16(dHi, kHi), _mm_mullo_epi16(sHi, oV)));
        r = _mm_packus_epi16(rLo, rHi);
      }
      // Transparent source pixels leave the destination.
      r = _mm_or_si128(_mm_and_si128(transparent, dv), _mm_andnot_si128(transparent, r));
    }
    if (!ALPHA) r = _mm_or_si128(_mm_and_si128(dv, alphaMask), _mm_andnot_si128(alphaMask, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r);
  }
#endif
  BlendRowPlainScalar<4, ALPHA>(d, s, n - i, O);
}

// Grey: g = B x wB + G x wG + R x wR (rounded) takes the place of the colours.
template <int DBPP, bool ALPHA>
void BlendRowGrey(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, const Grey& grey) {
  for (int32_t i = 0; i < n; ++i, s += 4, d += DBPP) {
    const uint32_t a = s[3];
    if (a == 0) continue;
    const uint32_t g = grey(s);
    if (O == 255) {
      if (a == 255) {
        d[0] = d[1] = d[2] = static_cast<uint8_t>(g);
        if constexpr (ALPHA) d[3] = 255;
      } else {
        const uint32_t k = 255 - a;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[c] * k) + g));
        if constexpr (ALPHA) d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[3] * k) + a));
      }
    } else {
      const uint32_t k = 255 - Div255(a * O);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[c] * k + g * O)));
      if constexpr (ALPHA) d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[3] * k + a * O)));
    }
  }
}

// Where the pixel blend writes: a surface's pixels (alpha blended) or the
// bitmap selected into a device context (colour only, its alpha kept, as a
// 24-bit copy of the device would be).
struct BlendTarget {
  uint8_t* topRow = nullptr;  // row 0 counted from the top
  ptrdiff_t down = 0;         // bytes from a row to the one below it
  int32_t width = 0, height = 0, bpp = 4;
  bool alpha = true;
  int32_t originX = 0, originY = 0;  // where the caller's (0, 0) lies
  uint8_t* At(int64_t x, int64_t y) const { return topRow + static_cast<ptrdiff_t>(y) * down + static_cast<ptrdiff_t>(x) * bpp; }
};

bool TargetOf(c32bppDIB* host, gdi::HDC dc, BlendTarget& t) {
  if (host != nullptr) {
    if (host->Handle() == nullptr) return false;
    t.topRow = host->RowTop(0);
    t.down = -static_cast<ptrdiff_t>(host->scanWidth());
    t.width = host->Width();
    t.height = host->Height();
    t.bpp = 4;
    t.alpha = true;
    return true;
  }
  gdi::HBITMAP b = gdi::GetCurrentBitmap(dc);
  if (b == nullptr || b->stock) return false;
  t.topRow = b->RowTop(0);
  t.down = b->bottomUp ? -static_cast<ptrdiff_t>(b->stride) : b->stride;
  t.width = b->width;
  t.height = b->height;
  t.bpp = b->bitsPerPixel / 8;
  t.alpha = false;
  const gdi::POINT org = gdi::GetViewportOrg(dc);
  t.originX = org.x;
  t.originY = org.y;
  return true;
}

void BlendRow(const BlendTarget& t, uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, const Grey* grey) {
  if (t.bpp == 3) {
    if (grey != nullptr) {
      BlendRowGrey<3, false>(d, s, n, O, *grey);
    } else {
      BlendRowPlainScalar<3, false>(d, s, n, O);
    }
  } else if (t.alpha) {
    if (grey != nullptr) {
      BlendRowGrey<4, true>(d, s, n, O, *grey);
    } else {
      BlendRowPlain4<true>(d, s, n, O);
    }
  } else if (grey != nullptr) {
    BlendRowGrey<4, false>(d, s, n, O, *grey);
  } else {
    BlendRowPlain4<false>(d, s, n, O);
  }
}

// Blends a w x h block of feed rows placed at (x, y) in the caller's
// coordinates; what lies outside the target's pixels is not drawn (the block
// is cut, every drawn pixel keeping its place). False when nothing is left.
bool BlendBlock(RowFeed& feed, int32_t w, int32_t h, int64_t x, int64_t y, const BlendTarget& t, uint32_t O,
                const Grey* grey) {
  const int64_t dx = x + t.originX, dy = y + t.originY;
  const int64_t skipX = std::max<int64_t>(0, -dx), skipY = std::max<int64_t>(0, -dy);
  const int64_t n = std::min<int64_t>(w, t.width - dx) - skipX;
  const int64_t rows = std::min<int64_t>(h, t.height - dy) - skipY;
  if (n < 1 || rows < 1) return false;
  for (int64_t j = 0; j < rows; ++j) {
    const uint8_t* s = feed.Row(static_cast<int32_t>(skipY + j)) + skipX * 4;
    BlendRow(t, t.At(dx + skipX, dy + skipY + j), s, static_cast<int32_t>(n), O, grey);
  }
  return true;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The right and bottom edges of what can be drawn on, in the caller's
// coordinates.
bool TargetExtent(c32bppDIB* host, gdi::HDC dc, int64_t& right, int64_t& bottom) {
  BlendTarget t;
  if (!TargetOf(host, dc, t)) return false;
  right = static_cast<int64_t>(t.width) - t.originX;
  bottom = static_cast<int64_t>(t.height) - t.originY;
  return true;
}

// Selects a surface's bitmap into its device context for the length of a
// call when it is not selected yet, and restores what it found afterwards.
class HostDC {
 public:
  explicit HostDC(c32bppDIB* host) : host_(host) {
    if (host_ == nullptr) return;
    wasSelected_ = host_->PrevBitmap() != nullptr;
    dc_ = host_->LoadDIBinDC(true);
  }
  ~HostDC() {
    if (host_ != nullptr && !wasSelected_) host_->LoadDIBinDC(false);
  }
  HostDC(const HostDC&) = delete;
  HostDC& operator=(const HostDC&) = delete;
  gdi::HDC dc() const { return dc_; }

 private:
  c32bppDIB* host_;
  bool wasSelected_ = false;
  gdi::HDC dc_ = nullptr;
};

// The part of a stretched destination rectangle (destX, destY, |destWidth| x
// |destHeight|) that can be seen: nothing left of 0 or above 0, nothing right
// of visibleRight or below visibleBottom. Rows of the stretched picture count
// from its bottom.
struct StretchWindow {
  int64_t w = 0, h = 0, colOffset = 0, rowOffset = 0;
  double xr = 0, yr = 0;
  bool Compute(int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY, int32_t destWidth,
               int32_t destHeight, int64_t visibleRight, int64_t visibleBottom) {
    const int64_t aw = std::abs(static_cast<int64_t>(destWidth));
    const int64_t ah = std::abs(static_cast<int64_t>(destHeight));
    if (aw < 1 || ah < 1) return false;
    xr = static_cast<double>(srcWidth) / static_cast<double>(aw);
    yr = static_cast<double>(srcHeight) / static_cast<double>(ah);
    const int64_t left = destX < 0 ? -static_cast<int64_t>(destX) : 0;
    const int64_t right = visibleRight >= aw + destX ? aw : visibleRight - destX;
    const int64_t top = destY < 0 ? -static_cast<int64_t>(destY) : 0;
    const int64_t bottom = visibleBottom >= ah + destY ? ah : visibleBottom - destY;
    w = right - left;
    h = bottom - top;
    colOffset = left;
    rowOffset = ah - bottom;
    return w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX;
  }
};

}  // namespace

// ---- pixel grids -------------------------------------------------------------

bool c32bppDIB::PixelGrid::Allocate(int32_t w, int32_t h) {
  Release();
  if (w < 1 || h < 1) return false;
  const int64_t bytes = static_cast<int64_t>(w) * h * 4;
  if (bytes > gdi::kMaxBitmapBytes) return false;
  storage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
  if (!storage) return false;
  bits = storage.get();
  width = w;
  height = h;
  return true;
}

void c32bppDIB::PixelGrid::Overlay(uint8_t* pixels, int32_t w, int32_t h) {
  Release();
  if (pixels == nullptr || w < 1 || h < 1) return;
  bits = pixels;
  width = w;
  height = h;
}

void c32bppDIB::PixelGrid::Release() {
  storage.reset();
  bits = nullptr;
  width = 0;
  height = 0;
}

// ---- mirror, light and stretch steps ----------------------------------------

bool c32bppDIB::MirrorPixels(int32_t& SrcX, int32_t& SrcY, int32_t srcWidth, int32_t srcHeight, int32_t& destWidth,
                             int32_t& destHeight, PixelGrid& copy, c32bppDIB* host, float& LightAdjustment) {
  if (destWidth > 0 && destHeight > 0) return false;
  if (m_hDIB == nullptr) return false;
  // The rectangle must start inside the picture; it is cut at its edges.
  if (SrcX < 0 || SrcY < 0 || SrcX >= m_Width || SrcY >= m_Height || srcWidth < 1 || srcHeight < 1) return false;
  srcWidth = std::min(srcWidth, m_Width - SrcX);
  srcHeight = std::min(srcHeight, m_Height - SrcY);
  if (destWidth == INT32_MIN || destHeight == INT32_MIN) return false;
  const bool flipX = destWidth < 0;
  const bool flipY = destHeight < 0;

  PixelGrid hostGrid;
  PixelGrid* out = &copy;
  int32_t outW = srcWidth, outH = srcHeight;
  if (host != nullptr) {
    if (host->m_hDIB == nullptr || host == this) return false;
    hostGrid.Overlay(host->m_Bits, host->m_Width, host->m_Height);
    out = &hostGrid;
    outW = std::min(outW, host->m_Width);
    outH = std::min(outH, host->m_Height);
  } else if (!copy.Allocate(srcWidth, srcHeight)) {
    return false;
  }

  // Output pixel (x, y), y from the top, is the picture's pixel at column
  // Width - 1 - SrcX - x (left-right) or SrcX + x, and row
  // Height - 1 - SrcY - y (top-bottom) or SrcY + y, rows from the top.
  for (int32_t y = 0; y < outH; ++y) {
    const int32_t row = flipY ? m_Height - 1 - SrcY - y : SrcY + y;
    const uint8_t* s = RowTop(row);
    uint8_t* d = out->RowTop(y);
    if (flipX) {
      const uint8_t* p = s + static_cast<size_t>(m_Width - 1 - SrcX) * 4;
      for (int32_t x = 0; x < outW; ++x, p -= 4, d += 4) Store32(d, Load32(p));
    } else {
      std::memcpy(d, s + static_cast<size_t>(SrcX) * 4, static_cast<size_t>(outW) * 4);
    }
  }
  SrcX = 0;
  SrcY = 0;
  destWidth = destWidth < 0 ? -destWidth : destWidth;
  destHeight = destHeight < 0 ? -destHeight : destHeight;
  if (LightAdjustment != 0) {
    int32_t x = 0, y = 0;
    AdjustLight(nullptr, LightAdjustment, *out, x, y, outW, outH);
    LightAdjustment = 0;
  }
  return true;
}

void c32bppDIB::AdjustLight(const c32bppDIB* sourceSurface, float LightAdjustment, PixelGrid& copy, int32_t& SrcX,
                            int32_t& SrcY, int32_t width, int32_t height) {
  if (LightAdjustment == 0 || !std::isfinite(LightAdjustment)) return;
  if (sourceSurface != nullptr && sourceSurface->m_hDIB == nullptr) return;
  const LightTable table(LightAdjustment);
  if (sourceSurface != nullptr) {
    // A new copy of the rectangle; parts outside the picture stay transparent.
    if (!copy.Allocate(width, height)) return;
    const int64_t x0 = std::max<int64_t>(SrcX, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(SrcX) + width, sourceSurface->m_Width);
    for (int32_t y = 0; y < height; ++y) {
      const int64_t row = static_cast<int64_t>(SrcY) + y;
      if (row < 0 || row >= sourceSurface->m_Height || x1 <= x0) continue;
      const uint8_t* s = sourceSurface->RowTop(static_cast<int32_t>(row)) + x0 * 4;
      uint8_t* d = copy.RowTop(y) + (x0 - SrcX) * 4;
      table.Row(d, s, static_cast<int32_t>(x1 - x0));
    }
  } else if (!copy.Empty()) {
    const int64_t x0 = std::max<int64_t>(SrcX, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(SrcX) + width, copy.width);
    const int64_t y0 = std::max<int64_t>(SrcY, 0);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(SrcY) + height, copy.height);
    for (int64_t y = y0; y < y1 && x0 < x1; ++y) {
      uint8_t* p = copy.RowTop(static_cast<int32_t>(y)) + x0 * 4;
      table.Row(p, p, static_cast<int32_t>(x1 - x0));
    }
  }
  SrcX = 0;
  SrcY = 0;
}

bool c32bppDIB::StretchPixels(PixelGrid& copy, PixelGrid& mirroredCopy, c32bppDIB* host, int32_t SrcX, int32_t SrcY,
                              int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY, int32_t& destWidth,
                              int32_t& destHeight, float& LightAdjustment, int64_t visibleRight,
                              int64_t visibleBottom) {
  struct ReleaseMirror {
    PixelGrid& g;
    ~ReleaseMirror() { g.Release(); }
  } releaseMirror{mirroredCopy};
  if (m_hDIB == nullptr) return false;
  if (srcWidth == 0) srcWidth = m_Width;
  if (srcHeight == 0) srcHeight = m_Height;

  // Source: the mirrored copy (origin 0, 0) or the picture's own pixels. The
  // rectangle must start inside it and is cut at its edges.
  GridView src{m_Bits, m_Width, m_Height};
  if (!mirroredCopy.Empty()) src = GridView{mirroredCopy.bits, mirroredCopy.width, mirroredCopy.height};
  if (SrcX < 0 || SrcY < 0 || srcWidth < 1 || srcHeight < 1 || SrcX >= src.width || SrcY >= src.height) return false;
  srcWidth = std::min(srcWidth, src.width - SrcX);
  srcHeight = std::min(srcHeight, src.height - SrcY);

  // Output: the host's whole pixel area, or the visible part of the
  // destination rectangle in a private grid.
  StretchWindow window;
  if (host != nullptr) {
    if (host->m_hDIB == nullptr || host == this) return false;
    window.w = host->m_Width;
    window.h = host->m_Height;
    window.xr = static_cast<double>(srcWidth) / static_cast<double>(window.w);
    window.yr = static_cast<double>(srcHeight) / static_cast<double>(window.h);
    window.colOffset = destX;
    window.rowOffset = destY;
  } else if (!window.Compute(srcWidth, srcHeight, destX, destY, destWidth, destHeight, visibleRight, visibleBottom)) {
    return false;
  }
  const int32_t W = static_cast<int32_t>(window.w), H = static_cast<int32_t>(window.h);
  PixelGrid hostGrid;
  PixelGrid* out = &copy;
  if (host != nullptr) {
    hostGrid.Overlay(host->m_Bits, host->m_Width, host->m_Height);
    out = &hostGrid;
  } else if (!copy.Allocate(W, H)) {
    return false;
  }

  std::unique_ptr<LightTable> light;
  if (LightAdjustment != 0 && std::isfinite(LightAdjustment)) light = std::make_unique<LightTable>(LightAdjustment);
  StretchFeed feed;
  if (!feed.Init(src, SrcX, SrcY, srcWidth, srcHeight, window.xr, window.yr, window.colOffset, window.rowOffset, W, H,
                 m_HighQualityInterpolation, light.get())) {
    if (host == nullptr) copy.Release();
    return false;
  }
  for (int32_t y = 0; y < H; ++y) feed.RowBottomUp(y, out->RowBottom(y));
  destWidth = W;
  destHeight = H;
  LightAdjustment = 0;
  return true;
}

// ---- pixel blend -------------------------------------------------------------

bool c32bppDIB::BlendPixels(gdi::HDC destinationDC, const PixelGrid* sourceGrid, int32_t SrcX, int32_t SrcY,
                            int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t opacity255,
                            c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment) {
  // Source: the grid handed in, or the picture's own pixels (light-adjusted
  // on the way when asked).
  GridView src;
  std::unique_ptr<LightTable> light;
  if (sourceGrid != nullptr && !sourceGrid->Empty()) {
    src = GridView{sourceGrid->bits, sourceGrid->width, sourceGrid->height};
  } else {
    if (m_hDIB == nullptr) return false;
    src = GridView{m_Bits, m_Width, m_Height};
    if (LightAdjustment != 0 && std::isfinite(LightAdjustment)) light = std::make_unique<LightTable>(LightAdjustment);
  }
  if (destHostDIB != nullptr && (destHostDIB->m_hDIB == nullptr || destHostDIB->m_Bits == src.bits)) return false;
  BlendTarget target;
  if (!TargetOf(destHostDIB, destHostDIB != nullptr ? nullptr : destinationDC, target)) return false;

  // Cut the rectangle left of and above 0 and to the source; every drawn
  // pixel keeps its place. The target's own edges cut what remains.
  int64_t dx = destX, dy = destY, w = destWidth, h = destHeight, sx = SrcX, sy = SrcY;
  gdi::CutAtZero(dx, sx, w);
  gdi::CutAtZero(dy, sy, h);
  gdi::CutAtZero(sx, dx, w);
  gdi::CutAtZero(sy, dy, h);
  w = std::min<int64_t>(w, src.width - sx);
  h = std::min<int64_t>(h, src.height - sy);
  if (w < 1 || h < 1) return false;

  Grey grey;
  const Grey* greyPtr = nullptr;
  if (grayScale != -1) {
    modParsers::GrayWeights(grayScale, grey.wR, grey.wG, grey.wB);
    greyPtr = &grey;
  }
  GridFeed feed;
  if (!feed.Init(src, static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(w), light.get())) {
    return false;
  }
  return BlendBlock(feed, static_cast<int32_t>(w), static_cast<int32_t>(h), dx, dy, target,
                    static_cast<uint32_t>(std::clamp(opacity255, 0, 255)), greyPtr);
}

// ---- rotated render ------------------------------------------------------------

bool c32bppDIB::RenderRotated(gdi::HDC destinationDC, float Angle, int32_t destX, int32_t destY, int32_t destWidth,
                              int32_t destHeight, int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight,
                              int32_t Opacity, c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment) {
  if (m_hDIB == nullptr || !std::isfinite(Angle)) return false;
  if (isGDIplusEnabled()) {
    std::unique_ptr<cGDIPlus> temporary;
    cGDIPlus* bridge = m_GdiBridge.get();
    if (bridge == nullptr) {
      temporary = std::make_unique<cGDIPlus>();
      bridge = temporary.get();
    }
    if (bridge->RenderDIB(*this, destinationDC, Angle, Opacity, destX, destY, destWidth, destHeight, SrcX, SrcY,
                          srcWidth, srcHeight, m_HighQualityInterpolation, grayScale, m_gdiToken, LightAdjustment)) {
      return true;
    }
  }

  // Preparation: a mirrored or light-adjusted copy of the source rectangle,
  // or the picture's own pixels.
  PixelGrid prepared, own;
  int32_t sx = SrcX, sy = SrcY, dw = destWidth, dh = destHeight;
  float light = LightAdjustment;
  if (dw <= 0 || dh <= 0) {
    if (!MirrorPixels(sx, sy, srcWidth, srcHeight, dw, dh, prepared, nullptr, light)) return false;
  } else if (light != 0) {
    AdjustLight(this, light, prepared, sx, sy, srcWidth, srcHeight);
    if (prepared.Empty()) return false;
  }
  const PixelGrid* src = &prepared;
  if (prepared.Empty()) {
    own.Overlay(m_Bits, m_Width, m_Height);
    src = &own;
  }
  if (sx < 0 || sy < 0 || srcWidth < 1 || srcHeight < 1 || sx >= src->width || sy >= src->height) return false;
  srcWidth = std::min(srcWidth, src->width - sx);
  srcHeight = std::min(srcHeight, src->height - sy);

  // Geometry: the picture scaled to the destination size and turned
  // clockwise by the angle rounded to whole degrees, on a square canvas as
  // wide as the destination's diagonal.
  const double xs = static_cast<double>(dw) / srcWidth;
  const double ys = static_cast<double>(dh) / srcHeight;
  // The angle rounded to whole degrees (halves to even), taken into 0..359;
  // quarter turns are exact.
  const int64_t degrees =
      vb::PositiveMod(static_cast<int64_t>(vb::RoundHalfEven(std::fmod(static_cast<double>(Angle), 360.0))), 360);
  double cosPhi, sinPhi;
  switch (degrees) {
    case 0: cosPhi = 1; sinPhi = 0; break;
    case 90: cosPhi = 0; sinPhi = 1; break;
    case 180: cosPhi = -1; sinPhi = 0; break;
    case 270: cosPhi = 0; sinPhi = -1; break;
    default: {
      const double phi = static_cast<double>(degrees) * (4.0 * std::atan(1.0)) / 180.0;
      cosPhi = std::cos(phi);
      sinPhi = std::sin(phi);
    }
  }
  const double diagonal = vb::RoundHalfEven(std::sqrt(static_cast<double>(dw) * dw + static_cast<double>(dh) * dh));
  if (!(diagonal >= 1) || diagonal > gdi::kMaxBitmapSide) return false;
  const int32_t D = static_cast<int32_t>(diagonal);
  PixelGrid canvas;
  if (!canvas.Allocate(D, D)) return false;

  // Every canvas pixel centre q is turned back about the pivot
  // (destX + destWidth \ 2, destY + destHeight \ 2), the point the canvas
  // centre is placed on, and scaled into the source rectangle; pixels whose
  // position falls outside the rectangle stay transparent. Working on pixel
  // centres makes quarter and half turns land exactly on their rectangle.
  const double pivotX = dw / 2, pivotY = dh / 2, half = D / 2;
  const double xEnd = static_cast<double>(sx) + srcWidth, yEnd = static_cast<double>(sy) + srcHeight;
  const int32_t lastCol = sx + srcWidth - 1, lastRow = sy + srcHeight - 1;
  const bool smooth = m_HighQualityInterpolation;
  for (int32_t jt = 0; jt < D; ++jt) {
    const double qy = jt + 0.5 - half;
    uint8_t* out = canvas.RowTop(jt);
    for (int32_t i = 0; i < D; ++i, out += 4) {
      const double qx = i + 0.5 - half;
      const double u = sx + (pivotX + (qx * cosPhi + qy * sinPhi)) / xs;
      const double v = sy + (pivotY + (qy * cosPhi - qx * sinPhi)) / ys;  // from the top
      if (!(u >= sx && u < xEnd && v >= sy && v < yEnd)) continue;
      if (!smooth) {
        Store32(out, Load32(src->RowTop(static_cast<int32_t>(v)) + static_cast<size_t>(u) * 4));
        continue;
      }
      // Bilinear between the pixel centres around the position, kept inside
      // the source rectangle.
      const double tu = u - 0.5, tv = v - 0.5;
      const double fu = std::floor(tu), fv = std::floor(tv);
      int32_t c0 = static_cast<int32_t>(fu), r0 = static_cast<int32_t>(fv);
      uint32_t wx0 = kOne - Weight(tu - fu), wy0 = kOne - Weight(tv - fv);
      if (c0 < sx) {
        c0 = sx;
        wx0 = kOne;
      }
      if (r0 < sy) {
        r0 = sy;
        wy0 = kOne;
      }
      const int32_t c1 = std::min(c0 + 1, lastCol), r1 = std::min(r0 + 1, lastRow);
      if (c1 == c0) wx0 = kOne;
      if (r1 == r0) wy0 = kOne;
      Bilinear(out, src->RowTop(r0), src->RowTop(r1), static_cast<size_t>(c0) * 4, static_cast<size_t>(c1) * 4, wx0,
               wy0);
    }
  }
  prepared.Release();
  const int64_t cxDest = static_cast<int64_t>(destX) + dw / 2 - D / 2;
  const int64_t cyDest = static_cast<int64_t>(destY) + dh / 2 - D / 2;
  if (!FitsInt32(cxDest) || !FitsInt32(cyDest)) return false;
  return BlendPixels(destHostDIB != nullptr ? nullptr : destinationDC, &canvas, 0, 0, static_cast<int32_t>(cxDest),
                     static_cast<int32_t>(cyDest), D, D, Opacity * 255 / 100, destHostDIB, grayScale, 0);
}

// ---- front end -------------------------------------------------------------------

bool c32bppDIB::Render(gdi::HDC destinationDC, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                       int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, int32_t Opacity, bool Blend,
                       bool SetHalfTone, c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment,
                       float Angle, bool CenterOnDestXY) {
  (void)Blend;  // accepted; every render blends
  m_LastRenderPath = RenderPath::None;
  if (Opacity < 1) return m_hDIB != nullptr;
  if (m_hDIB == nullptr) return false;
  if (destinationDC == nullptr && destHostDIB == nullptr) return false;
  if (destHostDIB != nullptr && destHostDIB->m_hDIB == nullptr) return false;

  // A render onto its own picture draws from a copy of it.
  if (destHostDIB == this || (destHostDIB == nullptr && gdi::GetCurrentBitmap(destinationDC) == m_hDIB)) {
    c32bppDIB source;
    if (!source.InitializeDIB(m_Width, m_Height)) return false;
    std::memcpy(source.m_Bits, m_Bits, static_cast<size_t>(m_Width) * m_Height * 4);
    source.m_Alpha = m_Alpha;
    source.m_ImageType = m_ImageType;
    source.m_OSFlags = m_OSFlags;
    source.m_HighQualityInterpolation = m_HighQualityInterpolation;
    source.m_gdiToken = m_gdiToken;
    source.m_KeepGDIplusActive = m_KeepGDIplusActive;
    const bool ok = source.Render(destinationDC, destX, destY, destWidth, destHeight, SrcX, SrcY, srcWidth, srcHeight,
                                  Opacity, Blend, SetHalfTone, destHostDIB, grayScale, LightAdjustment, Angle,
                                  CenterOnDestXY);
    m_LastRenderPath = source.m_LastRenderPath;
    return ok;
  }

  // Normalisation.
  int64_t dW = destWidth == 0 ? m_Width : destWidth;
  int64_t dH = destHeight == 0 ? m_Height : destHeight;
  const int64_t sX = std::max(SrcX, 0), sY = std::max(SrcY, 0);
  int64_t sW = srcWidth, sH = srcHeight;
  if (sW == 0) {
    sW = m_Width;
  } else if (sW < 0) {
    sW = -sW;
    dW = -dW;
  }
  if (sH == 0) {
    sH = m_Height;
  } else if (sH < 0) {
    sH = -sH;
    dH = -dH;
  }
  // A rectangle that starts beyond the picture has nothing to draw.
  if (sX >= m_Width || sY >= m_Height) return false;
  if (sX + sW > m_Width) sW = m_Width - sX;
  if (sY + sH > m_Height) sH = m_Height - sY;
  if (sW < 1 || sH < 1) return false;
  if (!std::isfinite(Angle)) return false;
  const double angle = Angle;
  const bool rotated = angle != std::floor(angle) || std::fmod(angle, 360.0) != 0;
  Opacity %= 100;
  if (Opacity == 0) Opacity = 100;
  if (!(LightAdjustment >= -100 && LightAdjustment <= 100)) LightAdjustment = 0;
  int64_t dX = destX, dY = destY;
  if (CenterOnDestXY) {
    dX -= std::abs(dW) / 2;
    dY -= std::abs(dH) / 2;
  }
  if (!FitsInt32(dW) || !FitsInt32(dH) || !FitsInt32(dX) || !FitsInt32(dY) || dW == INT32_MIN || dH == INT32_MIN) {
    return false;
  }
  const int32_t dx = static_cast<int32_t>(dX), dy = static_cast<int32_t>(dY);
  int32_t dw = static_cast<int32_t>(dW), dh = static_cast<int32_t>(dH);
  int32_t sx = static_cast<int32_t>(sX), sy = static_cast<int32_t>(sY);
  const int32_t sw = static_cast<int32_t>(sW), sh = static_cast<int32_t>(sH);

  if (rotated) {
    m_LastRenderPath = RenderPath::Rotated;
    HostDC hostDC(destHostDIB);
    return RenderRotated(destHostDIB != nullptr ? hostDC.dc() : destinationDC, Angle, dx, dy, dw, dh, sx, sy, sw, sh,
                         Opacity, destHostDIB, grayScale, LightAdjustment);
  }

  const bool mirrored = dw < 1 || dh < 0;
  const bool stretched = std::abs(dW) != sW || std::abs(dH) != sH;

  // AlphaBlend back end.
  if (!m_KeepGDIplusActive && !(isGDIplusEnabled() && m_gdiToken != 0) && isAlphaBlendFriendly() && !mirrored &&
      grayScale == -1 && LightAdjustment == 0 && (!stretched || !m_HighQualityInterpolation)) {
    m_LastRenderPath = RenderPath::AlphaBlend;
    HostDC hostDC(destHostDIB);
    gdi::HDC target = destHostDIB != nullptr ? hostDC.dc() : destinationDC;
    if (target == nullptr) return false;
    // The source device context: the own one (selecting the bitmap for the
    // call when needed) or a temporary one.
    gdi::HDC source = m_OwnDC;
    bool temporaryDC = false;
    gdi::HBITMAP restore = nullptr;
    if (source == nullptr) {
      source = gdi::CreateCompatibleDC();
      if (source == nullptr) return false;
      temporaryDC = true;
    }
    if (gdi::GetCurrentBitmap(source) != m_hDIB) restore = gdi::SelectObject(source, m_hDIB);
    int previousMode = 0;
    if (SetHalfTone && (m_OSFlags & OSFlagBits::Unicode)) previousMode = gdi::SetStretchBltMode(target, gdi::HALFTONE);
    gdi::BLENDFUNCTION blend;
    blend.BlendOp = gdi::AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.SourceConstantAlpha = static_cast<uint8_t>(Opacity * 255 / 100);
    blend.AlphaFormat = m_Alpha ? gdi::AC_SRC_ALPHA : 0;
    const bool ok = gdi::AlphaBlend(target, dx, dy, dw, dh, source, sx, sy, sw, sh, blend);
    if (previousMode != 0) gdi::SetStretchBltMode(target, previousMode);
    if (restore != nullptr) gdi::SelectObject(source, restore);
    if (temporaryDC) gdi::DeleteDC(source);
    return ok;
  }

  // GDI+ back end.
  if (isGDIplusEnabled()) {
    m_LastRenderPath = RenderPath::GDIplus;
    std::unique_ptr<cGDIPlus> temporary;
    cGDIPlus* bridge = m_GdiBridge.get();
    if (bridge == nullptr) {
      temporary = std::make_unique<cGDIPlus>();
      bridge = temporary.get();
      if (m_KeepGDIplusActive) m_GdiBridge = std::move(temporary);
    }
    HostDC hostDC(destHostDIB);
    gdi::HDC target = destHostDIB != nullptr ? hostDC.dc() : destinationDC;
    if (target == nullptr) return false;
    return bridge->RenderDIB(*this, target, 0, Opacity, dx, dy, dw, dh, sx, sy, sw, sh, m_HighQualityInterpolation,
                             grayScale, m_gdiToken, LightAdjustment);
  }

  // Pixel path: mirror, stretch, blend.
  m_LastRenderPath = RenderPath::Pixels;
  PixelGrid mirroredCopy;
  float light = LightAdjustment;
  if (mirrored && !MirrorPixels(sx, sy, sw, sh, dw, dh, mirroredCopy, nullptr, light)) return false;
  if (!stretched) {
    return BlendPixels(destHostDIB != nullptr ? nullptr : destinationDC, mirroredCopy.Empty() ? nullptr : &mirroredCopy,
                       sx, sy, dx, dy, dw, dh, Opacity * 255 / 100, destHostDIB, grayScale, light);
  }
  // The stretch makes only the visible rows, one at a time, straight into
  // the blend.
  BlendTarget target;
  int64_t visibleRight, visibleBottom;
  if (!TargetOf(destHostDIB, destHostDIB != nullptr ? nullptr : destinationDC, target) ||
      !TargetExtent(destHostDIB, destHostDIB != nullptr ? nullptr : destinationDC, visibleRight, visibleBottom)) {
    return false;
  }
  StretchWindow window;
  if (!window.Compute(sw, sh, dx, dy, dw, dh, visibleRight, visibleBottom)) return false;
  const GridView src = mirroredCopy.Empty() ? GridView{m_Bits, m_Width, m_Height}
                                            : GridView{mirroredCopy.bits, mirroredCopy.width, mirroredCopy.height};
  std::unique_ptr<LightTable> lightTable;
  if (light != 0) lightTable = std::make_unique<LightTable>(light);
  StretchFeed feed;
  if (!feed.Init(src, sx, sy, sw, sh, window.xr, window.yr, window.colOffset, window.rowOffset,
                 static_cast<int32_t>(window.w), static_cast<int32_t>(window.h), m_HighQualityInterpolation,
                 lightTable.get())) {
    return false;
  }
  Grey grey;
  const Grey* greyPtr = nullptr;
  if (grayScale != -1) {
    modParsers::GrayWeights(grayScale, grey.wR, grey.wG, grey.wB);
    greyPtr = &grey;
  }
  return BlendBlock(feed, static_cast<int32_t>(window.w), static_cast<int32_t>(window.h), std::max(dx, 0),
                    std::max(dy, 0), target, static_cast<uint32_t>(Opacity * 255 / 100), greyPtr);
}
