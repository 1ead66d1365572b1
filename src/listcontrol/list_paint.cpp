/*
 * Draws the settings list's thumbnails, text, boxes and edges onto a device context. Every colour
 * except the raw bytes of LightenDarken goes through the system-colour translation. Thumbnails
 * take three steps: FitRatio picks one scale for both sides, ThumbPlacement centres the scaled
 * size in the box, and a RenderThumb overload draws it there. Boxes given by two included corners
 * are normalised and widened by one pixel, because FillRect leaves out the right and bottom edges.
 */
#include "listcontrol/list_paint.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"
#include "platform/base/vb.h"

namespace listcontrol {

namespace {
// Rounds half to even, then clamps the result into the 32-bit range.
int32_t Nearest(double v) { return vb::ToInt32Saturated(vb::RoundHalfEven(v)); }
}  // namespace

double FitRatio(int32_t sw, int32_t sh, int32_t bw, int32_t bh) {
  if (sw == 0 || sh == 0) return 1.0;
  if (bw == 0 || bh == 0) return 0.0;  // nothing fits an empty box
  const double rw = static_cast<double>(bw) / sw, rh = static_cast<double>(bh) / sh;
  // Uses the tighter side. Fitting 200x100 into 50x50 compares 2 with 4, so the width ratio 0.25
  // wins and the result is 50x25. The scale may also exceed 1 and enlarge a small source.
  return static_cast<double>(sh) / bh < static_cast<double>(sw) / bw ? rw : rh;
}

gdi::RECT ThumbPlacement(int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t width, int32_t height) {
  const double r = FitRatio(sw, sh, width, height);
  const int32_t dw = Nearest(r * sw);
  const int32_t dh = Nearest(static_cast<double>(static_cast<float>(r)) * sh);
  // Example: 200x100 in a 50x50 box at (0,0) scales to 50x25. The top offset of 12.5 rounds to
  // even 12, giving the rectangle 0,12 to 50,37.
  const int32_t oy = dh < height ? Nearest((height - dh) / 2.0) : 0;
  const int32_t ox = dw < width ? Nearest((width - dw) / 2.0) : 0;
  return gdi::RECT{x + ox, y + oy, x + ox + dw, y + oy + dh};
}

void RenderThumb(gdi::HDC dc, const toolkit::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool black) {
  if (black) FillRectColor(dc, x, y, x + width, y + height, 0);
  const gdi::RECT at = ThumbPlacement(picture.width, picture.height, x, y, width, height);
  // A zero-sized source or box gives an empty rectangle, so nothing is drawn beyond the optional
  // black fill.
  if (at.IsEmpty()) return;
  toolkit::DrawPicture(dc, picture, at.left, at.top, at.Width(), at.Height());
}

void RenderThumb(gdi::HDC dc, const gdi::Bitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool black) {
  if (black) FillRectColor(dc, x, y, x + width, y + height, 0);
  const gdi::RECT at = ThumbPlacement(bitmap.width, bitmap.height, x, y, width, height);
  if (at.IsEmpty()) return;
  gdi::HDC mem = gdi::CreateCompatibleDC(dc);
  // The bitmap is selected into a memory DC and stretched with halftone filtering. The old stretch
  // mode and the DC's previous bitmap are put back before the memory DC is deleted.
  if (mem == nullptr) return;
  gdi::HBITMAP old = gdi::SelectObject(mem, const_cast<gdi::HBITMAP>(&bitmap));
  if (old != nullptr) {
    const int oldMode = gdi::SetStretchBltMode(dc, gdi::HALFTONE);
    gdi::StretchBlt(dc, at.left, at.top, at.Width(), at.Height(), mem, 0, 0, bitmap.width, bitmap.height);
    gdi::SetStretchBltMode(dc, oldMode);
    gdi::SelectObject(mem, old);
  }
  gdi::DeleteDC(mem);
}

void DrawEffectText(gdi::HDC dc, std::string_view text, const gdi::RECT& rect, uint32_t flags, uint32_t color,
                    uint32_t effectColor, int32_t effect) {
  if (effect != 0 && effect != 1) return;
  // The outline draws the text nine times in the effect colour, once at each offset from -1 to 1
  // on both axes (the centre included). The text in its own colour then covers the middle.
  if (effect == 1) {
    gdi::SetTextColor(dc, syscolors::TranslateColor(effectColor));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        gdi::RECT r{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
        text::DrawText(dc, text, r, flags);
      }
    }
  }
  gdi::SetTextColor(dc, syscolors::TranslateColor(color));
  gdi::RECT r = rect;
  text::DrawText(dc, text, r, flags);
}

void FillRectColor(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
  gdi::FillRect(dc, gdi::RECT{left, top, right, bottom}, syscolors::TranslateColor(color));
}

void DrawThinLine(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  gdi::LineSegment(dc, x1, y1, x2, y2, syscolors::TranslateColor(color));
}

uint32_t LightenDarken(int64_t color, float factor) {
  const double lift = static_cast<double>(factor) * 255.0;
  // Example with factor 0.5: the lift is 127.5, so a byte of 100 gives 227.5, rounded to 228, and
  // 200 gives 328, clamped to 255. Only one bound is needed because the sign of the factor fixes
  // the direction.
  auto shade = [&](int64_t byte) {
    int64_t v = static_cast<int64_t>(vb::RoundHalfEven(lift + static_cast<double>(byte)));
    if (factor > 0) {
      v = std::min<int64_t>(v, 255);
    } else {
      v = std::max<int64_t>(v, 0);
    }
    return static_cast<int32_t>(v);
  };
  const int64_t r = color & 0xFF, g = (color / 256) & 0xFF, b = (color / 65536) & 0xFF;
  return static_cast<uint32_t>(PackRGB(shade(r), shade(g), shade(b)));
}

