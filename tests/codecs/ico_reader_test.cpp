/*
 * Tests the ICO/CUR reader on hand-built files and on files written by ImageMagick and netpbm.
 * BitmapEntry builds one bitmap entry: info header, palette, bottom-up padded colour rows and an
 * AND mask. IconFile wraps entries in the 6-byte header and a 16-byte directory record for each
 * entry. Loads go through Load, which asks cICOparser::LoadStream for a wanted width, height and
 * depth. The tests cover entry choice, pixel decoding at 1 to 32 bits, masks, PNG entries, stream
 * ranges and the directory queries. Declined files leave the surface as it was, while broken
 * entries are skipped in favour of the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "codecs/cICOparser.h"
#include "image/c32bppDIB.h"
#include "reader_fixtures.h"
#include "support/testutil.h"

namespace {

using readertest::CompareSurface;
using readertest::Rgba;
using testutil::ShellQuote;

// ---- building icon files by hand ------------------------------------------------


// One bitmap entry. `value(x, y)` (y from the top) is a palette index for 8
// bits or less, a 16-bit value, or 0xAARRGGBB for 24 and 32 bits;
// `masked(x, y)` sets the AND mask bit.
struct BitmapEntry {
  // The info header always stores h * 2 as its height, because the stored height covers both the
  // colour rows and the mask rows.
  int w = 2, h = 2, bits = 32;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::function<uint32_t(int, int)> value = [](int, int) { return 0xFF112233u; };
  std::function<bool(int, int)> masked = [](int, int) { return false; };
  uint32_t headerSize = 40;
  // Written into the header's compression field; any non-zero value marks the colour bits as
  // compressed.
  uint32_t compression = 0;
  int headerBitCount = -1;  // -1: bits
  bool withMask = true;
  int extraBytes = 0;  // appended after the mask (or cut, when negative)

  // Only the first 20 header bytes are filled (size, width, doubled height, planes, bit count,
  // compression); zeros pad the rest up to headerSize.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> d;
    testutil::PutLe32(d, headerSize);
    testutil::PutLe32(d, static_cast<uint32_t>(w));
    testutil::PutLe32(d, static_cast<uint32_t>(h * 2));
    testutil::PutLe16(d, 1);
    testutil::PutLe16(d, static_cast<uint32_t>(headerBitCount < 0 ? bits : headerBitCount));
    testutil::PutLe32(d, compression);
    while (d.size() < headerSize) d.push_back(0);
    if (bits <= 8) {
      // Writes 1 << bits palette entries of 4 bytes each, with zeros where palette runs out. At 4
      // bits that is 16 entries, 64 bytes.
      for (int i = 0; i < (1 << bits); ++i) testutil::PutLe32(d, i < static_cast<int>(palette.size()) ? palette[i] : 0);
    }
    // Rows are padded to whole 32-bit words. For example, w = 3 at 24 bits gives (72 + 31) / 32 *
    // 4 = 12 bytes, and w = 40 at 1 bit gives 8.
    const int rowBytes = (w * bits + 31) / 32 * 4;
    // Rows are written bottom-up, so value(x, y) keeps y counted from the top while the file
    // stores the last row first.
    for (int y = h - 1; y >= 0; --y) {
      std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
      for (int x = 0; x < w; ++x) {
        const uint32_t v = value(x, y);
        switch (bits) {
          case 1:
          case 4:
          case 8: {
            const int perByte = 8 / bits;
            // Packs from the high bits: at 4 bits x = 0 goes into the high nibble, (2 - 1 - 0) * 4
            // = 4, and x = 1 into the low nibble.
            row[x / perByte] |= static_cast<uint8_t>(v << ((perByte - 1 - x % perByte) * bits));
            break;
          }
          case 16: row[2 * x] = v & 255, row[2 * x + 1] = (v >> 8) & 255; break;
          // 0xRRGGBB is written low byte first, giving blue, green, red in the file.
          case 24: row[3 * x] = v & 255, row[3 * x + 1] = (v >> 8) & 255, row[3 * x + 2] = (v >> 16) & 255; break;
          default:
            // 0xAARRGGBB written low byte first gives blue, green, red, alpha.
            for (int c = 0; c < 4; ++c) row[4 * x + c] = (v >> (8 * c)) & 255;
        }
      }
      d.insert(d.end(), row.begin(), row.end());
    }
    if (withMask) {
      // One mask bit per pixel, padded to 4-byte rows: a set bit marks the pixel, starting at bit
      // 0x80 for x = 0.
      const int maskRow = (w + 31) / 32 * 4;
      for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(maskRow), 0);
        for (int x = 0; x < w; ++x) {
          if (masked(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        d.insert(d.end(), row.begin(), row.end());
      }
    }
    if (extraBytes >= 0) {
      d.insert(d.end(), static_cast<size_t>(extraBytes), 0);
    } else {
      // A negative extraBytes cuts that many bytes off the end, so an entry can be made shorter
      // than its header claims.
      d.resize(d.size() - static_cast<size_t>(-extraBytes));
    }
    return d;
  }
};

struct DirEntry {
  int w, h;         // as stored (0 = 256)
  int bitCount;     // directory bit count (or hot-spot y of a cursor)
  std::vector<uint8_t> data;
};

std::vector<uint8_t> IconFile(const std::vector<DirEntry>& entries, int type = 1) {
  std::vector<uint8_t> d;
  testutil::PutLe16(d, 0);
  testutil::PutLe16(d, static_cast<uint32_t>(type));
  testutil::PutLe16(d, static_cast<uint32_t>(entries.size()));
  // Entry data starts after the 6-byte header and one 16-byte record per entry: a single entry
  // starts at 22, a second one right after the first's data.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (const DirEntry& e : entries) {
    d.push_back(static_cast<uint8_t>(e.w));
    d.push_back(static_cast<uint8_t>(e.h));
    d.push_back(0);
    d.push_back(0);
    // Icons store 1 plane; cursors use this field as the hot-spot x, here 3.
    testutil::PutLe16(d, type == 2 ? 3 : 1);  // planes, or a cursor's hot-spot x
    testutil::PutLe16(d, static_cast<uint32_t>(e.bitCount));
    testutil::PutLe32(d, static_cast<uint32_t>(e.data.size()));
    testutil::PutLe32(d, offset);
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const DirEntry& e : entries) d.insert(d.end(), e.data.begin(), e.data.end());
  return d;
}

// Uses index 1 (0x445566) for palette depths and the default 0xFF112233 otherwise; width and
// height are stored as w & 255, so 256 becomes 0.
DirEntry Sized(int w, int h, int bits) {
  BitmapEntry b;
  b.w = w, b.h = h, b.bits = bits;
  b.palette = {0x112233, 0x445566};
  if (bits <= 8) b.value = [](int, int) { return 1u; };
  return {w & 255, h & 255, bits, b.Bytes()};
}

// w = h = 0 is the default request; in the selection cases it picks 32 x 32 when present, else the
// largest entry. length starts at 0.
bool Load(const std::vector<uint8_t>& bytes, c32bppDIB& s, int w = 0, int h = 0, int depth = 32) {
  cICOparser reader;
  int64_t length = 0;
  return reader.LoadStream(bytes, s, 0, length, w, h, depth);
}

// Returns pixel (x, y) in stored order, blue, green, red, alpha, as the colour checks below show.
std::vector<int> Px(const c32bppDIB& s, int x, int y) {
  const uint8_t* p = s.RowTop(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// ---- icons written by the outside tools ------------------------------------------

TEST(IcoReader, IconsWrittenByOutsideToolsMatchTheirReference) {
  if (!testutil::HaveTool("convert") || !testutil::HaveTool("pamtowinicon")) GTEST_SKIP();
  testutil::TempDir dir;
  auto write = [&](const char* name, int w, int h, const std::function<void(Rgba&, int, int)>& f) {
    Rgba p(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) f(p, x, y);
    }
    EXPECT_TRUE(readertest::WritePam(dir.File(name), p));
  };
  write("two.pam", 16, 16, [](Rgba& p, int x, int y) {
    // x < 5 gives alpha 0, so the 1-bit icon needs its AND mask for those columns.
    if ((x + y) % 2) p.set(x, y, 255, 0, 0, x < 5 ? 0 : 255); else p.set(x, y, 0, 0, 255, x < 5 ? 0 : 255);
  });
  write("sixteen.pam", 32, 32, [](Rgba& p, int x, int y) { p.set(x, y, static_cast<uint8_t>(x / 2 * 16), 0, 100, y < 3 ? 0 : 255); });
  write("hundred.pam", 20, 20, [](Rgba& p, int x, int y) { p.set(x, y, static_cast<uint8_t>(x / 2 * 25), static_cast<uint8_t>(y / 2 * 25), 7); });
  write("many.pam", 24, 24, [](Rgba& p, int x, int y) {
    p.set(x, y, static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 10), static_cast<uint8_t>(x * y), static_cast<uint8_t>(x * 11));
  });
  write("grad.pam", 40, 40, [](Rgba& p, int x, int y) {
    p.set(x, y, static_cast<uint8_t>(x * 6), 90, static_cast<uint8_t>(y * 6), static_cast<uint8_t>((x + y) * 3));
  });
  struct Case {
    const char* name;
    const char* command;  // %s: source; icon on stdout
    const char* source;
    int bits;          // expected depth of the loaded entry
    int referenceIndex;  // the entry the reader should choose
    bool alpha;
  };
  const Case cases[] = {
      {"netpbm 1 bit with mask", "pamtowinicon %s", "two.pam", 1, 0, true},
      {"netpbm 4 bits with mask", "pamtowinicon %s", "sixteen.pam", 4, 0, true},
      {"netpbm 8 bits", "pamtowinicon %s", "hundred.pam", 8, 0, false},
      {"netpbm 32 bits", "pamtowinicon %s", "many.pam", 32, 0, true},
      {"magick 32 bits", "convert %s ico:-", "many.pam", 32, 0, true},
      {"magick three sizes: the 32 x 32 one", "convert %s -define icon:auto-resize=16,32,48 ico:-", "grad.pam", 32, 1, true},
      {"magick two sizes: the larger one", "convert %s -define icon:auto-resize=16,48 ico:-", "grad.pam", 32, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(std::to_string(n++) + ".ico");
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, ShellQuote(dir.File(c.source)).c_str());
    ASSERT_EQ(testutil::Run(std::string(cmd) + " > " + ShellQuote(file) + " 2>/dev/null"), 0);
    Rgba ref;
    ASSERT_TRUE(readertest::PnmFromCommand(
        "convert " + ShellQuote(file + "[" + std::to_string(c.referenceIndex) + "]") + " -depth 8 pam:-", ref));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    c32bppDIB s;
    cICOparser reader;
    int64_t length = 0;
    ASSERT_TRUE(reader.LoadStream(bytes, s, 0, length, 0, 0, 32));
    // With length 0 on entry, the reader reports the bytes it took, here the whole file.
    EXPECT_EQ(length, static_cast<int64_t>(bytes.size()));
    // Entries are numbered from 1 in the query methods, hence referenceIndex + 1.
    EXPECT_EQ(reader.bitDepth(c.referenceIndex + 1), c.bits);
    EXPECT_EQ(s.ImageType(), c.bits == 32 ? ImageTypes::IconAlpha : ImageTypes::Icon);
    EXPECT_EQ(s.Alpha(), c.alpha);
    EXPECT_EQ(CompareSurface(s, ref), "");
  }
}

// ---- choosing the entry --------------------------------------------------------------

TEST(IcoReader, BestEntryForTheWantedSizeAndDepth) {
  struct Case {
    const char* name;
    std::vector<DirEntry> entries;
    int w, h, depth;
    int expectW, expectH;
  };
  const Case cases[] = {
      {"exact size", {Sized(16, 16, 32), Sized(32, 32, 32), Sized(48, 48, 32)}, 0, 0, 32, 32, 32},
      {"the larger when the wanted one is missing", {Sized(16, 16, 32), Sized(48, 48, 32)}, 0, 0, 32, 48, 48},
      {"the largest when all are smaller", {Sized(16, 16, 32), Sized(24, 24, 32)}, 0, 0, 32, 24, 24},
      {"size before depth", {Sized(32, 32, 4), Sized(48, 48, 32)}, 32, 32, 32, 32, 32},
      {"a 48 x 48 request", {Sized(16, 16, 32), Sized(32, 32, 32), Sized(48, 48, 32)}, 48, 48, 32, 48, 48},
      {"non-square entry", {Sized(32, 16, 32)}, 0, 0, 32, 32, 16},
      {"256 read from a 0 byte", {Sized(16, 16, 8), Sized(256, 256, 32)}, 100, 100, 32, 256, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c32bppDIB s;
    ASSERT_TRUE(Load(IconFile(c.entries), s, c.w, c.h, c.depth));
    EXPECT_EQ(s.Width(), c.expectW);
    EXPECT_EQ(s.Height(), c.expectH);
  }
  // Same size at two depths: the one closer to the wanted depth.
  for (int depth : {4, 8, 32}) {
    BitmapEntry four, thirtyTwo;
    four.w = four.h = thirtyTwo.w = thirtyTwo.h = 8;
    four.bits = 4;
    four.palette = {0x0000FF};
    four.value = [](int, int) { return 0u; };
    thirtyTwo.value = [](int, int) { return 0xFF00FF00u; };
    c32bppDIB s;
    // Entry 1 is blue at 4 bits and entry 2 green at 32 bits. Requests of 4 and 8 pick blue, {255,
    // 0, 0, 255}; only 32 picks green.
    ASSERT_TRUE(Load(IconFile({{8, 8, 4, four.Bytes()}, {8, 8, 32, thirtyTwo.Bytes()}}), s, 8, 8, depth));
    EXPECT_EQ(Px(s, 0, 0), (depth == 32 ? std::vector<int>{0, 255, 0, 255} : std::vector<int>{255, 0, 0, 255}))
        << depth;
  }
}

TEST(IcoReader, DirectoryWithoutHost) {
  BitmapEntry four;
  four.w = 16, four.h = 16, four.bits = 4;
  four.palette = {1, 2, 3};
  four.value = [](int, int) { return 2u; };
  // A header bit count of 0 takes the directory's.
  BitmapEntry zeroDepth;
  zeroDepth.w = 32, zeroDepth.h = 24, zeroDepth.bits = 8, zeroDepth.headerBitCount = 0;
  zeroDepth.value = [](int, int) { return 0u; };
  const std::vector<uint8_t> file =
      IconFile({{16, 16, 0, four.Bytes()}, {32, 24, 8, zeroDepth.Bytes()}, Sized(256, 256, 32)});
  cICOparser reader;
  int64_t length = 0;
  // LoadDirectory parses only the directory, without a surface.
  ASSERT_TRUE(reader.LoadDirectory(file, 0, length));
  EXPECT_EQ(reader.IconCount(), 3);
  EXPECT_EQ(reader.Width(1), 16);
  EXPECT_EQ(reader.bitDepth(1), 4);
  EXPECT_EQ(reader.Height(2), 24);
  EXPECT_EQ(reader.bitDepth(2), 8);
  EXPECT_EQ(reader.Width(3), 256);
  EXPECT_EQ(reader.Height(3), 256);
  EXPECT_EQ(reader.bitDepth(3), 32);
  EXPECT_FALSE(reader.IsIconPNG(1));
  // 16 entries: the bytes left after colour bits (16 x 8), mask (16 x 4)
  // and header (40), in 4-byte entries.
  EXPECT_EQ(reader.ColorCount(1), 16);
  EXPECT_EQ(reader.ColorCount(3), 0);
  // 6 + 3 * 16 = 54 is where entry 1 starts; past its 40-byte header and 16 * 4 palette bytes, the
  // colour bits begin.
  EXPECT_EQ(reader.ColorByteOffset(1), 6 + 48 + 40 + 64);
  // Index 0 and an index past the 3 entries both return 0.
  EXPECT_EQ(reader.Width(0), 0);
  EXPECT_EQ(reader.Width(4), 0);
  EXPECT_FALSE(reader.IsCursor());
}

// ---- pixels and masks ------------------------------------------------------------------

TEST(IcoReader, PixelDepthsAndMasks) {
  struct Case {
    const char* name;
    BitmapEntry entry;
    int type;  // 1 icon, 2 cursor
    std::vector<int> opaquePixel, maskedPixel;
    bool alpha;
    int imageType;
  };
  auto make = [](int bits, std::function<uint32_t(int, int)> value, bool mask = true) {
    BitmapEntry e;
    e.w = 3, e.h = 2, e.bits = bits;
    e.palette = {0x102030, 0x405060, 0x708090};
    e.value = std::move(value);
    // Only the bottom-right pixel (2, 1) is masked.
    if (mask) e.masked = [](int x, int y) { return x == 2 && y == 1; };
    return e;
  };
  const Case cases[] = {
      {"1 bit", make(1, [](int, int) { return 1u; }), 1, {0x60, 0x50, 0x40, 255}, {0, 0, 0, 0}, true, ImageTypes::Icon},
      {"4 bits", make(4, [](int, int) { return 2u; }), 1, {0x90, 0x80, 0x70, 255}, {0, 0, 0, 0}, true, ImageTypes::Icon},
      {"8 bits", make(8, [](int, int) { return 0u; }), 1, {0x30, 0x20, 0x10, 255}, {0, 0, 0, 0}, true, ImageTypes::Icon},
      {"16 bits", make(16, [](int, int) { return (31u << 10) | (16u << 5) | 1u; }), 1, {8, 132, 255, 255}, {0, 0, 0, 0}, true, ImageTypes::Icon},
      {"24 bits, mask all clear", make(24, [](int, int) { return 0x00ABCDEFu; }, false), 1, {0xEF, 0xCD, 0xAB, 255}, {0xEF, 0xCD, 0xAB, 255}, false, ImageTypes::Icon},
      {"32 bits with alpha", make(32, [](int x, int y) { return x == 2 && y == 1 ? 0x00FFFFFFu : 0x64C80A0Au; }), 1, {3, 3, 78, 100}, {0, 0, 0, 0}, true, ImageTypes::IconAlpha},
      {"32 bits, alpha 0 everywhere: the mask decides", make(32, [](int, int) { return 0x00C80A0Au; }), 1, {0x0A, 0x0A, 0xC8, 255}, {0, 0, 0, 0}, true, ImageTypes::Icon},
      {"cursor, 8 bits", make(8, [](int, int) { return 1u; }), 2, {0x60, 0x50, 0x40, 255}, {0, 0, 0, 0}, true, ImageTypes::Cursor},
      {"cursor, 32 bits", make(32, [](int, int) { return 0xFF0A0B0Cu; }), 2, {0x0C, 0x0B, 0x0A, 255}, {0x0C, 0x0B, 0x0A, 255}, true, ImageTypes::CursorAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c32bppDIB s;
    ASSERT_TRUE(Load(IconFile({{3, 2, c.entry.bits, c.entry.Bytes()}}, c.type), s));
    ASSERT_EQ(s.Width(), 3);
    EXPECT_EQ(Px(s, 0, 0), c.opaquePixel);
    // Pixel (2, 1) is the masked one for entries built by make with the mask on.
    EXPECT_EQ(Px(s, 2, 1), c.maskedPixel);
    EXPECT_EQ(s.ImageType(), c.imageType);
    EXPECT_EQ(s.Alpha(), c.alpha);
  }
  // A 32-bit entry without an AND mask and alpha 0 everywhere is opaque.
  BitmapEntry noMask = make(32, [](int, int) { return 0x00010203u; });
  noMask.withMask = false;
  c32bppDIB s;
  ASSERT_TRUE(Load(IconFile({{3, 2, 32, noMask.Bytes()}}), s));
  EXPECT_EQ(Px(s, 2, 1), (std::vector<int>{3, 2, 1, 255}));
  EXPECT_FALSE(s.Alpha());
}

TEST(IcoReader, RowsAreBottomUpAndWide1BitRowsArePadded) {
  // 40 pixels wide: 1-bit rows of 8 bytes, mask rows of 8 bytes.
  BitmapEntry e;
  e.w = 40, e.h = 3, e.bits = 1;
  e.palette = {0x000000, 0xFFFFFF};
  e.value = [](int x, int y) { return static_cast<uint32_t>((x + y) % 3 == 0); };
  // (39, 0) is the last bit of the top row, which the file stores last and in its final used byte.
  e.masked = [](int x, int y) { return x == 39 && y == 0; };
  c32bppDIB s;
  ASSERT_TRUE(Load(IconFile({{40, 3, 1, e.Bytes()}}), s));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (x == 39 && y == 0) {
        EXPECT_EQ(Px(s, x, y), (std::vector<int>{0, 0, 0, 0}));
      } else {
        const int v = (x + y) % 3 == 0 ? 255 : 0;
        EXPECT_EQ(Px(s, x, y), (std::vector<int>{v, v, v, 255})) << x << "," << y;
      }
    }
  }
}

// ---- checks on the directory and on entries ------------------------------------------------

TEST(IcoReader, InvalidDirectoriesAreDeclined) {
  // One 4 x 4, 32-bit entry: its directory record is at 6 and its data at 22. Each case below
  // changes single bytes of this file.
  const std::vector<uint8_t> good = IconFile({Sized(4, 4, 32)});
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
  };
  const Case cases[] = {
      {"shorter than the header", [](std::vector<uint8_t>& d) { d.resize(5); }},
      {"reserved not 0", [](std::vector<uint8_t>& d) { d[0] = 1; }},
      {"type 0", [](std::vector<uint8_t>& d) { d[2] = 0; }},
      {"type 3", [](std::vector<uint8_t>& d) { d[2] = 3; }},
      {"no entries", [](std::vector<uint8_t>& d) { d[4] = 0; }},
      {"directory beyond the data", [](std::vector<uint8_t>& d) { d[4] = 200; }},
      {"entry sizes beyond the data", [](std::vector<uint8_t>& d) { d[6 + 8] += 1; }},
      {"entry beyond the data", [](std::vector<uint8_t>& d) { d[6 + 12] += 1; }},
      {"negative entry size", [](std::vector<uint8_t>& d) { d[6 + 11] = 0x80; }},
      {"negative entry offset", [](std::vector<uint8_t>& d) { d[6 + 15] = 0xFF; }},
      {"no depth in header or directory", [](std::vector<uint8_t>& d) { d[6 + 6] = 0; d[22 + 14] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> d = good;
    c.change(d);
    c32bppDIB s;
    // The 5 x 5 preset shows whether a declined load changed the surface.
    ASSERT_TRUE(s.InitializeDIB(5, 5));
    EXPECT_FALSE(Load(d, s));
    EXPECT_EQ(s.Width(), 5) << "a declined file leaves the surface untouched";
  }
}

TEST(IcoReader, BrokenEntriesAreSkipped) {
  struct Case {
    const char* name;
    std::function<void(BitmapEntry&)> change;
  };
  const Case cases[] = {
      {"header shorter than 40 bytes", [](BitmapEntry& e) { e.headerSize = 12; }},
      {"header larger than the entry", [](BitmapEntry& e) { e.headerSize = 5000; e.extraBytes = -4900; }},
      {"colour bits beyond the entry", [](BitmapEntry& e) { e.withMask = false; e.extraBytes = -1; }},
      {"mask missing", [](BitmapEntry& e) { e.withMask = false; }},
      {"compressed colour bits", [](BitmapEntry& e) { e.compression = 1; }},
      {"a depth the decoder does not know", [](BitmapEntry& e) { e.headerBitCount = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapEntry broken;
    broken.w = broken.h = 32, broken.bits = 8;
    broken.value = [](int, int) { return 0u; };
    c.change(broken);
    BitmapEntry fine;
    fine.w = fine.h = 16;
    fine.value = [](int, int) { return 0xFF0000FFu; };
    // The broken 32 x 32 entry fits the request best but is skipped.
    c32bppDIB s;
    ASSERT_TRUE(Load(IconFile({{32, 32, 8, broken.Bytes()}, {16, 16, 32, fine.Bytes()}}), s));
    EXPECT_EQ(s.Width(), 16);
    EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    // Alone, it leaves a valid icon file with no entry to load: the surface
    // is not touched.
    ASSERT_TRUE(s.InitializeDIB(2, 2));
    // The file is still a valid icon, so the load reports success, but with no usable entry the 2
    // x 2 surface stays as it was.
    EXPECT_TRUE(Load(IconFile({{32, 32, 8, broken.Bytes()}}), s));
    EXPECT_EQ(s.Width(), 2);
  }
}

TEST(IcoReader, TheCallersBytesStayAsRead) {
  BitmapEntry a;
  a.w = a.h = 8, a.bits = 8, a.headerBitCount = 0;
  a.value = [](int x, int) { return static_cast<uint32_t>(x); };
  a.palette = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> file = IconFile({{8, 8, 8, a.Bytes()}, Sized(16, 16, 32)});
  std::vector<uint8_t> copy = file;
  // Both the entry with header depth 0 and the 32-bit entry are loaded; the input must match the
  // original bytes after each load.
  for (int request : {8, 16}) {
    c32bppDIB s;
    ASSERT_TRUE(Load(copy, s, request, request, 8));
    EXPECT_EQ(s.Width(), request);
    EXPECT_EQ(copy, file);
  }
}

TEST(IcoReader, StreamRange) {
  const std::vector<uint8_t> icon = IconFile({Sized(4, 4, 32)});
  std::vector<uint8_t> framed(9, 0xAA);
  framed.insert(framed.end(), icon.begin(), icon.end());
  cICOparser reader;
  c32bppDIB s;
  int64_t length = 0;
  // An offset of 9 skips the filler bytes; length 0 on entry comes back as the icon's size.
  ASSERT_TRUE(reader.LoadStream(framed, s, 9, length, 0, 0));
  EXPECT_EQ(length, static_cast<int64_t>(icon.size()));
  EXPECT_EQ(s.Width(), 4);
  length = static_cast<int64_t>(icon.size()) + 1;
  // A length one byte longer than the icon runs past the data and is declined.
  EXPECT_FALSE(reader.LoadStream(framed, s, 9, length, 0, 0));
  length = 0;
  // A negative offset and an offset past the end are both declined.
  EXPECT_FALSE(reader.LoadStream(framed, s, -1, length, 0, 0));
  length = 0;
  EXPECT_FALSE(reader.LoadStream(framed, s, static_cast<int64_t>(framed.size()) + 1, length, 0, 0));
}

// ---- PNG entries --------------------------------------------------------------------------------

std::vector<uint8_t> PngOf(const testutil::TempDir& dir, const Rgba& picture, const std::string& options,
                           const std::string& format) {
  EXPECT_TRUE(readertest::WritePam(dir.File("src.pam"), picture));
  const std::string out = dir.File("entry.png");
  // The format prefix, such as PNG32:, sets ImageMagick's PNG colour type and depth.
  EXPECT_EQ(testutil::Run("convert " + ShellQuote(dir.File("src.pam")) + " " + options + " " + ShellQuote(format + out)),
            0);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(testutil::ReadFile(out, bytes));
  return bytes;
}

TEST(IcoReader, PngEntries) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP();
  testutil::TempDir dir;
  struct Case {
    const char* name;
    int size;
    const char* options;
    const char* format;
    bool alpha;
    int expectDepth;  // from the PNG header: colour type 2 -> 24, 4 and 6 -> 32, 16-bit -> 32
  };
  const Case cases[] = {
      {"RGBA", 40, "", "PNG32:", true, 32},
      {"RGB", 40, "", "PNG24:", false, 24},
      {"16-bit RGBA", 24, "-depth 16", "PNG64:", true, 32},
      {"palette", 20, "", "PNG8:", false, 8},
      {"256 x 256", 256, "", "PNG32:", true, 32},
      {"larger than a directory byte", 300, "", "PNG24:", false, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgba picture = readertest::TestPicture(c.size, c.size, c.alpha);
    if (std::string(c.name) == "palette") {
      // Keeps only the top bit of the first channel and the top two of the second, and zeros the
      // third, so at most 8 colours remain for the palette PNG.
      for (size_t i = 0; i < picture.px.size(); i += 4) picture.px[i] &= 0x80, picture.px[i + 1] &= 0xC0, picture.px[i + 2] = 0;
    }
    std::vector<uint8_t> png = PngOf(dir, picture, c.options, c.format);
    // 26 bytes reach the IHDR colour type: 8 of signature, 8 of chunk length and name, 8 of width
    // and height, 1 of bit depth, 1 of colour type.
    ASSERT_GT(png.size(), 26u);
    Rgba ref;
    ASSERT_TRUE(testutil::WriteFile(dir.File("ref.png"), png));
    ASSERT_TRUE(readertest::PnmFromCommand("convert " + ShellQuote(dir.File("ref.png")) + " -depth 8 pam:-", ref));
    // Beside a small bitmap entry; the request picks the PNG entry.
    const int stored = c.size >= 256 ? 0 : c.size;
    const std::vector<uint8_t> file = IconFile({Sized(8, 8, 32), {stored, stored, 0, png}});
    cICOparser reader;
    c32bppDIB s;
    int64_t length = 0;
    // The request matches the PNG entry's size and depth, so it wins over the 8 x 8 bitmap entry.
    ASSERT_TRUE(reader.LoadStream(file, s, 0, length, c.size, c.size, c.expectDepth));
    EXPECT_TRUE(reader.IsIconPNG(2));
    EXPECT_FALSE(reader.IsIconPNG(1));
    EXPECT_EQ(reader.bitDepth(2), c.expectDepth);
    // For the 300-pixel PNG the reported width is 256, yet the loaded surface still matches the
    // full PNG.
    EXPECT_EQ(reader.Width(2), std::min(c.size, 256));
    EXPECT_EQ(s.ImageType(), ImageTypes::PNGIcon);
    EXPECT_EQ(s.Alpha(), c.alpha);
    EXPECT_EQ(CompareSurface(s, ref), "");
  }
  // ImageMagick writes 256-pixel entries as PNG.
  ASSERT_TRUE(readertest::WritePam(dir.File("big.pam"), readertest::TestPicture(256, 256, true)));
  ASSERT_EQ(testutil::Run("convert " + ShellQuote(dir.File("big.pam")) + " -define icon:auto-resize=256,32 " +
                          ShellQuote(dir.File("big.ico"))),
            0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(dir.File("big.ico"), bytes));
  c32bppDIB s;
  ASSERT_TRUE(Load(bytes, s, 256, 256));
  EXPECT_EQ(s.Width(), 256);
  EXPECT_EQ(s.ImageType(), ImageTypes::PNGIcon);
  // With the default request the 32 x 32 bitmap entry is chosen instead of the 256 PNG entry.
  ASSERT_TRUE(Load(bytes, s));
  EXPECT_EQ(s.Width(), 32);
  EXPECT_EQ(s.ImageType(), ImageTypes::IconAlpha);
}

TEST(IcoReader, BrokenPngEntries) {
  // A PNG signature and an IHDR chunk for a 16 x 16, 8-bit, colour-type-6 image, with zeros where
  // the CRC and later chunks would be.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 0, 0, 16, 0, 0, 0, 16, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  // A PNG whose data ends after the header: a valid icon, no picture.
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(3, 3));
  EXPECT_TRUE(Load(IconFile({{16, 16, 32, png}}), s, 16, 16));
  // Unlike a skipped bitmap entry, a PNG entry that fails to decode leaves the surface empty.
  EXPECT_EQ(s.Handle(), nullptr);
  // "DR" where a bitmap header keeps its depth, but no PNG signature: the
  // directory is refused.
  std::vector<uint8_t> fake = png;
  // With the first byte changed, the PNG signature no longer matches.
  fake[0] = 0x88;
  ASSERT_TRUE(s.InitializeDIB(3, 3));
  EXPECT_FALSE(Load(IconFile({{16, 16, 32, fake}}), s, 16, 16));
  EXPECT_EQ(s.Width(), 3);
}

// ---- hostile data ------------------------------------------------------------------------------

TEST(IcoReader, CutAtEveryLengthAndCorruptedNeverCrash) {
  BitmapEntry four;
  four.w = 20, four.h = 10, four.bits = 4;
  four.palette = {1, 2, 3, 4};
  four.value = [](int x, int y) { return static_cast<uint32_t>((x * y) % 16); };
  four.masked = [](int x, int) { return x % 3 == 0; };
  // Three entries at 4, 32 and 24 bits, so cuts and corruption reach the directory, a palette,
  // mask bits and the entry choice.
  const std::vector<uint8_t> file = IconFile({{20, 10, 4, four.Bytes()}, Sized(12, 12, 32), Sized(12, 12, 24)});
  for (size_t n = 0; n <= file.size(); ++n) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    c32bppDIB s;
    Load(cut, s);
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 4000; ++i) {
    std::vector<uint8_t> bad = file;
    // Corruption can hit any byte here, including the 6-byte header, and the request below is
    // random too.
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    c32bppDIB s;
    Load(bad, s, static_cast<int>(rng() % 40), static_cast<int>(rng() % 40), static_cast<int>(rng() % 40));
  }
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> junk(6 + rng() % 300);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    // Reserved 0, type 1 and a count below 256 keep the header valid, so the random bytes reach
    // the directory and entry checks.
    junk[0] = junk[1] = junk[3] = 0;
    junk[2] = 1;
    junk[5] = 0;
    c32bppDIB s;
    Load(junk, s);
  }
}

}  // namespace
