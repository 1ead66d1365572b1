// The pixel path of Render: the blend rules, the light, mirror and stretch
// steps, and the cutting of rectangles at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "image/c32bppDIB.h"
#include "platform/draw/gdi.h"
#include "platform/draw/pixel_kernels.h"
#include "render_fixtures.h"

namespace {

using namespace renderfx;
using Path = c32bppDIB::RenderPath;

// A surface pinned to the pixel path.
void PixelSurface(c32bppDIB& s, int w, int h, const std::vector<Px>& topDown, bool smooth = false) {
  Make(s, w, h, topDown);
  Pin(s, Back::Pixels);
  s.SetHighQualityInterpolation(smooth);
}

std::vector<Px> Row(const c32bppDIB& s, int y) {
  std::vector<Px> out;
  for (int x = 0; x < s.Width(); ++x) out.push_back(At(s, x, y));
  return out;
}
std::vector<Px> Column(const c32bppDIB& s, int x) {
  std::vector<Px> out;
  for (int y = 0; y < s.Height(); ++y) out.push_back(At(s, x, y));
  return out;
}

// For a scope, the pixel path's baseline kernels instead of the SSE4.1 and
// AVX2 ones the processor may have.
struct BaselineKernels {
  explicit BaselineKernels(bool on) {
    pixelkernels::LimitLevelForTesting(on ? pixelkernels::Level::kSse2 : pixelkernels::Level::kAvx2);
  }
  ~BaselineKernels() { pixelkernels::LimitLevelForTesting(pixelkernels::Level::kAvx2); }
};

// The blend of one source pixel over one destination pixel, onto a host
// surface (alpha blended too) and onto a device context (its alpha kept).
TEST(RenderPixels, BlendRules) {
  struct Case {
    const char* what;
    Px src, dst;
    int opacity, grey;
    Px expected;  // on a host
  };
  const Case cases[] = {
      {"opaque source is copied", Bgra(10, 20, 30, 255), Bgra(200, 200, 200, 77), 100, -1, Bgra(10, 20, 30, 255)},
      {"transparent source leaves", Bgra(0, 0, 0, 0), Bgra(1, 2, 3, 4), 100, -1, Bgra(1, 2, 3, 4)},
      {"half transparent: 200*127\\255+64", Bgra(64, 64, 64, 128), Grey(200), 100, -1, Bgra(163, 163, 163, 255)},
      {"half transparent over nothing", Bgra(64, 32, 16, 128), Px{}, 100, -1, Bgra(64, 32, 16, 128)},
      // O = 127, k = 255 - 128*127\255 = 192: (200*192 + 64*127) \ 255.
      {"opacity 50 over half", Bgra(64, 64, 64, 128), Grey(200), 50, -1, Bgra(182, 182, 182, 255)},
      {"opacity 50 over nothing", Bgra(64, 64, 64, 128), Px{}, 50, -1, Bgra(31, 31, 31, 63)},
      {"opacity 1 of opaque", Grey(200), Grey(100), 1, -1, Bgra(100, 100, 100, 255)},
      {"opacity 1 keeps transparent source out", Bgra(0, 0, 0, 0), Grey(100), 1, -1, Grey(100)},
      // g = 50*0.114 + 100*0.587 + 200*0.299 = 124.2.
      {"grey of opaque", Bgra(50, 100, 200, 255), Grey(9), 100, 0, Grey(124)},
      {"grey formula 3 (red heavy)", Bgra(50, 100, 200, 255), Grey(9), 100, 3, Grey(175)},
      {"grey formula 5 (blue heavy)", Bgra(50, 100, 200, 255), Grey(9), 100, 5, Grey(70)},
      // g = 25*0.114 + 50*0.587 + 100*0.299 = 62.1; over nothing.
      {"grey of half transparent", Bgra(25, 50, 100, 128), Px{}, 100, 0, Bgra(62, 62, 62, 128)},
      {"grey of half over 200", Bgra(25, 50, 100, 128), Grey(200), 100, 0, Bgra(161, 161, 161, 255)},
      // k = 128: (200*128 + 124*127) \ 255.
      {"grey at opacity 50", Bgra(50, 100, 200, 255), Grey(200), 50, 0, Bgra(162, 162, 162, 255)},
      {"colour above alpha saturates", Bgra(250, 250, 250, 10), Grey(250), 100, -1, Grey(255)},
  };
  for (const Case& c : cases) {
    for (bool dc : {false, true}) {
      c32bppDIB s, target;
      PixelSurface(s, 1, 1, {c.src});
      Make(target, 1, 1, {c.dst});
      bool ok;
      if (dc) {
        ok = s.Render(target.LoadDIBinDC(true), {.Opacity = c.opacity, .grayScale = c.grey});
        target.LoadDIBinDC(false);
      } else {
        ok = s.Render(nullptr, {.Opacity = c.opacity, .destHostDIB = &target, .grayScale = c.grey});
      }
      ASSERT_TRUE(ok) << c.what;
      EXPECT_EQ(s.LastRenderPath(), Path::Pixels);
      Px want = c.expected;
      if (dc) want.a = c.dst.a;  // a device has no alpha: its byte is kept
      EXPECT_EQ(At(target, 0, 0), want) << c.what << (dc ? " (device)" : " (host)");
    }
  }
}

// The light step: e = L / 100 x 255; each colour gains (e x a rounded half to
// even) \ 255, at most a when lightening, at least 0 when darkening.
TEST(RenderPixels, LightAdjustmentValues) {
  struct Case {
    Px src;
    float light;
    Px expected;
  };
  const Case cases[] = {
      {Grey(100), 50, Grey(227)},                       // 127.5 x 255 = 32512.5 -> 32512 \ 255 = 127
      {Bgra(90, 90, 90, 100), 50, Bgra(100, 100, 100, 100)},  // 12750 \ 255 = 50, capped at alpha
      {Bgra(30, 60, 90, 255), -100, Bgra(0, 0, 0, 255)},
      {Grey(200), -50, Grey(73)},                        // -32512 \ 255 = -127
      {Bgra(0, 0, 0, 0), 80, Bgra(0, 0, 0, 0)},          // transparent stays transparent
      {Bgra(10, 20, 30, 1), 100, Bgra(1, 1, 1, 1)},      // 255 \ 255 = 1, capped at alpha 1
      {Grey(250), 10, Grey(255)},                        // 250 + 25 capped at 255
      // e x a with a fraction: rounded before the division, not truncated.
      // e = 2.55 held in single precision (2.5499999...): x 100 = 254.99999 -> 255.
      {Bgra(0, 0, 0, 100), 1, Bgra(1, 1, 1, 100)},
      {Bgra(0, 0, 0, 200), 1, Bgra(2, 2, 2, 200)},       // 509.99999 -> 510 \ 255 = 2
      // e = -249.9 (single): x 100 = -24989.99939 -> -24990 \ 255 = -98.
      {Bgra(100, 100, 100, 100), -98, Bgra(2, 2, 2, 100)},
      {Bgra(150, 150, 150, 150), -98, Bgra(3, 3, 3, 150)},  // -37484.999 -> -37485 \ 255 = -147
  };
  for (const Case& c : cases) {
    c32bppDIB s, host;
    PixelSurface(s, 1, 1, {c.src});
    ASSERT_TRUE(host.InitializeDIB(1, 1));
    ASSERT_TRUE(s.Render(nullptr, {.destHostDIB = &host, .LightAdjustment = c.light})) << c.light;
    EXPECT_EQ(At(host, 0, 0), c.expected) << c.src << " light " << c.light;
    // The picture itself is not changed.
    EXPECT_EQ(At(s, 0, 0), c.src);
  }
}

// Whichever step makes the first private copy applies the light, exactly once.
TEST(RenderPixels, LightIsAppliedOnceOnEveryRoute) {
  struct Case {
    const char* what;
    int destWidth, destHeight;
    bool smooth;
  };
  const Case cases[] = {{"plain", 0, 0, false},         {"mirrored", -3, 0, false},  {"upside down", 0, -2, false},
                        {"stretched", 6, 4, false},     {"stretched smooth", 7, 5, true},
                        {"mirrored and stretched", -6, -4, false}};
  for (const Case& c : cases) {
    c32bppDIB s, host;
    PixelSurface(s, 3, 2, std::vector<Px>(6, Grey(100)), c.smooth);
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    ASSERT_TRUE(s.Render(nullptr, {.destX = 1,
                                   .destY = 1,
                                   .destWidth = c.destWidth,
                                   .destHeight = c.destHeight,
                                   .destHostDIB = &host,
                                   .LightAdjustment = 50}))
        << c.what;
    const int w = c.destWidth == 0 ? 3 : std::abs(c.destWidth), h = c.destHeight == 0 ? 2 : std::abs(c.destHeight);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 1 && y >= 1 && x < 1 + w && y < 1 + h;
        ASSERT_EQ(At(host, x, y), inside ? Grey(227) : Px{}) << c.what << " at " << x << "," << y;
      }
  }
}

