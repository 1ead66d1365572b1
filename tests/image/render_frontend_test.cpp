// Render's front end: parameter normalisation, the choice of back end, the
// device-context state around a render, and the refused requests.
#include <gtest/gtest.h>

#include <cmath>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "platform/draw/gdiplus_session.h"
#include "render_fixtures.h"

namespace {

using namespace renderfx;
using Path = c32bppDIB::RenderPath;

// A 4 x 3 picture with distinct opaque pixels.
void Picture(c32bppDIB& s) {
  Make(s, 4, 3, [](int x, int y) { return Px{uint8_t(10 + x), uint8_t(20 + y), uint8_t(30 + 10 * x + y), 255}; });
}

TEST(RenderFrontEnd, OpacityBelowOneDrawsNothing) {
  c32bppDIB empty, s, host;
  Picture(s);
  ASSERT_TRUE(host.InitializeDIB(4, 3));
  for (int opacity : {0, -5, -100, INT32_MIN}) {
    EXPECT_TRUE(s.Render(nullptr, {.Opacity = opacity, .destHostDIB = &host})) << opacity;
    EXPECT_FALSE(empty.Render(nullptr, {.Opacity = opacity, .destHostDIB = &host})) << opacity;
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(host, x, y), Px{}) << x << "," << y;
  // No destination at all, or an empty host.
  EXPECT_FALSE(s.Render(nullptr));
  c32bppDIB emptyHost;
  EXPECT_FALSE(s.Render(nullptr, {.destHostDIB = &emptyHost}));
  EXPECT_FALSE(empty.Render(nullptr, {.destHostDIB = &host}));
}

// Opacity is |x| mod 100 with 0 meaning 100. Pixel path: a source of 200 over
// opaque black gives (200 x O) \ 255 with O = opacity x 255 \ 100.
TEST(RenderFrontEnd, OpacityWrapsAroundAHundred) {
  struct Case {
    int opacity;
    uint8_t expected;
  };
  const Case cases[] = {{100, 200}, {200, 200}, {150, 99}, {50, 99}, {101, 1}, {1, 1}, {99, 197}, {300, 200}};
  for (const Case& c : cases) {
    c32bppDIB s, host;
    Make(s, 1, 1, {Grey(200)});
    Pin(s, Back::Pixels);
    Make(host, 1, 1, {Grey(0)});
    ASSERT_TRUE(s.Render(nullptr, {.Opacity = c.opacity, .destHostDIB = &host})) << c.opacity;
    EXPECT_EQ(s.LastRenderPath(), Path::Pixels);
    EXPECT_EQ(At(host, 0, 0).r, c.expected) << "opacity " << c.opacity;
  }
}

TEST(RenderFrontEnd, NaturalSizeAndMirroringBySourceSign) {
  for (Back back : {Back::AlphaBlend, Back::GDIplus, Back::Pixels}) {
    c32bppDIB s, host;
    Picture(s);
    Pin(s, back);
    ASSERT_TRUE(host.InitializeDIB(6, 5));
    // Sizes 0: the whole picture at its natural size.
    ASSERT_TRUE(s.Render(nullptr, {.destX = 1, .destY = 1, .destHostDIB = &host})) << Name(back);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(At(host, x + 1, y + 1), At(s, x, y)) << Name(back) << x << "," << y;
    EXPECT_EQ(At(host, 0, 0), Px{});
    EXPECT_EQ(At(host, 5, 4), Px{});
    // srcWidth = -Width with destWidth 0: the whole picture mirrored left to right.
    host.EraseDIB();
    ASSERT_TRUE(s.Render(nullptr, {.srcWidth = -4, .destHostDIB = &host})) << Name(back);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(At(host, x, y), At(s, 3 - x, y)) << Name(back) << x << "," << y;
  }
}

TEST(RenderFrontEnd, CenterOnDestXYMovesByHalfTheSize) {
  c32bppDIB s, host;
  Make(s, 101, 51, [](int, int) { return Grey(90); });
  ASSERT_TRUE(host.InitializeDIB(400, 200));
  ASSERT_TRUE(s.Render(nullptr, {.destX = 200, .destY = 100, .destHostDIB = &host, .CenterOnDestXY = true}));
  EXPECT_EQ(At(host, 150, 75), Grey(90));
  EXPECT_EQ(At(host, 149, 75), Px{});
  EXPECT_EQ(At(host, 150, 74), Px{});
  EXPECT_EQ(At(host, 250, 125), Grey(90));
  EXPECT_EQ(At(host, 251, 125), Px{});
  // A negative size centres by its absolute half as well.
  host.EraseDIB();
  ASSERT_TRUE(
      s.Render(nullptr, {.destX = 200, .destY = 100, .destHeight = -51, .destHostDIB = &host, .CenterOnDestXY = true}));
  EXPECT_EQ(At(host, 150, 75), Grey(90));
  EXPECT_EQ(At(host, 150, 74), Px{});
}

TEST(RenderFrontEnd, WholeTurnsAreNotRotations) {
  struct Case {
    float angle;
    bool rotated;
  };
  const Case cases[] = {{0, false}, {360, false}, {-720, false}, {1080, false}, {0.5f, true},
                        {359.5f, true}, {90, true}, {-90, true}, {1e9f, true}};
  for (const Case& c : cases) {
    c32bppDIB s, host;
    Picture(s);
    ASSERT_TRUE(host.InitializeDIB(10, 10));
    EXPECT_TRUE(s.Render(nullptr, {.destX = 3, .destY = 3, .destHostDIB = &host, .Angle = c.angle})) << c.angle;
    EXPECT_EQ(s.LastRenderPath() == Path::Rotated, c.rotated) << c.angle;
  }
  // A 1e9 turn is 1e9 mod 360 = 280 degrees; not a number cannot be drawn.
  c32bppDIB s, host;
  Picture(s);
  ASSERT_TRUE(host.InitializeDIB(10, 10));
  EXPECT_FALSE(s.Render(nullptr, {.destHostDIB = &host, .Angle = std::nanf("")}));
  EXPECT_FALSE(s.Render(nullptr, {.destHostDIB = &host, .Angle = INFINITY}));
}

// The back-end choice. AlphaBlend needs: no kept bridge, no caller token with
// GDI+, the AlphaBlend capability, no mirror, grey or light, and no stretch
// unless HighQualityInterpolation is off. Otherwise GDI+ when usable, else pixels.
TEST(RenderFrontEnd, BackEndChoice) {
  struct Case {
    const char* what;
    bool alphaBlend, gdiplus, keep, token, hq;
    int destWidth, destHeight, grey;
    float light;
    Path expected;
  };
  const Case cases[] = {
      {"plain", true, true, false, false, true, 0, 0, -1, 0, Path::AlphaBlend},
      {"plain without GDI+", true, false, false, false, false, 0, 0, -1, 0, Path::AlphaBlend},
      {"stretched, HQ", true, true, false, false, true, 8, 6, -1, 0, Path::GDIplus},
      {"stretched, nearest", true, true, false, false, false, 8, 6, -1, 0, Path::AlphaBlend},
      {"mirrored", true, true, false, false, false, -4, 0, -1, 0, Path::GDIplus},
      {"upside down", true, true, false, false, false, 0, -3, -1, 0, Path::GDIplus},
      {"grey", true, true, false, false, false, 0, 0, 0, 0, Path::GDIplus},
      {"light", true, true, false, false, false, 0, 0, -1, 10, Path::GDIplus},
      {"kept bridge", true, true, true, false, false, 0, 0, -1, 0, Path::GDIplus},
      {"caller token", true, true, false, true, false, 0, 0, -1, 0, Path::GDIplus},
      {"no AlphaBlend", false, true, false, false, false, 0, 0, -1, 0, Path::GDIplus},
      {"neither", false, false, false, false, false, 0, 0, -1, 0, Path::Pixels},
      {"neither, stretched mirrored grey", false, false, false, false, true, -8, -6, 2, 10, Path::Pixels},
      {"no GDI+, mirrored", true, false, false, false, false, -4, 0, -1, 0, Path::Pixels},
  };
  for (const Case& c : cases) {
    c32bppDIB s, host;
    Picture(s);
    ASSERT_TRUE(host.InitializeDIB(10, 10));
    uint32_t flags = OSFlagBits::NT5 | OSFlagBits::Unicode;
    if (c.alphaBlend) flags |= OSFlagBits::AlphaBlend;
    if (c.gdiplus) flags |= OSFlagBits::GDIplus;
    s.SetOSFlagsForTesting(flags);
    s.SetKeepGDIplusActive(c.keep);
    uint32_t token = 0;
    if (c.token) {
      ASSERT_TRUE(gdiplus::Startup(token));
    }
    s.SetgdiToken(token);
    s.SetHighQualityInterpolation(c.hq);
    EXPECT_TRUE(s.Render(nullptr, {.destX = 1,
                                   .destY = 1,
                                   .destWidth = c.destWidth,
                                   .destHeight = c.destHeight,
                                   .destHostDIB = &host,
                                   .grayScale = c.grey,
                                   .LightAdjustment = c.light}))
        << c.what;
    EXPECT_EQ(s.LastRenderPath(), c.expected) << c.what;
    if (c.token) gdiplus::Shutdown(token);
  }
}

TEST(RenderFrontEnd, LightOutsideTheRangeIsIgnored) {
  for (float light : {150.0f, -100.5f, std::nanf("")}) {
    c32bppDIB s, host;
    Make(s, 1, 1, {Grey(100)});
    Pin(s, Back::Pixels);
    ASSERT_TRUE(host.InitializeDIB(1, 1));
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host, .LightAdjustment = light})) << light;
    EXPECT_EQ(At(host, 0, 0), Grey(100)) << light;
  }
  // And with AlphaBlend usable, an ignored light keeps the AlphaBlend path.
  c32bppDIB s, host;
  Make(s, 1, 1, {Grey(100)});
  ASSERT_TRUE(host.InitializeDIB(1, 1));
  ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host, .LightAdjustment = 150}));
  EXPECT_EQ(s.LastRenderPath(), Path::AlphaBlend);
}

