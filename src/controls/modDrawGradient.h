// Gradient fills of the owner-drawn faces: a two-colour linear gradient
// over one program-wide rectangle, and a four-corner gradient drawn row by
// row as one-row 24-bit pixel blocks.
//
// Colours are OLE colours 0x00BBGGRR taken as plain RGB. All painting runs
// on the user-interface thread; callers set the rectangle and fill at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/draw/gdi.h"

namespace modDrawGradient {

struct GradientRectValue {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The rectangle FillGradient fills (kept between calls).
void SetGradientRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
GradientRectValue GradientRect();

constexpr int32_t GRADIENT_FILL_RECT_H = 0;
constexpr int32_t GRADIENT_FILL_RECT_V = 1;

// Fills GradientRect: direction 1 vertical (start colour on the top row,
// end colour toward the bottom), 0 horizontal (start colour on the left).
// The rectangle's right and bottom edges are excluded; an empty rectangle
// draws nothing. Row (or column) i of n takes, per channel on 16-bit
// values, start + (end - start) x i / n truncated, then its high byte.
void FillGradient(gdi::HDC dc, int32_t direction, int64_t startColor, int64_t endColor);

// A width x height block at (x, y) whose corners take the four colours.
void FillGradient4(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int64_t topLeft,
                   int64_t topRight, int64_t bottomLeft, int64_t bottomRight);

// Horizontal one-pixel lines (end point excluded) of the rectangle from the
// bottom coordinate itself up to the top one: with n = bottom - top, line i
// (i = 0 .. n) lies at y = bottom - i and takes bc + i x (tc - bc) / n per
// channel, rounded halves to even. Zero steps (bottom = top) draw the one
// line in the bottom colour; bottom < top draws nothing. Colours are plain
// RGB (0x00BBGGRR).
void FillLineGradient(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, gdi::COLORREF tc,
                      gdi::COLORREF bc);

// A blue, green, red triple.
using Triple = std::array<uint8_t, 3>;
Triple ToTriple(int64_t color);
// count + 1 triples from start toward end: entry i = start + i x step,
// step = (end - start) / count in single precision (0 when either is 0),
// rounded halves to even.
std::vector<Triple> ColorRamp(int32_t count, const Triple& start, const Triple& end);
// numerator / denominator in single precision, 0 when either is 0.
float SafeDivision(float numerator, float denominator);

}  // namespace modDrawGradient