// Mirrored sources are addressed in the mirrored picture's coordinates.
TEST(RenderPixels, MirrorReadsInMirroredCoordinates) {
  // 3 x 2 picture: value 10 x column + 100 x row (from the top).
  auto value = [](int x, int y) { return Grey(uint8_t(10 * x + 100 * y)); };
  struct Case {
    const char* what;
    int destWidth, destHeight, srcX, srcY, srcWidth, srcHeight;
    std::vector<std::vector<int>> expected;  // rows of (column, row) pairs as 10x + 100y
  };
  const Case cases[] = {
      {"left-right", -3, 2, 0, 0, 3, 2, {{20, 10, 0}, {120, 110, 100}}},
      {"left-right from SrcX 1", -2, 2, 1, 0, 2, 2, {{10, 0}, {110, 100}}},
      {"top-bottom", 3, -2, 0, 0, 3, 2, {{100, 110, 120}, {0, 10, 20}}},
      {"top-bottom from SrcY 1", 3, -1, 0, 1, 3, 1, {{0, 10, 20}}},
      {"both", -3, -2, 0, 0, 3, 2, {{120, 110, 100}, {20, 10, 0}}},
      {"negative source width", 0, 2, 0, 0, -3, 2, {{20, 10, 0}, {120, 110, 100}}},
  };
  for (Back back : {Back::Pixels, Back::GDIplus}) {
    for (const Case& c : cases) {
      c32bppDIB s, host;
      Make(s, 3, 2, value);
      Pin(s, back);
      s.SetHighQualityInterpolation(false);
      ASSERT_TRUE(host.InitializeDIB(3, 2));
      ASSERT_TRUE(s.Render(nullptr, {.destWidth = c.destWidth,
                                     .destHeight = c.destHeight,
                                     .SrcX = c.srcX,
                                     .SrcY = c.srcY,
                                     .srcWidth = c.srcWidth,
                                     .srcHeight = c.srcHeight,
                                     .destHostDIB = &host}))
          << c.what;
      for (size_t y = 0; y < c.expected.size(); ++y)
        for (size_t x = 0; x < c.expected[y].size(); ++x)
          EXPECT_EQ(At(host, int(x), int(y)), Grey(uint8_t(c.expected[y][x]))) << Name(back) << " " << c.what;
    }
  }
}

