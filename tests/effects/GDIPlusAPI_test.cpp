#include "effects/GDIPlusAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_support.h"
#include "effects/GDIPlusAPI_texture.h"
#include "platform/pictureio/imageio.h"

namespace {

using drawtest::Canvas;
using namespace GDIPlusAPI;

// The canvas's alpha against an outside renderer's alpha of the same SVG
// body (w x h): at most 4 pixels more than 16 levels apart, and half a
// level apart on average.
void ExpectAlphaAsSvg(const Canvas& canvas, const std::string& body, int w, int h) {
  std::vector<uint8_t> want;
  ASSERT_TRUE(drawtest::RenderSvgAlpha(body, w, h, want));
  const drawtest::MaskDiff d = drawtest::CompareMasks(canvas.Alpha(), want, 16);
  EXPECT_LE(d.over, 4) << "max " << d.maxDiff;
  EXPECT_LT(d.meanDiff, 0.5);
}

constexpr uint32_t kBlack = 0xFF000000u;

TEST(GDIPlusColors, ColorARGBAndSplitColor) {
  EXPECT_EQ(ColorARGB(255, 64, 128, 255), 0xFF4080FFu);
  EXPECT_EQ(ColorARGB(0, 0, 0, 0), 0u);
  EXPECT_EQ(ColorARGB(128, 1, 2, 3), 0x80010203u);
  // An alpha of 255 is the top bit: the value is unsigned, not negative.
  EXPECT_GT(ColorARGB(255, 0, 0, 0), 0x7FFFFFFFu);

  struct Case {
    int32_t color;
    int32_t r, g, b;
  };
  const Case cases[] = {
      {16744512, 64, 128, 255},  // bytes 00 FF 80 40 from the top
      {0, 0, 0, 0},
      {0x00C0C0C0, 192, 192, 192},
      {0x00FFFFFF, 255, 255, 255},
      // Negative values divide with truncation: -1 \ 256 is 0, not -1.
      {-1, 255, 0, 0},
      {-256, 0, 255, 0},
      // A system colour: 0x8000000F.
      {static_cast<int32_t>(0x8000000Fu), 15, 1, 1},  // a shift would give 15, 0, 0
  };
  for (const Case& c : cases) {
    const RGBColor got = SplitColor(c.color);
    EXPECT_EQ(got.Red, c.r) << c.color;
    EXPECT_EQ(got.Green, c.g) << c.color;
    EXPECT_EQ(got.Blue, c.b) << c.color;
  }
}

// ---- outlines compared with an outside SVG renderer ------------------------

struct OutlineCase {
  const char* name;
  int16_t l, t, r, b, radius;
  int16_t tl, tr, bl, br;  // corner styles
  int16_t pen;
  const char* svgPath;  // the same outline in SVG, in the primitives' coordinates
};

// The outlines follow the corner table literally: a round bottom-left or
// top-left corner runs its edge in reverse before the arc, square corners
// walk back and forth, bevels add no edge line of their own, and an unknown
// style adds nothing, so the closing or joining segments cut across.
const OutlineCase kOutlines[] = {
    {"plain rectangle, styles ignored", 10, 8, 90, 60, 0, 2, 2, 3, 1, 3, "M10 8 H90 V60 H10 Z"},
    {"four round corners", 10, 8, 90, 60, 15, 0, 0, 0, 0, 3,
     "M25 8 H75 A15 15 0 0 1 90 23 V45 A15 15 0 0 1 75 60 H25 H75 H25 A15 15 0 0 1 10 45 V23 V45 V23 "
     "A15 15 0 0 1 25 8 Z"},
    {"four bevels make an octagon", 10, 8, 90, 60, 10, 2, 2, 2, 2, 2, "M80 8 L90 18 L90 50 L80 60 L20 60 L10 50 "
                                                                     "L10 18 L20 8 Z"},
    {"four square corners", 10, 8, 90, 60, 12, 1, 1, 1, 1, 4,
     "M22 8 H78 H90 V20 V48 V60 H78 H90 H22 H78 H10 H22 H10 V48 V20 V48 V20 V8 H22 Z"},
    {"mixed corners with one left out", 10, 8, 90, 60, 15, 0, 2, 3, 1, 3,
     "M75 8 L90 23 V45 V60 H75 H90 L10 23 V45 V23 A15 15 0 0 1 25 8 Z"},
    {"top-right left out", 10, 8, 90, 60, 15, 0, 7, 0, 0, 2,
     "M90 23 V45 A15 15 0 0 1 75 60 H25 H75 H25 A15 15 0 0 1 10 45 V23 V45 V23 A15 15 0 0 1 25 8 Z"},
};

TEST(GDIPlusOutlines, MatchOutsideRendererAlpha) {
  if (!drawtest::HaveSvgTools()) GTEST_SKIP() << "rsvg-convert or convert missing";
  for (const OutlineCase& c : kOutlines) {
    SCOPED_TRACE(c.name);
    Canvas canvas(100, 70);
    DrawRoundRect(canvas.dc, {.Left = c.l,
                              .Top = c.t,
                              .Right = c.r,
                              .Bottom = c.b,
                              .Radius = c.radius,
                              .FillType = FillSolid,
                              .PenWidth = c.pen,
                              .PenType = PenSolid,
                              .PenColor = kBlack,
                              .Color1 = kBlack,
                              .Color2 = kBlack,
                              .CornerTL = c.tl,
                              .CornerTR = c.tr,
                              .CornerBL = c.bl,
                              .CornerBR = c.br});
    // Pixel centres sit on whole coordinates: the SVG shape is shifted by half a pixel.
    const std::string body = std::string("<g transform='translate(0.5 0.5)'><path d='") + c.svgPath +
                             "' fill='black' fill-rule='nonzero' stroke='black' stroke-width='" +
                             std::to_string(c.pen) + "' stroke-linejoin='miter' stroke-miterlimit='10' "
                             "stroke-linecap='butt'/></g>";
    ExpectAlphaAsSvg(canvas, body, 100, 70);
  }
}

TEST(GDIPlusOutlines, EdgeColourRedrawsRightAndBottomWithArcs) {
  if (!drawtest::HaveSvgTools()) GTEST_SKIP() << "rsvg-convert or convert missing";
  // No fill and no pen: only the edge strokes remain, and with square
  // corners they still follow the arcs of the round form.
  Canvas canvas(100, 70);
  DrawRoundRect(canvas.dc, {.Left = 10,
                            .Top = 8,
                            .Right = 90,
                            .Bottom = 60,
                            .Radius = 15,
                            .PenWidth = 2,
                            .EdgeColor = kBlack,
                            .CornerTL = 1,
                            .CornerTR = 1,
                            .CornerBL = 1,
                            .CornerBR = 1});
  const std::string stroke = "' fill='none' stroke='black' stroke-width='2' stroke-linecap='butt'/>";
  const double s = 15 * std::sqrt(0.5);
  const std::string body = "<g transform='translate(0.5 0.5)'>"
                           "<path d='M" + std::to_string(75 + s) + " " + std::to_string(23 - s) +
                           " A15 15 0 0 1 90 23" + stroke + "<path d='M90 22 V46" + stroke +
                           "<path d='M90 45 A15 15 0 0 1 75 60" + stroke + "<path d='M24 60 H76" + stroke +
                           "<path d='M25 60 A15 15 0 0 1 " + std::to_string(25 - s) + " " + std::to_string(45 + s) +
                           stroke + "</g>";
  std::vector<uint8_t> want;
  ASSERT_TRUE(drawtest::RenderSvgAlpha(body, 100, 70, want));
  const drawtest::MaskDiff d = drawtest::CompareMasks(canvas.Alpha(), want, 16);
  EXPECT_LE(d.over, 4) << "max " << d.maxDiff;
  EXPECT_GT(canvas.CountAlphaAbove(200), 100);
}

TEST(GDIPlusOutlines, SquareEdgeWithoutRadiusUsesHalfPenOffset) {
  Canvas canvas(40, 40);
  // r = 0: lines (R, T+h)-(R, B+h) and (R+h, B)-(L+h, B) with h = 5 \ 2 = 2.
  DrawRoundRect(canvas.dc, {.Left = 5, .Top = 5, .Right = 30, .Bottom = 30, .PenWidth = 5, .EdgeColor = kBlack});
  // The vertical edge runs from y = 7 to 32, the horizontal from x = 32 to 7.
  EXPECT_EQ(canvas.A(30, 20), 255);
  EXPECT_EQ(canvas.A(30, 31), 255);
  EXPECT_EQ(canvas.A(30, 4), 0);
  EXPECT_EQ(canvas.A(20, 30), 255);
  EXPECT_EQ(canvas.A(31, 30), 255);
  EXPECT_EQ(canvas.A(4, 30), 0);
  EXPECT_EQ(canvas.A(15, 15), 0);  // no fill, no pen
  // The left and top edges are not drawn again.
  EXPECT_EQ(canvas.A(5, 20), 0);
  EXPECT_EQ(canvas.A(20, 5), 0);
}

TEST(GDIPlusOutlines, RadiusZeroIgnoresCornerStyles) {
  Canvas a(50, 40), b(50, 40);
  RoundRectArgs args{.Left = 3,
                     .Top = 4,
                     .Right = 45,
                     .Bottom = 33,
                     .FillType = FillSolid,
                     .PenWidth = 3,
                     .PenType = PenSolid,
                     .PenColor = kBlack,
                     .Color1 = kBlack};
  DrawRoundRect(a.dc, args);
  // The same rectangle with a style for every corner.
  args.CornerTL = 3;
  args.CornerTR = 2;
  args.CornerBL = 9;
  args.CornerBR = 1;
  DrawRoundRect(b.dc, args);
  EXPECT_EQ(a.Alpha(), b.Alpha());
  // The rectangle passes through (Left, Top) and (Right, Bottom).
  EXPECT_EQ(a.A(3, 4), 255);
  EXPECT_EQ(a.A(45, 33), 255);
  EXPECT_EQ(a.A(47, 35), 0);
}

TEST(GDIPlusOutlines, MissingTextureFillStillStrokes) {
  Canvas canvas(60, 60);
  DrawRoundRect(canvas.dc, {.Left = 5,
                            .Top = 5,
                            .Right = 55,
                            .Bottom = 55,
                            .Radius = 8,
                            .FillType = FillTexture,
                            .PenWidth = 2,
                            .PenType = PenSolid,
                            .PenColor = kBlack,
                            .fillTexturePath = "/no/such/texture.png"});
  EXPECT_EQ(canvas.A(30, 30), 0);
  EXPECT_EQ(canvas.A(30, 5), 255);
  EXPECT_EQ(canvas.A(55, 30), 255);
  // A texture pen without a file: no pen at all.
  Canvas none(60, 60);
  DrawRoundRect(none.dc, {.Left = 5,
                          .Top = 5,
                          .Right = 55,
                          .Bottom = 55,
                          .Radius = 8,
                          .PenWidth = 2,
                          .PenType = PenTexture,
                          .PenColor = kBlack,
                          .penTexturePath = "/no/such/pen.png"});
  EXPECT_EQ(none.CountAlphaAbove(0), 0);
}

TEST(GDIPlusOutlines, OverflowingCoordinatesSkipTheirCall) {
  // The outline lies near the end of the 16-bit range; the viewport brings
  // it into view. With r = 0 and pen width 2 (h = 1) the right edge would
  // end at B + 1 = 32768: that line is skipped instead of wrapping to
  // -32768, which would have drawn it upward through the whole picture.
  Canvas canvas(60, 60);
  gdi::SetViewportOrg(canvas.dc, -32720, -32720);
  DrawRoundRect(canvas.dc,
                {.Left = 32730, .Top = 32730, .Right = 32760, .Bottom = 32767, .PenWidth = 2, .EdgeColor = kBlack});
  EXPECT_EQ(canvas.A(40, 5), 0);   // above the outline: nothing
  EXPECT_EQ(canvas.A(40, 30), 0);  // the skipped right edge
  EXPECT_EQ(canvas.A(25, 47), 255);  // the bottom edge is drawn
  // Radius arithmetic beyond 16 bits: T + r = 32770 skips the lines that use it.
  Canvas c2(60, 60);
  gdi::SetViewportOrg(c2.dc, -32720, -32720);
  DrawRoundRect(c2.dc, {.Left = 32700,
                        .Top = 32730,
                        .Right = 32760,
                        .Bottom = 32765,
                        .Radius = 40,
                        .PenWidth = 2,
                        .PenType = PenSolid,
                        .PenColor = kBlack,
                        .CornerTL = 1,
                        .CornerTR = 1,
                        .CornerBL = 1,
                        .CornerBR = 1});
  // Wrapped, the right edge would have run from the top (y = 10) upward
  // through every row; skipped, the column holds only the short square
  // corner line from B - r (y = 5) down.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(c2.A(40, y), 0) << y;
  EXPECT_EQ(c2.A(40, 20), 255);
  EXPECT_EQ(c2.A(10, 10), 255);  // the top edge is drawn
}

TEST(GDIPlusGradients, LinearDirections) {
  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
  struct Case {
    int16_t direction;
    int ax, ay, bx, by;  // two pixels that must match (same gradient position)
    int nearX, nearY;    // a pixel close to the start: mostly red
    int farX, farY;      // a pixel close to the end: mostly blue
  };
  const Case cases[] = {
      {0, 10, 30, 90, 30, 50, 5, 50, 95},    // top to bottom along the left edge
      {1, 30, 10, 30, 90, 5, 50, 95, 50},    // left to right
      {2, 10, 90, 90, 10, 8, 8, 92, 92},     // top-left to bottom-right
      {3, 10, 10, 90, 90, 92, 8, 8, 92},     // top-right to bottom-left
      {7, 10, 30, 90, 30, 50, 5, 50, 95},    // any other value: top to bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Canvas canvas(101, 101);
    DrawRoundRect(canvas.dc, {.Right = 100,
                              .Bottom = 100,
                              .FillType = FillLinearGradient,
                              .Color1 = red,
                              .Color2 = blue,
                              .GradientDirection = c.direction});
    EXPECT_NEAR(canvas.R(c.ax, c.ay), canvas.R(c.bx, c.by), 3);
    EXPECT_NEAR(canvas.B(c.ax, c.ay), canvas.B(c.bx, c.by), 3);
    EXPECT_GT(canvas.R(c.nearX, c.nearY), 220);
    EXPECT_LT(canvas.B(c.nearX, c.nearY), 35);
    EXPECT_GT(canvas.B(c.farX, c.farY), 220);
    EXPECT_EQ(canvas.A(50, 50), 255);
  }
  // Half way the colours are mixed evenly (no gamma in gradients).
  Canvas canvas(101, 101);
  DrawRoundRect(canvas.dc,
                {.Right = 100, .Bottom = 100, .FillType = FillLinearGradient, .Color1 = red, .Color2 = blue});
  EXPECT_NEAR(canvas.R(40, 50), 127, 3);
  EXPECT_NEAR(canvas.B(40, 50), 128, 3);
}

TEST(GDIPlusGradients, PathGradientFromCentroid) {
  Canvas canvas(101, 101);
  DrawRoundRect(canvas.dc, {.Left = 10,
                            .Top = 10,
                            .Right = 90,
                            .Bottom = 90,
                            .FillType = FillPathGradient,
                            .Color1 = 0xFFFFFFFFu,
                            .Color2 = 0xFF000000u});
  EXPECT_GT(canvas.G(50, 50), 245);       // the centre colour at the centroid
  EXPECT_NEAR(canvas.G(30, 50), 128, 4);  // half way to the edge
  EXPECT_NEAR(canvas.G(50, 70), 128, 4);
  EXPECT_NEAR(canvas.G(70, 70), 128, 4);  // on the diagonal too (a fan, not a circle)
  EXPECT_LT(canvas.G(11, 50), 15);        // the surround colour at the outline
  EXPECT_EQ(canvas.A(50, 50), 255);
  EXPECT_EQ(canvas.A(5, 5), 0);
  // Monotonic from the centre outward.
  for (int x = 50; x > 11; --x) EXPECT_GE(canvas.G(x, 50) + 1, canvas.G(x - 1, 50)) << x;
}

TEST(GDIPlusGradients, DegenerateLinearGradientFillsNothing) {
  Canvas canvas(40, 40);
  // Direction 1 along the top edge with Left = Right: both ends coincide.
  DrawRoundRect(canvas.dc, {.Left = 20,
                            .Top = 5,
                            .Right = 20,
                            .Bottom = 35,
                            .FillType = FillLinearGradient,
                            .PenWidth = 1,
                            .PenType = PenSolid,
                            .PenColor = kBlack,
                            .Color1 = 0xFFFF0000u,
                            .Color2 = 0xFF0000FFu,
                            .GradientDirection = 1});
  EXPECT_EQ(canvas.R(20, 20), 0);
  EXPECT_EQ(canvas.A(20, 20), 255);  // the pen still strokes
}

// ---- badges ------------------------------------------------------------------

// Number of separate runs of covered pixels met on a circle (with hysteresis,
// so that the staircase of an edge does not count twice).
int RunsOnCircle(const Canvas& c, double cx, double cy, double radius) {
  const int steps = 7200;
  std::vector<int> alpha(steps);
  for (int i = 0; i < steps; ++i) {
    const double a = i * 2 * M_PI / steps;
    const int x = static_cast<int>(std::lround(cx + radius * std::cos(a)));
    const int y = static_cast<int>(std::lround(cy + radius * std::sin(a)));
    alpha[i] = c.A(x, y);
  }
  // Start from a sample that is clearly outside.
  int start = -1;
  for (int i = 0; i < steps && start < 0; ++i) {
    if (alpha[i] < 64) start = i;
  }
  if (start < 0) return alpha[0] > 0 ? 1 : 0;
  int runs = 0;
  bool on = false;
  for (int n = 0; n < steps; ++n) {
    const int v = alpha[(start + n) % steps];
    if (!on && v > 192) {
      on = true;
      ++runs;
    } else if (on && v < 64) {
      on = false;
    }
  }
  return runs;
}

TEST(GDIPlusBadge, ToothCountsAndTheOverlappingLastTooth) {
  struct Case {
    int16_t teeth;
    int runs;
  };
  // Every badge here: solid black, radius 150 and teeth 40 long around
  // (220, 220).
  const auto draw = [](Canvas& canvas, int16_t teeth) {
    DrawToothedBadge(canvas.dc, {.CenterX = 220,
                                 .CenterY = 220,
                                 .Radius = 150,
                                 .ToothLength = 40,
                                 .ToothCount = teeth,
                                 .FillType = FillSolid,
                                 .Color1 = kBlack});
  };
  // 50 teeth: s = 7, teeth at 0, 7, ... 357: 52 teeth, the last tip at 360.5
  // degrees beside the first. 36 teeth: s = 10 divides 360. 2 teeth: a
  // rhombus through the valleys at 0 and 180 degrees and the tips at 90 and
  // 270.
  for (Case c : {Case{20, 20}, Case{50, 52}, Case{36, 36}, Case{2, 2}}) {
    Canvas canvas(440, 440);
    draw(canvas, c.teeth);
    EXPECT_EQ(RunsOnCircle(canvas, 220, 220, 170), c.runs) << c.teeth;
    EXPECT_EQ(canvas.A(220, 220), 255);
  }
  // One tooth: s = 360 and the outline is the line from the valley at 0
  // degrees to the tip at 180 and back: no area to fill.
  Canvas one(440, 440);
  draw(one, 1);
  EXPECT_EQ(one.CountAlphaAbove(0), 0);
  // The last of the 52 teeth: its tip lies half a degree past the first valley.
  Canvas fifty(440, 440);
  draw(fifty, 50);
  // At radius 180 the 52nd tooth (valleys 357 and 360, tip 360.5) crosses
  // 0 degrees, apart from the first (tip 3.5) and from the 51st (tip 353.5).
  const auto alphaAt = [&](double degrees) {
    const double a = degrees * M_PI / 180;
    return fifty.A(static_cast<int>(std::lround(220 + 180 * std::cos(a))),
                   static_cast<int>(std::lround(220 + 180 * std::sin(a))));
  };
  EXPECT_GT(alphaAt(0), 128);
  EXPECT_GT(alphaAt(3.5), 128);
  EXPECT_GT(alphaAt(353.5), 128);
  EXPECT_LT(alphaAt(1.75), 64);
  EXPECT_LT(alphaAt(357), 64);
}

TEST(GDIPlusBadge, WorkedExampleTwentyTeeth) {
  // 20 teeth, radius 27, tooth length 4 around (38, 38): tips 31 pixels out,
  // the first at 9 degrees.
  Canvas canvas(76, 76);
  DrawToothedBadge(canvas.dc, {.CenterX = 38,
                               .CenterY = 38,
                               .Radius = 27,
                               .ToothLength = 4,
                               .ToothCount = 20,
                               .FillType = FillSolid,
                               .Color1 = kBlack});
  double farthest = 0;
  for (int y = 0; y < 76; ++y) {
    for (int x = 0; x < 76; ++x) {
      if (canvas.A(x, y) > 0) farthest = std::max(farthest, std::hypot(x - 38.0, y - 38.0));
    }
  }
  EXPECT_GT(farthest, 30.0);
  EXPECT_LT(farthest, 33.0);
  const auto alphaAt = [&](double degrees, double radius) {
    const double a = degrees * M_PI / 180;
    return canvas.A(static_cast<int>(std::lround(38 + radius * std::cos(a))),
                    static_cast<int>(std::lround(38 + radius * std::sin(a))));
  };
  EXPECT_EQ(alphaAt(9, 29.5), 255);  // a tooth
  EXPECT_EQ(alphaAt(0, 29.5), 0);    // a valley
  EXPECT_EQ(alphaAt(27, 29.5), 255);
  EXPECT_EQ(alphaAt(18, 29.5), 0);
  EXPECT_EQ(RunsOnCircle(canvas, 38, 38, 29.5), 20);
}

TEST(GDIPlusBadge, MatchesOutsideRendererAlpha) {
  if (!drawtest::HaveSvgTools()) GTEST_SKIP() << "rsvg-convert or convert missing";
  struct Case {
    int16_t cx, cy, radius, tooth, teeth, pen;
  };
  for (Case c : {Case{38, 38, 27, 4, 20, 1}, Case{60, 60, 45, 10, 50, 2}, Case{60, 60, 40, 12, 13, 3}}) {
    SCOPED_TRACE(c.teeth);
    Canvas canvas(120, 120);
    DrawToothedBadge(canvas.dc, {.CenterX = c.cx,
                                 .CenterY = c.cy,
                                 .Radius = c.radius,
                                 .ToothLength = c.tooth,
                                 .ToothCount = c.teeth,
                                 .FillType = FillSolid,
                                 .PenWidth = c.pen,
                                 .PenType = PenSolid,
                                 .PenColor = kBlack,
                                 .Color1 = kBlack});
    // The outline as described: valleys at multiples of s, tips half a step
    // later, every point rounded to whole pixels (halves to even).
    const int s = static_cast<int>(std::nearbyint(360.0 / c.teeth));
    const double ro = c.radius + c.tooth;
    const auto pt = [&](double r, double deg) {
      const double a = deg * 0.0174532925199433;
      return std::to_string(static_cast<int>(std::nearbyint(c.cx + r * std::cos(a)))) + " " +
             std::to_string(static_cast<int>(std::nearbyint(c.cy + r * std::sin(a))));
    };
    std::string d(1, 'M');  // "M" + text draws a false -Wrestrict from GCC 12 (bug 105651)
    d += pt(c.radius, 0);
    for (int k = 0; k <= 360; k += s) {
      if (k > 0) d += " L" + pt(c.radius, k);
      if (k < 360) d += " L" + pt(ro, k + s / 2.0);
    }
    d += " Z";
    const std::string body = "<g transform='translate(0.5 0.5)'><path d='" + d +
                             "' fill='black' stroke='black' stroke-width='" + std::to_string(c.pen) +
                             "' stroke-linejoin='miter' stroke-miterlimit='10'/></g>";
    ExpectAlphaAsSvg(canvas, body, 120, 120);
  }
}

TEST(GDIPlusBadge, CountsThatCannotStepDrawNothing) {
  struct Case {
    int16_t radius, tooth, teeth;
    bool draws;
  };
  const Case cases[] = {
      {30, 5, 0, false},     // 360 / 0
      {30, 5, 720, false},   // s rounds to 0
      {30, 5, 1000, false},
      {30, 5, -4, false},
      {30, 5, 719, true},    // s = 1
      {0, 5, 20, false},     // radius 0: empty path
      {30000, 5000, 20, false},  // Radius + ToothLength beyond 16 bits
  };
  for (const Case& c : cases) {
    Canvas canvas(80, 80);
    DrawToothedBadge(canvas.dc, {.CenterX = 40,
                                 .CenterY = 40,
                                 .Radius = c.radius,
                                 .ToothLength = c.tooth,
                                 .ToothCount = c.teeth,
                                 .FillType = FillSolid,
                                 .PenWidth = 1,
                                 .PenType = PenSolid,
                                 .PenColor = kBlack,
                                 .Color1 = kBlack});
    EXPECT_EQ(canvas.CountAlphaAbove(0) > 0, c.draws) << c.radius << "/" << c.teeth;
  }
}

TEST(GDIPlusBadge, VerticalGradientSpansTheOuterCircle) {
  Canvas canvas(100, 100);
  DrawToothedBadge(canvas.dc, {.CenterX = 50,
                               .CenterY = 50,
                               .Radius = 30,
                               .ToothLength = 10,
                               .ToothCount = 24,
                               .FillType = FillLinearGradient,
                               .Color1 = 0xFFFF0000u,
                               .Color2 = 0xFF0000FFu});
  // From y = 10 (red) to y = 90 (blue): the centre row is half way.
  EXPECT_NEAR(canvas.R(50, 50), 127, 4);
  EXPECT_NEAR(canvas.R(30, 50), canvas.R(70, 50), 2);
  EXPECT_GT(canvas.R(50, 22), 200);
  EXPECT_GT(canvas.B(50, 78), 200);
}

// ---- stripes and lines ------------------------------------------------------------

TEST(GDIPlusStripes, HorizontalRowsArePixelExact) {
  Canvas canvas(24, 14);
  DrawStripes(canvas.dc, 0, 0, 24, 10, 1, 255, 0xFFFFFF, StripeHorizontal, 2);
  for (int y = 0; y < 14; ++y) {
    const bool line = y <= 10 && y % 2 == 0;  // y = 0, 2, 4, 6, 8, 10: six lines
    for (int x = 1; x < 23; ++x) {
      ASSERT_EQ(canvas.A(x, y), line ? 255 : 0) << x << "," << y;
      if (line) {
        ASSERT_EQ(canvas.R(x, y), 255);
      }
    }
  }
  // The line starts on the centre of pixel 0 and covers half of it.
  EXPECT_NEAR(canvas.A(0, 0), 128, 1);
}

TEST(GDIPlusStripes, LoopBoundsRoundHalfToEvenAndAreInclusive) {
  struct Case {
    float y1, y2;
    std::vector<int> rows;  // rows holding a line (step 2)
  };
  const Case cases[] = {
      {0.5f, 4.5f, {0, 2, 4}},      // 0.5 -> 0, 4.5 -> 4
      {1.5f, 5.5f, {2, 4, 6}},      // 1.5 -> 2, 5.5 -> 6
      {2.5f, 6.49f, {2, 4, 6}},     // 2.5 -> 2
      {3.0f, 3.0f, {3}},            // one line
      {5.0f, 3.0f, {}},             // an empty range
  };
  for (const Case& c : cases) {
    Canvas canvas(8, 10);
    DrawStripes(canvas.dc, -1, c.y1, 9, c.y2, 1, 255, 0xFFFFFF, StripeHorizontal, 2);
    std::vector<int> rows;
    for (int y = 0; y < 10; ++y) {
      if (canvas.A(4, y) == 255) rows.push_back(y);
    }
    EXPECT_EQ(rows, c.rows) << c.y1 << ".." << c.y2;
  }
}

TEST(GDIPlusStripes, StylesDrawTheirFamilies) {
  struct Case {
    int32_t style, step;
    // the family of pixels on a line: f(x, y) % step == 0
    int (*key)(int x, int y);
  };
  const Case cases[] = {
      {StripeVertical, 3, [](int x, int) { return x; }},
      {StripeFallingRight, 5, [](int x, int y) { return x - y + 40; }},
      {StripeFallingLeft, 5, [](int x, int y) { return x + y; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Canvas canvas(20, 20);
    DrawStripes(canvas.dc, 0, 0, 20, 20, 1, 255, 0xFFFFFF, c.style, c.step);
    for (int y = 2; y < 18; ++y) {
      for (int x = 2; x < 18; ++x) {
        const int m = c.key(x, y) % c.step;
        if (m == 0) {
          EXPECT_GT(canvas.A(x, y), 150) << x << "," << y;
        } else if (m >= 2 && m <= c.step - 2) {
          EXPECT_EQ(canvas.A(x, y), 0) << x << "," << y;
        }
      }
    }
  }
}

TEST(GDIPlusStripes, GammaCorrectedBlending) {
  // Low-alpha white over opaque black shows the linear-light blend: 128 of
  // 255 gives 255 x (128/255)^(1/2.2) = 186, not 128.
  Canvas canvas(10, 4);
  canvas.Fill(0, 0, 0, 255);
  DrawStripes(canvas.dc, -2, 1, 12, 1, 1, 128, 0xFFFFFF, StripeHorizontal, 1);
  for (int x = 0; x < 10; ++x) {
    EXPECT_NEAR(canvas.R(x, 1), 186, 1);
    EXPECT_EQ(canvas.G(x, 1), canvas.R(x, 1));
    EXPECT_EQ(canvas.A(x, 1), 255);
    EXPECT_EQ(canvas.R(x, 0), 0);
  }
  // Over a mid grey the result stays between: linear mean of 128 and 255.
  Canvas grey(10, 4);
  grey.Fill(128, 128, 128, 255);
  DrawStripes(grey.dc, -2, 1, 12, 1, 1, 128, 0xFFFFFF, StripeHorizontal, 1);
  const double lin = 0.5 * std::pow(128 / 255.0, 2.2) * (1 - 128 / 255.0) / 0.5 + std::pow(1.0, 2.2) * 128 / 255.0;
  EXPECT_NEAR(grey.R(5, 1), 255 * std::pow(lin, 1 / 2.2), 1.5);
  // Over a transparent picture the premultiplied colour is the line's.
  Canvas clear(10, 4);
  DrawStripes(clear.dc, -2, 1, 12, 1, 1, 128, 0x0000FF, StripeHorizontal, 1);
  EXPECT_EQ(clear.A(5, 1), 128);
  EXPECT_EQ(clear.R(5, 1), 128);
  EXPECT_EQ(clear.G(5, 1), 0);
}

TEST(GDIPlusStripes, BadStepsAndStylesDrawNothingAndHugeBoundsEnd) {
  for (int32_t step : {0, -2}) {
    Canvas canvas(10, 10);
    DrawStripes(canvas.dc, 0, 0, 10, 10, 1, 255, 0xFFFFFF, StripeHorizontal, step);
    EXPECT_EQ(canvas.CountAlphaAbove(0), 0) << step;
  }
  Canvas odd(10, 10);
  DrawStripes(odd.dc, 0, 0, 10, 10, 1, 255, 0xFFFFFF, 4, 2);
  EXPECT_EQ(odd.CountAlphaAbove(0), 0);
  // Bounds far beyond the picture: only the visible lines are drawn.
  Canvas big(10, 10);
  DrawStripes(big.dc, 0, -2.0e9f, 10, 2.0e9f, 1, 255, 0xFFFFFF, StripeHorizontal, 2);
  EXPECT_EQ(big.A(5, 0), 255);
  EXPECT_EQ(big.A(5, 1), 0);
  EXPECT_EQ(big.A(5, 8), 255);
  Canvas bigDiag(10, 10);
  DrawStripes(bigDiag.dc, 0, 0, 1.0e9f, 1.0e9f, 1, 255, 0xFFFFFF, StripeFallingLeft, 7);
  // Bounds that are no integers: nothing.
  Canvas nan(10, 10);
  DrawStripes(nan.dc, 0, 0, 10, NAN, 1, 255, 0xFFFFFF, StripeHorizontal, 1);
  EXPECT_EQ(nan.CountAlphaAbove(0), 0);
}

TEST(GDIPlusLine, SolidLinesCoverWholePixels) {
  Canvas canvas(40, 40);
  DrawLine(canvas.dc, 2, 5, 17, 5, 1, 255, 255, 0, 0);
  for (int x = 3; x <= 16; ++x) {
    EXPECT_EQ(canvas.R(x, 5), 255);
    EXPECT_EQ(canvas.A(x, 5), 255);
    EXPECT_EQ(canvas.A(x, 4), 0);
    EXPECT_EQ(canvas.A(x, 6), 0);
  }
  EXPECT_NEAR(canvas.A(2, 5), 128, 1);  // flat ends on the pixel centres
  EXPECT_NEAR(canvas.A(17, 5), 128, 1);
  EXPECT_EQ(canvas.A(18, 5), 0);
  // A 4-pixel vertical line at x = 10 covers x 8 to 12 (half of 8 and 12).
  DrawLine(canvas.dc, 10, 10, 10, 30, 4, 255, 0, 0, 255);
  for (int x = 9; x <= 11; ++x) EXPECT_EQ(canvas.B(x, 20), 255);
  EXPECT_NEAR(canvas.A(8, 20), 128, 1);
  EXPECT_NEAR(canvas.A(12, 20), 128, 1);
  EXPECT_EQ(canvas.A(7, 20), 0);
}

TEST(GDIPlusLine, NoTargetNoEffect) {
  DrawLine(nullptr, 0, 0, 10, 10, 1, 255, 0, 0, 0);
  gdi::HDC dc = gdi::CreateCompatibleDC();  // only the stock bitmap
  DrawLine(dc, 0, 0, 10, 10, 1, 255, 0, 0, 0);
  DrawRoundRect(dc, {.Right = 10,
                     .Bottom = 10,
                     .Radius = 2,
                     .FillType = FillSolid,
                     .PenWidth = 1,
                     .PenType = PenSolid,
                     .PenColor = kBlack,
                     .EdgeColor = kBlack,
                     .Color1 = kBlack});
  DrawTextInRect(dc, 0, 0, 10, 10, "x", 0, kBlack, "Arial", 8, 0);
  gdi::DeleteDC(dc);
}

// ---- text ----------------------------------------------------------------------

TEST(GDIPlusText, AlignmentSetsBothAxes) {
  struct Case {
    int32_t alignment;
    int minLeft, maxLeft, minRight, maxRight;  // ink box limits
    int minTop, maxTop, minBottom, maxBottom;
  };
  // 12 points = 16 pixels a em; the padding is 16 / 6 = 2.7 pixels.
  const Case cases[] = {
      {0, 2, 6, 10, 60, 0, 8, 8, 22},
      {1, 70, 100, 100, 130, 18, 30, 30, 42},
      {2, 140, 190, 190, 198, 38, 52, 50, 60},
      {5, 2, 6, 10, 60, 0, 8, 8, 22},  // unknown: near
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    Canvas canvas(200, 60);
    DrawTextInRect(canvas.dc, 0, 0, 200, 60, "Hello", c.alignment, kBlack, "Arial", 12, 0);
    int l, t, r, b;
    ASSERT_TRUE(canvas.InkBox(l, t, r, b));
    EXPECT_GE(l, c.minLeft);
    EXPECT_LE(l, c.maxLeft);
    EXPECT_GE(r, c.minRight);
    EXPECT_LE(r, c.maxRight);
    EXPECT_GE(t, c.minTop);
    EXPECT_LE(t, c.maxTop);
    EXPECT_GE(b, c.minBottom);
    EXPECT_LE(b, c.maxBottom);
    if (c.alignment == 1) {
      EXPECT_NEAR((l + r) / 2.0, 100, 2);
    }
  }
}

TEST(GDIPlusText, WrapsAtWordsAndClipsToTheRectangle) {
  Canvas canvas(100, 100);
  DrawTextInRect(canvas.dc, 10, 10, 40, 30, "WWWW WWWW WWWW WWWW", 0, kBlack, "Verdana", 10, 0);
  int l, t, r, b;
  ASSERT_TRUE(canvas.InkBox(l, t, r, b));
  EXPECT_GE(l, 10);
  EXPECT_LE(r, 49);
  EXPECT_GE(t, 10);
  EXPECT_LE(b, 39);
  // More than one line was laid out inside the rectangle.
  EXPECT_GT(b - t, 20);

  Canvas wide(300, 100);
  DrawTextInRect(wide.dc, 0, 0, 300, 100, "one two three four", 0, kBlack, "Arial", 10, 0);
  Canvas narrow(300, 100);
  DrawTextInRect(narrow.dc, 0, 0, 60, 100, "one two three four", 0, kBlack, "Arial", 10, 0);
  ASSERT_TRUE(wide.InkBox(l, t, r, b));
  const int wideHeight = b - t;
  ASSERT_TRUE(narrow.InkBox(l, t, r, b));
  EXPECT_GT(b - t, 2 * wideHeight);
  EXPECT_LE(r, 59);
}

// A word with no room on a line of its own (a long file name) breaks between
// two of its characters and shows no hyphen it does not have: every column
// of ink on every line of "nnn..." is a column of an "n", whose arch and
// stems reach the top of its line (a hyphen's bar lies at mid-height alone).
TEST(GDIPlusText, ALongWordBreaksBetweenItsCharactersWithoutHyphens) {
  Canvas canvas(120, 200);
  DrawTextInRect(canvas.dc, 0, 0, 80, 200, std::string(60, 'n'), 0, kBlack, "Arial", 10, 0);
  // The lines: runs of rows with ink.
  std::vector<std::pair<int, int>> lines;
  for (int y = 0; y < canvas.h; ++y) {
    bool ink = false;
    for (int x = 0; x < canvas.w && !ink; ++x) ink = canvas.A(x, y) > 0;
    if (!ink) continue;
    if (!lines.empty() && lines.back().second == y - 1) {
      lines.back().second = y;
    } else {
      lines.push_back({y, y});
    }
  }
  ASSERT_GE(lines.size(), 4u) << "the word did not break";
  for (const auto& [top, bottom] : lines) {
    SCOPED_TRACE("the line of rows " + std::to_string(top) + " to " + std::to_string(bottom));
    for (int x = 0; x < canvas.w; ++x) {
      int strongest = 0, nearTop = 0;
      for (int y = top; y <= bottom; ++y) strongest = std::max(strongest, canvas.A(x, y));
      for (int y = top; y <= top + 2; ++y) nearTop = std::max(nearTop, canvas.A(x, y));
      if (strongest > 100) {
        EXPECT_GT(nearTop, 0) << "column " << x << " holds ink at mid-height alone (a hyphen)";
      }
    }
  }
}

TEST(GDIPlusText, CjkLatinStylesAndFallbacks) {
  int l, t, r, b;
  Canvas cjk(200, 60);
  DrawTextInRect(cjk.dc, 0, 0, 200, 60, "中文字", 0, kBlack, "宋体", 12, 0);
  ASSERT_TRUE(cjk.InkBox(l, t, r, b));
  // Three full-width glyphs of about one em (16 pixels) each.
  EXPECT_NEAR(r - l, 46, 6);
  EXPECT_GT(cjk.CountAlphaAbove(128), 60);

  // A face that is not installed falls back to a substitute instead of
  // drawing nothing.
  Canvas missing(200, 60);
  DrawTextInRect(missing.dc, 0, 0, 200, 60, "Text 中文", 0, kBlack, "No Such Face 123", 12, 0);
  EXPECT_GT(missing.CountAlphaAbove(128), 30);

  // Bold ink is heavier; a translucent colour keeps its alpha.
  Canvas regular(200, 60), bold(200, 60), half(200, 60);
  DrawTextInRect(regular.dc, 0, 0, 200, 60, "Heavy", 0, kBlack, "Arial", 14, 0);
  DrawTextInRect(bold.dc, 0, 0, 200, 60, "Heavy", 0, kBlack, "Arial", 14, 1);
  DrawTextInRect(half.dc, 0, 0, 200, 60, "Heavy", 0, 0x80000000u, "Arial", 14, 0);
  EXPECT_GT(bold.CountAlphaAbove(128), regular.CountAlphaAbove(128) * 11 / 10);
  EXPECT_EQ(half.CountAlphaAbove(129), 0);
  EXPECT_GT(half.CountAlphaAbove(100), 0);

  // Underline adds a stroke below the baseline.
  Canvas under(200, 60);
  DrawTextInRect(under.dc, 0, 0, 200, 60, "Heavy", 0, kBlack, "Arial", 14, 4);
  EXPECT_GT(under.CountAlphaAbove(128), regular.CountAlphaAbove(128));

  // Sizes below 1 and empty texts draw nothing.
  Canvas none(50, 20);
  DrawTextInRect(none.dc, 0, 0, 50, 20, "x", 0, kBlack, "Arial", 0, 0);
  DrawTextInRect(none.dc, 0, 0, 50, 20, "", 0, kBlack, "Arial", 10, 0);
  EXPECT_EQ(none.CountAlphaAbove(0), 0);
}

TEST(GDIPlusText, ZeroSizedRectangleMeansNoLimit) {
  Canvas canvas(200, 60);
  DrawTextInRect(canvas.dc, 100, 30, 0, 0, "Middle", 1, kBlack, "Arial", 10, 0);
  int l, t, r, b;
  ASSERT_TRUE(canvas.InkBox(l, t, r, b));
  EXPECT_NEAR((l + r) / 2.0, 100, 2);
  EXPECT_NEAR((t + b) / 2.0, 30, 4);
}

// ---- textures --------------------------------------------------------------------

TEST(GDIPlusTexture, RotateFlipCodes) {
  // A 3 x 2 picture:  1 2 3
  //                   4 5 6
  const uint32_t src[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    int32_t code;
    int w, h;
    std::vector<uint32_t> out;
  };
  const Case cases[] = {
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},
      {1, 2, 3, {4, 1, 5, 2, 6, 3}},  // 90 degrees clockwise
      {2, 3, 2, {6, 5, 4, 3, 2, 1}},
      {3, 2, 3, {3, 6, 2, 5, 1, 4}},
      {4, 3, 2, {3, 2, 1, 6, 5, 4}},  // mirrored left to right
      {5, 2, 3, {1, 4, 2, 5, 3, 6}},  // 90 then mirror
      {6, 3, 2, {4, 5, 6, 1, 2, 3}},  // 180 then mirror: upside down
      {7, 2, 3, {6, 3, 5, 2, 4, 1}},
      {9, 3, 2, {1, 2, 3, 4, 5, 6}},  // unknown code: unchanged
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out(6);
    int32_t w = 0, h = 0;
    texture::RotateFlipPixels(src, 3, 2, c.code, out.data(), w, h);
    EXPECT_EQ(w, c.w) << c.code;
    EXPECT_EQ(h, c.h) << c.code;
    EXPECT_EQ(out, c.out) << c.code;
  }
}

// A 4 x 3 texture of distinct opaque colours (pixel (x, y) has red 40 x,
// green 60 y, blue 200), written as a PNG file.
std::string MakeTexture(const testutil::TempDir& dir, const char* name, uint8_t alpha = 255) {
  std::vector<uint8_t> px(4 * 3 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = px.data() + (y * 4 + x) * 4;
      // Premultiplied for the encoder.
      p[0] = static_cast<uint8_t>(200 * alpha / 255);
      p[1] = static_cast<uint8_t>(60 * y * alpha / 255);
      p[2] = static_cast<uint8_t>(40 * x * alpha / 255);
      p[3] = alpha;
    }
  }
  gdi::PixelView view{px.data(), 4, 3, 16};
  std::vector<uint8_t> png;
  EXPECT_TRUE(imageio::EncodePng(view, png));
  const std::string path = dir.File(name);
  EXPECT_TRUE(testutil::WriteFile(path, png));
  return path;
}

TEST(GDIPlusTexture, FillIsAnchoredAtTheOriginAndRepeatsPixelExact) {
  testutil::TempDir dir;
  const std::string tex = MakeTexture(dir, "t.png");
  struct Case {
    int32_t rotateFlip;
    int orgX, orgY;
    int tw, th;
    // texture pixel (u, v) of the turned texture -> untouched texture pixel
    void (*source)(int u, int v, int& x, int& y);
  };
  const Case cases[] = {
      {0, 0, 0, 4, 3, [](int u, int v, int& x, int& y) { x = u, y = v; }},
      {0, 5, 7, 4, 3, [](int u, int v, int& x, int& y) { x = u, y = v; }},
      {1, 0, 0, 3, 4, [](int u, int v, int& x, int& y) { x = v, y = 2 - u; }},  // 90 degrees clockwise
      {4, 0, 0, 4, 3, [](int u, int v, int& x, int& y) { x = 3 - u, y = v; }},  // mirrored
      {6, 0, 0, 4, 3, [](int u, int v, int& x, int& y) { x = u, y = 2 - v; }},  // upside down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotateFlip);
    Canvas canvas(30, 24);
    gdi::SetViewportOrg(canvas.dc, c.orgX, c.orgY);
    DrawRoundRect(canvas.dc, {.Left = static_cast<int16_t>(-c.orgX),
                              .Top = static_cast<int16_t>(-c.orgY),
                              .Right = 40,
                              .Bottom = 40,
                              .FillType = FillTexture,
                              .fillTexturePath = tex,
                              .FillRotateFlip = c.rotateFlip});
    for (int y = 1; y < 23; ++y) {
      for (int x = 1; x < 29; ++x) {
        // The texture's pixel (0, 0) sits on the logical origin.
        const int u = ((x - c.orgX) % c.tw + c.tw) % c.tw, v = ((y - c.orgY) % c.th + c.th) % c.th;
        int sx, sy;
        c.source(u, v, sx, sy);
        ASSERT_EQ(canvas.R(x, y), 40 * sx) << x << "," << y;
        ASSERT_EQ(canvas.G(x, y), 60 * sy) << x << "," << y;
        ASSERT_EQ(canvas.B(x, y), 200);
        ASSERT_EQ(canvas.A(x, y), 255);
      }
    }
  }
}

TEST(GDIPlusTexture, TexturedPenAndTranslucentTexels) {
  testutil::TempDir dir;
  const std::string tex = MakeTexture(dir, "t.png");
  Canvas canvas(30, 30);
  DrawRoundRect(
      canvas.dc,
      {.Left = 5, .Top = 5, .Right = 25, .Bottom = 25, .PenWidth = 3, .PenType = PenTexture, .penTexturePath = tex});
  // The pen covers 4 to 6 across the left edge; inside it shows the texture.
  for (int y = 6; y < 24; ++y) {
    EXPECT_EQ(canvas.R(5, y), 40 * (5 % 4));
    EXPECT_EQ(canvas.G(5, y), 60 * (y % 3));
    EXPECT_EQ(canvas.A(5, y), 255);
  }
  EXPECT_EQ(canvas.A(15, 15), 0);  // no fill

  const std::string half = MakeTexture(dir, "half.png", 128);
  Canvas over(10, 10);
  over.Fill(0, 0, 0, 255);
  DrawRoundRect(over.dc,
                {.Left = -5, .Top = -5, .Right = 20, .Bottom = 20, .FillType = FillTexture, .fillTexturePath = half});
  EXPECT_NEAR(over.B(4, 4), 100, 1);  // half of 200 over black
  EXPECT_EQ(over.A(4, 4), 255);
}

TEST(GDIPlusTexture, TexturesThatCannotBeUsed) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("junk.png"), std::vector<uint8_t>(100, 0x42)));
  for (const std::string& path : {dir.File("junk.png"), dir.path(), dir.File("missing.png"), std::string()}) {
    Canvas canvas(40, 40);
    DrawRoundRect(canvas.dc, {.Left = 5,
                              .Top = 5,
                              .Right = 35,
                              .Bottom = 35,
                              .Radius = 4,
                              .FillType = FillTexture,
                              .PenWidth = 2,
                              .PenType = PenTexture,
                              .fillTexturePath = path,
                              .penTexturePath = path});
    EXPECT_EQ(canvas.CountAlphaAbove(0), 0) << path;
    DrawToothedBadge(canvas.dc, {.CenterX = 20,
                                 .CenterY = 20,
                                 .Radius = 12,
                                 .ToothLength = 4,
                                 .ToothCount = 12,
                                 .FillType = FillTexture,
                                 .PenWidth = 1,
                                 .PenType = PenSolid,
                                 .PenColor = kBlack,
                                 .fillTexturePath = path});
    EXPECT_EQ(canvas.A(20, 20), 0) << path;  // no fill, but the outline
    EXPECT_GT(canvas.CountAlphaAbove(128), 20);
  }
}

