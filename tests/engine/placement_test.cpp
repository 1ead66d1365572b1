#include "engine/placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::DestRect;
using engine::PlacementInput;


struct Case {
  const char* what;
  PlacementInput in;
  DestRect expected;
};

PlacementInput Cover(int srcW, int srcH, int cutPos, int cropOffset = -1, float random = 0) {
  PlacementInput in;
  in.style = engine::kCover;
  in.srcW = srcW;
  in.srcH = srcH;
  in.boxW = in.boxH = 240;
  in.cutOffset = 5;
  in.cutPos = cutPos;
  in.cropOffset = cropOffset;
  in.random = random;
  return in;
}

PlacementInput Style(int16_t style, int srcW, int srcH, int boxW, int boxH, int inset = 0, float zoom = 1) {
  PlacementInput in;
  in.style = style;
  in.srcW = srcW;
  in.srcH = srcH;
  in.boxW = boxW;
  in.boxH = boxH;
  in.cutOffset = inset;
  in.zoom = zoom;
  return in;
}

TEST(PlacementRect, WorkedGeometryOfEveryStyle) {
  // Box 240 x 240 with an inset of 5 (230 x 230 free) unless said otherwise.
  const Case cases[] = {
      {"wider, centre", Cover(400, 300, 0), {-34, 4, 308, 231}},
      {"wider, start", Cover(400, 300, 1), {4, 4, 308, 231}},
      {"wider, end", Cover(400, 300, 2), {-73, 4, 308, 231}},
      // Random fraction 0.5 of the free range -76.67: R(-38.33) + 4.
      {"wider, random", Cover(400, 300, 3, -1, 0.5f), {-34, 4, 308, 231}},
      {"wider, random 0", Cover(400, 300, 3, -1, 0.0f), {4, 4, 308, 231}},
      {"taller, centre", Cover(300, 400, 0), {4, -34, 231, 308}},
      {"taller, end", Cover(300, 400, 2), {4, -73, 231, 308}},
      // A crop offset makes the cut position an offset in source pixels:
      // R(5 - 50 * 230 / 300 - 1) = -34.
      {"wider, offset 50", Cover(400, 300, 50, 0), {-34, 4, 308, 231}},
      {"wider, offset 0", Cover(400, 300, 0, 7), {4, 4, 308, 231}},
      {"taller, offset 30", Cover(300, 400, 30, 0), {4, -19, 231, 308}},  // 5 - 30 * 230 / 300 - 1,
      // Exactly the box's shape counts as not wider: one pixel larger both ways.
      {"same shape", Cover(460, 460, 0), {4, 4, 231, 231}},
      {"fit inside, taller", Style(engine::kFitInside, 800, 600, 600, 400), {33, 0, 533, 400}},
      {"fit inside, wider", Style(engine::kFitInside, 1000, 400, 600, 400), {0, 80, 600, 240}},
      {"stretch", Style(engine::kStretch, 10, 10, 240, 320, 5), {5, 5, 230, 310}},
      {"zoom", Style(engine::kZoom, 100, 50, 240, 240, 0, 1.5f), {45, 82, 150, 75}},  // R(82.5) = 82
      {"shrink only, small", Style(engine::kShrinkOnly, 101, 51, 240, 240, 2), {70, 94, 101, 51}},  // R(69.5), R(94.5)
      {"shrink only, large", Style(engine::kShrinkOnly, 1000, 400, 600, 400), {0, 80, 600, 240}},
  };
  for (const Case& c : cases) {
    const auto rect = engine::PlacementRect(c.in);
    ASSERT_TRUE(rect.has_value()) << c.what;
    EXPECT_EQ(*rect, c.expected) << c.what << ": " << rect->x << "," << rect->y << " " << rect->width << "x"
                                 << rect->height;
  }
}

TEST(PlacementRect, DrawsNothingWhereTheGeometryCannotBeHad) {
  const std::pair<const char*, PlacementInput> cases[] = {
      {"unknown cut position", Cover(400, 300, 4)},
      {"negative cut position", Cover(400, 300, -1)},
      {"no picture size", Cover(0, 0, 0)},
      {"inset of half the box", Style(engine::kCover, 100, 100, 32, 32, 16)},
      {"inset beyond half", Style(engine::kStretch, 100, 100, 32, 32, 30)},
      {"unknown style", Style(7, 100, 100, 32, 32)},
      {"scaled view is not drawn here", Style(engine::kScaledView, 100, 100, 32, 32)},
  };
  for (const auto& [what, in] : cases) EXPECT_FALSE(engine::PlacementRect(in).has_value()) << what;
  // The stretch does not need the picture's size.
  EXPECT_TRUE(engine::PlacementRect(Style(engine::kStretch, 0, 0, 32, 32)).has_value());
}

