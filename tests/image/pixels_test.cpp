/*
 * Tests c32bppDIB's pixel access with worked numbers. It covers reading and writing single pixels
 * with premultiplying and un-premultiplying, and exporting and importing whole or partial
 * rectangles in 24- or 32-bit, BGR or RGB, padded or packed, top-down or bottom-up layouts. It
 * also covers alpha masks, cairo regions of the visible pixels, scaled sizes, trimming, and
 * copying or resizing through three back ends. Put writes pixels straight into memory, top row
 * first, so each case knows exactly what the surface holds. Tests also check what survives across
 * calls: image type, tag, original format and the alpha flag.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/c32bppDIB.h"

namespace {

// Stores one premultiplied pixel (x, y from the top).
void Put(c32bppDIB& s, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  // Rows are counted from the top. Bytes go blue, green, red, alpha, and must already be
  // premultiplied (colour at most alpha) unless a test wants the out-of-range case.
  uint8_t* p = s.RowTop(y) + x * 4;
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

TEST(Pixels, GetPixelWorkedValues) {
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(3, 2));
  Put(s, 1, 0, 50, 100, 128, 128);
  Put(s, 2, 1, 10, 20, 30, 255);
  Put(s, 0, 1, 200, 10, 5, 100);  // bytes above alpha: held at 255
  struct Case {
    int x, y;
    bool premultiplied;
    int32_t colour, alpha;
  };
  // Colours read back as red + green x 256 + blue x 65536, and premultiplied reads give the stored
  // bytes. Un-premultiplying truncates: green 100 at alpha 128 is 100 x 255 / 128 = 199.2, so 199,
  // and blue 50 gives 99.6, so 99. At (0, 1), red 5 and green 10 at alpha 100 give 12.75 and 25.5,
  // so 12 and 25. Outside the picture the colour is -1 and alpha 0.
  const Case cases[] = {
      {1, 0, false, 255 + 199 * 256 + 99 * 65536, 128},
      {1, 0, true, 128 + 100 * 256 + 50 * 65536, 128},
      {2, 1, false, 30 + 20 * 256 + 10 * 65536, 255},
      {0, 0, false, 0, 0},
      {0, 1, false, 12 + 25 * 256 + 255 * 65536, 100},
      {-1, 0, false, -1, 0},
      {0, 2, false, -1, 0},
      {3, 0, false, -1, 0},
  };
  for (const Case& c : cases) {
    // 77 is a marker that each call must overwrite, with 0 when outside the picture.
    int32_t a = 77;
    EXPECT_EQ(s.GetPixel(c.x, c.y, &a, c.premultiplied), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(a, c.alpha) << c.x << "," << c.y;
    int32_t a2 = 77;
    // The alpha-only read returns the alpha itself, or -1 outside the picture.
    EXPECT_EQ(s.GetPixelAlphaValue(c.x, c.y, &a2), c.colour == -1 ? -1 : c.alpha);
    EXPECT_EQ(a2, c.alpha);
  }
  c32bppDIB empty;
  EXPECT_EQ(empty.GetPixel(0, 0), -1);
}

TEST(Pixels, SetPixelWorkedValues) {
  struct Case {
    int32_t colour, alpha;
    bool premultiplied;
    uint8_t b, g, r, a;
    bool alphaAfter;
  };
  // Each case writes pixel (1, 0) of a fresh picture whose alpha flag was cleared. Writing a pixel
  // below 255 sets the flag again, while an opaque one leaves it off. Colour -1 has all low bytes
  // 255, so it writes white.
  const Case cases[] = {
      {255, 128, false, 0, 0, 128, 128, true},
      {255, 255, false, 0, 0, 255, 255, false},
      {255, 0, false, 0, 0, 0, 0, true},
      {200, 100, true, 0, 0, 78, 100, true},                       // 200 > 100: 200 x 100 / 255
      {50 + (150 << 8) + (99 << 16), 100, true, 99, 58, 50, 100, true},  // only bytes above alpha change
      {0x00FFFFFF, 1, false, 1, 1, 1, 1, true},
      {-1, 255, false, 255, 255, 255, 255, false},
      // Straight colours are premultiplied with truncation: 3 x 128 / 255 =
      // 1.51 stays 1; 130 x 129 / 255 = 65.76 stays 65; 253 x 129 / 255 =
      // 127.99 stays 127.
      {3, 128, false, 0, 0, 1, 128, true},
      {(130 << 8) + (253 << 16), 129, false, 127, 65, 0, 129, true},
      // So are premultiplied bytes above alpha: 130 x 129 / 255 = 65.76.
      {130, 129, true, 0, 0, 65, 129, true},
  };
  for (const Case& c : cases) {
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(2, 2));
    s.SetAlpha(false);
    // SetPixel returns the address of the written pixel, four bytes into the top row here.
    uint8_t* p = s.SetPixel(1, 0, c.colour, c.alpha, c.premultiplied);
    ASSERT_EQ(p, s.RowTop(0) + 4) << c.colour << "/" << c.alpha;
    EXPECT_EQ(p[0], c.b);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[2], c.r);
    EXPECT_EQ(p[3], c.a);
    EXPECT_EQ(s.Alpha(), c.alphaAfter);
  }
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  // Alpha outside 0 to 255, coordinates outside the picture and an empty picture all give nullptr.
  for (int32_t bad : {256, -1}) EXPECT_EQ(s.SetPixel(0, 0, 255, bad), nullptr);
  EXPECT_EQ(s.SetPixel(2, 0, 255), nullptr);
  EXPECT_EQ(s.SetPixel(0, -1, 255), nullptr);
  c32bppDIB empty;
  EXPECT_EQ(empty.SetPixel(0, 0, 255), nullptr);
}

// A 3 x 2 picture with known premultiplied pixels, top row first.
void Sample(c32bppDIB& s) {
  // An ASSERT in a void helper returns only from the helper, so a failed setup still lets the
  // caller carry on.
  ASSERT_TRUE(s.InitializeDIB(3, 2));
  Put(s, 0, 0, 1, 2, 3, 255);
  Put(s, 1, 0, 50, 100, 128, 128);
  Put(s, 2, 0, 0, 0, 0, 0);
  Put(s, 0, 1, 7, 8, 9, 255);
  Put(s, 1, 1, 10, 20, 30, 40);
  Put(s, 2, 1, 90, 80, 70, 255);
  // The alpha flag is set by hand because Put writes memory directly.
  s.SetAlpha(true);
}

TEST(Pixels, GetDIBbitsLayouts) {
  c32bppDIB s;
  Sample(s);
  std::vector<uint8_t> out;
  // With no options the export is the surface's own 24 bytes, as stored.
  ASSERT_TRUE(s.GetDIBbits(out));
  EXPECT_EQ(out, std::vector<uint8_t>(s.BitsPointer(), s.BitsPointer() + 24));

  struct Case {
    const char* name;
    bool bgr, bpp32, aligned, bottomUp, premultiplied;
    int x, y, w, h;
    std::vector<uint8_t> expected;
  };
  // Flags run BGR, 32-bit, row padding, bottom-up, premultiplied, and width and height 0 reach the
  // picture's edges. Bottom-up puts row 1 first, and the 9 bytes of a 24-bit row pad to 12.
  // Straight output un-premultiplies with truncation: 10, 20, 30 at alpha 40 give 63.75, 127.5,
  // 191.25, so 63, 127, 191. The 5 x 5 rectangle at (1, 1) is cut to the two pixels left in row 1.
  const Case cases[] = {
      {"24-bit aligned bottom-up", true, false, true, true, true, 0, 0, 0, 0,
       {7, 8, 9, 10, 20, 30, 90, 80, 70, 0, 0, 0, 1, 2, 3, 50, 100, 128, 0, 0, 0, 0, 0, 0}},
      {"24-bit packed top-down RGB", false, false, false, false, true, 0, 0, 0, 0,
       {3, 2, 1, 128, 100, 50, 0, 0, 0, 9, 8, 7, 30, 20, 10, 70, 80, 90}},
      {"32-bit straight top-down", true, true, true, false, false, 0, 0, 0, 0,
       {1, 2, 3, 255, 99, 199, 255, 128, 0, 0, 0, 0, 7, 8, 9, 255, 63, 127, 191, 40, 90, 80, 70, 255}},
      {"32-bit RGB rectangle cut at the edge", false, true, true, true, true, 1, 1, 5, 5, {30, 20, 10, 40, 70, 80, 90, 255}},
      {"one pixel straight RGB 24", false, false, false, true, false, 1, 0, 1, 1, {255, 199, 99}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(s.GetDIBbits(out, true, c.bgr, c.bpp32, c.aligned, c.bottomUp, c.x, c.y, c.w, c.h, c.premultiplied))
        << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  // Rows of a 3-wide 24-bit aligned export are 12 bytes, the last 3 zero.
  ASSERT_TRUE(s.GetDIBbits(out, true, true, false, true, true));
  EXPECT_EQ(out.size(), 24u);

  // Outside the picture or negative: false and the array untouched.
  struct Bad {
    int x, y, w, h;
  };
  // x 3 and y 2 equal the picture's size and so are already outside; a negative width is refused
  // too.
  for (Bad b : {Bad{-1, 0, 0, 0}, Bad{0, -1, 0, 0}, Bad{3, 0, 0, 0}, Bad{0, 2, 0, 0}, Bad{100, 100, 1, 1},
                Bad{0, 0, -1, 0}}) {
    // A marker byte proves that a refused call leaves the array as it was.
    out = {42};
    EXPECT_FALSE(s.GetDIBbits(out, true, true, true, true, true, b.x, b.y, b.w, b.h)) << b.x << "," << b.y;
    EXPECT_FALSE(s.GetAlphaMask(out, true, true, true, b.x, b.y, b.w, b.h)) << b.x << "," << b.y;
    EXPECT_EQ(out, std::vector<uint8_t>{42});
  }
  c32bppDIB empty;
  EXPECT_FALSE(empty.GetDIBbits(out));
  EXPECT_FALSE(empty.GetAlphaMask(out));
}

TEST(Pixels, AlphaMask) {
  c32bppDIB s;
  Sample(s);
  std::vector<uint8_t> out;
  ASSERT_TRUE(s.GetAlphaMask(out));
  // By default the mask is one byte a pixel, bottom row first, with each 3-byte row padded to 4
  // with zero.
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 40, 255, 0, 255, 128, 0, 0}));
  ASSERT_TRUE(s.GetAlphaMask(out, true, false, false));
  // With both flags false, rows come top-down and unpadded.
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 128, 0, 255, 40, 255}));
  // Width 0 from x 2 reaches the right edge, giving one column, and height 1 keeps only the top
  // row, whose alpha there is 0.
  ASSERT_TRUE(s.GetAlphaMask(out, true, false, false, 2, 0, 0, 1));
  EXPECT_EQ(out, (std::vector<uint8_t>{0}));
}

TEST(Pixels, SetDIBbitsRoundTripsAndClassifies) {
  c32bppDIB s;
  Sample(s);
  struct Case {
    bool bgr, bpp32, aligned, bottomUp;
  };
  for (Case c : {Case{true, true, true, true}, Case{false, true, false, false}, Case{true, false, true, true},
                 Case{false, false, false, false}}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(s.GetDIBbits(bytes, true, c.bgr, c.bpp32, c.aligned, c.bottomUp));
    c32bppDIB t;
    Sample(t);
    // The target is zeroed so that the import alone must rebuild every byte.
    std::memset(t.BitsPointer(), 0, 24);
    if (!c.bpp32) {  // 3 bytes a pixel keep the target's alpha bytes
      for (int i = 0; i < 6; ++i) t.BitsPointer()[i * 4 + 3] = s.BitsPointer()[i * 4 + 3];
    }
    t.SetImageType(ImageTypes::TGA);
    // The import keeps the image type set before it and, since the data holds translucent pixels,
    // sets the alpha flag.
    ASSERT_TRUE(t.SetDIBbits(bytes, c.bgr, c.bpp32, c.aligned, c.bottomUp));
    EXPECT_EQ(0, std::memcmp(t.BitsPointer(), s.BitsPointer(), 24));
    EXPECT_TRUE(t.Alpha());
    EXPECT_EQ(t.ImageType(), ImageTypes::TGA);
  }
  // Straight pixels coming in are premultiplied by the classification;
  // all-opaque input clears Alpha.
  c32bppDIB t;
  ASSERT_TRUE(t.InitializeDIB(2, 1));
  // Straight bytes 200 and 100 at alpha 128 become 200 x 128 / 255 = 100.4 and 100 x 128 / 255 =
  // 50.2, truncated to 100 and 50.
  ASSERT_TRUE(t.SetDIBbits({200, 100, 50, 128, 10, 20, 30, 255}, true, true, true, false));
  EXPECT_EQ(t.RowTop(0)[0], 100);
  EXPECT_EQ(t.RowTop(0)[1], 50);
  ASSERT_TRUE(t.SetDIBbits({1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_FALSE(t.Alpha());
  // Guards: empty input, too few bytes, outside the picture.
  EXPECT_FALSE(t.SetDIBbits({}));
  // Seven bytes fall short of the 8 that a 2 x 1 picture at 4 bytes a pixel needs.
  EXPECT_FALSE(t.SetDIBbits({1, 2, 3, 4, 5, 6, 7}));
  // x 2 and y 1 are one past the edges of the 2 x 1 picture.
  EXPECT_FALSE(t.SetDIBbits(std::vector<uint8_t>(8, 0), true, true, true, true, 2, 0));
  EXPECT_FALSE(t.SetDIBbits(std::vector<uint8_t>(8, 0), true, true, true, true, 0, 1));
  EXPECT_FALSE(t.SetDIBbits(std::vector<uint8_t>(8, 0), true, true, true, true, -1, 0));
  // A rectangle inside the picture.
  c32bppDIB u;
  ASSERT_TRUE(u.InitializeDIB(3, 3));
  // Only the pixel at (1, 1) is written. The longer buffer is accepted, and the rest of the
  // picture stays 0 from initialisation.
  ASSERT_TRUE(u.SetDIBbits(std::vector<uint8_t>(3 * 4 * 3, 255), true, true, true, true, 1, 1, 1, 1));
  int32_t a;
  EXPECT_EQ(u.GetPixel(1, 1, &a), 0xFFFFFF);
  EXPECT_EQ(u.GetPixel(0, 0, &a), 0);
  EXPECT_EQ(u.GetPixel(2, 2, &a), 0);
}

// Copies the region's rectangles out in index order so they can be compared as plain values.
std::vector<cairo_rectangle_int_t> Rects(cairo_region_t* r) {
  std::vector<cairo_rectangle_int_t> out;
  for (int i = 0; i < cairo_region_num_rectangles(r); ++i) {
    cairo_rectangle_int_t rect;
    cairo_region_get_rectangle(r, i, &rect);
    out.push_back(rect);
  }
  return out;
}

TEST(Pixels, CreateRegion) {
  // A 4 x 3 picture: row 0 visible at 0, 1, 3; row 2 visible at 1 only.
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(4, 3));
  for (int x : {0, 1, 3}) Put(s, x, 0, 0, 0, 0, 9);
  Put(s, 1, 2, 0, 0, 0, 255);
  s.SetAlpha(true);
  struct Case {
    int style;
    std::vector<std::array<int, 4>> rects;  // x, y, w, h after the region's own merging
  };
  // Style 0 gives the bounding box of the visible pixels and style 1 one span per row from the
  // first to the last visible pixel. Style 2 gives one rectangle per run, so row 0 splits at the
  // transparent x 2.
  const Case cases[] = {
      {0, {{0, 0, 4, 3}}},
      {1, {{0, 0, 4, 1}, {1, 2, 1, 1}}},
      {2, {{0, 0, 2, 1}, {3, 0, 1, 1}, {1, 2, 1, 1}}},
  };
  for (const Case& c : cases) {
    cairo_region_t* r = s.CreateRegion(c.style);
    ASSERT_NE(r, nullptr);
    const auto got = Rects(r);
    ASSERT_EQ(got.size(), c.rects.size()) << "style " << c.style;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ((std::array<int, 4>{got[i].x, got[i].y, got[i].width, got[i].height}), c.rects[i]) << c.style;
    }
    cairo_region_destroy(r);
  }
  // The extra arguments shift the region, so its first rectangle starts at (10, -5).
  cairo_region_t* moved = s.CreateRegion(1, 10, -5);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Rects(moved)[0].x, 10);
  EXPECT_EQ(Rects(moved)[0].y, -5);
  cairo_region_destroy(moved);
  // One visible column: a one-pixel-wide region.
  c32bppDIB col;
  ASSERT_TRUE(col.InitializeDIB(5, 4));
  // Alpha 1 already counts as visible.
  for (int y = 0; y < 4; ++y) Put(col, 2, y, 0, 0, 0, 1);
  cairo_region_t* c0 = col.CreateRegion(0);
  ASSERT_NE(c0, nullptr);
  cairo_rectangle_int_t ext;
  cairo_region_get_extents(c0, &ext);
  EXPECT_EQ(ext.x, 2);
  EXPECT_EQ(ext.width, 1);
  EXPECT_EQ(ext.height, 4);
  cairo_region_destroy(c0);
  // Without alpha: the whole rectangle; fully transparent: none.
  c32bppDIB blank;
  ASSERT_TRUE(blank.InitializeDIB(6, 2));
  // None of these styles makes a region from a fresh, all-zero picture.
  EXPECT_EQ(blank.CreateRegion(0), nullptr);
  EXPECT_EQ(blank.CreateRegion(3), nullptr);
  EXPECT_EQ(blank.CreateRegion(-1), nullptr);
  blank.SetAlpha(false);
  // With the alpha flag off every pixel counts, so even style 2 gives the whole 6 x 2 rectangle.
  cairo_region_t* all = blank.CreateRegion(2);
  ASSERT_NE(all, nullptr);
  cairo_region_get_extents(all, &ext);
  EXPECT_EQ(ext.width, 6);
  EXPECT_EQ(ext.height, 2);
  cairo_region_destroy(all);
}

TEST(Pixels, ScaleImage) {
  struct Case {
    int w, h, destW, destH, mode, newW, newH;
  };
  // Mode 0 fits inside the target keeping the aspect, enlarging too: 50 x 20 into 100 x 100 scales
  // by min(2, 5) = 2 to 100 x 40. Mode 1 does the same but never enlarges, so 50 x 20 stays as it
  // is and 3 x 3 into 2 x 10 becomes 2 x 2. Mode 2 takes the target size, and mode 5 leaves the
  // picture's size.
  const Case cases[] = {
      {50, 20, 100, 100, 1, 50, 20}, {50, 20, 100, 100, 0, 100, 40}, {400, 100, 100, 100, 1, 100, 25},
      {400, 100, 100, 100, 0, 100, 25}, {50, 20, 7, 9, 2, 7, 9},       {50, 20, 7, 9, 5, 50, 20},
      {3, 3, 2, 10, 1, 2, 2},
  };
  for (const Case& c : cases) {
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(c.w, c.h));
    int32_t nw = -1, nh = -1;
    s.ScaleImage(c.destW, c.destH, nw, nh, c.mode);
    EXPECT_EQ(nw, c.newW) << c.w << "x" << c.h << " mode " << c.mode;
    EXPECT_EQ(nh, c.newH) << c.w << "x" << c.h << " mode " << c.mode;
  }
}

TEST(Pixels, TrimImage) {
  // Only the last pixel of the top row is visible.
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(5, 4));
  Put(s, 4, 0, 1, 2, 3, 200);
  s.SetTag(std::string("tag"));
  int32_t x, y, w, h;
  // Method 0 trims all four sides down to the one visible pixel at (4, 0).
  ASSERT_TRUE(s.TrimImage(false, 0, &x, &y, &w, &h));
  EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{4, 0, 1, 1}));
  struct Case {
    int method;
    std::array<int32_t, 4> rect;
  };
  // Method 1 narrows only the width and 8 trims only the bottom, so 9 combines them to match
  // method 0. Methods 2 and 4 leave this picture whole.
  for (Case c : {Case{1, {4, 0, 1, 4}}, Case{2, {0, 0, 5, 4}}, Case{4, {0, 0, 5, 4}}, Case{8, {0, 0, 5, 1}},
                 Case{9, {4, 0, 1, 1}}}) {
    ASSERT_TRUE(s.TrimImage(false, c.method, &x, &y, &w, &h));
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), c.rect) << "method " << c.method;
  }
  EXPECT_FALSE(s.TrimImage(false, -1, &x, &y, &w, &h));
  // Replacing the picture with the trimmed part.
  s.SetImageType(ImageTypes::GIF);
  // Replacing gives coordinates in the new 1 x 1 picture and keeps the type and tag. The pixel 1,
  // 2, 3 reads premultiplied as 3 + 2 x 256 + 65536.
  ASSERT_TRUE(s.TrimImage(true, 0, &x, &y, &w, &h));
  EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{0, 0, 1, 1}));
  EXPECT_EQ(s.Width(), 1);
  EXPECT_EQ(s.Height(), 1);
  EXPECT_EQ(s.ImageType(), ImageTypes::GIF);
  EXPECT_EQ(std::any_cast<std::string>(s.Tag()), "tag");
  int32_t a;
  EXPECT_EQ(s.GetPixel(0, 0, &a, true), 3 + 2 * 256 + 1 * 65536);
  // Nothing visible: false, all four 0.
  c32bppDIB blank;
  ASSERT_TRUE(blank.InitializeDIB(3, 3));
  x = y = w = h = 9;
  // With nothing visible the outputs are still written, all 0.
  EXPECT_FALSE(blank.TrimImage(true, 0, &x, &y, &w, &h));
  EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{0, 0, 0, 0}));
}

}  // namespace

namespace {

// A 2 x 2 picture of four colours (top-left red, top-right green,
// bottom-left blue, bottom-right half-transparent white).
void Quad(c32bppDIB& s) {
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  // Colours are written premultiplied, so the white quarter at alpha 128 stores 128 in each colour
  // byte.
  Put(s, 0, 0, 0, 0, 255, 255);
  Put(s, 1, 0, 0, 255, 0, 255);
  Put(s, 0, 1, 255, 0, 0, 255);
  Put(s, 1, 1, 128, 128, 128, 128);
  s.SetAlpha(true);
}

// The colour (premultiplied, 0x00BBGGRR) and alpha of the quadrant a pixel
// of a w x h copy should show, mirrored as asked.
uint32_t QuadPixel(int x, int y, int w, int h, bool flipX, bool flipY) {
  // x x 2 / w maps a column to quadrant 0 or 1: in a 6-wide copy, x 0 to 2 give 0 and x 3 to 5
  // give 1.
  int qx = x * 2 / w, qy = y * 2 / h;
  if (flipX) qx = 1 - qx;
  if (flipY) qy = 1 - qy;
  // Each entry holds alpha in the top byte over 0x00BBGGRR, with rows indexed by y, matching what
  // ExpectQuads builds.
  static const uint32_t kColours[2][2] = {{0xFF0000FF, 0xFF00FF00}, {0xFFFF0000, 0x80808080}};
  return kColours[qy][qx];
}

void ExpectQuads(const c32bppDIB& s, bool flipX, bool flipY, const std::string& what) {
  int bad = 0;
  // Stops after three wrong pixels to keep a failure's output short.
  for (int y = 0; y < s.Height() && bad < 3; ++y) {
    for (int x = 0; x < s.Width() && bad < 3; ++x) {
      int32_t a;
      // Premultiplied colour with alpha placed in the top byte, the same form QuadPixel returns.
      const uint32_t got = static_cast<uint32_t>(s.GetPixel(x, y, &a, true)) | (static_cast<uint32_t>(a) << 24);
      const uint32_t want = QuadPixel(x, y, s.Width(), s.Height(), flipX, flipY);
      if (got != want) {
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " want " << want;
        ++bad;
      }
    }
  }
}

TEST(Pixels, CopyImageToAndResizeOnEveryBackEnd) {
  struct BackEnd {
    const char* name;
    bool gdiplus, alphaBlend;
  };
  // Each back end is chosen by clearing flags: bridge keeps both, render drops the GDIplus flag,
  // and stretch also clears alpha-blend friendliness.
  const BackEnd backEnds[] = {{"bridge", true, true}, {"render", false, true}, {"stretch", false, false}};
  struct Size {
    int w, h;
  };
  // Same magnitude mirrored, enlarged, enlarged and mirrored, other magnitudes.
  const Size sizes[] = {{-2, 2}, {2, -2}, {-2, -2}, {4, 4}, {-4, 4}, {6, -4}, {-8, -6}};
  for (const BackEnd& b : backEnds) {
    for (const Size& z : sizes) {
      const std::string what = std::string(b.name) + " " + std::to_string(z.w) + "x" + std::to_string(z.h);
      c32bppDIB s;
      Quad(s);
      s.SetHighQualityInterpolation(false);  // nearest pixels: exact quadrants
      if (!b.gdiplus) s.SetOSFlagsForTesting(s.OSFlags() & ~OSFlagBits::GDIplus);
      if (!b.alphaBlend) s.SetisAlphaBlendFriendly(false);
      s.SetImageType(ImageTypes::GIF);
      c32bppDIB target;
      // A negative size mirrors on that axis. The copy's size is the magnitude, and the type and
      // alpha flag carry over.
      s.CopyImageTo(&target, z.w, z.h);
      ASSERT_EQ(target.Width(), std::abs(z.w)) << what;
      ASSERT_EQ(target.Height(), std::abs(z.h)) << what;
      EXPECT_TRUE(target.Alpha());
      EXPECT_EQ(target.ImageType(), ImageTypes::GIF);
      ExpectQuads(target, z.w < 0, z.h < 0, "copy " + what);
      // Resize takes the same signed sizes and must give the same quadrants in place.
      ASSERT_TRUE(s.Resize(z.w, z.h)) << what;
      ASSERT_EQ(s.Width(), std::abs(z.w)) << what;
      EXPECT_EQ(s.ImageType(), ImageTypes::GIF);
      ExpectQuads(s, z.w < 0, z.h < 0, "resize " + what);
    }
  }
}

TEST(Pixels, CopyImageToDetails) {
  c32bppDIB s;
  Quad(s);
  s.SetOriginalFormat(std::vector<uint8_t>{1, 2, 3});
  s.SetgdiToken(0);
  // Same size: the bytes; the kept source bytes only when asked.
  c32bppDIB a;
  // Without the fourth argument the kept source bytes are not copied.
  s.CopyImageTo(&a);
  EXPECT_EQ(0, std::memcmp(a.BitsPointer(), s.BitsPointer(), 16));
  EXPECT_TRUE(a.OriginalFormat().empty());
  s.CopyImageTo(&a, 0, 0, true);
  EXPECT_EQ(a.OriginalFormat(), (std::vector<uint8_t>{1, 2, 3}));
  // A target of the wanted size holding another picture: replaced, not blended.
  c32bppDIB b;
  ASSERT_TRUE(b.InitializeDIB(4, 4));
  // Filled with opaque white, so any blending would show up in the quadrant check.
  std::memset(b.BitsPointer(), 0xFF, 64);
  s.SetHighQualityInterpolation(false);
  s.CopyImageTo(&b, 4, 4);
  ExpectQuads(b, false, false, "over an old picture");
  // Empty source, no target, the source itself: nothing happens.
  c32bppDIB empty;
  empty.CopyImageTo(&b, 4, 4);
  EXPECT_EQ(b.Width(), 4);
  s.CopyImageTo(nullptr);
  s.CopyImageTo(&s, 4, 4);
  EXPECT_EQ(s.Width(), 2);
  // Resize: 0 sizes and the current size change nothing.
  std::any tag = std::string("t");
  s.SetTag(tag);
  // Both calls return true without changing anything; on an empty picture Resize returns false.
  EXPECT_TRUE(s.Resize(0, 0));
  EXPECT_TRUE(s.Resize(2, 2));
  EXPECT_EQ(s.Width(), 2);
  EXPECT_FALSE(empty.Resize(3, 3));
  // A high-quality enlargement keeps the corners' colours.
  s.SetHighQualityInterpolation(true);
  // Resize keeps the original format and tag, unlike a plain CopyImageTo. Interpolation still
  // leaves the corner pixels at their source colours.
  ASSERT_TRUE(s.Resize(40, 40));
  int32_t alpha;
  EXPECT_EQ(s.GetPixel(0, 0, &alpha, true), 0x0000FF);
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(s.GetPixel(39, 0, &alpha, true), 0x00FF00);
  EXPECT_EQ(s.OriginalFormat(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::any_cast<std::string>(s.Tag()), "t");
}

}  // namespace
