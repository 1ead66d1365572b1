// Pixel access, bit export and import, regions and trimming.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"

namespace {

// The rectangle of an export or import, cut to the picture. False when it
// starts outside the picture or has a negative size.
bool ClipRect(int32_t picW, int32_t picH, int32_t x, int32_t y, int32_t& w, int32_t& h) {
  // The rectangle must start inside the picture. A width or height of 0 means "to the picture's
  // edge": picW = 100, x = 30, w = 0 becomes w = 100 and then min(100, 70) = 70.
  if (x < 0 || y < 0 || x >= picW || y >= picH || w < 0 || h < 0) return false;
  if (w == 0) w = picW;
  if (h == 0) h = picH;
  w = std::min<int64_t>(w, static_cast<int64_t>(picW) - x);
  h = std::min<int64_t>(h, static_cast<int64_t>(picH) - y);
  return w > 0 && h > 0;
}

inline uint8_t Straight(uint32_t c, uint32_t a) { return modParsers::Unpremultiply(c, a); }

}  // namespace

void c32bppDIB::ScaleImage(int32_t destWidth, int32_t destHeight, int32_t& newWidth, int32_t& newHeight,
                           int32_t ScaleMode) const {
  if (m_hDIB == nullptr) return;
  // Modes 0 and 1 keep the aspect ratio by taking the smaller ratio. Mode 1 never enlarges when
  // both ratios exceed 1. Mode 2 takes the destination size as given, and any other mode keeps the
  // picture's size.
  if (ScaleMode == 0 || ScaleMode == 1) {
    const float xRatio = static_cast<float>(static_cast<double>(destWidth) / m_Width);
    const float yRatio = static_cast<float>(static_cast<double>(destHeight) / m_Height);
    // For example, 400×200 into 100×100 gives ratios 0.25 and 0.5, so r = 0.25 and the result is
    // 100×50. Into 800×800, mode 0 gives r = 2 and 800×400, while mode 1 gives r = 1 and 400×200.
    float r = std::min(xRatio, yRatio);
    if (ScaleMode == 1 && xRatio > 1.0f && yRatio > 1.0f) r = 1.0f;
    // floor rounds the scaled size down, so the result never exceeds the destination in modes 0
    // and 1.
    newWidth = static_cast<int32_t>(std::floor(static_cast<double>(m_Width) * r));
    newHeight = static_cast<int32_t>(std::floor(static_cast<double>(m_Height) * r));
  } else if (ScaleMode == 2) {
    newWidth = destWidth;
    newHeight = destHeight;
  } else {
    newWidth = m_Width;
    newHeight = m_Height;
  }
}

int32_t c32bppDIB::GetPixel(int32_t x, int32_t Y, int32_t* AlphaValue, bool asPreMultiplied) const {
  if (AlphaValue != nullptr) *AlphaValue = 0;
  // When there is no picture or the point is outside it, the result is -1 and AlphaValue stays 0.
  if (m_hDIB == nullptr || x < 0 || x >= m_Width || Y < 0 || Y >= m_Height) return -1;
  const uint8_t* p = RowTop(Y) + static_cast<ptrdiff_t>(x) * 4;
  const uint32_t a = p[3];
  if (AlphaValue != nullptr) *AlphaValue = static_cast<int32_t>(a);
  uint32_t b = p[0], g = p[1], r = p[2];
  // Only partly transparent pixels are converted to straight colour. Opaque pixels need no change,
  // and alpha 0 returns the stored bytes as they are.
  if (!asPreMultiplied && a > 0 && a < 255) {
    b = Straight(b, a);
    g = Straight(g, a);
    r = Straight(r, a);
  }
  // Red goes in the low byte and blue in the third, in 0x00BBGGRR order.
  return static_cast<int32_t>(r | (g << 8) | (b << 16));
}

