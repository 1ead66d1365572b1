/*
 * Tests the GIF reader and its LZW decoder in three ways. Pictures written by ImageMagick and
 * netpbm are loaded and compared with those tools' own decodes. Hand-built files from
 * readertest::Gif probe the block scan, colour tables, transparency, interlacing and the results
 * of failures. Cut, corrupted and random data must load without crashing. Every reader load goes
 * through Load, which hands the whole byte vector to cGIFparser::LoadStream, and pixels are read
 * back with Px. A declined file leaves the target surface as it was, while a GIF that yields no
 * picture leaves it empty.
 */
#include <gtest/gtest.h>

#include <random>

#include "codecs/cGIFparser.h"
#include "codecs/gif_lzw.h"
#include "image/c32bppDIB.h"
#include "reader_fixtures.h"
#include "support/testutil.h"

namespace {

using readertest::CompareSurface;
using readertest::Rgba;
using testutil::ShellQuote;

// ---- building GIF data by hand (readertest::Gif) ------------------------------

using readertest::Gif;
using readertest::LzwLiterals;
using readertest::SubBlocks;

// Builds a graphic control extension: introducer 0x21, label 0xF9, block size 4, then the packed
// byte with only bit 0 (transparency) set or clear. Two zero delay bytes, the transparent index
// and a zero terminator follow.
std::vector<uint8_t> ControlExtension(bool transparent, uint8_t index) {
  return {0x21, 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), 0, 0, index, 0};
}

// Pads the given RGB bytes with zero triples up to entries * 3 bytes. For example, Table({1, 2,
// 3}, 128) gives 384 bytes of which only the first three are non-zero.
std::vector<uint8_t> Table(std::initializer_list<uint8_t> rgb, size_t entries) {
  std::vector<uint8_t> t(rgb);
  t.resize(entries * 3, 0);
  return t;
}

// Loads from offset 0 with the full vector length, so any size check in the reader sees exactly
// these bytes.
bool Load(const std::vector<uint8_t>& bytes, c32bppDIB& s) {
  cGIFparser reader;
  return reader.LoadStream(bytes, s, 0, static_cast<int64_t>(bytes.size()));
}

