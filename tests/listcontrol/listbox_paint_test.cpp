#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listbox_fixture.h"
#include "listcontrol/list_paint.h"
#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"

namespace {

using gdi::RGB;
using listcontrol::ctlListbox;
using listcontrol::LightenDarken;
using listtest::Listbox;
using listtest::Row;

uint32_t Px(ctlListbox& l, int32_t x, int32_t y) { return gdi::GetPixel(l.Surface().hDC(), x, y) & 0xFFFFFFu; }

// A list drawn plainly: no border, no grid lines, white everywhere.
struct Plain : Listbox {
  Plain(int32_t w, int32_t h, int32_t itemHeight = 25) : Listbox(w, h, itemHeight) {
    list.SetRefresh(false);
    list.SetShowBorder(false);
    list.SetShowGridLine(false);
    list.SetRefresh(true);
  }
  uint32_t At(int32_t x, int32_t y) { return Px(list, x, y); }
  // Pixels in a rectangle that differ from `background`.
  int Ink(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t background) {
    int n = 0;
    for (int32_t y = t; y < b; ++y) {
      for (int32_t x = l; x < r; ++x) n += At(x, y) != background ? 1 : 0;
    }
    return n;
  }
};

struct Probe {
  int32_t x, y;
  uint32_t color;
};

TEST(ListboxPaintStyles, BackgroundFillsTable) {
  constexpr uint32_t I = 0x604020;  // ItemColor
  struct Case {
    int32_t style;
    std::vector<Probe> probes;
  };
  // 100 x 120 client, no rows, ItemBack off: bands from the top edge.
  const std::vector<Case> cases = {
      {0, {{5, 5, 0xFFFFFF}, {50, 119, 0xFFFFFF}}},
      {1, {{5, 0, 0xFFFFFF}}},
      {4, {{5, 0, RGB(253, 254, 254)}, {5, 60, RGB(208, 220, 235)}}},
      {5, {{5, 0, RGB(196, 204, 204)}, {5, 60, RGB(0, 0, 0)}, {5, 80, RGB(13, 29, 51)}}},
      {6, {{5, 0, LightenDarken(I, 0.6f)}, {5, 60, I}}},
      {7, {{5, 0, LightenDarken(I, 0.1f)}, {5, 40, I}}},
      {8, {{0, 0, RGB(213, 213, 214)}, {0, 60, RGB(178, 177, 180)}, {50, 0, RGB(239, 239, 239)}}},
      {9, {{5, 0, RGB(250, 250, 250)}, {5, 60, RGB(184, 191, 200)}}},
      {10, {{5, 5, I}, {99, 119, I}}},
      {11, {{5, 0, LightenDarken(I, 0.6f)}, {5, 60, I}}},
      {12, {{5, 5, 0xFFFFFF}}},
  };
  for (const Case& c : cases) {
    Plain t(100, 120);
    t.list.SetStyle(c.style);
    t.list.SetItemColor(I);
    t.list.SetItemBack(false);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(t.At(p.x, p.y), p.color) << "style " << c.style << " at " << p.x << "," << p.y;
    }
  }
  // LightenDarken by 0.6 adds 153 to each byte, clamped.
  EXPECT_EQ(LightenDarken(I, 0.6f), RGB(0x20 + 153, 0x40 + 153, 0x60 + 153));
}

TEST(ListboxPaintStyles, BackgroundDoesNotScroll) {
  for (int32_t style : {6, 7}) {
    Plain t(100, 100);
    t.list.SetStyle(style);
    t.list.SetItemBack(false);
    t.list.SetShowHighlight(false);
    t.list.SetItemColor(0x806040);
    t.AddTextRows(20);
    const uint32_t before = t.At(3, 0);
    t.list.Scroll(-40);
    EXPECT_EQ(t.At(3, 0), before) << style;
  }
}

