// Scan-line geometry and row filters of the PNG pixel reconstruction.
#include "codecs/png_reconstruct.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/numbered.h"

namespace {

using codecs::png::Header;

TEST(PngGeometry, PassSizesCountThePixelsOfEachPass) {
  // Counted pixel by pixel: column x belongs to a pass when x >= start and
  // (x - start) is a multiple of the step.
  for (int n = 0; n <= 20; ++n) {
    int64_t allColumns = 0;
    for (int pass = 1; pass <= 7; ++pass) {
      const auto g = codecs::png::Pass(pass);
      int64_t columns = 0, rows = 0;
      for (int x = g.startColumn; x < n; x += g.columnStep) ++columns;
      for (int y = g.startRow; y < n; y += g.rowStep) ++rows;
      EXPECT_EQ(codecs::png::PassColumns(n, pass), columns) << "pass " << pass << ", size " << n;
      EXPECT_EQ(codecs::png::PassRows(n, pass), rows) << "pass " << pass << ", size " << n;
    }
    // Every pixel of an n x n picture lies in exactly one pass.
    for (int pass = 1; pass <= 7; ++pass)
      allColumns += codecs::png::PassColumns(n, pass) * codecs::png::PassRows(n, pass);
    EXPECT_EQ(allColumns, int64_t{n} * n);
  }
  EXPECT_EQ(codecs::png::PassColumns(13, 8), 13);
  EXPECT_EQ(codecs::png::PassRows(13, 8), 13);
}

TEST(PngGeometry, ExpectedSizes) {
  struct Case {
    const char* name;
    Header h;
    int64_t size;
  };
  const Case cases[] = {
      {"3x2 RGB 8", {3, 2, 8, 2, 0}, 2 * (9 + 1)},
      {"5x1 grey 1", {5, 1, 1, 0, 0}, 1 * (1 + 1)},
      {"9x3 grey 1 (a second byte per row)", {9, 3, 1, 0, 0}, 3 * (2 + 1)},
      {"3x4 palette 4", {3, 4, 4, 3, 0}, 4 * (2 + 1)},
      {"2x2 RGBA 16", {2, 2, 16, 6, 0}, 2 * (16 + 1)},
      {"4x1 grey+alpha 16", {4, 1, 16, 4, 0}, 1 * (16 + 1)},
      // 1 x 1 interlaced: pass 1 holds the pixel (2 bytes); passes 2, 4 and 6
      // have a row but no column and still count their filter byte; passes
      // 3, 5 and 7 have no row.
      {"1x1 interlaced grey 8", {1, 1, 8, 0, 1}, 2 + 1 + 1 + 1},
      // 8 x 8 interlaced RGB 8: passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4, 8x4.
      {"8x8 interlaced RGB 8", {8, 8, 8, 2, 1}, (1 * 4) + (1 * 4) + (1 * 7) + (2 * 7) + (2 * 13) + (4 * 13) + (4 * 25)},
      {"largest accepted 8-bit greyscale", {8192, 8191, 8, 0, 0}, int64_t{8191} * 8193},
      {"beyond 32 bits", {65536, 65536, 16, 6, 0}, int64_t{65536} * (65536 * 8 + 1)},
      {"beyond 64 bits saturates", {2147483647, 2147483647, 16, 6, 0}, INT64_MAX},
      {"interlaced beyond 64 bits saturates", {2147483647, 2147483647, 16, 6, 1}, INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(codecs::png::ExpectedSize(c.h), c.size) << c.name;
}

TEST(PngGeometry, FilterUnitFollowsTheColourType) {
  struct Case {
    uint8_t colorType, depth;
    int unit;
  };
  const Case cases[] = {{0, 1, 1}, {0, 8, 1}, {0, 16, 2}, {3, 2, 1}, {3, 8, 1}, {2, 8, 3},
                        {2, 16, 6}, {4, 8, 2}, {4, 16, 4}, {6, 8, 4}, {6, 16, 8}};
  for (const Case& c : cases) {
    Header h{1, 1, c.depth, c.colorType, 0};
    EXPECT_EQ(codecs::png::FilterUnit(h), c.unit) << int{c.colorType} << "/" << int{c.depth};
  }
}

TEST(PngGeometry, AllowedDepthsPerColourType) {
  std::string table;
  for (int ct : {0, 1, 2, 3, 4, 5, 6, 7}) {
    table += std::to_string(ct) + ":";
    for (int d : {0, 1, 2, 3, 4, 8, 16, 32})
      if (codecs::png::AllowedPair(static_cast<uint8_t>(ct), static_cast<uint8_t>(d))) table += testutil::Numbered(" ", d);
    table += ";";
  }
  EXPECT_EQ(table, "0: 1 2 4 8 16;1:;2: 8 16;3: 1 2 4 8;4: 8 16;5:;6: 8 16;7:;");
}

// One filtered byte after a unit of 1, with a chosen left, up and up-left.
// The first byte is stored so that it reconstructs to `left` (its own
// prediction is 0 for None and Sub, up-left for Up and Paeth, up-left \ 2 for Average).
uint8_t Unfilter(uint8_t type, int left, int up, int upLeft, uint8_t filtered) {
  const int firstPrediction = type <= 1 ? 0 : type == 3 ? upLeft / 2 : upLeft;
  std::vector<uint8_t> above = {static_cast<uint8_t>(upLeft), static_cast<uint8_t>(up)};
  std::vector<uint8_t> row = {static_cast<uint8_t>(left - firstPrediction), filtered};
  EXPECT_TRUE(codecs::png::UnfilterRow(type, row.data(), above.data(), 2, 1));
  EXPECT_EQ(row[0], static_cast<uint8_t>(left));
  return row[1];
}

TEST(PngFilters, WorkedBytes) {
  struct Case {
    const char* name;
    uint8_t type;
    int left, up, upLeft;
    uint8_t filtered, result;
  };
  const Case cases[] = {
      {"none", 0, 9, 9, 9, 77, 77},
      {"sub wraps modulo 256", 1, 200, 0, 0, 100, 44},
      {"up", 2, 0, 250, 0, 10, 4},
      // (200 + 100) \ 2 = 150; summed in a byte it would be 44 \ 2 = 22.
      {"average without byte wrap", 3, 200, 100, 0, 1, 151},
      {"average rounds down", 3, 3, 4, 0, 0, 3},
      {"paeth picks left", 4, 80, 110, 100, 0, 80},    // |p-left| = |p-upLeft| = 10: left first
      {"paeth picks up on a tie with up-left", 4, 110, 80, 100, 0, 80},
      {"paeth picks up-left", 4, 10, 20, 15, 0, 15},
      {"paeth all equal", 4, 7, 7, 7, 1, 8},
      // p = 5 + 10 - 200 = -185: left is nearest. Computed in bytes p would
      // wrap to 71 and pick up.
      {"paeth in int", 4, 5, 10, 200, 0, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Unfilter(c.type, c.left, c.up, c.upLeft, c.filtered), c.result) << c.name;
}

TEST(PngFilters, FirstRowAndFirstUnit) {
  // Without a row above, up and up-left are 0; within the first unit, left
  // and up-left are 0.
  struct Case {
    uint8_t type;
    bool withAbove;
    std::vector<uint8_t> result;
  };
  // Row of 5 bytes, unit 2; the row above holds 10, 20, 30, 40, 50.
  const std::vector<uint8_t> filtered = {1, 2, 3, 4, 5};
  const Case cases[] = {
      {1, false, {1, 2, 4, 6, 9}},
      {2, false, {1, 2, 3, 4, 5}},
      {3, false, {1, 2, 3, 5, 6}},
      {4, false, {1, 2, 4, 6, 9}},
      {1, true, {1, 2, 4, 6, 9}},
      {2, true, {11, 22, 33, 44, 55}},
      {3, true, {6, 12, 21, 30, 40}},
      {4, true, {11, 22, 33, 44, 55}},
  };
  const std::vector<uint8_t> above = {10, 20, 30, 40, 50};
  for (const Case& c : cases) {
    std::vector<uint8_t> row = filtered;
    ASSERT_TRUE(codecs::png::UnfilterRow(c.type, row.data(), c.withAbove ? above.data() : nullptr, 5, 2));
    EXPECT_EQ(row, c.result) << "type " << int{c.type} << (c.withAbove ? " with a row above" : " first row");
  }
}

TEST(PngFilters, UnknownTypesLeaveTheRow) {
  for (int type : {5, 7, 255}) {
    std::vector<uint8_t> row = {1, 2, 3};
    const std::vector<uint8_t> above = {9, 9, 9};
    EXPECT_FALSE(codecs::png::UnfilterRow(static_cast<uint8_t>(type), row.data(), above.data(), 3, 1));
    EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 3}));
  }
}

}  // namespace
