// The mapped render puts a picture's own pixels at a real origin and scale:
// a copy at scale 1, resampling centred on the pixel centres otherwise, the
// outermost pixels repeated where the rectangle reaches past the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "image/render_fixtures.h"

namespace {

using renderfx::At;
using renderfx::Grey;
using renderfx::Make;
using renderfx::Px;

// A target surface of one grey, with its device context for the test.
struct Target {
  c32bppDIB surface;
  gdi::HDC dc = nullptr;
  Target(int w, int h, uint8_t grey) {
    EXPECT_TRUE(surface.InitializeDIB(w, h));
    renderfx::FillAll(surface, Grey(grey));
    dc = surface.LoadDIBinDC(true);
  }
  ~Target() { surface.LoadDIBinDC(false); }
};

// Random opaque noise: the worst case for any resampling that is not a copy.
void Noise(c32bppDIB& s, int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Make(s, w, h, [&](int, int) {
    return Px{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255};
  });
}

TEST(RenderMapped, ScaleOneAtAWholeOriginCopiesEveryPixel) {
  for (const auto& [w, h] : {std::pair{40, 30}, std::pair{41, 31}}) {
    c32bppDIB picture;
    Noise(picture, w, h, static_cast<unsigned>(w));
    picture.SetAlpha(true);
    picture.SetHighQualityInterpolation(true);
    Target target(w + 20, h + 20, 7);
    ASSERT_TRUE(picture.RenderMapped(
        target.dc, {.originX = 10, .originY = 10, .clip = {10, 10, w, h}}));
    int copied = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) copied += At(target.surface, x + 10, y + 10) == At(picture, x, y);
    EXPECT_EQ(copied, w * h) << w << "x" << h;
    // Nothing outside the rectangle.
    EXPECT_EQ(At(target.surface, 9, 9), Grey(7));
    EXPECT_EQ(At(target.surface, w + 10, h + 10), Grey(7));
  }
}

TEST(RenderMapped, TheRectanglePastThePictureRepeatsItsEdges) {
  c32bppDIB picture;
  Noise(picture, 6, 4, 3);
  picture.SetHighQualityInterpolation(true);
  Target target(10, 8, 0);
  // Mapped from (1, 1), drawn from (0, 0) two pixels larger each way.
  ASSERT_TRUE(picture.RenderMapped(target.dc,
                                   {.originX = 1, .originY = 1, .clip = {0, 0, 8, 6}}));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int sx = std::clamp(x - 1, 0, 5), sy = std::clamp(y - 1, 0, 3);
      EXPECT_EQ(At(target.surface, x, y), At(picture, sx, sy)) << x << "," << y;
    }
  }
}

// A sharp edge between a black and a white half, scaled: the result is
// symmetric about where the edge truly lands (pixel k before it mirrors pixel
// k after it: their values add up to white), whatever the scale.
TEST(RenderMapped, AScaledSharpEdgeIsSymmetricAboutItsTruePosition) {
  struct EdgeCase {
    int srcW, dstW;   // the edge lies at srcW / 2
    double edgeAt;    // where it lands: on a boundary (x.0) or a centre (x.5)
  };
  const EdgeCase cases[] = {
      {400, 300, 150},   // reduced to 3/4
      {400, 200, 100},   // halved
      {400, 100, 50},    // to a quarter
      {400, 800, 400},   // doubled
      {400, 500, 250},   // enlarged by 5/4
      {400, 401, 200.5}, // a hair larger: the edge on a pixel centre
      {400, 1203, 601.5},
  };
  for (const EdgeCase& c : cases) {
    c32bppDIB picture;
    Make(picture, c.srcW, 3, [&](int x, int) { return Grey(x < c.srcW / 2 ? 0 : 255); });
    picture.SetHighQualityInterpolation(true);
    Target target(c.dstW, 3, 128);
    const double scale = static_cast<double>(c.dstW) / c.srcW;
    ASSERT_TRUE(picture.RenderMapped(target.dc,
                                     {.scaleX = scale, .scaleY = 1, .clip = {0, 0, c.dstW, 3}}));
    const bool onCentre = c.edgeAt != static_cast<int>(c.edgeAt);
    const int first = static_cast<int>(c.edgeAt);  // the pixel right of a boundary, or the centre pixel
    if (onCentre) {
      EXPECT_NEAR(At(target.surface, first, 1).g, 127.5, 1.0) << c.dstW;
    }
    for (int k = 0; k < 4; ++k) {
      const int before = first - 1 - k;
      const int after = onCentre ? first + 1 + k : first + k;
      const int sum = At(target.surface, before, 1).g + At(target.surface, after, 1).g;
      // Within the rounding of 7-bit filter weights; half a pixel off would
      // miss by a hundred and more.
      EXPECT_NEAR(sum, 255, 4) << c.srcW << " to " << c.dstW << ", pixels " << before << " and " << after;
    }
    // Far from the edge the halves stay black and white.
    EXPECT_EQ(At(target.surface, 2, 1), Grey(0)) << c.dstW;
    EXPECT_EQ(At(target.surface, c.dstW - 3, 1), Grey(255)) << c.dstW;
  }
}