TEST(ListboxPaintStyles, SelectedAndRowFillsTable) {
  constexpr uint32_t P = 0x2060A0, R = 0x103050;
  struct Case {
    int32_t style;
    std::vector<Probe> probes;  // row 1 is selected (y 25..49), row 2 ordinary (y 50..74)
  };
  const std::vector<Case> cases = {
      {0, {{0, 25, P}, {199, 49, P}, {0, 50, R}}},
      {1, {{5, 25, 0xFFFFFF}, {5, 50, 0xFFFFFF}}},
      // ItemHeight 25: the upper band is 12 pixels.
      {4, {{5, 25, RGB(166, 184, 207)}, {5, 37, RGB(227, 235, 243)}, {5, 50, RGB(253, 254, 254)}, {5, 62, RGB(208, 220, 235)}}},
      {5, {{5, 25, RGB(182, 193, 195)}, {5, 50, RGB(196, 204, 204)}}},
      {6, {{5, 25, LightenDarken(P, 0.6f)}, {5, 37, P}, {5, 50, LightenDarken(R, 0.6f)}, {5, 62, R}}},
      {7, {{5, 25, LightenDarken(P, 0.1f)}, {5, 33, P}, {5, 58, R}}},
      {8, {{0, 25, RGB(142, 179, 209)}, {0, 50, RGB(213, 213, 214)}}},
      {9, {{0, 25, RGB(222, 245, 255)}, {5, 50, RGB(250, 250, 250)}}},
      // A frame in P around a lighter face; rows solid.
      {10, {{0, 25, P}, {1, 26, LightenDarken(P, 0.3f)}, {199, 30, P}, {5, 50, R}}},
      // The highlight's lower band stops one pixel above the next row.
      {11, {{5, 25, LightenDarken(P, 0.6f)}, {5, 38, P}, {5, 49, 0xFFFFFF}, {5, 62, R}}},
      {12, {{5, 25, 0xFFFFFF}, {5, 50, 0xFFFFFF}}},
  };
  for (const Case& c : cases) {
    Plain t(200, 200);
    t.list.SetStyle(c.style);
    t.list.SetShowGridLine(false);  // the palettes turn it on
    t.list.SetItemColorPressed(P);
    t.list.SetItemColor(R);
    t.AddTextRows(3);
    t.list.SetList(1, "");
    t.list.SetList(2, "");
    t.list.SetListIndex(1);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(t.At(p.x, p.y), p.color) << "style " << c.style << " at " << p.x << "," << p.y;
    }
  }
}

TEST(ListboxPaintStyles, Style8HalvesAndSystemColours) {
  Plain t(201, 100);
  t.list.SetStyle(8);
  t.AddTextRows(2);
  t.list.SetList(0, "");
  t.list.SetList(1, "");
  t.list.SetListIndex(0);
  // W = 201: ordinary rows start their right half at round(100.5) = 100, the
  // highlight at round(101.5) = 102.
  EXPECT_EQ(t.At(100, 25), RGB(239, 239, 239));
  EXPECT_EQ(t.At(102, 0), RGB(218, 239, 248));
  EXPECT_NE(t.At(100, 0), RGB(218, 239, 248));

  // Style 10 with the system highlight: the frame is translated, the face
  // is lightened from the raw bytes.
  Plain s(100, 100);
  s.list.SetStyle(10);
  s.list.SetItemColorPressed(listcontrol::kSysHighlight);
  s.AddTextRows(2);
  s.list.SetList(0, "");
  s.list.SetListIndex(0);
  EXPECT_EQ(s.At(0, 0), syscolors::TranslateColor(listcontrol::kSysHighlight));
  EXPECT_EQ(s.At(3, 3), LightenDarken(listcontrol::kSysHighlight, 0.3f));
}

TEST(ListboxPaintCells, CheckBoxTickAndColumns) {
  Plain t(300, 100, 30);
  t.list.SetTitleStyle(2);
  t.list.SetTitleWidth(72);
  t.list.SetShowCheckBox(true);
  t.AddTextRows(2);
  t.list.SetList(0, "");
  t.list.SetList(1, "");
  t.list.SetListIndexChecked(0, true);
  t.list.SetListIndex(1);
  t.list.SetShowHighlight(false);
  // Text left = 8 + 72 + 16 = 96; By = 9.
  const uint32_t frame = RGB(36, 61, 106), mark = RGB(45, 80, 130);
  EXPECT_EQ(t.At(96, 9), frame);
  EXPECT_EQ(t.At(108, 21), frame);
  EXPECT_EQ(t.At(95, 9), 0xFFFFFFu);
  EXPECT_EQ(t.Ink(97, 10, 108, 21, 0xFFFFFF), 21) << "the tick is 21 pixels";
  EXPECT_EQ(t.At(96 + 12 - 3, 9 + 3), mark);
  EXPECT_EQ(t.At(96 + 12 - 9, 9 + 7), mark);
  EXPECT_EQ(t.Ink(97, 40, 108, 51, 0xFFFFFF), 0) << "unchecked box stays empty";
  // Disabled rows draw the box in the system grey text colour.
  t.list.SetItemEnabled(1, false);
  EXPECT_EQ(t.At(96, 39), syscolors::TranslateColor(0x80000011));
}

