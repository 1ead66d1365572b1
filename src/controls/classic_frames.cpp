/*
 * Draws classic-style frame pieces through the device layer. Lines and frames are built from
 * FillRect, and inversion goes through GetPixel and SetPixelV. The halftone is written straight
 * into the selected bitmap's bytes. DrawScrollArrow composes the rest: face fill, edge or frame,
 * then one or two glyph passes. Colours are read from the system colour table at each call.
 */
#include "controls/classic_frames.h"

#include <algorithm>

#include "platform/draw/syscolors.h"

namespace controls {

namespace {

gdi::COLORREF Sys(int index) { return syscolors::GetSysColor(index); }

void HLine(gdi::HDC dc, int32_t x1, int32_t x2, int32_t y, gdi::COLORREF c) {
  // Lines are half-open, so x2 is excluded and an empty or reversed span draws nothing.
  if (x2 > x1) gdi::FillRect(dc, gdi::RECT{x1, y, x2, y + 1}, c);
}
void VLine(gdi::HDC dc, int32_t x, int32_t y1, int32_t y2, gdi::COLORREF c) {
  if (y2 > y1) gdi::FillRect(dc, gdi::RECT{x, y1, x + 1, y2}, c);
}

void FrameRect(gdi::HDC dc, const gdi::RECT& r, gdi::COLORREF c) {
  if (r.IsEmpty()) return;
  HLine(dc, r.left, r.right, r.top, c);
  // The bottom and right lines sit on the last row and column inside, because a RECT's right and
  // bottom are exclusive.
  HLine(dc, r.left, r.right, r.bottom - 1, c);
  VLine(dc, r.left, r.top, r.bottom, c);
  VLine(dc, r.right - 1, r.top, r.bottom, c);
}

void InvertPixel(gdi::HDC dc, int32_t x, int32_t y) {
  const gdi::COLORREF c = gdi::GetPixel(dc, x, y);
  // XOR with 0xFFFFFF flips only the three colour bytes; pixels the device cannot read are left
  // alone.
  if (c != gdi::CLR_INVALID) gdi::SetPixelV(dc, x, y, c ^ 0xFFFFFFu);
}

// The arrow glyph: a triangle `depth` rows deep whose base is 2 x depth - 1
// wide, centred in the rectangle.
void DrawGlyph(gdi::HDC dc, const gdi::RECT& r, uint32_t direction, int32_t dx, int32_t dy, gdi::COLORREF c) {
  const int32_t w = r.Width(), h = r.Height();
  const int32_t side = std::min(w, h);
  // Example: a 16 x 16 rectangle gives depth (16 + 1) / 4 = 4 and base 7; the minimum depth of 1
  // keeps tiny buttons from losing the glyph.
  const int32_t depth = std::max(1, (side + 1) / 4);
  const int32_t base = 2 * depth - 1;
  const bool vertical = direction == DFCS_SCROLLUP || direction == DFCS_SCROLLDOWN;
  const int32_t along = vertical ? h : w;
  const int32_t across = vertical ? w : h;
  const int32_t a0 = (along - depth) / 2;
  const int32_t c0 = (across - base) / 2;
  for (int32_t i = 0; i < depth; ++i) {
    // Row i counted from the tip.
    const int32_t half = i;
    // Up and left arrows put the tip at the low end of the axis (row 0 at a0), down and right at
    // the high end.
    const int32_t pos = (direction == DFCS_SCROLLUP || direction == DFCS_SCROLLLEFT) ? a0 + i : a0 + depth - 1 - i;
    // Row i spans 2i + 1 pixels centred on column c0 + depth - 1, so the last row equals the base
    // width.
    const int32_t from = c0 + (depth - 1) - half, to = c0 + (depth - 1) + half + 1;
    if (vertical) {
      gdi::FillRect(dc, gdi::RECT{r.left + from + dx, r.top + pos + dy, r.left + to + dx, r.top + pos + 1 + dy}, c);
    } else {
      gdi::FillRect(dc, gdi::RECT{r.left + pos + dx, r.top + from + dy, r.left + pos + 1 + dx, r.top + to + dy}, c);
    }
  }
}

}  // namespace

void DrawFocusRect(gdi::HDC dc, const gdi::RECT& rect) {
  if (rect.IsEmpty()) return;
  const int32_t l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  // Walk the outline once, clockwise from the top-left corner.
  int64_t n = 0;
  auto visit = [&](int32_t x, int32_t y) {
    // One counter runs across all four sides, so the dot pattern continues around the corners
    // instead of restarting on each side.
    if ((n++ & 1) == 0) InvertPixel(dc, x, y);
  };
  for (int32_t x = l; x <= r; ++x) visit(x, t);
  for (int32_t y = t + 1; y <= b; ++y) visit(r, y);
  // A rectangle one pixel tall or wide would otherwise visit the same pixels again and undo its
  // own inversion.
  if (b > t) {
    for (int32_t x = r - 1; x >= l; --x) visit(x, b);
  }
  if (r > l) {
    for (int32_t y = b - 1; y > t; --y) visit(l, y);
  }
}

void InvertRect(gdi::HDC dc, const gdi::RECT& rect) {
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    for (int32_t x = rect.left; x < rect.right; ++x) InvertPixel(dc, x, y);
  }
}