TEST(RenderMapped, HalfAPixelOffMixesEachPixelWithItsNeighbourEvenly) {
  c32bppDIB picture;
  Make(picture, 4, 1, [](int x, int) { return Grey(static_cast<uint8_t>(x * 60)); });
  picture.SetHighQualityInterpolation(true);
  Target target(4, 1, 0);
  ASSERT_TRUE(picture.RenderMapped(target.dc, {.originX = 0.5, .clip = {0, 0, 4, 1}}));
  // Pixel x samples the picture at x - 0.5: halfway between x - 1 and x.
  EXPECT_EQ(At(target.surface, 0, 0).g, 0);
  for (int x = 1; x < 4; ++x) EXPECT_NEAR(At(target.surface, x, 0).g, x * 60 - 30, 1) << x;
}

TEST(RenderMapped, AnOpaquePictureIgnoresItsFourthByteAndASeeThroughOneBlends) {
  c32bppDIB opaque;
  Make(opaque, 2, 1, std::vector<Px>{{10, 20, 30, 0}, {40, 50, 60, 77}});
  opaque.SetAlpha(false);
  Target a(2, 1, 200);
  ASSERT_TRUE(opaque.RenderMapped(a.dc, {.clip = {0, 0, 2, 1}}));
  EXPECT_EQ(At(a.surface, 0, 0), (Px{10, 20, 30, 255}));
  EXPECT_EQ(At(a.surface, 1, 0), (Px{40, 50, 60, 255}));

  c32bppDIB half;
  Make(half, 1, 1, std::vector<Px>{{64, 64, 64, 128}});
  half.SetAlpha(true);
  Target b(1, 1, 200);
  ASSERT_TRUE(half.RenderMapped(b.dc, {.clip = {0, 0, 1, 1}}));
  EXPECT_NEAR(At(b.surface, 0, 0).g, 64 + 200 * 127 / 255, 1);
}

// The picture drawn over a clip rectangle changes the pixels inside it and
// none outside, on any side: the mapping places the picture well beyond the
// clip on all four sides (so a draw that ignored the clip, or let it grow by
// a pixel, would paint there), on a target with room around the clip. At
// scale 1, scaled down and up, at fractional origins, and for pictures
// beyond what one Cairo fill holds (drawn in parts, or averaged first).
TEST(RenderMapped, LeavesEveryPixelOutsideItsClipAlone) {
  struct Case {
    const char* what;
    int w, h;             // the picture
    double scaleX, scaleY;
    double originX, originY;
  } cases[] = {
      {"copy", 60, 50, 1, 1, -5, -7},
      {"reduced, fractional origin", 300, 200, 0.25, 0.3, -9.5, -11.25},
      {"enlarged", 12, 10, 7.5, 6.25, -13, -17.5},
      {"40000 wide: in parts", 40000, 6, 0.0015, 10, -3.25, -25},
      {"6 x 40000 tall: in parts", 6, 40000, 10, 0.0015, -15, -3.25},
      {"65536 wide onto 60 pixels: averaged", 65536, 4, 60.0 / 65536, 30, -4, -30},
  };
  constexpr int kW = 60, kH = 50;                          // the target
  constexpr int kClipX = 17, kClipY = 13, kClipW = 23, kClipH = 19;  // room on every side
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c32bppDIB picture;
    Make(picture, c.w, c.h, [](int, int) { return Px{40, 200, 90, 255}; });
    picture.SetHighQualityInterpolation(true);
    // The picture reaches past the clip on every side.
    ASSERT_LT(c.originX, kClipX);
    ASSERT_LT(c.originY, kClipY);
    ASSERT_GT(c.originX + c.w * c.scaleX, kClipX + kClipW);
    ASSERT_GT(c.originY + c.h * c.scaleY, kClipY + kClipH);
    Target target(kW, kH, 7);
    ASSERT_TRUE(picture.RenderMapped(target.dc, {.originX = c.originX,
                                                 .originY = c.originY,
                                                 .scaleX = c.scaleX,
                                                 .scaleY = c.scaleY,
                                                 .clip = {kClipX, kClipY, kClipW, kClipH}}));
    int outsideChanged = 0, insideKept = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= kClipX && x < kClipX + kClipW && y >= kClipY && y < kClipY + kClipH;
        const Px p = At(target.surface, x, y);
        if (inside) {
          insideKept += p != (Px{40, 200, 90, 255});
        } else if (p != Grey(7)) {
          if (++outsideChanged <= 4) ADD_FAILURE() << "outside the clip: " << x << "," << y << " " << p;
        }
      }
    }
    EXPECT_EQ(outsideChanged, 0);
    EXPECT_EQ(insideKept, 0) << "pixels inside the clip not painted with the picture";
  }
}

