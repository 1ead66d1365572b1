/*
 * Tests for the overlay helpers: margins taken from the frame width, the top-left corner and the
 * centre an overlay gets on a layer, line-break expansion, text alignment codes, font reading and
 * two setting readers. The placement suites feed PlaceCase rows to one parameterized test each,
 * compared by equality against OverlayPlacement values. The two PrintTo overloads let gtest show a
 * readable placement or case when a check fails.
 */
#include "engine/overlay_placement.h"

#include <gtest/gtest.h>

#include "support/settings_map.h"

namespace {

using engine::OverlayMargins;
using engine::OverlayPlacement;
using Kind = OverlayPlacement::Kind;

// Builds the Point placement expected at (x, y).
OverlayPlacement At(int x, int y) { return {Kind::Point, x, y}; }

}  // namespace

namespace engine {
// Declared in namespace engine so gtest finds it through argument-dependent lookup for
// OverlayPlacement. The array is indexed by the kind's int value, so its order must follow the
// enum's.
void PrintTo(const OverlayPlacement& p, std::ostream* os) {
  static const char* const kinds[] = {"nothing", "tile", "point"};
  *os << kinds[static_cast<int>(p.kind)] << " (" << p.x << ", " << p.y << ")";
}
}  // namespace engine

namespace {
// The expected value wherever the text gives no placement at all, such as "35X35" or "".
const OverlayPlacement kNothing{};
const OverlayPlacement kTile{Kind::Tile, 0, 0};

// From the rows: icon x is 2 x frame, and icon y is 1.5 x frame with halves going to the even
// neighbour. Text margins are the icon's plus (10, 5). For frame 5 that gives icon {10, 8} (7.5 ->
// 8) and text {20, 12} (12.5 -> 12). For frame 16384, 2 x frame is 32768, which is beyond 16 bits,
// so x becomes 0. At 16379 the icon's 32758 fits but the text's 32768 does not.
TEST(OverlayMargins, FollowTheFrameWidthForTheIconAndTheText) {
  struct Row {
    int16_t frame;
    OverlayMargins icon, text;
  };
  // Halves of 1.5 x frame (+ 5) go to the even neighbour: 22.5 -> 22,
  // 37.5 -> 38, 27.5 -> 28, 42.5 -> 42.
  const Row rows[] = {{0, {0, 0}, {10, 5}},      {5, {10, 8}, {20, 12}},   {10, {20, 15}, {30, 20}},
                      {15, {30, 22}, {40, 28}},  {20, {40, 30}, {50, 35}}, {25, {50, 38}, {60, 42}},
                      {30, {60, 45}, {70, 50}},  {-5, {-10, -8}, {0, -2}},
                      // 2 x frame beyond 16 bits leaves the horizontal margin at 0.
                      {16384, {0, 24576}, {0, 24581}}, {16379, {32758, 24568}, {0, 24574}},
                      {-16388, {0, -24582}, {0, -24577}}};
  // Each margin is checked on its own, with the frame streamed so a failure names its row.
  for (const Row& r : rows) {
    const OverlayMargins icon = engine::IconMargins(r.frame), text = engine::TextMargins(r.frame);
    EXPECT_EQ(icon.x, r.icon.x) << r.frame;
    EXPECT_EQ(icon.y, r.icon.y) << r.frame;
    EXPECT_EQ(text.x, r.text.x) << r.frame;
    EXPECT_EQ(text.y, r.text.y) << r.frame;
  }
}

// A numeric position choice and its text, the layer's size W x H, the overlay's size w x h, the
// margins, and the corner expected.
struct PlaceCase {
  int position;
  const char* text;
  int W, H, w, h;
  OverlayMargins margins;
  OverlayPlacement expected;
};

// Without this, gtest would print a failing case's parameter as raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.position << " \"" << c.text << "\" " << c.W << "x" << c.H << " overlay " << c.w << "x" << c.h;
}

class TopLeftPlacement : public ::testing::TestWithParam<PlaceCase> {};

// The bottom-right anchor traced: x = 240 - 32 - 10 = 198 and y = 240 - 32 - 8 = 200. Centred:
// (240 - 32) / 2 = 104.
TEST_P(TopLeftPlacement, PutsTheCornerWhereTheChoiceSays) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(engine::PlaceOverlay(c.position, c.text, c.W, c.H, c.w, c.h, c.margins), c.expected);
}

