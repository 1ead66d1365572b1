// Vector drawing primitives on a device context: parallel stripes, a line, a
// string in a layout rectangle, a closed rectangle outline with round, square
// or bevelled corners, and a toothed disc (a seal-like badge), plus two colour
// helpers.
//
// Drawing runs on Cairo (Pango for text) over the 32-bit bitmap selected into
// the device context, antialiased, composed over premultiplied pixels. The
// coordinate model is the classic imaging one: pixel centres lie on integer
// coordinates, so a 1-pixel line at y = 3 covers exactly pixel row 3 (Cairo
// puts centres at +0.5; the geometry is shifted by half a pixel to match),
// and a fill through them half covers the pixels along a straight side
// unless it is asked to cover them whole (FillCoversEdgePixels).
// Textures are anchored at the device context's origin with texture pixel
// (0, 0) on device pixel (0, 0), repeat in both directions and are sampled
// nearest, so they land pixel-exact.
//
// Pens have flat (butt) ends and mitred joins with a miter limit of 10; a pen
// width of 0 or less draws a 1-pixel line. Stripes and lines blend
// gamma-corrected (in linear light, gamma 2.2), as the imaging service's
// gamma-corrected compositing does; the other primitives blend directly.
//
// Every call releases what it made before returning; nothing is kept between
// calls and nothing is reported: an object that cannot be made (a texture
// that does not decode, a degenerate gradient) simply has no effect.
#pragma once

#include <cstdint>
#include <string>

#include "platform/draw/gdi.h"