TEST(RenderPixels, NearestStretch) {
  struct Case {
    const char* what;
    int srcW, destW;
    std::vector<int> columns;  // source column of each destination column
  };
  const Case cases[] = {
      {"2 to 4", 2, 4, {0, 0, 1, 1}},
      {"4 to 2", 4, 2, {0, 2}},
      {"3 to 7", 3, 7, {0, 0, 0, 1, 1, 2, 2}},
      {"5 to 3", 5, 3, {0, 1, 3}},
  };
  for (const Case& c : cases) {
    c32bppDIB s, host;
    std::vector<Px> row;
    for (int x = 0; x < c.srcW; ++x) row.push_back(Grey(uint8_t(x * 20)));
    PixelSurface(s, c.srcW, 1, row);
    ASSERT_TRUE(host.InitializeDIB(c.destW, 1));
    ASSERT_TRUE(s.Render(nullptr, {.destWidth = c.destW, .destHeight = 1, .destHostDIB = &host})) << c.what;
    for (int x = 0; x < c.destW; ++x) EXPECT_EQ(At(host, x, 0), Grey(uint8_t(c.columns[x] * 20))) << c.what << " " << x;
    // The same across a column of rows.
    c32bppDIB t, host2;
    std::vector<Px> column;
    for (int y = 0; y < c.srcW; ++y) column.push_back(Grey(uint8_t(y * 20)));
    PixelSurface(t, 1, c.srcW, column);
    ASSERT_TRUE(host2.InitializeDIB(1, c.destW));
    ASSERT_TRUE(t.Render(nullptr, {.destWidth = 1, .destHeight = c.destW, .destHostDIB = &host2})) << c.what;
    for (int y = 0; y < c.destW; ++y) {
      // Rows are sampled from the bottom up, so the table reads mirrored.
      const int fromBottom = c.columns[c.destW - 1 - y];
      EXPECT_EQ(At(host2, 0, y), Grey(uint8_t((c.srcW - 1 - fromBottom) * 20))) << c.what << " row " << y;
    }
  }
}

