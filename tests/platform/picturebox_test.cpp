#include "platform/draw/picturebox.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"

namespace {

TEST(PictureBox, SizeScaleAndClear) {
  toolkit::PictureBox box(20, 10);
  EXPECT_EQ(box.ScaleMode(), toolkit::vbTwips);
  EXPECT_DOUBLE_EQ(box.ScaleWidth(), 300);
  box.SetScaleMode(toolkit::vbPixels);
  EXPECT_DOUBLE_EQ(box.ScaleWidth(), 20);
  EXPECT_DOUBLE_EQ(box.ScaleHeight(), 10);
  EXPECT_DOUBLE_EQ(toolkit::PictureBox::ScaleX(100, toolkit::vbTwips, toolkit::vbPixels), 100.0 / 15);
  box.SetBackColor(gdi::RGB(1, 2, 3));
  EXPECT_EQ(box.Point(19, 9), gdi::RGB(1, 2, 3));
  EXPECT_EQ(box.Point(20, 0), -1);
  box.PSet(2, 3, gdi::RGB(200, 0, 0));
  EXPECT_EQ(box.Point(2, 3), gdi::RGB(200, 0, 0));
  // Growing keeps old pixels and fills the new area with the back colour.
  ASSERT_TRUE(box.SetSize(30, 12));
  EXPECT_EQ(box.Point(2, 3), gdi::RGB(200, 0, 0));
  EXPECT_EQ(box.Point(29, 11), gdi::RGB(1, 2, 3));
  box.Cls();
  EXPECT_EQ(box.Point(2, 3), gdi::RGB(1, 2, 3));
  // The default back colour is the button face system colour.
  toolkit::PictureBox fresh(2, 2);
  EXPECT_EQ(fresh.Point(0, 0), static_cast<int64_t>(syscolors::GetSysColor(syscolors::COLOR_BTNFACE)));
}

// A new size keeps every pixel that still lies on the box where it was, and
// shows the back colour everywhere else: beside the old rows when the box
// widens, below them when it grows taller.
TEST(PictureBox, ANewSizeKeepsThePixelsThatStayAndFillsTheRestWithTheBackColour) {
  struct Case {
    const char* what;
    int32_t width, height;
  } const cases[] = {
      {"wider", 31, 9}, {"taller", 17, 14}, {"both", 26, 13}, {"narrower and taller", 11, 15}, {"smaller", 6, 4},
  };
  const auto old = [](int32_t x, int32_t y) { return gdi::RGB(10 + x * 7, 200 - y * 9, (x * y) & 0xFF); };
  const gdi::COLORREF back = gdi::RGB(1, 2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toolkit::PictureBox box(17, 9);
    box.SetScaleMode(toolkit::vbPixels);
    box.SetBackColor(back);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 17; ++x) box.PSet(x, y, old(x, y));
    ASSERT_TRUE(box.SetSize(c.width, c.height));
    int wrong = 0;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const int64_t expected = x < 17 && y < 9 ? old(x, y) : back;
        if (box.Point(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PictureBox, LinesAndBoxes) {
  toolkit::PictureBox box(10, 10);
  box.SetScaleMode(toolkit::vbPixels);
  box.SetBackColor(0);
  box.Line(1, 1, 4, 3, gdi::RGB(0, 255, 0), true, true);
  EXPECT_EQ(box.Point(1, 1), gdi::RGB(0, 255, 0));
  EXPECT_EQ(box.Point(4, 3), gdi::RGB(0, 255, 0));  // boxes include both corners
  EXPECT_EQ(box.Point(5, 3), 0);
  EXPECT_DOUBLE_EQ(box.CurrentX(), 4);
  box.Line(0, 8, 5, 8, gdi::RGB(255, 0, 0));
  EXPECT_EQ(box.Point(4, 8), gdi::RGB(255, 0, 0));
  EXPECT_EQ(box.Point(5, 8), 0);  // end point excluded
}

TEST(PictureBox, PrintDrawsAndMovesTheCursor) {
  toolkit::PictureBox box(120, 60);
  box.SetScaleMode(toolkit::vbPixels);
  box.SetBackColor(gdi::RGB(255, 255, 255));
  box.SetForeColor(0);
  gdi::Font f;
  f.name = "Verdana";
  f.size = 12;
  box.SetFont(f);
  const double h = box.TextHeight("Hg");
  EXPECT_GT(h, 10);
  EXPECT_DOUBLE_EQ(box.TextHeight("a\r\nb"), 2 * h);
  EXPECT_GT(box.TextWidth("WWW"), box.TextWidth("W"));
  box.Print("Hi\r\n中");
  EXPECT_DOUBLE_EQ(box.CurrentX(), 0);
  EXPECT_DOUBLE_EQ(box.CurrentY(), 2 * h);
  // Some dark pixels were drawn in the first line.
  int dark = 0;
  for (int y = 0; y < static_cast<int>(h); ++y)
    for (int x = 0; x < 40; ++x) dark += box.Point(x, y) == 0 ? 1 : 0;
  EXPECT_GT(dark, 5);
  box.SetCurrentX(0);
  box.SetCurrentY(0);
  box.Print("abc", true);
  EXPECT_NEAR(box.CurrentX(), box.TextWidth("abc"), 0.5);
  EXPECT_DOUBLE_EQ(box.CurrentY(), 0);
  const uint64_t n = box.RefreshCount();
  box.Refresh();
  EXPECT_EQ(box.RefreshCount(), n + 1);
}

TEST(Text, PixelHeightsAndMetrics) {
  EXPECT_EQ(text::PixelHeight(8), 11);
  EXPECT_EQ(text::PixelHeight(9), 12);
  EXPECT_EQ(text::PixelHeight(12), 16);
  EXPECT_EQ(text::PixelHeight(10.5), 14);
  // A point size from a hand-edited setting can be any 32-bit number: the
  // pixel height saturates instead of converting out of range.
  EXPECT_EQ(text::PixelHeight(-9), -12);
  EXPECT_EQ(text::PixelHeight(2147483647.0), INT32_MAX);
  EXPECT_EQ(text::PixelHeight(-2147483648.0), -INT32_MAX);
  EXPECT_EQ(text::PixelHeight(1e300), INT32_MAX);
  EXPECT_EQ(text::PixelHeight(std::nan("")), 0);
  text::PixelFont f{gdi::Font{"Tahoma", 9}, 12};
  const text::FontMetrics m = text::GetFontMetrics(f);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_GE(m.height, 12);
  EXPECT_EQ(text::MeasureLine(f, "").cx, 0);
  EXPECT_GT(text::MeasureLine(f, "abc").cx, 0);
  EXPECT_EQ(text::StripPrefix("&File"), "File");
  int32_t key = -2;
  EXPECT_EQ(text::StripPrefix("Save && &Quit", &key), "Save & Quit");
  EXPECT_EQ(key, 7);
}

TEST(Text, DrawTextAlignsAndClips) {
  gdi::HDC dc = gdi::CreateCompatibleDC();
  gdi::HBITMAP b = gdi::CreateDIBSection(60, 20);
  gdi::HBITMAP prev = gdi::SelectObject(dc, b);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, gdi::RGB(255, 255, 255));
  gdi::SelectFont(dc, gdi::Font{"Verdana", 9});
  gdi::RECT calc{0, 0, 0, 0};
  const int32_t h = text::DrawText(dc, "MM", calc, text::DT_CALCRECT | text::DT_SINGLELINE);
  EXPECT_GT(h, 0);
  EXPECT_GT(calc.right, 0);
  // Right-aligned text in the right half only: the left half stays empty.
  gdi::RECT r{30, 0, 60, 20};
  EXPECT_GT(text::DrawText(dc, "MM", r, text::DT_RIGHT | text::DT_VCENTER | text::DT_SINGLELINE), 0);
  int left = 0, right = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) (x < 30 ? left : right) += b->RowTop(y)[4 * x + 2] > 0 ? 1 : 0;
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
  gdi::SelectObject(dc, prev);
  gdi::DeleteObject(b);
  gdi::DeleteDC(dc);
}

}  // namespace
