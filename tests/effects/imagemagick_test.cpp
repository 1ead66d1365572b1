// Effects that an outside image tool computes the same way, compared on a
// generated photo-like picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "effect_fixture.h"
#include "support/testutil.h"

namespace {

using effecttest::At;
using effecttest::Rgb;

// 97 x 83 is 8051 pixels; a border of 1 still leaves 95 x 81 = 7695 to compare.
constexpr int kW = 97, kH = 83;

// Binary PPM with RGB samples, top row first, holding exactly the colours MakeBox gets from
// PhotoLike below.
std::vector<uint8_t> PictureAsPpm() {
  std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (int y = 1; y <= kH; ++y) {
    for (int x = 1; x <= kW; ++x) {
      const Rgb c = effecttest::PhotoLike(x, y);
      out.push_back(static_cast<uint8_t>(c.r));
      out.push_back(static_cast<uint8_t>(c.g));
      out.push_back(static_cast<uint8_t>(c.b));
    }
  }
  return out;
}

struct Case {
  int effect;
  const char* operation;  // the outside tool's arguments between input and output
  // The 3 x 3 neighbourhood cases set this to 1 so the outermost ring is not compared.
  int border;             // columns and rows at each edge left out of the comparison
  // Largest allowed absolute difference in any channel of any compared pixel.
  int tolerance;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "effect " << c.effect << ": " << c.operation; }

class SameAsImageTool : public ::testing::TestWithParam<Case> {};

TEST_P(SameAsImageTool, OnAPhotoLikePicture) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "the image tool is not installed";
  const Case& c = GetParam();
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("in.ppm"), PictureAsPpm()));
  // One thread, plus a forced 8-bit PPM output, keeps the tool's result in a form ReadNetPbm
  // accepts.
  const std::string cmd = "convert -limit thread 1 " + testutil::ShellQuote(dir.File("in.ppm")) + " " + c.operation + " -depth 8 " +
                          testutil::ShellQuote("ppm:" + dir.File("out.ppm"));
  ASSERT_EQ(testutil::Run(cmd + " 2>&1"), 0) << cmd;
  testutil::NetPbm theirs;
  ASSERT_TRUE(testutil::ReadNetPbm(dir.File("out.ppm"), theirs));
  ASSERT_EQ(theirs.width, kW);
  ASSERT_EQ(theirs.height, kH);
  ASSERT_EQ(theirs.depth, 3);

  auto box = effecttest::MakeBox(kW, kH, effecttest::PhotoLike);
  modImageEffect::ApplyEffect(*box, static_cast<int16_t>(c.effect));
  int worst = 0, compared = 0;
  for (int y = 1 + c.border; y <= kH - c.border; ++y) {
    for (int x = 1 + c.border; x <= kW - c.border; ++x) {
      const uint8_t* t = theirs.samples.data() + 3 * ((y - 1) * kW + (x - 1));
      const Rgb ours = At(*box, x, y);
      // The worst difference is taken over all three channels of every compared pixel.
      for (const int d : {ours.r - t[0], ours.g - t[1], ours.b - t[2]}) worst = std::max(worst, std::abs(d));
      ++compared;
    }
  }
  // Confirms the border did not leave too few pixels for the comparison to mean anything.
  EXPECT_GT(compared, 6000);
  EXPECT_LE(worst, c.tolerance);
}

// Negation, channel removal, the red-blue swap, dilation, erosion and the picture-minus-erosion
// difference must match exactly. Gamma and auto-level may differ by 1 from the tool's own
// rounding.
INSTANTIATE_TEST_SUITE_P(
    Effects, SameAsImageTool,
    ::testing::Values(Case{37, "-channel RGB -negate", 0, 0}, Case{34, "-channel B -evaluate set 0", 0, 0},
                      Case{35, "-channel G -evaluate set 0", 0, 0}, Case{36, "-channel R -evaluate set 0", 0, 0},
                      Case{8, "-separate -swap 0,2 -combine", 0, 0},
                      Case{91, "-morphology Dilate Square:1", 1, 0}, Case{92, "-morphology Erode Square:1", 1, 0},
                      Case{63, "\\( +clone -morphology Erode Square:1 \\) -compose difference -composite", 1, 0},
                      Case{96, "-gamma 1.5", 0, 1}, Case{97, "-gamma 0.5", 0, 1},
                      Case{93, "-separate -auto-level -combine", 0, 1}),
    [](const ::testing::TestParamInfo<Case>& test) { return "effect" + std::to_string(test.param.effect); });

}  // namespace