TEST(ListboxPaintCells, ColourSwatchButtonAndProgress) {
  Plain t(300, 200, 30);
  t.AddRow(Row("c", "FF0000", listcontrol::ModeStyleColor));
  t.AddRow(Row("b", "", listcontrol::ModeStyleButton));
  listcontrol::AddItemArgs bar{.ListKey = "p"};
  bar.ProgressBar = true;
  bar.ProgressBarPoint = true;
  bar.PBStartPoint = 10;
  bar.PBEndPoint = 90;
  t.AddRow(bar);
  listcontrol::AddItemArgs none{.ListKey = "z"};
  none.ProgressBar = true;
  none.PBMax = 0;
  t.AddRow(none);
  t.list.SetValue(2, "50");
  t.list.SetValue(3, "50");
  t.list.SetProgressBarColor(0x00FF00);
  // Swatch: text left 8, frame 36 wide from x 8 (C = 0), y 8 .. 22, blue fill.
  EXPECT_EQ(t.At(8, 8), 0x404040u);
  EXPECT_EQ(t.At(43, 22), 0x404040u);
  EXPECT_EQ(t.At(9, 9), 0xFF0000u);
  EXPECT_EQ(t.At(42, 21), 0xFF0000u);
  EXPECT_EQ(t.At(44, 15), 0xFFFFFFu);
  EXPECT_GT(t.Ink(48, 0, 292, 30, 0xFFFFFF), 0) << "the colour text from x 48";
  // Button face: white at the top to (172, 171, 189), framed.
  EXPECT_EQ(t.At(30, 38), RGB(174, 176, 180));
  EXPECT_GT(gdi::GetRValue(t.At(30, 39)), 245);
  EXPECT_LT(gdi::GetRValue(t.At(30, 51)), 180);
  EXPECT_GT(gdi::GetBValue(t.At(30, 51)), gdi::GetRValue(t.At(30, 51)));
  EXPECT_EQ(t.At(8, 38), RGB(174, 176, 180));
  EXPECT_EQ(t.At(292, 52), RGB(174, 176, 180));
  // Progress: L = 8, W = 284, yt = 90 - 8 - 5 + 1 = 78, yb = 81.
  const uint32_t frame = LightenDarken(0x00FF00, 0.5f);
  EXPECT_EQ(t.At(8, 77), frame);
  EXPECT_EQ(t.At(292, 82), frame);
  EXPECT_EQ(t.At(9, 78), 0x00FF00u);
  EXPECT_EQ(t.At(149, 81), 0x00FF00u);     // x(50) = round(283 x 50) \ 100 + 8 = 149
  EXPECT_EQ(t.At(150, 80), 0xFFFFFFu);
  EXPECT_EQ(t.At(8 + 28, 79), 0x0000FFu);  // mark at x(10) = 2830 \ 100 + 8 = 36
  EXPECT_EQ(t.At(8 + 254, 79), 0x0000FFu); // x(90) = 25470 \ 100 + 8 = 262
  // A bar without a maximum shows its frame alone.
  EXPECT_EQ(t.At(8, 107), frame);
  EXPECT_EQ(t.Ink(9, 108, 292, 112, 0xFFFFFF), 0);
}