// A texture from a bitmap in memory is the texture of the 24-bit BMP file of
// its pixels: every rotate-flip code, round and bevelled corners (whose
// anti-aliased edges blend the texture), a bitmap stored either way up, and
// a fourth byte that is not 255 (the file has none).
TEST(GDIPlusTexture, ABitmapInMemoryFillsAsTheBmpFileOfItsPixels) {
  testutil::TempDir dir;
  for (const bool bottomUp : {false, true}) {
    const int w = 13, h = 9;
    gdi::HBITMAP bitmap = gdi::CreateDIBSection(w, bottomUp ? h : -h, 32);
    ASSERT_NE(bitmap, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = bitmap->RowTop(y) + x * 4;
        p[0] = static_cast<uint8_t>(x * 19 + y);
        p[1] = static_cast<uint8_t>(y * 27);
        p[2] = static_cast<uint8_t>(255 - x * 11);
        p[3] = static_cast<uint8_t>(x * 20);  // not the picture's alpha
      }
    }
    // The file a 24-bit BMP writer makes of the same pixels.
    const uint32_t row = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> bmp(54 + row * h, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
      for (int b = 0; b < 4; ++b) bmp[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1, bmp[28] = 24;
    put32(34, row * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) std::memcpy(bmp.data() + 54 + (h - 1 - y) * row + x * 3, bitmap->RowTop(y) + x * 4, 3);
    }
    const std::string file = dir.File(bottomUp ? "up.bmp" : "down.bmp");
    ASSERT_TRUE(testutil::WriteFile(file, bmp));
    for (int32_t code = 0; code <= 8; ++code) {
      for (const int16_t corner : {int16_t{0}, int16_t{2}}) {
        SCOPED_TRACE(std::to_string(code) + (bottomUp ? " bottom-up" : " top-down") + " corner " +
                     std::to_string(corner));
        const RoundRectArgs args{.Left = 2,
                                 .Top = 3,
                                 .Right = 33,
                                 .Bottom = 27,
                                 .Radius = 9,
                                 .FillType = FillTexture,
                                 .PenWidth = 2,
                                 .PenType = PenSolid,
                                 .PenColor = 0xFF102030,
                                 .FillRotateFlip = code,
                                 .CornerTL = corner,
                                 .CornerTR = corner,
                                 .CornerBL = corner,
                                 .CornerBR = corner};
        Canvas fromFile(36, 30), fromMemory(36, 30);
        RoundRectArgs a = args;
        a.fillTexturePath = file;
        DrawRoundRect(fromFile.dc, a);
        a.fillTexturePath.clear();
        a.fillTextureBitmap = bitmap;
        DrawRoundRect(fromMemory.dc, a);
        int differ = 0;
        for (int y = 0; y < 30; ++y) differ += std::memcmp(fromFile.Px(0, y), fromMemory.Px(0, y), 36 * 4) != 0;
        EXPECT_EQ(differ, 0) << "rows that differ";
        EXPECT_GT(fromMemory.CountAlphaAbove(254), 400);
      }
    }
    gdi::DeleteObject(bitmap);
  }
}

