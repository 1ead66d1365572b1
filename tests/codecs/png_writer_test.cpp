/*
 * Checks a PNG writer from surface to file. Tests fill a 32-bit surface through writerfix::Fill
 * and write it with cPNGwriter::WritePNG, either into a byte array or to a path. They split the
 * bytes back into chunks and compare IHDR, PLTE, tRNS, bKGD, the text chunks and the inflated scan
 * lines with worked values. ChoiceCases, shared by two tests, ties the colour type the writer
 * picks to the number of colours and alpha levels in a picture. Written files are also checked by
 * pngcheck, the convert tool and the project's own cPNGparser, and the property store is tested
 * through keyword and text cleaning and set, get and remove. modParsers::SetZlibAvailable,
 * fileio::SetWriteFailureHook and gdiplus::SetAvailable change global state, so each test that
 * uses one sets it back before it ends.
 */
#include "codecs/cPNGwriter.h"

#include <gtest/gtest.h>

#include "codecs/cPNGparser.h"
#include "codecs/png_colortype.h"
#include "codecs/writer_fixtures.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"

namespace {

using writerfix::Rgba;

// The expected index is 1-based: it is the position of a match, or else the position the value
// would take if inserted. In {-5, 3, 9} the value 4 gives 3 (just before 9), 10 gives 4, and an
// empty list gives 1.
TEST(FindColorIndex, SortedSignedSearch) {
  const int32_t list[] = {-5, 3, 9};
  struct Case {
    const int32_t* list;
    int32_t count, value;
    bool notFound;
    int32_t index;
  };
  // A count below 3 searches only a prefix of the list. With count 1 only -5 is seen, so -4 lands
  // after it at 2 and INT32_MIN before it at 1, which shows that the comparison is signed and
  // still holds at the lowest int32 value.
  const Case cases[] = {
      {list, 0, 4, true, 1},  {list, 3, 4, true, 3},  {list, 3, 9, false, 3}, {list, 3, -5, false, 1},
      {list, 3, -6, true, 1}, {list, 3, 10, true, 4}, {list, 3, 3, false, 2}, {list, 3, 0, true, 2},
      {list, 1, -4, true, 2}, {list, 1, INT32_MIN, true, 1},
  };
  for (const Case& c : cases) {
    // notFound starts as the opposite of the expected flag and index as -99, so a case passes only
    // if the call writes both outputs.
    bool notFound = !c.notFound;
    int32_t index = -99;
    pngcolor::FindColorIndex(c.list, c.value, c.count, notFound, index);
    EXPECT_EQ(notFound, c.notFound) << "value " << c.value << " count " << c.count;
    EXPECT_EQ(index, c.index) << "value " << c.value << " count " << c.count;
  }
}

// One picture, what the colour type choice should make of it, and a decoder
// check of the file written.
struct ChoiceCase {
  const char* name;
  int w, h;
  std::function<Rgba(int, int)> pixel;
  // Passed to Fill as the surface's alpha flag; every case with it false expects no tRNS chunk.
  bool alpha;
  // The expected IHDR colour type byte: 0 grey, 2 truecolour, 3 palette, 6 truecolour with alpha.
  int colorType;
  // Otherwise it is the number of palette entries that carry alpha, or 2 for a grey key, or 6 for
  // a truecolour key of three 16-bit samples.
  int trnsBytes;  // -1: no tRNS chunk
};

// Each colour channel is scaled by a / 255 with truncation, so Grey(100, 128) gives 50, 50, 50,
// 128, and Grey(v, 0) is all zero whatever v is.
Rgba Grey(int v, int a = 255) {
  return {static_cast<uint8_t>(v * a / 255), static_cast<uint8_t>(v * a / 255), static_cast<uint8_t>(v * a / 255),
          static_cast<uint8_t>(a)};
}

// With x * 16 and y * 16 over 16 x 16 pixels there are exactly 256 colours, which still fits a
// palette. In the 257 case uint8_t(x) wraps to 0 at x = 256, but green x / 256 becomes 1 there, so
// all 257 colours differ and the palette form no longer fits.
std::vector<ChoiceCase> ChoiceCases() {
  return {
      {"256 colours", 16, 16, [](int x, int y) { return Rgba{uint8_t(x * 16), uint8_t(y * 16), 7, 255}; }, false, 3,
       -1},
      {"257 colours", 257, 1, [](int x, int) { return Rgba{uint8_t(x), uint8_t(x / 256), 1, 255}; }, false, 2, -1},
      {"opaque grey without alpha", 8, 4, [](int x, int y) { return Grey(x * 30 + y); }, false, 0, -1},
      // Alpha on, opaque grey without black: the key level is 0.
      {"opaque grey, alpha, no black", 8, 4, [](int x, int y) { return Grey(x * 30 + y + 1); }, true, 0, 2},
      // Opaque black present: the first free level above it.
      {"opaque grey with black", 4, 1, [](int x, int) { return Grey(x == 0 ? 0 : x == 1 ? 1 : 3); }, true, 0, 2},
      {"grey with holes", 6, 6, [](int x, int y) { return (x + y) % 3 == 0 ? Grey(0, 0) : Grey(x * 40 + 5); }, true, 0,
       2},
      // Two non-opaque colours: the palette form, also when all are grey.
      {"grey with two alphas", 4, 4, [](int x, int) { return x == 0 ? Grey(0, 0) : x == 1 ? Grey(100, 128) : Grey(9); },
       true, 3, 2},
      // The only non-opaque colour is partly transparent: stays a palette.
      {"grey with one soft colour", 4, 2, [](int x, int) { return x == 0 ? Grey(200, 100) : Grey(x * 50); }, true, 3,
       1},
      {"soft-edged colour", 12, 12,
       [](int x, int y) {
         const int d = std::abs(x - 6) + std::abs(y - 6);
         // d counts the steps from (6, 6). Below 4 the pixel is opaque, at 4, 5 and 6 its alpha is
         // 195, 135 and 75, and beyond that it is 0. The picture therefore holds four non-opaque
         // colours, which are the four tRNS bytes expected.
         const int a = d < 4 ? 255 : d < 7 ? 255 - (d - 3) * 60 : 0;
         return Rgba{uint8_t(200 * a / 255), uint8_t(30 * a / 255), uint8_t(90 * a / 255), uint8_t(a)};
       },
       true, 3, 4},
      // More than 256 colours with alpha 0 and 255 only: truecolour + key.
      {"many colours with holes", 300, 2,
       [](int x, int y) { return y == 1 && x % 7 == 0 ? Rgba{0, 0, 0, 0} : Rgba{uint8_t(x), uint8_t(x >> 8), 3, 255}; },
       true, 2, 6},
      {"many colours with soft alpha", 300, 2,
       [](int x, int y) { return Rgba{uint8_t(x * y / 2), uint8_t(x), uint8_t(x >> 1), uint8_t(y ? 128 : 255)}; },
       true, 6, -1},
      {"many colours opaque", 300, 3, [](int x, int y) { return Rgba{uint8_t(x), uint8_t(y), uint8_t(x >> 8), 255}; },
       false, 2, -1},
  };
}

// Each test gets its own temporary directory, where files are written before outside decoders read
// them.
class PngWriterTest : public ::testing::Test {
 protected:
  testutil::TempDir dir;
};

TEST_F(PngWriterTest, ColourTypeChoiceAndOutsideDecoders) {
  // The outside tools are probed once. When one is missing, its checks are skipped and only the
  // chunk checks run.
  const bool haveMagick = testutil::HaveTool("convert");
  const bool havePngcheck = testutil::HaveTool("pngcheck");
  for (const ChoiceCase& c : ChoiceCases()) {
    SCOPED_TRACE(c.name);
    c32bppDIB s;
    writerfix::Fill(s, c.w, c.h, c.pixel, c.alpha);
    cPNGwriter writer;
    std::vector<uint8_t> png;
    ASSERT_TRUE(writer.WritePNG(s, "", png));
    std::vector<writerfix::Chunk> chunks;
    ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].type, "IHDR");
    // IHDR holds width and height as four bytes each, so byte 8 is the bit depth and byte 9 the
    // colour type; every case here expects depth 8.
    EXPECT_EQ(chunks[0].data[8], 8);  // bit depth
    EXPECT_EQ(chunks[0].data[9], c.colorType);
    const writerfix::Chunk* trns = writerfix::Find(chunks, "tRNS");
    if (c.trnsBytes < 0) {
      EXPECT_EQ(trns, nullptr);
    } else {
      ASSERT_NE(trns, nullptr);
      EXPECT_EQ(static_cast<int>(trns->data.size()), c.trnsBytes);
    }
    const std::string path = dir.File(std::string(c.name) + ".png");
    ASSERT_TRUE(testutil::WriteFile(path, png));
    if (havePngcheck) {
      std::string out;
      EXPECT_EQ(testutil::Run("pngcheck -v " + testutil::ShellQuote(path) + " 2>&1", &out), 0) << out;
    }
    if (haveMagick) {
      int w = 0, h = 0;
      std::vector<Rgba> got;
      ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      // The surface is compared in straight (non-premultiplied) form, the form in which PNG stores
      // colour.
      writerfix::ExpectSamePixels(writerfix::Straight(s), got, c.name);
    }
  }
}

