// Noise, fog and diffusion: what each draw does, and the order of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <tuple>

#include "effect_fixture.h"
#include "platform/base/random.h"

namespace {

using effecttest::At;
using effecttest::Filled;
using effecttest::Grey;
using effecttest::MakeBox;
using effecttest::Rgb;

// Plays the given values, then `rest` for every further draw, and counts.
class Script {
 public:
  // Every draw from rnd after this point runs the lambda, which counts the draw, hands out the
  // queued values in order and then returns `rest_` forever. The lambda holds `this`, so the
  // Script has to stay alive and in place for as long as effects are drawing.
  Script(std::deque<float> values, float rest) : values_(std::move(values)), rest_(rest) {
    rnd::SetSource([this] {
      ++count_;
      if (values_.empty()) return rest_;
      const float v = values_.front();
      values_.pop_front();
      return v;
    });
  }
  // Passing nullptr to rnd::SetSource replaces the lambda that points at this object before the
  // object goes away.
  ~Script() { rnd::SetSource(nullptr); }
  int count() const { return count_; }

 private:
  std::deque<float> values_;
  float rest_;
  int count_ = 0;
};

// Each case scripts the three draws for its one pixel. For effect 4 on grey 100, blue u = 0 gives
// 100 - 50 = 50 and green u = 0.5 gives 100.5, which rounds to 100. Red u = 255/256 gives about
// 150.6, which rounds to 151, so the result reads {151, 100, 50}.
TEST(AddNoise, DrawsBlueGreenRedPerPixel) {
  // v = nearest(c + u * 101 - 50) for effect 4, limited to 0..255.
  struct Case {
    int effect;
    Rgb in;
    float uBlue, uGreen, uRed;
    Rgb out;
  };
  const Case cases[] = {
      {4, Grey(100), 0.0f, 0.5f, 255.0f / 256, {151, 100, 50}},  // 150.6 -> 151; 100.5 -> 100
      {4, {250, 101, 20}, 0.0f, 0.5f, 0.99f, {255, 102, 0}},     // limited; 101.5 -> 102
      {5, Grey(100), 0.0f, 0.5f, 0.25f, {50, 100, 0}},           // 100 + 0.25 * 201 - 100 = 50.25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto box = Filled(1, 1, c.in);
    Script script({c.uBlue, c.uGreen, c.uRed}, 0.5f);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(c.effect));
    EXPECT_EQ(At(*box, 1, 1), c.out);
    EXPECT_EQ(script.count(), 3);
  }
}

// Greys 100 to 149 keep clear of the 0..255 limits, because 149 + 101 = 250 and 100 - 100 = 0. The
// limiting therefore cannot hide how far the noise reaches.
TEST(AddNoise, StaysWithinItsAmplitude) {
  rnd::Seed(7);
  for (const auto& [effect, down, up] : {std::tuple{4, 50, 51}, std::tuple{5, 100, 101}}) {
    auto box = MakeBox(40, 30, [](int x, int y) { return Grey(100 + (x + y) % 50); });
    // The reference picture is built by the same lambda, so it matches the box before the effect
    // is applied.
    auto before = MakeBox(40, 30, [](int x, int y) { return Grey(100 + (x + y) % 50); });
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(effect));
    int lowest = 0, highest = 0;
    for (int y = 1; y <= 30; ++y) {
      for (int x = 1; x <= 40; ++x) {
        const Rgb a = At(*box, x, y), b = At(*before, x, y);
        for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
          lowest = std::min(lowest, d);
          highest = std::max(highest, d);
        }
      }
    }
    EXPECT_GE(lowest, -down);
    EXPECT_LE(highest, up);
    // With integer halves this asks for a difference beyond -25 and +25 for effect 4, and beyond
    // -50 and +50 for effect 5.
    EXPECT_LT(lowest, -down / 2);  // the noise does reach far
    EXPECT_GT(highest, up / 2);
  }
}

// The 4 rows get 4 draws, and every pixel of a row shifts by the same amount. On black, the -2 of
// the first row comes out as 2.
TEST(Fog, OneDrawPerRow) {
  // b = nearest(u * 50 - 2): 0 -> -2 (|0 - 2| = 2), 0.02 -> -1, 0.5 -> 23, 0.99 -> 47.5 -> 48.
  auto box = Filled(3, 4, Grey(0));
  Script script({0.0f, 0.02f, 0.5f, 0.99f}, 0.0f);
  modImageEffect::ApplyEffect(*box, 57);
  EXPECT_EQ(script.count(), 4);
  const int expect[] = {2, 1, 23, 48};
  for (int y = 1; y <= 4; ++y) {
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(At(*box, x, y), Grey(expect[y - 1])) << x << "," << y;
  }
  // Above 255 is limited; effect 58 reaches further.
  auto bright = Filled(2, 1, {250, 100, 0});
  // `more` replaces the source that `script` set, and both stay alive until the end of the test.
  // Red 250 + 117 is limited to 255, green 100 + 117 gives 217, and blue 0 + 117 gives 117.
  Script more({0.99f}, 0.0f);
  modImageEffect::ApplyEffect(*bright, 58);
  EXPECT_EQ(At(*bright, 1, 1), (Rgb{255, 217, 117}));  // 0.99 * 120 - 2 = 116.8 -> 117
}