// Pictures wider or taller than Cairo draws in one piece: 32767 pixels (one
// more than its pixel library takes) and beyond. A picture of two halves,
// red and blue along its length, shrunk onto a short line shows the halves
// in their order (a destination pixel samples hundreds of picture pixels of
// one half; reduced more than a thousand times, the picture is averaged
// first); 40000 x 300 reduced to 1000 x 300, a ramp, shows the ramp.
TEST(RenderMapped, PicturesWiderOrTallerThanCairoDrawsAreDrawn) {
  struct Case {
    int length;
    bool tall;
    int drawn;
  };
  for (const Case& c : {Case{32767, false, 100}, Case{32767, true, 100}, Case{33000, false, 100},
                        Case{40000, true, 100}, Case{65536, true, 50}, Case{65536, false, 50}}) {
    const int length = c.length, kDrawn = c.drawn;
    const bool tall = c.tall;
    SCOPED_TRACE(std::to_string(length) + (tall ? " tall onto " : " wide onto ") + std::to_string(kDrawn));
    c32bppDIB picture;
    const Px red{0, 0, 255, 255}, blue{255, 0, 0, 255};
    Make(picture, tall ? 4 : length, tall ? length : 4,
         [&](int x, int y) { return (tall ? y : x) < length / 2 ? red : blue; });
    picture.SetHighQualityInterpolation(true);
    Target target(tall ? 4 : kDrawn, tall ? kDrawn : 4, 7);
    const double scale = static_cast<double>(kDrawn) / length;
    ASSERT_TRUE(picture.RenderMapped(target.dc, {.scaleX = tall ? 1 : scale,
                                                 .scaleY = tall ? scale : 1,
                                                 .clip = {0, 0, tall ? 4 : kDrawn, tall ? kDrawn : 4}}));
    for (int k = 0; k < kDrawn; ++k) {
      if (k == kDrawn / 2 - 1 || k == kDrawn / 2) continue;  // the edge between the halves
      EXPECT_EQ(tall ? At(target.surface, 1, k) : At(target.surface, k, 1), k < kDrawn / 2 ? red : blue) << k;
    }
  }
  c32bppDIB ramp;
  Make(ramp, 40000, 300, [](int x, int) { return Grey(static_cast<uint8_t>(x * 255 / 39999)); });
  ramp.SetHighQualityInterpolation(true);
  Target target(1000, 300, 7);
  ASSERT_TRUE(ramp.RenderMapped(target.dc, {.scaleX = 1000.0 / 40000, .clip = {0, 0, 1000, 300}}));
  for (int y : {0, 150, 299}) {
    for (int x = 0; x < 1000; x += 37) {
      // Pixel x covers picture columns 40x to 40x + 40: their mean.
      EXPECT_NEAR(At(target.surface, x, y).g, (40 * x + 19.5) * 255 / 39999, 2) << x << "," << y;
    }
  }
}

TEST(RenderMapped, Refusals) {
  c32bppDIB empty;
  Target target(4, 4, 0);
  EXPECT_FALSE(empty.RenderMapped(target.dc, {.clip = {0, 0, 4, 4}}));
  c32bppDIB picture;
  Make(picture, 2, 2, [](int, int) { return Grey(9); });
  EXPECT_FALSE(picture.RenderMapped(nullptr, {.clip = {0, 0, 4, 4}}));
  EXPECT_FALSE(picture.RenderMapped(target.dc, {.clip = {0, 0, 0, 4}}));
  EXPECT_FALSE(picture.RenderMapped(target.dc, {.scaleX = 0, .clip = {0, 0, 4, 4}}));
  EXPECT_FALSE(picture.RenderMapped(target.dc, {.scaleY = -1, .clip = {0, 0, 4, 4}}));
  EXPECT_FALSE(picture.RenderMapped(target.dc, {.originX = std::nan(""), .clip = {0, 0, 4, 4}}));
  EXPECT_EQ(At(target.surface, 0, 0), Grey(0));
}

}  // namespace
