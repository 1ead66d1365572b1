// Ordered and error-diffusion dithers.
#include <gtest/gtest.h>

#include <vector>

#include "effect_fixture.h"

namespace {

using effecttest::At;
using effecttest::Filled;
using effecttest::Grey;
using effecttest::MakeBox;
using effecttest::Rgb;

// Effect numbers of the error-diffusion dithers: Floyd-Steinberg at five scales (20 to 24), then
// Stucki (94) and Burkes (95), as the kernel table further down pairs them.
const int kErrorDiffusion[] = {20, 21, 22, 23, 24, 94, 95};

// Each 8 x 8 uniform grey picture splits into four 4 x 4 blocks, and every block must hold the
// same count of white pixels: 1 for grey 0, 9 for grey 128, 16 for grey 255.
TEST(OrderedDither, WorkedValues) {
  struct Case {
    int grey;
    int whitePerBlock;
  };
  for (const Case c : {Case{0, 1}, Case{255, 16}, Case{128, 9}}) {
    SCOPED_TRACE(c.grey);
    auto box = Filled(8, 8, Grey(c.grey));
    modImageEffect::ApplyEffect(*box, 25);
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 2; ++bx) {
        int white = 0;
        for (int y = 1; y <= 4; ++y) {
          for (int x = 1; x <= 4; ++x) {
            const Rgb v = At(*box, 4 * bx + x, 4 * by + y);
            // The ordered dither leaves only pure black or pure white.
            ASSERT_TRUE(v == Grey(0) || v == Grey(255));
            white += v == Grey(255);
          }
        }
        EXPECT_EQ(white, c.whitePerBlock);
      }
    }
    // On black the white pixel sits at x = 1, y = 1 of each block.
    if (c.grey == 0) {
      // (5, 5) is x = 1, y = 1 inside the lower right block, since 4 * 1 + 1 = 5.
      EXPECT_EQ(At(*box, 5, 5), Grey(255));
    }
  }
}

// A single row skips every next-row weight, so only the right-hand 7/16 share travels. At scale
// 10, pixel 2 gets 7 * -155 / 16 = -67, giving f 33 and black. It passes on 7 * 33 / 16 = 14,
// giving 114 and white again. At scale 3 the -67 becomes -223 and clamps to 0, so e is 0 and the
// next pixel sees plain 100.
TEST(ErrorDiffusion, RowOfGreyAlternates) {
  // Mean grey 100; the first pixel is white (100 >= 100) and spreads -155.
  for (int effect : {20, 22, 24}) {
    SCOPED_TRACE(effect);
    auto box = Filled(6, 1, Grey(100));
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(effect));
    for (int x = 1; x <= 6; ++x) EXPECT_EQ(At(*box, x, 1), Grey(x % 2 == 1 ? 255 : 0)) << x;
  }
}

// On black the mean is 0 and every f >= 0, so all pixels turn white. On grey 77 the first pixel
// equals the mean 77 and passes the >= test.
TEST(ErrorDiffusion, BlackBecomesWhiteAndOneGreyStartsWhite) {
  for (int effect : kErrorDiffusion) {
    SCOPED_TRACE(effect);
    auto black = Filled(5, 4, Grey(0));
    modImageEffect::ApplyEffect(*black, static_cast<int16_t>(effect));
    for (int y = 1; y <= 4; ++y) {
      for (int x = 1; x <= 5; ++x) EXPECT_EQ(At(*black, x, y), Grey(255));
    }
    auto grey = Filled(5, 4, Grey(77));
    modImageEffect::ApplyEffect(*grey, static_cast<int16_t>(effect));
    EXPECT_EQ(At(*grey, 1, 1), Grey(255));
  }
}

// The dithers written plainly from their kernels: every weight with its
// condition, the fraction divided on the spot.
struct Weight {
  // row counts 0 for the current row, 1 for the next and 2 for the one after. dx is the column
  // offset and w the numerator over the divisor.
  int row, dx, w;
};
// Reference result: one byte per pixel, top row first. The threshold is the truncated mean grey of
// the whole picture, summed in 64 bits. Errors live in three rolling rows indexed by column 1..w,
// and index 0 is unused.
std::vector<uint8_t> PlainDither(const std::vector<int>& grey, int w, int h, const std::vector<Weight>& kernel,
                                 int divisor, int scale) {
  long long sum = 0;
  for (int g : grey) sum += g;
  const long long t = sum / (static_cast<long long>(w) * h);
  std::vector<std::vector<int>> err(3, std::vector<int>(w + 1, 0));
  std::vector<uint8_t> out;
  for (int y = 1; y <= h; ++y) {
    for (int x = 1; x <= w; ++x) {
      // The stored error is scaled by 10 / scale, so scale 10 applies it as is, scale 3 roughly
      // triples it and scale 20 halves it. The integer division truncates toward zero.
      int f = grey[(y - 1) * w + (x - 1)] + err[0][x] * 10 / scale;
      f = f < 0 ? 0 : (f > 255 ? 255 : f);
      const int o = f >= t ? 255 : 0;
      out.push_back(static_cast<uint8_t>(o));
      const int e = f - o;
      for (const Weight& k : kernel) {
        // Shares that would land left of column 1, right of column w, or below the last row are
        // dropped, not redistributed.
        if (x + k.dx < 1 || x + k.dx > w) continue;
        if (k.row == 1 && !(y < h)) continue;
        if (k.row == 2 && !(y < h - 1)) continue;
        // Each share is truncated on its own, e.g. 7 * -155 / 16 = -67 and 3 * -155 / 16 = -29, so
        // the shares need not add up to e.
        err[k.row][x + k.dx] += k.w * e / divisor;
      }
    }
    // After a row, the next-row errors become current and a zeroed row enters at the far end.
    err[0] = err[1];
    err[1] = err[2];
    err[2].assign(w + 1, 0);
  }
  return out;
}