namespace GDIPlusAPI {

// Colours of these primitives are ARGB: alpha in bits 24-31, then red, green,
// blue. OLE colours are 0x00BBGGRR.
struct RGBColor {
  int32_t Red = 0;
  int32_t Green = 0;
  int32_t Blue = 0;
};

// Corner styles of DrawRoundRect.
constexpr int16_t CornerRound = 0;
constexpr int16_t CornerSquare = 1;
constexpr int16_t CornerBevel = 2;
// Fill types.
constexpr int32_t FillSolid = 1;
constexpr int32_t FillPathGradient = 2;
constexpr int32_t FillLinearGradient = 3;
constexpr int32_t FillTexture = 4;
// Pen types.
constexpr int32_t PenSolid = 1;
constexpr int32_t PenTexture = 4;
// Stripe styles.
constexpr int32_t StripeHorizontal = 0;
constexpr int32_t StripeVertical = 1;
constexpr int32_t StripeFallingRight = 2;
constexpr int32_t StripeFallingLeft = 3;

// Alpha x 2^24 + Red x 2^16 + Green x 2^8 + Blue, in unsigned 32 bits.
uint32_t ColorARGB(uint8_t Alpha, uint8_t Red, uint8_t Green, uint8_t Blue);
// Red = Color and 255, Green = (Color \ 256) and 255, Blue = (Color \ 65536)
// and 255, with \ a division truncating toward zero (so negative values do
// not split as a shift would). No system-colour translation.
RGBColor SplitColor(int32_t Color);

// Parallel lines of one solid pen (colour `Color` as OLE colour with `Alpha`),
// the loop bounds rounded half to even and inclusive, stepping by `Step`:
//   style 0: y from round(Y1) to round(Y2): (X1, y)-(X2, y)
//   style 1: x from round(X1) to round(X2): (x, Y1)-(x, Y2)
//   style 2: d from round(X1 - X2) to round(X2): (d, Y1)-(d + X2, Y2)
//   style 3: d from round(X1) to round(2 X2): (d, Y1)-(d - X2, Y2)
// Any other style, or a step below 1, draws nothing.
void DrawStripes(gdi::HDC hDC, float X1, float Y1, float X2, float Y2, float PenWidth, uint8_t Alpha, int32_t Color,
                 int32_t Style, int32_t Step);

// One straight line of a solid pen.
void DrawLine(gdi::HDC hDC, float X1, float Y1, float X2, float Y2, float PenWidth, uint8_t Alpha, uint8_t Red,
              uint8_t Green, uint8_t Blue);

// A text in a layout rectangle, wrapped at words to the rectangle's width (a
// word with no room on a line of its own between two of its characters,
// with no hyphen it does not have) and clipped to it; `Alignment` (0 near, 1 centre, 2 far) sets both the
// horizontal and the vertical alignment. Lines keep a padding of 1/6 em on
// each side. A width or height of 0 means no limit on that axis. The font is
// `FontName` (fontconfig's substitute when it is not installed) at `FontSize`
// points (96 pixels an inch); `FontStyle` bits: 1 bold, 2 italic, 4
// underline, 8 strike-out. A size below 1 draws nothing.
void DrawTextInRect(gdi::HDC hDC, float X, float Y, float Width, float Height, const std::string& Text,
                    int32_t Alignment, uint32_t Color, const std::string& FontName, int16_t FontSize,
                    int32_t FontStyle);
// The height of the lines DrawTextInRect lays such a text out in, at that
// width (0: no limit); 0 for a size below 1 or no text.
float TextHeightInRect(float Width, const std::string& Text, const std::string& FontName, int16_t FontSize,
                       int32_t FontStyle);

// A closed outline through (Left, Top)-(Right, Bottom) with corners of radius
// `Radius`, each round, square or bevelled by its style (any other style adds
// nothing at that corner, so the outline cuts across it). Filled (winding
// rule) with the brush of `FillType`, then stroked with the pen of `PenType`;
// with a non-zero `EdgeColor` the right and bottom edges are stroked again in
// that colour. `GradientDirection` of a linear gradient: 1 along the top edge,
// 2 top-left to bottom-right, 3 top-right to bottom-left, otherwise down the
// left edge. Texture fills and pens read the picture file (or the fill the
// bitmap in memory), turned by the rotate-flip code (0 to 7). A computed
// coordinate outside 16 bits skips the line or arc it belongs to. False when
// the device context cannot be drawn on, or the texture of a texture fill
// cannot be made (a file that does not decode, a picture beyond
// gdi::kMaxCairoSide); the outline is then still stroked.
// Name the fields that differ from the defaults:
//   DrawRoundRect(dc, {.Right = 99, .Bottom = 49, .Radius = 8, .FillType = FillSolid, .Color1 = argb});
struct RoundRectArgs {
  int16_t Left = 0;
  int16_t Top = 0;
  int16_t Right = 0;
  int16_t Bottom = 0;
  int16_t Radius = 0;
  int32_t FillType = 0;
  int16_t PenWidth = 0;
  int32_t PenType = 0;
  uint32_t PenColor = 0;
  uint32_t EdgeColor = 0;
  uint32_t Color1 = 0;
  uint32_t Color2 = 0;
  // {} on the fields without another default: a designated initializer may
  // leave any field out, and GCC 12 then warns of those with no initializer
  // of their own (-Wmissing-field-initializers).
  std::string fillTexturePath{};
  std::string penTexturePath{};
  // A texture fill from a picture in memory instead of a file: the pixels of
  // this 32-bit bitmap, read as an opaque picture (as a 24-bit file of them
  // would read), which must stay alive while the call draws.
  gdi::HBITMAP fillTextureBitmap = nullptr;
  int32_t FillRotateFlip = 0;
  int32_t PenRotateFlip = 0;
  int16_t CornerTL = 0;
  int16_t CornerTR = 0;
  int16_t CornerBL = 0;
  int16_t CornerBR = 0;
  int16_t GradientDirection = 0;
  // The fill covers the pixels the outline runs through: its straight sides
  // lie on the outer edges of those pixels instead of their centres (half a
  // pixel further out), a round corner grows by half a pixel about its
  // centre, and the curves and bevels stay smoothed. Left false, the fill
  // ends on the outline itself and half covers the pixels under a straight
  // side. It does not apply while a pen strokes the outline, which covers
  // those pixels itself.
  bool FillCoversEdgePixels = false;
};
bool DrawRoundRect(gdi::HDC hDC, const RoundRectArgs& a);

// A toothed disc around (CenterX, CenterY): the outline zigzags between the
// circle of `Radius` at every multiple of s = 360 / ToothCount (rounded half to
// even) degrees and the circle of Radius + ToothLength half a step later,
// every point rounded to whole pixels. When s does not divide 360 the last
// tooth overlaps the first (50 teeth: s = 7, 52 teeth). Counts that make s
// 0 (0 and 720 or more) or negative draw nothing, as do radius 0 and a
// Radius + ToothLength beyond 16 bits. Brushes and pens as DrawRoundRect; a
// linear gradient always runs from the top to the bottom of the outer circle.
struct ToothedBadgeArgs {
  int16_t CenterX = 0;
  int16_t CenterY = 0;
  int16_t Radius = 0;
  int16_t ToothLength = 0;
  int16_t ToothCount = 0;
  int32_t FillType = 0;
  int16_t PenWidth = 0;
  int32_t PenType = 0;
  uint32_t PenColor = 0;
  uint32_t Color1 = 0;
  uint32_t Color2 = 0;
  std::string fillTexturePath{};
  std::string penTexturePath{};
  int32_t FillRotateFlip = 0;
  int32_t PenRotateFlip = 0;
};
void DrawToothedBadge(gdi::HDC hDC, const ToothedBadgeArgs& a);

}  // namespace GDIPlusAPI