int32_t c32bppDIB::GetPixelAlphaValue(int32_t x, int32_t Y, int32_t* AlphaValue, bool) const {
  if (AlphaValue != nullptr) *AlphaValue = 0;
  if (m_hDIB == nullptr || x < 0 || x >= m_Width || Y < 0 || Y >= m_Height) return -1;
  // The fourth parameter is ignored, because alpha reads the same either way.
  const int32_t a = RowTop(Y)[static_cast<ptrdiff_t>(x) * 4 + 3];
  if (AlphaValue != nullptr) *AlphaValue = a;
  return a;
}

uint8_t* c32bppDIB::SetPixel(int32_t x, int32_t Y, int32_t color, int32_t AlphaValue, bool isPreMultiplied) {
  // Out-of-range alpha or a point outside the picture returns null. Otherwise the result points at
  // the pixel just written.
  if (m_hDIB == nullptr || AlphaValue < 0 || AlphaValue > 255 || x < 0 || x >= m_Width || Y < 0 || Y >= m_Height) {
    return nullptr;
  }
  uint8_t* p = RowTop(Y) + static_cast<ptrdiff_t>(x) * 4;
  // Alpha 0 clears the whole pixel, whatever colour was passed, and marks the surface as having
  // alpha.
  if (AlphaValue == 0) {
    std::memset(p, 0, 4);
    m_Alpha = true;
    return p;
  }
  const uint32_t a = static_cast<uint32_t>(AlphaValue);
  // color is read in the same 0x00BBGGRR layout that GetPixel returns.
  uint32_t r = static_cast<uint32_t>(color) & 0xFF, g = (static_cast<uint32_t>(color) >> 8) & 0xFF,
           b = (static_cast<uint32_t>(color) >> 16) & 0xFF;
  // Premultiplied input keeps each byte that is at or below alpha, and scales any byte above it by
  // a/255: a = 100 and r = 150 give 58. With a = 255 no byte can be above alpha, so nothing
  // changes.
  if (isPreMultiplied || a == 255) {
    if (r > a) r = r * a / 255;
    if (g > a) g = g * a / 255;
    if (b > a) b = b * a / 255;
  } else {
    // Straight input is premultiplied with truncation: r = 200 and a = 128 give 100.
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  const uint8_t px[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r),
                         static_cast<uint8_t>(a)};
  std::memcpy(p, px, 4);
  // m_Alpha is only ever set here. An opaque write never clears it.
  if (a != 255) m_Alpha = true;
  return p;
}

bool c32bppDIB::GetDIBbits(std::vector<uint8_t>& outStream, bool, bool asBGRformat, bool as32bpp,
                           bool asWordAligned, bool asBottomUp, int32_t x, int32_t Y, int32_t Width, int32_t Height,
                           bool asPreMultiplied) const {
  if (m_hDIB == nullptr) return false;
  int32_t w = Width, h = Height;
  if (!ClipRect(m_Width, m_Height, x, Y, w, h)) return false;
  const int bpp = as32bpp ? 4 : 3;
  // 24-bit rows are optionally padded to AlignedRowBytes. 32-bit rows never need padding.
  const int64_t rowLen = as32bpp ? static_cast<int64_t>(w) * 4
                                 : (asWordAligned ? modParsers::AlignedRowBytes(24, w) : static_cast<int64_t>(w) * 3);
  std::vector<uint8_t> out;
  try {
    // The buffer starts zero-filled, so padding bytes and the transparent pixels skipped by a
    // straight export stay 0.
    out.assign(static_cast<size_t>(rowLen * h), 0);
  } catch (...) {
    return false;
  }
  const bool whole = x == 0 && Y == 0 && w == m_Width && h == m_Height;
  // When the requested layout is exactly the stored one (BGRA, bottom-up, premultiplied, whole
  // picture), the bit buffer is copied in one piece.
  if (as32bpp && asBGRformat && asBottomUp && asPreMultiplied && whole) {
    std::memcpy(out.data(), m_Bits, out.size());
    outStream.swap(out);
    return true;
  }
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* s = RowTop(Y + row) + static_cast<ptrdiff_t>(x) * 4;
    // In bottom-up output the first requested row is written to the last row of the buffer.
    uint8_t* d = out.data() + (asBottomUp ? (h - 1 - row) : row) * rowLen;
    for (int32_t col = 0; col < w; ++col, s += 4, d += bpp) {
      const uint32_t a = s[3];
      uint8_t b = s[0], g = s[1], r = s[2];
      if (!asPreMultiplied) {
        if (a == 0) continue;
        if (a != 255) {
          b = Straight(b, a);
          g = Straight(g, a);
          r = Straight(r, a);
        }
      }
      if (asBGRformat) {
        d[0] = b;
        d[2] = r;
      } else {
        d[0] = r;
        d[2] = b;
      }
      d[1] = g;
      // Alpha is written only in 32-bit output.
      if (bpp == 4) d[3] = static_cast<uint8_t>(a);
    }
  }
  // outStream is replaced only on success.
  outStream.swap(out);
  return true;
}