TEST(ListboxPaintCells, TitleColumnSeparatorHeaderAndGrid) {
  Plain t(300, 200, 30);
  t.list.SetTitleStyle(1);
  t.list.SetThumbBlack(true);
  t.list.SetShowGridLine(true);
  t.list.SetGridLineColor(0x0000FF);
  t.AddRow(Row("a", "", listcontrol::ModeStyleText));
  t.AddRow(Row("s", "", listcontrol::ModeStyleSeparator));
  listcontrol::AddItemArgs header{.ListKey = "0"};
  header.ModeStyle = listcontrol::ModeStyleHeader;
  header.Title = "Group";
  header.BackColor = 0x00E0E0;
  t.AddRow(header);
  // Placeholder thumbnail with its frame; the line beside the column at
  // 64 + 8 + 8.
  EXPECT_EQ(t.At(9, 9), 0x808080u);
  EXPECT_EQ(t.At(71, 21), 0x808080u);
  EXPECT_EQ(t.At(8, 8), syscolors::TranslateColor(listcontrol::kSysButtonFace));
  EXPECT_EQ(t.At(80, 5), 0x0000FFu);
  EXPECT_EQ(t.At(5, 29), 0x0000FFu) << "grid line under the row";
  EXPECT_EQ(t.At(299, 29), 0x0000FFu) << "the grid line ends at the client's right edge";
  EXPECT_EQ(t.At(80, 29), 0x0000FFu);
  EXPECT_EQ(t.At(80, 28), 0x0000FFu);
  // Separator: two lines at y 30 + 15 (highlight at round(45.5) = 46).
  EXPECT_EQ(t.At(20, 46), syscolors::TranslateColor(0x80000014));
  EXPECT_EQ(t.At(20, 45), syscolors::TranslateColor(0x80000010));
  EXPECT_EQ(t.At(9, 39), 0xFFFFFFu) << "no title column on a separator";
  // Header: a band in its own colour, the title right-aligned.
  EXPECT_EQ(t.At(5, 65), 0x00E0E0u);
  EXPECT_EQ(t.Ink(0, 60, 150, 88, 0x00E0E0), 0);
  EXPECT_GT(t.Ink(200, 60, 292, 88, 0x00E0E0), 0);
}

TEST(ListboxPaintCells, ValueTextLayoutByEditableAndComment) {
  Plain t(300, 200, 60);
  listcontrol::AddItemArgs row{.ListKey = "a", .Text = "Value"};
  row.TextComment = "a comment that wraps at words across the row";
  row.ShowTextComment = true;
  t.AddRow(row);
  t.list.SetList(0, "Value");
  const int32_t th = text::MeasureLine(text::ToPixelFont(t.list.Font()), "M").cy;
  // Read-only: value from row top + padding, comment below it.
  EXPECT_EQ(t.Ink(0, 0, 300, 8, 0xFFFFFF), 0);
  EXPECT_GT(t.Ink(8, 8, 292, 8 + th, 0xFFFFFF), 0);
  EXPECT_GT(t.Ink(8, 8 + th + 1, 292, 60 - 8 - 3, 0xFFFFFF), 0);
  // Editable: one line, vertically centred.
  t.list.SetListComment(0, "");
  t.list.SetEditable(true);
  EXPECT_EQ(t.Ink(0, 0, 300, 30 - th / 2 - 2, 0xFFFFFF), 0);
  EXPECT_EQ(t.Ink(0, 30 + th / 2 + 2, 300, 60, 0xFFFFFF), 0);
  EXPECT_GT(t.Ink(8, 0, 292, 60, 0xFFFFFF), 0);
  // Text effect 2 draws no value text at all.
  t.list.SetTextEffect(2);
  EXPECT_EQ(t.Ink(0, 0, 300, 60, 0xFFFFFF), 0);
}

