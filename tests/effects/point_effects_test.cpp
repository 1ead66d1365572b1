// Effects that change each pixel from its own channel values alone.
#include <gtest/gtest.h>

#include <string>

#include "effect_fixture.h"

namespace {

using effecttest::At;
using effecttest::Grey;
using effecttest::OnePixel;
using effecttest::Rgb;

struct PointCase {
  int effect;
  Rgb in;
  Rgb out;
};

void PrintTo(const PointCase& c, std::ostream* os) { *os << "effect " << c.effect << " on " << c.in; }

// Test names from the case alone (stable across builds): effect16_r47_g48_b47.
std::string CaseName(const ::testing::TestParamInfo<PointCase>& info) {
  const PointCase& c = info.param;
  return "effect" + std::to_string(c.effect) + "_r" + std::to_string(c.in.r) + "_g" + std::to_string(c.in.g) + "_b" +
         std::to_string(c.in.b);
}

class PointEffect : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointEffect, GivesTheWorkedValue) {
  const PointCase& c = GetParam();
  EXPECT_EQ(OnePixel(c.effect, c.in), c.out);
}

// Channel removal, inversion, exchange, grey, brightness, contrast, gamma.
INSTANTIATE_TEST_SUITE_P(
    ChannelsAndTones, PointEffect,
    ::testing::Values(
        PointCase{34, {30, 20, 10}, {30, 20, 0}}, PointCase{35, {30, 20, 10}, {30, 0, 10}},
        PointCase{36, {30, 20, 10}, {0, 20, 10}}, PointCase{37, {255, 128, 0}, {0, 127, 255}},
        // 38 is labelled blue but inverts the red byte; 40 the other way round.
        PointCase{38, {0, 0, 255}, {255, 0, 255}}, PointCase{40, {255, 0, 0}, {255, 0, 255}},
        PointCase{39, {1, 2, 3}, {1, 253, 3}},
        // The letters of the label name the old channels of the new red, green, blue.
        PointCase{8, {1, 2, 3}, {3, 2, 1}}, PointCase{9, {1, 2, 3}, {3, 1, 2}}, PointCase{10, {1, 2, 3}, {2, 3, 1}},
        PointCase{11, {1, 2, 3}, {2, 1, 3}}, PointCase{12, {1, 2, 3}, {1, 3, 2}},
        PointCase{41, Grey(255), Grey(255)}, PointCase{41, Grey(100), Grey(100)},
        PointCase{41, {255, 0, 0}, Grey(76)},  // 76.5 goes to the even neighbour
        PointCase{41, {0, 0, 255}, Grey(28)},
        // Single-precision factors: 15 x 1.1f gives 17, 15 x 0.9f gives 13.
        PointCase{85, Grey(15), Grey(17)}, PointCase{87, Grey(15), Grey(13)},
        PointCase{86, {3, 1, 0}, {4, 2, 0}}, PointCase{88, Grey(255), Grey(128)},
        PointCase{85, Grey(250), Grey(255)},
        PointCase{89, {0, 100, 200}, {0, 100, 250}}, PointCase{90, {0, 100, 200}, {50, 100, 150}},
        PointCase{96, {128, 64, 0}, {161, 101, 0}}, PointCase{96, Grey(255), Grey(255)},
        PointCase{97, {128, 64, 0}, {64, 16, 0}}, PointCase{97, Grey(255), Grey(255)}),
    CaseName);

// Thresholds and the charcoal grey.
INSTANTIATE_TEST_SUITE_P(
    BlackAndWhite, PointEffect,
    ::testing::Values(PointCase{17, Grey(127), Grey(0)},
                      PointCase{17, {128, 0, 0}, Grey(255)},  // one channel at the threshold is enough
                      PointCase{16, Grey(47), Grey(0)}, PointCase{16, {47, 48, 47}, Grey(255)},
                      PointCase{18, Grey(191), Grey(0)}, PointCase{18, {191, 191, 192}, Grey(255)},
                      PointCase{19, Grey(100), Grey(60)}, PointCase{19, Grey(255), Grey(255)},
                      PointCase{19, Grey(0), Grey(0)}, PointCase{19, {200, 50, 50}, Grey(154)}),
    CaseName);