// Returns the four bytes of pixel (x, y) in stored order. The tests show this order is blue,
// green, red, alpha: table entry 0 = red (255, 0, 0) reads back as {0, 0, 255, 255}.
std::vector<int> Px(const c32bppDIB& s, int x, int y) {
  const uint8_t* p = s.RowTop(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

const std::vector<int> kTransparent = {0, 0, 0, 0};
const std::vector<int> kBlack = {0, 0, 0, 255};

// ---- pictures written by the outside tools --------------------------------------

TEST(GifReader, PicturesWrittenByOutsideToolsMatchTheirReference) {
  if (!testutil::HaveTool("convert") || !testutil::HaveTool("pamtogif")) GTEST_SKIP() << "needs ImageMagick and netpbm";
  struct Case {
    const char* name;
    const char* command;  // %s: source PAM; writes the GIF to stdout
    const char* source;
    bool alpha;
  };
  // ImageMagick's GIF writer is slow (about half a second a file), so most
  // variants come from netpbm.
  const Case cases[] = {
      {"magick 256 colours interlaced", "convert %s -interlace GIF gif:-", "opaque", false},
      {"magick transparency", "convert %s gif:-", "alpha", true},
      {"magick 2 colours", "convert %s -colors 2 gif:-", "opaque", false},
      {"netpbm", "pamtogif %s", "small", false},
      {"netpbm interlaced", "pamtogif -interlace %s", "small", false},
      {"netpbm transparent colour", "pamtogif -transparent=rgb:ff/00/00 %s", "small", true},
      {"netpbm transparent colour interlaced", "pamtogif -interlace -transparent=rgb:ff/00/00 %s", "small", true},
      {"netpbm without compression", "pamtogif -sort -nolzw %s", "small", false},
      {"netpbm 2 colours", "pamtogif %s", "two", false},
      {"netpbm 4 colours", "pamtogif %s", "four", false},
      {"netpbm grey", "pamtogif %s", "grey", false},
      {"netpbm tall 1 pixel wide", "pamtogif -interlace %s", "column", false},
  };
  testutil::TempDir dir;
  Rgba opaque = readertest::TestPicture(61, 29, false);
  Rgba alpha = readertest::TestPicture(61, 29, true);
  // netpbm's writer takes at most 256 colours.
  Rgba small(13, 11);
  // 13 x 11 = 143 pixels, so the picture cannot hold more than the 256 colours netpbm's writer
  // accepts.
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 13; ++x) small.set(x, y, (x * 3 + y) % 4 == 0 ? 255 : x * 16, y * 20, 50);
  }
  Rgba two(17, 5), four(9, 9), grey(40, 3), column(1, 37);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 17; ++x) two.set(x, y, (x + y) % 3 ? 255 : 0, 0, 0);
  }
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) four.set(x, y, static_cast<uint8_t>(((x * y) % 4) * 80), 10, 200);
  }
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 3; ++y) grey.set(x, y, static_cast<uint8_t>(x * 6 + y), static_cast<uint8_t>(x * 6 + y), static_cast<uint8_t>(x * 6 + y));
  }
  for (int y = 0; y < 37; ++y) column.set(0, y, static_cast<uint8_t>(y * 7), 0, static_cast<uint8_t>(255 - y));
  const std::pair<const char*, const Rgba*> sources[] = {{"opaque", &opaque}, {"alpha", &alpha}, {"small", &small},
                                                         {"two", &two},       {"four", &four},   {"grey", &grey},
                                                         {"column", &column}};
  for (const auto& [name, picture] : sources) {
    ASSERT_TRUE(readertest::WritePam(dir.File(std::string(name) + ".pam"), *picture));
  }
  // Numbers the output files so each case writes its own GIF in the temporary directory.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(std::to_string(n++) + ".gif");
    char cmd[512];
    // Substitutes the quoted source path for %s; the 512-byte buffer holds the longest command
    // plus the path.
    std::snprintf(cmd, sizeof cmd, c.command, ShellQuote(dir.File(std::string(c.source) + ".pam")).c_str());
    // The GIF goes to a file through stdout, and stderr is discarded so tool chatter does not mix
    // into the test output.
    ASSERT_EQ(testutil::Run(std::string(cmd) + " > " + ShellQuote(file) + " 2>/dev/null"), 0);
    Rgba ref;
    // ImageMagick's decode of the written GIF, at 8 bits per channel, is the main reference.
    ASSERT_TRUE(readertest::PnmFromCommand("convert " + ShellQuote(file) + " -depth 8 pam:-", ref));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    c32bppDIB s;
    ASSERT_TRUE(Load(bytes, s));
    EXPECT_EQ(s.ImageType(), ImageTypes::GIF);
    // The reader must report alpha exactly for the cases written with transparency.
    EXPECT_EQ(s.Alpha(), c.alpha);
    EXPECT_EQ(CompareSurface(s, ref), "");
    // netpbm's reader as a second reference for the colours.
    if (testutil::HaveTool("giftopnm")) {
      Rgba ref2;
      ASSERT_TRUE(readertest::PnmFromCommand("giftopnm " + ShellQuote(file), ref2));
      // For transparent cases the ImageMagick reference is used again, so giftopnm's decode only
      // checks the colours of opaque pictures.
      EXPECT_EQ(CompareSurface(s, c.alpha ? ref : ref2), "");
    }
  }
}

TEST(GifReader, FirstFrameOfAnAnimationAtItsOwnSize) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP();
  testutil::TempDir dir;
  const std::string file = dir.File("anim.gif");
  // First frame: a 10 x 6 red image placed at +7+5 on a 40 x 30 page; second frame: a 5 x 5 blue
  // image.
  ASSERT_EQ(testutil::Run("convert -delay 10 -size 10x6 xc:red -page 40x30+7+5 -size 5x5 xc:blue -page +0+0 " +
                          ShellQuote(file)),
            0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(file, bytes));
  c32bppDIB s;
  ASSERT_TRUE(Load(bytes, s));
  // The loaded size is the first frame's own 10 x 6, not the 40 x 30 page.
  ASSERT_EQ(s.Width(), 10);
  ASSERT_EQ(s.Height(), 6);
  for (int y = 0; y < 6; ++y) {
    // {0, 0, 255, 255} is red in stored order, so every pixel comes from the first frame and none
    // from the blue second one.
    for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(s, x, y), (std::vector<int>{0, 0, 255, 255}));
  }
}

