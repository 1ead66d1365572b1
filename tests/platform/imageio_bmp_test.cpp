// BMP and ICO/CUR files built here byte by byte, in the variants outside
// writers rarely produce: OS/2 headers, top-down rows, run-length data with
// deltas, bit fields, alpha masks, short palettes, broken fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Bmp {
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> masks;   // in the header (size >= 52) or after a 40-byte one
  std::vector<uint32_t> palette; // 0x00RRGGBB
  std::vector<uint8_t> pixels;   // the pixel data as stored
  bool zeroOffset = false;       // leave the pixel-offset field 0
};

std::vector<uint8_t> Build(const Bmp& s) {
  const bool core = s.headerSize == 12;
  const size_t entry = core ? 3 : 4;
  const bool masksAfter = s.headerSize == 40 && !s.masks.empty();
  const size_t paletteAt = 14 + s.headerSize + (masksAfter ? 4 * s.masks.size() : 0);
  const size_t pixelsAt = paletteAt + entry * s.palette.size();
  std::vector<uint8_t> b(pixelsAt, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, s.zeroOffset ? 0 : static_cast<uint32_t>(pixelsAt));
  Put32(b, 14, s.headerSize);
  if (core) {
    Put16(b, 18, static_cast<uint32_t>(s.width));
    Put16(b, 20, static_cast<uint32_t>(s.height));
    Put16(b, 22, 1);
    Put16(b, 24, s.bits);
  } else {
    Put32(b, 18, static_cast<uint32_t>(s.width));
    Put32(b, 22, static_cast<uint32_t>(s.height));
    Put16(b, 26, 1);
    Put16(b, 28, s.bits);
    if (s.headerSize >= 20) Put32(b, 30, s.compression);
    if (s.headerSize >= 36) Put32(b, 46, s.colorsUsed);
    for (size_t i = 0; i < s.masks.size(); ++i) {
      Put32(b, masksAfter ? 54 + 4 * i : 54 + 4 * i, s.masks[i]);
    }
  }
  for (size_t i = 0; i < s.palette.size(); ++i) {
    const uint32_t c = s.palette[i];
    b[paletteAt + i * entry] = static_cast<uint8_t>(c);
    b[paletteAt + i * entry + 1] = static_cast<uint8_t>(c >> 8);
    b[paletteAt + i * entry + 2] = static_cast<uint8_t>(c >> 16);
  }
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000, W = 0xFFFFFFFF;

// Expected pixels as 0xAARRGGBB, top row first: every pixel, or only the
// bottom rows of a run-length picture whose rows above them no code
// reaches, black (its colour 0).
std::string Check(const imageio::Picture& p, int w, int h, const std::vector<uint32_t>& want) {
  if (p.width != w || p.height != h) {
    return "size " + std::to_string(p.width) + "x" + std::to_string(p.height);
  }
  const size_t all = static_cast<size_t>(w) * h;
  if (want.size() > all) return "more pixels wanted than the picture has";
  for (size_t i = 0; i < all; ++i) {
    const uint8_t* q = p.bgra.data() + i * 4;
    const uint32_t got = (uint32_t(q[3]) << 24) | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    const uint32_t expected = i < all - want.size() ? K : want[i - (all - want.size())];
    if (got != expected) {
      char text[160];
      std::snprintf(text, sizeof text, "pixel %zu (x %zu, y %zu): got %08X want %08X", i, i % w, i / w, got, expected);
      return text;
    }
  }
  return "";
}

struct BmpCase {
  const char* name;
  Bmp bmp;
  int w, h;
  std::vector<uint32_t> want;  // top row first
  bool hasAlpha;
};

std::vector<BmpCase> BmpCases() {
  std::vector<BmpCase> cases;
  // OS/2 2.x header of 64 bytes: 4-byte palette entries, bottom-up.
  cases.push_back({"os2_64_8bit",
                   {64, 3, 2, 8, 0, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {0, 1, 2, 0, 2, 2, 1, 0}},
                   3, 2, {B, B, G, R, G, B}, false});
  // OS/2 2.x header shortened to 16 bytes (no compression field).
  cases.push_back({"os2_16_24bit",
                   {16, 2, 1, 24, 0, 0, {}, {}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0}},
                   2, 1, {B, G}, false});
  // Core header with 3-byte palette entries, 1 bit a pixel.
  cases.push_back({"core_1bit",
                   {12, 9, 2, 1, 0, 0, {}, {0x000000, 0xFFFFFF}, {0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0}},
                   9, 2, {K, W, K, W, K, W, K, W, K, W, K, W, K, W, K, W, K, W}, false});
  // Top-down rows (negative height).
  cases.push_back({"topdown_24bit",
                   {40, 2, -2, 24, 0, 0, {}, {}, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}},
                   2, 2, {R, G, B, W}, false});
  cases.push_back({"topdown_8bit",
                   {40, 3, -2, 8, 0, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {0, 1, 2, 0, 2, 2, 1, 0}},
                   3, 2, {R, G, B, B, B, G}, false});
  // 2 bits a pixel.
  cases.push_back({"2bit",
                   {40, 5, 1, 2, 0, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {0x1B, 0x40, 0, 0}},
                   5, 1, {K, R, G, B, R}, false});
  // A palette of 2 entries: index 5 has no colour and shows black.
  cases.push_back({"short_palette",
                   {40, 3, 1, 8, 0, 2, {}, {0xFF0000, 0x00FF00}, {1, 5, 0, 0}},
                   3, 1, {G, K, R}, false});
  // The pixel offset left 0: the pixels follow the palette of the size
  // the header gives.
  cases.push_back({"zero_offset",
                   {40, 1, 1, 8, 0, 2, {}, {0x123456, 0xABCDEF}, {1, 0, 0, 0}, true},
                   1, 1, {0xFFABCDEF}, false});
  // 16 bits without masks: 5-5-5, scaled to 0..255 (31 -> 255, 16 -> 132).
  cases.push_back({"16bit_555",
                   {40, 4, 1, 16, 0, 0, {}, {}, {0xFF, 0x7F, 0x00, 0x7C, 0x10, 0x00, 0x00, 0x40}},
                   4, 1, {W, R, 0xFF000084, 0xFF840000}, false});
  // 16-bit bit fields 5-6-5, masks after the 40-byte header (32 -> 130).
  cases.push_back({"16bit_565_masks_after_header",
                   {40, 4, 1, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x04}},
                   4, 1, {R, G, B, 0xFF008200}, false});
  // 16-bit alpha bit fields: 1-5-5-5 and 4-4-4-4 in a 124-byte header.
  cases.push_back({"16bit_argb1555",
                   {124, 2, 1, 16, 3, 0, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}, {0x00, 0xFC, 0x1F, 0x00}},
                   2, 1, {R, 0x000000FF}, true});
  cases.push_back({"16bit_argb4444",
                   {124, 2, 1, 16, 3, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, {0xF4, 0x00, 0x00, 0x8F}},
                   2, 1, {0x0000FF44, 0x88FF0000}, true});
  // 32 bits without compression: the fourth byte is no alpha.
  cases.push_back({"32bit_rgb_ignores_fourth_byte",
                   {40, 2, 1, 32, 0, 0, {}, {}, {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x80}},
                   2, 1, {0xFF302010, 0xFF605040}, false});
  // 32-bit alpha bit fields, masks after a 40-byte header.
  cases.push_back({"32bit_alphabitfields",
                   {40, 2, 1, 32, 6, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {},
                    {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x80}},
                   2, 1, {0x00302010, 0x80605040}, true});
  // Masks in another byte order (red in the low byte) in a 108-byte header.
  cases.push_back({"32bit_v4_rgba_order",
                   {108, 2, 1, 32, 3, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {},
                    {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x7F}},
                   2, 1, {0xFF102030, 0x7F405060}, true});
  // An alpha mask whose values are all 0 carries nothing: opaque.
  cases.push_back({"32bit_alpha_all_zero",
                   {56, 2, 1, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {},
                    {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00}},
                   2, 1, {0xFF302010, 0xFF605040}, false});
  // Run-length 8: a run, an end of line, an absolute run of 3 (padded), a
  // delta that skips a pixel and a row, end of bitmap. Skipped pixels take
  // palette colour 0. Rows are bottom-up.
  cases.push_back({"rle8",
                   {40, 4, 4, 8, 1, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {3, 1, 0, 0,           // row 0 (bottom): 1 1 1, then end of line
                     0, 3, 2, 3, 1, 0,     // row 1: absolute 2 3 1 (+pad)
                     0, 2, 1, 1,           // delta: x 3 -> 4, row 2; x stays 4 (beyond the row)
                     0, 0,                 // end of line -> row 3
                     0, 2, 2, 0,           // delta to x 2 on row 3
                     2, 3,                 // 3 3 at x 2, 3
                     0, 1}},               // end of bitmap
                   4, 4, {K, K, B, B, K, K, K, K, G, B, R, K, R, R, R, K}, false});
  // Run-length 4: runs alternate their two nibbles; an absolute run of 3.
  cases.push_back({"rle4",
                   {40, 5, 2, 4, 2, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {5, 0x12, 0, 0,          // row 0: 1 2 1 2 1
                     0, 3, 0x32, 0x10, 0, 1}},  // row 1: 3 2 1, end of bitmap
                   5, 2, {B, G, R, K, K, R, G, R, G, R}, false});
  // Absolute runs of an odd number of bytes are padded to a 16-bit
  // boundary, and the padding byte is no code; RLE4 counts a run in pixels,
  // two to a byte. Pictures taller than their codes could reach without the
  // end of bitmap, so that the decode must find that code behind the
  // padding; the rows above the codes' take colour 0.
  cases.push_back({"rle8_odd_absolute_run_then_end_of_bitmap",
                   {40, 3, 600, 8, 1, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {0, 3, 1, 2, 3, 0,  // absolute 1 2 3 (+pad)
                     0, 1}},            // end of bitmap
                   3, 600, {R, G, B}, false});
  cases.push_back({"rle8_absolute_runs_of_5_and_6",
                   {40, 6, 1300, 8, 1, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {0, 5, 1, 2, 3, 1, 2, 0,     // row 0: absolute 1 2 3 1 2 (+pad)
                     0, 0,                       // end of line
                     0, 6, 3, 2, 1, 3, 2, 1,     // row 1: absolute 3 2 1 3 2 1
                     0, 1}},                     // end of bitmap
                   6, 1300, {B, G, R, B, G, R, R, G, B, R, G, K}, false});
  cases.push_back({"rle8_odd_absolute_run_then_a_run",
                   {40, 5, 2, 8, 1, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {0, 3, 1, 2, 3, 0,  // absolute 1 2 3 (+pad)
                     2, 1}},            // 1 1, and the data ends
                   5, 2, {K, K, K, K, K, R, G, B, R, R}, false});
  cases.push_back({"rle4_absolute_run_of_5_pixels_then_end_of_bitmap",
                   {40, 5, 900, 4, 2, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {0, 5, 0x12, 0x31, 0x20, 0,  // absolute 1 2 3 1 2 in 3 bytes (+pad)
                     0, 1}},                     // end of bitmap
                   5, 900, {R, G, B, R, G}, false});
  cases.push_back({"rle4_absolute_runs_of_3_and_6_pixels",
                   {40, 8, 1100, 4, 2, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                    {0, 3, 0x12, 0x30,              // row 0: absolute 1 2 3 in 2 bytes
                     0, 0,                          // end of line
                     0, 6, 0x32, 0x13, 0x21, 0,     // row 1: absolute 3 2 1 3 2 1 in 3 bytes (+pad)
                     2, 0x11,                       // 1 1
                     0, 1}},                        // end of bitmap
                   8, 1100, {B, G, R, B, G, R, R, R, R, G, B, K, K, K, K, K}, false});
  // Run-length data stored top-down.
  cases.push_back({"rle8_topdown",
                   {40, 2, -2, 8, 1, 0, {}, {0x000000, 0xFF0000}, {2, 1, 0, 0, 1, 0, 1, 1, 0, 1}},
                   2, 2, {R, R, K, R}, false});
  // The last row may lack its padding.
  cases.push_back({"last_row_unpadded",
                   {40, 1, 2, 24, 0, 0, {}, {}, {0xFF, 0, 0, 0, 0, 0xFF, 0}},
                   1, 2, {G, B}, false});
  return cases;
}

