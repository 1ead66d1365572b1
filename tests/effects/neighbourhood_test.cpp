// Convolution, rank, quadrant and block filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "effect_fixture.h"

namespace {

using effecttest::At;
using effecttest::Filled;
using effecttest::Grey;
using effecttest::MakeBox;
using effecttest::Rgb;

// Whether (x, y) lies within the bounds first .. W - lastOff, first .. H - lastOff.
bool Inside(int x, int y, int w, int h, int first, int lastOff) {
  return x >= first && x <= w - lastOff && y >= first && y <= h - lastOff;
}

TEST(NeighbourhoodFilters, PictureOfOneValue) {
  struct Case {
    int effect;
    int first, lastOff;  // bounds: first .. W - lastOff
    Rgb inside;
  };
  const Case cases[] = {
      {0, 2, 1, Grey(100)},  {1, 2, 1, Grey(100)},  {2, 2, 1, Grey(100)},  {3, 2, 1, Grey(100)},
      {52, 2, 1, Grey(100)}, {60, 2, 1, Grey(100)}, {61, 2, 1, Grey(100)}, {62, 2, 1, Grey(100)},
      {42, 1, 1, Grey(128)}, {46, 1, 1, Grey(128)}, {47, 2, 1, Grey(128)}, {43, 1, 1, {100, 128, 128}},
      {44, 1, 1, {128, 100, 128}}, {45, 1, 1, {128, 128, 100}}, {91, 2, 1, Grey(100)}, {92, 2, 1, Grey(100)},
      {63, 2, 1, Grey(0)},   {13, 3, 2, Grey(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto box = Filled(7, 6, Grey(100));
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(c.effect));
    for (int y = 1; y <= 6; ++y) {
      for (int x = 1; x <= 7; ++x) {
        EXPECT_EQ(At(*box, x, y), Inside(x, y, 7, 6, c.first, c.lastOff) ? c.inside : Grey(100)) << x << "," << y;
      }
    }
  }
}

TEST(NeighbourhoodFilters, BordersKeepTheirValues) {
  // Every filter with bounds leaves the pixels outside them as read.
  const int effects[] = {0, 1, 2, 3, 13, 42, 43, 44, 45, 46, 47, 52, 60, 61, 62, 63, 91, 92};
  for (int effect : effects) {
    SCOPED_TRACE(effect);
    auto box = MakeBox(9, 8, effecttest::PhotoLike);
    auto before = MakeBox(9, 8, effecttest::PhotoLike);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(effect));
    const bool wide = effect == 13;
    const bool embossLike = effect >= 42 && effect <= 46;
    for (int y = 1; y <= 8; ++y) {
      for (int x = 1; x <= 9; ++x) {
        bool border;
        if (wide) {
          border = x <= 2 || y <= 2 || x >= 8 || y >= 7;
        } else if (embossLike) {
          border = x == 9 || y == 8;
        } else {
          border = x == 1 || y == 1 || x == 9 || y == 8;
        }
        if (border) {
          EXPECT_EQ(At(*box, x, y), At(*before, x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(Smooth, WorksInPlace) {
  auto box = Filled(6, 6, Grey(0));
  effecttest::Set(*box, 3, 3, Grey(250));
  modImageEffect::ApplyEffect(*box, 0);
  const struct {
    int x, y, v;
  } expect[] = {{3, 3, 70}, {3, 2, 50}, {2, 3, 50}, {4, 3, 16}, {3, 4, 16}, {5, 3, 3}, {3, 5, 3}};
  for (const auto& e : expect) EXPECT_EQ(At(*box, e.x, e.y), Grey(e.v)) << e.x << "," << e.y;
}

TEST(InPlaceFilters, SeeTheirReplacedNeighbours) {
  // Each row: effect, the picture, and the values of (2, 2) and (3, 2) on a
  // 4 x 3 picture; a second buffer for the neighbours would give others.
  struct Case {
    int effect;
    std::function<Rgb(int, int)> picture;
    int at22, at32;
  };
  const auto leftColumn = [](int x, int) { return Grey(x == 1 ? 250 : 0); };
  const auto corner = [](int x, int y) { return Grey(x == 1 && y == 1 ? 240 : 0); };
  const auto bump = [](int x, int y) { return Grey(x == 2 && y == 2 ? 60 : 50); };
  const Case cases[] = {
      // The 5 x 5 mean reaches one column and row beyond the edge, which
      // repeat the edge pixels: (2, 2) counts the left column twice.
      {3, leftColumn, 100, 54},
      {2, corner, 30, 3},
      {60, bump, 140, 0},
      {61, bump, 100, 25},
      {62, bump, 86, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto box = MakeBox(4, 3, c.picture);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(c.effect));
    EXPECT_EQ(At(*box, 2, 2), Grey(c.at22));
    EXPECT_EQ(At(*box, 3, 2), Grey(c.at32));
  }
}

TEST(BlurMore, RepeatsTheEdgeForSamplesBeyondIt) {
  // On a 3 x 3 picture the one processed pixel's 5 x 5 square holds the
  // corner four times (two columns and two rows stand in for it).
  auto box = MakeBox(3, 3, [](int x, int y) { return Grey(x == 1 && y == 1 ? 250 : 0); });
  modImageEffect::ApplyEffect(*box, 3);
  EXPECT_EQ(At(*box, 2, 2), Grey(40));
}

TEST(ConvolutionFilters, WorkedValues) {
  {
    // Sharpen: 260 limited to 255; negative neighbours limited to 0.
    auto box = Filled(5, 5, Grey(0));
    effecttest::Set(*box, 3, 3, Grey(100));
    modImageEffect::ApplyEffect(*box, 1);
    EXPECT_EQ(At(*box, 3, 3), Grey(255));
    EXPECT_EQ(At(*box, 4, 3), Grey(0));
    EXPECT_EQ(At(*box, 3, 4), Grey(0));
  }
  {
    // Emboss: |10 - 200 + 128| = 62; the last column and row keep theirs.
    auto box = MakeBox(2, 2, [](int x, int y) { return Grey(x == 2 && y == 2 ? 200 : 10); });
    modImageEffect::ApplyEffect(*box, 42);
    EXPECT_EQ(At(*box, 1, 1), Grey(62));
    EXPECT_EQ(At(*box, 2, 1), Grey(10));
    EXPECT_EQ(At(*box, 1, 2), Grey(10));
  }
  {
    // Engrave: |200 - 10 + 128| = 318 limited to 255; |10 - 200 + 128| = 62.
    auto box = MakeBox(2, 2, [](int x, int y) { return x == 2 && y == 2 ? Rgb{200, 200, 10} : Rgb{10, 10, 200}; });
    modImageEffect::ApplyEffect(*box, 46);
    EXPECT_EQ(At(*box, 1, 1), (Rgb{255, 255, 62}));
  }
  {
    // Woodcut with t = -3 and C = 0: (-3) \ 2 = -1, result 49.
    auto box = MakeBox(3, 3, [](int x, int y) { return Grey(x == 3 && y == 2 ? 3 : 0); });
    modImageEffect::ApplyEffect(*box, 52);
    EXPECT_EQ(At(*box, 2, 2), Grey(49));
  }
  {
    // Deeper engraving: right column minus left column plus 128, limited.
    auto box = MakeBox(3, 3, [](int x, int) { return Rgb{x == 3 ? 50 : 0, x == 1 ? 50 : 0, x == 3 ? 255 : 0}; });
    modImageEffect::ApplyEffect(*box, 47);
    EXPECT_EQ(At(*box, 2, 2), (Rgb{255, 0, 255}));
  }
  {
    // The one-channel embosses leave their own channel and emboss the others.
    const struct {
      int effect;
      Rgb out;
    } rows[] = {{43, {10, 62, 62}}, {44, {62, 10, 62}}, {45, {62, 62, 10}}};
    for (const auto& r : rows) {
      auto box = MakeBox(2, 2, [](int x, int y) { return Grey(x == 2 && y == 2 ? 200 : 10); });
      modImageEffect::ApplyEffect(*box, static_cast<int16_t>(r.effect));
      EXPECT_EQ(At(*box, 1, 1), r.out) << r.effect;
    }
  }
}

TEST(RankFilters, MinimumMaximumAndContour) {
  // A 3 x 3 block around (3, 3) of distinct values per channel.
  auto box = [] {
    return MakeBox(5, 5, [](int x, int y) { return Rgb{10 * x + y, 200 - 10 * y - x, (x * y) % 7 * 30}; });
  };
  auto maxBox = box(), minBox = box(), contourBox = box();
  modImageEffect::ApplyEffect(*maxBox, 91);
  modImageEffect::ApplyEffect(*minBox, 92);
  modImageEffect::ApplyEffect(*contourBox, 63);
  // At (3, 3): red over 21..44 has max 44 (x 4, y 4) and min 22 (x 2, y 2).
  EXPECT_EQ(At(*maxBox, 3, 3), (Rgb{44, 178, 180}));
  EXPECT_EQ(At(*minBox, 3, 3), (Rgb{22, 156, 30}));
  EXPECT_EQ(At(*contourBox, 3, 3), (Rgb{33 - 22, 167 - 156, 60 - 30}));
}

TEST(Kuwahara, WorkedValues) {
  {
    // One pixel of 90 on black: all four quadrants spread 160, the first wins.
    auto box = Filled(9, 9, Grey(0));
    effecttest::Set(*box, 5, 5, Grey(90));
    modImageEffect::ApplyEffect(*box, 13);
    EXPECT_EQ(At(*box, 5, 5), Grey(10));
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) {
          EXPECT_EQ(At(*box, 5 + dx, 5 + dy), Grey(0));
        }
      }
    }
  }
  {
    // A vertical edge between 0 and 200 stays sharp.
    auto box = MakeBox(10, 8, [](int x, int) { return Grey(x <= 5 ? 0 : 200); });
    modImageEffect::ApplyEffect(*box, 13);
    for (int x = 1; x <= 10; ++x) EXPECT_EQ(At(*box, x, 4), Grey(x <= 5 ? 0 : 200)) << x;
  }
  {
    // Ties go to the lowest quadrant: across a diagonal edge quadrants 1
    // (mean 5) and 4 (mean 85) spread alike.
    auto box = MakeBox(7, 7, [](int x, int y) { return Grey(x + y > 8 ? 90 : (x + y == 8 ? 45 : 0)); });
    modImageEffect::ApplyEffect(*box, 13);
    // (4, 4) lies on the diagonal: quadrant 1 (columns and rows 2..4) holds
    // 0 and one 45, quadrant 4 holds 90 and one 45; both spread 80; 1 wins.
    EXPECT_EQ(At(*box, 4, 4), Grey(5));
  }
}

TEST(Pixelate, BlocksFromTheTopLeft) {
  auto box = MakeBox(10, 10, [](int x, int y) { return Rgb{x * 10 + y, x, y}; });
  modImageEffect::ApplyEffect(*box, 54);
  // Blocks cover 1..4, 5..8 and 9..10. The 2 x 2 corner block: red 99, 100, 109, 110.
  EXPECT_EQ(At(*box, 9, 9), (Rgb{104, 9, 9}));
  EXPECT_EQ(At(*box, 10, 10), (Rgb{104, 9, 9}));
  // The first block: red (10x + y) over x, y in 1..4 sums to 440 (mean 27.5 -> 27).
  for (int y = 1; y <= 4; ++y) {
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(At(*box, x, y), (Rgb{27, 2, 2}));
  }
  // A 4-wide, 2-high block at the bottom: columns 5..8, rows 9..10.
  EXPECT_EQ(At(*box, 5, 10), (Rgb{74, 6, 9}));
  // Block sizes 2, 8 and 16 on a 10 x 10 picture.
  const struct {
    int effect;
    Rgb at1010;
  } rows[] = {{53, {104, 9, 9}}, {55, {104, 9, 9}}, {56, {60, 5, 5}}};
  for (const auto& r : rows) {
    auto b = MakeBox(10, 10, [](int x, int y) { return Rgb{x * 10 + y, x, y}; });
    modImageEffect::ApplyEffect(*b, static_cast<int16_t>(r.effect));
    EXPECT_EQ(At(*b, 10, 10), r.at1010) << r.effect;
  }
}

}  // namespace

namespace {

// The quadrant filter written plainly: per pixel and channel, four quadrant
// means and spreads, the first smallest spread chosen.
TEST(Kuwahara, AgreesWithThePlainRuleOnAPhotoLikePicture) {
  const int w = 37, h = 23;
  const auto picture = [](int x, int y) { return effecttest::PhotoLike(2 * x + 7, 3 * y); };
  auto box = MakeBox(w, h, picture);
  modImageEffect::ApplyEffect(*box, 13);
  const auto channel = [&](int x, int y, int c) {
    const Rgb v = picture(x, y);
    return c == 0 ? v.r : (c == 1 ? v.g : v.b);
  };
  for (int y = 1; y <= h; ++y) {
    for (int x = 1; x <= w; ++x) {
      if (x < 3 || y < 3 || x > w - 2 || y > h - 2) {
        ASSERT_EQ(At(*box, x, y), picture(x, y));
        continue;
      }
      int expect[3];
      for (int c = 0; c < 3; ++c) {
        const int corners[4][2] = {{x - 2, y - 2}, {x, y - 2}, {x - 2, y}, {x, y}};
        int best = 99999, chosen = 0;
        for (const auto& q : corners) {
          int sum = 0;
          for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) sum += channel(q[0] + i, q[1] + j, c);
          }
          const int mean = sum / 9;
          int dev = 0;
          for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) dev += std::abs(channel(q[0] + i, q[1] + j, c) - mean);
          }
          if (dev < best) {
            best = dev;
            chosen = mean;
          }
        }
        expect[c] = chosen;
      }
      ASSERT_EQ(At(*box, x, y), (Rgb{expect[0], expect[1], expect[2]})) << x << "," << y;
    }
  }
}

}  // namespace