// ---- the block scan ----------------------------------------------------------------

Gif TwoByTwo() {
  Gif g;
  g.w = 2, g.h = 2;
  // Entries are red, green, blue and grey 9; minCodeSize 2 gives four literal codes, enough for
  // indexes 0 to 3.
  g.globalTable = Table({255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, 4);
  g.minCodeSize = 2;
  g.indexes = {0, 1, 2, 3};
  return g;
}

TEST(GifReader, SignatureInAnyCase) {
  // Letter case does not matter, but only the versions 87a and 89a are accepted.
  for (const char* sig : {"GIF89a", "GIF87a", "gif89a", "GIF89A", "gIf87A"}) {
    Gif g = TwoByTwo();
    g.signature = sig;
    c32bppDIB s;
    EXPECT_TRUE(Load(g.Bytes(), s)) << sig;
    // Pixel (0, 0) uses index 0, which is red.
    EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{0, 0, 255, 255})) << sig;
  }
  // A wrong version, a wrong first letter or a non-digit makes the load fail.
  for (const char* sig : {"GIF88a", "GIF89b", "JIF89a", "GIF8 a"}) {
    Gif g = TwoByTwo();
    g.signature = sig;
    c32bppDIB s;
    EXPECT_FALSE(Load(g.Bytes(), s)) << sig;
  }
}

TEST(GifReader, ExtensionsBeforeTheImage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> blocks;
    bool alpha;  // index 1 (green) is transparent
  };
  std::vector<uint8_t> comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
  // A plain text extension with its 12-byte header, then one data sub-block holding "hi" and a
  // terminator.
  std::vector<uint8_t> plainText = {0x21, 0x01, 12, 0, 0, 0, 0, 1, 0, 1, 0, 8, 8, 0, 1, 2, 'h', 'i', 0};
  // An application extension with an 11-byte identifier and one 3-byte sub-block.
  std::vector<uint8_t> application = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const Case cases[] = {
      {"none", {}, false},
      {"comment, plain text and application blocks are skipped", join({comment, plainText, application}), false},
      {"padding zero bytes are skipped", join({{0, 0}, comment, {0}}), false},
      {"a control extension with transparency", ControlExtension(true, 1), true},
      {"a control extension without transparency", ControlExtension(false, 1), false},
      {"the later of two control extensions decides (off)", join({ControlExtension(true, 1), ControlExtension(false, 1)}), false},
      {"the later of two control extensions decides (on)", join({ControlExtension(false, 0), comment, ControlExtension(true, 1)}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gif g = TwoByTwo();
    g.beforeImage = c.blocks;
    c32bppDIB s;
    ASSERT_TRUE(Load(g.Bytes(), s));
    EXPECT_EQ(s.Alpha(), c.alpha);
    EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{0, 0, 255, 255}));
    // Pixel (1, 0) holds index 1 (green), the index that ControlExtension marks transparent in
    // these cases.
    EXPECT_EQ(Px(s, 1, 0), (c.alpha ? kTransparent : std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Px(s, 1, 1), (std::vector<int>{9, 9, 9, 255}));
  }
}

