// The rotated render: the picture turned about the destination's centre on a
// square canvas, then blended like any other render.
#include <algorithm>
#include <cmath>
#include <memory>

#include "image/cGDIPlus.h"
#include "image/render_pixels.h"
#include "platform/base/vb.h"

using namespace renderpix;

namespace {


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

}  // namespace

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
