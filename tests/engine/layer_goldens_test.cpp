// Reference pictures of the overlay stages: one small scene per stage,
// compared with a PNG kept in tests/engine/golden within 2 per channel, so
// that a change to the drawing shows as a picture a person can look at.
// A missing reference is written when DEVEROVU_WRITE_GOLDEN=1 is set (then
// commit it); without it a missing reference fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "engine/layer_context.h"
#include "layer_fixtures.h"
#include "support/testutil.h"

namespace {

using layertest::At;
using layertest::Bgra;

// References are read from and written into the source tree rather than the build directory, so a
// newly written one sits where it can be committed.
std::string GoldenPath(const std::string& name) { return testutil::SourceDir() + "/tests/engine/golden/" + name + ".png"; }

// Existence is tested by reading the whole file, so a file that ReadFile cannot read counts as
// absent.
bool FileThere(const std::string& path) {
  std::vector<uint8_t> bytes;
  return testutil::ReadFile(path, bytes);
}

// A ground that shows how the overlays blend: an opaque diagonal ramp with a
// see-through band down the left side.
void Ground(c32bppDIB& layer) {
  // Channels are stored premultiplied: each is scaled by a/255, so the six left columns hold alpha
  // 96 and weakened colour. For example, red at x=0 is 200*96/255 = 75, while at x=10 (opaque) it
  // is 190.
  for (int y = 0; y < layer.Height(); ++y) {
    uint8_t* p = layer.RowTop(y);
    for (int x = 0; x < layer.Width(); ++x, p += 4) {
      const int a = x < 6 ? 96 : 255;
      p[0] = static_cast<uint8_t>((x * 3 + y) % 256 * a / 255);
      p[1] = static_cast<uint8_t>((y * 4) % 256 * a / 255);
      p[2] = static_cast<uint8_t>((200 - x) * a / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  }
}

// When the reference is absent and the variable is exactly "1", the picture is saved, reloaded and
// compared like any other. A fresh reference therefore passes unless the PNG round trip moves a
// channel by more than 2.
void ExpectMatchesGolden(c32bppDIB& picture, const std::string& name) {
  const std::string path = GoldenPath(name);
  if (!FileThere(path)) {
    const char* write = std::getenv("DEVEROVU_WRITE_GOLDEN");
    ASSERT_TRUE(write != nullptr && std::string(write) == "1")
        << "no reference picture " << path << "; run with DEVEROVU_WRITE_GOLDEN=1 to make it";
    ASSERT_TRUE(picture.SaveToFile_PNG(path, false)) << path;
    std::cout << "wrote " << path << "\n";
  }
  c32bppDIB golden;
  ASSERT_TRUE(golden.LoadPicture_File(path)) << path;
  ASSERT_EQ(golden.Width(), picture.Width()) << name;
  ASSERT_EQ(golden.Height(), picture.Height()) << name;
  // The largest single-channel difference over all pixels is kept, together with the first pixel
  // reaching it (strict >). For differences 1, 3, 3 in scan order, the message names the pixel of
  // the first 3.
  int worst = 0, wx = 0, wy = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Bgra a = At(picture, x, y), b = At(golden, x, y);
      const int d = std::max({std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r), std::abs(a.a - b.a)});
      if (d > worst) worst = d, wx = x, wy = y;
    }
  }
  EXPECT_LE(worst, 2) << name << ": pixel (" << wx << ", " << wy << ") differs by " << worst << " from " << path;
}

// Each scene starts from the ramp ground and replaces both default font names with DejaVu Sans
// before any stage draws.
struct Scene : layertest::Stage {
  Scene(int w, int h) : Stage(w, h) {
    Ground(layer);
    settings.Value("ImageBadgeFontName", "DejaVu Sans").Value("ImageTextFontName", "DejaVu Sans");
  }
};