class BmpVariants : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpVariants, DecodeToTheirPixels) {
  const BmpCase& c = GetParam();
  const std::vector<uint8_t> file = Build(c.bmp);
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeBmp(file.data(), file.size(), p));
  EXPECT_EQ(Check(p, c.w, c.h, c.want), "");
  EXPECT_EQ(p.hasAlpha, c.hasAlpha);
  EXPECT_EQ(p.pictureType, imageio::PictureType::Bitmap);
  // The picture loader gives the same.
  imageio::Picture loaded;
  ASSERT_TRUE(imageio::SystemPictureLoad(file, loaded));
  EXPECT_EQ(loaded.bgra, p.bgra);
}

INSTANTIATE_TEST_SUITE_P(Handmade, BmpVariants, ::testing::ValuesIn(BmpCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BmpVariants, BrokenFieldsAreRefused) {
  const Bmp good{40, 2, 2, 24, 0, 0, {}, {}, std::vector<uint8_t>(16, 0x80)};
  ASSERT_FALSE(Build(good).empty());
  imageio::Picture p;
  {
    const std::vector<uint8_t> f = Build(good);
    ASSERT_TRUE(imageio::DecodeBmp(f.data(), f.size(), p));
  }
  struct Broken {
    const char* what;
    void (*change)(std::vector<uint8_t>&);
  };
  const Broken broken[] = {
      {"width 0", [](std::vector<uint8_t>& bytes) { Put32(bytes, 18, 0); }},
      {"negative width", [](std::vector<uint8_t>& bytes) { Put32(bytes, 18, 0xFFFFFFFE); }},
      {"height 0", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22, 0); }},
      {"most negative height", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22, 0x80000000u); }},
      {"3 bits a pixel", [](std::vector<uint8_t>& bytes) { Put16(bytes, 28, 3); }},
      {"0 bits a pixel", [](std::vector<uint8_t>& bytes) { Put16(bytes, 28, 0); }},
      {"run-length 8 at 24 bits", [](std::vector<uint8_t>& bytes) { Put32(bytes, 30, 1); }},
      {"bit fields at 24 bits", [](std::vector<uint8_t>& bytes) { Put32(bytes, 30, 3); }},
      {"embedded JPEG", [](std::vector<uint8_t>& bytes) { Put32(bytes, 30, 4); }},
      {"unknown compression", [](std::vector<uint8_t>& bytes) { Put32(bytes, 30, 0x12345678); }},
      {"header size 8", [](std::vector<uint8_t>& bytes) { Put32(bytes, 14, 8); }},
      {"header beyond the file", [](std::vector<uint8_t>& bytes) { Put32(bytes, 14, 0xFFFFFFF0u); }},
      {"pixels beyond the file", [](std::vector<uint8_t>& bytes) { Put32(bytes, 10, 0xFFFFFFFFu); }},
      {"pixels cut short", [](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() - 4); }},
      {"huge sides", [](std::vector<uint8_t>& bytes) { Put32(bytes, 18, 1 << 20); Put32(bytes, 22, 1 << 20); }},
      {"wider than any picture", [](std::vector<uint8_t>& bytes) { Put32(bytes, 18, 0x7FFFFFFF); Put32(bytes, 22, 1); }},
      {"no signature", [](std::vector<uint8_t>& bytes) { bytes[1] = 'X'; }},
  };
  for (const Broken& b : broken) {
    std::vector<uint8_t> f = Build(good);
    b.change(f);
    EXPECT_FALSE(imageio::DecodeBmp(f.data(), f.size(), p)) << b.what;
    EXPECT_TRUE(p.empty()) << b.what;
  }
  // OS/2 2.x numbers its compressions differently: 3 is Huffman coding.
  const std::vector<uint8_t> huffman = Build(Bmp{64, 8, 1, 1, 3, 0, {}, {0, 0xFFFFFF}, {0, 0, 0, 0}});
  EXPECT_FALSE(imageio::DecodeBmp(huffman.data(), huffman.size(), p));
}