const OverlayMargins kIcon5{10, 8};  // the icon's margins at frame width 5
const OverlayMargins kText5{20, 12};  // the text's

// Position 1 tiles and 2 to 10 are the nine anchors. Centring halves go to the even neighbour: (37
// - 32) / 2 = 2.5 -> 2 and (17 - 10) / 2 = 3.5 -> 4. An overlay of 300 on 240 gives 240 - 300 - 10
// = -70.
INSTANTIATE_TEST_SUITE_P(
    Anchors, TopLeftPlacement,
    ::testing::Values(
        // A 32 x 32 icon on 240 x 240 at frame width 5: all nine anchors.
        PlaceCase{2, "左下角", 240, 240, 32, 32, kIcon5, At(10, 200)},
        PlaceCase{3, "下面", 240, 240, 32, 32, kIcon5, At(104, 200)},
        PlaceCase{4, "右下角", 240, 240, 32, 32, kIcon5, At(198, 200)},
        PlaceCase{5, "左面", 240, 240, 32, 32, kIcon5, At(10, 104)},
        PlaceCase{6, "中心", 240, 240, 32, 32, kIcon5, At(104, 104)},
        PlaceCase{7, "右面", 240, 240, 32, 32, kIcon5, At(198, 104)},
        PlaceCase{8, "左上角", 240, 240, 32, 32, kIcon5, At(10, 8)},
        PlaceCase{9, "上面", 240, 240, 32, 32, kIcon5, At(104, 8)},
        PlaceCase{10, "右上角", 240, 240, 32, 32, kIcon5, At(198, 8)},
        // A 100 x 20 text block with the text layer's margins.
        PlaceCase{2, "左下角", 240, 240, 100, 20, kText5, At(20, 208)},
        PlaceCase{10, "右上角", 240, 240, 100, 20, kText5, At(120, 12)},
        PlaceCase{6, "中心", 240, 240, 100, 20, kText5, At(70, 110)},
        PlaceCase{3, "下面", 240, 240, 100, 20, kText5, At(70, 208)},
        PlaceCase{7, "右面", 240, 240, 100, 20, kText5, At(120, 110)},
        // The badge: flush with the edges; 82.5 goes to 82.
        PlaceCase{10, "右上角", 240, 240, 75, 75, {}, At(165, 0)},
        PlaceCase{6, "中心", 240, 240, 75, 75, {}, At(82, 82)},
        // Odd differences: 2.5 -> 2, 3.5 -> 4, on a layer that is not square.
        PlaceCase{6, "中心", 37, 17, 32, 10, kIcon5, At(2, 4)},
        // The same halves across: 3.5 -> 4 and 1.5 -> 2 (rounded, never cut
        // down), 2.5 -> 2.
        PlaceCase{6, "中心", 39, 37, 32, 32, kIcon5, At(4, 2)},
        PlaceCase{3, "下面", 35, 240, 32, 32, kIcon5, At(2, 200)},
        PlaceCase{9, "上面", 39, 240, 32, 32, kIcon5, At(4, 8)},
        // An overlay larger than the layer lands at negative coordinates.
        PlaceCase{4, "右下角", 240, 240, 300, 300, kIcon5, At(-70, -68)},
        // Tiling ignores the margins and the text.
        PlaceCase{1, "平铺", 240, 240, 32, 32, kIcon5, kTile}));