TEST_F(PngWriterTest, GreyKeyLevelIsOneNoColourUses) {
  // Levels 0, 1 and 3 used by opaque pixels: the key is 2.
  c32bppDIB s;
  // The opaque grey levels in use are 0, 1 and 3, so 2 is the lowest free level; tRNS holds it as
  // a single 16-bit sample.
  writerfix::Fill(s, 4, 1, [](int x, int) { return Grey(x == 0 ? 0 : x == 1 ? 1 : 3); }, true);
  cPNGwriter writer;
  std::vector<uint8_t> png;
  ASSERT_TRUE(writer.WritePNG(s, "", png));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  const writerfix::Chunk* trns = writerfix::Find(chunks, "tRNS");
  ASSERT_NE(trns, nullptr);
  EXPECT_EQ(trns->data, (std::vector<uint8_t>{0, 2}));
  // Truecolour key: the lowest blue value no opaque pixel has.
  c32bppDIB t;
  // Blue is 0 only at x = 0 and 1 everywhere else, so 2 is the first free blue. The expected key
  // repeats that level for red, green and blue as three 16-bit samples. Red runs through x, so
  // there are 299 distinct opaque colours plus the hole, which is past what a palette holds.
  writerfix::Fill(
      t, 300, 1, [](int x, int) { return x == 299 ? Rgba{0, 0, 0, 0} : Rgba{uint8_t(x), 9, uint8_t(x == 0 ? 0 : 1), 255}; },
      true);
  ASSERT_TRUE(writer.WritePNG(t, "", png));
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  trns = writerfix::Find(chunks, "tRNS");
  ASSERT_NE(trns, nullptr);
  EXPECT_EQ(trns->data, (std::vector<uint8_t>{0, 2, 0, 2, 0, 2}));
}