bool c32bppDIB::SetDIBbits(const std::vector<uint8_t>& inStream, bool isBGRformat, bool is32bpp, bool isWordAligned,
                           bool isBottomUp, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) {
  if (m_hDIB == nullptr || inStream.empty()) return false;
  int32_t w = dstWidth, h = dstHeight;
  if (!ClipRect(m_Width, m_Height, dstX, dstY, w, h)) return false;
  const int bpp = is32bpp ? 4 : 3;
  const int64_t rowLen = is32bpp ? static_cast<int64_t>(w) * 4
                                 : (isWordAligned ? modParsers::AlignedRowBytes(24, w) : static_cast<int64_t>(w) * 3);
  // The stream must hold rowLen bytes for every row of the whole picture height, not just the rows
  // of the cut rectangle.
  if (static_cast<int64_t>(inStream.size()) < rowLen * m_Height) return false;
  for (int32_t row = 0; row < h; ++row) {
    // The import reads rows in the same order that the export writes them.
    const uint8_t* s = inStream.data() + (isBottomUp ? (h - 1 - row) : row) * rowLen;
    uint8_t* d = RowTop(dstY + row) + static_cast<ptrdiff_t>(dstX) * 4;
    for (int32_t col = 0; col < w; ++col, s += bpp, d += 4) {
      if (isBGRformat) {
        d[0] = s[0];
        d[2] = s[2];
      } else {
        d[0] = s[2];
        d[2] = s[0];
      }
      d[1] = s[1];
      // Bytes are stored as given, with no premultiplication. A 24-bit import leaves each target
      // pixel's alpha byte as it was.
      if (bpp == 4) d[3] = s[3];
    }
  }
  bool hasAlpha = false;
  int32_t alphaType = 0;
  // The whole picture is scanned after the import, and m_Alpha follows the result.
  modParsers::ClassifyAlpha(m_Bits, m_Width, m_Height, true, hasAlpha, alphaType);
  m_Alpha = hasAlpha;
  return true;
}

bool c32bppDIB::GetAlphaMask(std::vector<uint8_t>& outStream, bool, bool asWordAligned, bool asBottomUp, int32_t x,
                             int32_t Y, int32_t Width, int32_t Height) const {
  if (m_hDIB == nullptr) return false;
  int32_t w = Width, h = Height;
  if (!ClipRect(m_Width, m_Height, x, Y, w, h)) return false;
  // Each mask row holds one byte per pixel and is optionally padded.
  const int64_t rowLen = asWordAligned ? modParsers::AlignedRowBytes(8, w) : w;
  std::vector<uint8_t> out;
  try {
    out.assign(static_cast<size_t>(rowLen * h), 0);
  } catch (...) {
    return false;
  }
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* s = RowTop(Y + row) + static_cast<ptrdiff_t>(x) * 4 + 3;
    uint8_t* d = out.data() + (asBottomUp ? (h - 1 - row) : row) * rowLen;
    // s starts at the alpha byte, so only alpha is copied.
    for (int32_t col = 0; col < w; ++col, s += 4) d[col] = *s;
  }
  outStream.swap(out);
  return true;
}

