// The rotated render: through GDI+ when usable, otherwise the own rotation
// onto a square canvas drawn by the pixel blend.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "image/c32bppDIB.h"
#include "render_fixtures.h"

namespace {

using namespace renderfx;
using Path = c32bppDIB::RenderPath;

// Surfaces that rotate with the own rotation (no GDI+) or with GDI+.
enum class Rotator { Own, GDIplus };
const char* Name(Rotator r) { return r == Rotator::Own ? "own rotation" : "GDI+ rotation"; }
void PinRotator(c32bppDIB& s, Rotator r) { Pin(s, r == Rotator::Own ? Back::Pixels : Back::GDIplus); }

// The bounding box of the pixels a render changed on a transparent host.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right/bottom inclusive
};
Box Drawn(const c32bppDIB& host) {
  Box b;
  for (int y = 0; y < host.Height(); ++y)
    for (int x = 0; x < host.Width(); ++x)
      if (At(host, x, y).a != 0) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// A 40 x 20 picture turned by 90 degrees about (100, 100) covers the 20 x 40
// area around that point, its top edge on the right and its left edge on top.
TEST(RenderRotated, QuarterTurnOfFortyByTwenty) {
  for (Rotator r : {Rotator::Own, Rotator::GDIplus}) {
    c32bppDIB s, host;
    Make(s, 40, 20, [](int x, int y) {
      if (y == 0) return Bgra(0, 0, 255, 255);    // top row red
      if (x == 0) return Bgra(0, 255, 0, 255);    // left column green
      return Grey(128);
    });
    PinRotator(s, r);
    s.SetHighQualityInterpolation(false);
    ASSERT_TRUE(host.InitializeDIB(200, 200));
    ASSERT_TRUE(
        s.Render(nullptr, {.destX = 100, .destY = 100, .destHostDIB = &host, .Angle = 90, .CenterOnDestXY = true}))
        << Name(r);
    EXPECT_EQ(s.LastRenderPath(), Path::Rotated);
    const Box b = Drawn(host);
    EXPECT_EQ(b.left, 90) << Name(r);
    EXPECT_EQ(b.right, 109) << Name(r);
    EXPECT_EQ(b.top, 80) << Name(r);
    EXPECT_EQ(b.bottom, 119) << Name(r);
    for (int y = 81; y <= 119; ++y) EXPECT_EQ(At(host, 109, y), Bgra(0, 0, 255, 255)) << Name(r) << " right edge " << y;
    for (int x = 90; x <= 108; ++x) EXPECT_EQ(At(host, x, 80), Bgra(0, 255, 0, 255)) << Name(r) << " top edge " << x;
    EXPECT_EQ(At(host, 100, 100), Grey(128)) << Name(r);
  }
}

// The own rotation turns by the angle rounded to whole degrees (halves to
// even); GDI+ turns by the angle as given.
TEST(RenderRotated, AngleRoundingOfTheOwnRotation) {
  auto render = [](Rotator r, float angle) {
    auto host = std::make_unique<c32bppDIB>();
    c32bppDIB s;
    Make(s, 30, 20, [](int x, int y) { return Bgra(uint8_t(x * 8), uint8_t(y * 12), 90, 255); });
    PinRotator(s, r);
    s.SetHighQualityInterpolation(false);
    EXPECT_TRUE(host->InitializeDIB(60, 60));
    EXPECT_TRUE(s.Render(
        nullptr, {.destX = 30, .destY = 30, .destHostDIB = host.get(), .Angle = angle, .CenterOnDestXY = true}));
    return host;
  };
  auto same = [](const c32bppDIB& a, const c32bppDIB& b) {
    return std::memcmp(a.BitsPointer(), b.BitsPointer(), static_cast<size_t>(a.scanWidth()) * a.Height()) == 0;
  };
  struct Case {
    float a, b;
    bool ownSame, gdiplusSame;
  };
  const Case cases[] = {
      {45.5f, 46, true, false}, {44.5f, 44, true, false}, {45.5f, 45, false, false}, {-45.5f, -46, true, false},
      {405, 45, true, true},    {-315, 45, true, true},   {30.4f, 30, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same(*render(Rotator::Own, c.a), *render(Rotator::Own, c.b)), c.ownSame) << c.a << " vs " << c.b;
    EXPECT_EQ(same(*render(Rotator::GDIplus, c.a), *render(Rotator::GDIplus, c.b)), c.gdiplusSame)
        << c.a << " vs " << c.b;
  }
}

// Without GDI+, a 30 x 40 destination gets a 50 x 50 canvas centred on the
// destination's centre; canvas pixels outside the picture stay transparent,
// so an angle that rounds to 0 draws exactly like an unrotated render.
TEST(RenderRotated, OwnCanvasIsCentredAndTransparentOutside) {
  c32bppDIB s, rotated, plain;
  Make(s, 30, 40, [](int x, int y) { return Bgra(uint8_t(x * 8), uint8_t(y * 6), 77, 255); });
  Pin(s, Back::Pixels);
  s.SetHighQualityInterpolation(false);
  Make(rotated, 70, 70, [](int, int) { return Bgra(1, 2, 3, 4); });
  Make(plain, 70, 70, [](int, int) { return Bgra(1, 2, 3, 4); });
  ASSERT_TRUE(s.Render(nullptr, {.destX = 12, .destY = 8, .destHostDIB = &rotated, .Angle = 0.4f}));
  EXPECT_EQ(s.LastRenderPath(), Path::Rotated);
  ASSERT_TRUE(s.Render(nullptr, {.destX = 12, .destY = 8, .destHostDIB = &plain}));
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_EQ(At(rotated, x, y), At(plain, x, y)) << x << "," << y;
  // The canvas reaches left of and above the destination and is cut there.
  c32bppDIB corner;
  ASSERT_TRUE(corner.InitializeDIB(40, 50));
  ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &corner, .Angle = 0.4f}));
  EXPECT_EQ(At(corner, 0, 0), At(s, 0, 0));
  EXPECT_EQ(At(corner, 29, 39), At(s, 29, 39));
  EXPECT_EQ(At(corner, 30, 0), Px{});
}