TEST(BmpVariants, RunLengthDataThatEndsEarlyKeepsWhatItHas) {
  // No end-of-bitmap code: the data simply stops after the first row.
  const std::vector<uint8_t> f = Build(Bmp{40, 2, 2, 8, 1, 0, {}, {0x000000, 0xFF0000}, {2, 1}});
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeBmp(f.data(), f.size(), p));
  EXPECT_EQ(Check(p, 2, 2, {K, K, R, R}), "");
  // Runs and deltas that run past the edges are clipped.
  const std::vector<uint8_t> g = Build(Bmp{40, 2, 2, 8, 1, 0, {}, {0x000000, 0xFF0000},
                                           {255, 1, 0, 2, 200, 200, 0, 255, 1, 1}});
  ASSERT_TRUE(imageio::DecodeBmp(g.data(), g.size(), p));
  EXPECT_EQ(Check(p, 2, 2, {K, K, R, R}), "");
}

// ---- icons ---------------------------------------------------------------

struct IconImage {
  std::vector<uint8_t> data;
  int w = 0, h = 0;
};

// A bitmap entry: 40-byte header (height doubled), palette, colour rows and
// the AND mask, both bottom-up. `colour(x, y)` gives 0x00RRGGBB or, for
// palette depths, an index; `masked(x, y)` the AND bit; for 32 bits
// `alpha(x, y)` the alpha byte.
template <typename Colour, typename Masked, typename Alpha>
IconImage IconBitmap(int w, int h, int bits, const std::vector<uint32_t>& palette, Colour colour, Masked masked,
                     Alpha alpha) {
  IconImage img;
  img.w = w;
  img.h = h;
  std::vector<uint8_t>& d = img.data;
  d.assign(40, 0);
  Put32(d, 0, 40);
  Put32(d, 4, static_cast<uint32_t>(w));
  Put32(d, 8, static_cast<uint32_t>(h * 2));
  Put16(d, 12, 1);
  Put16(d, 14, static_cast<uint32_t>(bits));
  for (uint32_t c : palette) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(static_cast<uint8_t>(c >> 8));
    d.push_back(static_cast<uint8_t>(c >> 16));
    d.push_back(0);
  }
  const size_t rowBytes = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = colour(x, y);
      if (bits == 32 || bits == 24) {
        const int n = bits / 8;
        row[x * n] = static_cast<uint8_t>(v);
        row[x * n + 1] = static_cast<uint8_t>(v >> 8);
        row[x * n + 2] = static_cast<uint8_t>(v >> 16);
        if (bits == 32) row[x * 4 + 3] = static_cast<uint8_t>(alpha(x, y));
      } else {
        row[(x * bits) / 8] |= static_cast<uint8_t>(v << (8 - bits - (x * bits) % 8));
      }
    }
    d.insert(d.end(), row.begin(), row.end());
  }
  const size_t maskBytes = ((static_cast<size_t>(w) + 31) / 32) * 4;
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    std::vector<uint8_t> row(maskBytes, 0);
    for (int x = 0; x < w; ++x) {
      if (masked(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    d.insert(d.end(), row.begin(), row.end());
  }
  return img;
}

IconImage IconPng(int w, int h, uint32_t argb) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const unsigned a = argb >> 24;
    pixels[i] = static_cast<uint8_t>((argb & 0xFF) * a / 255);
    pixels[i + 1] = static_cast<uint8_t>(((argb >> 8) & 0xFF) * a / 255);
    pixels[i + 2] = static_cast<uint8_t>(((argb >> 16) & 0xFF) * a / 255);
    pixels[i + 3] = static_cast<uint8_t>(a);
  }
  IconImage img;
  img.w = w;
  img.h = h;
  gdi::PixelView view{pixels.data(), w, h, w * 4};
  EXPECT_TRUE(imageio::EncodePng(view, img.data));
  return img;
}