cairo_region_t* c32bppDIB::CreateRegion(int32_t Style, int32_t xOffset, int32_t yOffset) const {
  // Styles 0..2 are accepted. Any other style returns null.
  if (m_hDIB == nullptr || Style < 0 || Style > 2) return nullptr;
  std::vector<cairo_rectangle_int_t> rects;
  // A picture without alpha always gives one rectangle covering the whole picture, whatever the
  // style.
  if (!m_Alpha) {
    rects.push_back({0, 0, m_Width, m_Height});
  } else {
    int32_t minX = m_Width, maxX = -1, minY = -1, maxY = -1;
    rects.reserve(static_cast<size_t>(m_Width) * 3);
    for (int32_t y = 0; y < m_Height; ++y) {
      const uint8_t* row = RowTop(y);
      int32_t first = -1, last = -1;
      int32_t runStart = -1;
      for (int32_t x = 0; x < m_Width; ++x) {
        const bool visible = row[x * 4 + 3] != 0;
        if (visible) {
          if (first < 0) first = x;
          last = x;
          if (runStart < 0) runStart = x;
        } else if (runStart >= 0) {
          // Style 2 adds one rectangle for each horizontal run of visible pixels. For the row
          // pattern .XX.XX. this gives x = 1, width 2 and x = 4, width 2.
          if (Style == 2) rects.push_back({runStart, y, x - runStart, 1});
          runStart = -1;
        }
      }
      if (first < 0) continue;
      // A run that reaches the right edge is closed here, after the column loop.
      if (Style == 2 && runStart >= 0) rects.push_back({runStart, y, m_Width - runStart, 1});
      // Style 1 adds one span per row, from the first to the last visible pixel, gaps included.
      // The pattern .XX.XX. gives x = 1, width 5.
      if (Style == 1) rects.push_back({first, y, last - first + 1, 1});
      minX = std::min(minX, first);
      maxX = std::max(maxX, last);
      if (minY < 0) minY = y;
      maxY = y;
    }
    // Style 0 adds only the bounding box of all visible pixels.
    if (Style == 0 && maxX >= 0) rects.push_back({minX, minY, maxX - minX + 1, maxY - minY + 1});
  }
  // A picture with no visible pixel gives null.
  if (rects.empty()) return nullptr;
  cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
  // A region with a failed status is destroyed before returning. A region that is returned belongs
  // to the caller, who frees it with cairo_region_destroy.
  if (region == nullptr || cairo_region_status(region) != CAIRO_STATUS_SUCCESS) {
    if (region != nullptr) cairo_region_destroy(region);
    return nullptr;
  }
  if (xOffset != 0 || yOffset != 0) cairo_region_translate(region, xOffset, yOffset);
  return region;
}