// A half turn is the picture mirrored both ways, on both rotators and also
// with a cut source rectangle and mirroring sizes.
TEST(RenderRotated, HalfTurnMatchesDoubleMirror) {
  struct Case {
    const char* what;
    int destW, destH, srcX, srcY, srcW, srcH;
    float angle;
    int mirrorW, mirrorH;  // the equivalent unrotated destination size
    int mirrorSrcX, mirrorSrcY;  // its source origin, in mirrored coordinates
  };
  const Case cases[] = {
      {"half turn", 8, 6, 0, 0, 0, 0, 180, -8, -6, 0, 0},
      {"half turn of a cut", 4, 2, 2, 1, 4, 2, 180, -4, -2, 8 - 2 - 4, 6 - 1 - 2},
      {"half turn of a left-right mirror", -8, 6, 0, 0, 0, 0, 180, 8, -6, 0, 0},
      {"half turn backwards of an upside-down", 8, -6, 0, 0, 0, 0, -180, -8, 6, 0, 0},
  };
  for (Rotator r : {Rotator::Own, Rotator::GDIplus}) {
    for (const Case& c : cases) {
      c32bppDIB s, turned, mirrored;
      Make(s, 8, 6, [](int x, int y) { return Bgra(uint8_t(x * 30), uint8_t(y * 40), 200, 255); });
      PinRotator(s, r);
      s.SetHighQualityInterpolation(false);
      ASSERT_TRUE(turned.InitializeDIB(20, 20));
      ASSERT_TRUE(mirrored.InitializeDIB(20, 20));
      ASSERT_TRUE(s.Render(nullptr, {.destX = 4,
                                     .destY = 4,
                                     .destWidth = c.destW,
                                     .destHeight = c.destH,
                                     .SrcX = c.srcX,
                                     .SrcY = c.srcY,
                                     .srcWidth = c.srcW,
                                     .srcHeight = c.srcH,
                                     .destHostDIB = &turned,
                                     .Angle = c.angle}))
          << Name(r) << " " << c.what;
      Pin(s, Back::Pixels);
      ASSERT_TRUE(s.Render(nullptr, {.destX = 4,
                                     .destY = 4,
                                     .destWidth = c.mirrorW,
                                     .destHeight = c.mirrorH,
                                     .SrcX = c.mirrorSrcX,
                                     .SrcY = c.mirrorSrcY,
                                     .srcWidth = c.srcW,
                                     .srcHeight = c.srcH,
                                     .destHostDIB = &mirrored}));
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(At(turned, x, y), At(mirrored, x, y)) << Name(r) << " " << c.what << " at " << x << "," << y;
    }
  }
}

