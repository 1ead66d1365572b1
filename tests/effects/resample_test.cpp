/*
 * These tests exercise resample::Bicubic on packed buffers with four bytes per pixel, whose fourth
 * byte is alpha. Grey builds a source from a function and Scale resizes it into a new tightly
 * packed buffer. They check that constant pictures stay constant, that equal sizes copy exactly,
 * that halving averages and enlarging gives a smooth ramp, that premultiplied colour stays within
 * alpha, and that zero sizes are refused. Where the ImageMagick convert tool is present, the inner
 * pixels must also match its Catmull-Rom resize to within 2.
 */
#include "effects/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

// Rows are packed with a stride of w * 4. Bytes 0 to 2 take f(x, y) and byte 3 is set to 255, and
// the size is computed in size_t.
std::vector<uint8_t> Grey(int w, int h, uint8_t (*f)(int x, int y)) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = p[1] = p[2] = f(x, y);
      p[3] = 255;
    }
  }
  return px;
}

// EXPECT_TRUE records a failure without stopping, so a refused resize still returns the
// zero-filled buffer.
std::vector<uint8_t> Scale(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
  EXPECT_TRUE(resample::Bicubic(src.data(), sw, sh, sw * 4, out.data(), dw, dh, dw * 4));
  return out;
}

TEST(Resample, ConstantsStayAndSameSizeIsACopy) {
  const auto flat = Grey(7, 5, [](int, int) -> uint8_t { return 77; });
  for (auto [w, h] : {std::pair{7, 5}, std::pair{30, 2}, std::pair{3, 17}, std::pair{1, 1}}) {
    const auto out = Scale(flat, 7, 5, w, h);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 4 == 3 ? 255 : 77) << w << "x" << h;
  }
  // x * 29 + y * 7 wraps modulo 256 in the cast, so the equal-size check covers many distinct
  // values rather than a flat field.
  const auto varied = Grey(9, 6, [](int x, int y) -> uint8_t { return static_cast<uint8_t>(x * 29 + y * 7); });
  EXPECT_EQ(Scale(varied, 9, 6, 9, 6), varied);
}

TEST(Resample, ReductionAveragesAndEnlargementIsSmooth) {
  // Alternating black and white columns halved: every source pixel counts.
  const auto stripes = Grey(40, 4, [](int x, int) -> uint8_t { return x % 2 ? 255 : 0; });
  const auto half = Scale(stripes, 40, 4, 20, 4);
  // (20 + x) * 4 is byte 0 of pixel x in row 1. Columns near the borders are skipped.
  for (int x = 2; x < 18; ++x) EXPECT_NEAR(half[(20 + x) * 4], 128, 3) << x;  // row 1
  // Two pixels enlarged: a monotonic ramp.
  const auto pair = Grey(2, 1, [](int x, int) -> uint8_t { return x ? 255 : 0; });
  const auto ramp = Scale(pair, 2, 1, 16, 1);
  // Allowing 1 for rounding, each step of the ramp may fall by at most one level.
  for (int x = 1; x < 16; ++x) EXPECT_GE(ramp[x * 4] + 1, ramp[(x - 1) * 4]);
  EXPECT_LT(ramp[0], 10);
  EXPECT_GT(ramp[15 * 4], 245);
  EXPECT_NEAR(ramp[7 * 4], 113, 20);
}

TEST(Resample, PremultipliedPixelsStayValid) {
  // Sharp alpha edges make the kernel overshoot; colour never exceeds alpha.
  std::vector<uint8_t> px(12 * 12 * 4, 0);
  // Pixels where (row + column) % 3 == 0 become opaque white with every byte at 255, and all
  // others stay zero, so the input is validly premultiplied.
  for (int i = 0; i < 144; ++i) {
    if ((i / 12 + i % 12) % 3 == 0) px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = 255;
  }
  for (auto [w, h] : {std::pair{31, 29}, std::pair{5, 7}}) {
    const auto out = Scale(px, 12, 12, w, h);
    for (size_t i = 0; i < out.size(); i += 4) {
      ASSERT_LE(out[i], out[i + 3]);
      ASSERT_LE(out[i + 2], out[i + 3]);
    }
  }
  uint8_t one[4] = {1, 2, 3, 4};
  // A source width of 0 and a destination height of 0 must both be refused.
  EXPECT_FALSE(resample::Bicubic(one, 0, 1, 4, one, 1, 1, 4));
  EXPECT_FALSE(resample::Bicubic(one, 1, 1, 4, one, 1, 0, 4));
}

TEST(Resample, AgreesWithOutsideCatmullRomResize) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "convert missing";
  testutil::TempDir dir;
  const int sw = 48, sh = 36;
  const auto src = Grey(sw, sh, [](int x, int y) -> uint8_t {
    return static_cast<uint8_t>(128 + 100 * std::sin(x * 0.4) * std::cos(y * 0.3));
  });
  // P5 is binary PGM, and byte 0 of each pixel supplies the grey sample.
  std::string pgm = "P5\n" + std::to_string(sw) + " " + std::to_string(sh) + "\n255\n";
  for (size_t i = 0; i < src.size(); i += 4) pgm.push_back(static_cast<char>(src[i]));
  ASSERT_TRUE(testutil::WriteFile(dir.File("a.pgm"), std::vector<uint8_t>(pgm.begin(), pgm.end())));
  for (auto [w, h] : {std::pair{20, 15}, std::pair{100, 70}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // The trailing "!" makes convert produce exactly w x h, even when that changes the aspect
    // ratio.
    const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
    ASSERT_EQ(testutil::Run("convert " + testutil::ShellQuote(dir.File("a.pgm")) + " -filter Catrom -resize " + size +
                            " -depth 8 " + testutil::ShellQuote("pgm:" + dir.File("b.pgm")) + " 2>&1"),
              0);
    testutil::NetPbm ref;
    ASSERT_TRUE(testutil::ReadNetPbm(dir.File("b.pgm"), ref));
    ASSERT_EQ(ref.width, w);
    const auto out = Scale(src, sw, sh, w, h);
    // Away from the borders, where the two treat the outside differently.
    int worst = 0;
    // The 4-pixel margin excludes the borders.
    for (int y = 4; y < h - 4; ++y) {
      for (int x = 4; x < w - 4; ++x) {
        worst = std::max(worst, std::abs(int(out[(y * w + x) * 4]) - int(ref.samples[y * w + x])));
      }
    }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