// Two bars are drawn onto the same layer in order, so the second bar blends over the first where
// they cross.
TEST(LayerGoldens, SeeThroughBar) {
  Scene scene(64, 48);
  scene.settings.Value("ImageAlphaLine", "对角4")
      .Value("ImageAlphaLineWidth", "10")
      .Value("ImageAlphaLineOpacity", "40")
      .Value("ImageAlphaLineColor", "93C9FF");
  engine::DrawSeeThroughBar(scene.Context());
  scene.settings.Value("ImageAlphaLine", "中心").Value("ImageAlphaLineWidth", "5").Value("ImageAlphaLineColor", "FF");
  engine::DrawSeeThroughBar(scene.Context());
  ExpectMatchesGolden(scene.layer, "see_through_bar");
}

TEST(LayerGoldens, IconWatermark) {
  testutil::TempDir dir;
  // An icon with soft alpha: a disc fading out towards its rim.
  c32bppDIB icon;
  ASSERT_TRUE(icon.InitializeDIB(9, 7));
  // Alpha falls by 20 per unit of squared distance from (4, 3) and is clamped at 0. At (2, 3), d2
  // = 4 gives 175; the corners (d2 = 25) and the ends of row 3 (d2 = 16) are fully transparent.
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      const int d2 = (x - 4) * (x - 4) + (y - 3) * (y - 3);
      const int a = std::max(0, 255 - d2 * 20);
      icon.SetPixel(x, y, 0x20A0F0, a, false);
    }
  }
  ASSERT_TRUE(icon.SaveToFile_PNG(dir.File("icon.png"), false));
  Scene scene(64, 48);
  scene.settings.Value("ImageIconFile", dir.File("icon.png")).Value("ImageIcon", "平铺").Value("ImageIconOpacity",
                                                                                            "60");
  engine::DrawIconWatermark(scene.Context());
  // Only the second, corner draw sees a frame width of 5; the tiled pass ran with the frame
  // parameters at their defaults.
  scene.frame.FrameWidth = 5;
  scene.settings.Value("ImageIcon", "右下角").Value("ImageIconOpacity", "100");
  engine::DrawIconWatermark(scene.Context());
  ExpectMatchesGolden(scene.layer, "icon_watermark");
}

TEST(LayerGoldens, Badge) {
  Scene scene(100, 90);
  scene.settings.Value("ImageBadgePos", "中心").Value("ImageBadgeShadowDepth", "3").Value("ImageBadgeFontAngel",
                                                                                        "30");
  // The first badge keeps the defaults except for its centre position, shadow depth and a 30
  // degree angle. The second then changes many rows at once and draws over it.
  engine::DrawBadgeLayer(scene.Context());
  scene.settings.Value("ImageBadgePos", "-2x2")
      .Value("ImageBadgeSize", "60")
      .Value("ImageBadgeColorStyle", "3")
      .Value("ImageBadgeTouch", "10")
      .Value("ImageBadgeTouchSize", "10")
      .Value("ImageBadgeFrameWidth", "2")
      .Value("ImageBadgeShadowStyle", "阴影")
      .Value("ImageBadge", "A\\nB")
      .Value("ImageBadgeOpacity", "70");
  engine::DrawBadgeLayer(scene.Context());
  ExpectMatchesGolden(scene.layer, "badge");
}

TEST(LayerGoldens, Text) {
  Scene scene(160, 90);
  // The frame width is set before both text draws, so both the top-left and bottom-right
  // placements run with it.
  scene.frame.FrameWidth = 5;
  scene.settings.Value("ImageTextPos", "左上角")
      .Value("ImageText", "Deverovu\\n你自己的")
      .Value("ImageTextAlignment", "右面")
      .Value("ImageTextShadowDepth", "2");
  engine::DrawTextLayer(scene.Context());
  scene.settings.Value("ImageTextPos", "右下角")
      .Value("ImageText", "Turned")
      .Value("ImageTextFontAngel", "330")
      .Value("ImageTextFontBold", "是")
      .Value("ImageTextColor", "FFFF")
      .Value("ImageTextShadowStyle", "阴影")
      .Value("ImageTextOpacity", "80");
  // This second draw adds turned, bold, shadowed text at 80 % opacity over the first.
  engine::DrawTextLayer(scene.Context());
  ExpectMatchesGolden(scene.layer, "text");
}

}  // namespace