// ---- fills that cover their edge pixels --------------------------------------

// With FillCoversEdgePixels the fill covers the pixels the outline runs
// through: the outline half a pixel further out, a round corner about its
// own centre.
struct CoverCase {
  const char* name;
  int16_t l, t, r, b, radius;
  int16_t corner;       // the style of all four corners
  const char* svgPath;  // the outline the fill covers, in the primitives' coordinates
};

const CoverCase kCovers[] = {
    {"plain rectangle", 10, 8, 90, 60, 0, 0, "M9.5 7.5 H90.5 V60.5 H9.5 Z"},
    {"odd rectangle", 3, 4, 46, 33, 0, 0, "M2.5 3.5 H46.5 V33.5 H2.5 Z"},
    {"square corners", 10, 8, 90, 60, 12, 1, "M9.5 7.5 H90.5 V60.5 H9.5 Z"},
    {"four round corners", 10, 8, 90, 60, 15, 0,
     "M25 7.5 H75 A15.5 15.5 0 0 1 90.5 23 V45 A15.5 15.5 0 0 1 75 60.5 H25 A15.5 15.5 0 0 1 9.5 45 V23 "
     "A15.5 15.5 0 0 1 25 7.5 Z"},
    {"four bevels", 10, 8, 90, 60, 10, 2, "M80 7.5 L90.5 18 V50 L80 60.5 H20 L9.5 50 V18 L20 7.5 Z"},
};