bool c32bppDIB::TrimImage(bool UpdateDIB, int32_t Method, int32_t* x, int32_t* Y, int32_t* Width, int32_t* Height) {
  if (m_hDIB == nullptr || Method < 0) return false;
  // Method 0 stands for 15, which trims all four edges.
  if (Method == 0) Method = 15;
  int32_t minX = m_Width, maxX = -1, minY = -1, maxY = -1;
  for (int32_t y = 0; y < m_Height; ++y) {
    const uint8_t* row = RowTop(y);
    for (int32_t col = 0; col < m_Width; ++col) {
      if (row[col * 4 + 3] == 0) continue;
      minX = std::min(minX, col);
      maxX = std::max(maxX, col);
      if (minY < 0) minY = y;
      maxY = y;
    }
  }
  auto put = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    if (x) *x = a;
    if (Y) *Y = b;
    if (Width) *Width = c;
    if (Height) *Height = d;
  };
  // In a fully transparent picture the outputs are set to zero and false is returned, leaving the
  // picture as it was.
  if (maxX < 0) {
    put(0, 0, 0, 0);
    return false;
  }
  // The bits of Method pick the edges: 1 left, 2 top, 4 right, 8 bottom. Unpicked edges stay at
  // the picture's edge. For example, Method 5 with visible columns 10..19 gives left 10 and width
  // 10.
  const int32_t left = (Method & 1) ? minX : 0;
  const int32_t top = (Method & 2) ? minY : 0;
  const int32_t right = (Method & 4) ? maxX + 1 : m_Width;
  const int32_t bottom = (Method & 8) ? maxY + 1 : m_Height;
  const int32_t w = right - left, h = bottom - top;
  put(left, top, w, h);
  // The picture is rebuilt only when the trim actually shrinks it. The new surface takes the
  // format settings, SwapDIBs gives this surface its pixels, and the outputs then report origin 0,
  // 0.
  if (UpdateDIB && (w < m_Width || h < m_Height)) {
    c32bppDIB part;
    part.SetgdiToken(m_gdiToken);
    // If the allocation fails, the outputs still hold the trim rectangle and the picture is
    // unchanged.
    if (!part.InitializeDIB(w, h)) return false;
    for (int32_t row = 0; row < h; ++row) {
      std::memcpy(part.RowTop(row), RowTop(top + row) + static_cast<ptrdiff_t>(left) * 4, static_cast<size_t>(w) * 4);
    }
    part.SetAlpha(m_Alpha);
    part.SetImageType(m_ImageType);
    part.SetOriginalFormat(m_OriginalFormat);
    part.SetTag(m_Tag);
    SwapDIBs(&part);
    put(0, 0, w, h);
  }
  return true;
}

// ---- copies and resizing ------------------------------------------------------

bool c32bppDIB::StretchInto(c32bppDIB& target, int32_t newWidth, int32_t newHeight, bool useGDIplus) {
  if (useGDIplus) {
    cGDIPlus temporary;
    cGDIPlus* bridge = m_GdiBridge ? m_GdiBridge.get() : &temporary;
    // The target's bitmap is selected into its device context only for this draw and released
    // afterwards, even when the draw fails.
    const gdi::HDC dc = target.LoadDIBinDC(true);
    const bool ok = dc != nullptr && bridge->RenderDIB(*this, dc, 0, 100, 0, 0, newWidth, newHeight, 0, 0, m_Width,
                                                       m_Height, m_HighQualityInterpolation, -1, m_gdiToken, 0);
    target.LoadDIBinDC(false);
    return ok;
  }
  float light = 0;
  if (newWidth < 0 || newHeight < 0) {
    int32_t sx = 0, sy = 0, dw = newWidth, dh = newHeight;
    // When the absolute size equals the picture's, the mirror is written straight into the target
    // and there is no stretch.
    if (-static_cast<int64_t>(newWidth) == m_Width || newWidth == m_Width) {
      if (std::abs(static_cast<int64_t>(newHeight)) == m_Height) {
        // Mirrored at the same size: straight into the target.
        PixelGrid unused;
        return MirrorPixels(sx, sy, m_Width, m_Height, dw, dh, unused, &target, light);
      }
    }
    // Mirrored and resized: a mirrored private copy first, then the stretch.
    PixelGrid mirrored;
    // Mirroring with a resize needs a private mirrored copy first. The stretch then reads from
    // that copy.
    if (!MirrorPixels(sx, sy, m_Width, m_Height, dw, dh, mirrored, nullptr, light)) return false;
    PixelGrid unused;
    return StretchPixels(unused, mirrored, &target, 0, 0, m_Width, m_Height, 0, 0, dw, dh, light);
  }
  PixelGrid unused, noMirror;
  int32_t dw = newWidth, dh = newHeight;
  return StretchPixels(unused, noMirror, &target, 0, 0, m_Width, m_Height, 0, 0, dw, dh, light);
}

