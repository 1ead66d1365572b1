#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/layer_context.h"
#include "layer_fixtures.h"

namespace {

using layertest::At;
using layertest::Bgra;
using layertest::Box;

constexpr Bgra kBlack{0, 0, 0, 255};
constexpr Bgra kWhite{255, 255, 255, 255};

// The text block the stage sets: the stage's font (face "DejaVu Sans" at 10
// points) drawn on its own surface.
std::unique_ptr<c32bppDIB> Block(const std::string& text, int alignment = 6, bool bold = false) {
  gdi::Font font;
  font.name = "DejaVu Sans";
  font.size = 10;
  font.bold = bold;
  auto block = std::make_unique<c32bppDIB>();
  block->DrawText_stdFont(font, text, alignment, 0, 0, 0, 0, 0xFFFFFF, -1);
  return block;
}

struct Text : layertest::Stage {
  explicit Text(int w = 240, int h = 240, Bgra colour = kBlack) : Stage(w, h, colour) {
    settings.Value("ImageTextFontName", "DejaVu Sans").Value("ImageTextShadowStyle", "无");
  }
  Box Draw(const char* position, const char* text = "Hello") {
    settings.Value("ImageTextPos", position).Value("ImageText", text);
    engine::DrawTextLayer(Context());
    return ChangedBox();
  }
};

// A font size from a hand-edited file beyond what the output can show (an em
// taller than its shorter side) keeps the design size of 8.25 points and is
// told once; a listed size is always drawn.
TEST(TextLayer, AFontOverTheOutputsLimitKeepsTheDesignSizeAndIsTold) {
  struct Row {
    const char* size;
    bool told;
    int minHeight, maxHeight;  // of the drawn box
  } rows[] = {
      {"300", true, 1, 20},    // 400-pixel em on 240 x 240: 8.25 points instead
      {"2000", true, 1, 20},
      {"72", false, 60, 240},  // the largest listed size
      {"180", false, 150, 240},
  };
  for (const Row& r : rows) {
    Text stage;
    std::vector<std::string> notices;
    stage.settings.Value("ImageTextFontSize", r.size).Value("ImageTextPos", "中心").Value("ImageText", "W");
    engine::LayerContext context = stage.Context();
    context.notices = &notices;
    engine::DrawTextLayer(context);
    const Box box = stage.ChangedBox();
    EXPECT_GE(box.bottom - box.top, r.minHeight) << r.size;
    EXPECT_LE(box.bottom - box.top, r.maxHeight) << r.size;
    ASSERT_EQ(notices.size(), r.told ? 1u : 0u) << r.size;
    if (r.told) {
      EXPECT_NE(notices[0].find(r.size), std::string::npos) << notices[0];
    }
  }
}

// The stage's output equals the block drawn by hand at the corner that the
// position and the frame's margins give.
TEST(TextLayer, PutsTheBlockAtTheAnchorInsetByTheTextMargins) {
  const auto block = Block("Hello");
  const int w = block->Width(), h = block->Height();
  ASSERT_GT(w, 0);
  struct Row {
    int16_t frame;
    const char* position;
    int x, y;
  };
  // The centred axis: half the difference, halves to the even neighbour.
  const int cx = static_cast<int>(std::nearbyint((240 - w) / 2.0));
  const int cy = static_cast<int>(std::nearbyint((240 - h) / 2.0));
  const Row rows[] = {{5, "左下角", 20, 240 - h - 12},  // margins 20 and 12
                      {5, "右上角", 240 - w - 20, 12},
                      {5, "中心", cx, cy},
                      {15, "右下角", 240 - w - 40, 240 - h - 28},  // 40 and 28 (27.5 rounds up)
                      {25, "左面", 60, cy},                        // 60 and 42
                      {0, "上面", cx, 5},
                      {30, "35x35", 35, 35}};
  for (const Row& r : rows) {
    Text stage;
    stage.frame.FrameWidth = r.frame;
    stage.Draw(r.position);
    Text expected;
    c32bppDIB copy;
    block->CopyImageTo(&copy);
    copy.Render(expected.layer.LoadDIBinDC(true), {.destX = r.x, .destY = r.y});
    expected.layer.LoadDIBinDC(false);
    ASSERT_FALSE(stage.ChangedBox().Empty()) << r.position;
    EXPECT_EQ(stage.ChangedBox(), expected.ChangedBox()) << r.position << " frame " << r.frame;
    EXPECT_EQ(std::memcmp(stage.layer.BitsPointer(), expected.layer.BitsPointer(), 240 * 240 * 4), 0) << r.position;
  }
}

TEST(TextLayer, DrawsNothingInTheseCases) {
  struct Row {
    const char* key;
    const char* value;
  };
  const Row rows[] = {{"ImageTextPos", "无"},          {"ImageText", ""},
                      {"ImageTextAlignment", "居中"},  // not in the list
                      {"ImageTextOpacity", "abc"},     {"ImageTextPos", "35X35"},
                      {"ImageTextPos", "abc"},         {"ImageTextPos", "99999999999x0"}};
  for (const Row& r : rows) {
    Text stage;
    stage.settings.Value("ImageTextPos", "中心").Value("ImageText", "Hello").Value(r.key, r.value);
    engine::DrawTextLayer(stage.Context());
    EXPECT_TRUE(stage.ChangedBox().Empty()) << r.key << " = " << r.value;
  }
}

// The ink of the text drawn alone, then with each shadow style: the offset
// shadow grows the ink 2d right and down; the spread one d every way. The
// offset stays right and down when the text is turned.
TEST(TextLayer, ShadowStylesOffsetOrSpreadTheSilhouette) {
  constexpr int d = 3;
  for (const char* angle : {"0", "90"}) {
    Box box[3];
    const char* styles[3] = {"无", "阴影", "扩散"};
    for (int s = 0; s < 3; ++s) {
      Text stage(240, 240, kWhite);
      stage.settings.Value("ImageTextShadowStyle", styles[s])
          .Value("ImageTextShadowDepth", "3")
          .Value("ImageTextColor", "FF")
          .Value("ImageTextFontAngel", angle);
      box[s] = stage.Draw("中心", "HHHH");
    }
    ASSERT_FALSE(box[0].Empty());
    // Offset: same corner as the text, blur reaching 2d beyond.
    EXPECT_NEAR(box[1].left, box[0].left, 1) << angle;
    EXPECT_NEAR(box[1].top, box[0].top, 1) << angle;
    EXPECT_NEAR(box[1].right, box[0].right + 2 * d, 1) << angle;
    EXPECT_NEAR(box[1].bottom, box[0].bottom + 2 * d, 1) << angle;
    // Spread: placed by its centre, which rounds back to the same corner
    // within a pixel, with the blur d beyond on every side.
    EXPECT_NEAR(box[2].left, box[0].left - d, 2) << angle;
    EXPECT_NEAR(box[2].top, box[0].top - d, 2) << angle;
    EXPECT_NEAR(box[2].right, box[0].right + d, 2) << angle;
    EXPECT_NEAR(box[2].bottom, box[0].bottom + d, 2) << angle;
    EXPECT_NEAR(box[2].right - box[2].left, box[0].right - box[0].left + 2 * d, 1) << angle;
  }
}

TEST(TextLayer, ADepthThatIsNoNumberDrawsTheTextWithoutShadow) {
  Text plain;
  plain.Draw("左上角");
  Text noDepth;
  noDepth.settings.Value("ImageTextShadowStyle", "阴影").Value("ImageTextShadowDepth", "3px");
  noDepth.Draw("左上角");
  EXPECT_EQ(std::memcmp(plain.layer.BitsPointer(), noDepth.layer.BitsPointer(), 240 * 240 * 4), 0);
}

// The lines of the block are aligned by the alignment setting: compare the
// ink of the short first line with the long second one.
TEST(TextLayer, AlignsTheLinesOfTheBlock) {
  const auto block = Block("HH\r\nHHHHHHHH");
  const int lineHeight = block->Height() / 2;
  struct Row {
    const char* alignment;
    int edge;  // 0 left edges agree, 1 centres, 2 right edges
  };
  for (const Row& r : {Row{"左面", 0}, Row{"中心", 1}, Row{"右面", 2}}) {
    Text stage;
    stage.settings.Value("ImageTextAlignment", r.alignment);
    stage.Draw("35x35", "HH\\nHHHHHHHH");
    // The block's two lines, split at its middle row.
    const Box a = layertest::Changed(stage.layer, stage.ground, 0, 35 + lineHeight);
    const Box b = layertest::Changed(stage.layer, stage.ground, 35 + lineHeight, 240);
    ASSERT_FALSE(a.Empty());
    ASSERT_FALSE(b.Empty());
    EXPECT_LT(a.right - a.left, b.right - b.left - 20) << r.alignment;
    switch (r.edge) {
      case 0: EXPECT_NEAR(a.left, b.left, 1) << r.alignment; break;
      case 1: EXPECT_NEAR(a.left + a.right, b.left + b.right, 2) << r.alignment; break;
      default: EXPECT_NEAR(a.right, b.right, 1) << r.alignment; break;
    }
  }
}

TEST(TextLayer, OnlyBackslashLowerNBreaksTheLine) {
  Text two, one;
  const Box a = two.Draw("左上角", "AB\\nCD");
  const Box b = one.Draw("左上角", "AB\\NCD");
  EXPECT_GT(a.bottom - a.top, 3 * (b.bottom - b.top) / 2);
  EXPECT_LT(a.right - a.left, b.right - b.left);
}

TEST(TextLayer, OpacityAndColour) {
  struct Row {
    const char* opacity;
    int peak;  // the brightest red over black
  };
  for (const Row& r : {Row{"100", 255}, Row{"50", 128}}) {
    Text stage;
    // Large enough for stems of full coverage.
    stage.settings.Value("ImageTextOpacity", r.opacity).Value("ImageTextColor", "FF").Value("ImageTextFontSize", "36");
    stage.Draw("中心", "HHHH");
    int peakRed = 0, peakOther = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 240; ++x) {
        peakRed = std::max(peakRed, At(stage.layer, x, y).r);
        peakOther = std::max({peakOther, At(stage.layer, x, y).g, At(stage.layer, x, y).b});
      }
    }
    EXPECT_NEAR(peakRed, r.peak, 2) << r.opacity;
    EXPECT_EQ(peakOther, 0);
  }
}

TEST(TextLayer, TilesWithoutShadowOrTurn) {
  const auto block = Block("Hi");
  Text plain, shadowed;
  plain.Draw("平铺", "Hi");
  shadowed.settings.Value("ImageTextShadowStyle", "扩散").Value("ImageTextShadowDepth", "4").Value(
      "ImageTextFontAngel", "90");
  shadowed.Draw("平铺", "Hi");
  EXPECT_EQ(std::memcmp(plain.layer.BitsPointer(), shadowed.layer.BitsPointer(), 240 * 240 * 4), 0);
  // The copies repeat with the block's size plus the gap of 5.
  const int px = block->Width() + 5, py = block->Height() + 5;
  for (int y = 0; y < block->Height(); ++y) {
    for (int x = 0; x < block->Width(); ++x) {
      ASSERT_EQ(At(plain.layer, x, y), At(plain.layer, x + px, y + py)) << x << "," << y;
    }
  }
  EXPECT_EQ(At(plain.layer, block->Width() + 2, 0), plain.ground);  // the gap
}

}  // namespace