int64_t PackRGB(int32_t red, int32_t green, int32_t blue) {
  // Red goes in the low byte. The parts are not masked, so a red of 256 reads as green 1.
  return int64_t{red} + 256 * int64_t{green} + 65536 * int64_t{blue};
}

void FilledBox(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  const int64_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  // The sum runs in 64 bits so r + 1 cannot overflow before LowInt32 keeps its low 32 bits. The +1
  // brings the right and bottom corners into the fill.
  gdi::FillRect(dc, gdi::RECT{static_cast<int32_t>(l), static_cast<int32_t>(t), vb::LowInt32(r + 1),
                              vb::LowInt32(b + 1)},
                syscolors::TranslateColor(color));
}

void OutlineBox(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t penWidth) {
  const int32_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  // With pen width 4 there are two pixels before the outline and one after, so each side spans l -
  // 2 to l + 1. A width of 0 or less draws as 1.
  const int32_t before = std::max(1, penWidth) / 2;  // pixels of the pen left of / above the outline
  const int32_t after = std::max(1, penWidth) - 1 - before;
  FilledBox(dc, l - before, t - before, r + after, t + after, color);  // top
  FilledBox(dc, l - before, b - before, r + after, b + after, color);  // bottom
  FilledBox(dc, l - before, t - before, l + after, b + after, color);  // left
  FilledBox(dc, r - before, t - before, r + after, b + after, color);  // right
}

void DrawEdge(gdi::HDC dc, const gdi::RECT& rc, Edge edge) {
  using syscolors::GetSysColor;
  const gdi::COLORREF light = GetSysColor(syscolors::COLOR_3DLIGHT), dark = GetSysColor(syscolors::COLOR_3DDKSHADOW),
                      hi = GetSysColor(syscolors::COLOR_BTNHIGHLIGHT), shadow = GetSysColor(syscolors::COLOR_BTNSHADOW);
  // Outer and inner lines: (top-left colour, bottom-right colour).
  struct Pair {
    gdi::COLORREF tl, br;
  };
  // Etched pairs a sunken outer line with a raised inner one; bump is the reverse.
  const Pair raisedOuter{light, dark}, raisedInner{hi, shadow}, sunkenOuter{shadow, hi}, sunkenInner{dark, light};
  Pair outer{}, inner{};
  switch (edge) {
    case Edge::Raised: outer = raisedOuter; inner = raisedInner; break;
    case Edge::Sunken: outer = sunkenOuter; inner = sunkenInner; break;
    case Edge::Etched: outer = sunkenOuter; inner = raisedInner; break;
    case Edge::Bump: outer = raisedOuter; inner = sunkenInner; break;
  }
  auto frame = [&](const gdi::RECT& r, const Pair& p) {
    // Top and left stop one pixel short, so the bottom-right colour owns the top-right and
    // bottom-left corner pixels. The inner frame is inset one pixel and skipped when that leaves
    // it empty.
    if (r.IsEmpty()) return;
    gdi::FillRect(dc, gdi::RECT{r.left, r.top, r.right - 1, r.top + 1}, p.tl);
    gdi::FillRect(dc, gdi::RECT{r.left, r.top, r.left + 1, r.bottom - 1}, p.tl);
    gdi::FillRect(dc, gdi::RECT{r.left, r.bottom - 1, r.right, r.bottom}, p.br);
    gdi::FillRect(dc, gdi::RECT{r.right - 1, r.top, r.right, r.bottom}, p.br);
  };
  frame(rc, outer);
  frame(gdi::RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, inner);
}

void BlendContainerBackground(toolkit::PictureBox& control, toolkit::PictureBox* container, int32_t left,
                              int32_t top, uint8_t alpha) {
  if (container == nullptr || control.hDC() == nullptr || container->hDC() == nullptr) return;
  const bool oldAutoRedraw = container->AutoRedraw();
  const int oldScaleMode = container->ScaleMode();
  container->SetAutoRedraw(true);
  container->SetScaleMode(toolkit::vbTwips);
  // The part of the control over the container's picture, in container pixels.
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{left} + control.PixelWidth(), container->PixelWidth());
  const int64_t y1 = std::min<int64_t>(int64_t{top} + control.PixelHeight(), container->PixelHeight());
  if (x1 > x0 && y1 > y0) {
    gdi::BLENDFUNCTION blend;
    blend.SourceConstantAlpha = alpha;
    // An AlphaFormat of 0 applies only the constant alpha and ignores any alpha in the source
    // pixels.
    blend.AlphaFormat = 0;
    const int32_t w = static_cast<int32_t>(x1 - x0), h = static_cast<int32_t>(y1 - y0);
    gdi::AlphaBlend(control.hDC(), static_cast<int32_t>(x0 - left), static_cast<int32_t>(y0 - top), w, h,
                    container->hDC(), static_cast<int32_t>(x0), static_cast<int32_t>(y0), w, h, blend);
  }
  container->SetScaleMode(oldScaleMode);
  container->SetAutoRedraw(oldAutoRedraw);
}

}  // namespace listcontrol
