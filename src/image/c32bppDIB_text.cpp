// Text on a surface: lines of text become a premultiplied block whose alpha
// is the glyph coverage, drawn onto the surface or becoming its picture.
#include <cairo.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/base/vb.h"
#include "platform/draw/text.h"

namespace {

// Horizontal text-alignment bits of a text output call.
constexpr int32_t kAlignRight = 2;
constexpr int32_t kAlignCenter = 6;
// Vertical ones: the reference point is the bottom or the baseline of the text.
constexpr int32_t kAlignBottom = 8;
constexpr int32_t kAlignBaseline = 24;

// Face names of a font description hold at most 32 characters.
std::string CutFaceName(const std::string& name) {
  size_t i = 0;
  for (int n = 0; n < 32 && i < name.size(); ++n) {
    const auto lead = static_cast<unsigned char>(name[i]);
    size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    i = std::min(name.size(), i + len);
  }
  return name.substr(0, i);
}

// The lines of a text: split at every carriage return + line feed pair only.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find("\r\n", start);
    if (p == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, p - start));
    start = p + 2;
  }
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

}  // namespace

// Draws the lines of `theText` into `block` (made here, of the text's size):
// the glyphs' coverage, coloured as asked.
bool c32bppDIB::MakeTextBlock(const text::PixelFont& font, const std::string& theText, int32_t Alignment,
                              int32_t ForeColor, int32_t BackColor, c32bppDIB& block) {
  if (theText.empty()) return false;

  // Measure every line; the block is as wide as the widest line plus the
  // font's overhang (none with these fonts) and as high as the lines
  // stacked at the tallest line's height.
  const std::vector<std::string_view> lines = SplitLines(theText);
  std::vector<int32_t> widths;
  int32_t widest = 0, tallest = 0;
  for (std::string_view line : lines) {
    const gdi::SIZE extent = text::MeasureSingleLine(font, line);
    widths.push_back(extent.cx);
    widest = std::max(widest, extent.cx);
    tallest = std::max(tallest, extent.cy);
  }
  constexpr int32_t kOverhang = 0;
  const int64_t blockWidth = int64_t{widest} + kOverhang;
  const int64_t blockHeight = static_cast<int64_t>(lines.size()) * tallest;
  if (blockWidth > INT32_MAX || blockHeight > INT32_MAX) return false;

  if (!block.InitializeDIB(static_cast<int32_t>(blockWidth), static_cast<int32_t>(blockHeight))) return false;
  const int32_t w = block.Width(), h = block.Height();

  // Glyph coverage of every line, placed by the alignment.
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return false;
  const int32_t ascent = text::GetFontMetrics(font).ascent;
  for (size_t i = 0; i < lines.size(); ++i) {
    int32_t x = 0;
    if ((Alignment & kAlignCenter) == kAlignCenter) {
      x = widest / 2 - widths[i] / 2;  // the line's centre at widest \ 2
    } else if (Alignment & kAlignRight) {
      x = widest - widths[i];  // the line's right end at widest
    }
    int32_t y = static_cast<int32_t>(i) * tallest;
    if ((Alignment & kAlignBaseline) == kAlignBaseline) {
      y -= ascent;
    } else if (Alignment & kAlignBottom) {
      y -= tallest;
    }
    text::DrawSingleLineCoverage(mask.get(), font, x, y, lines[i]);
  }
  cairo_surface_flush(mask.get());
  const uint8_t* coverage = cairo_image_surface_get_data(mask.get());
  const int maskStride = cairo_image_surface_get_stride(mask.get());

  // Conversion into premultiplied pixels.
  const auto fore = static_cast<gdi::COLORREF>(ForeColor);
  const uint32_t fb = gdi::GetBValue(fore), fg = gdi::GetGValue(fore), fr = gdi::GetRValue(fore);
  if (BackColor >= 0) {
    // An opaque block: the text in the fore colour over the back colour.
    const auto back = static_cast<gdi::COLORREF>(BackColor);
    const uint32_t bb = gdi::GetBValue(back), bg = gdi::GetGValue(back), br = gdi::GetRValue(back);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* m = coverage + static_cast<ptrdiff_t>(y) * maskStride;
      uint8_t* p = block.RowTop(y);
      for (int32_t x = 0; x < w; ++x, p += 4) {
        const uint32_t v = m[x];
        p[0] = static_cast<uint8_t>((fb * v + bb * (255 - v) + 127) / 255);
        p[1] = static_cast<uint8_t>((fg * v + bg * (255 - v) + 127) / 255);
        p[2] = static_cast<uint8_t>((fr * v + br * (255 - v) + 127) / 255);
        p[3] = 255;
      }
    }
    block.SetImageType(ImageTypes::OpaqueBitmap);
    block.SetAlpha(false);
  } else {
    // The colour at the coverage as alpha: c x v \ 255, alpha v.
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* m = coverage + static_cast<ptrdiff_t>(y) * maskStride;
      uint8_t* p = block.RowTop(y);
      for (int32_t x = 0; x < w; ++x, p += 4) {
        const uint32_t v = m[x];
        p[0] = static_cast<uint8_t>(fb * v / 255);
        p[1] = static_cast<uint8_t>(fg * v / 255);
        p[2] = static_cast<uint8_t>(fr * v / 255);
        p[3] = static_cast<uint8_t>(v);
      }
    }
    block.SetImageType(ImageTypes::Premultiplied);
    block.SetAlpha(true);
  }
  return true;
}

