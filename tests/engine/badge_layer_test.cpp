#include "engine/badge_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/layer_context.h"
#include "layer_fixtures.h"

namespace {

using layertest::At;
using layertest::Bgra;
using layertest::Box;

constexpr Bgra kBlack{0, 0, 0, 255};

TEST(BadgeDiscGeometry, CentreRadiusAndToothLengthForTheListedSizes) {
  struct Row {
    int side, centre, radius;
    int teeth[10];  // tooth length for "1" to "10" percent
  };
  const Row rows[] = {{60, 30, 20, {1, 1, 2, 2, 3, 4, 4, 5, 5, 6}},
                      {75, 38, 28, {1, 2, 2, 3, 4, 4, 5, 6, 7, 8}},  // 37.5 -> 38, 27.5 -> 28
                      {90, 45, 35, {1, 2, 3, 4, 4, 5, 6, 7, 8, 9}},
                      {100, 50, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      {110, 55, 45, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}},
                      {120, 60, 50, {1, 2, 4, 5, 6, 7, 8, 10, 11, 12}},
                      {150, 75, 65, {2, 3, 4, 6, 8, 9, 10, 12, 14, 15}}};
  for (const Row& r : rows) {
    for (int p = 1; p <= 10; ++p) {
      const std::optional<engine::BadgeDisc> disc = engine::BadgeDiscGeometry(r.side, p);
      ASSERT_TRUE(disc.has_value());
      EXPECT_EQ(*disc, (engine::BadgeDisc{static_cast<int16_t>(r.centre), static_cast<int16_t>(r.radius),
                                          static_cast<int16_t>(r.teeth[p - 1])}))
          << "side " << r.side << " tooth " << p;
    }
  }
  EXPECT_FALSE(engine::BadgeDiscGeometry(70000, 5).has_value());  // beyond 16 bits
  EXPECT_FALSE(engine::BadgeDiscGeometry(1000, 5000).has_value());
}

struct Badge : layertest::Stage {
  explicit Badge(int size = 240, Bgra colour = kBlack) : Stage(size, size, colour) {
    settings.Value("ImageBadgeFontName", "DejaVu Sans");
  }
  Box Draw(const char* position) {
    settings.Value("ImageBadgePos", position);
    engine::DrawBadgeLayer(Context());
    return ChangedBox();
  }
  // A plain disc: solid fill and outline in one colour, no text, no shadow.
  Badge& Plain(const char* colour = "FF00") {
    settings.Value("ImageBadge", "")
        .Value("ImageBadgeColorStyle", "2")
        .Value("ImageBadgeColor1", colour)
        .Value("ImageBadgeColor3", colour)
        .Value("ImageBadgeShadowStyle", "无");
    return *this;
  }
};

constexpr Bgra kGreen{0, 255, 0, 255};

TEST(BadgeLayer, NothingForNoneOrAnUnusableSize) {
  {
    Badge badge;
    EXPECT_TRUE(badge.Draw("无").Empty());
  }
  for (const char* size : {"0", "-75", "abc", "20000", "99999999999"}) {
    Badge badge;
    badge.settings.Value("ImageBadgeSize", size);
    EXPECT_TRUE(badge.Draw("中心").Empty()) << size;
  }
  // A position without a lower-case "x" draws nothing, shadow or not.
  for (const char* style : {"无", "阴影", "扩散"}) {
    Badge badge;
    badge.settings.Value("ImageBadgeShadowStyle", style);
    EXPECT_TRUE(badge.Draw("35X35").Empty()) << style;
  }
}

// A badge side from a hand-edited file larger than the picture layer's
// longer side (and than the largest listed side) is never made: it could not
// show whole, and its surface grows with the square of the side. It is told.
TEST(BadgeLayer, ASizeOverTheLayersLimitDrawsNoBadgeAndIsTold) {
  EXPECT_EQ(engine::MaxBadgeSide(100, 100), 150);
  EXPECT_EQ(engine::MaxBadgeSide(400, 300), 400);
  EXPECT_EQ(engine::MaxBadgeSide(16384, 10), 8192);
  // 400 nines read as infinity, and a size beyond 32 bits: over the limit
  // too, not silently no badge.
  const std::string nines(400, '9');
  struct Row {
    const char* size;
    bool drawn;
  } rows[] = {{"150", true}, {"151", false}, {"8192", false}, {"60", true}, {nines.c_str(), false}, {"99999999999", false}};
  for (const Row& r : rows) {
    Badge badge(100);  // at most 150 pixels
    std::vector<std::string> notices;
    badge.settings.Value("ImageBadgeSize", r.size).Value("ImageBadgePos", "中心");
    engine::LayerContext context = badge.Context();
    context.notices = &notices;
    engine::DrawBadgeLayer(context);
    EXPECT_EQ(!badge.ChangedBox().Empty(), r.drawn) << r.size;
    EXPECT_EQ(notices.size(), r.drawn ? 0u : 1u) << r.size;
  }
}

TEST(BadgeLayer, PlacedFlushWithTheEdges) {
  struct Row {
    const char* position;
    int x, y;  // the badge's top-left corner
  };
  // A 60-pixel disc on 100 x 100; whatever the frame width.
  for (const Row& r : {Row{"右上角", 40, 0}, Row{"左下角", 0, 40}, Row{"中心", 20, 20}, Row{"-5x5", 35, 5}}) {
    Badge badge(100);
    badge.Plain().settings.Value("ImageBadgeSize", "60");
    badge.frame.FrameWidth = 20;
    const Box box = badge.Draw(r.position);
    EXPECT_EQ(At(badge.layer, r.x + 30, r.y + 30), kGreen) << r.position;
    // The disc reaches 20 + 3 from its centre: it lies well inside its square.
    EXPECT_GE(box.left, r.x) << r.position;
    EXPECT_GE(box.top, r.y) << r.position;
    EXPECT_LE(box.right, r.x + 60) << r.position;
    EXPECT_LE(box.bottom, r.y + 60) << r.position;
    EXPECT_GT(box.right - box.left, 44) << r.position;
  }
}

TEST(BadgeLayer, FillStyleIsTheChoicePosition) {
  // Main colour blue, second colour red, outline white.
  struct Row {
    const char* style;
    Bgra centre;
  };
  for (const Row& r : {Row{"1", kBlack}, Row{"2", {255, 0, 0, 255}}}) {
    Badge badge(100);
    badge.Plain().settings.Value("ImageBadgeColorStyle", r.style)
        .Value("ImageBadgeColor1", "FF0000")
        .Value("ImageBadgeColor2", "FF")
        .Value("ImageBadgeColor3", "FFFFFF")
        .Value("ImageBadgeSize", "100");
    badge.Draw("中心");
    EXPECT_EQ(At(badge.layer, 50, 50), r.centre) << r.style;
    // The outline is there in both.
    EXPECT_GT(At(badge.layer, 50 + 40, 50).r, 100) << r.style;
  }
  const auto gradient = [](Badge& badge, const char* style) {
    badge.Plain().settings.Value("ImageBadgeColorStyle", style)
        .Value("ImageBadgeColor1", "FF0000")
        .Value("ImageBadgeColor2", "FF")
        .Value("ImageBadgeSize", "100");
    badge.Draw("中心");
  };
  // "3": main colour in the middle fading to the second at the outline.
  {
    Badge badge(100);
    gradient(badge, "3");
    const Bgra middle = At(badge.layer, 50, 50);
    EXPECT_GT(middle.b, 200);
    EXPECT_LT(middle.r, 60);
    for (const Bgra rim : {At(badge.layer, 50, 14), At(badge.layer, 50, 86), At(badge.layer, 14, 50)}) {
      EXPECT_GT(rim.r, 180);
      EXPECT_LT(rim.b, 80);
    }
  }
  // "4": main colour at the top of the outer circle (y = 5), second at its
  // bottom (y = 95).
  {
    Badge badge(100);
    gradient(badge, "4");
    EXPECT_GT(At(badge.layer, 50, 14).b, 200);
    EXPECT_GT(At(badge.layer, 50, 86).r, 200);
    EXPECT_NEAR(At(badge.layer, 50, 50).b, 128, 8);
    EXPECT_EQ(At(badge.layer, 20, 50), At(badge.layer, 80, 50));  // no change across
  }
}

// A tooth count the disc drawing cannot step with leaves the disc out; the
// text is still drawn.
TEST(BadgeLayer, ToothCountsOutsideTheStepsSkipTheDiscButNotTheText) {
  struct Row {
    const char* teeth;
    bool disc;
  };
  // Two teeth make a four-pointed outline; 719 a step of one degree.
  for (const Row& r : {Row{"20", true}, Row{"2", true}, Row{"719", true}, Row{"0", false}, Row{"720", false},
                       Row{"-3", false}, Row{"abc", false}, Row{"40000", false}}) {
    Badge badge(100);
    badge.settings.Value("ImageBadgeTouch", r.teeth).Value("ImageBadgeSize", "100").Value("ImageBadgeShadowStyle",
                                                                                           "无");
    const Box box = badge.Draw("中心");
    ASSERT_FALSE(box.Empty()) << "the text is drawn: " << r.teeth;
    // A point inside the disc, away from the text.
    EXPECT_EQ(At(badge.layer, 50, 20) != badge.ground, r.disc) << r.teeth;
    if (r.disc) {
      EXPECT_GT(box.right - box.left, 70) << r.teeth;
    } else {
      EXPECT_LT(box.right - box.left, 50) << r.teeth;
      EXPECT_LT(box.top, 50) << r.teeth;
      EXPECT_GT(box.bottom, 50) << r.teeth;
    }
  }
}

// The default badge (75, spread shadow) at the bottom left is placed by its
// centre (38, 202): drawn from (1, 165), one pixel right of the unshadowed
// placement at (0, 165).
TEST(BadgeLayer, SpreadStylePlacesByTheRoundedCentre) {
  constexpr Bgra kWhite{255, 255, 255, 255};
  Badge spread(240, kWhite), none(240, kWhite);
  spread.settings.Value("ImageBadgeColorStyle", "3").Value("ImageBadge", "");
  none.settings.Value("ImageBadgeColorStyle", "3").Value("ImageBadge", "").Value("ImageBadgeShadowStyle", "无");
  spread.Draw("左下角");
  none.Draw("左下角");
  // Inside the opaque disc the shadow beneath does not show.
  for (int dy = -15; dy <= 15; dy += 5) {
    for (int dx = -20; dx <= 20; ++dx) {
      ASSERT_EQ(At(spread.layer, 39 + dx, 203 + dy), At(none.layer, 38 + dx, 203 + dy)) << dx << "," << dy;
    }
  }
  // The spread shadow's blur reaches one pixel beyond the disc's tips.
  const Box s = spread.ChangedBox(), n = none.ChangedBox();
  EXPECT_NEAR(s.left, n.left, 1);  // shifted right by 1, widened by 1
  EXPECT_NEAR(s.right, n.right + 2, 1);
  // The leftmost tips (171 and 189 degrees, radius 28 + 4) at x = 38 - 31.6,
  // rounded to 6.
  EXPECT_EQ(n.left, 6);
}

// The text sits 2 pixels right of and below the centred place unless it is
// spread-shadowed, where it is centred on the badge.
TEST(BadgeLayer, TextOnTheBadgeIsNudgedUnlessSpread) {
  Box ink[2];
  const char* styles[2] = {"无", "扩散"};
  for (int i = 0; i < 2; ++i) {
    Badge badge(100);
    // No disc, and a shadow the colour of the ground: only the text shows.
    badge.settings.Value("ImageBadgeTouch", "0")
        .Value("ImageBadgeShadowStyle", styles[i])
        .Value("ImageBadgeSize", "76")
        .Value("ImageBadge", "HHH");
    ink[i] = badge.Draw("左上角");
    ASSERT_FALSE(ink[i].Empty());
  }
  c32bppDIB block;
  gdi::Font font{"DejaVu Sans", 10, true};
  block.DrawText_stdFont(font, "HHH", 6, 0, 0, 0, 0, 0xFFFFFF, -1);
  const int w = block.Width(), h = block.Height();
  // Plain: round((76 - w) / 2 + 2); spread: 38 - w \ 2.
  const int plainX = static_cast<int>(std::nearbyint((76 - w) / 2.0 + 2)), spreadX = 38 - w / 2;
  const int plainY = static_cast<int>(std::nearbyint((76 - h) / 2.0 + 2)), spreadY = 38 - h / 2;
  EXPECT_EQ(ink[0].left - ink[1].left, plainX - spreadX);
  EXPECT_EQ(ink[0].top - ink[1].top, plainY - spreadY);
  EXPECT_EQ(ink[0].right - ink[0].left, ink[1].right - ink[1].left);
}

TEST(BadgeLayer, OpacityAppliesToTheWholeBadge) {
  for (const char* opacity : {"100", "50"}) {
    Badge badge(100);
    badge.Plain().settings.Value("ImageBadgeOpacity", opacity);
    badge.Draw("中心");
    EXPECT_NEAR(At(badge.layer, 50, 50).g, std::string(opacity) == "50" ? 128 : 255, 1) << opacity;
  }
}

TEST(BadgeLayer, TilesWithoutShadow) {
  Badge spread(200), none(200);
  spread.Plain().settings.Value("ImageBadgeShadowStyle", "扩散").Value("ImageBadgeSize", "60");
  none.Plain().settings.Value("ImageBadgeSize", "60");
  spread.Draw("平铺");
  none.Draw("平铺");
  EXPECT_EQ(std::memcmp(spread.layer.BitsPointer(), none.layer.BitsPointer(), 200 * 200 * 4), 0);
  // Copies every 65 pixels.
  EXPECT_EQ(At(none.layer, 30, 30), kGreen);
  EXPECT_EQ(At(none.layer, 95, 160), kGreen);
  EXPECT_EQ(At(none.layer, 62, 30), none.ground);
}

}  // namespace
