/*
 * Tests the TGA writer in cTGAparser. Each case fills a 32-bit DIB from a pixel formula, saves it
 * to a memory buffer and checks the header, total size, footer and, for alpha pictures, the
 * 495-byte extension area. Where the `convert` tool exists, non-premultiplied files are also
 * decoded by it and compared pixel by pixel. Further tests check one row's run-length packets byte
 * for byte, and check that failed saves leave an existing file unchanged.
 */
#include <gtest/gtest.h>

#include "codecs/cTGAparser.h"
#include "codecs/writer_fixtures.h"
#include "platform/base/fileio.h"

namespace {

using writerfix::Rgba;

struct TgaInfo {
  int colorMapType, imageType, mapLength, mapEntrySize, width, height, depth, descriptor;
  uint32_t extensionOffset;
  bool footer;
};

// Reads the little-endian fields of the 18-byte header and the 26-byte footer. A buffer shorter
// than 44 bytes returns all zeros, so every later expectation fails instead of reading out of
// range.
TgaInfo Parse(const std::vector<uint8_t>& t) {
  TgaInfo i{};
  if (t.size() < 18 + 26) return i;
  i.colorMapType = t[1];
  i.imageType = t[2];
  i.mapLength = t[5] | (t[6] << 8);
  i.mapEntrySize = t[7];
  i.width = t[12] | (t[13] << 8);
  i.height = t[14] | (t[15] << 8);
  i.depth = t[16];
  i.descriptor = t[17];
  const uint8_t* f = t.data() + t.size() - 26;
  i.extensionOffset = f[0] | (f[1] << 8) | (f[2] << 16) | (static_cast<uint32_t>(f[3]) << 24);
  // The footer counts only if its developer-area offset is zero and the 18 signature bytes,
  // including the trailing NUL, match.
  i.footer = std::memcmp(f + 8, "TRUEVISION-XFILE.\0", 18) == 0 && f[4] == 0 && f[5] == 0 && f[6] == 0 && f[7] == 0;
  return i;
}

// Expected header values for one picture. An imageType or size of -1 skips that check. Sizes add
// the 18-byte header, pixel data, colour map, 495-byte extension and 26-byte footer.
struct Case {
  const char* name;
  int w, h;
  std::function<Rgba(int, int)> pixel;
  bool alpha, premultiplied, compress, reduce;
  int imageType, depth, descriptor, mapLength;
  int64_t size;  // -1: not checked
};

// Neighbouring pixels mostly differ, so compression finds no runs to form.
Rgba Colour(int x, int y) { return {uint8_t(x * 37 + y), uint8_t(y * 11), uint8_t(x ^ y), 255}; }

std::vector<Case> Cases() {
  auto flat = [](int, int) { return Rgba{10, 200, 30, 255}; };
  auto grey = [](int x, int y) { uint8_t v = uint8_t(x * 8 + y); return Rgba{v, v, v, 255}; };
  // Each colour is scaled by a/255 with a factor below 255, so it never exceeds alpha. For
  // example, x=1, y=0 gives a=40 and red=39, so the same bytes also form valid premultiplied
  // pixels.
  auto soft = [](int x, int y) {
    const int a = (x * 40 + y * 10) % 256;
    return Rgba{uint8_t(250 * a / 255), uint8_t(100 * a / 255), uint8_t(50 * a / 255), uint8_t(a)};
  };
  // Each run packet is one count byte plus three colour bytes, so 300 flat pixels give 3 packets
  // of 4 bytes per row. A 256-colour map adds 256×3 map bytes plus one index byte per pixel. One
  // colour more falls back to 24-bit truecolour.
  return {
      {"1x1 opaque", 1, 1, flat, false, false, false, false, 2, 24, 0, 0, 18 + 3 + 26},
      {"2x2 never compressed", 2, 2, flat, false, false, true, false, 2, 24, 0, 0, 18 + 12 + 26},
      // 300 equal pixels a row: packets of 128, 128 and 44 pixels.
      {"flat rows compressed", 300, 2, flat, false, false, true, false, 10, 24, 0, 0, 18 + 2 * 3 * 4 + 26},
      {"all different stays raw", 50, 3, Colour, false, false, true, false, 2, 24, 0, 0, 18 + 50 * 3 * 3 + 26},
      {"grey reduced", 16, 16, grey, false, false, false, true, 3, 8, 0, 0, 18 + 256 + 26},
      {"grey reduced and compressed", 30, 4, [](int x, int) { uint8_t v = uint8_t(x / 10 * 9); return Rgba{v, v, v, 255}; },
       false, false, true, true, 11, 8, 0, 0, 18 + 4 * 3 * 2 + 26},
      {"256 colours mapped", 16, 16, [](int x, int y) { return Rgba{uint8_t(x * 16), uint8_t(y * 16), 1, 255}; }, false,
       false, false, true, 1, 8, 0, 256, 18 + 768 + 256 + 26},
      {"257 colours truecolour", 257, 1, [](int x, int) { return Rgba{uint8_t(x), uint8_t(x >> 8), 0, 255}; }, false,
       false, false, true, 2, 24, 0, 0, 18 + 257 * 3 + 26},
      {"alpha ignores reduction", 8, 8, soft, true, false, false, true, 2, 32, 8, 0, 18 + 8 * 8 * 4 + 495 + 26},
      {"alpha straight compressed", 8, 8, soft, true, false, true, false, -1, 32, 8, 0, -1},
      {"alpha premultiplied", 8, 8, soft, true, true, false, false, 2, 32, 8, 0, 18 + 8 * 8 * 4 + 495 + 26},
  };
}

TEST(TgaWriter, LayoutsAndOutsideDecoder) {
  testutil::TempDir dir;
  const bool haveMagick = testutil::HaveTool("convert");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    c32bppDIB s;
    writerfix::Fill(s, c.w, c.h, c.pixel, c.alpha);
    cTGAparser writer;
    std::vector<uint8_t> tga;
    ASSERT_TRUE(writer.SaveAsTGA("", tga, &s, c.premultiplied, c.compress, c.reduce));
    const TgaInfo i = Parse(tga);
    if (c.size >= 0) {
      EXPECT_EQ(static_cast<int64_t>(tga.size()), c.size);
    }
    if (c.imageType >= 0) {
      EXPECT_EQ(i.imageType, c.imageType);
    }
    EXPECT_EQ(i.depth, c.depth);
    EXPECT_EQ(i.descriptor, c.descriptor);
    EXPECT_EQ(i.width, c.w);
    EXPECT_EQ(i.height, c.h);
    // A colour-map type of 1 and 24-bit map entries are expected only in cases that give a map
    // length.
    EXPECT_EQ(i.colorMapType, c.mapLength > 0 ? 1 : 0);
    EXPECT_EQ(i.mapLength, c.mapLength);
    EXPECT_EQ(i.mapEntrySize, c.mapLength > 0 ? 24 : 0);
    EXPECT_TRUE(i.footer);
    if (c.alpha) {
      // The extension area follows the pixels; the footer points at it. Its
      // attributes type says whether the colours are straight (3) or
      // premultiplied (4).
      ASSERT_EQ(i.extensionOffset, tga.size() - 26 - 495);
      const uint8_t* e = tga.data() + i.extensionOffset;
      EXPECT_EQ(e[0] | (e[1] << 8), 495);
      EXPECT_EQ(e[467] | (e[468] << 8), 3);
      EXPECT_EQ(e[469], 1);
      EXPECT_EQ(e[470] & e[471] & e[472] & e[473], 0xFF);
      EXPECT_EQ(e[494], c.premultiplied ? 4 : 3);
      const int year = e[371] | (e[372] << 8), month = e[367] | (e[368] << 8);
      EXPECT_GE(year, 2024);
      EXPECT_GE(month, 1);
      EXPECT_LE(month, 12);
    } else {
      EXPECT_EQ(i.extensionOffset, 0u);
    }
    // Premultiplied output must equal the DIB's own bytes from just after the header, with nothing
    // converted.
    if (c.premultiplied) {
      // Premultiplied bytes as stored.
      EXPECT_EQ(0, std::memcmp(tga.data() + 18, s.BitsPointer(), static_cast<size_t>(c.w * c.h * 4)));
      continue;  // outside decoders read these pixels as straight
    }
    // Without `convert`, only the layout checks run and the test still passes.
    if (!haveMagick) continue;
    const std::string path = dir.File(std::string(c.name) + ".tga");
    ASSERT_TRUE(testutil::WriteFile(path, tga));
    int w = 0, h = 0;
    std::vector<Rgba> got;
    ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got, "tga"));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // The DIB is converted to straight colour first, since the outside decoder returns straight
    // pixels.
    writerfix::ExpectSamePixels(writerfix::Straight(s), got, c.name);
  }
}