TEST(RenderFrontEnd, BlendFalseDrawsLikeBlendTrue) {
  for (Back back : {Back::AlphaBlend, Back::GDIplus, Back::Pixels}) {
    c32bppDIB s, a, b;
    Make(s, 2, 1, {Bgra(40, 50, 60, 128), Grey(7)});
    Pin(s, back);
    Make(a, 2, 1, {Grey(200), Grey(100)});
    Make(b, 2, 1, {Grey(200), Grey(100)});
    ASSERT_TRUE(s.Render(nullptr, {.Opacity = 70, .destHostDIB = &a}));
    ASSERT_TRUE(s.Render(nullptr, {.Opacity = 70, .Blend = false, .destHostDIB = &b}));
    EXPECT_EQ(At(a, 0, 0), At(b, 0, 0)) << Name(back);
    EXPECT_EQ(At(a, 1, 0), At(b, 1, 0)) << Name(back);
  }
}

// A source rectangle that starts at or beyond the picture has nothing to
// draw: False and the destination untouched, on every back end.
TEST(RenderFrontEnd, SourceRectangleBeyondThePictureDrawsNothing) {
  struct Case {
    int srcX, srcY, srcW, srcH;
    bool ok;
  };
  const Case cases[] = {
      {4, 0, 0, 0, false},   {0, 3, 0, 0, false},   {100, 0, 2, 2, false}, {0, 100, 2, 2, false},
      {3, 2, 0, 0, true},    {3, 2, 5, 5, true},    {-3, -3, 0, 0, true},  {2, 0, 10, 0, true},
      {INT32_MAX, 0, 1, 1, false},
  };
  for (Back back : {Back::AlphaBlend, Back::GDIplus, Back::Pixels}) {
    for (const Case& c : cases) {
      c32bppDIB s, host;
      Picture(s);
      Pin(s, back);
      ASSERT_TRUE(host.InitializeDIB(6, 6));
      const bool ok = s.Render(nullptr, {.destX = 1,
                                         .destY = 1,
                                         .SrcX = c.srcX,
                                         .SrcY = c.srcY,
                                         .srcWidth = c.srcW,
                                         .srcHeight = c.srcH,
                                         .destHostDIB = &host});
      EXPECT_EQ(ok, c.ok) << Name(back) << " src " << c.srcX << "," << c.srcY << " " << c.srcW << "x" << c.srcH;
      if (!c.ok) {
        for (int y = 0; y < 6; ++y)
          for (int x = 0; x < 6; ++x) ASSERT_EQ(At(host, x, y), Px{}) << Name(back);
      }
    }
  }
}

