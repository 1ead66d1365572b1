// A composition resamples the source only as far as the output size asks: at
// the picture's own size it is a copy, and a scaled picture keeps every edge
// where the scale puts it.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <random>

#include "engine/engine_fixture.h"

namespace {

using enginetest::EngineTest;

// Random opaque noise, written as PNG or (".jpg") as a JPEG at quality 90:
// every pixel differs from its neighbours, so any blend or shift shows.
std::string WriteNoise(const std::string& path, int w, int h) {
  std::mt19937 rng(static_cast<unsigned>(w * 7919 + h));
  c32bppDIB s;
  EXPECT_TRUE(s.InitializeDIB(w, h));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int x = 0; x < w * 4; x += 4) {
      row[x] = static_cast<uint8_t>(rng());
      row[x + 1] = static_cast<uint8_t>(rng());
      row[x + 2] = static_cast<uint8_t>(rng());
      row[x + 3] = 255;
    }
  }
  EXPECT_TRUE(enginetest::WriteSurface(s, path, 90)) << path;
  return path;
}

// Red, green and blue of every pixel, top row first.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return px.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The picture file as the program's own reader chain reads it.
bool ReadRgb(const std::string& path, Rgb& out) {
  c32bppDIB s;
  if (!s.LoadPicture_File(path, 0, 0, false, 32) || s.Width() < 1) return false;
  out.width = s.Width();
  out.height = s.Height();
  out.px.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = s.RowTop(y);
    for (int x = 0; x < out.width; ++x) {
      uint8_t* p = out.px.data() + (static_cast<size_t>(y) * out.width + x) * 3;
      p[0] = row[x * 4 + 2];
      p[1] = row[x * 4 + 1];
      p[2] = row[x * 4];
    }
  }
  return true;
}

// A JPEG file as libjpeg decodes it with its own default settings, read
// here straight through its interface: the reference the program's picture
// must equal.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
bool ReadJpegWithLibjpeg(const std::string& path, Rgb& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.px.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.px.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return true;
}

// No frame, no corners, no outline: the picture rectangle is the whole
// output, its outermost pixels included.
void Plain(testutil::SettingsMap& settings) {
  settings.Value("ImageFrameWidth", "0");
  settings.Value("ImageRadiusSize", "0");
  settings.Value("ImageBackShapeFrameWidth", "无");
}

TEST_F(EngineTest, AtItsOwnSizeThePictureIsCopiedWhole) {
  struct Case {
    const char* source;
    int w, h;
    const char* format;
  };
  const Case cases[] = {
      {"even.png", 400, 300, "png"}, {"odd.png", 401, 301, "png"},   {"odd.png", 401, 301, "bmp"},
      {"odd.png", 401, 301, "tga"},  {"even.jpg", 400, 300, "png"}, {"odd.jpg", 401, 301, "png"},
      {"tall.jpg", 97, 211, "bmp"},
  };
  settings.Value("ImageSize", "原始尺寸");
  Plain(settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + c.format);
    settings.Value("ImageFormat", c.format);
    const std::string source = WriteNoise(pictures.File(c.source), c.w, c.h);
    const bool jpeg = std::string(c.source).ends_with(".jpg");
    Rgb want, got;
    ASSERT_TRUE(jpeg ? ReadJpegWithLibjpeg(source, want) : ReadRgb(source, want));
    ASSERT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
    ASSERT_TRUE(ReadRgb(state.OutputFileName, got));
    ASSERT_EQ(got.width, c.w);
    ASSERT_EQ(got.height, c.h);
    int differ = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        if (std::memcmp(got.at(x, y), want.at(x, y), 3) == 0) continue;
        if (differ++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY;
  }
}

// The left half black, the right half white, scaled: pixel k before the
// edge's true place mirrors pixel k after it (their values add up to white)
// and a pixel centred on it is half grey.
TEST_F(EngineTest, AScaledSharpEdgeIsSymmetricAboutItsTruePosition) {
  // Black left of column 400 (a JPEG block boundary, so the JPEG's blocks
  // are flat), white from it on.
  const auto halves = [this](const std::string& name, int w, int h) {
    c32bppDIB s;
    EXPECT_TRUE(s.InitializeDIB(w, h));
    for (int y = 0; y < h; ++y) {
      uint8_t* row = s.RowTop(y);
      for (int x = 0; x < w; ++x) std::memset(row + x * 4, x < w / 2 ? 0 : 255, 3), row[x * 4 + 3] = 255;
    }
    const std::string path = pictures.File(name);
    EXPECT_TRUE(name.ends_with(".jpg") ? s.SaveToFile_JPG(path, 90, false) : s.SaveToFile_PNG(path, false));
    return path;
  };
  const std::string png = halves("halves.png", 400, 300);
  // 801 wide: decoded at a quarter of its size it is 201 pixels wide, which
  // stand for 200.25 of its own quarter pixels.
  const std::string jpeg = halves("halves.jpg", 801, 600);
  struct Case {
    const std::string& source;
    const char* size;
    const char* cut;
    double edgeAt;  // on a pixel boundary (x.0) or a pixel centre (x.5)
  };
  const Case cases[] = {
      {png, "300x225", "中心", 150}, {png, "200x150", "中心", 100}, {png, "100x75", "中心", 50},
      {png, "800x600", "中心", 400}, {png, "500x375", "中心", 250}, {png, "401x300", "拉伸", 200.5},
      {jpeg, "200x150", "高", 100},  {jpeg, "100x75", "高", 50},
  };
  Plain(settings);
  settings.Value("ImageFormat", "png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.size + " " + c.cut);
    settings.Value("ImageSize", c.size);
    settings.Value("ImageCut", c.cut);
    ASSERT_EQ(ComposeAndSave(c.source).Outcome, engine::SaveOutcome::Saved);
    Rgb got;
    ASSERT_TRUE(ReadRgb(state.OutputFileName, got));
    const int y = got.height / 2;
    const auto v = [&](int x) { return static_cast<int>(got.at(x, y)[1]); };
    const int first = static_cast<int>(c.edgeAt);
    const bool onCentre = c.edgeAt != first;
    if (onCentre) {
      EXPECT_NEAR(v(first), 127.5, 2);
    }
    for (int k = 0; k < 3; ++k) {
      const int before = first - 1 - k, after = onCentre ? first + 1 + k : first + k;
      // Within the rounding of the filter's weights; half a pixel off misses
      // by a hundred and more.
      EXPECT_NEAR(v(before) + v(after), 255, 4) << "pixels " << before << " and " << after;
    }
    EXPECT_EQ(v(first - 6), 0);
    EXPECT_EQ(v(first + 6), 255);
  }
}

}  // namespace
