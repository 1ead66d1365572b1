#include "effects/modDrawImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ModResFiles.h"
#include "image/c32bppDIB.h"
#include "support/testutil.h"

namespace {

struct Recorder : modDrawImage::Progress {
  std::vector<int32_t> values, maxima;
  void SetValue(int32_t v) override { values.push_back(v); }
  void SetMax(int32_t m) override { maxima.push_back(m); }
};

uint32_t Colour(const toolkit::PictureBox& box, int x, int y) {
  return static_cast<uint32_t>(box.Point(x, y));  // 0x00BBGGRR in pixels
}

TEST(Blur, WhiteColumnClimbsTowardWhite) {
  toolkit::PictureBox box(2, 6);
  box.SetScaleMode(toolkit::vbPixels);
  box.SetBackColor(0xFFFFFF);
  Recorder progress;
  const uint64_t refreshes = box.RefreshCount();
  modDrawImage::BlurPicture(box, 1, &progress);
  // Blocks down the single column: 1020 / 5 = 204, then (204 + 204 + 255 +
  // 255 + 204) / 5 = 224, 236, 244, 248; the last block also fills row 5.
  const int want[6] = {204, 224, 236, 244, 248, 248};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(Colour(box, x, y), static_cast<uint32_t>(want[y] * 0x010101)) << x << "," << y;
    }
  }
  EXPECT_EQ(progress.values, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(progress.maxima, (std::vector<int32_t>{1, 100}));
  EXPECT_EQ(box.RefreshCount(), refreshes + 1);
}

TEST(Blur, ChannelsAreTreatedEachOnItsOwn) {
  // Pure red keeps its red: the green and blue sums of 0 no longer blacken it.
  toolkit::PictureBox box(2, 4);
  box.SetScaleMode(toolkit::vbPixels);
  box.SetBackColor(0x0000FF);
  modDrawImage::BlurPicture(box, 1, nullptr);
  const int want[4] = {204, 224, 236, 236};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Colour(box, 0, y), static_cast<uint32_t>(want[y])) << y;
}

TEST(Blur, RunningValuesCarryAcrossColumnsAndPasses) {
  toolkit::PictureBox box(4, 3);
  box.SetScaleMode(toolkit::vbTwips);  // the blur works in pixels anyway
  box.SetBackColor(0x000000);
  box.PSet(box.FromPixels(3), box.FromPixels(2), 0xFFFFFF);
  Recorder progress;
  modDrawImage::BlurPicture(box, 2, &progress);
  // Three columns a pass, two passes: values 1, 2, 3, 1, 2, 3, then the reset.
  EXPECT_EQ(progress.values, (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 0}));
  EXPECT_EQ(progress.maxima, (std::vector<int32_t>{3, 3, 3, 3, 3, 3, 100}));
  // The white corner spread back into the second pass's first column.
  EXPECT_GT(Colour(box, 0, 0) & 0xFF, 0u);
  // No passes: nothing changes.
  toolkit::PictureBox same(3, 3);
  same.SetBackColor(0x123456);
  modDrawImage::BlurPicture(same, 0, nullptr);
  EXPECT_EQ(Colour(same, 1, 1), 0x123456u);
}

TEST(HaloText, HaloAroundTheTextAndTheForeColourKept) {
  toolkit::PictureBox box(120, 40);
  box.SetScaleMode(toolkit::vbTwips);
  box.SetBackColor(0xFFFFFF);
  gdi::Font font;
  font.name = "Arial";
  font.size = 14;
  box.SetFont(font);
  modDrawImage::DrawHaloText(box, "Halo", 0x000000, 0x0000FF, 2, 0, 10, 8, nullptr);
  EXPECT_EQ(box.ScaleMode(), toolkit::vbPixels);
  EXPECT_EQ(box.ForeColor(), 0x000000u);
  // Red halo pixels lie around the black glyphs; the glyph cores stay black.
  int red = 0, black = 0, redLeftOfInk = 0;
  int inkLeft = 1000;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (Colour(box, x, y) == 0) inkLeft = std::min(inkLeft, x);
    }
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      const uint32_t c = Colour(box, x, y);
      if (c == 0x0000FF) {
        ++red;
        redLeftOfInk += x < inkLeft;
      }
      black += c == 0;
    }
  }
  EXPECT_GT(red, 30);
  EXPECT_GT(black, 20);
  EXPECT_GT(redLeftOfInk, 0);  // the halo printed 2 pixels to the left

  // Halo size 0: five prints in one place, the last in the fore colour: no
  // fully red pixel is left.
  toolkit::PictureBox none(120, 40);
  none.SetBackColor(0xFFFFFF);
  none.SetFont(font);
  Recorder progress;
  modDrawImage::DrawHaloText(none, "Halo", 0x000000, 0x0000FF, 0, -1, 10, 8, &progress);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) ASSERT_NE(Colour(none, x, y), 0x0000FFu);
  }
  // A blurred halo ran the blur with its progress.
  EXPECT_EQ(progress.values.back(), 0);
  EXPECT_EQ(progress.values.size(), 2u * 119 + 1);
}

TEST(PictureFromBytes, SystemLoaderFormatsOnly) {
  EXPECT_FALSE(ModResFiles::PictureFromBytes({}));
  EXPECT_FALSE(ModResFiles::PictureFromBytes(std::vector<uint8_t>(200, 0x55)));

  // The bytes of a BMP, as the composition caches its result.
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(13, 7));
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      uint8_t* p = s.RowTop(y) + x * 4;
      p[0] = static_cast<uint8_t>(x * 10), p[1] = static_cast<uint8_t>(y * 30), p[2] = 200, p[3] = 255;
    }
  }
  s.SetAlpha(false);
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(s.SaveToStream(bmp));
  const toolkit::StdPicture p = ModResFiles::PictureFromBytes(bmp);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 13);
  EXPECT_EQ(p->height, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      const uint8_t* q = p->RowTop(y) + x * 4;
      ASSERT_EQ(q[0], x * 10);
      ASSERT_EQ(q[1], y * 30);
      ASSERT_EQ(q[2], 200);
    }
  }
  // A cut file gives no picture.
  EXPECT_FALSE(ModResFiles::PictureFromBytes(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60)));

  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "convert missing";
  testutil::TempDir dir;
  ASSERT_EQ(testutil::Run("convert -size 21x9 xc:blue " + testutil::ShellQuote(dir.File("a.jpg")) + " && convert "
                          "-size 21x9 xc:blue " + testutil::ShellQuote(dir.File("a.png"))),
            0);
  std::vector<uint8_t> jpg, png;
  ASSERT_TRUE(testutil::ReadFile(dir.File("a.jpg"), jpg));
  ASSERT_TRUE(testutil::ReadFile(dir.File("a.png"), png));
  const toolkit::StdPicture j = ModResFiles::PictureFromBytes(jpg);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->width, 21);
  EXPECT_GT(j->RowTop(4)[10 * 4 + 0], 240);
  EXPECT_FALSE(ModResFiles::PictureFromBytes(png));  // not a format of the system loader
}

}  // namespace
