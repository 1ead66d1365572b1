/*
 * Tests a text field control that paints a progress fill behind its text and edits through a
 * separate edit box that it shows, places and hides. The Field fixture sizes the control, reads a
 * property bag, applies the style through its let, counts Change events and records KeyPress
 * codes. The tests check how the lets clamp their values, which colours each style sets, when
 * Change fires and when the edit box opens and closes. They also compare painted pixels on the
 * control's surface and round-trip the properties through a bag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ctlText.h"
#include "controls/modColorHelpers.h"
#include "platform/draw/syscolors.h"

namespace {

using controls::ctlText;
using gdi::RGB;

// The control must be resized before properties are read and painted, so the constructor keeps
// this order; each test gets a fresh surface to sample with At.
struct Field {
  ctlText t;
  int changes = 0;
  std::vector<int> keys;
  // A value of -1 leaves the key untouched; any other value overwrites KeyAscii after it is
  // recorded.
  int keepOpenWith = -1;  // a host that rewrites KeyAscii
  Field(int w = 100, int h = 20, int style = 0) {
    t.OnResize(w, h);
    toolkit::PropertyBag bag;
    bag.WriteProperty("Style", int64_t{style});
    bag.WriteProperty("Enabled", true);
    bag.WriteProperty("ForeColor", int64_t{0});
    t.ReadProperties(bag);  // the stored style does not apply its colours ...
    t.SetStyle(style);      // ... the let does
    t.Change = [this] { ++changes; };
    // The key is pushed before any rewrite, so keys holds what the control passed in, not what the
    // handler returned.
    t.KeyPress = [this](int16_t& k) {
      keys.push_back(k);
      if (keepOpenWith >= 0) k = static_cast<int16_t>(keepOpenWith);
    };
    // Without this repaint, At would sample an undrawn surface in tests that change nothing before
    // reading pixels.
    t.Repaint();
  }
  gdi::COLORREF At(int x, int y) { return gdi::GetPixel(t.Surface().hDC(), x, y); }
};

// The lets keep min below Max: Max is raised to at least min + 1 and min is lowered to at most Max
// - 1. Value is clamped into [min, Max].
TEST(TextField, RangeLets) {
  Field f;
  f.t.SetMax(0);
  EXPECT_EQ(f.t.Max(), 1);
  f.t.Setmin(0);
  f.t.SetMax(100);
  f.t.Setmin(10);
  // min is 10 here, so Max 5 becomes 11.
  f.t.SetMax(5);
  EXPECT_EQ(f.t.Max(), 11);
  f.t.SetMax(100);
  // Max is 100, so min 200 becomes 99.
  f.t.Setmin(200);
  EXPECT_EQ(f.t.min(), 99);
  f.t.Setmin(-3);
  EXPECT_EQ(f.t.min(), 0);
  f.t.SetValue(150);
  EXPECT_EQ(f.t.Value(), 100);
  // Lowering Max below Value pulls Value down with it, and Setmin then pushes a low value up to
  // min.
  f.t.SetMax(40);
  EXPECT_EQ(f.t.Value(), 40);
  f.t.Setmin(30);
  f.t.SetValue(2);
  EXPECT_EQ(f.t.Value(), 30);
  EXPECT_EQ(f.changes, 0);  // progress changes raise no event
}

TEST(TextField, StyleLetColours) {
  const struct {
    int style;
    gdi::COLORREF back, progress;
  } cases[] = {
      {0, RGB(255, 255, 255), RGB(255, 182, 48)}, {1, RGB(226, 226, 218), RGB(255, 182, 48)},
      {3, RGB(172, 171, 189), RGB(255, 182, 48)}, {5, RGB(180, 187, 197), RGB(90, 94, 98)},
      {6, RGB(146, 193, 217), RGB(45, 80, 130)},  {7, RGB(180, 187, 197), RGB(255, 153, 98)},
      {8, RGB(255, 255, 255), RGB(0, 0, 0)},      {9, RGB(255, 255, 255), RGB(0, 0, 0)},
      {10, RGB(255, 255, 255), RGB(173, 192, 241)}, {11, RGB(0, 0, 0), RGB(19, 32, 55)},
      {42, RGB(255, 255, 255), RGB(0, 0, 0)},
  };
  // Style 42 matches no row of the style table and ends with white back and black progress
  // colours.
  for (const auto& c : cases) {
    Field f;
    f.t.SetStyle(c.style);
    EXPECT_EQ(f.t.BackColor(), c.back) << c.style;
    EXPECT_EQ(f.t.ProgressColor(), c.progress) << c.style;
  }
  // A back colour set before style 4 survives, while the progress colour still takes the style's
  // value.
  Field keep;
  keep.t.SetBackColor(RGB(1, 2, 3));
  keep.t.SetStyle(4);
  EXPECT_EQ(keep.t.BackColor(), RGB(1, 2, 3));
  EXPECT_EQ(keep.t.ProgressColor(), RGB(45, 80, 130));
}

TEST(TextField, ChangeFiresOncePerTextChange) {
  Field f;
  f.t.SetText("abc");
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(f.t.EditBox().text, "abc");
  f.t.SetText("abc");
  EXPECT_EQ(f.changes, 1);
  // Typing in the edit box: Change, then Text follows.
  f.t.OnEditChange("abcd");
  EXPECT_EQ(f.changes, 2);
  EXPECT_EQ(f.t.Text(), "abcd");
  f.t.OnEditChange("abcd");
  EXPECT_EQ(f.changes, 2);
  f.t.SetSelStart(1);
  f.t.SetSelLength(2);
  EXPECT_EQ(f.t.SelText(), "bc");
  // Start 1 and length 2 select "bc" in "abcd", so replacing it gives "aXYZd" and one Change.
  f.t.SetSelText("XYZ");
  EXPECT_EQ(f.t.Text(), "aXYZd");
  EXPECT_EQ(f.changes, 3);
}

TEST(TextField, EditingThroughTheEditBox) {
  Field f;
  // Disabled for editing: a click on the face does nothing.
  f.t.SetEnabled(false);
  // While disabled, the box keeps its grey back colour and the text turns grey, and both are
  // restored on enable.
  f.t.OnClick();
  EXPECT_FALSE(f.t.EditBox().visible);
  EXPECT_EQ(f.t.EditBox().backColor, RGB(235, 235, 228));
  EXPECT_EQ(f.t.ForeColor(), RGB(161, 161, 146));
  f.t.SetEnabled(true);
  EXPECT_EQ(f.t.EditBox().backColor, RGB(255, 255, 255));
  EXPECT_EQ(f.t.ForeColor(), 0u);
  f.t.OnClick();
  EXPECT_TRUE(f.t.EditBox().visible);
  EXPECT_TRUE(f.t.EditBox().wantFocus);
  f.t.OnEditGotFocus();
  // A host that sets KeyAscii to 0 keeps the box open.
  f.keepOpenWith = 0;
  // Enter rewritten to 0 returns 0, and the box stays open because the close test sees the
  // rewritten code.
  EXPECT_EQ(f.t.OnEditKeyPress(13), 0);
  EXPECT_TRUE(f.t.EditBox().visible);
  f.keepOpenWith = -1;
  EXPECT_EQ(f.t.OnEditKeyPress('a'), 'a');
  EXPECT_TRUE(f.t.EditBox().visible);
  // An unaltered Enter is returned as 13 and hides the box.
  EXPECT_EQ(f.t.OnEditKeyPress(13), 13);
  EXPECT_FALSE(f.t.EditBox().visible);
  EXPECT_EQ(f.keys, (std::vector<int>{13, 'a', 13}));
  // Focus loss hides it too.
  f.t.OnClick();
  f.t.OnEditLostFocus();
  EXPECT_FALSE(f.t.EditBox().visible);
  f.t.OnClick();
  f.t.OnLostFocus();
  EXPECT_FALSE(f.t.EditBox().visible);
  // The edit box's own clicks are the field's events.
  int clicks = 0, dbl = 0;
  f.t.Click = [&] { ++clicks; };
  f.t.DblClick = [&] { ++dbl; };
  f.t.OnEditClick();
  f.t.OnEditDblClick();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(dbl, 1);
}

TEST(TextField, NewFieldIsNotEditable) {
  ctlText t;
  t.OnResize(50, 20);
  // InitProperties alone leaves the field unable to open its edit box on a click.
  t.InitProperties();
  t.OnClick();
  EXPECT_FALSE(t.EditBox().visible);
  EXPECT_EQ(t.Max(), 100);
  EXPECT_EQ(t.BorderColor(), 12230304u);
  EXPECT_EQ(t.Font().name, "Verdana");
}

TEST(TextField, EditBoxPlacementTransparentAndPassword) {
  // For an 80 x 24 field the box sits two pixels in from each side (76 wide) and three down, 20
  // high.
  Field f(80, 24);
  EXPECT_EQ(f.t.EditBox().top, 3);
  EXPECT_EQ(f.t.EditBox().left, 2);
  EXPECT_EQ(f.t.EditBox().width, 76);
  EXPECT_EQ(f.t.EditBox().height, 20);
  f.t.SetTransparent(35);
  EXPECT_EQ(f.t.EditBox().top, 2);
  f.t.SetTransparent(256);  // a byte
  EXPECT_EQ(f.t.Transparent(), 0);
  EXPECT_EQ(f.t.EditBox().top, 3);
  // Five asterisks for "héllo" show the mask is one character per letter, not per byte.
  f.t.SetText("héllo");
  EXPECT_EQ(f.t.EditBox().toolTipText, "héllo");
  f.t.SetPasswordChar("*");
  f.t.Repaint();
  EXPECT_EQ(f.t.EditBox().toolTipText, "*****");
  f.t.SetLocked(true);
  EXPECT_TRUE(f.t.EditBox().locked);
  // An out-of-range alignment falls back to 0, while 2 is kept.
  f.t.SetAlignment(5);
  EXPECT_EQ(f.t.Alignment(), 0);
  f.t.SetAlignment(2);
  EXPECT_EQ(f.t.Alignment(), 2);
}

// ----------------------------------------------------------------- painter

TEST(TextPainter, ProgressEdgeAndFaceBeyondIt) {
  // Painting with a progress value changes only the columns left of W x F.
  for (int style = 0; style <= 12; ++style) {
    // The two fields differ only in value 50, so every difference must lie in the filled left
    // half.
    Field plain(100, 24, style);
    Field half(100, 24, style);
    half.t.SetValue(50);
    bool differs = false;
    // Rows 1..22 and columns up to 98 leave out the one-pixel border.
    for (int y = 1; y < 23; ++y) {
      for (int x = 50; x < 99; ++x) ASSERT_EQ(half.At(x, y), plain.At(x, y)) << style << " " << x << "," << y;
      for (int x = 1; x < 50; ++x) differs = differs || half.At(x, y) != plain.At(x, y);
    }
    // Style 12 draws no progress, so its halves must match everywhere.
    const bool hasProgress = style <= 11;
    EXPECT_EQ(differs, hasProgress) << style;
  }
}

TEST(TextPainter, PinnedPixels) {
  const gdi::COLORREF btnface = syscolors::GetSysColor(syscolors::COLOR_BTNFACE);
  struct Case {
    int style, value, x, y;
    gdi::COLORREF want;
  } cases[] = {
      {0, 0, 10, 10, RGB(255, 255, 255)},
      {0, 50, 10, 10, RGB(255, 182, 48)},  // flat progress colour
      {0, 50, 49, 1, RGB(255, 182, 48)},
      {0, 50, 50, 1, RGB(255, 255, 255)},
      {10, 20, 19, 5, RGB(173, 192, 241)},
      {1, 0, 10, 1, RGB(253, 253, 253)},  // white -> (226, 226, 218), row 1 of 24
      {4, 0, 10, 12, RGB(208, 220, 235)},  // lower half starts at H / 2 = 12
      {4, 50, 10, 12, RGB(45, 80, 130)},
      {5, 0, 10, 16, RGB(13, 29, 51)},  // H / 6 x 4 = 16
      {5, 0, 10, 12, RGB(0, 0, 0)},
      {6, 0, 10, 12, RGB(146, 193, 217)},
      {7, 0, 10, 8, RGB(180, 187, 197)},  // H / 3 = 8
      {8, 0, 10, 12, RGB(178, 177, 180)},
      {9, 50, 10, 12, RGB(0, 0, 0)},
      {11, 0, 10, 12, static_cast<gdi::COLORREF>(controls::ShadeColor(0, 0.2f))},
      {12, 0, 10, 10, btnface},
      {12, 0, 0, 0, RGB(160, 158, 186)},  // border in BorderColor
      {3, 0, 99, 23, RGB(160, 158, 186)},
  };
  // Each case builds a fresh field of height 24, so the row cut-offs in the comments are fractions
  // of 24.
  for (const Case& c : cases) {
    Field f(100, 24, c.style);
    f.t.SetValue(c.value);
    EXPECT_EQ(f.At(c.x, c.y), c.want) << "style " << c.style << " value " << c.value << " at " << c.x << "," << c.y;
  }
}

TEST(TextPainter, ProgressFractionIgnoresMinAndIsBounded) {
  Field f(100, 20);
  // The fill is value / Max of the width with min ignored: 20 / 100 of 100 columns fills columns
  // 0..19.
  f.t.Setmin(20);
  f.t.SetValue(20);  // a fifth of the width
  EXPECT_EQ(f.At(19, 10), RGB(255, 182, 48));
  EXPECT_EQ(f.At(20, 10), RGB(255, 255, 255));
  // Stored values the lets would refuse: Max 0 draws no progress, a value
  // past Max fills the width and no more.
  for (int64_t max : {0, 100}) {
    // Values are read from a bag directly, bypassing the lets' clamping.
    ctlText t;
    t.OnResize(100, 20);
    toolkit::PropertyBag bag;
    bag.WriteProperty("Max", max);
    bag.WriteProperty("Value", int64_t{300});
    t.ReadProperties(bag);
    t.Repaint();
    const gdi::COLORREF inside = gdi::GetPixel(t.Surface().hDC(), 50, 10);
    EXPECT_EQ(inside, max == 0 ? RGB(255, 255, 255) : 0u) << max;  // progress colour 0 is black
    // Column 99 keeps the border colour even with value 300, so the fill stops inside the width.
    EXPECT_EQ(gdi::GetPixel(t.Surface().hDC(), 99, 10), RGB(160, 158, 186));
  }
}

TEST(TextPainter, EditBoxShowsWhiteAndTheFocusBorder) {
  Field f(100, 24, 7);
  f.t.SetBorderColorFocus(RGB(0, 0, 200));
  // While the edit box is open the face under it paints white.
  f.t.OnClick();
  EXPECT_EQ(f.At(10, 10), RGB(255, 255, 255));
  EXPECT_EQ(f.At(0, 0), RGB(160, 158, 186));
  // The border takes BorderColorFocus only while the edit box has focus.
  f.t.OnEditGotFocus();
  EXPECT_EQ(f.At(0, 0), RGB(0, 0, 200));
  f.t.OnEditLostFocus();
  // Both focus losses must happen before the normal border and face return.
  f.t.OnExitFocus();
  EXPECT_EQ(f.At(0, 0), RGB(160, 158, 186));
  EXPECT_NE(f.At(10, 10), RGB(255, 255, 255));  // the face is back
}

TEST(TextPainter, TextAlignmentAndContainerBlend) {
  // Counts the columns in [from, to) that have any non-white pixel in rows 3..16.
  auto inkColumns = [](ctlText& t, int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x) {
      for (int y = 3; y < 17; ++y) {
        if (gdi::GetPixel(t.Surface().hDC(), x, y) != RGB(255, 255, 255)) {
          ++n;
          break;
        }
      }
    }
    return n;
  };
  Field f(120, 20);
  f.t.SetText("Hi");
  EXPECT_GT(inkColumns(f.t, 1, 40), 0);
  EXPECT_EQ(inkColumns(f.t, 60, 119), 0);
  // Alignment 1 moves the text from the left part to the right part.
  f.t.SetAlignment(1);
  EXPECT_EQ(inkColumns(f.t, 1, 60), 0);
  EXPECT_GT(inkColumns(f.t, 80, 119), 0);
  toolkit::PictureBox container(300, 100);
  container.SetBackColor(RGB(9, 99, 199));
  f.t.SetContainer(&container, 10, 10);
  // With full transparency the corners show the container's colour at the field's offset.
  f.t.SetTransparent(255);
  EXPECT_EQ(f.At(0, 0), RGB(9, 99, 199));
  EXPECT_EQ(f.At(119, 19), RGB(9, 99, 199));
}

TEST(TextField, PropertyBagRoundTrip) {
  Field f;
  f.t.SetStyle(6);
  f.t.SetText("x");
  f.t.SetMax(50);
  f.t.SetValue(7);
  f.t.SetBorderColorFocus(RGB(1, 1, 1));
  f.t.SetTransparent(35);
  toolkit::PropertyBag bag;
  f.t.WriteProperties(bag);
  EXPECT_TRUE(bag.Contains("Enabled"));  // no default: always stored
  EXPECT_FALSE(bag.Contains("Min"));
  ctlText copy;
  copy.OnResize(100, 20);
  copy.ReadProperties(bag);
  EXPECT_EQ(copy.Style(), 6);
  EXPECT_EQ(copy.Text(), "x");
  EXPECT_EQ(copy.Max(), 50);
  EXPECT_EQ(copy.Value(), 7);
  EXPECT_EQ(copy.BorderColorFocus(), RGB(1, 1, 1));
  EXPECT_EQ(copy.Transparent(), 35);
  EXPECT_TRUE(copy.Enabled());
  // The face colour and the edit box's back colour share one key; the face
  // colour, written last, is what both read back.
  EXPECT_EQ(copy.BackColor(), RGB(146, 193, 217));
  EXPECT_EQ(copy.EditBox().backColor, RGB(146, 193, 217));
  // Missing keys: read defaults; a key with no default leaves the field.
  ctlText plain;
  toolkit::PropertyBag empty;
  plain.ReadProperties(empty);
  EXPECT_EQ(plain.BorderColorFocus(), 8151898u);
  EXPECT_FALSE(plain.Enabled());
  EXPECT_EQ(plain.EditBox().backColor, 0x80000005u);
}

}  // namespace
