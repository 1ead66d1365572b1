// Classic frame drawing on device contexts, with the fixed system colours:
// focus rectangles, raised edges, scroll arrows, the halftone pattern and
// inversion. Everything draws through the device layer, so the pixels are
// the same on every machine.
#pragma once

#include <cstdint>

#include "platform/draw/gdi.h"

namespace controls {

// Dotted focus rectangle: every other pixel of the outline of
// (left, top, right - 1, bottom - 1) inverted, starting at the top-left
// corner; drawing it twice restores the picture.
void DrawFocusRect(gdi::HDC dc, const gdi::RECT& rect);

// Inverts every pixel's colour in the rectangle.
void InvertRect(gdi::HDC dc, const gdi::RECT& rect);

// Raised edge around a rectangle: outer line 3-D light (top, left) and dark
// shadow (bottom, right), inner line highlight and shadow.
void DrawEdgeRaised(gdi::HDC dc, const gdi::RECT& rect);

// The 8 x 8 halftone pattern (rows alternating 0xAA, 0x55, aligned to the
// device origin): a 1 bit takes the background colour, a 0 bit the text
// colour.
void FillHalftone(gdi::HDC dc, const gdi::RECT& rect, gdi::COLORREF textColor, gdi::COLORREF backColor);

// Frame-control states of a scroll arrow.
enum : uint32_t {
  DFCS_SCROLLUP = 0x0,
  DFCS_SCROLLDOWN = 0x1,
  DFCS_SCROLLLEFT = 0x2,
  DFCS_SCROLLRIGHT = 0x3,
  DFCS_INACTIVE = 0x100,
  DFCS_PUSHED = 0x200,
  DFCS_FLAT = 0x4000,
};
// A scroll arrow button: button-face square with a raised edge (a one-pixel
// shadow frame when flat or pushed) and a black triangle pointing in the
// direction (moved by one pixel right and down when pushed; embossed
// highlight and shadow when inactive).
void DrawScrollArrow(gdi::HDC dc, const gdi::RECT& rect, uint32_t state);

}  // namespace controls