TEST(ErrorDiffusion, FollowsItsKernel) {
  const std::vector<Weight> floyd = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}};
  const std::vector<Weight> burkes = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}};
  std::vector<Weight> stucki = burkes;
  // Stucki is Burkes plus a third row of weights, over 42 instead of 32.
  for (Weight k : {Weight{2, -2, 1}, Weight{2, -1, 2}, Weight{2, 0, 4}, Weight{2, 1, 2}, Weight{2, 2, 1}}) {
    stucki.push_back(k);
  }
  struct Case {
    int effect;
    const std::vector<Weight>* kernel;
    int divisor, scale;
  };
  const Case cases[] = {{20, &floyd, 16, 3},   {21, &floyd, 16, 6},   {22, &floyd, 16, 10}, {23, &floyd, 16, 15},
                        {24, &floyd, 16, 20},  {94, &stucki, 42, 10}, {95, &burkes, 32, 10}};
  const int w = 23, h = 17;
  std::vector<int> grey;
  for (int y = 1; y <= h; ++y) {
    for (int x = 1; x <= w; ++x) {
      const Rgb c = effecttest::PhotoLike(3 * x, 2 * y);
      // The reference works on the truncated mean of the three channels, taken from the same
      // colours the box gets below.
      grey.push_back((c.r + c.g + c.b) / 3);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto box = MakeBox(w, h, [](int x, int y) { return effecttest::PhotoLike(3 * x, 2 * y); });
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(c.effect));
    const std::vector<uint8_t> expect = PlainDither(grey, w, h, *c.kernel, c.divisor, c.scale);
    for (int y = 1; y <= h; ++y) {
      for (int x = 1; x <= w; ++x) ASSERT_EQ(At(*box, x, y), Grey(expect[(y - 1) * w + (x - 1)])) << x << "," << y;
    }
  }
}

TEST(ErrorDiffusion, SmallCaseTracedByHand) {
  // 2 x 2 of grey 100 (threshold 100), Floyd-Steinberg at scale 10:
  // (1,1) white, e -155: (2,1) gets -67, (1,2) -48, (2,2) -9.
  // (2,1): f 33, black, e 33: (1,2) gets 6, (2,2) 10.
  // (1,2): f 58, black, e 58: (2,2) gets 25; (2,2): f 126, white.
  auto box = Filled(2, 2, Grey(100));
  // Effect 22 is Floyd-Steinberg at scale 10, where errors apply unscaled.
  modImageEffect::ApplyEffect(*box, 22);
  EXPECT_EQ(At(*box, 1, 1), Grey(255));
  EXPECT_EQ(At(*box, 2, 1), Grey(0));
  EXPECT_EQ(At(*box, 1, 2), Grey(0));
  EXPECT_EQ(At(*box, 2, 2), Grey(255));
}

TEST(ErrorDiffusion, ThresholdOfALargePictureDoesNotOverflow) {
  // 4100 x 2100 pixels of white: the grey sum exceeds 2^31. A black pixel
  // must stay black against the mean of about 255.
  const int w = 4100, h = 2100;
  // One box serves all three effects; SetBackColor is relied on to turn every pixel white again
  // before each pass.
  toolkit::PictureBox box(w, h);
  for (int effect : {20, 94, 95}) {
    SCOPED_TRACE(effect);
    box.SetBackColor(gdi::RGB(255, 255, 255));
    effecttest::Set(box, 10, 10, Grey(0));
    modImageEffect::ApplyEffect(box, static_cast<int16_t>(effect));
    // The sum is 8,610,000 * 255 - 255, so the truncated mean is 254. The black pixel gives f 0
    // and e 0 and stays black, while its neighbour keeps f 255 >= 254.
    EXPECT_EQ(At(box, 10, 10), Grey(0));
    EXPECT_EQ(At(box, 11, 10), Grey(255));
  }
}

}  // namespace