namespace {

// The in-place filters written plainly on a copy of the picture: each pixel
// computed from the copy as it stands at that moment, reads beyond the edge
// repeating the edge.
TEST(InPlaceFilters, AgreeWithThePlainRuleOnAPhotoLikePicture) {
  const int w = 31, h = 19;
  const auto picture = [](int x, int y) { return effecttest::PhotoLike(3 * x + 1, 2 * y + 5); };
  using Plain = std::function<int(const std::function<int(int, int)>& v, int x, int y)>;
  const auto sum8 = [](const std::function<int(int, int)>& v, int x, int y) {
    return v(x - 1, y - 1) + v(x, y - 1) + v(x + 1, y - 1) + v(x - 1, y) + v(x + 1, y) + v(x - 1, y + 1) + v(x, y + 1) +
           v(x + 1, y + 1);
  };
  const auto lim = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  const struct {
    int effect;
    Plain f;
  } rows[] = {
      {0, [](auto& v, int x, int y) { return (v(x, y) + v(x, y - 1) + v(x, y + 1) + v(x + 1, y) + v(x - 1, y)) / 5; }},
      {1, [&](auto& v, int x, int y) { return lim((26 * v(x, y) - 2 * sum8(v, x, y)) / 10); }},
      {2, [&](auto& v, int x, int y) { return sum8(v, x, y) / 8; }},
      {3,
       [](auto& v, int x, int y) {
         int s = 0;
         for (int j = -2; j <= 2; ++j) {
           for (int i = -2; i <= 2; ++i) s += v(x + i, y + j);
         }
         return s / 25;
       }},
      {60, [&](auto& v, int x, int y) { return lim(9 * v(x, y) - sum8(v, x, y)); }},
      {61, [&](auto& v, int x, int y) { return lim((10 * v(x, y) - sum8(v, x, y)) / 2); }},
      {62, [&](auto& v, int x, int y) { return lim((11 * v(x, y) - sum8(v, x, y)) / 3); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.effect);
    std::vector<Rgb> plain;
    for (int y = 1; y <= h; ++y) {
      for (int x = 1; x <= w; ++x) plain.push_back(picture(x, y));
    }
    for (int y = 2; y <= h - 1; ++y) {
      for (int x = 2; x <= w - 1; ++x) {
        Rgb out;
        for (int c = 0; c < 3; ++c) {
          const std::function<int(int, int)> v = [&](int px, int py) {
            px = std::clamp(px, 1, w);
            py = std::clamp(py, 1, h);
            const Rgb& p = plain[(py - 1) * w + (px - 1)];
            return c == 0 ? p.r : (c == 1 ? p.g : p.b);
          };
          (c == 0 ? out.r : (c == 1 ? out.g : out.b)) = row.f(v, x, y);
        }
        plain[(y - 1) * w + (x - 1)] = out;
      }
    }
    auto box = MakeBox(w, h, picture);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(row.effect));
    for (int y = 1; y <= h; ++y) {
      for (int x = 1; x <= w; ++x) ASSERT_EQ(At(*box, x, y), plain[(y - 1) * w + (x - 1)]) << x << "," << y;
    }
  }
}

}  // namespace