// Only the visible part of a stretched destination is produced, and it keeps
// its place: a stretch starting at x = -10 with width 30 produces 20 columns,
// the first being stretched column 10.
TEST(RenderPixels, StretchProducesOnlyTheVisiblePart) {
  struct Case {
    const char* what;
    int destX, destY, destW, destH;
    int hostW, hostH;
  };
  const Case cases[] = {
      {"left cut", -10, 0, 30, 1, 40, 1},  {"both sides cut", -25, 0, 40, 1, 10, 1}, {"top cut", 0, -2, 1, 8, 1, 10},
      {"bottom cut", 0, -15, 1, 40, 1, 10}, {"all cut", -7, -9, 33, 41, 9, 11},       {"inside", 2, 3, 9, 5, 15, 12},
  };
  for (const Case& c : cases) {
    // Source 15 x 4 with distinct pixels.
    c32bppDIB s, host;
    Make(s, 15, 4, [](int x, int y) { return Bgra(uint8_t(x * 16), uint8_t(y * 60), 7, 255); });
    Pin(s, Back::Pixels);
    s.SetHighQualityInterpolation(false);
    ASSERT_TRUE(host.InitializeDIB(c.hostW, c.hostH));
    ASSERT_TRUE(s.Render(
        nullptr,
        {.destX = c.destX, .destY = c.destY, .destWidth = c.destW, .destHeight = c.destH, .destHostDIB = &host}))
        << c.what;
    int drawn = 0;
    for (int y = 0; y < c.hostH; ++y)
      for (int x = 0; x < c.hostW; ++x) {
        const int i = x - c.destX, j = y - c.destY;  // position in the stretched picture
        if (i < 0 || j < 0 || i >= c.destW || j >= c.destH) {
          ASSERT_EQ(At(host, x, y), Px{}) << c.what << " outside at " << x << "," << y;
          continue;
        }
        ++drawn;
        // Columns sample floor(i x 15 / destW); rows are counted from the bottom.
        const int sx = static_cast<int>(static_cast<double>(i) * (15.0 / c.destW));
        const int fromBottom = c.destH - 1 - j;
        const int sy = 3 - static_cast<int>(static_cast<double>(fromBottom) * (4.0 / c.destH));
        ASSERT_EQ(At(host, x, y), At(s, sx, sy)) << c.what << " at " << x << "," << y;
      }
    EXPECT_GT(drawn, 0) << c.what;
  }
  // The left-cut case draws 20 columns starting with stretched column 10
  // (source column 5).
  c32bppDIB s, host;
  Make(s, 15, 1, [](int x, int) { return Grey(uint8_t(x * 16)); });
  Pin(s, Back::Pixels);
  s.SetHighQualityInterpolation(false);
  ASSERT_TRUE(host.InitializeDIB(40, 1));
  ASSERT_TRUE(s.Render(nullptr, {.destX = -10, .destWidth = 30, .destHeight = 1, .destHostDIB = &host}));
  EXPECT_EQ(At(host, 0, 0), Grey(5 * 16));
  EXPECT_EQ(At(host, 19, 0), Grey(14 * 16));
  EXPECT_EQ(At(host, 20, 0), Px{});
}