std::vector<uint8_t> Icon(const std::vector<IconImage>& images, uint16_t type = 1) {
  std::vector<uint8_t> f(6 + 16 * images.size(), 0);
  Put16(f, 2, type);
  Put16(f, 4, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t e = 6 + 16 * i;
    f[e] = static_cast<uint8_t>(images[i].w);
    f[e + 1] = static_cast<uint8_t>(images[i].h);
    Put32(f, e + 8, static_cast<uint32_t>(images[i].data.size()));
    Put32(f, e + 12, static_cast<uint32_t>(f.size()));
    f.insert(f.end(), images[i].data.begin(), images[i].data.end());
  }
  return f;
}

auto Solid(uint32_t c) {
  return [c](int, int) { return c; };
}
auto NoMask() {
  return [](int, int) { return false; };
}
auto Opaque() {
  return [](int, int) { return 255u; };
}

uint32_t PixelAt(const imageio::Picture& p, int x, int y) {
  const uint8_t* q = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
  return (uint32_t(q[3]) << 24) | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
}

TEST(IconFiles, TheLargestEntryIsDecoded) {
  const IconImage small = IconBitmap(16, 16, 8, {0xFF0000}, Solid(0), NoMask(), Opaque());
  const IconImage big = IconBitmap(32, 32, 32, {}, Solid(0x00FF00), NoMask(), Opaque());
  const IconImage middle = IconPng(24, 24, 0xFF0000FF);
  imageio::Picture p;
  std::vector<uint8_t> f = Icon({small, big, middle});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(PixelAt(p, 5, 5), G);
  EXPECT_EQ(p.pictureType, imageio::PictureType::Icon);
  EXPECT_EQ(p.format, imageio::Format::Ico);
  EXPECT_TRUE(p.hasAlpha);

  // A PNG entry that is the largest is decoded from its PNG data.
  f = Icon({small, IconPng(48, 40, 0x80FF0000), big});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(p.width, 48);
  EXPECT_EQ(p.height, 40);
  EXPECT_EQ(PixelAt(p, 0, 0), 0x80FF0000u);

  // Of two entries of one size the deeper wins, of equal ones the first.
  const IconImage red4 = IconBitmap(16, 16, 4, {0xFF0000}, Solid(0), NoMask(), Opaque());
  const IconImage blue24 = IconBitmap(16, 16, 24, {}, Solid(0x0000FF), NoMask(), Opaque());
  const IconImage green24 = IconBitmap(16, 16, 24, {}, Solid(0x00FF00), NoMask(), Opaque());
  f = Icon({red4, blue24, green24});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 3, 3), B);

  // A cursor file reads the same way.
  f = Icon({blue24}, 2);
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 0, 15), B);
}