RoundRectArgs Covering(const CoverCase& c) {
  return {.Left = c.l,
          .Top = c.t,
          .Right = c.r,
          .Bottom = c.b,
          .Radius = c.radius,
          .FillType = FillSolid,
          .Color1 = kBlack,
          .CornerTL = c.corner,
          .CornerTR = c.corner,
          .CornerBL = c.corner,
          .CornerBR = c.corner,
          .FillCoversEdgePixels = true};
}

TEST(GDIPlusCoveredEdges, StraightSidesCoverWholePixelsAndCornersStaySmooth) {
  for (const CoverCase& c : kCovers) {
    SCOPED_TRACE(c.name);
    Canvas canvas(100, 70);
    DrawRoundRect(canvas.dc, Covering(c));
    // Where the sides run straight (round and bevelled corners bend from
    // the pixel at the radius on), the outline's own pixels are covered
    // whole and the pixels beyond them not at all.
    const int bend = c.radius == 0 || c.corner == 1 ? 0 : c.radius + 1;
    for (int x = c.l + bend; x <= c.r - bend; ++x) {
      ASSERT_EQ(canvas.A(x, c.t), 255) << x;
      ASSERT_EQ(canvas.A(x, c.b), 255) << x;
      ASSERT_EQ(canvas.A(x, c.t - 1), 0) << x;
      ASSERT_EQ(canvas.A(x, c.b + 1), 0) << x;
    }
    for (int y = c.t + bend; y <= c.b - bend; ++y) {
      ASSERT_EQ(canvas.A(c.l, y), 255) << y;
      ASSERT_EQ(canvas.A(c.r, y), 255) << y;
      ASSERT_EQ(canvas.A(c.l - 1, y), 0) << y;
      ASSERT_EQ(canvas.A(c.r + 1, y), 0) << y;
    }
    // A rectangle is whole pixels only; a curve or bevel is smoothed: its
    // pixels pass through the alphas between.
    int between = 0;
    for (int y = 0; y < canvas.h; ++y) {
      for (int x = 0; x < canvas.w; ++x) between += canvas.A(x, y) > 0 && canvas.A(x, y) < 255;
    }
    if (bend == 0) {
      EXPECT_EQ(between, 0);
    } else {
      EXPECT_GE(between, 4 * c.radius / 2);
    }
    if (!drawtest::HaveSvgTools()) continue;
    // The whole shape, curves included, against an outside renderer.
    const std::string body = std::string("<g transform='translate(0.5 0.5)'><path d='") + c.svgPath +
                             "' fill='black' fill-rule='nonzero'/></g>";
    ExpectAlphaAsSvg(canvas, body, 100, 70);
  }
}

