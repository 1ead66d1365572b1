/*
 * Fills gradients either straight into the pixel memory of the bitmap selected into a device
 * context, or as one-row 24-bit pixel blocks. FillGradient reads the rectangle last stored by
 * SetGradientRect in a file-level variable, so a caller sets it and fills at once. FillGradient4
 * builds two vertical edge ramps with ColorRamp, then a horizontal ramp for each row between the
 * two edges. FillLineGradient draws one line segment per row, working upward from the bottom.
 */
#include "controls/modDrawGradient.h"

#include <algorithm>
#include <cmath>

#include "platform/base/vb.h"

namespace modDrawGradient {

namespace {

// The rectangle starts all zero, so a FillGradient call before any SetGradientRect finds right <=
// left and draws nothing.
GradientRectValue g_rect;

// Writes one pixel's colour (alpha 255 on 32-bit bitmaps).
inline void PutPixel(uint8_t* p, int bpp, uint8_t r, uint8_t g, uint8_t b) {
  // Pixel bytes are stored blue, green, red; on 32-bit bitmaps the fourth byte is set fully
  // opaque.
  p[0] = b;
  p[1] = g;
  p[2] = r;
  if (bpp == 4) p[3] = 255;
}

uint8_t GradientChannel(int32_t start16, int32_t end16, int64_t i, int64_t n) {
  // Start 0 and end 255 become 0 and 0xFF00 here; with i = 1 and n = 4 this gives 0x3FC0, whose
  // high byte is 63.
  const int64_t v = start16 + (static_cast<int64_t>(end16) - start16) * i / n;
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 0xFFFF) >> 8);
}

}  // namespace

void SetGradientRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  g_rect = GradientRectValue{left, top, right, bottom};
}

GradientRectValue GradientRect() { return g_rect; }

void FillGradient(gdi::HDC dc, int32_t direction, int64_t startColor, int64_t endColor) {
  // Any direction other than 0 or 1 draws nothing.
  if (direction != GRADIENT_FILL_RECT_H && direction != GRADIENT_FILL_RECT_V) return;
  gdi::HBITMAP bmp = gdi::GetCurrentBitmap(dc);
  // Without writable pixel memory, such as on a stock bitmap, the fill is skipped rather than
  // routed through drawing calls.
  if (bmp == nullptr || bmp->stock || bmp->bits == nullptr) return;
  const gdi::POINT org = gdi::GetViewportOrg(dc);
  // The viewport origin maps the logical rectangle onto bitmap pixels; the sums are done in 64
  // bits so large coordinates cannot overflow.
  const int64_t left = static_cast<int64_t>(g_rect.left) + org.x, right = static_cast<int64_t>(g_rect.right) + org.x;
  const int64_t top = static_cast<int64_t>(g_rect.top) + org.y, bottom = static_cast<int64_t>(g_rect.bottom) + org.y;
  if (right <= left || bottom <= top) return;
  // Vertex channels hold colour bytes x 256.
  const int32_t s[3] = {static_cast<int32_t>(startColor & 0xFF) << 8, static_cast<int32_t>((startColor >> 8) & 0xFF) << 8,
                        static_cast<int32_t>((startColor >> 16) & 0xFF) << 8};
  const int32_t e[3] = {static_cast<int32_t>(endColor & 0xFF) << 8, static_cast<int32_t>((endColor >> 8) & 0xFF) << 8,
                        static_cast<int32_t>((endColor >> 16) & 0xFF) << 8};
  // The loops are clipped to the bitmap, but n below still spans the whole rectangle, so a clipped
  // gradient keeps its slope: a rectangle 300 wide on a bitmap 200 wide stops two-thirds of the
  // way along.
  const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(bmp->width, right);
  const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(bmp->height, bottom);
  if (x0 >= x1 || y0 >= y1) return;
  // This is the byte count per pixel, 3 for 24-bit and 4 for 32-bit bitmaps.
  const int bpp = bmp->bitsPerPixel / 8;
  if (direction == GRADIENT_FILL_RECT_V) {
    // Each row takes its index from the unclipped top, so the first visible row of a rectangle
    // starting above the bitmap is already partway along the ramp.
    const int64_t n = bottom - top;
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t r = GradientChannel(s[0], e[0], y - top, n);
      const uint8_t g = GradientChannel(s[1], e[1], y - top, n);
      const uint8_t b = GradientChannel(s[2], e[2], y - top, n);
      uint8_t* p = bmp->RowTop(static_cast<int32_t>(y)) + x0 * bpp;
      for (int64_t x = x0; x < x1; ++x, p += bpp) PutPixel(p, bpp, r, g, b);
    }
  } else {
    const int64_t n = right - left;
    for (int64_t y = y0; y < y1; ++y) {
      uint8_t* p = bmp->RowTop(static_cast<int32_t>(y)) + x0 * bpp;
      for (int64_t x = x0; x < x1; ++x, p += bpp) {
        PutPixel(p, bpp, GradientChannel(s[0], e[0], x - left, n), GradientChannel(s[1], e[1], x - left, n),
                 GradientChannel(s[2], e[2], x - left, n));
      }
    }
  }
}