TEST(IconFiles, MasksAndAlphaDecideTransparency) {
  auto diagonal = [](int x, int y) { return x == y; };
  imageio::Picture p;
  // 24 bits: the AND mask makes pixels transparent.
  std::vector<uint8_t> f =
      Icon({IconBitmap(8, 8, 24, {}, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; }, diagonal, Opaque())});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 3, 3), 0u);
  EXPECT_EQ(PixelAt(p, 3, 4), R);
  EXPECT_EQ(PixelAt(p, 6, 0), B);
  // 32 bits with alpha: alpha decides, the mask is not used.
  f = Icon({IconBitmap(8, 8, 32, {}, Solid(0x00FF00), diagonal, [](int x, int) { return uint32_t(x * 30); })});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 2, 2), 0x3C00FF00u);
  EXPECT_EQ(PixelAt(p, 0, 5), 0x0000FF00u);
  // 32 bits whose alpha is 0 everywhere: the mask decides.
  f = Icon({IconBitmap(8, 8, 32, {}, Solid(0x00FF00), diagonal, [](int, int) { return 0u; })});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 2, 2), 0u);
  EXPECT_EQ(PixelAt(p, 2, 3), G);
  // 1 bit with a two-colour palette, odd width (padded rows).
  f = Icon({IconBitmap(5, 3, 1, {0x000000, 0xFFFFFF}, [](int x, int) { return uint32_t(x & 1); }, NoMask(),
                       Opaque())});
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 0, 0), K);
  EXPECT_EQ(PixelAt(p, 1, 2), W);
  // A palette index beyond the entry's colours shows black.
  f = Icon({IconBitmap(4, 1, 4, {0xFFFFFF}, [](int x, int) { return uint32_t(x == 0 ? 0 : 9); }, NoMask(),
                       Opaque())});
  Put32(f, 6 + 16 + 32, 1);  // colours used: 1
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(PixelAt(p, 0, 0), W);
  EXPECT_EQ(PixelAt(p, 1, 0), K);
}

