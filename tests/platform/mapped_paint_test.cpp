// Painting pictures from pixel memory with Cairo at any size: pictures
// beyond what Cairo's pixel library samples in one fill (32767 pixels a side
// and more, or a fill that reads more than 32767 pixels from the picture's
// origin) are painted whole, against a first-principles model of a ramp;
// the parts give the pixels one fill gives; the average is refused where
// its sums would overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/draw/mapped_paint.h"

namespace {

// An opaque grey picture in memory, top row first.
struct Picture {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  Picture(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, 255) {}
  void Set(int32_t x, int32_t y, uint8_t v) {
    uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 4;
    p[0] = p[1] = p[2] = v;
  }
  gdi::PixelView View() const { return {bytes.data(), width, height, static_cast<ptrdiff_t>(width) * 4, false}; }
};

// A picture stored as a bottom-up bitmap is: its top row last in memory.
struct BottomUp {
  std::vector<uint8_t> bytes;
  gdi::PixelView view;
  explicit BottomUp(const Picture& p) : bytes(p.bytes.size()) {
    const size_t row = static_cast<size_t>(p.width) * 4;
    for (int32_t y = 0; y < p.height; ++y) {
      std::copy_n(p.bytes.data() + y * row, row, bytes.data() + (p.height - 1 - y) * row);
    }
    view = {bytes.data() + (p.height - 1) * row, p.width, p.height, -static_cast<ptrdiff_t>(row), false};
  }
};

// A transparent target, with its context.
struct Target {
  cairo_surface_t* surface;
  cairo_t* cr;
  Target(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Target() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  const uint8_t* At(int x, int y) {
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) +
           x * 4;
  }
};

// Destination point d samples the picture at (d - origin) / scale.
cairo_matrix_t Mapping(double originX, double originY, double scaleX, double scaleY) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 1.0 / scaleX, 1.0 / scaleY);
  cairo_matrix_translate(&m, -originX, -originY);
  return m;
}

// A picture L pixels long (and 3 across) whose pixel p along its length is
// the ramp p x 255 / (L - 1), rounded down, drawn along that length onto a
// line of D destination pixels from `origin` at `scale`. Destination pixel k
// must show the ramp at the picture position its centre maps to (the
// outermost pixels beyond the picture): within two levels, and half a
// destination pixel's worth of ramp for the reductions that average a
// block first (a block may be centred half a pixel off).
struct RampCase {
  const char* what;
  int32_t length;   // of the picture
  int32_t drawn;    // destination pixels along it
  double scale;     // destination pixels per picture pixel
  double origin;
  bool tall;        // the length runs down
  bool rowsBackwards;
  double across = 1;  // destination pixels per picture pixel across the length
};