TEST(TgaWriter, RunPacketsOfARow) {
  // A B B B C D D, then 130 equal pixels: raw(A), run(3 B), raw(C), run(2 D),
  // run(128 E), raw... the last two E pixels as a run of 2.
  c32bppDIB s;
  // 7 distinct leading pixels plus 130 equal ones: 137 pixels in one row.
  const int w = 7 + 130;
  writerfix::Fill(
      s, w, 1,
      [](int x, int) {
        static const uint8_t v[7] = {1, 2, 2, 2, 3, 4, 4};
        const uint8_t k = x < 7 ? v[x] : 5;
        return Rgba{k, k, uint8_t(k + 100), 255};
      },
      false);
  cTGAparser writer;
  std::vector<uint8_t> tga;
  ASSERT_TRUE(writer.SaveAsTGA("", tga, &s, false, true, false));
  // Image type 10 is run-length truecolour.
  ASSERT_EQ(tga[2], 10);
  // A count byte of 0 is a raw packet of 1 pixel. With the high bit set, a packet is a run of (low
  // 7 bits + 1) pixels: 130 gives 3, 129 gives 2, 255 gives 128.
  const std::vector<uint8_t> expected = {0,   1,   1,   101,  // raw, 1 pixel: B G R = 101? (blue first)
                                         130, 2,   2,   102, 0, 3, 3, 103, 129, 4, 4, 104, 255, 5, 5, 105, 129, 5, 5,
                                         105};
  std::vector<uint8_t> data(tga.begin() + 18, tga.end() - 26);
  // Pixels are stored blue, green, red.
  std::vector<uint8_t> fixed = expected;
  // Swaps the first and third colour bytes of every 4-byte packet to give blue-first order. For
  // example, {0,1,1,101} becomes {0,101,1,1}.
  for (size_t i = 0; i + 3 < fixed.size(); i += 4) std::swap(fixed[i + 1], fixed[i + 3]);
  EXPECT_EQ(data, fixed);
}