// A cut rectangle draws the part of the picture that exists, at natural size
// (destWidth 0 is the picture's Width, not the cut width).
TEST(RenderFrontEnd, CutSourceRectangleKeepsItsPixelsInPlace) {
  c32bppDIB s, host;
  Picture(s);
  Pin(s, Back::Pixels);
  ASSERT_TRUE(host.InitializeDIB(6, 6));
  s.SetHighQualityInterpolation(false);
  // Source (2, 1) to the picture's edge, 2 x 2 pixels, destination 2 x 2.
  ASSERT_TRUE(s.Render(
      nullptr,
      {.destWidth = 2, .destHeight = 2, .SrcX = 2, .SrcY = 1, .srcWidth = 10, .srcHeight = 10, .destHostDIB = &host}));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(At(host, x, y), At(s, 2 + x, 1 + y));
  EXPECT_EQ(At(host, 2, 0), Px{});
}

// Rendering a surface onto itself (as host or through a device context that
// has its bitmap selected) reads from a copy taken before drawing.
TEST(RenderFrontEnd, RenderOntoItselfReadsACopy) {
  for (Back back : {Back::AlphaBlend, Back::GDIplus, Back::Pixels}) {
   for (int width : {5, -5}) {
    for (bool throughDC : {false, true}) {
      c32bppDIB s, expected, copy;
      auto pattern = [](int x, int y) { return Px{uint8_t(x * 30), uint8_t(y * 40), uint8_t(x * y * 9), 255}; };
      Make(s, 6, 5, pattern);
      Make(copy, 6, 5, pattern);
      Make(expected, 6, 5, pattern);
      Pin(s, back);
      Pin(copy, back);
      s.SetHighQualityInterpolation(false);
      copy.SetHighQualityInterpolation(false);
      // Shifted one pixel right and down, plain or mirrored left to right.
      ASSERT_TRUE(copy.Render(nullptr, {.destX = 1,
                                        .destY = 1,
                                        .destWidth = width,
                                        .destHeight = 4,
                                        .srcWidth = 5,
                                        .srcHeight = 4,
                                        .destHostDIB = &expected}));
      bool ok;
      if (throughDC) {
        gdi::HDC dc = s.LoadDIBinDC(true);
        ok = s.Render(dc, {.destX = 1, .destY = 1, .destWidth = width, .destHeight = 4, .srcWidth = 5, .srcHeight = 4});
        s.LoadDIBinDC(false);
      } else {
        ok = s.Render(nullptr, {.destX = 1,
                                .destY = 1,
                                .destWidth = width,
                                .destHeight = 4,
                                .srcWidth = 5,
                                .srcHeight = 4,
                                .destHostDIB = &s});
      }
      ASSERT_TRUE(ok) << Name(back);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
          Px want = At(expected, x, y);
          if (throughDC && back == Back::Pixels) want.a = At(copy, x, y).a;  // a device keeps its alpha
          ASSERT_EQ(At(s, x, y), want) << Name(back) << (throughDC ? " dc " : " host ") << x << "," << y;
        }
    }
   }
  }
}