TEST(PaintPixels, PicturesBeyondWhatOneFillSamplesArePaintedWhole) {
  const RampCase cases[] = {
      {"32767 wide, one more than one fill holds, shrunk", 32767, 1000, 1000.0 / 32767, 0, false, false},
      {"32767 tall, shrunk", 32767, 1000, 1000.0 / 32767, 0, true, true},
      {"33000 wide, stretched", 33000, 330, 0.01, 0, false, true},
      {"40000 wide, a part off the left edge", 40000, 1000, 1000.0 / 40000 * 1.3, -211.25, false, false},
      {"40000 tall, enlarged, a window into its middle", 40000, 900, 1.5, -30000.5, true, false},
      {"32000 wide, shrunk: one fill reads past 32767", 32000, 100, 100.0 / 32000, 0, false, false},
      {"65536 wide onto 40 pixels from the eighth: averaged first", 65536, 50, 40.0 / 65536, 7.5, false, true},
      {"50000 tall onto 7 pixels, from below", 50000, 7, 5.0 / 50000, 1.5, true, false},
      {"50000 tall, stored bottom-up, onto 7 pixels: averaged first", 50000, 7, 5.0 / 50000, 1.5, true, true},
      {"40000 wide, its end and 40000 pixels beyond it", 40000, 20000, 0.5, -19950, false, true},
      {"40000 tall, its start 38000 pixels below the top", 40000, 20000, 0.5, 19000.5, true, false},
      {"40000 wide, reduced both ways, 40000 pixels beyond its end", 40000, 20000, 0.5, -19950, false, false, 0.75},
      {"40000 tall, reduced both ways, 38000 pixels below the top", 40000, 20000, 0.5, 19000.5, true, true, 0.75},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.what);
    Picture picture(c.tall ? 3 : c.length, c.tall ? c.length : 3);
    for (int32_t p = 0; p < c.length; ++p) {
      const auto v = static_cast<uint8_t>(int64_t{p} * 255 / (c.length - 1));
      for (int32_t q = 0; q < 3; ++q) picture.Set(c.tall ? q : p, c.tall ? p : q, v);
    }
    BottomUp stored(picture);
    const gdi::PixelView view = c.rowsBackwards ? stored.view : picture.View();
    Target target(c.tall ? 3 : c.drawn, c.tall ? c.drawn : 3);
    const cairo_matrix_t m = c.tall ? Mapping(0, c.origin, c.across, c.scale) : Mapping(c.origin, 0, c.scale, c.across);
    ASSERT_TRUE(gdi::PaintPixels(target.cr, view, m, {0, 0, c.tall ? 3 : c.drawn, c.tall ? c.drawn : 3},
                                 CAIRO_FILTER_GOOD));
    const double ratio = 1 / c.scale;
    const double tolerance = 2 + (ratio > 1000 ? 255 * ratio / 2 / c.length : 0);
    int bad = 0;
    for (int32_t k = 0; k < c.drawn; ++k) {
      const uint8_t* px = c.tall ? target.At(1, k) : target.At(k, 1);
      const double at = std::clamp((k + 0.5 - c.origin) / c.scale - 0.5, 0.0, c.length - 1.0);
      const double expected = at * 255 / (c.length - 1);
      if (px[3] != 255 || std::abs(px[1] - expected) > tolerance) {
        if (++bad <= 3) ADD_FAILURE() << "pixel " << k << ": " << int(px[1]) << " alpha " << int(px[3]) << ", ramp "
                                      << expected;
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

// Where one fill can sample the picture, painting it in parts gives the same
// pixels: a noise picture 40000 wide, of which only the first 30000 columns
// are read, against the same drawing from a view of those columns alone (a
// picture one fill holds). The parts' fixed-point positions are rounded each
// on its own, which moves a filter weight by a step: within two levels.
TEST(PaintPixels, PartsGiveThePixelsOfOneFill) {
  Picture noise(40000, 5);
  std::mt19937 rng(5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 40000; ++x) noise.Set(x, y, static_cast<uint8_t>(rng()));
  struct Case {
    double scale, origin;
    int32_t drawn;
  } cases[] = {{0.37, 3.3, 2000}, {0.05, -0.5, 1400}, {2.0, -50000.25, 3000}, {1.0, -20000, 2500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    gdi::PixelView whole = noise.View(), first = whole;
    first.width = 30000;
    Target parts(c.drawn, 5), one(c.drawn, 5);
    const cairo_matrix_t m = Mapping(c.origin, 0, c.scale, 1);
    const cairo_filter_t filter = c.scale == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD;
    ASSERT_TRUE(gdi::PaintPixels(parts.cr, whole, m, {0, 0, c.drawn, 5}, filter));
    ASSERT_TRUE(gdi::PaintPixels(one.cr, first, m, {0, 0, c.drawn, 5}, filter));
    int worst = 0;
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < c.drawn; ++x)
        for (int b = 0; b < 4; ++b) worst = std::max(worst, std::abs(parts.At(x, y)[b] - one.At(x, y)[b]));
    // A copy at scale 1 is exact.
    EXPECT_LE(worst, c.scale == 1 ? 0 : 2);
  }
}

// A context turned by an angle can be painted only in one fill: a picture
// beyond it is refused and nothing is painted; one within it is painted.
TEST(PaintPixels, ATurnedContextTakesOnlyWhatOneFillHolds) {
  Picture wide(40000, 40), narrow(300, 40);
  Target target(200, 200);
  cairo_translate(target.cr, 100, 100);
  cairo_rotate(target.cr, 0.5);
  EXPECT_FALSE(gdi::PaintPixels(target.cr, wide.View(), Mapping(-50, -20, 100.0 / 40000, 1), {-50, -20, 100, 40},
                                CAIRO_FILTER_GOOD));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(target.At(x, y)[3], 0) << x << "," << y;
  EXPECT_TRUE(gdi::PaintPixels(target.cr, narrow.View(), Mapping(-50, -20, 100.0 / 300, 1), {-50, -20, 100, 40},
                               CAIRO_FILTER_GOOD));
  EXPECT_EQ(target.At(100, 100)[3], 255);
}

// HALFTONE averaging into a bitmap: each bitmap pixel is the rounded mean of
// the block it covers (first principles: 2 x 2 blocks of known values,
// from rows stored top-down and bottom-up); refused where one pixel would average more than 2^16 pixels (its sums
// would leave 32 bits) and for a bitmap of another depth.
TEST(AverageInto, MeansOfBlocksAndItsRefusals) {
  Picture p(4, 2);
  const uint8_t values[2][4] = {{0, 10, 100, 101}, {20, 31, 255, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) p.Set(x, y, values[y][x]);
  gdi::HBITMAP out = gdi::CreateDIBSection(2, -1, 32);
  ASSERT_TRUE(gdi::AverageInto(p.View(), out));
  EXPECT_EQ(out->RowTop(0)[0], (0 + 10 + 20 + 31 + 2) / 4);
  EXPECT_EQ(out->RowTop(0)[4], (100 + 101 + 255 + 0 + 2) / 4);
  EXPECT_EQ(out->RowTop(0)[3], 255);
  gdi::DeleteObject(out);

  // The same averages from a picture whose rows run backwards through
  // memory (a bottom-up bitmap): its top row is averaged into the top.
  Picture tall(1, 4);
  const uint8_t column[4] = {0, 20, 200, 240};
  for (int y = 0; y < 4; ++y) tall.Set(0, y, column[y]);
  const BottomUp stored(tall);
  gdi::HBITMAP two = gdi::CreateDIBSection(1, -2, 32);
  ASSERT_TRUE(gdi::AverageInto(stored.view, two));
  EXPECT_EQ(two->RowTop(0)[0], (0 + 20 + 1) / 2);
  EXPECT_EQ(two->RowTop(1)[0], (200 + 240 + 1) / 2);
  gdi::DeleteObject(two);

  // 65536 x 3 pixels: onto 8 x 1 a pixel averages about 8192 x 3 of them,
  // onto 1 x 1 all of them.
  Picture line(65536, 3);
  gdi::HBITMAP eight = gdi::CreateDIBSection(8, 1, 32), one = gdi::CreateDIBSection(1, 1, 32);
  EXPECT_TRUE(gdi::AverageInto(line.View(), eight));
  EXPECT_EQ(eight->RowTop(0)[0], 255);
  EXPECT_FALSE(gdi::AverageInto(line.View(), one));
  gdi::HBITMAP rgb = gdi::CreateDIBSection(2, 1, 24);
  EXPECT_FALSE(gdi::AverageInto(p.View(), rgb));
  // Rows that overlap are no picture.
  gdi::PixelView overlapping = p.View();
  overlapping.stride = 8;
  EXPECT_FALSE(gdi::AverageInto(overlapping, eight));
  for (gdi::HBITMAP b : {eight, one, rgb}) gdi::DeleteObject(b);
}

}  // namespace
