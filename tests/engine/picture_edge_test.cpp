// The picture layer's outermost pixels: the picture rectangle names its
// first and last pixels, so along its straight sides they are the picture's
// own colour, whole, with nothing of the frame or the see-through background
// mixed in, while round and bevelled corners stay smoothed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine_fixture.h"

namespace {

using enginetest::EngineTest;

// The source's one colour, the frame's and the outline's.
constexpr int kPicture[3] = {221, 43, 43};
constexpr int kFrame[3] = {255, 255, 255};
constexpr int kOutline[3] = {0, 0, 0};

enum class Corners { Square, Round, Bevel };

struct EdgeCase {
  const char* name;
  const char* size;
  int radius;
  const char* corners;  // the style of all four corners
  int frame;            // "ImageFrameWidth"
  const char* outline;  // "ImageBackShapeFrameWidth"
  const char* format;
  Corners shape;
};

// The quick schemes with square corners and no frame first (their sizes and
// corner settings), then the corner styles with and without frame and
// outline, at odd sizes too.
const EdgeCase kCases[] = {
    {"conversion, own size", "原始尺寸", 0, "圆角", 0, "无", "png", Corners::Square},
    {"conversion, own size, JPEG", "原始尺寸", 0, "圆角", 0, "无", "jpg", Corners::Square},
    {"phone wallpaper", "240x320", 0, "圆角", 0, "无", "png", Corners::Square},
    {"large phone wallpaper", "480x640", 0, "圆角", 0, "无", "bmp", Corners::Square},
    {"game console wallpaper", "480x272", 0, "圆角", 0, "无", "jpg", Corners::Square},
    {"tall phone wallpaper", "320x480", 0, "圆角", 0, "无", "tga", Corners::Square},
    {"thumbnail", "75x75", 0, "圆角", 0, "无", "png", Corners::Square},
    {"square, framed, odd size", "241x163", 0, "圆角", 5, "无", "png", Corners::Square},
    {"square, framed, BMP", "75x75", 0, "圆角", 10, "无", "bmp", Corners::Square},
    {"square corners with a radius", "240x240", 30, "直角", 15, "无", "png", Corners::Square},
    {"round", "240x240", 20, "圆角", 0, "无", "png", Corners::Round},
    {"round picture scheme", "240x240", 10, "圆角", 10, "无", "bmp", Corners::Round},
    {"round, odd size", "241x163", 25, "圆角", 5, "无", "png", Corners::Round},
    {"bevelled", "240x240", 20, "斜角", 0, "无", "png", Corners::Bevel},
    {"bevelled, framed, odd size", "163x241", 15, "斜角", 5, "无", "tga", Corners::Bevel},
    // The outline covers the outermost pixels itself.
    {"round button scheme, outlined", "240x240", 10, "圆角", 10, "1", "png", Corners::Round},
    {"square, outlined", "75x75", 0, "圆角", 0, "2", "png", Corners::Square},
};

// A written file as the program's own readers read it (premultiplied).
struct Written {
  c32bppDIB picture;
  const uint8_t* At(int x, int y) const { return picture.RowTop(y) + static_cast<size_t>(x) * 4; }
  int Alpha(int x, int y) const { return At(x, y)[3]; }
  // Whether (x, y) is `rgb` within `tolerance` a channel and opaque.
  bool Is(int x, int y, const int rgb[3], int tolerance) const {
    const uint8_t* p = At(x, y);
    return p[3] == 255 && std::abs(p[2] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
           std::abs(p[0] - rgb[2]) <= tolerance;
  }
  std::string Describe(int x, int y) const {
    const uint8_t* p = At(x, y);
    char text[80];
    std::snprintf(text, sizeof text, "(%d,%d) = %d,%d,%d alpha %d", x, y, p[2], p[1], p[0], p[3]);
    return text;
  }
};

TEST_F(EngineTest, ThePictureLayersOutermostPixelsAreThePicturesOwnAndItsCornersStaySmooth) {
  // A photo of one colour at an odd size of its own.
  const std::string source = pictures.File("red.png");
  {
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(301, 203));
    for (int y = 0; y < 203; ++y) {
      for (int x = 0; x < 301; ++x) s.SetPixel(x, y, kPicture[0] | kPicture[1] << 8 | kPicture[2] << 16, 255, false);
    }
    ASSERT_TRUE(s.SaveToFile_PNG(source, false));
  }
  settings.Value("ImageFrameColor", "FFFFFF").Value("ImageBackShapeColor3", "0").Value("OutputInfo", "否");
  for (const EdgeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    settings.Value("ImageSize", c.size)
        .Value("ImageRadiusSize", std::to_string(c.radius))
        .Value("ImageFrameWidth", std::to_string(c.frame))
        .Value("ImageBackShapeFrameWidth", c.outline)
        .Value("ImageFormat", c.format);
    for (const char* key : {"ImageRadiusTL", "ImageRadiusTR", "ImageRadiusBL", "ImageRadiusBR"}) {
      settings.Value(key, c.corners);
    }
    ASSERT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
    Written out;
    ASSERT_TRUE(out.picture.LoadPicture_File(state.OutputFileName, 0, 0, false, 32));
    const int W = out.picture.Width(), H = out.picture.Height(), in = c.frame;
    int w = 301, h = 203;  // the source's own size
    if (std::sscanf(c.size, "%dx%d", &w, &h) != 2) w = 301, h = 203;
    ASSERT_EQ(W, w);
    ASSERT_EQ(H, h);
    const bool png = std::string(c.format) == "png", jpeg = std::string(c.format) == "jpg";
    const int tolerance = jpeg ? 8 : 0;
    const bool outlined = std::string(c.outline) != "无";
    const int* ring = outlined ? kOutline : kPicture;

    // The straight run of every side: the picture's (or its outline's) own
    // colour, whole, and the frame band beyond it untouched. The first pixel
    // that is not is told.
    const int bend = c.shape == Corners::Square ? 0 : c.radius + 1;
    std::string wrongRing, wrongBand;
    const auto side = [&](int x, int y, int outX, int outY) {
      if (wrongRing.empty() && !out.Is(x, y, ring, tolerance)) wrongRing = out.Describe(x, y);
      if (in == 0 || !wrongBand.empty()) return;
      if (png ? out.Alpha(outX, outY) != 0 : !out.Is(outX, outY, kFrame, tolerance)) {
        wrongBand = out.Describe(outX, outY);
      }
    };
    for (int x = in + bend; x <= W - 1 - in - bend; ++x) {
      side(x, in, x, in - 1);
      side(x, H - 1 - in, x, H - in);
    }
    for (int y = in + bend; y <= H - 1 - in - bend; ++y) {
      side(in, y, in - 1, y);
      side(W - 1 - in, y, W - in, y);
    }
    EXPECT_EQ(wrongRing, "") << "a pixel of the outermost ring";
    EXPECT_EQ(wrongBand, "") << "a pixel of the frame band";
    // Inside, past an outline's reach, the picture.
    EXPECT_TRUE(out.Is(in + 3, H / 2, kPicture, tolerance)) << out.Describe(in + 3, H / 2);
    if (!png) continue;

    // See-through around the picture: square corners are whole pixels, and
    // round or bevelled ones pass smoothly through the alphas between.
    int between = 0;
    for (int y = 0; y < in + c.radius; ++y) {
      for (int x = 0; x < in + c.radius; ++x) between += out.Alpha(x, y) > 0 && out.Alpha(x, y) < 255;
    }
    if (c.shape == Corners::Square) {
      int anywhere = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) anywhere += out.Alpha(x, y) > 0 && out.Alpha(x, y) < 255;
      }
      EXPECT_EQ(anywhere, 0) << "pixels neither see-through nor opaque";
      EXPECT_TRUE(out.Is(in, in, ring, 0)) << out.Describe(in, in);
      EXPECT_TRUE(out.Is(W - 1 - in, H - 1 - in, ring, 0)) << out.Describe(W - 1 - in, H - 1 - in);
    } else {
      EXPECT_GE(between, c.radius / 2) << "smoothed pixels along the top-left corner";
      EXPECT_EQ(out.Alpha(in, in), 0) << out.Describe(in, in);
      EXPECT_EQ(out.Alpha(in + c.radius, in + c.radius), 255) << out.Describe(in + c.radius, in + c.radius);
    }
  }
}

}  // namespace