// The surface's own device context is left as it was found; so is a host's.
TEST(RenderFrontEnd, DeviceContextStateIsRestored) {
  for (Back back : {Back::AlphaBlend, Back::GDIplus, Back::Pixels}) {
    c32bppDIB s, host;
    Picture(s);
    Pin(s, back);
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    const size_t dcs = gdi::LiveDCCount();
    const size_t bitmaps = gdi::LiveBitmapCount();

    // No own DC: none afterwards, and nothing leaks.
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host})) << Name(back);
    EXPECT_EQ(s.OwnDC(), nullptr);
    EXPECT_EQ(host.OwnDC(), nullptr);
    EXPECT_EQ(gdi::LiveDCCount(), dcs);
    EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps);

    // An own DC without the bitmap selected stays so.
    s.SetManageOwnDC(true);
    gdi::HDC own = s.OwnDC();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host})) << Name(back);
    EXPECT_EQ(s.OwnDC(), own);
    EXPECT_EQ(s.PrevBitmap(), nullptr);
    EXPECT_NE(gdi::GetCurrentBitmap(own), s.Handle());

    // Selected: still selected, same DC.
    ASSERT_EQ(s.LoadDIBinDC(true), own);
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host})) << Name(back);
    EXPECT_EQ(gdi::GetCurrentBitmap(own), s.Handle());

    // A host whose bitmap the caller had selected keeps its DC usable.
    gdi::HDC hostDC = host.LoadDIBinDC(true);
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host})) << Name(back);
    EXPECT_EQ(host.OwnDC(), hostDC);
    EXPECT_TRUE(gdi::IsDC(hostDC));
    EXPECT_EQ(gdi::GetCurrentBitmap(hostDC), host.Handle());
    host.LoadDIBinDC(false);
    s.SetManageOwnDC(false);
    EXPECT_EQ(gdi::LiveDCCount(), dcs);
  }
}