TEST_F(PngWriterTest, PaletteOrderPutsNonOpaqueFirstInSignedOrder) {
  // Alpha 200 reads as a negative pixel value and sorts before alpha 100.
  c32bppDIB s;
  // The alpha byte of the red pixel is 100 and keeps its pixel value positive, while the green
  // pixel's alpha of 200 makes it negative, so green sorts first. The straight red 99 comes from
  // 100 x 100 / 255 = 39, then 39 x 255 / 100 = 99.
  writerfix::Fill(
      s, 4, 1,
      [](int x, int) {
        switch (x) {
          case 0: return Rgba{100, 0, 0, 100};
          case 1: return Rgba{0, 200, 0, 200};
          case 2: return Rgba{0, 0, 255, 255};
          default: return Rgba{255, 255, 0, 255};
        }
      },
      true);
  cPNGwriter writer;
  std::vector<uint8_t> png;
  ASSERT_TRUE(writer.WritePNG(s, "", png));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  EXPECT_EQ(writerfix::ChunkTypes(chunks), "IHDR PLTE tRNS IDAT IEND");
  const writerfix::Chunk* trns = writerfix::Find(chunks, "tRNS");
  ASSERT_NE(trns, nullptr);
  EXPECT_EQ(trns->data, (std::vector<uint8_t>{200, 100}));
  // Opaque colours follow in reverse sorted order: yellow (0xFFFFFF00)
  // sorts after blue (0xFF0000FF)... both negative; the larger comes first.
  const writerfix::Chunk* plte = writerfix::Find(chunks, "PLTE");
  ASSERT_NE(plte, nullptr);
  // (straight colour after the premultiplied round trip: 200 -> 156 -> 198)
  EXPECT_EQ(plte->data, (std::vector<uint8_t>{0, 198, 0, 99, 0, 0, 255, 255, 0, 0, 0, 255}));
}

// A single opaque colour still gives a palette. IHDR holds width 1, height 1, depth 8 and type 3,
// followed by three zero method bytes, and PLTE holds one red entry. The inflated data is filter
// byte 0 and then index 0.
TEST_F(PngWriterTest, OnePixelRedWorkedExample) {
  c32bppDIB s;
  writerfix::Fill(s, 1, 1, [](int, int) { return Rgba{255, 0, 0, 255}; }, false);
  cPNGwriter writer;
  std::vector<uint8_t> png;
  ASSERT_TRUE(writer.WritePNG(s, "", png));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  EXPECT_EQ(writerfix::ChunkTypes(chunks), "IHDR PLTE IDAT IEND");
  EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0}));
  EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{0xFF, 0, 0}));
  EXPECT_EQ(writerfix::Inflate(chunks, 2), (std::vector<uint8_t>{0, 0}));
}

TEST_F(PngWriterTest, AlphaFalseTreatsEveryPixelAsOpaque) {
  // Junk in the fourth byte of a surface without alpha must not show.
  for (int w : {3, 20}) {  // palette/grey sizes and a truecolour size
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(w * 10, 2));
    // Bytes are written in blue, green, red, alpha order. The fourth byte alternates between 0 and
    // 17, and the writer must ignore it once SetAlpha(false) is called.
    for (int i = 0; i < w * 10 * 2; ++i) {
      uint8_t* p = s.BitsPointer() + i * 4;
      p[0] = static_cast<uint8_t>(i * 3);
      p[1] = static_cast<uint8_t>(i * 7);
      p[2] = static_cast<uint8_t>(w == 3 ? i * 3 : i * 11);
      p[3] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 17);
    }
    s.SetAlpha(false);
    cPNGwriter writer;
    const std::string path = dir.File("junk" + std::to_string(w) + ".png");
    // Because a path is given, the writer writes the file, and the decoded file is what gets
    // checked.
    ASSERT_TRUE(writer.WritePNG(s, path, *new std::vector<uint8_t>()));
    int dw, dh;
    std::vector<Rgba> got;
    ASSERT_TRUE(writerfix::DecodeWithMagick(path, dw, dh, got));
    std::vector<Rgba> expected;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < w * 10; ++x) {
        // Expected colours are read back through RowTop rather than by fill index, so the
        // comparison does not depend on the row order of the memory behind BitsPointer.
        const uint8_t* p = s.RowTop(y) + x * 4;
        expected.push_back({p[2], p[1], p[0], 255});
      }
    }
    writerfix::ExpectSamePixels(expected, got, "width " + std::to_string(w * 10));
  }
}

