// PNG and JPEG encoding from premultiplied pixels, read back by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

TEST(PngEncoder, UnpremultipliesByTruncation) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  struct Value {
    uint8_t in[4];    // premultiplied B, G, R, A
    uint8_t want[4];  // straight R, G, B, A as read back
  };
  const Value values[] = {
      {{0, 0, 100, 200}, {127, 0, 0, 200}},       // 100 x 255 / 200 = 127.5
      {{1, 1, 1, 2}, {127, 127, 127, 2}},
      {{50, 0, 0, 51}, {0, 0, 250, 51}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{10, 20, 30, 255}, {30, 20, 10, 255}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{3, 0, 0, 1}, {0, 0, 255, 1}},             // colour above alpha: clamped
      {{0, 0, 0, 128}, {0, 0, 0, 128}},
  };
  const int n = static_cast<int>(std::size(values));
  std::vector<uint8_t> pixels;
  for (const Value& v : values) pixels.insert(pixels.end(), v.in, v.in + 4);
  std::vector<uint8_t> png;
  ASSERT_TRUE(imageio::EncodePng(gdi::PixelView{pixels.data(), n, 1, n * 4}, png));
  EXPECT_EQ(png[25], 6) << "colour type RGBA";
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("v.png"), png));
  imgtest::Rgba ref;
  ASSERT_TRUE(imgtest::Reference(dir.File("v.png"), ref));
  ASSERT_EQ(ref.width, n);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ref.at(i, 0)[c], values[i].want[c]) << "value " << i << " channel " << c;
  }
}

TEST(PngEncoder, OpaquePicturesAreWrittenAsRgbAndRowsFollowTheView) {
  // Bottom-up memory (as a surface holds) seen top row first through a
  // negative stride gives the same file as the same rows stored top-down.
  const imgtest::Rgba picture = imgtest::Pattern(7, 5, false);
  const std::vector<uint8_t> topDown = imgtest::PremultipliedBgra(picture);
  std::vector<uint8_t> bottomUp(topDown.size());
  for (int y = 0; y < 5; ++y) std::memcpy(&bottomUp[(4 - y) * 28], &topDown[y * 28], 28);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(imageio::EncodePng({topDown.data(), 7, 5, 28}, a));
  ASSERT_TRUE(imageio::EncodePng({bottomUp.data() + 4 * 28, 7, 5, -28}, b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[25], 2) << "colour type RGB";
  imageio::Picture back;
  ASSERT_TRUE(imageio::DecodePng(a.data(), a.size(), back));
  EXPECT_FALSE(back.hasAlpha);
  EXPECT_EQ(imgtest::Compare(back, picture, 0), "");
  // Rows longer than the picture (padding) are fine too.
  std::vector<uint8_t> padded(5 * 40, 0xEE);
  for (int y = 0; y < 5; ++y) std::memcpy(&padded[y * 40], &topDown[y * 28], 28);
  std::vector<uint8_t> c;
  ASSERT_TRUE(imageio::EncodePng({padded.data(), 7, 5, 40}, c));
  EXPECT_EQ(c, a);
}

TEST(Encoders, RefuseViewsThatDescribeNoPicture) {
  std::vector<uint8_t> px(64, 0), out = {1};
  const gdi::PixelView bad[] = {
      {nullptr, 2, 2, 8}, {px.data(), 0, 2, 8}, {px.data(), 2, 0, 8}, {px.data(), -2, 2, 8},
      {px.data(), 4, 2, 8},   // rows shorter than the width
      {px.data(), 4, 2, -8},
  };
  for (const gdi::PixelView& v : bad) {
    EXPECT_FALSE(imageio::EncodePng(v, out));
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_FALSE(imageio::EncodeJpeg(v, 80, out));
    EXPECT_TRUE(out.empty());
  }
  std::vector<uint8_t> wide(static_cast<size_t>(65501) * 4, 0);
  EXPECT_FALSE(imageio::EncodeJpeg({wide.data(), 65501, 1, 65501 * 4}, 80, out)) << "beyond the JPEG format";
}

TEST(JpegEncoder, QualityOutsideOneToHundredIsClampedAndTheFileIsComplete) {
  const std::vector<uint8_t> px = imgtest::PremultipliedBgra(imgtest::Pattern(24, 16, false));
  const gdi::PixelView view{px.data(), 24, 16, 24 * 4};
  auto encode = [&](int q) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(imageio::EncodeJpeg(view, q, out));
    return out;
  };
  EXPECT_EQ(encode(0), encode(1));
  EXPECT_EQ(encode(-7), encode(1));
  EXPECT_EQ(encode(1000), encode(100));
  const std::vector<uint8_t> j = encode(75);
  ASSERT_GT(j.size(), 4u);
  EXPECT_EQ(j[0], 0xFF);
  EXPECT_EQ(j[1], 0xD8);
  EXPECT_EQ(j[j.size() - 2], 0xFF);
  EXPECT_EQ(j[j.size() - 1], 0xD9);
  imageio::Picture back;
  ASSERT_TRUE(imageio::DecodeJpeg(j.data(), j.size(), back));
  EXPECT_EQ(back.width, 24);
  EXPECT_EQ(back.height, 16);
  // A large picture grows the output buffer several times.
  const std::vector<uint8_t> big = imgtest::PremultipliedBgra(imgtest::Pattern(700, 500, false));
  std::vector<uint8_t> out;
  ASSERT_TRUE(imageio::EncodeJpeg({big.data(), 700, 500, 2800}, 100, out));
  ASSERT_TRUE(imageio::DecodeJpeg(out.data(), out.size(), back));
  EXPECT_EQ(back.width, 700);
  // A JPEG cut in half still shows its whole size, the rows it holds as
  // they were.
  const std::vector<uint8_t> half(out.begin(), out.begin() + static_cast<ptrdiff_t>(out.size() / 2));
  imageio::Picture cut;
  ASSERT_TRUE(imageio::DecodeJpeg(half.data(), half.size(), cut));
  ASSERT_EQ(cut.width, 700);
  ASSERT_EQ(cut.height, 500);
  EXPECT_TRUE(std::equal(cut.bgra.begin(), cut.bgra.begin() + 700 * 4 * 100, back.bgra.begin()));
  EXPECT_FALSE(std::equal(cut.bgra.end() - 700 * 4, cut.bgra.end(), back.bgra.end() - 700 * 4));
}