TEST(GifReader, LocalTableAndIndexesBeyondTheTable) {
  // The local table replaces the global one; the transparent index applies to
  // the local table; indexes beyond the table are opaque black.
  Gif g;
  g.w = 4, g.h = 1;
  g.globalTable = Table({1, 1, 1, 2, 2, 2}, 2);
  g.localTable = Table({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 4);
  // Transparent index 2 is looked up in the local table, because that table is in force for the
  // image.
  g.beforeImage = ControlExtension(true, 2);
  g.minCodeSize = 3;
  // minCodeSize 3 allows codes up to 7, so index 7 can be encoded although the local table has
  // only 4 entries.
  g.indexes = {0, 1, 2, 7};
  c32bppDIB s;
  ASSERT_TRUE(Load(g.Bytes(), s));
  // Local entry 0 is (10, 20, 30), read back as {30, 20, 10, 255} in blue-green-red order.
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{30, 20, 10, 255}));
  EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{60, 50, 40, 255}));
  EXPECT_EQ(Px(s, 2, 0), kTransparent);
  EXPECT_EQ(Px(s, 3, 0), kBlack);
  // Only a 2-entry global table: index 5 of an 8-bit code is black.
  Gif small;
  small.w = 3, small.h = 1;
  small.globalTable = Table({200, 100, 50, 1, 2, 3}, 2);
  small.indexes = {0, 5, 255};
  ASSERT_TRUE(Load(small.Bytes(), s));
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{50, 100, 200, 255}));
  EXPECT_EQ(Px(s, 1, 0), kBlack);
  EXPECT_EQ(Px(s, 2, 0), kBlack);
  EXPECT_FALSE(s.Alpha());
}

TEST(GifReader, ImageAtAnOffsetLoadsWithoutTheScreen) {
  Gif g = TwoByTwo();
  // A 50 x 40 screen with the image at (30, 20): the surface takes only the image's 2 x 2 size and
  // ignores the offset.
  g.screenW = 50, g.screenH = 40, g.left = 30, g.top = 20;
  c32bppDIB s;
  ASSERT_TRUE(Load(g.Bytes(), s));
  EXPECT_EQ(s.Width(), 2);
  EXPECT_EQ(s.Height(), 2);
  EXPECT_EQ(Px(s, 1, 1), (std::vector<int>{9, 9, 9, 255}));
}

TEST(GifReader, InterlacedRowsArePutInOrder) {
  // Heights 1 to 4 leave some of the four interlace passes empty; 9 and 17 start a second group of
  // eight rows.
  for (int h : {1, 2, 3, 4, 5, 8, 9, 17}) {
    SCOPED_TRACE(h);
    // Row y is coloured index y; stored in the four-pass order.
    std::vector<int> order;
    // The passes store every 8th row from 0, every 8th from 4, every 4th from 2, then every 2nd
    // from 1. For h = 5 the stored order is 0, 4, 2, 1, 3.
    for (int y = 0; y < h; y += 8) order.push_back(y);
    for (int y = 4; y < h; y += 8) order.push_back(y);
    for (int y = 2; y < h; y += 4) order.push_back(y);
    for (int y = 1; y < h; y += 2) order.push_back(y);
    Gif g;
    g.w = 2, g.h = h, g.interlaced = true;
    std::vector<uint8_t> table;
    // Entry i is (i, 0, 0), so row y reads back as {0, 0, y, 255}. minCodeSize 5 covers the 32
    // indexes needed for heights up to 17.
    for (int i = 0; i < 32; ++i) table.insert(table.end(), {static_cast<uint8_t>(i), 0, 0});
    g.globalTable = table;
    g.minCodeSize = 5;
    for (int y : order) g.indexes.insert(g.indexes.end(), {static_cast<uint8_t>(y), static_cast<uint8_t>(y)});
    c32bppDIB s;
    ASSERT_TRUE(Load(g.Bytes(), s));
    for (int y = 0; y < h; ++y) EXPECT_EQ(Px(s, 1, y), (std::vector<int>{0, 0, y, 255})) << "row " << y;
  }
}

