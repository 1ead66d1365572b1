// The GDI+ back end of Render (the bridge's RenderDIB): orientation and the
// rotate-flip state of a kept bridge, the colour matrix, sampling at the edges
// of the source rectangle, and its refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "platform/draw/gdiplus_session.h"
#include "render_fixtures.h"

namespace {

using namespace renderfx;
using Path = c32bppDIB::RenderPath;

// One source pixel drawn at 1:1 onto a transparent host through the colour
// matrix: un-premultiply (truncating), apply, round, premultiply (truncating).
TEST(RenderGdiplus, ColourMatrixValues) {
  struct Case {
    const char* what;
    Px src;
    int opacity, grey;
    float light;
    Px expected;
  };
  const Case cases[] = {
      {"opacity 50 halves alpha (127.5 to even 128)", Bgra(50, 100, 200, 255), 50, -1, 0, Bgra(25, 50, 100, 128)},
      {"opacity 1", Bgra(50, 100, 200, 255), 1, -1, 0, Bgra(0, 1, 2, 3)},
      {"light 20 adds 51", Grey(100), 100, -1, 20, Grey(151)},
      {"light limited at 255", Grey(240), 100, -1, 20, Grey(255)},
      {"light -100 clears colour", Bgra(30, 60, 90, 255), 100, -1, -100, Bgra(0, 0, 0, 255)},
      // 64 x 255 \ 128 = 127; + 51 = 178; 178 x 128 \ 255 = 89.
      {"light on half transparent", Bgra(64, 64, 64, 128), 100, -1, 20, Bgra(89, 89, 89, 128)},
      {"grey formula 0", Bgra(50, 100, 200, 255), 100, 0, 0, Grey(124)},
      {"grey formula 2", Bgra(50, 100, 200, 255), 100, 2, 0, Grey(117)},  // 66.6 + 33.4 + 16.65
      {"grey with light and opacity", Bgra(50, 100, 200, 255), 50, 0, 20, Bgra(87, 87, 87, 128)},
      {"transparent stays transparent", Bgra(0, 0, 0, 0), 50, 0, 20, Bgra(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    c32bppDIB s, host;
    Make(s, 1, 1, {c.src});
    Pin(s, Back::GDIplus);
    ASSERT_TRUE(host.InitializeDIB(1, 1));
    ASSERT_TRUE(s.Render(nullptr,
                         {.Opacity = c.opacity, .destHostDIB = &host, .grayScale = c.grey, .LightAdjustment = c.light}))
        << c.what;
    EXPECT_EQ(s.LastRenderPath(), Path::GDIplus);
    EXPECT_EQ(At(host, 0, 0), c.expected) << c.what;
  }
}

// A picture drawn 1:1 at any position is copied exactly.
TEST(RenderGdiplus, UnscaledCopyIsExact) {
  c32bppDIB s, host;
  Make(s, 5, 4, [](int x, int y) { return Bgra(uint8_t(x * 9 + y), uint8_t(40 * y), uint8_t(7 * x), uint8_t(200 + x)); });
  Pin(s, Back::GDIplus);
  Make(host, 12, 12, std::vector<Px>(144, Px{}));
  ASSERT_TRUE(s.Render(nullptr, {.destX = 3,
                                 .destY = 5,
                                 .destWidth = 3,
                                 .destHeight = 2,
                                 .SrcX = 1,
                                 .SrcY = 1,
                                 .srcWidth = 3,
                                 .srcHeight = 2,
                                 .destHostDIB = &host}));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 6 && y >= 5 && y < 7;
      EXPECT_EQ(At(host, x, y), inside ? At(s, x - 2, y - 4) : Px{}) << x << "," << y;
    }
}

// A kept bridge follows every change of orientation: its rotate-flip state
// moves to the wanted code and every render shows the right picture.
TEST(RenderGdiplus, KeptBridgeFollowsOrientation) {
  struct Step {
    int destW, destH;
    int32_t code;
  };
  const Step steps[] = {{4, 3, RotateFlip::FlipY}, {-4, 3, RotateFlip::HalfTurn}, {4, -3, RotateFlip::None},
                        {-4, -3, RotateFlip::FlipX}, {4, 3, RotateFlip::FlipY},    {4, -3, RotateFlip::None},
                        {-4, 3, RotateFlip::HalfTurn}, {-4, -3, RotateFlip::FlipX}, {-4, 3, RotateFlip::HalfTurn},
                        {4, 3, RotateFlip::FlipY}};
  c32bppDIB s, reference;
  auto f = [](int x, int y) { return Bgra(uint8_t(x * 50), uint8_t(y * 70), 5, 255); };
  Make(s, 4, 3, f);
  Make(reference, 4, 3, f);
  Pin(reference, Back::Pixels);
  s.SetKeepGDIplusActive(true);
  s.SetHighQualityInterpolation(false);
  for (const Step& step : steps) {
    c32bppDIB host, expected;
    ASSERT_TRUE(host.InitializeDIB(4, 3));
    ASSERT_TRUE(expected.InitializeDIB(4, 3));
    ASSERT_TRUE(s.Render(nullptr, {.destWidth = step.destW, .destHeight = step.destH, .destHostDIB = &host}));
    ASSERT_NE(s.GdiBridge(), nullptr);
    EXPECT_EQ(s.GdiBridge()->RotateFlipState(), step.code) << step.destW << "x" << step.destH;
    ASSERT_TRUE(
        reference.Render(nullptr, {.destWidth = step.destW, .destHeight = step.destH, .destHostDIB = &expected}));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(At(host, x, y), At(expected, x, y)) << step.destW << "x" << step.destH << " at " << x << "," << y;
  }
  // The surface's picture is the same after all these renders.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(s, x, y), f(x, y));
}

// The rotate-flip state is what the bridge's wrapped bitmap holds: a bridge
// that changes between orientations in any order ends at the wanted one.
TEST(RenderGdiplus, RotateFlipStateChangesFromAnyCode) {
  const int32_t codes[] = {RotateFlip::None, RotateFlip::HalfTurn, RotateFlip::FlipX, RotateFlip::FlipY};
  auto sizes = [](int32_t code, int& w, int& h) {
    // 6 upright, 0 upside down, 2 left-right, 4 both.
    w = (code == RotateFlip::HalfTurn || code == RotateFlip::FlipX) ? -2 : 2;
    h = (code == RotateFlip::None || code == RotateFlip::FlipX) ? -2 : 2;
  };
  for (int32_t from : codes) {
    for (int32_t to : codes) {
      c32bppDIB s, host;
      Make(s, 2, 2, {Grey(1), Grey(2), Grey(3), Grey(4)});
      Pin(s, Back::GDIplus);
      s.SetKeepGDIplusActive(true);
      ASSERT_TRUE(host.InitializeDIB(2, 2));
      int w, h;
      sizes(from, w, h);
      ASSERT_TRUE(s.Render(nullptr, {.destWidth = w, .destHeight = h, .destHostDIB = &host}));
      EXPECT_EQ(s.GdiBridge()->RotateFlipState(), from);
      sizes(to, w, h);
      ASSERT_TRUE(s.Render(nullptr, {.destWidth = w, .destHeight = h, .destHostDIB = &host}));
      EXPECT_EQ(s.GdiBridge()->RotateFlipState(), to) << from << " -> " << to;
      // Top-left pixel: the picture's corner that the orientation brings there.
      const int corner = (w < 0 ? 1 : 0) + (h < 0 ? 2 : 0);
      EXPECT_EQ(At(host, 0, 0), Grey(uint8_t(1 + corner))) << from << " -> " << to;
    }
  }
}

// Sampling never reaches outside the source rectangle, and the picture's
// edges are not faded by the smooth filter.
TEST(RenderGdiplus, SmoothStretchKeepsEdges) {
  // Left half red, right half blue; only the left half is drawn, 5 times larger.
  c32bppDIB s, host;
  Make(s, 8, 4, [](int x, int) { return x < 4 ? Bgra(0, 0, 255, 255) : Bgra(255, 0, 0, 255); });
  Pin(s, Back::GDIplus);
  s.SetHighQualityInterpolation(true);
  ASSERT_TRUE(host.InitializeDIB(30, 30));
  ASSERT_TRUE(s.Render(nullptr, {.destX = 2,
                                 .destY = 3,
                                 .destWidth = 20,
                                 .destHeight = 20,
                                 .srcWidth = 4,
                                 .srcHeight = 4,
                                 .destHostDIB = &host}));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= 2 && x < 22 && y >= 3 && y < 23;
      ASSERT_EQ(At(host, x, y), inside ? Bgra(0, 0, 255, 255) : Px{}) << x << "," << y;
    }
  // Shrinking keeps a uniform picture opaque to its edges as well.
  c32bppDIB big, small;
  Make(big, 50, 30, std::vector<Px>(1500, Bgra(20, 40, 60, 255)));
  Pin(big, Back::GDIplus);
  ASSERT_TRUE(small.InitializeDIB(7, 5));
  ASSERT_TRUE(big.Render(nullptr, {.destWidth = 7, .destHeight = 5, .destHostDIB = &small}));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(At(small, x, y), Bgra(20, 40, 60, 255)) << x << "," << y;
}

TEST(RenderGdiplus, NearestStretch) {
  c32bppDIB s, host;
  Make(s, 2, 1, {Grey(10), Grey(20)});
  Pin(s, Back::GDIplus);
  s.SetHighQualityInterpolation(false);
  ASSERT_TRUE(host.InitializeDIB(4, 1));
  ASSERT_TRUE(s.Render(nullptr, {.destWidth = 4, .destHeight = 1, .destHostDIB = &host}));
  EXPECT_EQ(At(host, 0, 0), Grey(10));
  EXPECT_EQ(At(host, 1, 0), Grey(10));
  EXPECT_EQ(At(host, 2, 0), Grey(20));
  EXPECT_EQ(At(host, 3, 0), Grey(20));
}

TEST(RenderGdiplus, RefusalsAndSessions) {
  const int sessions = gdiplus::ActiveSessions();
  c32bppDIB s, host, empty;
  Make(s, 4, 4, std::vector<Px>(16, Grey(9)));
  ASSERT_TRUE(host.InitializeDIB(8, 8));
  gdi::HDC dc = host.LoadDIBinDC(true);
  {
    cGDIPlus bridge;
    // Opacity 0 draws nothing and succeeds, without starting anything.
    EXPECT_TRUE(bridge.RenderDIB(s, dc, 0, 0, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, 0, 0));
    EXPECT_EQ(bridge.OwnToken(), 0u);
    EXPECT_EQ(At(host, 0, 0), Px{});
    // A picture without a bitmap, a missing destination, sides beyond 32767,
    // or a source rectangle outside the picture.
    EXPECT_FALSE(bridge.RenderDIB(empty, dc, 0, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, 0, 0));
    EXPECT_FALSE(bridge.RenderDIB(s, nullptr, 0, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, 0, 0));
    EXPECT_FALSE(bridge.RenderDIB(s, dc, 0, 100, 0, 0, 40000, 4, 0, 0, 4, 4, false, -1, 0, 0));
    EXPECT_FALSE(bridge.RenderDIB(s, dc, 0, 100, 0, 0, 4, -32768, 0, 0, 4, 4, false, -1, 0, 0));
    EXPECT_FALSE(bridge.RenderDIB(s, dc, 0, 100, 0, 0, 4, 4, 1, 0, 4, 4, false, -1, 0, 0));
    EXPECT_FALSE(bridge.RenderDIB(s, dc, 0, 100, 0, 0, 4, 4, 0, 0, 0, 4, false, -1, 0, 0));
    EXPECT_FALSE(bridge.RenderDIB(s, dc, NAN, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, 0, 0));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(At(host, x, y), Px{});
    // The refused calls got as far as starting the bridge's own session.
    EXPECT_NE(bridge.OwnToken(), 0u);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions + 1);
  }
  EXPECT_EQ(gdiplus::ActiveSessions(), sessions);
  {
    // A caller's token: the bridge starts nothing of its own.
    cGDIPlus bridge;
    uint32_t token = 0;
    ASSERT_TRUE(gdiplus::Startup(token));
    EXPECT_TRUE(bridge.RenderDIB(s, dc, 0, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, token, 0));
    EXPECT_EQ(bridge.OwnToken(), 0u);
    EXPECT_EQ(At(host, 0, 0), Grey(9));
    gdiplus::Shutdown(token);
    // Without one it starts its own, kept until the bridge goes.
    EXPECT_TRUE(bridge.RenderDIB(s, dc, 0, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, 0, 0));
    EXPECT_NE(bridge.OwnToken(), 0u);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions + 1);
  }
  EXPECT_EQ(gdiplus::ActiveSessions(), sessions);
  host.LoadDIBinDC(false);
}

