/*
 * Keeps a 32-bit top-down bitmap selected into the box's own memory device context and draws on it
 * with the gdi calls. Positions come in the current scale mode and are turned into pixels through
 * ToPixels and rounded by Px. Every drawing call moves currentX_/currentY_ even when a side is
 * zero and no bitmap exists; only the drawing is then skipped. Colours and font reach the context
 * through ApplyDrawingState, which runs after each change and before printing.
 */
#include "platform/draw/picturebox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"

namespace toolkit {

namespace {

// ScaleX divides by the source mode's figure and multiplies by the target's: 30 points are 30 /
// 0.75 = 40 pixels.
double UnitsPerPixel(int mode) {
  switch (mode) {
    case vbTwips: return syscolors::kTwipsPerPixel;
    case vbPoints: return 0.75;
    default: return 1.0;  // pixels (and user scales, which this model keeps in pixels)
  }
}

// Splits at '\n' and drops a '\r' just before it. "a\r\nb\n" gives "a", "b" and an empty last
// line, and empty text gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      size_t end = i;
      if (end > start && text[end - 1] == '\r') --end;
      lines.push_back(text.substr(start, end - start));
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Rounds to the nearest pixel, halves to even under the default rounding mode: 2.5 becomes 2.
int32_t Px(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

PictureBox::PictureBox(int32_t widthPixels, int32_t heightPixels) {
  dc_ = gdi::CreateCompatibleDC();
  SetSize(widthPixels, heightPixels);
}

PictureBox::~PictureBox() {
  ReleaseBuffer();
  gdi::DeleteDC(dc_);
}

// The stock bitmap goes back in first, because DeleteObject refuses a bitmap still selected into a
// device context.
void PictureBox::ReleaseBuffer() {
  if (image_ != nullptr) {
    gdi::SelectObject(dc_, stock_);
    gdi::DeleteObject(image_);
    image_ = nullptr;
  }
}

bool PictureBox::SetSize(int32_t widthPixels, int32_t heightPixels) {
  widthPixels = std::max(0, widthPixels);
  heightPixels = std::max(0, heightPixels);
  // Nothing to do when the size is unchanged and either a bitmap exists or a side is zero, so no
  // bitmap is needed.
  if (widthPixels == width_ && heightPixels == height_ && (image_ != nullptr || width_ == 0 || height_ == 0)) {
    return true;
  }
  gdi::HBITMAP next = nullptr;
  // With a zero side `next` stays null. The old bitmap is still released, and the drawing calls
  // then only move the current position.
  if (widthPixels > 0 && heightPixels > 0) {
    // The negative height makes the bitmap top-down.
    next = gdi::CreateDIBSection(widthPixels, -heightPixels, 32);
    if (next == nullptr) return false;
    // New area shows the back colour; the old pixels keep their place.
    const gdi::COLORREF back = syscolors::TranslateColor(backColor_);
    // Packed as 0xAARRGGBB with alpha 255, whose little-endian bytes are B, G, R, A.
    const uint32_t pixel = gdi::GetBValue(back) | (uint32_t{gdi::GetGValue(back)} << 8) |
                           (uint32_t{gdi::GetRValue(back)} << 16) | (uint32_t{255} << 24);
    // Only the overlap of the old and new sizes is copied. Going from 100 x 50 to 80 x 60, rows 0
    // to 49 keep 80 old pixels each and rows 50 to 59 take the back colour.
    const int32_t kept = image_ != nullptr ? std::min(height_, heightPixels) : 0;
    const int32_t keptWidth = image_ != nullptr ? std::min(width_, widthPixels) : 0;
    std::vector<uint32_t> fill(static_cast<size_t>(widthPixels), pixel);
    const size_t rowBytes = static_cast<size_t>(widthPixels) * 4;
    for (int32_t y = 0; y < heightPixels; ++y) {
      uint8_t* row = next->RowTop(y);
      if (y < kept) {
        std::memcpy(row, image_->RowTop(y), static_cast<size_t>(keptWidth) * 4);
        std::memcpy(row + static_cast<size_t>(keptWidth) * 4, fill.data(), rowBytes - static_cast<size_t>(keptWidth) * 4);
      } else {
        std::memcpy(row, fill.data(), rowBytes);
      }
    }
  }
  ReleaseBuffer();
  image_ = next;
  width_ = widthPixels;
  height_ = heightPixels;
  if (image_ != nullptr) {
    // The first selection returns the new context's stock bitmap. It is kept so that ReleaseBuffer
    // can put it back.
    gdi::HBITMAP prev = gdi::SelectObject(dc_, image_);
    if (stock_ == nullptr) stock_ = prev;
  }
  ApplyDrawingState();
  return true;
}

void PictureBox::SetScaleMode(int mode) { scaleMode_ = mode; }

double PictureBox::ScaleWidth() const { return FromPixels(width_); }
double PictureBox::ScaleHeight() const { return FromPixels(height_); }

double PictureBox::ScaleX(double value, int fromMode, int toMode) {
  return value / UnitsPerPixel(fromMode) * UnitsPerPixel(toMode);
}

void PictureBox::SetForeColor(uint32_t oleColor) {
  foreColor_ = oleColor;
  ApplyDrawingState();
}

void PictureBox::SetBackColor(uint32_t oleColor) {
  backColor_ = oleColor;
  ApplyDrawingState();
  // Repaints the whole picture in the new colour and resets the current position.
  Cls();
}

void PictureBox::SetFont(const gdi::Font& font) {
  font_ = font;
  ApplyDrawingState();
}

void PictureBox::ApplyDrawingState() {
  gdi::SetTextColor(dc_, syscolors::TranslateColor(foreColor_));
  gdi::SetBkColor(dc_, syscolors::TranslateColor(backColor_));
  gdi::SetBkMode(dc_, fontTransparent_ ? gdi::TRANSPARENT : gdi::OPAQUE);
  gdi::SelectFont(dc_, font_);
}

void PictureBox::Cls() {
  currentX_ = 0;
  currentY_ = 0;
  if (image_ == nullptr) return;
  gdi::FillRect(dc_, gdi::RECT{0, 0, width_, height_}, syscolors::TranslateColor(backColor_));
}

void PictureBox::Print(std::string_view utf8, bool keepLine) {
  ApplyDrawingState();
  const text::PixelFont font = text::ToPixelFont(font_);
  const auto lines = SplitLines(utf8);
  const int32_t lineHeight = text::GetFontMetrics(font).height;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t x = Px(ToPixels(currentX_));
    const int32_t y = Px(ToPixels(currentY_));
    // Each line lands at the current position. Every line but a kept last one sends x back to 0
    // and y one font height down, measured from the rounded pixel position.
    if (image_ != nullptr) text::DrawLine(dc_, font, x, y, lines[i]);
    const bool last = i + 1 == lines.size();
    if (last && keepLine) {
      currentX_ = FromPixels(x + text::MeasureLine(font, lines[i]).cx);
    } else {
      currentX_ = 0;
      currentY_ = FromPixels(y + lineHeight);
    }
  }
}

double PictureBox::TextWidth(std::string_view utf8) const {
  const text::PixelFont font = text::ToPixelFont(font_);
  int32_t w = 0;
  // The widest line gives the width. The height counts lines, so "a\n" is two font heights.
  for (std::string_view line : SplitLines(utf8)) w = std::max(w, text::MeasureLine(font, line).cx);
  return FromPixels(w);
}

double PictureBox::TextHeight(std::string_view utf8) const {
  const text::PixelFont font = text::ToPixelFont(font_);
  const auto lines = SplitLines(utf8);
  return FromPixels(static_cast<double>(text::GetFontMetrics(font).height) * static_cast<double>(lines.size()));
}

void PictureBox::Line(double x1, double y1, double x2, double y2, uint32_t oleColor, bool box, bool fill) {
  const gdi::COLORREF c = syscolors::TranslateColor(oleColor);
  const int32_t px1 = Px(ToPixels(x1)), py1 = Px(ToPixels(y1));
  const int32_t px2 = Px(ToPixels(x2)), py2 = Px(ToPixels(y2));
  currentX_ = x2;
  currentY_ = y2;
  if (image_ == nullptr) return;
  if (!box) {
    // The end point is excluded.
    gdi::LineSegment(dc_, px1, py1, px2, py2, c);
    return;
  }
  // A box includes both corners.
  const int32_t l = std::min(px1, px2), r = std::max(px1, px2);
  const int32_t t = std::min(py1, py2), b = std::max(py1, py2);
  if (fill) {
    // FillRect excludes its right and bottom edges, so the +1 keeps both corners. Corners (2, 3)
    // and (5, 7) fill x 2..5 and y 3..7.
    gdi::FillRect(dc_, gdi::RECT{l, t, r + 1, b + 1}, c);
    return;
  }
  // The outline is four one-pixel strips: top, bottom, left and right.
  gdi::FillRect(dc_, gdi::RECT{l, t, r + 1, t + 1}, c);
  gdi::FillRect(dc_, gdi::RECT{l, b, r + 1, b + 1}, c);
  gdi::FillRect(dc_, gdi::RECT{l, t, l + 1, b + 1}, c);
  gdi::FillRect(dc_, gdi::RECT{r, t, r + 1, b + 1}, c);
}

void PictureBox::PSet(double x, double y, uint32_t oleColor) {
  currentX_ = x;
  currentY_ = y;
  if (image_ == nullptr) return;
  gdi::SetPixelV(dc_, Px(ToPixels(x)), Px(ToPixels(y)), syscolors::TranslateColor(oleColor));
}

int64_t PictureBox::Point(double x, double y) const {
  // -1 when there is no bitmap or the point is off it; otherwise the COLORREF, 0x00BBGGRR.
  if (image_ == nullptr) return -1;
  const gdi::COLORREF c = gdi::GetPixel(dc_, Px(ToPixels(x)), Px(ToPixels(y)));
  return c == gdi::CLR_INVALID ? -1 : static_cast<int64_t>(c);
}

void PictureBox::Refresh() {
  // Only counts the call and runs the callback when one is set; nothing is drawn here.
  ++refreshCount_;
  if (onRefresh_) onRefresh_();
}

}  // namespace toolkit