TEST(RenderPixels, StretchWithNothingVisibleFails) {
  struct Case {
    int destX, destY, destW, destH;
  };
  for (const Case& c : {Case{-100, 0, 50, 4}, Case{20, 0, 8, 4}, Case{0, 30, 8, 4}, Case{0, -40, 8, 30}}) {
    c32bppDIB s, host;
    PixelSurface(s, 2, 2, std::vector<Px>(4, Grey(50)));
    ASSERT_TRUE(host.InitializeDIB(10, 10));
    EXPECT_FALSE(s.Render(
        nullptr,
        {.destX = c.destX, .destY = c.destY, .destWidth = c.destW, .destHeight = c.destH, .destHostDIB = &host}))
        << c.destX << "," << c.destY;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(At(host, x, y), Px{});
  }
}

// Bilinear sampling: column iu with 1 - fu and iu + 1 with fu (only iu at the
// rectangle's last column); row iv with 1 - fv and the row above it with fv
// (only iv at the rectangle's top row); sums truncated.
TEST(RenderPixels, BilinearStretch) {
  {
    c32bppDIB s, host;
    PixelSurface(s, 2, 1, {Grey(100), Grey(201)}, true);
    ASSERT_TRUE(host.InitializeDIB(4, 1));
    ASSERT_TRUE(s.Render(nullptr, {.destWidth = 4, .destHeight = 1, .destHostDIB = &host}));
    EXPECT_EQ(Row(host, 0), (std::vector<Px>{Grey(100), Grey(150), Grey(201), Grey(201)}));
  }
  {
    // 1 x 2: top 10, bottom 200, stretched to 1 x 4. A position exactly on a
    // source row (fv = 0) takes that row entirely.
    c32bppDIB s, host;
    PixelSurface(s, 1, 2, {Grey(10), Grey(200)}, true);
    ASSERT_TRUE(host.InitializeDIB(1, 4));
    ASSERT_TRUE(s.Render(nullptr, {.destWidth = 1, .destHeight = 4, .destHostDIB = &host}));
    EXPECT_EQ(Column(host, 0), (std::vector<Px>{Grey(10), Grey(10), Grey(105), Grey(200)}));
  }
  {
    // A cut rectangle (the lower two of three rows) never reads the row above it.
    c32bppDIB s, host;
    PixelSurface(s, 1, 3, {Bgra(0, 0, 0, 0), Grey(100), Grey(200)}, true);
    ASSERT_TRUE(host.InitializeDIB(1, 4));
    ASSERT_TRUE(s.Render(
        nullptr, {.destWidth = 1, .destHeight = 4, .SrcY = 1, .srcWidth = 1, .srcHeight = 2, .destHostDIB = &host}));
    EXPECT_EQ(Column(host, 0), (std::vector<Px>{Grey(100), Grey(100), Grey(150), Grey(200)}));
  }
  {
    // Nor the column right of a cut rectangle.
    c32bppDIB s, host;
    PixelSurface(s, 3, 1, {Grey(100), Grey(200), Bgra(0, 0, 0, 0)}, true);
    ASSERT_TRUE(host.InitializeDIB(4, 1));
    ASSERT_TRUE(
        s.Render(nullptr, {.destWidth = 4, .destHeight = 1, .srcWidth = 2, .srcHeight = 1, .destHostDIB = &host}));
    EXPECT_EQ(Row(host, 0), (std::vector<Px>{Grey(100), Grey(150), Grey(200), Grey(200)}));
  }
}