TEST(GifReader, FailuresAndTheirResults) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool result;  // true: a GIF, but no picture
  };
  // Drops the last cut bytes of an otherwise complete file.
  auto withoutTail = [](Gif g, size_t cut) {
    std::vector<uint8_t> b = g.Bytes();
    b.resize(b.size() - cut);
    return b;
  };
  std::vector<Case> cases;
  {
    Gif g = TwoByTwo();
    g.globalTable.clear();
    cases.push_back({"no colour table at all", g.Bytes(), false});
  }
  {
    Gif g = TwoByTwo();
    g.beforeImage = {0x3B};
    cases.push_back({"the trailer before any image", g.Bytes(), false});
  }
  {
    Gif g = TwoByTwo();
    g.beforeImage = {0x77};
    cases.push_back({"a byte that starts no block", g.Bytes(), false});
  }
  {
    std::vector<uint8_t> b = TwoByTwo().Bytes();
    // 13 bytes of signature and screen descriptor plus 12 bytes of the 4-entry table: the data
    // stops where the first block should begin.
    b.resize(13 + 12);  // header and table only
    cases.push_back({"the data ends where a block should start", b, false});
  }
  {
    Gif g = TwoByTwo();
    g.beforeImage = {0x21, 0xFE, 10, 'a'};
    std::vector<uint8_t> b = g.Bytes();
    // Keeps the header, the table and the first four extension bytes, so the comment block claims
    // 10 bytes but holds only 'a'.
    b.resize(13 + 12 + 4);
    cases.push_back({"the data ends inside an extension", b, true});
  }
  cases.push_back({"the data ends inside the image data", withoutTail(TwoByTwo(), 3), true});
  {
    Gif g = TwoByTwo();
    g.localTable = Table({1, 2, 3}, 128);
    std::vector<uint8_t> b = g.Bytes();
    // 10 bytes of image descriptor, then 50 of the 384 bytes of the 128-entry local table.
    b.resize(13 + 12 + 10 + 50);
    cases.push_back({"the data ends inside the local table", b, true});
  }
  {
    Gif g = TwoByTwo();
    g.w = 0;
    cases.push_back({"width 0", g.Bytes(), false});
  }
  // Each of these minimum code sizes is declined before any pixel is decoded.
  for (int codeSize : {1, 9, 12}) {
    Gif g = TwoByTwo();
    g.minCodeSize = codeSize;
    cases.push_back({"code size out of range", g.Bytes(), false});
  }
  {
    Gif g = TwoByTwo();
    g.h = 3;  // 4 indexes for 6 pixels
    cases.push_back({"image data ends early", g.Bytes(), false});
  }
  {
    // Image descriptor followed directly by an empty data block.
    std::vector<uint8_t> b = TwoByTwo().Bytes();
    const size_t img = 13 + 12;
    // Keeps only the 10-byte image descriptor, then adds code size 2, a zero-length sub-block and
    // the trailer.
    b.resize(img + 10);
    b.insert(b.end(), {2, 0, 0x3B});
    cases.push_back({"image without data", b, false});
  }
  {
    Gif g = TwoByTwo();
    std::vector<uint8_t> b = g.Bytes();
    // The first code after the clear is 6, which no table holds yet.
    const size_t data = 13 + 12 + 10 + 1 + 1;
    // With code size 2, codes are 3 bits, packed from the low bit. Bits 0 to 2 hold 4 (clear) and
    // bits 3 to 5 hold 6; codes 4 and 5 are clear and end, so 6 is the first free entry and is
    // still empty.
    b[data] = 0x04 | (6 << 3);
    cases.push_back({"an undefined code", b, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c32bppDIB s;
    // The 3 x 3 preset tells the two outcomes apart: a declined file keeps it, while a recognised
    // GIF without a picture empties it.
    ASSERT_TRUE(s.InitializeDIB(3, 3));
    EXPECT_EQ(Load(c.bytes, s), c.result);
    if (c.result) {
      EXPECT_EQ(s.Handle(), nullptr) << "a GIF that yields no picture leaves the surface empty";
    } else {
      EXPECT_EQ(s.Width(), 3) << "data the reader declines leaves the surface untouched";
    }
  }
}

// ---- the LZW decoder ------------------------------------------------------------------

TEST(GifLzw, GrowingCodesAndTheFullTable) {
  // A real LZW stream (from an outside encoder) exercises code growth up to
  // 12 bits and the full table; compare with netpbm's decode.
  if (!testutil::HaveTool("convert")) GTEST_SKIP();
  testutil::TempDir dir;
  const std::string file = dir.File("noise.gif");
  ASSERT_EQ(testutil::Run("convert -size 300x200 xc: +noise Random -colors 200 " + ShellQuote(file)), 0);
  Rgba ref;
  ASSERT_TRUE(readertest::PnmFromCommand("convert " + ShellQuote(file) + " -depth 8 pam:-", ref));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(file, bytes));
  c32bppDIB s;
  ASSERT_TRUE(Load(bytes, s));
  EXPECT_EQ(CompareSurface(s, ref), "");
}