// Here the text gives the corner, and the margins are ignored. A negative value measures from the
// far edge: -35 gives 240 - 32 - 35 = 173. A percent takes its share of the layer: 15% of 240 is
// 36. Text that does not parse, or that overflows, gives kNothing.
INSTANTIATE_TEST_SUITE_P(
    Custom, TopLeftPlacement,
    ::testing::Values(
        PlaceCase{11, "35x35", 240, 240, 32, 32, kIcon5, At(35, 35)},  // margins play no part
        PlaceCase{-1, "-35x-35", 240, 240, 32, 32, kIcon5, At(173, 173)},
        PlaceCase{12, "15%x10%", 240, 240, 32, 32, kIcon5, At(36, 24)},
        PlaceCase{-1, "-10%x5%", 240, 240, 32, 32, kIcon5, At(184, 12)},
        PlaceCase{-1, "15%x0", 65, 240, 32, 32, kIcon5, At(9, 0)},      // 975 \ 100
        PlaceCase{-1, "-15%x0", 65, 240, 32, 32, kIcon5, At(24, 0)},    // -975 \ 100 = -9, + 33
        PlaceCase{-1, "15%x10", 240, 240, 32, 32, kIcon5, At(36, 24)},  // one "%" makes both percent
        PlaceCase{-1, "15x10%", 240, 240, 32, 32, kIcon5, At(36, 24)},
        PlaceCase{-1, "35x", 240, 240, 32, 32, kIcon5, At(35, 0)},
        PlaceCase{-1, "x", 240, 240, 32, 32, kIcon5, At(0, 0)},
        PlaceCase{-1, "-0x-0", 240, 240, 32, 32, kIcon5, At(0, 0)},     // -0 is not negative
        PlaceCase{-1, "-0%x-0%", 240, 240, 32, 32, kIcon5, At(0, 0)},
        PlaceCase{-1, " 12.5x3.5abc", 240, 240, 32, 32, kIcon5, At(12, 4)},
        PlaceCase{-1, "-2.5x-3.5", 240, 240, 32, 32, kIcon5, At(206, 204)},  // 205.5 -> 206, 204.5 -> 204
        PlaceCase{-1, "1.25%x0.5%", 100, 100, 32, 32, kIcon5, At(1, 0)},     // 125 \ 100, 50 \ 100
        PlaceCase{-1, "10x20x30", 240, 240, 32, 32, kIcon5, At(10, 20)},
        PlaceCase{-1, "abcxdef", 240, 240, 32, 32, kIcon5, At(0, 0)},
        PlaceCase{-1, "35X35", 240, 240, 32, 32, kIcon5, kNothing},  // capital X is no separator
        PlaceCase{-1, "abc", 240, 240, 32, 32, kIcon5, kNothing},
        PlaceCase{-1, "", 240, 240, 32, 32, kIcon5, kNothing},
        PlaceCase{-1, "99999999999x0", 240, 240, 32, 32, kIcon5, kNothing},
        PlaceCase{-1, "1e12%x0", 240, 240, 32, 32, kIcon5, At(2, 0)}));  // leniently 1 %

using CentreCase = PlaceCase;

// The same cases, but the result is the overlay's centre rather than its corner.
class CentrePlacement : public ::testing::TestWithParam<CentreCase> {};

