// Pixel work in bands of rows: every part runs once, whatever the threads,
// and the bands cover the region's rows once, cut on whole units.
#include "platform/draw/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "support/watchdog.h"

namespace {

// Thread counts 0 and 64 and a part count of 0 probe the edges. A part count smaller than the
// thread count leaves threads with nothing to do.
TEST(RowBands, EveryPartRunsOnceAndAThrowIsTold) {
  for (const unsigned threads : {0u, 1u, 3u, 64u}) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{100}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " parts");
      // The counters are atomic because parts may run on several threads at once.
      std::vector<std::atomic<int>> runs(count);
      bool ok = false;
      testutil::WithinTime(10, "the parts",
                           [&] { ok = rowbands::Run(count, [&](size_t i) { ++runs[i]; }, {threads}); });
      EXPECT_TRUE(ok);
      // A count of exactly 1 shows that no part was skipped or repeated.
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "part " << i;
    }
  }
  std::atomic<int> ran{0};
  bool ok = true;
  testutil::WithinTime(10, "the parts", [&] {
    // Called with default options, so the thread count is Run's own choice.
    ok = rowbands::Run(8, [&](size_t i) {
      ++ran;
      if (i == 3) throw std::runtime_error("part 3");
    });
  });
  EXPECT_FALSE(ok);
  // A throw in part 3 makes Run return false, yet all 8 parts still run.
  EXPECT_EQ(ran.load(), 8) << "a throw stopped the other parts";
}

TEST(RowBands, BandsCoverTheRowsOnWholeUnits) {
  struct Rows {
    int32_t first, last;
  };
  struct Case {
    gdi::Region area;
    size_t bands;
    int32_t unit;
    std::vector<Rows> want;
  };
  // Traces: 100 rows in units of 16 make 7 units, so 3 bands get 3, 3 and 1 units, and the last is
  // clipped at row 100, not 112. 7 rows in units of 1 over 5 bands give 2 units a band, so only 4
  // bands form. 40 rows give 3 units over 8 bands, so 3 bands form. No rows give no bands, and 0
  // bands asked yields one band.
  const Case cases[] = {
      {{0, 0, 9, 100}, 4, 1, {{0, 25}, {25, 50}, {50, 75}, {75, 100}}},
      {{0, 0, 9, 100}, 3, 16, {{0, 48}, {48, 96}, {96, 100}}},  // 7 units: 3 a band, the rest last
      {{0, 0, 9, 40}, 8, 16, {{0, 16}, {16, 32}, {32, 40}}},    // fewer units than bands
      {{0, 0, 9, 10}, 0, 16, {{0, 10}}},
      {{0, 0, 9, 7}, 5, 1, {{0, 2}, {2, 4}, {4, 6}, {6, 7}}},
      {{0, 0, 9, 0}, 4, 16, {}},
      // Units counted from the region's top; its columns kept.
      {{-3, 200, 5, 100}, 3, 16, {{200, 248}, {248, 296}, {296, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.height) + " rows from " + std::to_string(c.area.y) + ", " +
                 std::to_string(c.bands) + " bands of " + std::to_string(c.unit));
    const rowbands::Bands bands(c.area, c.bands, c.unit);
    // ASSERT stops the case here, so the loop below never indexes past the bands that exist.
    ASSERT_EQ(bands.Count(), c.want.size());
    for (size_t k = 0; k < c.want.size(); ++k) {
      const gdi::Region band = bands[k];
      EXPECT_EQ(band.y, c.want[k].first) << "band " << k;
      // Each band ends where the next begins, so together they cover the rows once without gaps.
      EXPECT_EQ(band.Bottom(), c.want[k].last) << "band " << k;
      EXPECT_EQ(band.x, c.area.x) << "band " << k;
      EXPECT_EQ(band.width, c.area.width) << "band " << k;
    }
  }
}

}  // namespace
