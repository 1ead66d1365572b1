// Text output on device contexts, laid out with Pango and drawn with Cairo.
//
// Fonts are described by gdi::Font (face name, size in points or an explicit
// pixel height, bold, italic, underline, strike-through). The pixel height is
// the em height of the font, as a negative height in a logical font means.
// Faces that are not installed fall back to fontconfig's substitute. Text is
// UTF-8. A line's extent is its logical extent: the advance width and the
// font's ascent + descent as height.
#pragma once

#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/draw/gdi.h"

namespace text {

// The em height in pixels: the explicit pixel height when set, otherwise
// points x 96 / 72 rounded to the nearest integer (halves away from zero,
// as the classic MulDiv does): 8 points give 11 pixels, 9 give 12. Sizes
// beyond the 32-bit range saturate; NaN gives 0.
int32_t PixelHeight(double points);

struct FontMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t height = 0;  // ascent + descent
  int32_t averageCharWidth = 0;
};

// A font at an explicit pixel em height.
struct PixelFont {
  gdi::Font font;
  int32_t pixelHeight = 0;  // em height in pixels
};
PixelFont ToPixelFont(const gdi::Font& font);

FontMetrics GetFontMetrics(const PixelFont& font);
// Logical extent of one line (no line breaks interpreted).
gdi::SIZE MeasureLine(const PixelFont& font, std::string_view utf8);

// One line exactly as given: it is laid out as a single paragraph, so line
// break characters inside it are shown as glyphs instead of starting new
// lines. The height is the font's line height, as for MeasureLine.
gdi::SIZE MeasureSingleLine(const PixelFont& font, std::string_view utf8);
// Draws the glyph coverage of such a line into an A8 image surface, the
// line's logical top-left corner at (x, y); the coverage is composed over
// what the surface holds (coverage of overlapping glyphs adds up as alpha).
bool DrawSingleLineCoverage(cairo_surface_t* a8, const PixelFont& font, int32_t x, int32_t y, std::string_view utf8);

// Draws one line with its logical top-left corner at (x, y) in device
// coordinates of the bitmap selected into `dc` (viewport origin applied),
// in the device's text colour, over the back colour when the back mode is
// OPAQUE. `clip`, when given, limits the drawing. Antialiased coverage is
// blended over the bitmap; on 32-bit bitmaps the alpha byte is composed too.
bool DrawLine(gdi::HDC dc, const PixelFont& font, int32_t x, int32_t y, std::string_view utf8,
              const gdi::RECT* clip = nullptr);

// The text output calls of a device context, using its selected font.
bool TextOut(gdi::HDC dc, int32_t x, int32_t y, std::string_view utf8);
bool GetTextExtentPoint(gdi::HDC dc, std::string_view utf8, gdi::SIZE& size);

constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;

// Formatted text in a rectangle. Lines break at "\n" ("\r\n" counts as one)
// unless DT_SINGLELINE; DT_WORDBREAK also wraps at the rectangle's width.
// Without DT_NOPREFIX an "&" marks the next character as an access key
// (underlined) and "&&" shows one "&". Vertical alignment (DT_VCENTER,
// DT_BOTTOM) applies to single lines. Drawing is clipped to the rectangle
// unless DT_NOCLIP. DT_CALCRECT draws nothing and sets the rectangle's right
// and bottom to the text's extent. Returns the height of the text, 0 on failure.
int32_t DrawText(gdi::HDC dc, std::string_view utf8, gdi::RECT& rect, uint32_t format);

// How a text wraps where a word has no room on a line of its own (a path, a
// file name without spaces): between two of its characters, never inside
// one, with no hyphen there that the text does not have. Its layout (or
// label) wraps in the mode kWrapBetweenCharacters, and BreakWithoutHyphens
// adds to the attributes of its text what keeps the hyphens out. Message
// boxes and the workspace's output line wrap so.
inline constexpr PangoWrapMode kWrapBetweenCharacters = PANGO_WRAP_WORD_CHAR;
void BreakWithoutHyphens(PangoAttrList* attributes);

// Removes access-key markers: "&x" gives "x", "&&" gives "&". `keyIndex`
// receives the byte offset of the marked character in the result, -1 if none.
std::string StripPrefix(std::string_view utf8, int32_t* keyIndex = nullptr);

}  // namespace text
