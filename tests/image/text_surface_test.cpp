/*
 * Checks text drawing into c32bppDIB surfaces, comparing the results with text::MeasureSingleLine
 * and text::GetFontMetrics. Face builds a font request from a name and a point size. InkOf scans
 * the alpha bytes of a band of rows and returns their bounding box, a pixel count and the largest
 * alpha seen. The tests cover refused input, an empty surface growing to fit the text block, the
 * conversion from points to pixels, premultiplied glyph colour, opaque back colours, line
 * alignment, splitting lines on CR LF, fallback faces, and drawing onto an existing surface with
 * opacity and rotation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image/c32bppDIB.h"
#include "platform/draw/text.h"

namespace {

// Only the name and size are set; every other font field keeps its default.
gdi::Font Face(const std::string& name, double points) {
  gdi::Font f;
  f.name = name;
  f.size = points;
  return f;
}

// The bounds start past any real pixel (left and top at 2^30, right and bottom at -1), so the
// first inked pixel sets all four, and Any stays false while right is still -1.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int64_t count = 0;
  int maxAlpha = 0;
  bool Any() const { return right >= 0; }
  double CenterX() const { return (left + right) / 2.0; }
};

// The ink of rows [y0, y1) of a surface (alpha > threshold).
Ink InkOf(const c32bppDIB& s, int y0 = 0, int y1 = -1, int threshold = 0) {
  Ink ink;
  // The default y1 of -1 means the scan runs to the bottom row.
  if (y1 < 0) y1 = s.Height();
  for (int y = y0; y < y1; ++y) {
    // RowTop counts rows from the top, so y keeps its meaning whatever order the bitmap stores
    // rows in.
    const uint8_t* row = s.RowTop(y);
    for (int x = 0; x < s.Width(); ++x) {
      const int a = row[x * 4 + 3];
      // maxAlpha is updated before the threshold check, so it also includes pixels that are not
      // counted as ink.
      ink.maxAlpha = std::max(ink.maxAlpha, a);
      if (a <= threshold) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST(SurfaceText, EmptyTextsAndBlocksWithoutWidthFail) {
  c32bppDIB empty;
  EXPECT_FALSE(empty.DrawText_stdFont(Face("Arial", 12), ""));
  EXPECT_EQ(empty.Handle(), nullptr);
  // Only line breaks: every line is empty, the block 0 pixels wide.
  EXPECT_FALSE(empty.DrawText_stdFont(Face("Arial", 12), "\r\n\r\n"));
  EXPECT_EQ(empty.Handle(), nullptr);
  // A size of 0 points is refused as well.
  EXPECT_FALSE(empty.DrawText_stdFont(Face("Arial", 0), "x"));
  EXPECT_FALSE(empty.DrawText_hFont(Face("Arial", 12), ""));

  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(20, 10));
  // On a surface that already exists, empty text fails and leaves its size and pixels untouched.
  EXPECT_FALSE(s.DrawText_stdFont(Face("Arial", 12), ""));
  EXPECT_EQ(s.Width(), 20);
  EXPECT_EQ(InkOf(s).count, 0);
}

TEST(SurfaceText, EmptySurfaceBecomesTheTextBlock) {
  const gdi::Font font = Face("Arial", 12);
  // 12 points: (20 x 12) \ 15 = 16 pixels.
  const text::PixelFont px{font, 16};
  c32bppDIB s;
  ASSERT_TRUE(s.DrawText_stdFont(font, "AB\r\nC"));
  // The block is as wide as its widest line ("AB") and has one font-metric line height per line.
  EXPECT_EQ(s.Width(), text::MeasureSingleLine(px, "AB").cx);
  EXPECT_EQ(s.Height(), 2 * text::GetFontMetrics(px).height);
  EXPECT_GT(s.Width(), text::MeasureSingleLine(px, "C").cx);
  EXPECT_EQ(s.ImageType(), ImageTypes::Premultiplied);
  EXPECT_TRUE(s.Alpha());
  // Transparent outside the glyphs, black glyphs with alpha from the coverage.
  const Ink ink = InkOf(s);
  ASSERT_TRUE(ink.Any());
  EXPECT_EQ(ink.maxAlpha, 255);
  // Glyphs cover less than half the block.
  EXPECT_LT(ink.count, int64_t{s.Width()} * s.Height() / 2);
  for (int y = 0; y < s.Height(); ++y) {
    const uint8_t* row = s.RowTop(y);
    // With black text every colour byte stays 0 even where alpha is set; only the alpha byte, x %
    // 4 == 3, is skipped.
    for (int x = 0; x < s.Width() * 4; ++x) ASSERT_EQ(x % 4 == 3 ? 0 : row[x], 0);
  }
  // Both lines hold ink; "C" only on the left.
  const int lh = s.Height() / 2;
  EXPECT_TRUE(InkOf(s, 0, lh).Any());
  const Ink second = InkOf(s, lh, s.Height());
  ASSERT_TRUE(second.Any());
  // The narrower "C" ends in the left three quarters of the block.
  EXPECT_LT(second.right, s.Width() * 3 / 4);
}

TEST(SurfaceText, PixelHeightFromPoints) {
  struct Case {
    double points;
    int pixels;  // (20 x points, rounded) \ 15
  };
  for (Case c : {Case{8, 10}, Case{9, 12}, Case{10, 13}, Case{12, 16}, Case{10.5, 14}, Case{36, 48}}) {
    c32bppDIB s;
    ASSERT_TRUE(s.DrawText_stdFont(Face("Verdana", c.points), "Hg"));
    EXPECT_EQ(s.Height(), text::GetFontMetrics(text::PixelFont{Face("Verdana", c.points), c.pixels}).height)
        << c.points;
  }
  // A platform font converts its points the platform's way (8 points: 11 pixels).
  c32bppDIB viaHandle;
  ASSERT_TRUE(viaHandle.DrawText_hFont(Face("Verdana", 8), "Hg"));
  // The font-handle route gives 11 pixels where the table above gives 10 for the same 8 points.
  EXPECT_EQ(viaHandle.Height(), text::GetFontMetrics(text::PixelFont{Face("Verdana", 8), 11}).height);
}

TEST(SurfaceText, CoverageBecomesPremultipliedColour) {
  struct Case {
    int32_t fore;
    int b, g, r;  // the colour bytes
  };
  // The colour is an OLE value with red in the low byte: 16744512 is 0xFF8040, so blue 255, green
  // 128, red 64.
  for (Case c : {Case{255, 0, 0, 255}, Case{0xFFFFFF, 255, 255, 255}, Case{16744512, 255, 128, 64}}) {
    c32bppDIB s;
    ASSERT_TRUE(s.DrawText_stdFont(Face("Arial", 20), "Wavy", 0, 0, 0, 0, 0, c.fore));
    bool partial = false;
    for (int y = 0; y < s.Height(); ++y) {
      const uint8_t* p = s.RowTop(y);
      for (int x = 0; x < s.Width(); ++x, p += 4) {
        const int v = p[3];
        // Each colour byte is the colour scaled by coverage with truncating division, for example
        // green 128 at alpha 100 gives 12800 / 255 = 50.
        ASSERT_EQ(p[0], c.b * v / 255);
        ASSERT_EQ(p[1], c.g * v / 255);
        ASSERT_EQ(p[2], c.r * v / 255);
        partial |= v > 0 && v < 255;
      }
    }
    EXPECT_TRUE(partial) << "antialiased edges";
  }
}

TEST(SurfaceText, BackColourMakesAnOpaqueBlock) {
  c32bppDIB s;
  // A white back colour (16777215) fills the whole block, so no pixel is transparent.
  ASSERT_TRUE(s.DrawText_stdFont(Face("Arial", 14), "Text", 0, 0, 0, 0, 0, 0, 16777215));
  EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
  EXPECT_FALSE(s.Alpha());
  int darkest = 255;
  for (int y = 0; y < s.Height(); ++y) {
    const uint8_t* p = s.RowTop(y);
    for (int x = 0; x < s.Width(); ++x, p += 4) {
      ASSERT_EQ(p[3], 255);
      // Black text on white blends to greys, so blue equals green in every pixel and the darkest
      // red drops below 40.
      ASSERT_EQ(p[0], p[1]);
      darkest = std::min<int>(darkest, p[2]);
    }
  }
  EXPECT_LT(darkest, 40);
  EXPECT_EQ(s.RowTop(0)[3 * 4 + 2], 255);  // white around the glyphs
}

TEST(SurfaceText, AlignmentOfLines) {
  const gdi::Font font = Face("Arial", 16);
  c32bppDIB centred;
  // As used here, 6 centres the lines, 2 aligns them right and 0 aligns them left; the wide "WWW"
  // against a narrow glyph makes any offset easy to see.
  ASSERT_TRUE(centred.DrawText_stdFont(font, "WWW\r\ni", 6));
  // lh from the centred surface also serves the other two, since the same font and two lines give
  // the same height.
  const int lh = centred.Height() / 2;
  const Ink top = InkOf(centred, 0, lh), bottom = InkOf(centred, lh, centred.Height());
  EXPECT_NEAR(bottom.CenterX(), top.CenterX(), 1.5);

  c32bppDIB right;
  ASSERT_TRUE(right.DrawText_stdFont(font, "WWW\r\nl", 2));
  const Ink rTop = InkOf(right, 0, lh), rBottom = InkOf(right, lh, right.Height());
  EXPECT_NEAR(rBottom.right, rTop.right, 2.5);
  // Right-aligned, the narrow "l" starts more than 10 pixels to the right of the start of "WWW".
  EXPECT_GT(rBottom.left, rTop.left + 10);

  c32bppDIB left;
  ASSERT_TRUE(left.DrawText_stdFont(font, "WWW\r\nl", 0));
  EXPECT_NEAR(InkOf(left, lh, left.Height()).left, InkOf(left, 0, lh).left, 2.5);
}

TEST(SurfaceText, OnlyCarriageReturnLineFeedSplitsLines) {
  const gdi::Font font = Face("Arial", 12);
  c32bppDIB one, two;
  ASSERT_TRUE(one.DrawText_stdFont(font, "A\nB"));
  ASSERT_TRUE(two.DrawText_stdFont(font, "A\r\nB"));
  // A lone "\n" does not split the text, so "A\nB" stays one line half the height of the CR LF
  // version.
  EXPECT_EQ(two.Height(), 2 * one.Height());
}

TEST(SurfaceText, CjkLatinAndMissingFaces) {
  c32bppDIB cjk;
  ASSERT_TRUE(cjk.DrawText_stdFont(Face("宋体", 12), "中文"));
  // Two full-width glyphs of one em (16 pixels) each.
  EXPECT_NEAR(cjk.Width(), 32, 3);
  // A threshold of 128 counts only solid ink, not faint antialiased edges.
  EXPECT_GT(InkOf(cjk, 0, -1, 128).count, 40);

  c32bppDIB missing;
  // A face that is not installed still draws through a fallback, including the CJK glyph.
  ASSERT_TRUE(missing.DrawText_stdFont(Face("Not An Installed Face At All, Surely Not", 12), "Fallback 字"));
  EXPECT_GT(InkOf(missing, 0, -1, 128).count, 40);
}

TEST(SurfaceText, DrawnOntoASurfaceThroughRender) {
  const gdi::Font font = Face("Arial", 14);
  c32bppDIB level;
  ASSERT_TRUE(level.InitializeDIB(120, 120));
  ASSERT_TRUE(level.DrawText_stdFont(font, "Long line", 0, 60, 60, 0, 0, 0, -1, 100, -1, 0, true));
  const Ink flat = InkOf(level);
  ASSERT_TRUE(flat.Any());
  // Unrotated, the line is more than twice as wide as it is tall and is centred near x = 60.
  EXPECT_GT(flat.right - flat.left, 2 * (flat.bottom - flat.top));
  EXPECT_NEAR(flat.CenterX(), 60, 6);
  EXPECT_EQ(flat.maxAlpha, 255);

  // Half opacity, turned a quarter clockwise.
  c32bppDIB turned;
  ASSERT_TRUE(turned.InitializeDIB(120, 120));
  ASSERT_TRUE(turned.DrawText_stdFont(font, "Long line", 0, 60, 60, 0, 0, 0, -1, 50, -1, 90, true));
  const Ink t = InkOf(turned);
  ASSERT_TRUE(t.Any());
  EXPECT_GT(t.bottom - t.top, 2 * (t.right - t.left));
  // Half opacity brings full coverage down to about 255 x 50 / 100, close to 128.
  EXPECT_NEAR(t.maxAlpha, 128, 3);
  // The surface is left with its bitmap deselected as it was.
  EXPECT_EQ(turned.PrevBitmap(), nullptr);
}

}  // namespace
