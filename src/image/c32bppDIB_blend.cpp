// The pixel blend back end of Render: the source's rows blended onto a
// surface's pixels or onto the bitmap of a device context.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/modParsers.h"
#include "image/render_pixels.h"
#include "platform/draw/pixel_simd.h"

namespace renderpix {
namespace {

using namespace pixelsimd;
using gdi::HaveAvx2;

inline uint32_t Div255(uint32_t v) { return v / 255; }  // truncating, as "\ 255"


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

}  // namespace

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

bool TargetExtent(c32bppDIB* host, gdi::HDC dc, int64_t& right, int64_t& bottom) {
  BlendTarget t;
  if (!TargetOf(host, dc, t)) return false;
  right = static_cast<int64_t>(t.width) - t.originX;
  bottom = static_cast<int64_t>(t.height) - t.originY;
  return true;
}

}  // namespace renderpix

using namespace renderpix;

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