TEST(GifLzw, EndCodeAndTrailingData) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> px = {1, 2, 3, 0, 1};
  // Without an end code, with extra codes after the last pixel.
  std::vector<uint8_t> noEnd = LzwLiterals(px, 2, false);
  // LzwLiterals(px, 2, false) gives 2-bit literal codes with no end code; asked for exactly 5
  // pixels, the decoder stops there and ignores the codes after them.
  EXPECT_TRUE(codecs::GifLzwDecode(noEnd.data(), noEnd.size(), 2, 5, out));
  EXPECT_EQ(out, px);
  std::vector<uint8_t> full = LzwLiterals(px, 2);
  // Asking for 4 of the 5 encoded pixels succeeds and returns only those 4.
  EXPECT_TRUE(codecs::GifLzwDecode(full.data(), full.size(), 2, 4, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 0}));
  // An end code before the last pixel fails.
  EXPECT_FALSE(codecs::GifLzwDecode(full.data(), full.size(), 2, 6, out));
  // No pixels: nothing to read.
  EXPECT_TRUE(codecs::GifLzwDecode(nullptr, 0, 2, 0, out));
  EXPECT_TRUE(out.empty());
}

// ---- hostile data ------------------------------------------------------------------------

TEST(GifReader, CutAtEveryLengthAndCorruptedNeverCrash) {
  Gif g;
  // Interlaced, with a transparency extension and 6-bit codes, so truncation and corruption hit
  // every part the reader parses.
  g.w = 23, g.h = 9, g.interlaced = true;
  std::vector<uint8_t> table;
  for (int i = 0; i < 64; ++i) table.insert(table.end(), {uint8_t(i * 4), uint8_t(255 - i), 7});
  g.globalTable = table;
  g.beforeImage = ControlExtension(true, 3);
  g.minCodeSize = 6;
  for (int i = 0; i < 23 * 9; ++i) g.indexes.push_back(static_cast<uint8_t>((i * 7) % 64));
  std::vector<uint8_t> file = g.Bytes();
  // Every prefix length from 0 to the full size; the results are ignored, and only the absence of
  // a crash is checked.
  for (size_t n = 0; n <= file.size(); ++n) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    c32bppDIB s;
    Load(cut, s);
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> bad = file;
    // Writes start at index 6 so the signature stays valid and the corruption reaches the parser
    // beyond the signature check.
    for (int k = 0; k < 3; ++k) bad[6 + rng() % (bad.size() - 6)] = static_cast<uint8_t>(rng());
    c32bppDIB s;
    Load(bad, s);
  }
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> junk(6 + rng() % 200);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    // copy_n writes the six signature characters without a terminator, so random bytes follow a
    // valid signature.
    std::copy_n("GIF89a", 6, junk.begin());
    c32bppDIB s;
    Load(junk, s);
  }
}

TEST(GifReader, HugeDeclaredSizeWithLittleData) {
  // 65535 x 65535 declared, a few bytes of data: the decode fails on the
  // missing pixels and the surface keeps its picture.
  Gif g = TwoByTwo();
  g.w = 65535, g.h = 65535;
  c32bppDIB s;
  // A 1 x 1 preset shows whether the failed load touched the surface.
  ASSERT_TRUE(s.InitializeDIB(1, 1));
  EXPECT_FALSE(Load(g.Bytes(), s));
  EXPECT_EQ(s.Width(), 1);
}

}  // namespace