TEST(GDIPlusCoveredEdges, ARectangleGivenInsideOutCoversTheSamePixels) {
  Canvas upright(40, 30);
  DrawRoundRect(upright.dc, {.Left = 11, .Top = 5, .Right = 20, .Bottom = 22, .FillType = FillSolid,
                             .Color1 = kBlack, .FillCoversEdgePixels = true});
  ASSERT_EQ(upright.CountAlphaAbove(254), 10 * 18);
  ASSERT_EQ(upright.CountAlphaAbove(0), 10 * 18);
  struct Case {
    int16_t l, t, r, b;
  };
  for (const Case& c : {Case{20, 5, 11, 22}, Case{11, 22, 20, 5}, Case{20, 22, 11, 5}}) {
    SCOPED_TRACE(std::to_string(c.l) + "," + std::to_string(c.t) + " to " + std::to_string(c.r) + "," +
                 std::to_string(c.b));
    Canvas turned(40, 30);
    DrawRoundRect(turned.dc, {.Left = c.l, .Top = c.t, .Right = c.r, .Bottom = c.b, .FillType = FillSolid,
                              .Color1 = kBlack, .FillCoversEdgePixels = true});
    EXPECT_EQ(turned.Alpha(), upright.Alpha());
  }
}

TEST(GDIPlusCoveredEdges, UnderAPenTheFillKeepsToTheOutline) {
  for (const CoverCase& c : kCovers) {
    for (const int16_t width : {int16_t{1}, int16_t{4}}) {
      SCOPED_TRACE(std::string(c.name) + ", pen " + std::to_string(width));
      RoundRectArgs args = Covering(c);
      args.Color1 = 0xFF2040C0u;
      args.PenType = PenSolid;
      args.PenWidth = width;
      args.PenColor = 0xFFE0A000u;
      Canvas covering(100, 70), plain(100, 70);
      DrawRoundRect(covering.dc, args);
      args.FillCoversEdgePixels = false;
      DrawRoundRect(plain.dc, args);
      int differ = 0;
      for (int y = 0; y < 70; ++y) differ += std::memcmp(covering.Px(0, y), plain.Px(0, y), 100 * 4) != 0;
      EXPECT_EQ(differ, 0) << "rows that differ";
    }
  }
}

