// Regions of whole pixels: the part two regions share, counted in 64 bits
// where their far edges pass 2^31, and no part when they only touch.
#include "platform/draw/pixel_view.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each case gives a, b and the wanted shared part as x, y, width, height. For empty results only
// emptiness is compared, so the x and y written there carry no meaning.
TEST(Region, WithinIsThePartBothHold) {
  struct Case {
    const char* what;
    gdi::Region a, b, want;
  };
  // Worked edges: a from INT_MAX - 10 spans 100, beyond 32 bits, while b stops at INT_MAX, giving
  // width 10 and height 4. A from INT_MIN spans INT_MAX to end at -1, so against b at -5 and -7
  // the shared part is 4 by 6.
  const Case cases[] = {
      {"inside", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
      {"over the top-left corner", {-3, -2, 6, 5}, {0, 0, 10, 10}, {0, 0, 3, 3}},
      {"over the bottom-right corner", {8, 7, 6, 5}, {0, 0, 10, 10}, {8, 7, 2, 3}},
      {"around it", {-5, -5, 30, 30}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"touching on the right", {10, 0, 4, 4}, {0, 0, 10, 10}, {10, 0, 0, 0}},
      {"below it", {0, 12, 4, 4}, {0, 0, 10, 10}, {0, 12, 0, 0}},
      {"an empty one", {2, 2, 0, 3}, {0, 0, 10, 10}, {2, 2, 0, 0}},
      {"far edges past 2^31", {INT_MAX - 10, INT_MAX - 4, 100, 100}, {0, 0, INT_MAX, INT_MAX},
       {INT_MAX - 10, INT_MAX - 4, 10, 4}},
      {"from far left and above, to just before 0", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-5, -7, 10, 10},
       {-5, -7, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const gdi::Region got = c.a.Within(c.b);
    EXPECT_EQ(got.Empty(), c.want.Empty());
    if (!c.want.Empty()) {
      EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.width << " x " << got.height;
    }
    // Only emptiness is checked in reverse order, so any sharing found must not depend on which
    // region calls Within.
    EXPECT_EQ(c.b.Within(c.a).Empty(), got.Empty()) << "the other way round";
  }
}

}  // namespace