// Both rotators turn about (destX + destWidth \ 2, destY + destHeight \ 2), so
// with nearest sampling their quarter and half turns agree pixel for pixel,
// for odd sizes too.
TEST(RenderRotated, RotatorsAgreeOnQuarterTurns) {
  struct Case {
    int w, h, destW, destH;
  };
  for (const Case& c : {Case{8, 6, 8, 6}, Case{7, 5, 7, 5}, Case{5, 8, 10, 16}, Case{6, 4, -6, 4}, Case{5, 3, 5, -3}}) {
    for (float angle : {90.0f, 180.0f, 270.0f, -90.0f}) {
      c32bppDIB own, gdiplus, a, b;
      auto f = [](int x, int y) { return Bgra(uint8_t(x * 25), uint8_t(y * 25), 99, 255); };
      Make(own, c.w, c.h, f);
      Make(gdiplus, c.w, c.h, f);
      PinRotator(own, Rotator::Own);
      PinRotator(gdiplus, Rotator::GDIplus);
      own.SetHighQualityInterpolation(false);
      gdiplus.SetHighQualityInterpolation(false);
      ASSERT_TRUE(a.InitializeDIB(40, 40));
      ASSERT_TRUE(b.InitializeDIB(40, 40));
      ASSERT_TRUE(own.Render(nullptr, {.destX = 20,
                                       .destY = 20,
                                       .destWidth = c.destW,
                                       .destHeight = c.destH,
                                       .destHostDIB = &a,
                                       .Angle = angle,
                                       .CenterOnDestXY = true}));
      ASSERT_TRUE(gdiplus.Render(nullptr, {.destX = 20,
                                           .destY = 20,
                                           .destWidth = c.destW,
                                           .destHeight = c.destH,
                                           .destHostDIB = &b,
                                           .Angle = angle,
                                           .CenterOnDestXY = true}));
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
          ASSERT_EQ(At(a, x, y), At(b, x, y)) << c.w << "x" << c.h << " to " << c.destW << "x" << c.destH << " by "
                                              << angle << " at " << x << "," << y;
    }
  }
}

// Grey, light and opacity travel through the own rotation.
TEST(RenderRotated, OwnRotationAppliesGreyLightAndOpacity) {
  struct Case {
    const char* what;
    Px src;
    int opacity, grey;
    float light;
    Px expected;  // over opaque 200
  };
  const Case cases[] = {
      {"light", Grey(100), 100, -1, 50, Grey(227)},
      {"grey", Bgra(50, 100, 200, 255), 100, 0, 0, Grey(124)},
      {"opacity 50", Grey(0), 50, -1, 0, Grey(100)},  // (200 x 128) \ 255
      {"light on a mirror", Grey(100), 100, -1, 50, Grey(227)},
  };
  for (const Case& c : cases) {
    c32bppDIB s, host;
    Make(s, 6, 6, std::vector<Px>(36, c.src));
    Pin(s, Back::Pixels);
    Make(host, 20, 20, std::vector<Px>(400, Grey(200)));
    const int w = std::string(c.what) == "light on a mirror" ? -6 : 6;
    ASSERT_TRUE(s.Render(nullptr, {.destX = 10,
                                   .destY = 10,
                                   .destWidth = w,
                                   .destHeight = 6,
                                   .Opacity = c.opacity,
                                   .destHostDIB = &host,
                                   .grayScale = c.grey,
                                   .LightAdjustment = c.light,
                                   .Angle = 30,
                                   .CenterOnDestXY = true}))
        << c.what;
    EXPECT_EQ(At(host, 10, 10), c.expected) << c.what;
    EXPECT_EQ(At(host, 0, 0), Grey(200)) << c.what;
  }
}