// A null source, an empty DIB and a forced write failure must each return false without touching
// the three-byte file. A later successful save must write exactly the returned buffer.
TEST(TgaWriter, FailuresKeepTheOldFile) {
  testutil::TempDir dir;
  const std::string path = dir.File("old.tga");
  const std::vector<uint8_t> old = {7, 7, 7};
  ASSERT_TRUE(testutil::WriteFile(path, old));
  cTGAparser writer;
  std::vector<uint8_t> out;
  c32bppDIB empty;
  EXPECT_FALSE(writer.SaveAsTGA(path, out, nullptr, false, false, false));
  EXPECT_FALSE(writer.SaveAsTGA(path, out, &empty, false, false, false));
  c32bppDIB s;
  writerfix::Fill(s, 4, 4, Colour, false);
  // Every write through fileio reports failure while this hook is set.
  fileio::SetWriteFailureHook([](size_t) { return false; });
  EXPECT_FALSE(writer.SaveAsTGA(path, out, &s, false, false, false));
  // Clears the hook so the final save, and other tests, write normally.
  fileio::SetWriteFailureHook(nullptr);
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(path, now));
  EXPECT_EQ(now, old);
  ASSERT_TRUE(writer.SaveAsTGA(path, out, &s, false, false, false));
  ASSERT_TRUE(testutil::ReadFile(path, now));
  EXPECT_EQ(now, out);
}

}  // namespace