// The picture's own pixels: the cover picture starts at the inset at the
// exact cover scale (its rectangle's one-pixel overdraw repeats the edge), so
// a picture of the box's size maps one to one whatever the rounding.
TEST(PlacementMapping, PutsThePicturesOwnPixelsWhereTheyBelong) {
  struct MappingCase {
    const char* what;
    PlacementInput in;
    engine::PictureMapping expected;
  };
  const MappingCase cases[] = {
      // The box's own size, no inset: drawn from (-1, -1) one larger, mapped
      // one to one from (0, 0); odd and even sizes alike.
      {"own size, even", Style(engine::kCover, 400, 300, 400, 300), {0, 0, 1, 1}},
      {"own size, odd", Style(engine::kCover, 401, 301, 401, 301), {0, 0, 1, 1}},
      {"own size, inset 5", Style(engine::kCover, 390, 290, 400, 300, 5), {5, 5, 1, 1}},
      // Wider: the height decides the scale, 230 / 300; the picture starts
      // one pixel right of the rectangle.
      {"wider, centre", Cover(400, 300, 0), {-33, 5, 230.0 / 300, 230.0 / 300}},
      {"wider, end", Cover(400, 300, 2), {-72, 5, 230.0 / 300, 230.0 / 300}},
      {"taller, centre", Cover(300, 400, 0), {5, -33, 230.0 / 300, 230.0 / 300}},
      // The rectangle's width R(301.33) is rounded; the scale is not.
      {"wider by a third of a pixel", Style(engine::kCover, 400, 300, 301, 226), {0, 0, 226.0 / 300, 226.0 / 300}},
      // The other styles fill their rectangle.
      {"stretch", Style(engine::kStretch, 10, 20, 240, 320, 5), {5, 5, 23, 15.5}},
      {"fit inside", Style(engine::kFitInside, 800, 600, 600, 400), {33, 0, 533.0 / 800, 400.0 / 600}},
  };
  for (const MappingCase& c : cases) {
    const auto rect = engine::PlacementRect(c.in);
    ASSERT_TRUE(rect.has_value()) << c.what;
    const engine::PictureMapping m = engine::PlacementMapping(c.in, *rect);
    EXPECT_DOUBLE_EQ(m.originX, c.expected.originX) << c.what;
    EXPECT_DOUBLE_EQ(m.originY, c.expected.originY) << c.what;
    EXPECT_DOUBLE_EQ(m.scaleX, c.expected.scaleX) << c.what;
    EXPECT_DOUBLE_EQ(m.scaleY, c.expected.scaleY) << c.what;
  }
}

// A strip covering the box may be longer than 32 bits hold along its free
// axis: the rectangle is then the part on the box, and the mapping keeps
// the whole picture's place, worked out from the cover geometry (230 free
// pixels of a 240 box with an inset of 5; the picture scaled by 230).
TEST(PlacementRect, AStripLongerThanThirtyTwoBitsIsDrawnWhereItMeetsTheBox) {
  const struct {
    const char* what;
    PlacementInput in;
    DestRect rect;
    double freeOrigin;  // the picture's start along its free axis
  } cases[] = {
      // Centre: R((230 - 2e9 x 230) / 2) + 5 - 1, plus the overdraw.
      {"wider, centre", Cover(2000000000, 1, 0), {4, 4, 236, 231}, -229999999885.0 + 5},
      {"taller, centre", Cover(1, 2000000000, 0), {4, 4, 231, 236}, -229999999885.0 + 5},
      {"wider, start", Cover(2000000000, 1, 1), {4, 4, 236, 231}, 5},
      // End: R(230 - 2e9 x 230 + 5 - 1) + 1; the rectangle ends where the
      // picture does, at the inset (4 + 2e9 x 230 + 1 pixels from its start).
      {"wider, end", Cover(2000000000, 1, 2), {4, 4, 231, 231}, 230 - 460000000000.0 + 5},
      // A crop offset of 1e9 source pixels: 5 - 1e9 x 230.
      {"wider, offset", Cover(2000000000, 1, 1000000000, 0), {4, 4, 236, 231}, 5 - 230000000000.0},
  };
  for (const auto& c : cases) {
    const auto rect = engine::PlacementRect(c.in);
    ASSERT_TRUE(rect.has_value()) << c.what;
    EXPECT_EQ(*rect, c.rect) << c.what << ": " << rect->x << "," << rect->y << " " << rect->width << "x"
                             << rect->height;
    const engine::PictureMapping m = engine::PlacementMapping(c.in, *rect);
    const bool wider = c.in.srcW > c.in.srcH;
    EXPECT_DOUBLE_EQ(wider ? m.originX : m.originY, c.freeOrigin) << c.what;
    EXPECT_DOUBLE_EQ(wider ? m.originY : m.originX, 5) << c.what;
    EXPECT_DOUBLE_EQ(m.scaleX, 230) << c.what;
  }
}

TEST(PreviewScale, FitsTheWorkspaceByTheTighterSide) {
  EXPECT_FLOAT_EQ(engine::PreviewScaleFor(1600, 1200, 800, 500), static_cast<float>(500.0 / 1200));
  EXPECT_FLOAT_EQ(engine::PreviewScaleFor(1600, 400, 800, 500), 0.5f);
  EXPECT_FLOAT_EQ(engine::PreviewScaleFor(640, 480, 800, 500), 1.0f);
  // The target's own shape takes the height ratio.
  EXPECT_FLOAT_EQ(engine::PreviewScaleFor(1600, 1000, 800, 500), 0.5f);
  EXPECT_FLOAT_EQ(engine::PreviewScaleFor(0, 0, 800, 500), 1.0f);
}

}  // namespace
