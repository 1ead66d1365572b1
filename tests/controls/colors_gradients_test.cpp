/*
 * Tests the colour helpers, the gradient fillers, container blending and the theme-support
 * functions by drawing into small Canvas pictures and reading pixels back. The linear gradient
 * keeps its rectangle as module state: SetGradientRect must come before FillGradient, and
 * GradientRect returns the last rectangle set. The worked cases fix the rounding: single-precision
 * arithmetic with halves rounded to even, and each channel clamped to 0..255.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controls/modColorHelpers.h"
#include "controls/modDrawGradient.h"
#include "controls/modXpThemeSupport.h"
#include "platform/draw/picturebox.h"
#include "platform/draw/syscolors.h"

namespace {

using gdi::RGB;

// A 32-bit top-down picture with its own device context.
struct Canvas {
  // Pixel scale mode, so the coordinates in the tests are plain pixels.
  toolkit::PictureBox box;
  Canvas(int w, int h, gdi::COLORREF fill = 0) : box(w, h) {
    box.SetScaleMode(toolkit::vbPixels);
    box.SetBackColor(fill);
  }
  gdi::HDC dc() { return box.hDC(); }
  gdi::COLORREF At(int x, int y) { return gdi::GetPixel(box.hDC(), x, y); }
  // Reads the fourth byte of a row's BGRA pixel; the fillers are expected to leave it at 255.
  uint8_t Alpha(int x, int y) { return box.Image()->RowTop(y)[4 * x + 3]; }
};

TEST(ColorHelpers, ShadeColorWorkedValues) {
  struct Case {
    gdi::COLORREF in;
    float amount;
    gdi::COLORREF out;
  } cases[] = {
      {RGB(100, 150, 200), 0.2f, RGB(151, 201, 251)},
      {RGB(100, 150, 200), 0.6f, RGB(253, 255, 255)},
      {RGB(50, 60, 70), -0.3f, RGB(0, 0, 0)},
      {RGB(200, 220, 240), 0.3f, RGB(255, 255, 255)},
      // amount x 255 is formed in single precision: 0.1 gives exactly 25.5,
      // and 181 + 25.5 rounds to the even 206.
      {RGB(181, 181, 181), 0.1f, RGB(206, 206, 206)},
      {RGB(180, 10, 0), 0.1f, RGB(206, 36, 26)},
      {RGB(10, 20, 30), 0.0f, RGB(10, 20, 30)},
      {RGB(255, 128, 3), -0.01f, RGB(252, 125, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controls::ShadeColor(c.in, c.amount), c.out) << std::hex << c.in << " by " << c.amount;
  }
}

TEST(ColorHelpers, BlendColorsRoundsAndClampsEachChannel) {
  // Each channel is a + (b - a) * f, rounded to even: 127.5 gives 128, 93.5 gives 94, 98.5 gives
  // 98.
  EXPECT_EQ(controls::BlendColors(0, RGB(255, 255, 255), 0.5f), RGB(128, 128, 128));
  EXPECT_EQ(controls::BlendColors(RGB(180, 187, 197), 0, 0.5f), RGB(90, 94, 98));
  EXPECT_EQ(controls::BlendColors(RGB(1, 2, 3), RGB(9, 8, 7), 0.0f), RGB(1, 2, 3));
  EXPECT_EQ(controls::BlendColors(RGB(1, 2, 3), RGB(9, 8, 7), 1.0f), RGB(9, 8, 7));
  // Factors outside 0..1 would push channels past the ends; each channel
  // stays within 0..255 instead of spilling into its neighbour.
  EXPECT_EQ(controls::BlendColors(RGB(100, 200, 0), RGB(200, 250, 10), 2.0f), RGB(255, 255, 20));
  EXPECT_EQ(controls::BlendColors(RGB(100, 200, 0), RGB(200, 250, 10), -1.0f), RGB(0, 150, 0));
}

TEST(ColorHelpers, SplitAndPack) {
  // Red sits in the low byte and blue in the third.
  const controls::RGBColor c = controls::SplitColor(0x00123456);
  EXPECT_EQ(c.Red, 0x56);
  EXPECT_EQ(c.Green, 0x34);
  EXPECT_EQ(c.Blue, 0x12);
  EXPECT_EQ(controls::PackColor(0x56, 0x34, 0x12), 0x123456);
  // The pack does not mask: a channel past 255 spills into the next one.
  EXPECT_EQ(controls::PackColor(256, 0, 0), 256);
}

TEST(Gradient, FourCornerExampleRows) {
  Canvas c(6, 3, RGB(7, 7, 7));
  // Four wide, two high, red on the right corners. Column i gets 255 * i / 4 rounded (0, 64, 128,
  // 191), so the last column stops short of full red, and both rows match because top and bottom
  // agree.
  modDrawGradient::FillGradient4(c.dc(), 1, 0, 4, 2, 0, RGB(255, 0, 0), 0, RGB(255, 0, 0));
  const int reds[4] = {0, 64, 128, 191};
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.At(1 + i, y), RGB(reds[i], 0, 0)) << i << "," << y;
    EXPECT_EQ(c.At(0, y), RGB(7, 7, 7));
    EXPECT_EQ(c.At(5, y), RGB(7, 7, 7));
  }
  EXPECT_EQ(c.At(1, 2), RGB(7, 7, 7));
}

TEST(Gradient, FourCornerEdgeCases) {
  Canvas c(8, 4, RGB(9, 9, 9));
  // A zero or negative width or height draws nothing.
  modDrawGradient::FillGradient4(c.dc(), 0, 0, 8, 0, 0xFF, 0xFF, 0xFF, 0xFF);  // height 0
  modDrawGradient::FillGradient4(c.dc(), 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF);  // width 0
  modDrawGradient::FillGradient4(c.dc(), 0, 0, -3, 4, 0xFF, 0xFF, 0xFF, 0xFF);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(c.At(x, y), RGB(9, 9, 9));
  // Height 1: one row from the top-left toward (short of) the top-right.
  modDrawGradient::FillGradient4(c.dc(), 0, 1, 8, 1, RGB(0, 0, 0), RGB(0, 80, 0), RGB(0, 0, 255), RGB(0, 0, 255));
  EXPECT_EQ(c.At(0, 1), RGB(0, 0, 0));
  // In a one-row fill the last pixel sits 7/8 of the way to the top-right colour: 80 * 7 / 8 = 70.
  EXPECT_EQ(c.At(7, 1), RGB(0, 70, 0));
  EXPECT_EQ(c.At(0, 2), RGB(9, 9, 9));
  // Four equal corners: a flat block, clipped at the picture's edge.
  modDrawGradient::FillGradient4(c.dc(), 5, 2, 10, 10, RGB(1, 2, 3), RGB(1, 2, 3), RGB(1, 2, 3), RGB(1, 2, 3));
  for (int y = 2; y < 4; ++y)
    for (int x = 5; x < 8; ++x) EXPECT_EQ(c.At(x, y), RGB(1, 2, 3));
  EXPECT_EQ(c.Alpha(6, 3), 255);
}

TEST(Gradient, ColorRampStepsAndOverflow) {
  // Four steps give five entries from start to end: red 255 * k / 4 and green 10 * 2 / 4 = 5.
  const auto ramp = modDrawGradient::ColorRamp(4, {0, 0, 0}, {255, 10, 1});
  ASSERT_EQ(ramp.size(), 5u);
  EXPECT_EQ(ramp[0][0], 0);
  EXPECT_EQ(ramp[1][0], 64);
  EXPECT_EQ(ramp[2][0], 128);
  EXPECT_EQ(ramp[3][0], 191);
  EXPECT_EQ(ramp[4][0], 255);
  EXPECT_EQ(ramp[2][1], 5);
  EXPECT_EQ(ramp[2][2], 0);  // 0.5 rounds to the even 0
  // A zero divisor gives 0 instead of a division by zero.
  EXPECT_EQ(modDrawGradient::SafeDivision(5, 0), 0.0f);
  EXPECT_EQ(modDrawGradient::SafeDivision(0, 5), 0.0f);
  EXPECT_EQ(modDrawGradient::ColorRamp(0, {1, 2, 3}, {9, 9, 9}).size(), 1u);
}

TEST(Gradient, LinearFillRowsAndRectangle) {
  Canvas c(5, 6, RGB(9, 9, 9));
  // Right and bottom are excluded, so the fill covers x 1..3 and rows 1..4.
  modDrawGradient::SetGradientRect(1, 1, 4, 5);
  modDrawGradient::FillGradient(c.dc(), 1, RGB(0, 255, 16), RGB(255, 0, 16));
  // Rows of the 4-row rectangle: start exactly on the first, stopping a
  // step short of the end colour on the last; right and bottom edges out.
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 16));
  EXPECT_EQ(c.At(3, 2), RGB(63, 191, 16));
  EXPECT_EQ(c.At(2, 3), RGB(127, 127, 16));
  EXPECT_EQ(c.At(1, 4), RGB(191, 63, 16));
  EXPECT_EQ(c.At(4, 2), RGB(9, 9, 9));
  EXPECT_EQ(c.At(2, 5), RGB(9, 9, 9));
  EXPECT_EQ(c.At(0, 2), RGB(9, 9, 9));
  EXPECT_EQ(c.Alpha(2, 2), 255);
  // Horizontal direction: columns step instead.
  modDrawGradient::SetGradientRect(0, 0, 4, 1);
  // Direction 0 steps across the columns: 200 * 2 / 4 = 100 at x 2, and 150 at x 3.
  modDrawGradient::FillGradient(c.dc(), 0, RGB(0, 0, 0), RGB(0, 0, 200));
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(2, 0), RGB(0, 0, 100));
  EXPECT_EQ(c.At(3, 0), RGB(0, 0, 150));
  // Empty or inverted rectangles draw nothing; equal colours fill flat.
  Canvas d(4, 4, RGB(9, 9, 9));
  // An inverted width and an empty height both leave the canvas untouched.
  modDrawGradient::SetGradientRect(3, 0, 1, 4);
  modDrawGradient::FillGradient(d.dc(), 1, 0, 0);
  modDrawGradient::SetGradientRect(0, 2, 4, 2);
  modDrawGradient::FillGradient(d.dc(), 1, 0, 0);
  EXPECT_EQ(d.At(2, 2), RGB(9, 9, 9));
  modDrawGradient::SetGradientRect(-5, -5, 50, 50);
  modDrawGradient::FillGradient(d.dc(), 1, RGB(4, 5, 6), RGB(4, 5, 6));
  EXPECT_EQ(d.At(0, 0), RGB(4, 5, 6));
  EXPECT_EQ(d.At(3, 3), RGB(4, 5, 6));
  // GradientRect keeps the rectangle as set, not clipped to the canvas.
  EXPECT_EQ(modDrawGradient::GradientRect().right, 50);
}

TEST(Gradient, LineGradientFromTheBottomUp) {
  Canvas c(4, 6, RGB(9, 9, 9));
  // n = 4: the first line lies on the bottom coordinate (row 4).
  modDrawGradient::FillLineGradient(c.dc(), 0, 0, 3, 4, RGB(0, 0, 0), RGB(100, 0, 0));
  EXPECT_EQ(c.At(0, 4), RGB(100, 0, 0));
  EXPECT_EQ(c.At(1, 3), RGB(75, 0, 0));
  EXPECT_EQ(c.At(2, 2), RGB(50, 0, 0));
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(3, 2), RGB(9, 9, 9));  // the line's end point is excluded
  EXPECT_EQ(c.At(0, 5), RGB(9, 9, 9));
  // Zero steps: one line in the bottom colour. Inverted: nothing.
  modDrawGradient::FillLineGradient(c.dc(), 0, 5, 4, 5, RGB(1, 1, 1), RGB(2, 2, 2));
  EXPECT_EQ(c.At(3, 5), RGB(2, 2, 2));
  modDrawGradient::FillLineGradient(c.dc(), 0, 3, 4, 1, RGB(1, 1, 1), RGB(2, 2, 2));
  EXPECT_EQ(c.At(3, 2), RGB(9, 9, 9));
}

TEST(ContainerBlend, AlphaEndsAndFormula) {
  toolkit::PictureBox container(40, 30);
  container.SetScaleMode(toolkit::vbPixels);
  container.SetAutoRedraw(false);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) container.PSet(x, y, RGB(x * 6, y * 8, 200 - x));
  for (int alpha : {0, 255, 1, 35, 128, 254}) {
    Canvas face(10, 6, RGB(250, 20, 90));
    // The face is read from (5, 7) of the container and blended with the given alpha.
    controls::BlendContainerBackground(face.box, &container, 5, 7, static_cast<uint8_t>(alpha));
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 10; ++x) {
        const gdi::COLORREF got = face.At(x, y);
        const gdi::COLORREF under = static_cast<gdi::COLORREF>(container.Point(5 + x, 7 + y));
        if (alpha == 0) {
          ASSERT_EQ(got, RGB(250, 20, 90));
        } else if (alpha == 255) {
          ASSERT_EQ(got, under);
        } else {
          const double f[3] = {250, 20, 90};
          const double u[3] = {double(gdi::GetRValue(under)), double(gdi::GetGValue(under)),
                               double(gdi::GetBValue(under))};
          const int g[3] = {gdi::GetRValue(got), gdi::GetGValue(got), gdi::GetBValue(got)};
          for (int k = 0; k < 3; ++k) {
            // face * (255 - a) / 255 + under * a / 255 per channel, within 1 of the exact value;
            // alpha 0 and 255 must be exact.
            const double want = f[k] * (255 - alpha) / 255.0 + u[k] * alpha / 255.0;
            ASSERT_LE(std::fabs(g[k] - want), 1.0) << alpha << " at " << x << "," << y;
          }
        }
      }
    }
    // The container's settings are as they were.
    EXPECT_EQ(container.ScaleMode(), toolkit::vbPixels);
    EXPECT_FALSE(container.AutoRedraw());
  }
}

TEST(ContainerBlend, NoContainerOrOutsideLeavesTheFace) {
  Canvas face(4, 4, RGB(1, 2, 3));
  controls::BlendContainerBackground(face.box, nullptr, 0, 0, 255);
  EXPECT_EQ(face.At(2, 2), RGB(1, 2, 3));
  toolkit::PictureBox container(10, 10);
  container.SetBackColor(RGB(200, 0, 0));
  container.SetAutoRedraw(true);
  // A face reaching past the container's edge is left as it was, and the container keeps its twips
  // scale mode and AutoRedraw.
  controls::BlendContainerBackground(face.box, &container, 8, 8, 255);  // reaches past the container
  EXPECT_EQ(face.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(container.ScaleMode(), toolkit::vbTwips);
  EXPECT_TRUE(container.AutoRedraw());
}

TEST(ThemeSupport, NoVisualStylesOnThisPlatform) {
  EXPECT_FALSE(modXpThemeSupport::IsComCtl6Loaded());
  EXPECT_FALSE(modXpThemeSupport::IsVisualStyleActive());
  // A second call changes nothing: init stays done and no class registrations are made.
  modXpThemeSupport::InitCommonControlsXp();
  modXpThemeSupport::InitCommonControlsXp();
  EXPECT_TRUE(modXpThemeSupport::InitDone());
  EXPECT_EQ(modXpThemeSupport::ExtendedClassRegistrations(), 0);
  std::vector<std::string> hooked;
  // Without visual styles, nothing is hooked and the call returns false.
  EXPECT_FALSE(modXpThemeSupport::FixThemeSupport(
      {{modXpThemeSupport::ControlInfo::Frame, 0, "Frame1"}, {modXpThemeSupport::ControlInfo::CommandButton, 1, "C"}},
      &hooked));
  EXPECT_TRUE(hooked.empty());
}

TEST(ThemeSupport, Helpers) {
  // 2540 HIMETRIC units are one inch, 96 pixels; 847 gives 32.01, truncated to 32.
  EXPECT_EQ(modXpThemeSupport::HimetricToPixels(2540), 96);
  EXPECT_EQ(modXpThemeSupport::HimetricToPixels(847), 32);  // 32.01...
  // Values with the high bit set are read as system colours; others pass through unchanged.
  EXPECT_EQ(modXpThemeSupport::TranslateColor(0x8000000F), syscolors::GetSysColor(syscolors::COLOR_BTNFACE));
  EXPECT_EQ(modXpThemeSupport::TranslateColor(0x123456), 0x123456u);
  Canvas c(6, 6, 0);
  // The rectangle covers x 1..3 and y 2..3 only: (4, 3) and (1, 4) stay black.
  modXpThemeSupport::pvDrawRect(c.dc(), 1, 2, 3, 2, 0x80000005);
  EXPECT_EQ(c.At(1, 2), RGB(255, 255, 255));
  EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));
  EXPECT_EQ(c.At(4, 3), 0u);
  EXPECT_EQ(c.At(1, 4), 0u);
}

}  // namespace