void DrawEdgeRaised(gdi::HDC dc, const gdi::RECT& rect) {
  if (rect.IsEmpty()) return;
  gdi::RECT r = rect;
  // Outer line: light top-left, dark shadow bottom-right.
  HLine(dc, r.left, r.right - 1, r.top, Sys(syscolors::COLOR_3DLIGHT));
  VLine(dc, r.left, r.top, r.bottom - 1, Sys(syscolors::COLOR_3DLIGHT));
  HLine(dc, r.left, r.right, r.bottom - 1, Sys(syscolors::COLOR_3DDKSHADOW));
  VLine(dc, r.right - 1, r.top, r.bottom, Sys(syscolors::COLOR_3DDKSHADOW));
  // The inner line is drawn one pixel in; a rectangle 2 pixels or less across has no room left and
  // stops after the outer line.
  r = gdi::RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (r.IsEmpty()) return;
  HLine(dc, r.left, r.right - 1, r.top, Sys(syscolors::COLOR_BTNHIGHLIGHT));
  VLine(dc, r.left, r.top, r.bottom - 1, Sys(syscolors::COLOR_BTNHIGHLIGHT));
  HLine(dc, r.left, r.right, r.bottom - 1, Sys(syscolors::COLOR_BTNSHADOW));
  VLine(dc, r.right - 1, r.top, r.bottom, Sys(syscolors::COLOR_BTNSHADOW));
}

void FillHalftone(gdi::HDC dc, const gdi::RECT& rect, gdi::COLORREF textColor, gdi::COLORREF backColor) {
  gdi::HBITMAP bmp = gdi::GetCurrentBitmap(dc);
  // The pixels are written into the bitmap's memory directly, so only a non-stock bitmap selected
  // into the context is touched.
  if (bmp == nullptr || bmp->stock || rect.IsEmpty()) return;
  const gdi::POINT org = gdi::GetViewportOrg(dc);
  // The rectangle is shifted by the viewport origin into bitmap coordinates and clipped to the
  // bitmap, so no write falls outside its rows.
  const int32_t x0 = std::max(0, rect.left + org.x), x1 = std::min(bmp->width, rect.right + org.x);
  const int32_t y0 = std::max(0, rect.top + org.y), y1 = std::min(bmp->height, rect.bottom + org.y);
  const int bpp = bmp->bitsPerPixel / 8;
  for (int32_t y = y0; y < y1; ++y) {
    // Bit 7 - (x & 7) of the row's byte picks the colour, giving a checkerboard aligned to bitmap
    // coordinates; pixel (0,0) reads bit 7 of 0xAA, which is 1, so it takes the background colour.
    const uint8_t pattern = (y & 1) == 0 ? 0xAA : 0x55;
    uint8_t* p = bmp->RowTop(y) + static_cast<ptrdiff_t>(x0) * bpp;
    for (int32_t x = x0; x < x1; ++x, p += bpp) {
      const bool one = (pattern >> (7 - (x & 7))) & 1;
      const gdi::COLORREF c = one ? backColor : textColor;
      // Bytes are stored blue, green, red, and a 32-bit pixel also gets full alpha.
      p[0] = gdi::GetBValue(c);
      p[1] = gdi::GetGValue(c);
      p[2] = gdi::GetRValue(c);
      if (bpp == 4) p[3] = 255;
    }
  }
}

void DrawScrollArrow(gdi::HDC dc, const gdi::RECT& rect, uint32_t state) {
  if (rect.IsEmpty()) return;
  // The low two bits hold the direction; the flag bits lie above them.
  const uint32_t direction = state & 0x3;
  gdi::FillRect(dc, rect, Sys(syscolors::COLOR_BTNFACE));
  const bool pushed = (state & DFCS_PUSHED) != 0;
  if ((state & DFCS_FLAT) || pushed) {
    FrameRect(dc, rect, Sys(syscolors::COLOR_BTNSHADOW));
  } else {
    DrawEdgeRaised(dc, rect);
  }
  const int32_t shift = pushed ? 1 : 0;
  if (state & DFCS_INACTIVE) {
    // The inactive look draws the glyph twice, highlight offset by one pixel and then shadow on
    // top, giving an embossed edge.
    DrawGlyph(dc, rect, direction, 1, 1, Sys(syscolors::COLOR_BTNHIGHLIGHT));
    DrawGlyph(dc, rect, direction, 0, 0, Sys(syscolors::COLOR_BTNSHADOW));
  } else {
    DrawGlyph(dc, rect, direction, shift, shift, Sys(syscolors::COLOR_BTNTEXT));
  }
}

}  // namespace controls