TEST(RenderFrontEnd, HalftoneModeIsSetForTheBlitAndRestored) {
  c32bppDIB s, target;
  Picture(s);
  ASSERT_TRUE(target.InitializeDIB(8, 6));
  gdi::HDC dc = target.LoadDIBinDC(true);
  gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
  s.SetHighQualityInterpolation(false);
  // Shrinking 4 x 3 to 2 x 1 with halftone averages; without, it samples.
  ASSERT_TRUE(s.Render(dc, {.destWidth = 2, .destHeight = 1}));
  EXPECT_EQ(s.LastRenderPath(), Path::AlphaBlend);
  EXPECT_EQ(gdi::GetStretchBltMode(dc), gdi::COLORONCOLOR);
  const Px averaged = At(target, 0, 0);
  ASSERT_TRUE(s.Render(dc, {.destY = 1, .destWidth = 2, .destHeight = 1, .SetHalfTone = false}));
  const Px sampled = At(target, 0, 1);
  EXPECT_EQ(sampled, At(s, 0, 0));
  EXPECT_NE(averaged, sampled);
  EXPECT_EQ(averaged.b, 11);  // columns 0 and 1 (blue 10 and 11), rounded
  target.LoadDIBinDC(false);
}

// The GDI+ back end keeps its bridge while KeepGDIplusActive is set, and
// every start-up it made is shut down when the bridge goes.
TEST(RenderFrontEnd, KeptBridgeIsReusedAndReleased) {
  const int sessions = gdiplus::ActiveSessions();
  {
    c32bppDIB s, host;
    Picture(s);
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    s.SetKeepGDIplusActive(true);
    ASSERT_TRUE(s.KeepGDIplusActive());
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host}));
    EXPECT_EQ(s.LastRenderPath(), Path::GDIplus);
    cGDIPlus* bridge = s.GdiBridge();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions + 1);
    ASSERT_TRUE(s.Render(nullptr, {.destX = 1, .destY = 1, .destHostDIB = &host}));
    EXPECT_EQ(s.GdiBridge(), bridge);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions + 1);
    s.SetKeepGDIplusActive(false);
    EXPECT_EQ(s.GdiBridge(), nullptr);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions);
    // Without keeping, each render starts and shuts down by itself.
    s.SetOSFlagsForTesting(s.OSFlags() & ~OSFlagBits::AlphaBlend);
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host}));
    EXPECT_EQ(s.LastRenderPath(), Path::GDIplus);
    EXPECT_EQ(s.GdiBridge(), nullptr);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions);
  }
  EXPECT_EQ(gdiplus::ActiveSessions(), sessions);
}

// The GDI+ back end has no fallback: when it cannot start, the render fails.
TEST(RenderFrontEnd, FailingGDIplusDoesNotFallBack) {
  c32bppDIB s, host;
  Picture(s);
  Pin(s, Back::GDIplus);
  ASSERT_TRUE(host.InitializeDIB(8, 8));
  {
    ImagingOff off;
    EXPECT_FALSE(s.Render(nullptr, {.destWidth = 8, .destHeight = 6, .destHostDIB = &host}));
    EXPECT_EQ(s.LastRenderPath(), Path::GDIplus);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(At(host, x, y), Px{});
}

TEST(RenderFrontEnd, HugeSizesAreRefusedOrClipped) {
  for (Back back : {Back::AlphaBlend, Back::GDIplus, Back::Pixels}) {
    c32bppDIB s, host;
    Picture(s);
    Pin(s, back);
    s.SetHighQualityInterpolation(false);
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    // Sizes whose negation or centring does not fit are refused.
    EXPECT_FALSE(s.Render(nullptr, {.destWidth = INT32_MIN, .destHeight = 3, .destHostDIB = &host})) << Name(back);
    // The most negative source width is a mirror of everything there is.
    host.EraseDIB();
    EXPECT_TRUE(s.Render(nullptr, {.destWidth = 4, .destHeight = 3, .srcWidth = INT32_MIN, .destHostDIB = &host}))
        << Name(back);
    EXPECT_EQ(At(host, 0, 0), At(s, 3, 0)) << Name(back);
    EXPECT_FALSE(s.Render(
        nullptr, {.destX = INT32_MIN, .destWidth = 4, .destHeight = 3, .destHostDIB = &host, .CenterOnDestXY = true}))
        << Name(back);
    // A destination far larger than the host draws only what is visible.
    const bool ok = s.Render(
        nullptr,
        {.destX = -1000000, .destY = -1000000, .destWidth = 2000000, .destHeight = 2000000, .destHostDIB = &host});
    if (back == Back::GDIplus) {
      EXPECT_FALSE(ok);  // beyond what the drawing library takes
    } else {
      EXPECT_TRUE(ok) << Name(back);
      EXPECT_EQ(At(host, 0, 0), At(s, 2, 1)) << Name(back);  // the middle of the picture
    }
  }
}

}  // namespace