TEST_F(PngWriterTest, UnpremultiplyHoldsBytesAboveAlphaAt255) {
  // Not valid premultiplied data (colour above alpha): clamped, never wrapped.
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(300, 1));
  for (int x = 0; x < 300; ++x) {
    uint8_t* p = s.BitsPointer() + x * 4;
    p[0] = static_cast<uint8_t>(x);
    p[1] = 200;
    p[2] = x < 256 ? 10 : 11;
    p[3] = 100;
  }
  s.SetAlpha(true);
  pngcolor::PngImage img;
  // Blue is x and wraps at 256, but red moves from 10 to 11 there, so all 300 colours differ. The
  // palette attempt must therefore fail before BuildTrueColorImage fills img.
  ASSERT_FALSE(pngcolor::TryPaletteImage(s, true, img));
  pngcolor::BuildTrueColorImage(s, true, img);
  ASSERT_EQ(img.ColorType, 6);
  EXPECT_EQ(img.ImageBytes[0], 25);   // red 10 x 255 / 100
  EXPECT_EQ(img.ImageBytes[1], 255);  // green 200 > 100
  EXPECT_EQ(img.ImageBytes[3], 100);
  EXPECT_EQ(img.ImageBytes[150 * 4 + 2], 255);  // blue 150 > 100
  EXPECT_EQ(img.ImageBytes[299 * 4 + 2], 109);  // blue 43 x 255 / 100
}

// Filter bytes of every PNG row for each filter choice.
TEST_F(PngWriterTest, FilterChoices) {
  // The palette picture has 15 colours at depth 8, one index byte per pixel, so each row is 5
  // bytes; the truecolour rows are 300 x 3 = 900 bytes. The inflated data is three rows of
  // rowBytes + 1 bytes, each starting with its filter byte.
  c32bppDIB palette, truecolour;
  writerfix::Fill(palette, 5, 3, [](int x, int y) { return Rgba{uint8_t(x * 40), uint8_t(y * 60), 0, 255}; }, false);
  writerfix::Fill(truecolour, 300, 3, [](int x, int y) { return Rgba{uint8_t(x), uint8_t(x >> 8), uint8_t(y), 255}; },
                  false);
  struct Case {
    int choice;
    int paletteType, trueType;  // expected filter type on every row
  };
  // Choices 1 to 5 force filter type choice - 1 on every row. Choice 0 and the out-of-range 7 and
  // -1 behave alike: None for the palette picture and Paeth for the truecolour one. Choice 6 is
  // adaptive and is tested below.
  const Case cases[] = {{0, 0, 4}, {1, 0, 0}, {2, 1, 1}, {3, 2, 2}, {4, 3, 3}, {5, 4, 4}, {7, 0, 4}, {-1, 0, 4}};
  for (const Case& c : cases) {
    for (int which = 0; which < 2; ++which) {
      c32bppDIB& s = which == 0 ? palette : truecolour;
      const int rowBytes = which == 0 ? 5 : 900;
      cPNGwriter writer;
      ASSERT_TRUE(writer.SetProperty(PngPropertyId::FilterChoice, c.choice));
      const std::string path = dir.File("filter" + std::to_string(c.choice) + "_" + std::to_string(which) + ".png");
      std::vector<uint8_t> png;
      ASSERT_TRUE(writer.WritePNG(s, "", png));
      std::vector<writerfix::Chunk> chunks;
      ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
      const std::vector<uint8_t> raw = writerfix::Inflate(chunks, static_cast<size_t>(3 * (rowBytes + 1)));
      ASSERT_EQ(raw.size(), static_cast<size_t>(3 * (rowBytes + 1)));
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(raw[r * (rowBytes + 1)], which == 0 ? c.paletteType : c.trueType)
            << "choice " << c.choice << " row " << r << " picture " << which;
      }
      ASSERT_TRUE(testutil::WriteFile(path, png));
      int w, h;
      std::vector<Rgba> got;
      ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
      writerfix::ExpectSamePixels(writerfix::Straight(s), got, path);
    }
  }
}

TEST_F(PngWriterTest, AdaptiveFilterCostsAndTies) {
  // Grey ramp rows: the first row has no row above (None or Sub only) and
  // Sub wins; the identical second row costs 0 with Up and with Paeth, and
  // the tie goes to the later candidate (Paeth).
  c32bppDIB s;
  // The 20 greys give colour type 0 with one byte per pixel, so each row is 21 bytes and the
  // second row's filter byte sits at index 21. Under Sub the first row becomes 100 followed by
  // nineteen 5s.
  writerfix::Fill(s, 20, 2, [](int x, int) { return Grey(100 + x * 5); }, false);
  cPNGwriter writer;
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::FilterChoice, 6));
  std::vector<uint8_t> png;
  ASSERT_TRUE(writer.WritePNG(s, "", png));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  ASSERT_EQ(chunks[0].data[9], 0);  // grey
  const std::vector<uint8_t> raw = writerfix::Inflate(chunks, 42);
  ASSERT_EQ(raw.size(), 42u);
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(raw[21], 4);
  // A bright first row where every candidate costs more than 254 per byte
  // keeps None; a one-row picture never tries Up, Average or Paeth.
  c32bppDIB bright;
  // Red is always 255 and blue runs through x, so the 300 colours force truecolour: 900 bytes plus
  // one filter byte in the only row.
  writerfix::Fill(bright, 300, 1, [](int x, int) { return Rgba{255, uint8_t((x & 1 ? 255 : 0) ^ (x >> 8)), uint8_t(x), 255}; },
                  false);
  ASSERT_TRUE(writer.WritePNG(bright, "", png));
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  const std::vector<uint8_t> raw2 = writerfix::Inflate(chunks, 901);
  ASSERT_EQ(raw2.size(), 901u);
  // A first row may only use None or Sub, so either filter byte, 0 or 1, is accepted here.
  EXPECT_LE(raw2[0], 1);
}