// Pixels whose colour changes sharply from row to row and pixel to pixel
// (so that the decoder's smoothing of the colour across rows of blocks
// shows), with alpha bytes that are not the picture's.
std::vector<uint8_t> RoundTripPicture(int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  uint32_t seed = static_cast<uint32_t>(width * 7919 + height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(y * 37 + (x & 8) * 9);
      p[1] = static_cast<uint8_t>((seed >> 16) & 0xFF);
      p[2] = static_cast<uint8_t>((y & 1) != 0 ? 240 - x : x * 3);
      p[3] = static_cast<uint8_t>(seed >> 24);
    }
  }
  return px;
}

// The round trip in bands gives the pixels of the whole file decoded
// (EncodeJpeg, then DecodeJpegScaled at full size), byte for byte, however
// the picture is cut: heights on and off the rows of blocks, widths odd and
// of one pixel, bands of one row of blocks, more threads than bands, rows
// stored bottom-up, several qualities.
TEST(JpegRoundTrip, BandsGiveThePixelsOfTheWholeFile) {
  struct Case {
    const char* name;
    int width, height, quality;
    size_t bands;
    int32_t minBandRows;
    unsigned threads;
    bool bottomUp;
  };
  const Case cases[] = {
      {"whole, one band", 40, 30, 100, 1, 16, 1, false},
      {"bands of one row of blocks", 33, 97, 100, 16, 16, 4, false},
      {"height on the blocks", 64, 160, 85, 5, 16, 3, false},
      {"one pixel wide", 1, 203, 100, 6, 16, 8, false},
      {"more threads than bands", 301, 120, 75, 3, 32, 8, true},
      {"uneven last band", 257, 250, 100, 4, 16, 2, true},
      {"the defaults", 600, 700, 100, 0, 256, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> original = RoundTripPicture(c.width, c.height);
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(c.width) * 4;
    // The expected pixels: the whole file decoded.
    std::vector<uint8_t> file;
    ASSERT_TRUE(imageio::EncodeJpeg({original.data(), c.width, c.height, rowBytes}, c.quality, file));
    jpegfix::WholeRows whole;
    ASSERT_TRUE(imageio::DecodeJpegScaled(file.data(), file.size(), 1, whole));

    // The same rows in the order the case stores them.
    std::vector<uint8_t> pixels(original.size());
    for (int y = 0; y < c.height; ++y) {
      const int at = c.bottomUp ? c.height - 1 - y : y;
      std::memcpy(&pixels[static_cast<size_t>(at) * rowBytes], &original[static_cast<size_t>(y) * rowBytes],
                  static_cast<size_t>(rowBytes));
    }
    uint8_t* top = pixels.data() + (c.bottomUp ? static_cast<ptrdiff_t>(c.height - 1) * rowBytes : 0);
    bool ok = false;
    testutil::WithinTime(20, "the round trip", [&] {
      ok = imageio::detail::JpegRoundTrip(top, c.width, c.height, c.bottomUp ? -rowBytes : rowBytes, c.quality,
                                          {c.bands, c.minBandRows, {c.threads}});
    });
    ASSERT_TRUE(ok);
    int differ = 0;
    for (int y = 0; y < c.height; ++y) {
      differ += std::memcmp(top + (c.bottomUp ? -rowBytes : rowBytes) * y,
                            &whole.px[static_cast<size_t>(y) * rowBytes], static_cast<size_t>(rowBytes)) != 0;
    }
    EXPECT_EQ(differ, 0) << "rows that differ";
  }
  std::vector<uint8_t> none;
  EXPECT_FALSE(imageio::JpegRoundTrip(nullptr, 4, 4, 16, 90));
  EXPECT_FALSE(imageio::JpegRoundTrip(none.data(), 0, 4, 16, 90));
}

}  // namespace
