// Reference pictures of the layers the driver draws itself, kept as PNG in
// tests/engine/golden so that a change to the drawing shows up as a picture
// to look at. Run with DEVEROVU_UPDATE_GOLDENS=1 to write them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "engine/engine_fixture.h"
#include "platform/pictureio/imageio.h"

namespace {

using enginetest::EngineTest;

// Goldens are read from and written to the source tree, so "shadow" is
// tests/engine/golden/shadow.png there; an update run changes the kept files.
std::string GoldenPath(const std::string& name) {
  return testutil::SourceDir() + "/tests/engine/golden/" + name + ".png";
}

// Compares a surface with the golden picture within `tolerance` a channel
// (premultiplied values), or writes the golden when asked to.
void CheckGolden(c32bppDIB& picture, const std::string& name, int tolerance = 2) {
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("DEVEROVU_UPDATE_GOLDENS");
  // Only the exact value "1" rewrites; saving returns before any comparison, so an update run
  // passes whenever the PNG is written.
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(picture.SaveToFile_PNG(path, false)) << path;
    return;
  }
  imageio::Picture golden;
  ASSERT_TRUE(imageio::DecodeFile(path, golden)) << "missing golden " << path;
  // A size mismatch stops here, before the loops index pixels the surface does not have.
  ASSERT_EQ(golden.width, picture.Width()) << name;
  ASSERT_EQ(golden.height, picture.Height()) << name;
  int worst = 0, wx = 0, wy = 0;
  for (int y = 0; y < golden.height; ++y) {
    const uint8_t* mine = picture.RowTop(y);
    for (int x = 0; x < golden.width; ++x) {
      // The golden is decoded as straight BGRA, four bytes a pixel, rows top down.
      const uint8_t* g = golden.bgra.data() + (static_cast<size_t>(y) * golden.width + x) * 4;
      const int a = g[3];
      for (int c = 0; c < 4; ++c) {
        // The golden colour is premultiplied to match the surface: g 200 with alpha 128 gives
        // 200*128/255 = 100 (integer division). Alpha is compared as it is.
        const int want = c == 3 ? a : g[c] * a / 255;
        const int diff = std::abs(want - mine[x * 4 + c]);
        // Only the worst channel difference and its first position are kept, so a failure names
        // one pixel.
        if (diff > worst) {
          worst = diff;
          wx = x;
          wy = y;
        }
      }
    }
  }
  EXPECT_LE(worst, tolerance) << name << ": largest difference at " << wx << "," << wy;
}

// The workspace as a surface.
void WorkspacePicture(const toolkit::PictureBox& box, c32bppDIB& out) {
  ASSERT_TRUE(out.InitializeDIB(box.PixelWidth(), box.PixelHeight()));
  for (int y = 0; y < box.PixelHeight(); ++y) {
    // Each workspace point is copied with alpha 255.
    for (int x = 0; x < box.PixelWidth(); ++x) out.SetPixel(x, y, static_cast<int32_t>(box.Point(x, y)), 255);
  }
}

// One golden case. The name is both the trace label and the golden file name; withSource loads the
// source picture; values are laid over the default settings.
struct Layer {
  const char* name;
  bool withSource;
  std::map<std::string, std::string> values;
};

TEST_F(EngineTest, LayersMatchTheirGoldenPictures) {
  const std::string source = Source("golden.png", 96, 64, true);
  const Layer layers[] = {
      {"base_fill", false, {{"ImagePNGOpacity", "50"}, {"ImageFrameColor", "3399CC"}}},
      {"picture_corners",
       true,
       {{"ImageRadiusSize", "20"}, {"ImageRadiusTL", "斜角"}, {"ImageRadiusTR", "直角"}, {"ImageFrameWidth", "5"}}},
      {"back_shape", false, {{"ImageBackShapeColorStyle", "3"}, {"ImageBackShapeFrameWidth", "4"}}},
      {"shadow", true, {{"ImageShadowStyle", "扩散"}, {"ImageShadowDepth", "5"}, {"ImageFrameWidth", "10"}}},
      {"opacity", true, {{"ImageOpacity", "50"}, {"ImageFormat", "bmp"}, {"ImageFrameColor", "FF"}}},
      {"border", true, {{"ImageBorderFrameWidth", "4"}, {"ImageBorderColor", "FF8000"}}},
      {"rotation", true, {{"ImageRotate", "旋转90"}, {"ImageSize", "64x48"}}},
  };
  for (const Layer& layer : layers) {
    // Settings are reset each round so that one layer's values do not carry into the next.
    settings = enginetest::DefaultSettings();
    settings.Value("ImageSize", "64x64").Value("OutputInfo", "否");
    for (const auto& [key, value] : layer.values) settings.Value(key, value);
    // An empty source name draws the layer with no picture, as base_fill and back_shape do.
    state.SourceFileName = layer.withSource ? source : std::string();
    engine.CreateImage("", false, true);
    c32bppDIB out;
    // The composed bytes, in the format ImageFormat chose, are read back, so the comparison covers
    // the encoding too.
    ASSERT_TRUE(out.LoadPicture_Stream(state.ComposedPicture.Bytes(), 0, 0, 0, 0, false, 32)) << layer.name;
    CheckGolden(out, layer.name);
  }
}

TEST_F(EngineTest, WorkspaceAndReflectionMatchTheirGoldenPictures) {
  // Both workspace goldens are 200 x 180 because the box is sized before composing.
  engine.picBack.SetSize(200, 180);
  state.SourceFileName = Source("golden.png", 96, 64, true);
  settings.Value("ImageSize", "64x64").Value("ImageFormat", "jpg").Value("ImageFrameColor", "FF");
  settings.Value("OutputInfo", "否");
  engine.CreateImage("", false, true);
  c32bppDIB reflection;
  WorkspacePicture(engine.picBack, reflection);
  CheckGolden(reflection, "reflection");
  // Rulers with their labels over the frame colour.
  settings.Value("OutputInfo", "是").Value("CreateCheckerBoard", "外框颜色").Value("ImageFrameColor", "E0E0E0");
  // Repaints the workspace for a 64 x 64 picture with rulers on, over what CreateImage above left
  // in the state.
  engine.PaintWorkspace(64, 64);
  c32bppDIB rulers;
  WorkspacePicture(engine.picBack, rulers);
  CheckGolden(rulers, "workspace_rulers");
}

}  // namespace
