/*
 * Checks how colour text becomes a packed value and separate bytes, then how the settings map
 * reports a value's place in its choice list. Hex pairs are read as blue, green, red from the last
 * six characters, so "804000" packs blue 0x80 into the high byte, and shorter text lines up from
 * the right.
 */
#include "engine/color_text.h"

#include <gtest/gtest.h>

namespace {

// One input text and the packed 0x00BBGGRR value expected from it.
struct ColorCase {
  const char* text;
  uint32_t rgb;
};

class ColorTextCases : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTextCases, ReadsTheLastSixDigitsAsBlueGreenRed) {
  EXPECT_EQ(engine::ColorTextToRGB(GetParam().text), GetParam().rgb) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorTextCases,
                         ::testing::Values(ColorCase{"FFFFFF", 0xFFFFFF}, ColorCase{"C0C0C0", 0xC0C0C0},
                                           ColorCase{"FF", 0x0000FF},          // pure red
                                           ColorCase{"804000", 0x804000},      // red 0, green 0x40, blue 0x80
                                           ColorCase{"3E97FD", 0x3E97FD},      // the group rows' colour 4102141
                                           ColorCase{"", 0},                   // black
                                           ColorCase{"GG00FF", 0x0000FF},      // a pair that is not hex gives 0
                                           ColorCase{"1FFFFFF", 0xFFFFFF},     // seven digits: the last six
                                           ColorCase{"abcdef", 0xABCDEF},      // lower case
                                           ColorCase{"12345678", 0x345678}),
                         [](const ::testing::TestParamInfo<ColorCase>& test) {
                           // Names each case by its index, since texts such as "" cannot form a
                           // test name.
                           return "Case" + std::to_string(test.index);
                         });

TEST(ColorTextToBytes, CutsTheCallersTextToItsLastSixCharacters) {
  std::string text = "99AABBCC";
  const engine::ColorBytes c = engine::ColorTextToBytes(text);
  // The text is cut in place to its last six characters: "99AABBCC" becomes "AABBCC", read as blue
  // 0xAA, green 0xBB, red 0xCC.
  EXPECT_EQ(text, "AABBCC");
  EXPECT_EQ(c.blue, 0xAA);
  EXPECT_EQ(c.green, 0xBB);
  EXPECT_EQ(c.red, 0xCC);
}

}  // namespace

#include "support/settings_map.h"

namespace {

TEST(SettingsMap, ChoicePositionsAsText) {
  testutil::SettingsMap s;
  // Set takes a key, its value and an optional '|'-separated choice list, and returns the map so
  // calls chain.
  s.Set("Cut", "低", "中心|高|低|随机|拉伸").Set("Color", "FFFFFF").Set("Font", "Sans", "#Font#").Set("Odd", "x", "a|b");
  // "低" is the third entry, so its zero-based place is "2". A value outside its list, a key with
  // no list and a missing key give "-1"; an empty key gives "".
  EXPECT_EQ(s.ComboListIndexFromKey("Cut"), "2");
  EXPECT_EQ(s.ComboListIndexFromKey("Color"), "-1");
  EXPECT_EQ(s.ComboListIndexFromKey("Font"), "-1");
  EXPECT_EQ(s.ComboListIndexFromKey("Odd"), "-1");
  EXPECT_EQ(s.ComboListIndexFromKey("Missing"), "-1");
  EXPECT_EQ(s.ComboListIndexFromKey(""), "");
  EXPECT_EQ(s.ListFromKey("Missing"), "");
}

}  // namespace
