// Internals shared by the files of the pixel path of Render: the row
// feeds the blend reads from, the light table, bilinear weights, the blend
// target and the visible window of a stretch.
//   c32bppDIB_render.cpp    front end and the AlphaBlend and GDI+ back ends
//   c32bppDIB_blend.cpp     the pixel blend back end
//   c32bppDIB_stretch.cpp   mirror, light and stretch steps, stretched rows
//   c32bppDIB_rotate.cpp    rotated render
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/base/vb.h"

namespace renderpix {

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
            int64_t colOffset, int64_t rowOffset, int32_t w, int32_t h, bool smooth, const LightTable* light);
  // Output row y counted from the bottom.
  void RowBottomUp(int32_t y, uint8_t* out);
  const uint8_t* Row(int32_t j) override {
    RowBottomUp(h_ - 1 - j, row_.data());
    return row_.data();
  }

 private:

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
  // The horizontal sums of source rows (bottom-up index, -1 for none).
  struct RowSums {
    int32_t row = -1;
    std::vector<uint32_t> sums;
  };
  RowSums kept_[2];
  bool keepRows_ = false;
  // The sums of row r, made when not kept; never replaces the row `keep`.
  const uint32_t* SumsOfRow(int32_t r, int32_t keep);
};

// Grey value of a premultiplied pixel for a formula's weights.
struct Grey {
  float wR = 0, wG = 0, wB = 0;
  inline uint32_t operator()(const uint8_t* s) const {
    const float g = static_cast<float>(s[0]) * wB + static_cast<float>(s[1]) * wG + static_cast<float>(s[2]) * wR;
    const double r = vb::RoundHalfEven(static_cast<double>(g));
    return r <= 0 ? 0u : (r >= 255 ? 255u : static_cast<uint32_t>(r));
  }
};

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

// The bitmap a render draws on: the host surface's pixels or the bitmap
// selected into the device context.
bool TargetOf(c32bppDIB* host, gdi::HDC dc, BlendTarget& t);

// The right and bottom edges of what can be drawn on, in the caller's
// coordinates.
bool TargetExtent(c32bppDIB* host, gdi::HDC dc, int64_t& right, int64_t& bottom);

// Blends a w x h block of feed rows placed at (x, y) in the caller's
// coordinates; what lies outside the target's pixels is not drawn (the block
// is cut, every drawn pixel keeping its place). False when nothing is left.
bool BlendBlock(RowFeed& feed, int32_t w, int32_t h, int64_t x, int64_t y, const BlendTarget& t, uint32_t O,
                const Grey* grey);

inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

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

}  // namespace renderpix