// An area of one colour stays exactly that colour, whatever the ratio.
TEST(RenderPixels, BilinearKeepsUniformAreasExact) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Px colours[] = {Grey(255), Bgra(7, 99, 254, 255), Bgra(3, 50, 100, 101)};
  for (const Case& c : {Case{3, 3, 7, 5}, Case{5, 3, 3, 7}, Case{7, 13, 13, 7}, Case{10, 9, 9, 10}, Case{1, 1, 5, 9},
                        Case{4, 6, 11, 17}}) {
    for (Px colour : colours) {
      c32bppDIB s, host;
      PixelSurface(s, c.sw, c.sh, std::vector<Px>(c.sw * c.sh, colour), true);
      ASSERT_TRUE(host.InitializeDIB(c.dw, c.dh));
      ASSERT_TRUE(s.Render(nullptr, {.destWidth = c.dw, .destHeight = c.dh, .destHostDIB = &host}));
      for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x)
          ASSERT_EQ(At(host, x, y), colour) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x
                                            << "," << y;
    }
  }
}

// Rectangles partly outside a host or a device change only what lies inside.
TEST(RenderPixels, DestinationEdgesClip) {
  struct Case {
    int destX, destY;
  };
  for (bool dc : {false, true}) {
    for (const Case& c : {Case{-2, -1}, Case{3, 2}, Case{-3, 3}, Case{4, -3}}) {
      c32bppDIB s, target;
      Make(s, 4, 4, [](int x, int y) { return Bgra(uint8_t(x * 50), uint8_t(y * 50), 9, 255); });
      Pin(s, Back::Pixels);
      Make(target, 5, 4, [](int, int) { return Bgra(1, 1, 1, 33); });
      bool ok;
      if (dc) {
        ok = s.Render(target.LoadDIBinDC(true), {.destX = c.destX, .destY = c.destY});
        target.LoadDIBinDC(false);
      } else {
        ok = s.Render(nullptr, {.destX = c.destX, .destY = c.destY, .destHostDIB = &target});
      }
      ASSERT_TRUE(ok);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          const int i = x - c.destX, j = y - c.destY;
          Px want = Bgra(1, 1, 1, 33);
          if (i >= 0 && j >= 0 && i < 4 && j < 4) {
            want = At(s, i, j);
            if (dc) want.a = 33;
          }
          ASSERT_EQ(At(target, x, y), want) << (dc ? "dc " : "host ") << c.destX << "," << c.destY << " at " << x
                                            << "," << y;
        }
    }
  }
}

TEST(RenderPixels, NothingInsideTheDestinationFails) {
  c32bppDIB s, host;
  PixelSurface(s, 4, 4, std::vector<Px>(16, Grey(50)));
  ASSERT_TRUE(host.InitializeDIB(5, 5));
  EXPECT_FALSE(s.Render(nullptr, {.destX = 5, .destHostDIB = &host}));
  EXPECT_FALSE(s.Render(nullptr, {.destX = -4, .destHostDIB = &host}));
  EXPECT_FALSE(s.Render(nullptr, {.destY = -4, .destHostDIB = &host}));
  // A device context with no bitmap selected has nothing to draw on.
  gdi::HDC bare = gdi::CreateCompatibleDC();
  EXPECT_FALSE(s.Render(bare));
  gdi::DeleteDC(bare);
}