// Smooth sampling inside a uniform picture keeps its colour exactly.
TEST(RenderRotated, SmoothRotationKeepsUniformColour) {
  c32bppDIB s, host;
  Make(s, 9, 7, std::vector<Px>(63, Bgra(40, 80, 160, 255)));
  Pin(s, Back::Pixels);
  s.SetHighQualityInterpolation(true);
  ASSERT_TRUE(host.InitializeDIB(40, 40));
  ASSERT_TRUE(s.Render(nullptr, {.destX = 20,
                                 .destY = 20,
                                 .destWidth = 18,
                                 .destHeight = 14,
                                 .destHostDIB = &host,
                                 .Angle = 33,
                                 .CenterOnDestXY = true}));
  EXPECT_EQ(At(host, 20, 20), Bgra(40, 80, 160, 255));
  int opaque = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const Px p = At(host, x, y);
      if (p.a == 0) continue;
      ASSERT_EQ(p, Bgra(40, 80, 160, 255)) << x << "," << y;
      ++opaque;
    }
  // About the area of the 18 x 14 destination.
  EXPECT_NEAR(opaque, 18 * 14, 18);
}

// When GDI+ cannot start, the rotated render falls back to the own rotation.
TEST(RenderRotated, FallsBackWhenGDIplusFails) {
  c32bppDIB s, host, reference;
  Make(s, 10, 4, [](int x, int) { return Grey(uint8_t(x * 20)); });
  Pin(s, Back::GDIplus);
  s.SetHighQualityInterpolation(false);
  ASSERT_TRUE(host.InitializeDIB(30, 30));
  ASSERT_TRUE(reference.InitializeDIB(30, 30));
  {
    ImagingOff off;
    ASSERT_TRUE(
        s.Render(nullptr, {.destX = 15, .destY = 15, .destHostDIB = &host, .Angle = 90, .CenterOnDestXY = true}));
  }
  Pin(s, Back::Pixels);
  ASSERT_TRUE(
      s.Render(nullptr, {.destX = 15, .destY = 15, .destHostDIB = &reference, .Angle = 90, .CenterOnDestXY = true}));
  EXPECT_EQ(std::memcmp(host.BitsPointer(), reference.BitsPointer(), 30 * 30 * 4), 0);
  EXPECT_EQ(Drawn(host).right - Drawn(host).left, 3);
}

// Onto a device context, the own rotation keeps the device's alpha bytes.
TEST(RenderRotated, OwnRotationOntoADevice) {
  c32bppDIB s, target;
  Make(s, 4, 4, std::vector<Px>(16, Grey(50)));
  Pin(s, Back::Pixels);
  Make(target, 12, 12, std::vector<Px>(144, Bgra(9, 9, 9, 99)));
  gdi::HDC dc = target.LoadDIBinDC(true);
  ASSERT_TRUE(s.Render(dc, {.destX = 6, .destY = 6, .Angle = 90, .CenterOnDestXY = true}));
  target.LoadDIBinDC(false);
  EXPECT_EQ(At(target, 6, 6), Bgra(50, 50, 50, 99));
  EXPECT_EQ(At(target, 0, 0), Bgra(9, 9, 9, 99));
}

}  // namespace
