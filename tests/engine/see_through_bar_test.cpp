#include "engine/see_through_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/layer_context.h"
#include "layer_fixtures.h"

namespace {

using engine::BarStroke;
using layertest::At;
using layertest::Bgra;

TEST(SeeThroughBarStrokes, EveryPositionOn240WithWidth30) {
  const BarStroke bl{0, 180, 60, 240}, br{180, 240, 240, 180}, tl{0, 60, 60, 0}, tr{180, 0, 240, 60};
  const std::vector<std::vector<BarStroke>> expected = {
      {},                                  // 0 "无"
      {bl},                                // 1 bottom left
      {{0, 225, 240, 225}},                // 2 bottom edge
      {br},                                // 3 bottom right
      {{15, 0, 15, 240}},                  // 4 left edge
      {{0, 120, 240, 120}},                // 5 middle
      {{225, 0, 225, 240}},                // 6 right edge
      {tl},                                // 7 top left
      {{0, 15, 240, 15}},                  // 8 top edge
      {tr},                                // 9 top right
      {bl, tr},                            // 10
      {br, tl},                            // 11
      {tl, tr},                            // 12
      {bl, tr, br, tl},                    // 13
  };
  for (int p = 0; p < static_cast<int>(expected.size()); ++p) {
    EXPECT_EQ(engine::SeeThroughBarStrokes(p, 240, 240, 30), expected[p]) << p;
  }
  EXPECT_TRUE(engine::SeeThroughBarStrokes(-1, 240, 240, 30).empty());
  EXPECT_TRUE(engine::SeeThroughBarStrokes(14, 240, 240, 30).empty());
  // Halves are kept: width 5 puts the edge band's centre 2.5 inside.
  EXPECT_EQ(engine::SeeThroughBarStrokes(8, 75, 75, 5), (std::vector<BarStroke>{{0, 2.5, 75, 2.5}}));
  // Width 100 on 75 x 75: the corner strokes start far outside the layer.
  EXPECT_EQ(engine::SeeThroughBarStrokes(1, 75, 75, 100), (std::vector<BarStroke>{{0, -125, 200, 75}}));
  EXPECT_EQ(engine::SeeThroughBarStrokes(5, 75, 51, 10), (std::vector<BarStroke>{{0, 25.5, 75, 25.5}}));
}

struct Bar : layertest::Stage {
  explicit Bar(int size, Bgra colour = {0, 0, 0, 0}) : Stage(size, size, colour) {}
  void Draw(const char* position) {
    settings.Value("ImageAlphaLine", position);
    engine::DrawSeeThroughBar(Context());
  }
  int Alpha(int x, int y) const { return At(layer, x, y).a; }
};

TEST(SeeThroughBar, DefaultDrawsNothing) {
  Bar bar(40);
  engine::DrawSeeThroughBar(bar.Context());
  EXPECT_TRUE(bar.ChangedBox().Empty());
  bar.Draw("横");  // a value outside the list
  EXPECT_TRUE(bar.ChangedBox().Empty());
}

// Pixel centres lie on whole coordinates: a band from y = 210 to 240 covers
// rows 211 to 239 fully and row 210 by half; its flat ends at x = 0 and 240
// cover column 0 by half and column 239 fully.
TEST(SeeThroughBar, BottomBandCoversTheBottomWidthAtTheOpacityAlpha) {
  Bar bar(240);
  bar.Draw("下面");
  // 20 % of 255 is 51; white at alpha 51 on a transparent layer.
  EXPECT_EQ(At(bar.layer, 120, 239), (Bgra{51, 51, 51, 51}));
  EXPECT_EQ(At(bar.layer, 1, 211), (Bgra{51, 51, 51, 51}));
  EXPECT_EQ(bar.Alpha(0, 220), 26);  // the flat end at x = 0 covers half of column 0
  EXPECT_EQ(bar.Alpha(239, 225), 51);
  EXPECT_EQ(bar.Alpha(120, 210), 26);  // half covered
  EXPECT_EQ(bar.Alpha(120, 209), 0);
  EXPECT_EQ(bar.ChangedBox(), (layertest::Box{0, 210, 240, 240}));
}

TEST(SeeThroughBar, EdgeAndMiddleBandsLieWhereTheirPositionSays) {
  struct Row {
    const char* position;
    layertest::Box box;  // the touched pixels
  };
  // Width 30 on 240 x 240; each band touches one half-covered line of pixels
  // beyond its 29 full ones, the middle band one on each side.
  const Row rows[] = {{"左面", {0, 0, 31, 240}}, {"右面", {210, 0, 240, 240}}, {"上面", {0, 0, 240, 31}},
                      {"下面", {0, 210, 240, 240}}, {"中心", {0, 105, 240, 136}}};
  for (const Row& r : rows) {
    Bar bar(240);
    bar.Draw(r.position);
    EXPECT_EQ(bar.ChangedBox(), r.box) << r.position;
  }
}

TEST(SeeThroughBar, CornerPositionsMarkTheirCornersOnly) {
  // Points on the centre lines of the four corner strokes (2w = 60 from the
  // corner) and the layer's middle.
  const int bl[2] = {30, 210}, br[2] = {210, 210}, tl[2] = {30, 30}, tr[2] = {210, 30};
  struct Row {
    const char* position;
    bool bl, br, tl, tr;
  };
  const Row rows[] = {{"左下角", true, false, false, false}, {"右下角", false, true, false, false},
                      {"左上角", false, false, true, false}, {"右上角", false, false, false, true},
                      {"对角1", true, false, false, true},   {"对角2", false, true, true, false},
                      {"对角3", false, false, true, true},   {"对角4", true, true, true, true}};
  for (const Row& r : rows) {
    Bar bar(240);
    bar.Draw(r.position);
    EXPECT_EQ(bar.Alpha(bl[0], bl[1]), r.bl ? 51 : 0) << r.position;
    EXPECT_EQ(bar.Alpha(br[0], br[1]), r.br ? 51 : 0) << r.position;
    EXPECT_EQ(bar.Alpha(tl[0], tl[1]), r.tl ? 51 : 0) << r.position;
    EXPECT_EQ(bar.Alpha(tr[0], tr[1]), r.tr ? 51 : 0) << r.position;
    EXPECT_EQ(bar.Alpha(120, 120), 0) << r.position;
    // The corner pixel itself lies beyond the band (the band's centre line
    // crosses the edges 60 pixels away).
    EXPECT_EQ(bar.Alpha(0, 239), 0) << r.position;
    EXPECT_EQ(bar.Alpha(239, 0), 0) << r.position;
  }
}

TEST(SeeThroughBar, OverlappingCornerBandsBlendDenser) {
  Bar bar(75);
  bar.Draw("对角3");
  // (37.5, 22.5) lies on both top centre lines: 0.2 over 0.2 gives 0.36.
  EXPECT_EQ(bar.Alpha(37, 22), 92);
  EXPECT_EQ(bar.Alpha(10, 50), 51);  // only the top-left band
}

TEST(SeeThroughBar, OpacityWidthAndColourSettings) {
  struct Row {
    const char* opacity;
    const char* colour;
    Bgra inside;
  };
  const Row rows[] = {{"5", "FFFFFF", {13, 13, 13, 13}},    // 12.75 -> 13
                      {"40", "FFFFFF", {102, 102, 102, 102}},
                      {"100", "FF", {0, 0, 255, 255}},      // pure red
                      {"20", "804000", {26, 13, 0, 51}}};   // blue 0x80, green 0x40
  for (const Row& r : rows) {
    Bar bar(40);
    bar.settings.Value("ImageAlphaLineOpacity", r.opacity).Value("ImageAlphaLineColor", r.colour);
    bar.settings.Value("ImageAlphaLineWidth", "10");
    bar.Draw("上面");
    EXPECT_EQ(At(bar.layer, 20, 4), r.inside) << r.opacity << " " << r.colour;
    EXPECT_EQ(bar.ChangedBox(), (layertest::Box{0, 0, 40, 11})) << r.opacity;
  }
}

TEST(SeeThroughBar, AnOpacityThatIsNoByteDrawsNothing) {
  for (const char* opacity : {"101", "-5", "1e9"}) {
    Bar bar(40);
    bar.settings.Value("ImageAlphaLineOpacity", opacity);
    bar.Draw("下面");
    if (std::string(opacity) == "1e9") {
      EXPECT_EQ(bar.Alpha(20, 39), 3) << "leniently 1 %";
    } else {
      EXPECT_TRUE(bar.ChangedBox().Empty()) << opacity;
    }
  }
}

// On opaque pixels the band blends in linear light (gamma 2.2): white at
// 20 % over black is 255 x 0.2^(1 / 2.2).
TEST(SeeThroughBar, BlendsGammaCorrectedOverOpaquePixels) {
  Bar bar(60, {0, 0, 0, 255});
  bar.Draw("下面");
  const int expected = static_cast<int>(std::lround(255 * std::pow(51 / 255.0, 1 / 2.2)));
  const Bgra p = At(bar.layer, 30, 50);
  EXPECT_NEAR(p.r, expected, 1);
  EXPECT_EQ(p.r, p.g);
  EXPECT_EQ(p.a, 255);
}

}  // namespace