void FillLineGradient(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, gdi::COLORREF tc,
                      gdi::COLORREF bc) {
  // bottom == top leaves n = 0 and step 0, so a single line is drawn in the bottom colour.
  if (bottom < top) return;
  const int64_t n = static_cast<int64_t>(bottom) - top;
  const int32_t t[3] = {gdi::GetRValue(tc), gdi::GetGValue(tc), gdi::GetBValue(tc)};
  const int32_t b[3] = {gdi::GetRValue(bc), gdi::GetGValue(bc), gdi::GetBValue(bc)};
  double step[3];
  // Each step moves from the bottom colour toward the top colour: bc red 0 and tc red 100 over n =
  // 4 rows give a step of 25.
  for (int k = 0; k < 3; ++k) step[k] = n == 0 ? 0.0 : static_cast<double>(t[k] - b[k]) / static_cast<double>(n);
  for (int64_t i = 0; i <= n; ++i) {
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = vb::ClampByte(vb::ToInt32Saturated(b[k] + static_cast<double>(i) * step[k]));
    // Line i = 0 lies on the bottom coordinate itself and line n lies on the top one.
    const int32_t y = static_cast<int32_t>(bottom - i);
    gdi::LineSegment(dc, left, y, right, y, gdi::RGB(c[0], c[1], c[2]));
  }
}

Triple ToTriple(int64_t color) {
  const uint8_t r = static_cast<uint8_t>(color & 0xFF);
  const uint8_t g = static_cast<uint8_t>((color & 0xFF00) / 256);
  // The triple is stored blue first, matching the byte order of the 24-bit rows built below.
  const uint8_t b = static_cast<uint8_t>((color & 0xFF0000) / 65536);
  return Triple{b, g, r};
}

float SafeDivision(float numerator, float denominator) {
  // Treating a zero numerator as 0 returns the same value as dividing would.
  if (numerator == 0 || denominator == 0) return 0;
  return numerator / denominator;
}

std::vector<Triple> ColorRamp(int32_t count, const Triple& start, const Triple& end) {
  std::vector<Triple> out;
  // A negative count yields an empty ramp; a count of 0 yields the single start entry.
  if (count < 0) return out;
  out.resize(static_cast<size_t>(count) + 1);
  for (int k = 0; k < 3; ++k) {
    // Start 0, end 255 and count 4 give a single-precision step of 63.75, so entry 2 is 127.5
    // before rounding.
    const float step = SafeDivision(static_cast<float>(end[k] - start[k]), static_cast<float>(count));
    for (int32_t i = 0; i <= count; ++i) {
      uint8_t v = 0;
      // A value that does not fit a byte leaves the channel 0.
      if (!vb::TryToByte(start[k] + static_cast<double>(i) * static_cast<double>(step), v)) v = 0;
      out[static_cast<size_t>(i)][k] = v;
    }
  }
  return out;
}

void FillGradient4(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int64_t topLeft,
                   int64_t topRight, int64_t bottomLeft, int64_t bottomRight) {
  // Sizes that are not positive or exceed the largest bitmap side draw nothing.
  if (width <= 0 || height <= 0 || width > gdi::kMaxBitmapSide || height > gdi::kMaxBitmapSide) return;
  // Each edge ramp has height + 1 entries; rows 0 to height - 1 read entries 0 to height - 1.
  const std::vector<Triple> leftEdge = ColorRamp(height, ToTriple(topLeft), ToTriple(bottomLeft));
  const std::vector<Triple> rightEdge = ColorRamp(height, ToTriple(topRight), ToTriple(bottomRight));
  // The row buffer is sized by DibRowBytes for 24-bit pixels, so it can be longer than width x 3;
  // bytes past the pixels stay 0.
  const int64_t rowBytes = gdi::DibRowBytes(24, width);
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
  gdi::BITMAPINFOHEADER info;
  info.biWidth = width;
  // A height of 1 makes each SetDIBitsToDevice call draw a single row.
  info.biHeight = 1;
  info.biPlanes = 1;
  info.biBitCount = 24;
  for (int32_t r = 0; r < height; ++r) {
    // Each row ramps across from its left edge colour to its right edge colour; only the first
    // width entries of its width + 1 are copied.
    const std::vector<Triple> ramp = ColorRamp(width, leftEdge[static_cast<size_t>(r)], rightEdge[static_cast<size_t>(r)]);
    for (int32_t i = 0; i < width; ++i) {
      row[static_cast<size_t>(i) * 3] = ramp[static_cast<size_t>(i)][0];
      row[static_cast<size_t>(i) * 3 + 1] = ramp[static_cast<size_t>(i)][1];
      row[static_cast<size_t>(i) * 3 + 2] = ramp[static_cast<size_t>(i)][2];
    }
    // Row r goes to y + r, so the block grows downward from y.
    gdi::SetDIBitsToDevice(dc, x, y + r, static_cast<uint32_t>(width), 1, 0, 0, 0, 1, row.data(), info);
  }
}

}  // namespace modDrawGradient