// The blend rules over rows of every width (so that the eight- and
// four-pixel groups and their tails are all used), with opaque, transparent
// and partial pixels, colours above their alpha, and the opacities that matter; onto a
// host (alpha blended) and onto a device (alpha kept).
TEST(RenderPixels, BlendRulesOverWholeRows) {
  std::mt19937 rng(99);
  auto model = [](Px s, Px d, uint32_t O, bool alpha) {
    const uint32_t a = s.a;
    uint32_t in[4] = {s.b, s.g, s.r, a}, out[4] = {d.b, d.g, d.r, d.a};
    const int channels = alpha ? 4 : 3;
    if (a == 0) return d;
    if (O == 255) {
      for (int c = 0; c < channels; ++c) out[c] = a == 255 ? in[c] : std::min<uint32_t>(255, out[c] * (255 - a) / 255 + in[c]);
    } else {
      const uint32_t k = 255 - a * O / 255;
      for (int c = 0; c < channels; ++c) out[c] = std::min<uint32_t>(255, (out[c] * k + in[c] * O) / 255);
    }
    return Px{uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2]), uint8_t(out[3])};
  };
  auto randomPx = [&](bool valid) {
    const uint32_t kind = rng() % 4;
    const uint8_t a = kind == 0 ? 0 : (kind == 1 ? 255 : uint8_t(rng()));
    auto colour = [&] { return uint8_t(valid ? rng() % (a + 1u) : rng()); };
    return Px{colour(), colour(), colour(), a};
  };
  for (int width = 1; width <= 33; ++width) {
    for (int opacity : {100, 50, 1, 99}) {
      for (bool baseline : {false, true}) {
        const BaselineKernels kernels(baseline);
        for (bool valid : {true, false}) {
          for (bool dc : {false, true}) {
            // Runs of one kind too, so that whole groups of four (or eight) are
            // opaque or transparent.
            std::vector<Px> src, dst;
            for (int i = 0; i < width * 2; ++i) {
              const int run = (i / (baseline ? 4 : 8)) % 3;
              Px p = randomPx(valid);
              if (run == 1) p.a = 255;
              if (run == 2 && i < width) p = Px{};
              src.push_back(p);
              dst.push_back(randomPx(true));
            }
            c32bppDIB s, target;
            PixelSurface(s, width, 2, src);
            Make(target, width, 2, dst);
            bool ok;
            if (dc) {
              ok = s.Render(target.LoadDIBinDC(true), {.Opacity = opacity});
              target.LoadDIBinDC(false);
            } else {
              ok = s.Render(nullptr, {.Opacity = opacity, .destHostDIB = &target});
            }
            ASSERT_TRUE(ok);
            const uint32_t O = opacity * 255 / 100;
            for (int i = 0; i < width * 2; ++i) {
              const Px want = model(src[i], dst[i], O, !dc);
              ASSERT_EQ(At(target, i % width, i / width), want)
                  << "width " << width << " opacity " << opacity << (baseline ? " baseline" : "")
                  << (valid ? "" : " colour above alpha")
                  << (dc ? " device" : " host") << " pixel " << i << " src " << src[i] << " dst " << dst[i];
            }
          }
        }
      }
    }
  }
}

// Bilinear values where both weights are fractional: a 2 x 2 picture to 4 x 4.
TEST(RenderPixels, BilinearBothAxes) {
  c32bppDIB s, host;
  PixelSurface(s, 2, 2, {Grey(0), Grey(100), Grey(200), Grey(255)}, true);
  ASSERT_TRUE(host.InitializeDIB(4, 4));
  ASSERT_TRUE(s.Render(nullptr, {.destWidth = 4, .destHeight = 4, .destHostDIB = &host}));
  const int expected[4][4] = {{0, 50, 100, 100}, {0, 50, 100, 100}, {100, 138, 177, 177}, {200, 227, 255, 255}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(host, x, y), Grey(uint8_t(expected[y][x]))) << x << "," << y;
}