void c32bppDIB::CopyImageTo(c32bppDIB* cDIBclass, int32_t newWidth, int32_t newHeight, bool CopyOriginalFormat) const {
  if (m_hDIB == nullptr || cDIBclass == nullptr || cDIBclass == this) return;
  if (newWidth == 0) newWidth = m_Width;
  if (newHeight == 0) newHeight = m_Height;
  // INT32_MIN is refused, because std::abs of it would overflow.
  if (newWidth == INT32_MIN || newHeight == INT32_MIN) return;
  const int32_t absW = std::abs(newWidth), absH = std::abs(newHeight);
  c32bppDIB& target = *cDIBclass;
  // A target without a picture inherits the token, the GDI+ setting and the interpolation. A
  // target that already has one takes only the token.
  if (target.Handle() == nullptr) {
    // A surface without a picture takes this one's settings.
    target.SetgdiToken(m_gdiToken);
    target.SetisGDIplusEnabled(isGDIplusEnabled());
    target.SetHighQualityInterpolation(m_HighQualityInterpolation);
    if (!target.InitializeDIB(absW, absH)) return;
  } else {
    target.SetgdiToken(m_gdiToken);
    // A target of another size is allocated again. One of the same size is erased so that nothing
    // of its old picture shows through the copy.
    if (target.Width() != absW || target.Height() != absH) {
      if (!target.InitializeDIB(absW, absH)) return;
    } else {
      // The copy replaces the target's picture; nothing of it shows through.
      target.EraseDIB();
    }
  }
  c32bppDIB& self = const_cast<c32bppDIB&>(*this);
  // An identical, unmirrored size is a plain byte copy. Anything else goes through StretchInto,
  // using GDI+ when it is enabled.
  if (newWidth == m_Width && newHeight == m_Height) {
    std::memcpy(target.BitsPointer(), m_Bits, static_cast<size_t>(m_Width) * m_Height * 4);
  } else {
    self.StretchInto(target, newWidth, newHeight, isGDIplusEnabled());
  }
  target.SetAlpha(m_Alpha);
  target.SetImageType(m_ImageType);
  // The original format is copied only on request. The alpha flag and image type are always
  // copied.
  if (CopyOriginalFormat) target.SetOriginalFormat(m_OriginalFormat);
}

bool c32bppDIB::Resize(int32_t newWidth, int32_t newHeight) {
  if (m_hDIB == nullptr) return false;
  if (newWidth == 0) newWidth = m_Width;
  if (newHeight == 0) newHeight = m_Height;
  // The same size is success without any work, and 0 on an axis keeps that axis.
  if (newWidth == m_Width && newHeight == m_Height) return true;
  if (newWidth == INT32_MIN || newHeight == INT32_MIN) return false;
  c32bppDIB resized;
  resized.SetgdiToken(m_gdiToken);
  resized.SetisGDIplusEnabled(isGDIplusEnabled());
  resized.SetHighQualityInterpolation(m_HighQualityInterpolation);
  if (!resized.InitializeDIB(std::abs(newWidth), std::abs(newHeight))) return false;
  resized.SetImageType(m_ImageType);
  resized.SetAlpha(m_Alpha);
  resized.SetOriginalFormat(m_OriginalFormat);
  resized.SetTag(m_Tag);
  bool ok;
  // The back end is picked in this order: GDI+ with high-quality interpolation, then mirrored
  // sizes through the pixel stretch, then Render for low-quality alpha-blend-friendly surfaces,
  // then the pixel stretch.
  if (isGDIplusEnabled() && m_HighQualityInterpolation) {
    ok = StretchInto(resized, newWidth, newHeight, true);
  } else if (newWidth < 0 || newHeight < 0) {
    ok = StretchInto(resized, newWidth, newHeight, false);
  } else if (isAlphaBlendFriendly() && !m_HighQualityInterpolation) {
    // Drawn by the render front end with the platform blend switched off
    // for this one call.
    SetisAlphaBlendFriendly(false);
    ok = Render(nullptr, {.destWidth = newWidth,
                          .destHeight = newHeight,
                          .srcWidth = m_Width,
                          .srcHeight = m_Height,
                          .destHostDIB = &resized});
    SetisAlphaBlendFriendly(true);
  } else {
    ok = StretchInto(resized, newWidth, newHeight, false);
  }
  if (!ok) return false;
  // The picture is swapped only when the draw succeeded.
  SwapDIBs(&resized);
  return true;
}
