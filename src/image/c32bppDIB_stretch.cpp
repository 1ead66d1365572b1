// The mirror, light and stretch steps of the pixel path, and the stretched
// rows the blend reads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/render_pixels.h"
#include "platform/draw/pixel_kernels.h"

namespace renderpix {
namespace {

// Output pixel x mixes pixel col[x] of rows r0 and r1 with weights wy0 and
// 65536 - wy0; truncated.
void VerticalRow(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const int32_t* col, int32_t w, uint32_t wy0) {
  const uint32_t wy1 = kOne - wy0;
  for (int32_t x = 0; x < w; ++x, out += 4) {
    const size_t at = static_cast<size_t>(col[x]) * 4;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((r0[at + c] * wy0 + r1[at + c] * wy1) >> 16);
  }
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
  // An enlargement reads every source row for several output rows: the
  // horizontal pass of a row is made once and kept (two rows at a time).
  keepRows_ = false;
  if (smooth && yr < 1) {
    try {
      for (RowSums& r : kept_) {
        r.sums.resize(static_cast<size_t>(w) * 4);
        r.row = -1;
      }
      keepRows_ = true;
    } catch (const std::bad_alloc&) {
      // The row-by-row passes below need no more memory.
    }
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
  } else if (columnsExact_) {
    VerticalRow(out, r0, src_.RowBottom(std::min(iv + 1, topRow_)), col0_.data(), w_, wy0);
  } else if (keepRows_) {
    // Horizontal pass first (kept per source row), then vertical: the same
    // integer sums as weighting the four neighbours directly.
    const pixelkernels::Set& k = pixelkernels::Kernels();
    const int32_t iv1 = std::min(iv + 1, topRow_);
    const uint32_t* s0 = SumsOfRow(iv, iv1);
    if (wy0 == kOne) {
      k.shiftRow(out, s0, w_ * 4);
    } else {
      k.verticalMix(out, s0, SumsOfRow(iv1, iv), w_ * 4, wy0);
    }
  } else if (wy0 == kOne) {
    pixelkernels::Kernels().horizontalRow(out, r0, col0_.data(), col1_.data(), wx_.data(), w_);
  } else {
    // Vertical pass over the rectangle's columns, then horizontal.
    const pixelkernels::Set& k = pixelkernels::Kernels();
    const int32_t n = (lastCol_ - srcX_ + 1) * 4;
    const size_t first = static_cast<size_t>(srcX_) * 4;
    k.verticalSums(vertical_.data(), r0 + first, src_.RowBottom(std::min(iv + 1, topRow_)) + first, n, wy0);
    k.bilinearRow(out, vertical_.data(), col0_.data(), col1_.data(), srcX_, wx_.data(), w_);
  }
  if (light_ != nullptr) light_->Row(out, out, w_);
}

const uint32_t* StretchFeed::SumsOfRow(int32_t r, int32_t keep) {
  for (RowSums& kept : kept_) {
    if (kept.row == r) return kept.sums.data();
  }
  RowSums& slot = kept_[0].row == keep ? kept_[1] : kept_[0];
  pixelkernels::Kernels().horizontalSums(slot.sums.data(), src_.RowBottom(r), col0_.data(), col1_.data(), wx_.data(),
                                         w_);
  slot.row = r;
  return slot.sums.data();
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