TEST(ListboxPaintFrame, FocusTipBarGutterAndBorder) {
  Listbox t(200, 200, 30);
  t.list.SetShowGridLine(false);
  t.list.SetShowFocus(true);
  t.list.SetShowHighlight(true);
  t.list.SetItemColorPressed(0x000000);
  t.list.SetItemColor(0xFFFFFF);
  t.list.SetBorderColor(0x00FF00);
  t.list.SetListTipText("tip");
  t.list.SetShowListTip(true);
  t.AddTextRows(20);
  t.list.SetList(0, "");
  t.list.SetListIndex(0);
  t.list.RefreshNow();
  // Style 0 highlight in black, the focus rectangle inverts it to white.
  EXPECT_EQ(Px(t.list, 1, 2), 0xFFFFFFu);
  EXPECT_EQ(Px(t.list, 2, 2), 0x000000u);
  // Tip bar: its top line at 200 - 30 in the border colour.
  EXPECT_EQ(Px(t.list, 50, 170), 0x00FF00u);
  // Border: a one-pixel line at the edges.
  EXPECT_EQ(Px(t.list, 0, 100), 0x00FF00u);
  EXPECT_EQ(Px(t.list, 199, 199), 0x00FF00u);
  // Gutter: up arrow tip at (190, 7) in 0x404040, the thumb frame at the top.
  EXPECT_EQ(Px(t.list, 190, 7), 0x404040u);
  EXPECT_EQ(Px(t.list, 182, 18), 0x000000u);
  t.list.SetEnabled(false);
  EXPECT_EQ(Px(t.list, 190, 7), 0xC0C0C0u);
  // The thumb at the end of the range lies at 18 + (200 - 30 - 54).
  t.list.SetEnabled(true);
  t.list.Scroll(-100000);
  EXPECT_EQ(Px(t.list, 182, 18 + 116), 0x000000u);
  // Border styles without a border.
  t.list.SetBorderStyle(5);
  EXPECT_NE(Px(t.list, 0, 100), 0x00FF00u);
  t.list.SetBorderStyle(3);
  EXPECT_EQ(Px(t.list, 0, 100), syscolors::GetSysColor(syscolors::COLOR_3DLIGHT));
}

TEST(ListboxPaintFrame, PressedGutterColours) {
  Listbox t(200, 200, 30);
  t.list.SetItemColor(0xFFFFFF);
  t.list.SetItemColorPressed(0x0000FF);
  t.AddTextRows(20);
  t.list.OnMouseDown(1, 0, 199, 100);  // track
  t.timers.Advance(100);
  // One step down: the thumb lies 146 x 30 / 399 = 11 pixels lower. Pressed
  // look: the thumb's middle column takes the pressed colour, the arrow
  // buttons keep the item colour.
  ASSERT_EQ(t.list.ScrollOffset(), 30);
  EXPECT_EQ(Px(t.list, 191, 35), 0x0000FFu);
  EXPECT_EQ(Px(t.list, 191, 3), 0xFFFFFFu);
  t.list.OnMouseUp(1, 0, 199, 100);
  EXPECT_EQ(Px(t.list, 191, 35), 0xFFFFFFu) << "the release repaints the normal look";
}

TEST(ListboxPaintFrame, EmptyListPictureAndText) {
  Plain t(100, 60);
  auto pic = std::make_shared<toolkit::Picture>();
  pic->width = 1;
  pic->height = 1;
  pic->bgra = {0, 0, 255, 255};  // red
  t.list.SetDefaultImage(pic);
  EXPECT_EQ(t.At(50, 5), 0x0000FFu);
  t.list.SetDefaultText("Empty");
  EXPECT_GT(t.Ink(0, 0, 100, 60, 0x0000FF), 0);
  EXPECT_EQ(t.Ink(0, 0, 100, 15, 0x0000FF), 0) << "centred";
  t.AddTextRows(1);
  EXPECT_EQ(t.At(50, 40), 0xFFFFFFu) << "the picture shows only while the list is empty";
}

TEST(ListboxPaintFrame, SeeThroughBlendClipsToTheContainer) {
  toolkit::PictureBox container(100, 100);
  container.SetBackColor(0x0000FF);
  Plain t(60, 40);
  t.list.SetContainer(&container, -10, 70);  // sliding past the left and bottom edges
  t.list.SetTransparent(255);
  // The part over the container shows it; the rest keeps the list.
  EXPECT_EQ(t.At(10, 0), 0x0000FFu);
  EXPECT_EQ(t.At(59, 29), 0x0000FFu);
  EXPECT_EQ(t.At(5, 10), 0xFFFFFFu);
  EXPECT_EQ(t.At(20, 35), 0xFFFFFFu);
  t.list.SetTransparent(35);
  const uint32_t mixed = t.At(20, 10);
  // Blue: list 255, container 0: round(255 x 220 / 255).
  EXPECT_EQ(gdi::GetBValue(mixed), 220) << std::hex << mixed;
  EXPECT_EQ(gdi::GetRValue(mixed), 255) << std::hex << mixed;
}

