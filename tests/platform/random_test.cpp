/*
 * Checks the one global generator behind rnd::Uniform. Its values lie in [0, 1) on a 2^-24 grid
 * with the expected spread. Reset and Seed restart the same sequence, and Fill draws exactly what
 * repeated Uniform calls would. A source set with SetSource stands in for the generator without
 * moving its state. Every test begins with Reset or Seed, since they all share that generator.
 */
#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Returns n successive values of the shared generator in the order they were drawn.
std::vector<float> Draw(size_t n) {
  std::vector<float> v(n);
  for (float& x : v) x = rnd::Uniform();
  return v;
}

TEST(Random, SingleValuesInTheUnitInterval) {
  rnd::Reset();
  double sum = 0;
  // With 200000 draws the mean's standard error is about 0.29 / 447, roughly 0.00065, well inside
  // the 0.01 tolerance.
  const int n = 200000;
  int low = 0;
  for (int i = 0; i < n; ++i) {
    const float u = rnd::Uniform();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    // A multiple of 2^-24.
    const double scaled = static_cast<double>(u) * 16777216.0;
    // Scaling by 2^24 is exact in double, so any fraction left over means u is off the grid.
    ASSERT_EQ(scaled, std::floor(scaled));
    sum += u;
    low += u < 0.1f;
  }
  EXPECT_NEAR(sum / n, 0.5, 0.01);
  EXPECT_NEAR(low / static_cast<double>(n), 0.1, 0.01);
}

TEST(Random, SameStartSameSequence) {
  rnd::Reset();
  const std::vector<float> first = Draw(50);
  rnd::Reset();
  EXPECT_EQ(Draw(50), first);
  rnd::Seed(12345);
  const std::vector<float> seeded = Draw(50);
  EXPECT_NE(seeded, first);
  rnd::Seed(12345);
  EXPECT_EQ(Draw(50), seeded);
  rnd::SeedFromClock();
  EXPECT_NE(Draw(50), first);
}

TEST(Random, FillDrawsTheSameValuesInOrder) {
  rnd::Seed(99);
  const std::vector<float> single = Draw(37);
  const float after = rnd::Uniform();
  rnd::Seed(99);
  std::vector<float> block(37);
  rnd::Fill(block.data(), block.size());
  EXPECT_EQ(block, single);
  // This matches the 38th single draw, which shows Fill advanced the state by exactly 37 values.
  EXPECT_EQ(rnd::Uniform(), after);
}

TEST(Random, ScriptedSourceReplacesTheGeneratorUntilCleared) {
  rnd::Seed(5);
  const float expected = rnd::Uniform();
  rnd::Seed(5);
  float next = 0.0f;
  // The script returns 0.25, 0.5 and 0.75 on successive calls, and Fill reads from it too.
  rnd::SetSource([&next] { return next += 0.25f; });
  EXPECT_EQ(rnd::Uniform(), 0.25f);
  float two[2];
  rnd::Fill(two, 2);
  EXPECT_EQ(two[0], 0.5f);
  EXPECT_EQ(two[1], 0.75f);
  // Passing nullptr clears the script and hands drawing back to the generator.
  rnd::SetSource(nullptr);
  // The generator's own state did not move while the script played.
  EXPECT_EQ(rnd::Uniform(), expected);
}

}  // namespace