TEST(GDIPlusCoveredEdges, EdgePixelsShowTheTexturesAndGradientsOwnColours) {
  testutil::TempDir dir;
  const std::string tex = MakeTexture(dir, "t.png");
  // The texture's own pixels all along the four sides, whole.
  Canvas textured(30, 24);
  DrawRoundRect(textured.dc, {.Left = 3,
                              .Top = 2,
                              .Right = 26,
                              .Bottom = 20,
                              .FillType = FillTexture,
                              .fillTexturePath = tex,
                              .FillCoversEdgePixels = true});
  const auto texel = [&](int x, int y) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(textured.R(x, y), 40 * (x % 4));
    EXPECT_EQ(textured.G(x, y), 60 * (y % 3));
    EXPECT_EQ(textured.B(x, y), 200);
    EXPECT_EQ(textured.A(x, y), 255);
  };
  for (int x = 3; x <= 26; ++x) texel(x, 2), texel(x, 20);
  for (int y = 2; y <= 20; ++y) texel(3, y), texel(26, y);
  // A gradient from the first row to the last has its two colours there.
  Canvas gradient(40, 40);
  DrawRoundRect(gradient.dc, {.Left = 5,
                              .Top = 5,
                              .Right = 34,
                              .Bottom = 34,
                              .FillType = FillLinearGradient,
                              .Color1 = 0xFFFF0000u,
                              .Color2 = 0xFF0000FFu,
                              .FillCoversEdgePixels = true});
  for (int x = 5; x <= 34; ++x) {
    EXPECT_EQ(gradient.A(x, 5), 255) << x;
    EXPECT_GE(gradient.R(x, 5), 250) << x;
    EXPECT_EQ(gradient.A(x, 34), 255) << x;
    EXPECT_GE(gradient.B(x, 34), 250) << x;
  }
}

}  // namespace