// Each pixel draws dx and then dy, and all pixels after (1, 1) draw 0.5, so they keep their own
// values. With u = 0.75, 1.5 - 1 = 0.5 rounds to even, which is 0.
TEST(Diffuse, TakesANeighbourByDxThenDy) {
  // A 3 x 3 picture of distinct pixels; u = 0.5 gives offset 0 with p = 2.
  const auto picture = [](int x, int y) { return Rgb{10 * x, 10 * y, x * y}; };
  struct Case {
    float u1, u2;  // the draws of pixel (1, 1)
    Rgb at11;
  };
  const Case cases[] = {
      {0.9f, 0.5f, picture(2, 1)},   // dx = nearest(1.8 - 1) = 1
      {0.5f, 0.9f, picture(1, 2)},   // dy = 1
      {0.9f, 0.9f, picture(2, 2)},
      {0.0f, 0.0f, picture(1, 1)},   // -1 would leave the picture: 0
      {0.75f, 0.5f, picture(1, 1)},  // 0.5 goes to the even neighbour 0
  };
  for (const Case& c : cases) {
    auto box = MakeBox(3, 3, picture);
    Script script({c.u1, c.u2}, 0.5f);
    modImageEffect::ApplyEffect(*box, 48);
    // 9 pixels at two draws each make 18.
    EXPECT_EQ(script.count(), 18);
    EXPECT_EQ(At(*box, 1, 1), c.at11);
    for (int y = 1; y <= 3; ++y) {
      for (int x = 1; x <= 3; ++x) {
        if (x > 1 || y > 1) {
          EXPECT_EQ(At(*box, x, y), picture(x, y));
        }
      }
    }
  }
}

// Pixels are changed in place from left to right. (1, 1) draws dx = 1 and copies (2, 1). (2, 1)
// then draws 0.0, so dx = -1, and it reads back that copy. The third pixel draws 0.5 and stays.
TEST(Diffuse, CopiedValuesTravelOn) {
  // (1, 1) takes (2, 1); then (2, 1) takes (1, 1), which already holds the copy.
  const auto picture = [](int x, int y) { return Rgb{10 * x, 10 * y, 0}; };
  auto box = MakeBox(3, 1, picture);
  Script script({0.9f, 0.5f, 0.0f, 0.5f}, 0.5f);
  modImageEffect::ApplyEffect(*box, 48);
  EXPECT_EQ(At(*box, 1, 1), picture(2, 1));
  EXPECT_EQ(At(*box, 2, 1), picture(2, 1));
}

// For effects 48, 49, 50 and 51, pixel 10 moves left by `half` when u is 0, or right by `farRight`
// when u is just below 1. In a row of 20 pixels, both moves stay inside the picture.
TEST(Diffuse, SizesAndHalves) {
  // Pixel 10 of a row of 20 draws u = 0 (dx = -half) or u just below 1
  // (dx = nearest(p - 1 - half)); every other pixel draws 0.5 (dx = 0).
  const struct {
    int effect, half, farRight;
  } rows[] = {{48, 1, 1}, {49, 2, 2}, {50, 4, 4}, {51, 8, 8}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.effect);
    for (const float u : {0.0f, 0.999f}) {
      auto box = MakeBox(20, 1, [](int x, int) { return Grey(x); });
      // The 18 draws at 0.5 cover pixels 1 to 9. The next two are pixel 10's dx and dy, and the
      // rest value of 0.5 keeps pixels 11 to 20 still.
      std::deque<float> draws(18, 0.5f);  // pixels 1 to 9
      draws.push_back(u);
      draws.push_back(0.5f);
      Script script(draws, 0.5f);
      modImageEffect::ApplyEffect(*box, static_cast<int16_t>(r.effect));
      EXPECT_EQ(At(*box, 10, 1), Grey(u == 0.0f ? 10 - r.half : 10 + r.farRight));
      EXPECT_EQ(At(*box, 9, 1), Grey(9));
      EXPECT_EQ(At(*box, 11, 1), Grey(11));
    }
  }
}

// In a 1 x 1 picture every offset other than 0 falls outside, so the pixel keeps its colour.
TEST(Diffuse, OnePixelStays) {
  rnd::Seed(3);
  for (int effect : {48, 49, 50, 51}) EXPECT_EQ(effecttest::OnePixel(effect, {1, 2, 3}), (Rgb{1, 2, 3}));
}

// The 5 x 4 box has 20 pixels. Noise draws three times per pixel, fog once per row and diffusion
// twice per pixel.
TEST(RandomEffects, DrawCounts) {
  const struct {
    int effect;
    int draws;
  } rows[] = {{4, 5 * 4 * 3}, {5, 5 * 4 * 3}, {57, 4}, {58, 4}, {48, 5 * 4 * 2}, {51, 5 * 4 * 2}};
  for (const auto& r : rows) {
    auto box = Filled(5, 4, Grey(50));
    Script script({}, 0.3f);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(r.effect));
    EXPECT_EQ(script.count(), r.draws) << r.effect;
  }
  // The other effects draw nothing.
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) {
    if (n == 4 || n == 5 || n == 57 || n == 58 || (n >= 48 && n <= 51)) continue;
    auto box = Filled(4, 4, Grey(50));
    Script script({}, 0.3f);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(n));
    EXPECT_EQ(script.count(), 0) << n;
  }
}

}  // namespace