bool c32bppDIB::DrawTextLines(const text::PixelFont& font, const std::string& theText, int32_t Alignment,
                              int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                              int32_t ForeColor, int32_t BackColor, int32_t Opacity, int32_t grayScale, float Angle,
                              bool CenterOnDestXY) {
  c32bppDIB block;
  if (!MakeTextBlock(font, theText, Alignment, ForeColor, BackColor, block)) return false;
  if (m_hDIB == nullptr) {
    // An empty surface takes the block as its picture.
    SwapDIBs(&block);
    return true;
  }
  // A kept bridge would still show the old pixels to a later render.
  DropBridge();
  const bool wasSelected = m_PrevBitmap != nullptr;
  gdi::HDC dc = LoadDIBinDC(true);
  const bool ok = block.Render(dc, {.destX = destX,
                                    .destY = destY,
                                    .destWidth = destWidth,
                                    .destHeight = destHeight,
                                    .Opacity = Opacity,
                                    .grayScale = grayScale,
                                    .Angle = Angle,
                                    .CenterOnDestXY = CenterOnDestXY});
  if (!wasSelected) LoadDIBinDC(false);
  return ok;
}

bool c32bppDIB::DrawText_stdFont(const gdi::Font& theFont, const std::string& theText, int32_t Alignment,
                                 int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                                 int32_t ForeColor, int32_t BackColor, int32_t Opacity, int32_t grayScale,
                                 float Angle, bool CenterOnDestXY) {
  // The font description: an em height of (20 x points, rounded) \ 15 pixels
  // (15 twips a pixel), the face name cut to 32 characters.
  int32_t twips;
  if (!vb::TryToInt32(20.0 * theFont.size, twips) || twips <= 0) return false;
  text::PixelFont font;
  font.font = theFont;
  font.font.name = CutFaceName(theFont.name);
  font.pixelHeight = static_cast<int32_t>(vb::IDiv(twips, 15));
  if (font.pixelHeight <= 0) return false;
  if (theText.empty()) return false;
  return DrawTextLines(font, theText, Alignment, destX, destY, destWidth, destHeight, ForeColor, BackColor,
                       Opacity, grayScale, Angle, CenterOnDestXY);
}

bool c32bppDIB::DrawText_hFont(const gdi::Font& theFontHandle, const std::string& theText, int32_t Alignment,
                               int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                               int32_t ForeColor, int32_t BackColor, int32_t Opacity, int32_t grayScale, float Angle,
                               bool CenterOnDestXY) {
  // A platform font carries no escapement here: text is always drawn level.
  text::PixelFont font = text::ToPixelFont(theFontHandle);
  font.font.name = CutFaceName(font.font.name);
  if (font.pixelHeight <= 0 || theText.empty()) return false;
  return DrawTextLines(font, theText, Alignment, destX, destY, destWidth, destHeight, ForeColor, BackColor,
                       Opacity, grayScale, Angle, CenterOnDestXY);
}
