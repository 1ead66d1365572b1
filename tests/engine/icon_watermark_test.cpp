/*
 * Tests for engine::DrawIconWatermark. Each case builds a Stage layer and writes an opaque red PNG
 * icon into its own temporary folder. It names that file in the settings, sets a position and
 * compares the box the draw changed, and some of its pixels, with the expected ones. The cases
 * cover named positions inset by margins taken from the frame width, custom positions that ignore
 * the frame, refusal of unknown positions and unreadable files, tiling, an oversized icon, and
 * opacity blending.
 */
#include <gtest/gtest.h>

#include "engine/layer_context.h"
#include "layer_fixtures.h"
#include "support/testutil.h"

namespace {

using layertest::At;
using layertest::Bgra;
using layertest::Box;

// Kept in Bgra order (blue, green, red, alpha), so this is opaque pure red.
constexpr Bgra kRed{0, 0, 255, 255};

// A picture file of w x h opaque red pixels.
std::string IconFile(const testutil::TempDir& dir, int w, int h, const char* name = "icon.png") {
  c32bppDIB icon;
  icon.InitializeDIB(w, h);
  layertest::Fill(icon, kRed);
  const std::string path = dir.File(name);
  EXPECT_TRUE(icon.SaveToFile_PNG(path, false));
  return path;
}

struct Icon : layertest::Stage {
  testutil::TempDir dir;
  // The TempDir member is built before this body runs, so the icon file exists by the time the
  // settings name it; each Icon has its own folder.
  Icon(int w, int h, int iconW, int iconH) : Stage(w, h) {
    settings.Value("ImageIconFile", IconFile(dir, iconW, iconH));
  }
  // Sets the position, then draws, and returns only the box the draw changed, so an empty box
  // means nothing was drawn.
  Box Draw(const char* position) {
    settings.Value("ImageIcon", position);
    engine::DrawIconWatermark(Context());
    return ChangedBox();
  }
};

TEST(IconWatermark, SitsWhereTheChoiceSaysInsetByTheFrameMargins) {
  struct Row {
    int16_t frame;
    const char* position;
    Box box;
  };
  // A 4 x 3 icon on 60 x 50.
  const Row rows[] = {{5, "左下角", {10, 39, 14, 42}},   // margins 10 and 8
                      {5, "右上角", {46, 8, 50, 11}},
                      {5, "中心", {28, 24, 32, 27}},     // 23.5 -> 24
                      {15, "下面", {28, 25, 32, 28}},    // margins 30 and 22
                      {15, "右面", {26, 24, 30, 27}},
                      {0, "左上角", {0, 0, 4, 3}},
                      {25, "35x35", {35, 35, 39, 38}},   // custom positions ignore the frame
                      {5, "-1x-1", {55, 46, 59, 49}},
                      {5, "50%x-10%", {30, 42, 34, 45}}};  // y = -5 + 50 - 3
  // Worked rows: 左下角 with frame 5 gives x 10 and y 50-8-3 = 39; 右上角 gives x 60-10-4 = 46; 中心 gives
  // x (60-4)/2 = 28 and y (50-3)/2 = 23.5, rounded to 24; 右面 with frame 15 gives x 60-30-4 = 26;
  // "-1x-1" ends the icon one pixel in from the right and bottom, at 60-1-4 = 55 and 50-1-3 = 46.
  for (const Row& r : rows) {
    Icon icon(60, 50, 4, 3);
    icon.frame.FrameWidth = r.frame;
    EXPECT_EQ(icon.Draw(r.position), r.box) << r.position << " frame " << r.frame;
    // The box's top-left pixel must be red, so the icon itself sits there and not merely some
    // change.
    EXPECT_EQ(At(icon.layer, r.box.left, r.box.top), kRed) << r.position;
  }
}

TEST(IconWatermark, DrawsNothingWithoutAPositionOrAPicture) {
  {
    Icon icon(30, 30, 4, 3);
    EXPECT_TRUE(icon.Draw("无").Empty());
    // Only a lowercase x separates a custom position; anything the parser does not know draws
    // nothing.
    EXPECT_TRUE(icon.Draw("35X35").Empty());  // capital X
    EXPECT_TRUE(icon.Draw("abc").Empty());
  }
  // An empty name, a missing file, 200 bytes of 'x' and a folder must each leave the layer
  // untouched.
  for (const char* file : {"", "missing.png", "notapicture.png", "."}) {
    Icon icon(30, 30, 4, 3);
    testutil::WriteFile(icon.dir.File("notapicture.png"), std::vector<uint8_t>(200, 'x'));
    // The empty case passes an empty path, not the folder path with nothing appended.
    icon.settings.Value("ImageIconFile", *file ? icon.dir.File(file) : "");
    EXPECT_TRUE(icon.Draw("左上角").Empty()) << file;
  }
}

TEST(IconWatermark, TilesFromTheCornerWithFivePixelGaps) {
  Icon icon(20, 12, 4, 3);
  icon.frame.FrameWidth = 10;  // margins play no part
  icon.Draw("平铺");
  // Columns start at 0, 9, 18 (the last one cut), rows at 0 and 8.
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The step is the icon plus a gap of 5: 4+5 = 9 across, 3+5 = 8 down. So x 9–12 is red, x
      // 13–17 is gap, and the tile at 18 is cut after x 19.
      const bool inTile = (x % 9) < 4 && (y % 8) < 3;
      EXPECT_EQ(At(icon.layer, x, y), inTile ? kRed : icon.ground) << x << "," << y;
    }
  }
}

TEST(IconWatermark, AnIconLargerThanTheLayerBothWaysTilesAsOneShrunkCopy) {
  // A 30 x 30 icon does not fit 20 x 12 either way. It is shrunk to one copy that covers the whole
  // layer.
  Icon icon(20, 12, 30, 30);
  EXPECT_EQ(icon.Draw("平铺"), (Box{0, 0, 20, 12}));
  EXPECT_EQ(At(icon.layer, 19, 11), kRed);
}

TEST(IconWatermark, OpacityWeakensTheIcon) {
  struct Row {
    const char* opacity;
    int red;  // over the ground's 40
  };
  // Red 255 over a ground of 40: at 50 this gives 40 + 215 × 0.5 = 147.5, about 148. At 5 it gives
  // 40 + 10.75, about 51. "abc" leaves the ground.
  const Row rows[] = {{"100", 255}, {"50", 148}, {"5", 51}, {"abc", 40}};
  for (const Row& r : rows) {
    Icon icon(20, 20, 4, 3);
    icon.settings.Value("ImageIconOpacity", r.opacity);
    icon.Draw("中心");
    // (9,9) lies inside the centred 4 x 3 icon on 20 x 20, whose x runs 8–11. The alpha stays 255
    // because the ground is opaque.
    EXPECT_NEAR(At(icon.layer, 9, 9).r, r.red, 1) << r.opacity;
    EXPECT_EQ(At(icon.layer, 9, 9).a, 255);
  }
}

}  // namespace