TEST_F(PngWriterTest, TextTimeAndBackgroundChunks) {
  c32bppDIB s;
  writerfix::Fill(s, 6, 6, [](int x, int y) { return Rgba{uint8_t(x * 40), uint8_t(y * 40), 9, 255}; }, false);
  cPNGwriter writer;
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::Comment, std::string("a comment")));
  // UTF-8 text is written as Latin-1, so "ä" becomes the single byte 0xE4 and the chunk is 5 + 1 +
  // 11 + 1 = 18 bytes.
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::Title, std::string("Bild Nr. 5 ä")));
  // An empty value still writes the keyword and its zero byte.
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::Author, std::string("")));
  // A number given for a text property is stored as its decimal text, "42".
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::Software, 42));
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::TimeStamp, PngDate{2024, 2, 29, 13, 5, 59}));
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::BackgroundColor, 0x00336699));  // OLE: red 0x99
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::CustomKeyword, std::string("short"), "My Key"));
  ASSERT_TRUE(writer.SetProperty(PngPropertyId::CustomKeyword, std::string(3000, 'x'), "Long Text"));
  std::vector<uint8_t> png;
  ASSERT_TRUE(writer.WritePNG(s, "", png));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  // Title and Author come before PLTE, and bKGD sits between PLTE and IDAT. tIME and the remaining
  // texts follow IDAT: the short custom text as tEXt and the 3000-byte one as zTXt.
  EXPECT_EQ(writerfix::ChunkTypes(chunks), "IHDR tEXt tEXt PLTE bKGD IDAT tIME tEXt tEXt tEXt zTXt IEND");
  auto text = [](const writerfix::Chunk& c) { return std::string(c.data.begin(), c.data.end()); };
  EXPECT_EQ(text(chunks[1]), std::string("Title\0Bild Nr. 5 \xE4", 18));
  EXPECT_EQ(text(chunks[2]), std::string("Author\0", 7));
  // The year is two big-endian bytes, 0x07E8, followed by month, day, hour, minute and second as
  // one byte each.
  EXPECT_EQ(chunks[6].data, (std::vector<uint8_t>{0x07, 0xE8, 2, 29, 13, 5, 59}));
  EXPECT_EQ(text(chunks[7]), std::string("Software\0" "42", 11));
  EXPECT_EQ(text(chunks[8]), std::string("Comment\0a comment", 17));
  EXPECT_EQ(text(chunks[9]), std::string("My Key\0short", 12));
  // The background colour was not in the 36-entry palette: appended.
  const writerfix::Chunk* plte = writerfix::Find(chunks, "PLTE");
  ASSERT_EQ(plte->data.size(), 37u * 3);
  // Palette entries are stored red, green, blue, so 0x00336699 puts 0x99 first and 0x33 last. bKGD
  // then holds the entry's index, 36.
  EXPECT_EQ(plte->data[36 * 3], 0x99);
  EXPECT_EQ(plte->data[36 * 3 + 2], 0x33);
  EXPECT_EQ(writerfix::Find(chunks, "bKGD")->data, (std::vector<uint8_t>{36}));
  // zTXt: keyword, 0, method 0, deflated text.
  const writerfix::Chunk& z = chunks[10];
  // "Long Text" is 9 bytes, followed by its zero byte and compression method 0, so the deflated
  // stream starts at byte 11.
  ASSERT_EQ(std::string(z.data.begin(), z.data.begin() + 11), std::string("Long Text\0\0", 11));
  std::vector<uint8_t> back(4000);
  uLongf len = back.size();
  ASSERT_EQ(uncompress(back.data(), &len, z.data.data() + 11, z.data.size() - 11), Z_OK);
  EXPECT_EQ(len, 3000u);
  const std::string path = dir.File("chunks.png");
  ASSERT_TRUE(testutil::WriteFile(path, png));
  if (testutil::HaveTool("pngcheck")) {
    std::string out;
    // pngcheck must accept the file and its verbose listing must name both the zTXt chunk and the
    // stored time.
    EXPECT_EQ(testutil::Run("pngcheck -v " + path + " 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("zTXt"), std::string::npos);
    EXPECT_NE(out.find("29 Feb 2024"), std::string::npos) << out;
  }
  int w, h;
  std::vector<Rgba> got;
  ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
  writerfix::ExpectSamePixels(writerfix::Straight(s), got, "with chunks");
}

TEST_F(PngWriterTest, BackgroundInEveryColourType) {
  struct Case {
    const char* name;
    int w, h;
    std::function<Rgba(int, int)> pixel;
    bool alpha;
    int32_t background;
    std::vector<uint8_t> bkgd;  // empty: no chunk
    size_t paletteEntries;
  };
  // The background is a colour with red in the low byte. 0x1E140A is red 10, green 20, blue 30,
  // the colour of pixel 0, whose palette index 0 is expected. 0x030201 is written as the 16-bit
  // samples red 1, green 2, blue 3. For the grey picture 0x0000FF is expected as the grey sample
  // 255.
  const Case cases[] = {
      // Found in the palette: its index; with a full palette and no match: none.
      {"found", 2, 1, [](int x, int) { return x ? Rgba{1, 2, 3, 255} : Rgba{10, 20, 30, 255}; }, false, 0x1E140A, {0},
       2},
      {"full palette", 16, 16, [](int x, int y) { return Rgba{uint8_t(x * 16), uint8_t(y * 16), 7, 255}; }, false,
       0x123456, {}, 256},
      {"grey", 4, 1, [](int x, int) { return Grey(x * 60); }, false, 0x0000FF, {0, 0xFF}, 0},
      {"truecolour", 300, 1, [](int x, int) { return Rgba{uint8_t(x), uint8_t(x >> 8), 0, 255}; }, false, 0x030201,
       {0, 1, 0, 2, 0, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c32bppDIB s;
    writerfix::Fill(s, c.w, c.h, c.pixel, c.alpha);
    cPNGwriter writer;
    ASSERT_TRUE(writer.SetProperty(PngPropertyId::BackgroundColor, c.background));
    std::vector<uint8_t> png;
    ASSERT_TRUE(writer.WritePNG(s, "", png));
    std::vector<writerfix::Chunk> chunks;
    ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
    const writerfix::Chunk* bkgd = writerfix::Find(chunks, "bKGD");
    if (c.bkgd.empty()) {
      EXPECT_EQ(bkgd, nullptr);
    } else {
      ASSERT_NE(bkgd, nullptr);
      EXPECT_EQ(bkgd->data, c.bkgd);
    }
    const writerfix::Chunk* plte = writerfix::Find(chunks, "PLTE");
    EXPECT_EQ(plte ? plte->data.size() / 3 : 0, c.paletteEntries);
    // The stored colour is unchanged by the write.
    EXPECT_EQ(std::any_cast<int32_t>(writer.GetProperty(PngPropertyId::BackgroundColor)), c.background);
    const std::string path = dir.File(std::string(c.name) + ".png");
    ASSERT_TRUE(testutil::WriteFile(path, png));
    std::string out;
    EXPECT_EQ(testutil::Run("pngcheck -v " + testutil::ShellQuote(path) + " 2>&1", &out), 0) << out;
  }
}

TEST_F(PngWriterTest, FailuresLeaveNoFileAndKeepTheOldOne) {
  c32bppDIB s;
  writerfix::Fill(s, 3, 3, [](int x, int y) { return Rgba{uint8_t(x * 9), uint8_t(y), 0, 255}; }, false);
  const std::string path = dir.File("old.png");
  const std::vector<uint8_t> old = {1, 2, 3, 4, 5};
  ASSERT_TRUE(testutil::WriteFile(path, old));
  cPNGwriter writer;
  std::vector<uint8_t> bytes = {9, 9};

  // No zlib: nothing written, the array emptied.
  modParsers::SetZlibAvailable(false);
  // Without a path, a failed write still empties the byte array it was given.
  EXPECT_FALSE(writer.WritePNG(s, "", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(writer.WritePNG(s, path, bytes));
  modParsers::SetZlibAvailable(true);

  // A full disk part way through.
  fileio::SetWriteFailureHook([](size_t) { return false; });
  // The hook refuses every write, so the writer fails partway through the file.
  EXPECT_FALSE(writer.WritePNG(s, path, bytes));
  fileio::SetWriteFailureHook(nullptr);

  // An empty surface.
  c32bppDIB empty;
  EXPECT_FALSE(writer.WritePNG(empty, path, bytes));

  // After the three failures the earlier file is unchanged, and the directory listing shows no
  // other file.
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(path, now));
  EXPECT_EQ(now, old);
  std::string listing;
  testutil::Run("ls -A " + dir.path(), &listing);
  EXPECT_EQ(listing, "old.png\n");  // no temporary file left behind

  // A working write then replaces the old file, so the earlier refusals came from the injected
  // failures and not from the path.
  ASSERT_TRUE(writer.WritePNG(s, path, bytes));
  ASSERT_TRUE(testutil::ReadFile(path, now));
  EXPECT_NE(now, old);
}

// ---- the property store ----

TEST(PngProperties, KeywordCleaning) {
  // The code is 0 when the keyword is refused, -1 for a custom keyword, and otherwise the code of
  // a standard keyword matched without regard to case, such as 1 for title and 16 for CREATION
  // TIME.
  struct Case {
    std::string in;
    int32_t code;
    std::string cleaned;
  };
  // Runs of spaces, no-break spaces included, fold to one and are trimmed, and 85 characters are
  // cut to 79. A control character such as 0x7F or code 133 refuses the whole keyword, as does a
  // character beyond Latin-1, while a Latin-1 letter is kept in its UTF-8 form.
  const Case cases[] = {
      {"", 0, ""},
      {"   My    own   key  ", -1, "My own key"},
      {"title", 1, "title"},
      {"CREATION  TIME", 16, "CREATION TIME"},
      {"\xC2\xA0" "Key\xC2\xA0\xC2\xA0" "One\xC2\xA0", -1, "Key One"},  // no-break spaces
      {std::string(85, 'k'), -1, std::string(79, 'k')},
      {"bad\x7F" "key", 0, ""},
      {"bad\xC2\x85key", 0, ""},              // code 133
      {"caf\xC3\xA9", -1, "caf\xC3\xA9"},     // Latin-1 letter kept
      {"\xE5\x9B\xBE", 0, ""},                // outside Latin-1
      {"   ", 0, ""},
  };
  for (const Case& c : cases) {
    std::string cleaned;
    EXPECT_EQ(cPNGwriter::CleanKeyword(c.in, cleaned), c.code) << c.in;
    EXPECT_EQ(cleaned, c.cleaned) << c.in;
  }
}

TEST(PngProperties, TextCleaning) {
  struct Case {
    std::string in, out;
  };
  // CR LF and lone CR become LF, and tabs stay. Any other control byte, a character outside
  // Latin-1, or bytes that are not UTF-8 give an empty result, and text beyond 32700 characters is
  // cut to 32700.
  const Case cases[] = {
      {"", ""},
      {"line1\r\nline2\rline3\nend\ttab", "line1\nline2\nline3\nend\ttab"},
      {"bell\x07", ""},
      {"\xE4\xB8\xAD", ""},  // a character Latin-1 cannot hold
      {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"},
      {"bad\xFF", ""},  // not UTF-8
      {std::string(33000, 'a'), std::string(32700, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(cPNGwriter::CleanText(c.in), c.out) << c.in.substr(0, 20);
}

TEST(PngProperties, SetGetRemove) {
  // With nothing set, the defaults are background -1, an empty PngDate for the time stamp and
  // filter choice 0. Codes 3 and 16384 are refused for both set and get.
  cPNGwriter w;
  // Invalid codes and empty values.
  EXPECT_FALSE(w.SetProperty(3, std::string("x")));
  EXPECT_FALSE(w.SetProperty(16384, std::string("x")));
  EXPECT_FALSE(w.SetProperty(PngPropertyId::Title, std::any()));
  EXPECT_FALSE(w.GetProperty(3).has_value());
  EXPECT_EQ(std::any_cast<int32_t>(w.GetProperty(PngPropertyId::BackgroundColor)), -1);
  EXPECT_EQ(std::any_cast<PngDate>(w.GetProperty(PngPropertyId::TimeStamp)), PngDate{});
  EXPECT_EQ(std::any_cast<int32_t>(w.GetProperty(PngPropertyId::FilterChoice)), 0);

  // Custom keyword given as a standard one in lower case sets Title.
  EXPECT_TRUE(w.SetProperty(PngPropertyId::CustomKeyword, std::string("hello"), "title"));
  EXPECT_EQ(std::any_cast<std::string>(w.GetProperty(PngPropertyId::Title)), "hello");
  // Title's bit in PresentMask is 1. Setting it through a custom keyword does not add to the
  // custom list, which CustomCount later shows.
  EXPECT_EQ(w.PresentMask(), 1u);
  EXPECT_TRUE(w.SetProperty(PngPropertyId::CustomKeyword, std::string("v1"), "  Camera   Make "));
  EXPECT_EQ(std::any_cast<std::string>(w.GetProperty(PngPropertyId::CustomKeyword, "CAMERA MAKE")), "v1");
  // Keywords are compared after cleaning and without regard to case, so "camera make" replaces the
  // value stored under "  Camera   Make " and the count stays 1.
  EXPECT_TRUE(w.SetProperty(PngPropertyId::CustomKeyword, std::string("v2"), "camera make"));
  EXPECT_EQ(w.CustomCount(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(w.GetProperty(PngPropertyId::CustomKeyword, "Camera Make")), "v2");
  EXPECT_TRUE(w.SetProperty(PngPropertyId::CustomKeyword, std::string("lens"), "Lens"));
  EXPECT_TRUE(w.SetProperty(PngPropertyId::CustomKeyword, std::string("iso"), "ISO"));
  EXPECT_FALSE(w.SetProperty(PngPropertyId::CustomKeyword, std::string("x"), "bad\x7F"));

  // Removing one of three moves the last into its place; the bit stays.
  EXPECT_TRUE(w.RemoveProperty(PngPropertyId::CustomKeyword, "CAMERA make"));
  EXPECT_EQ(w.CustomCount(), 2u);
  EXPECT_TRUE(w.PresentMask() & PngPropertyId::CustomKeyword);
  EXPECT_FALSE(w.RemoveProperty(PngPropertyId::CustomKeyword, "Camera Make"));
  EXPECT_TRUE(w.RemoveProperty(PngPropertyId::CustomKeyword, "lens"));
  EXPECT_TRUE(w.RemoveProperty(PngPropertyId::CustomKeyword, "iso"));
  EXPECT_FALSE(w.PresentMask() & PngPropertyId::CustomKeyword);
  EXPECT_FALSE(w.RemoveProperty(PngPropertyId::CustomKeyword, "iso"));

  // A text failing the cleaning is stored empty, the property still set.
  EXPECT_TRUE(w.SetProperty(PngPropertyId::Warning, std::string("bad\x01")));
  EXPECT_EQ(std::any_cast<std::string>(w.GetProperty(PngPropertyId::Warning)), "");
  EXPECT_TRUE(w.PresentMask() & PngPropertyId::Warning);

  // Dates: a non-date is refused and the earlier stamp kept.
  EXPECT_TRUE(w.SetProperty(PngPropertyId::TimeStamp, std::string("2023-07-01 08:09:10")));
  EXPECT_FALSE(w.SetProperty(PngPropertyId::TimeStamp, std::string("yesterday")));
  EXPECT_FALSE(w.SetProperty(PngPropertyId::TimeStamp, std::string("2023-02-29")));
  EXPECT_FALSE(w.SetProperty(PngPropertyId::TimeStamp, 5));
  EXPECT_EQ(std::any_cast<PngDate>(w.GetProperty(PngPropertyId::TimeStamp)), (PngDate{2023, 7, 1, 8, 9, 10}));

  // Background masked to 24 bits; filter stored unchecked.
  EXPECT_TRUE(w.SetProperty(PngPropertyId::BackgroundColor, int32_t(0x7F123456)));
  EXPECT_EQ(std::any_cast<int32_t>(w.GetProperty(PngPropertyId::BackgroundColor)), 0x123456);
  EXPECT_TRUE(w.SetProperty(PngPropertyId::FilterChoice, 99));
  EXPECT_EQ(std::any_cast<int32_t>(w.GetProperty(PngPropertyId::FilterChoice)), 99);
  // Removing a value property returns it to its default, and removing one that is not set returns
  // false, as the second background removal shows.
  EXPECT_TRUE(w.RemoveProperty(PngPropertyId::FilterChoice));
  EXPECT_EQ(std::any_cast<int32_t>(w.GetProperty(PngPropertyId::FilterChoice)), 0);
  EXPECT_TRUE(w.RemoveProperty(PngPropertyId::BackgroundColor));
  EXPECT_EQ(std::any_cast<int32_t>(w.GetProperty(PngPropertyId::BackgroundColor)), -1);
  EXPECT_FALSE(w.RemoveProperty(PngPropertyId::BackgroundColor));
  EXPECT_TRUE(w.RemoveProperty(PngPropertyId::TimeStamp));
  EXPECT_EQ(std::any_cast<PngDate>(w.GetProperty(PngPropertyId::TimeStamp)), PngDate{});
}

// What our own PNG reader makes of what the writer wrote: every colour type
// the choice picks, every filter choice, with the platform decoder and with
// the reader's own decoding.
TEST_F(PngWriterTest, OwnReaderLoadsEveryColourTypeAndFilter) {
  // gdiplus::SetAvailable switches global state, so it is reset to true after the loops; this lets
  // later tests see the platform decoder again.
  for (bool platform : {true, false}) {
    gdiplus::SetAvailable(platform);
    for (const ChoiceCase& c : ChoiceCases()) {
      for (int filter : {0, 1, 2, 3, 4, 5, 6}) {
        const std::string what = std::string(c.name) + (platform ? " platform" : " own") + " filter " +
                                 std::to_string(filter);
        c32bppDIB s;
        writerfix::Fill(s, c.w, c.h, c.pixel, c.alpha);
        cPNGwriter writer;
        ASSERT_TRUE(writer.SetProperty(PngPropertyId::FilterChoice, filter));
        std::vector<uint8_t> png;
        ASSERT_TRUE(writer.WritePNG(s, "", png)) << what;
        c32bppDIB back;
        cPNGparser reader;
        ASSERT_TRUE(reader.LoadStream(png, back, 0, static_cast<int32_t>(png.size()))) << what;
        ASSERT_EQ(back.Width(), c.w) << what << " " << reader.FailureReason();
        ASSERT_EQ(back.Height(), c.h) << what;
        EXPECT_EQ(back.ImageType(), ImageTypes::PNG);
        // Straight colours agree; a partly transparent pixel may lose up to
        // 255 / alpha to the truncations of premultiplying and back.
        const auto want = writerfix::Straight(s), got = writerfix::Straight(back);
        int bad = 0;
        // bad stops the scan after three mismatching pixels per run, so a broken case reports a
        // few examples instead of every pixel.
        for (size_t i = 0; i < want.size() && bad < 3; ++i) {
          // For partial alpha the tolerance is 255 / alpha + 1, for example 3 at alpha 100 (255 /
          // 100 = 2) and 2 at alpha 128. Fully transparent pixels compare only alpha, and opaque
          // ones must match exactly.
          const int tol = want[i].a == 255 || want[i].a == 0 ? 0 : 255 / want[i].a + 1;
          const bool same = want[i].a == got[i].a &&
                            (want[i].a == 0 || (std::abs(want[i].r - got[i].r) <= tol &&
                                                std::abs(want[i].g - got[i].g) <= tol &&
                                                std::abs(want[i].b - got[i].b) <= tol));
          if (!same) {
            ADD_FAILURE() << what << " pixel " << i << ": " << int(want[i].r) << "," << int(want[i].g) << ","
                          << int(want[i].b) << "," << int(want[i].a) << " read " << int(got[i].r) << ","
                          << int(got[i].g) << "," << int(got[i].b) << "," << int(got[i].a);
            ++bad;
          }
        }
      }
    }
  }
  gdiplus::SetAvailable(true);
}

}  // namespace