TEST(ListboxPaintFrame, OverflowDecisionAtTheEdge) {
  for (int32_t height : {99, 98}) {
    Plain t(150, height);
    t.AddTextRows(4);
    const bool overflow = height == 98;
    EXPECT_EQ(t.list.GutterWidth(), overflow ? 17 : 0) << height;
    EXPECT_EQ(t.list.Scrollbar1Placement().visible, overflow) << height;
  }
  // The rows painted: 30 offset with rows of 25 in 100 pixels paints rows 1
  // to 6, row 1 from y = -5.
  Plain t(150, 100);
  t.list.SetShowGridLine(true);
  t.list.SetGridLineColor(0x0000FF);
  t.AddTextRows(10);
  t.list.Scroll(-30);
  EXPECT_EQ(t.At(5, 19), 0x0000FFu);
  EXPECT_EQ(t.At(5, 94), 0x0000FFu);
}

TEST(ListboxPaintHelpers, LightenDarkenFitAndPlacement) {
  struct Shade {
    uint32_t color;
    float factor;
    uint32_t expect;
  };
  const std::vector<Shade> shades = {
      {RGB(250, 10, 0), 0.1f, RGB(255, 36, 26)}, {RGB(250, 10, 0), 0.0f, RGB(250, 10, 0)},
      {RGB(250, 10, 0), -0.1f, RGB(224, 0, 0)},  {RGB(0, 0, 0), 0.3f, RGB(77, 77, 77)},
      {RGB(0, 0, 0), 0.05f, RGB(13, 13, 13)},    {RGB(0, 1, 2), 0.5f, RGB(128, 128, 130)},
  };
  for (const Shade& s : shades) EXPECT_EQ(LightenDarken(s.color, s.factor), s.expect) << s.factor;
  EXPECT_DOUBLE_EQ(listcontrol::FitRatio(0, 10, 64, 48), 1.0);
  EXPECT_DOUBLE_EQ(listcontrol::FitRatio(200, 100, 64, 48), 0.32);
  struct Place {
    int32_t sw, sh;
    gdi::RECT at;
  };
  for (const Place& p : std::vector<Place>{{200, 100, {8, 16, 72, 48}}, {10, 10, {16, 8, 64, 56}}, {0, 0, {40, 32, 40, 32}}}) {
    const gdi::RECT r = listcontrol::ThumbPlacement(p.sw, p.sh, 8, 8, 64, 48);
    EXPECT_EQ(r.left, p.at.left) << p.sw;
    EXPECT_EQ(r.top, p.at.top) << p.sw;
    EXPECT_EQ(r.right, p.at.right) << p.sw;
    EXPECT_EQ(r.bottom, p.at.bottom) << p.sw;
  }
  EXPECT_EQ(listcontrol::PackRGB(1, 2, 300), 1 + 2 * 256 + 300 * 65536);
}

TEST(ListboxPaintHelpers, ThumbnailsOnBlack) {
  toolkit::PictureBox box(80, 64);
  box.SetBackColor(0xFFFFFF);
  toolkit::Picture wide;
  wide.width = 200;
  wide.height = 100;
  wide.bgra.assign(200 * 100 * 4, 255);  // white, opaque
  listcontrol::RenderThumb(box.hDC(), wide, 8, 8, 64, 48, true);
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 40, 10) & 0xFFFFFF, 0u) << "black band above";
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 40, 30) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 40, 54) & 0xFFFFFF, 0u) << "black band below";
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 4, 30) & 0xFFFFFF, 0xFFFFFFu) << "outside the box";
}

TEST(ListboxPaint, NoRowHeightOrNoSizeDrawsWithoutFailing) {
  for (int32_t h : {0, -5}) {
    Plain t(100, 100, h);
    t.AddTextRows(10);
    t.list.SetListIndex(3);
    t.list.RefreshNow();
    EXPECT_EQ(t.list.GutterWidth(), 0);
  }
  Plain empty(0, 0);
  empty.AddTextRows(3);
  empty.list.RefreshNow();
  SUCCEED();
}

}  // namespace