TEST(IconFiles, BrokenEntriesAreSkippedOrRefused) {
  const IconImage good = IconBitmap(16, 16, 24, {}, Solid(0x0000FF), NoMask(), Opaque());
  const IconImage big = IconBitmap(32, 32, 24, {}, Solid(0xFF0000), NoMask(), Opaque());
  imageio::Picture p;
  // The larger entry's data lies beyond the file: the other one is used.
  std::vector<uint8_t> f = Icon({good, big});
  Put32(f, 6 + 16 + 12, 0x7FFFFFF0);
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(p.width, 16);
  // The larger entry claims 3 bits a pixel: it cannot be decoded, the next
  // best is.
  f = Icon({good, big});
  Put16(f, 6 + 32 + good.data.size() + 14, 3);
  ASSERT_TRUE(imageio::DecodeIco(f.data(), f.size(), p));
  EXPECT_EQ(p.width, 16);
  // The colour rows are cut short (a 24-bit entry needs its mask too).
  f = Icon({good});
  f.resize(f.size() - 40);
  Put32(f, 6 + 8, static_cast<uint32_t>(good.data.size() - 40));
  EXPECT_FALSE(imageio::DecodeIco(f.data(), f.size(), p));

  struct Broken {
    const char* what;
    void (*change)(std::vector<uint8_t>&);
  };
  const Broken broken[] = {
      {"no entries", [](std::vector<uint8_t>& bytes) { Put16(bytes, 4, 0); }},
      {"type 3", [](std::vector<uint8_t>& bytes) { Put16(bytes, 2, 3); }},
      {"more entries than bytes", [](std::vector<uint8_t>& bytes) { Put16(bytes, 4, 0xFFFF); }},
      {"header size 20", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22, 20); }},
      {"header larger than the entry", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22, 0x10000); }},
      {"height 1 (half a row)", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22 + 8, 1); }},
      {"negative width", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22 + 4, 0xFFFFFFF0u); }},
      {"compressed", [](std::vector<uint8_t>& bytes) { Put32(bytes, 22 + 16, 1); }},
      {"entry size 0", [](std::vector<uint8_t>& bytes) { Put32(bytes, 6 + 8, 0); }},
      {"entry offset beyond the file", [](std::vector<uint8_t>& bytes) { Put32(bytes, 6 + 12, 0xFFFFFFFFu); }},
  };
  for (const Broken& b : broken) {
    f = Icon({good});
    b.change(f);
    EXPECT_FALSE(imageio::DecodeIco(f.data(), f.size(), p)) << b.what;
    EXPECT_TRUE(p.empty()) << b.what;
  }
}

}  // namespace