// The colour formulas: chained steps on unreduced values, stored modulo 256.
INSTANTIATE_TEST_SUITE_P(
    ColourFormulas, PointEffect,
    ::testing::Values(
        PointCase{65, {200, 50, 30}, {180, 240, 73}}, PointCase{64, {200, 50, 30}, {132, 123, 248}},
        PointCase{65, Grey(255), {126, 61, 26}}, PointCase{14, Grey(255), {252, 250, 236}},
        PointCase{15, Grey(255), {254, 253, 251}}, PointCase{7, {0, 255, 0}, {8, 115, 92}},
        PointCase{7, Grey(100), {0, 80, 51}}, PointCase{67, {0, 255, 0}, {50, 150, 8}},
        PointCase{69, Grey(0), Grey(0)}, PointCase{69, {100, 0, 0}, {100, 145, 91}},
        PointCase{69, {50, 100, 0}, {145, 145, 108}}, PointCase{69, Grey(100), {108, 112, 107}},
        PointCase{70, Grey(1), Grey(2)}, PointCase{70, Grey(3), {4, 4, 6}}, PointCase{70, Grey(255), {126, 126, 254}},
        PointCase{71, {200, 100, 50}, {200, 250, 225}}, PointCase{72, {200, 100, 50}, {61, 100, 67}},
        PointCase{72, {50, 100, 200}, {50, 100, 200}}, PointCase{6, {100, 50, 127}, {200, 100, 254}},
        PointCase{6, {128, 0, 0}, {64, 0, 0}}, PointCase{6, {255, 5, 3}, {128, 2, 2}},
        PointCase{59, {0, 10, 255}, {10, 0, 245}}, PointCase{59, Grey(128), Grey(138)},
        PointCase{66, {10, 200, 200}, {54, 10, 10}}, PointCase{68, {0, 200, 0}, {136, 136, 72}},
        // The twelve variants on red 200, green 100, blue 50.
        PointCase{83, {200, 100, 50}, {150, 150, 156}}, PointCase{81, {200, 100, 50}, {111, 75, 75}},
        PointCase{82, {200, 100, 50}, {125, 57, 125}}, PointCase{73, {200, 100, 50}, {81, 205, 243}},
        PointCase{74, {200, 100, 50}, {160, 190, 130}}, PointCase{79, {200, 100, 50}, {100, 100, 50}},
        PointCase{75, {200, 100, 50}, {0, 132, 67}}, PointCase{77, {200, 100, 50}, {150, 150, 50}},
        PointCase{80, {200, 100, 50}, {125, 100, 125}}, PointCase{76, {200, 100, 50}, {200, 75, 75}},
        PointCase{84, {200, 100, 50}, {200, 200, 100}},
        // Halves to even: 99 / 2 gives 50, 201 / 2 gives 100.
        PointCase{78, {201, 99, 7}, {201, 100, 50}}),
    CaseName);

TEST(IncreaseAndReduceColour, SkipTheLastColumnAndRow) {
  struct Case {
    int effect;
    Rgb in, inside;
  };
  const Case cases[] = {
      {30, Grey(240), Grey(255)},      {31, Grey(240), {240, 240, 255}}, {32, Grey(240), {240, 255, 240}},
      {33, Grey(240), {255, 240, 240}}, {26, Grey(20), Grey(0)},          {27, Grey(100), {100, 100, 68}},
      {28, Grey(100), {100, 68, 100}},  {29, Grey(100), {68, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto box = effecttest::Filled(3, 3, c.in);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(c.effect));
    for (int y = 1; y <= 3; ++y) {
      for (int x = 1; x <= 3; ++x) EXPECT_EQ(At(*box, x, y), (x < 3 && y < 3) ? c.inside : c.in) << x << "," << y;
    }
  }
}

TEST(AutoLevels, StretchesEachChannelOnItsOwn) {
  // Red runs from 10 to 20, green from 0 to 255 already, blue from 50 to 150.
  const Rgb in[] = {{10, 0, 50}, {15, 255, 100}, {16, 255, 101}, {20, 40, 150}};
  const Rgb out[] = {{0, 0, 0}, {128, 255, 128}, {153, 255, 130}, {255, 40, 255}};
  auto box = effecttest::MakeBox(4, 1, [&](int x, int) { return in[x - 1]; });
  modImageEffect::ApplyEffect(*box, 93);
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(At(*box, x, 1), out[x - 1]) << x;  // 127.5 goes to 128
}

TEST(AutoLevels, KeepsAConstantChannelAndStretchesTheOthers) {
  // No blue at all: blue cannot be stretched and stays; red and green still are.
  auto box = effecttest::MakeBox(3, 1, [](int x, int) { return Rgb{50 * x, 100 + 10 * x, 0}; });
  EXPECT_TRUE(modImageEffect::ApplyEffect(*box, 93));
  EXPECT_EQ(At(*box, 1, 1), (Rgb{0, 0, 0}));
  EXPECT_EQ(At(*box, 2, 1), (Rgb{128, 128, 0}));
  EXPECT_EQ(At(*box, 3, 1), (Rgb{255, 255, 0}));
  // A picture of one colour keeps it.
  auto flat = effecttest::Filled(2, 2, {7, 8, 9});
  modImageEffect::ApplyEffect(*flat, 93);
  EXPECT_EQ(At(*flat, 2, 2), (Rgb{7, 8, 9}));
}

}  // namespace