// The centre is the corner plus half the overlay's size, rounded half to even. For 左下角 with 103 x
// 20, the corner (20, 208) becomes 71.5 -> 72 and 218.
TEST_P(CentrePlacement, GivesTheRoundedCentre) {
  const CentreCase& c = GetParam();
  EXPECT_EQ(engine::PlaceOverlayCentre(c.position, c.text, c.W, c.H, c.w, c.h, c.margins), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Spread, CentrePlacement,
    ::testing::Values(CentreCase{2, "左下角", 240, 240, 100, 20, kText5, At(70, 218)},
                      CentreCase{2, "左下角", 240, 240, 103, 20, kText5, At(72, 218)},  // 71.5 -> 72
                      CentreCase{3, "下面", 240, 240, 100, 21, kText5, At(120, 218)},    // 217.5 -> 218
                      CentreCase{4, "右下角", 240, 240, 100, 20, kText5, At(170, 218)},
                      CentreCase{5, "左面", 241, 241, 100, 20, kText5, At(70, 120)},     // 120.5 -> 120
                      CentreCase{6, "中心", 240, 240, 100, 20, kText5, At(120, 120)},
                      CentreCase{7, "右面", 240, 240, 100, 20, kText5, At(170, 120)},
                      CentreCase{8, "左上角", 240, 240, 100, 20, kText5, At(70, 22)},
                      CentreCase{9, "上面", 240, 240, 100, 20, kText5, At(120, 22)},
                      CentreCase{10, "右上角", 240, 240, 100, 20, kText5, At(170, 22)},
                      // The default badge at the bottom left: 37.5 -> 38, 202.5 -> 202.
                      CentreCase{2, "左下角", 240, 240, 75, 75, {}, At(38, 202)},
                      // Custom positions: the corner moves by half the size, rounded.
                      CentreCase{11, "35x35", 240, 240, 103, 20, kText5, At(86, 45)},  // 86.5 -> 86
                      CentreCase{-1, "36x35", 240, 240, 103, 21, kText5, At(88, 46)},  // 87.5, 45.5
                      CentreCase{-1, "35X35", 240, 240, 103, 20, kText5, kNothing},
                      CentreCase{1, "平铺", 240, 240, 103, 20, kText5, kTile}));

// Only a backslash followed by a lower-case n turns into "\r\n". A backslash before it stays as it
// is, so a doubled backslash does not escape the n. A lone trailing backslash is kept.
TEST(ExpandLineBreaks, TurnsBackslashLowerNIntoALineBreak) {
  EXPECT_EQ(engine::ExpandLineBreaks("Deverovu\\n你自己"), "Deverovu\r\n你自己");
  EXPECT_EQ(engine::ExpandLineBreaks("a\\nb\\n"), "a\r\nb\r\n");
  EXPECT_EQ(engine::ExpandLineBreaks("a\\Nb"), "a\\Nb");  // capital N stays
  EXPECT_EQ(engine::ExpandLineBreaks("a\\\\nb"), "a\\\r\nb");
  EXPECT_EQ(engine::ExpandLineBreaks("end\\"), "end\\");
}

// Positions 0, 1 and 2 map to 6, 0 and 2. Any other position gives -1.
TEST(TextAlignmentCode, CentreLeftRightByPosition) {
  EXPECT_EQ(engine::TextAlignmentCode(0), 6);
  EXPECT_EQ(engine::TextAlignmentCode(1), 0);
  EXPECT_EQ(engine::TextAlignmentCode(2), 2);
  EXPECT_EQ(engine::TextAlignmentCode(-1), -1);
  EXPECT_EQ(engine::TextAlignmentCode(3), -1);
}

// The face, size and bold flag are each read from the key passed in.
TEST(OverlayFont, ReadsFaceSizeAndBoldAndKeepsTheDesignSizeForBadText) {
  testutil::SettingsMap s;
  s.Set("Face", "DejaVu Serif").Set("Size", "8.25").Set("Bold", "是", "是|否");
  gdi::Font f = engine::OverlayFont(s, "Face", "Size", "Bold");
  EXPECT_EQ(f.name, "DejaVu Serif");
  EXPECT_DOUBLE_EQ(f.size, 8.25);
  EXPECT_TRUE(f.bold);

  // The size is read from the whole text: "12pt" is no size.
  for (const char* bad : {"12pt", "", "abc", "0", "-3", "5000"}) {
    // On each pass, an empty face falls back to "Verdana" and "否" reads as not bold.
    s.Value("Size", bad).Value("Bold", "否").Value("Face", "");
    f = engine::OverlayFont(s, "Face", "Size", "Bold");
    EXPECT_DOUBLE_EQ(f.size, 8.25) << bad;
    EXPECT_EQ(f.name, "Verdana");
    EXPECT_FALSE(f.bold);
  }
  // Spaces around a number are accepted, and a bold value outside the list reads as not bold.
  s.Value("Size", " 72 ").Value("Bold", "maybe");
  f = engine::OverlayFont(s, "Face", "Size", "Bold");
  EXPECT_DOUBLE_EQ(f.size, 72);
  EXPECT_FALSE(f.bold);  // a value outside the list is not bold
}

// OpacitySetting takes a leading number and truncates it, and gives 0 for text or an overflow.
// StrictWholeSetting rejects trailing text, empty text and "1e99", yet takes "2.5" as 2.
TEST(SettingReaders, LenientOpacityStrictDepth) {
  testutil::SettingsMap s;
  s.Set("O", " 50.5%").Set("D", "3");
  EXPECT_EQ(engine::OpacitySetting(s, "O"), 50);  // 50.5 -> 50
  s.Value("O", "abc");
  EXPECT_EQ(engine::OpacitySetting(s, "O"), 0);
  s.Value("O", "1e99");
  EXPECT_EQ(engine::OpacitySetting(s, "O"), 1);  // leniently the leading 1
  s.Value("O", "99999999999");
  EXPECT_EQ(engine::OpacitySetting(s, "O"), 0);

  int32_t d = -7;
  EXPECT_TRUE(engine::StrictWholeSetting(s, "D", d));
  EXPECT_EQ(d, 3);
  for (const char* bad : {"3px", "", "x", "1e99"}) {
    s.Value("D", bad);
    EXPECT_FALSE(engine::StrictWholeSetting(s, "D", d)) << bad;
  }
  s.Value("D", "2.5");
  EXPECT_TRUE(engine::StrictWholeSetting(s, "D", d));
  EXPECT_EQ(d, 2);
}

}  // namespace