// Stretches of random pictures, whole and cut, against the four-neighbour
// sum written out pixel by pixel: output column x samples u = x * sw / dw +
// SrcX, output row y (from the bottom) v = y * sh / dh + the rectangle's
// bottom row; weights in 65536ths, neighbours kept inside the rectangle.
TEST(RenderPixels, BilinearMatchesTheFourNeighbourSum) {
  constexpr int kW = 37, kH = 23;
  std::mt19937 random(11);
  std::vector<Px> picture(kW * kH);
  for (Px& p : picture) {
    const uint8_t a = static_cast<uint8_t>(random() % 4 == 0 ? 255 : random() % 256);
    p = Bgra(static_cast<uint8_t>(random() % (a + 1)), static_cast<uint8_t>(random() % (a + 1)),
             static_cast<uint8_t>(random() % (a + 1)), a);
  }
  auto weight = [](double fraction) {
    return static_cast<uint64_t>(std::clamp<long>(std::lrint(fraction * 65536), 0, 65536));
  };
  struct Case {
    int srcX, srcY, sw, sh, dw, dh;
  };
  const Case cases[] = {{0, 0, kW, kH, 80, 50},  {0, 0, kW, kH, 111, 23}, {0, 0, kW, kH, 37, 61},
                        {0, 0, kW, kH, 20, 11},  {5, 3, 20, 15, 67, 41},  {30, 10, 7, 13, 29, 5},
                        {0, 0, kW, kH, 203, 97}, {2, 1, 33, 21, 35, 22}};
  for (const bool plain : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (plain ? "baseline " : "") << c.srcX << "," << c.srcY << " " << c.sw << "x"
                                        << c.sh << " -> " << c.dw << "x" << c.dh);
      const BaselineKernels kernels(plain);
      c32bppDIB s, host;
      PixelSurface(s, kW, kH, picture, true);
      ASSERT_TRUE(host.InitializeDIB(c.dw, c.dh));
      ASSERT_TRUE(s.Render(nullptr, {.destWidth = c.dw,
                                     .destHeight = c.dh,
                                     .SrcX = c.srcX,
                                     .SrcY = c.srcY,
                                     .srcWidth = c.sw,
                                     .srcHeight = c.sh,
                                     .destHostDIB = &host}));
      const int lastCol = c.srcX + c.sw - 1;
      const int bottom = kH - c.srcY - c.sh, topRow = bottom + c.sh - 1;  // rows counted from the bottom
      auto source = [&](int x, int rowFromBottom) { return picture[(kH - 1 - rowFromBottom) * kW + x]; };
      int wrong = 0;
      for (int y = 0; y < c.dh && wrong < 5; ++y) {
        const double v = static_cast<double>(y) * (static_cast<double>(c.sh) / c.dh) + bottom;
        const double fv = std::floor(v);
        const int r0 = static_cast<int>(std::clamp<double>(fv, bottom, topRow)), r1 = std::min(r0 + 1, topRow);
        const uint64_t wy0 = (r0 < topRow && fv >= bottom) ? 65536 - weight(v - fv) : 65536;
        for (int x = 0; x < c.dw && wrong < 5; ++x) {
          const double u = static_cast<double>(x) * (static_cast<double>(c.sw) / c.dw) + c.srcX;
          const double fu = std::floor(u);
          const int c0 = static_cast<int>(std::clamp<double>(fu, c.srcX, lastCol)), c1 = std::min(c0 + 1, lastCol);
          const uint64_t wx0 = (c0 < lastCol && fu >= c.srcX) ? 65536 - weight(u - fu) : 65536;
          const Px q[4] = {source(c0, r0), source(c1, r0), source(c0, r1), source(c1, r1)};
          uint8_t expected[4];
          for (int k = 0; k < 4; ++k) {
            auto channel = [k](const Px& p) -> uint64_t { return k == 0 ? p.b : k == 1 ? p.g : k == 2 ? p.r : p.a; };
            const uint64_t low = channel(q[0]) * wx0 + channel(q[1]) * (65536 - wx0);
            const uint64_t high = channel(q[2]) * wx0 + channel(q[3]) * (65536 - wx0);
            expected[k] = static_cast<uint8_t>((low * wy0 + high * (65536 - wy0)) >> 32);
          }
          const Px want = Bgra(expected[0], expected[1], expected[2], expected[3]);
          const Px got = At(host, x, c.dh - 1 - y);
          if (got != want) {
            ++wrong;
            ADD_FAILURE() << "at " << x << "," << c.dh - 1 - y << " got " << got << " want " << want;
          }
        }
      }
    }
  }
}

}  // namespace