// A picture wider than Cairo draws in one piece goes through this back end
// like any other: 40000 x 1, a dark and a light half, onto 8 x 1 pixels gives
// four of each (every destination pixel samples 5000 pixels of one half),
// also mirrored. Turned onto 100 pixels, it can be painted neither in one
// piece nor in parts: the bridge refuses it and Render turns it itself.
TEST(RenderGdiplus, APictureWiderThanCairoDrawsIsDrawnInParts) {
  c32bppDIB wide;
  Make(wide, 40000, 1, [](int x, int) { return Grey(x < 20000 ? 50 : 200); });
  Pin(wide, Back::GDIplus);
  wide.SetHighQualityInterpolation(true);
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "upright");
    c32bppDIB host;
    ASSERT_TRUE(host.InitializeDIB(8, 1));
    ASSERT_TRUE(wide.Render(nullptr, {.destWidth = 8, .destHeight = 1, .srcWidth = mirrored ? -40000 : 40000,
                                      .destHostDIB = &host}));
    EXPECT_EQ(wide.LastRenderPath(), Path::GDIplus);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(host, x, 0), Grey((x < 4) != mirrored ? 50 : 200)) << x;
  }
  c32bppDIB host;
  ASSERT_TRUE(host.InitializeDIB(120, 120));
  gdi::HDC dc = host.LoadDIBinDC(true);
  cGDIPlus bridge;
  EXPECT_FALSE(bridge.RenderDIB(wide, dc, 30, 100, 10, 60, 100, 1, 0, 0, 40000, 1, true, -1, 0, 0));
  host.LoadDIBinDC(false);
  ASSERT_TRUE(wide.Render(nullptr, {.destX = 60, .destY = 60, .destWidth = 100, .destHeight = 1,
                                    .destHostDIB = &host, .Angle = 30, .CenterOnDestXY = true}));
  EXPECT_EQ(wide.LastRenderPath(), Path::Rotated);
  EXPECT_NE(At(host, 60, 60), Px{});
}

// A rotated render through GDI+ keeps the picture's colour inside and draws
// nothing far outside the turned rectangle.
TEST(RenderGdiplus, RotationWithOpacity) {
  c32bppDIB s, host;
  Make(s, 20, 10, std::vector<Px>(200, Grey(200)));
  Pin(s, Back::GDIplus);
  s.SetHighQualityInterpolation(true);
  ASSERT_TRUE(host.InitializeDIB(40, 40));
  ASSERT_TRUE(s.Render(
      nullptr, {.destX = 20, .destY = 20, .Opacity = 50, .destHostDIB = &host, .Angle = 45, .CenterOnDestXY = true}));
  EXPECT_EQ(s.LastRenderPath(), Path::Rotated);
  EXPECT_EQ(At(host, 20, 20), Bgra(100, 100, 100, 128));
  EXPECT_EQ(At(host, 1, 1), Px{});
  EXPECT_EQ(At(host, 38, 1), Px{});
  EXPECT_EQ(At(host, 20, 5), Px{});  // beyond the short side
}

}  // namespace
