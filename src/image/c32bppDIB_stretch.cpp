// The mirror, light and stretch steps of the pixel path, and the stretched
// rows the blend reads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/render_pixels.h"
#include "platform/draw/pixel_simd.h"

namespace renderpix {
namespace {

using namespace pixelsimd;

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

}  // namespace

bool StretchFeed::Init(GridView src, int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, double xr, double yr,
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

void StretchFeed::RowBottomUp(int32_t y, uint8_t* out) {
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

}  // namespace renderpix

using namespace renderpix;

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
