#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "codecs/cTGAparser.h"
#include "image/c32bppDIB.h"
#include "reader_fixtures.h"
#include "support/testutil.h"

namespace {

using readertest::CompareSurface;
using readertest::Rgba;
using testutil::ShellQuote;

// ---- building TGA data by hand ---------------------------------------------

struct Tga {
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t type = 2;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapEntrySize = 0;
  uint16_t width = 0, height = 0;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  std::vector<uint8_t> id, map, pixels, tail;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> d(18, 0);
    // Room made first: without it GCC 12 at -O3 warns falsely on the inserts
    // below (-Warray-bounds, GCC bug 107852).
    d.reserve(18 + id.size() + map.size() + pixels.size() + tail.size());
    d[0] = idLength;
    d[1] = mapType;
    d[2] = type;
    d[3] = mapFirst & 255, d[4] = mapFirst >> 8;
    d[5] = mapLength & 255, d[6] = mapLength >> 8;
    d[7] = mapEntrySize;
    d[12] = width & 255, d[13] = width >> 8;
    d[14] = height & 255, d[15] = height >> 8;
    d[16] = depth;
    d[17] = descriptor;
    d.insert(d.end(), id.begin(), id.end());
    d.insert(d.end(), map.begin(), map.end());
    d.insert(d.end(), pixels.begin(), pixels.end());
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
  }
};


// A TGA 2.0 footer, optionally preceded by an extension area with the given
// attributes type, placed after `bodySize` bytes of file.
std::vector<uint8_t> Footer(size_t bodySize, int attributesType = -1) {
  std::vector<uint8_t> t;
  uint32_t extOffset = 0;
  if (attributesType >= 0) {
    extOffset = static_cast<uint32_t>(bodySize);
    std::vector<uint8_t> ext(495, 0);
    ext[0] = 495 & 255, ext[1] = 495 >> 8;
    ext[494] = static_cast<uint8_t>(attributesType);
    t.insert(t.end(), ext.begin(), ext.end());
  }
  testutil::PutLe32(t, extOffset);
  testutil::PutLe32(t, 0);
  const char text[] = "TRUEVISION-XFILE.";
  t.insert(t.end(), text, text + 17);
  t.push_back(0);
  return t;
}

bool Load(const std::vector<uint8_t>& bytes, c32bppDIB& s) {
  cTGAparser reader;
  return reader.LoadStream(bytes, s, 0, static_cast<int64_t>(bytes.size()));
}

// BGRA of a surface pixel, y from the top.
std::vector<int> Px(const c32bppDIB& s, int x, int y) {
  const uint8_t* p = s.RowTop(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// ---- pictures written by the outside tools -----------------------------------

// ImageMagick's reading as a TGA, with the file's declared orientation
// applied. A TGA has no signature, and ImageMagick, left to guess, takes a
// file whose start could begin another format for that format (an ID of 40
// bytes starts the file 28 00, as a DIB's info header does): the format is
// named.
bool MagickReference(const std::string& file, Rgba& out, std::string* why = nullptr) {
  return readertest::PnmFromCommand("convert " + ShellQuote("tga:" + file) + " -auto-orient -depth 8 pam:-", out,
                                    why);
}

// 16-bit files keep 5 bits a channel; the reader widens them as 8i + (i mod 8)
// while the tools scale by 255/31, so the reference is re-expanded.
Rgba ReexpandFiveBits(Rgba p) {
  for (size_t i = 0; i < p.px.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const int v = static_cast<int>(std::lround(p.px[i + c] * 31.0 / 255.0));
      p.px[i + c] = static_cast<uint8_t>(8 * v + v % 8);
    }
  }
  return p;
}

struct ToolCase {
  const char* name;
  const char* command;  // %s = source PAM in the working folder, output to stdout
  bool alphaSource;
  bool fiveBit;
  int expectType;  // TGA image type byte written by the tool
  int expectDepth;
  int expectIdLength = -1;  // the ID's length, when the case sets it
};

// The layouts ImageMagick and netpbm write.
std::vector<ToolCase> ToolCases() {
  return {
      {"magick-rgba", "convert %s tga:-", true, false, 2, 32},
      {"magick-rgba-rle", "convert %s -compress RLE tga:-", true, false, 10, 32},
      {"magick-rgb", "convert %s -alpha off tga:-", false, false, 2, 24},
      {"magick-rgb-rle", "convert %s -alpha off -compress RLE tga:-", false, false, 10, 24},
      {"magick-grey", "convert %s -alpha off -type Grayscale tga:-", false, false, 3, 8},
      {"magick-grey-rle", "convert %s -alpha off -type Grayscale -compress RLE tga:-", false, false, 11, 8},
      {"magick-palette", "convert %s -alpha off -type Palette tga:-", false, false, 1, 8},
      {"magick-palette-rle", "convert %s -alpha off -type Palette -compress RLE tga:-", false, false, 9, 8},
      {"magick-16bit", "convert %s -alpha off -depth 5 tga:-", false, true, 2, 16},
      {"magick-16bit-alpha", "convert %s -depth 5 tga:-", true, true, 2, 16},
      {"netpbm-rgb", "pamtotga -rgb -norle %s", false, false, 2, 24},
      {"netpbm-rgb-rle", "pamtotga -rgb %s", false, false, 10, 24},
      {"netpbm-rgba", "pamtotga -rgb -norle %s", true, false, 2, 32},
      {"netpbm-rgba-rle", "pamtotga -rgb %s", true, false, 10, 32},
      {"netpbm-cmap", "pamtotga -cmap -norle %s", false, false, 1, 8},
      {"netpbm-cmap-rle", "pamtotga -cmap %s", false, false, 9, 8},
      {"netpbm-mono", "pamtotga -mono -norle %s", false, false, 3, 8},
      {"netpbm-mono-rle", "pamtotga -mono %s", false, false, 11, 8},
      // An ID of 40 bytes: the file starts 28 00, as a DIB's info header
      // does, and is still a TGA.
      {"netpbm-id-40", "pamtotga -rgb -norle -name=deverovu-tga-file-with-an-id-of-40-bytes %s", false, false, 2, 24,
       40},
  };
}

// Writes the `n`th file of a case with its tool from the picture of its
// kind in `dir` (alpha.pam, palette.pam or opaque.pam); "" and a failure
// when the tool fails. The tool runs in `dir` on the picture's own name, as
// a user runs it in a folder of pictures: pamtotga writes the source's path
// up to its first dot as the file's ID, which would otherwise hold the
// temporary folder's name and change the file's start with its length.
std::string WriteWithTool(const testutil::TempDir& dir, const ToolCase& c, int n) {
  const bool palette = std::strstr(c.command, "Palette") || std::strstr(c.command, "-cmap");
  const std::string src = c.alphaSource ? "alpha.pam" : palette ? "palette.pam" : "opaque.pam";
  const std::string file = dir.File(std::to_string(n) + ".tga");
  char cmd[512];
  std::snprintf(cmd, sizeof cmd, c.command, ShellQuote(src).c_str());
  const std::string failure = readertest::CommandInto("cd " + ShellQuote(dir.path()) + " && " + cmd, file);
  if (!failure.empty()) {
    ADD_FAILURE() << failure;
    return "";
  }
  return file;
}

TEST(TgaReader, PicturesWrittenByOutsideToolsMatchTheirReference) {
  if (!testutil::HaveTool("convert") || !testutil::HaveTool("pamtotga")) GTEST_SKIP() << "needs ImageMagick and netpbm";
  const std::vector<ToolCase> cases = ToolCases();
  testutil::TempDir dir;
  // Wide enough for run-length packets of more than 128 pixels; a long flat
  // row tests runs, the gradient raw packets.
  Rgba alphaPic = readertest::TestPicture(150, 7, true);
  Rgba opaquePic = readertest::TestPicture(150, 7, false);
  for (int x = 0; x < 150; ++x) opaquePic.set(x, 3, 10, 200, 30), alphaPic.set(x, 3, 10, 200, 30, 90);
  // Palette files hold at most 256 colours.
  Rgba palettePic = opaquePic;
  for (size_t i = 0; i < palettePic.px.size(); i += 4) palettePic.px[i] &= 0xE0, palettePic.px[i + 2] &= 0xC0;
  ASSERT_TRUE(readertest::WritePam(dir.File("alpha.pam"), alphaPic));
  ASSERT_TRUE(readertest::WritePam(dir.File("opaque.pam"), opaquePic));
  ASSERT_TRUE(readertest::WritePam(dir.File("palette.pam"), palettePic));
  int n = 0;
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteWithTool(dir, c, n++);
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    ASSERT_GT(bytes.size(), 18u);
    ASSERT_EQ(bytes[2], c.expectType) << "the tool wrote another image type";
    ASSERT_EQ(bytes[16], c.expectDepth);
    if (c.expectIdLength >= 0) {
      ASSERT_EQ(bytes[0], c.expectIdLength);
    }
    Rgba ref;
    std::string why;
    ASSERT_TRUE(MagickReference(file, ref, &why)) << why;
    if (c.fiveBit) ref = ReexpandFiveBits(ref);
    c32bppDIB s;
    ASSERT_TRUE(Load(bytes, s));
    EXPECT_EQ(s.ImageType(), ImageTypes::TGA);
    EXPECT_EQ(s.Alpha(), c.alphaSource);
    EXPECT_EQ(CompareSurface(s, ref), "");
  }
}

// A TGA has no signature: a file is taken for the TGA reader by a header
// the file could hold, read from its start before the rest. Files of every
// layout the outside tools write, of a picture of noise whose every file is
// larger than that start (64 KiB), load from their files as from their
// bytes, with the same pixels.
TEST(TgaReader, FilesOfEveryLayoutLoadFromTheirFilesAsFromTheirBytes) {
  if (!testutil::HaveTool("convert") || !testutil::HaveTool("pamtotga")) GTEST_SKIP() << "needs ImageMagick and netpbm";
  testutil::TempDir dir;
  std::mt19937 random(7);
  Rgba noise = readertest::TestPicture(300, 240, true);
  for (uint8_t& v : noise.px) v = static_cast<uint8_t>(random());
  Rgba opaque = noise, palette = noise;
  for (size_t i = 3; i < opaque.px.size(); i += 4) opaque.px[i] = 255;
  palette = opaque;
  for (size_t i = 0; i < palette.px.size(); i += 4) palette.px[i] &= 0xE0, palette.px[i + 1] &= 0xE0, palette.px[i + 2] &= 0xC0;
  ASSERT_TRUE(readertest::WritePam(dir.File("alpha.pam"), noise));
  ASSERT_TRUE(readertest::WritePam(dir.File("opaque.pam"), opaque));
  ASSERT_TRUE(readertest::WritePam(dir.File("palette.pam"), palette));
  int n = 0;
  for (const ToolCase& c : ToolCases()) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteWithTool(dir, c, n++);
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    ASSERT_GT(bytes.size(), size_t{64} << 10) << "a file no larger than the start read first";
    c32bppDIB fromBytes, fromFile;
    ASSERT_TRUE(Load(bytes, fromBytes));
    ASSERT_TRUE(fromFile.LoadPicture_File(file)) << fromFile.LoadFailure().Text();
    EXPECT_EQ(fromFile.ImageType(), ImageTypes::TGA);
    ASSERT_EQ(fromFile.Width(), fromBytes.Width());
    ASSERT_EQ(fromFile.Height(), fromBytes.Height());
    EXPECT_EQ(std::memcmp(fromFile.BitsPointer(), fromBytes.BitsPointer(),
                          static_cast<size_t>(fromBytes.scanWidth()) * static_cast<size_t>(fromBytes.Height())),
              0);
  }
}

// netpbm reads the files it writes itself: a second, independent reference
// for orientation and colour.
TEST(TgaReader, AgreesWithNetpbmOnItsOwnFiles) {
  if (!testutil::HaveTool("pamtotga") || !testutil::HaveTool("tgatoppm")) GTEST_SKIP();
  testutil::TempDir dir;
  Rgba pic = readertest::TestPicture(9, 5, false);
  ASSERT_TRUE(readertest::WritePam(dir.File("p.pam"), pic));
  for (const char* opt : {"-rgb -norle", "-rgb", "-mono"}) {
    SCOPED_TRACE(opt);
    ASSERT_EQ(testutil::Run(std::string("pamtotga ") + opt + " " + ShellQuote(dir.File("p.pam")) + " > " +
                            ShellQuote(dir.File("p.tga")) + " 2>/dev/null"),
              0);
    Rgba ref;
    ASSERT_TRUE(readertest::PnmFromCommand("tgatoppm " + ShellQuote(dir.File("p.tga")), ref));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(dir.File("p.tga"), bytes));
    c32bppDIB s;
    ASSERT_TRUE(Load(bytes, s));
    EXPECT_EQ(CompareSurface(s, ref), "");
  }
}

// ---- orientation -------------------------------------------------------------

// The same picture stored in the four row and column orders must load the
// same; the descriptor bits say where the first stored row and pixel go.
TEST(TgaReader, AllFourStorageOrdersGiveTheSamePicture) {
  const int w = 5, h = 3;
  Rgba pic = readertest::TestPicture(w, h, false);
  for (bool rle : {false, true}) {
    for (int desc : {0x00, 0x10, 0x20, 0x30}) {
      SCOPED_TRACE(::testing::Message() << "descriptor " << desc << (rle ? " rle" : ""));
      Tga t;
      t.type = rle ? 10 : 2;
      t.width = w, t.height = h, t.depth = 24, t.descriptor = static_cast<uint8_t>(desc);
      for (int r = 0; r < h; ++r) {
        const int y = (desc & 0x20) ? r : h - 1 - r;
        if (rle) t.pixels.push_back(static_cast<uint8_t>(w - 1));  // one raw packet a row
        for (int i = 0; i < w; ++i) {
          const int x = (desc & 0x10) ? w - 1 - i : i;
          const uint8_t* p = pic.at(x, y);
          t.pixels.insert(t.pixels.end(), {p[2], p[1], p[0]});
        }
      }
      c32bppDIB s;
      ASSERT_TRUE(Load(t.Bytes(), s));
      EXPECT_EQ(CompareSurface(s, pic), "");
    }
  }
}

// ---- pixel rules -------------------------------------------------------------

TEST(TgaReader, FiveBitValuesWidenAsEightTimesPlusRemainder) {
  // Blue takes the 5-bit values 0, 1, 7, 16, 30, 31.
  const int values[] = {0, 1, 7, 16, 30, 31};
  const int expect[] = {0, 9, 63, 128, 246, 255};
  Tga t;
  t.width = 6, t.height = 1, t.depth = 15;
  for (int v : values) testutil::PutLe16(t.pixels, static_cast<uint16_t>(v | (v << 5) | (v << 10) | 0x8000));
  c32bppDIB s;
  ASSERT_TRUE(Load(t.Bytes(), s));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Px(s, i, 0), (std::vector<int>{expect[i], expect[i], expect[i], 255})) << values[i];
  }
  EXPECT_FALSE(s.Alpha());
}

// 16-bit pixels carry one attribute bit: set means opaque (as the tools that
// write such files show them), unless an extension area says the attribute
// bits carry no alpha (attributes type 2 or less).
TEST(TgaReader, SixteenBitAttributeAlpha) {
  struct Case {
    const char* name;
    uint8_t depth, descriptor;
    int attributesType;  // -1: no extension area, -2: no footer at all
    bool transparentSecond;
  };
  const Case cases[] = {
      {"alpha bit, no footer", 16, 1, -2, true},
      {"alpha bit, footer without extension", 16, 1, -1, true},
      {"extension says useful alpha", 16, 1, 3, true},
      {"extension says premultiplied", 16, 1, 4, true},
      {"extension says no alpha", 16, 1, 0, false},
      {"extension says undefined, retain", 16, 1, 2, false},
      {"no alpha bits in the descriptor", 16, 0, -2, false},
      {"15-bit pixels never carry alpha", 15, 1, -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tga t;
    t.width = 2, t.height = 1, t.depth = c.depth, t.descriptor = c.descriptor;
    testutil::PutLe16(t.pixels, 0x8000 | (31 << 10));  // red, top bit set
    testutil::PutLe16(t.pixels, 31);                    // blue, top bit clear
    std::vector<uint8_t> body = t.Bytes();
    if (c.attributesType != -2) {
      t.tail = Footer(body.size(), c.attributesType);
      body = t.Bytes();
    }
    c32bppDIB s;
    ASSERT_TRUE(Load(body, s));
    EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{0, 0, 255, 255}));
    if (c.transparentSecond) {
      EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{0, 0, 0, 0}));
      EXPECT_TRUE(s.Alpha());
    } else {
      EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{255, 0, 0, 255}));
      EXPECT_FALSE(s.Alpha());
    }
  }
  // Every attribute bit set, or every one clear: no alpha at all.
  for (uint16_t top : {uint16_t{0x8000}, uint16_t{0}}) {
    Tga t;
    t.width = 2, t.height = 1, t.depth = 16, t.descriptor = 1;
    testutil::PutLe16(t.pixels, top | 31);
    testutil::PutLe16(t.pixels, top | (31 << 5));
    c32bppDIB s;
    ASSERT_TRUE(Load(t.Bytes(), s));
    EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_FALSE(s.Alpha());
  }
}

// Without an extension area, alpha bits declared in the descriptor are
// straight alpha; a descriptor that declares none leaves the meaning of the
// fourth byte to the classification's guess.
TEST(TgaReader, ThirtyTwoBitAlpha) {
  struct Case {
    const char* name;
    uint8_t descriptor;
    std::vector<uint8_t> bgra;  // two pixels
    std::vector<int> first, second;
    bool alpha;
  };
  const Case cases[] = {
      {"all alpha 0 shows opaque", 8, {10, 20, 30, 0, 40, 50, 60, 0}, {10, 20, 30, 255}, {40, 50, 60, 255}, false},
      {"all alpha 0, undeclared", 0, {10, 20, 30, 0, 40, 50, 60, 0}, {10, 20, 30, 255}, {40, 50, 60, 255}, false},
      {"straight alpha is premultiplied", 8, {200, 10, 10, 100, 1, 2, 3, 255}, {78, 3, 3, 100}, {1, 2, 3, 255}, true},
      {"declared alpha bits are straight", 8, {50, 10, 10, 100, 0, 0, 0, 0}, {19, 3, 3, 100}, {0, 0, 0, 0}, true},
      {"undeclared, colour above alpha: straight", 0, {200, 10, 10, 100, 1, 2, 3, 255}, {78, 3, 3, 100},
       {1, 2, 3, 255}, true},
      {"undeclared, could be premultiplied: stays", 0, {50, 10, 10, 100, 0, 0, 0, 0}, {50, 10, 10, 100},
       {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tga t;
    t.width = 2, t.height = 1, t.depth = 32, t.descriptor = c.descriptor;
    t.pixels = c.bgra;
    c32bppDIB s;
    ASSERT_TRUE(Load(t.Bytes(), s));
    EXPECT_EQ(Px(s, 0, 0), c.first);
    EXPECT_EQ(Px(s, 1, 0), c.second);
    EXPECT_EQ(s.Alpha(), c.alpha);
    EXPECT_EQ(s.ImageType(), ImageTypes::TGA);
  }
}

// What a file says about its alpha decides how its colours are read: an
// extension area's attributes type 3 means straight colours, 4 premultiplied
// ones (TGA 2.0); a file without one that declares alpha bits holds straight
// colours (TGA stores straight alpha); only a file that says neither is left
// to the guess. Files from the writers on the machine are read back to the
// straight pixel they were given.
TEST(TgaReader, DeclaredAlphaDecidesStraightOrPremultiplied) {
  enum class Writer { Hand, Ours, Magick, MagickRle, Pillow };
  struct Case {
    const char* name;
    Writer writer;
    int attributesType;            // hand-built: -2 no footer, -1 footer only
    uint8_t descriptor;            // hand-built
    std::vector<uint8_t> stored;   // hand-built: B, G, R, A as stored
    bool premultiplied;            // ours: premultiplied output
    std::vector<int> expect;       // straight R, G, B, A read back
  };
  // Straight (200, 90, 80) at alpha 204 (80 %) is (160, 72, 64) premultiplied.
  // (netpbm's 32-bit files declare no alpha bits and carry no extension area:
  // they say nothing and are left to the guess.)
  const std::vector<uint8_t> straight = {80, 90, 200, 204}, premul = {64, 72, 160, 204};
  const std::vector<int> want = {200, 90, 80, 204};
  const Case cases[] = {
      {"alpha bits, no footer", Writer::Hand, -2, 8, straight, false, want},
      {"alpha bits, footer only", Writer::Hand, -1, 8, straight, false, want},
      {"extension: straight", Writer::Hand, 3, 8, straight, false, want},
      {"extension: straight, no alpha bits", Writer::Hand, 3, 0, straight, false, want},
      {"extension: premultiplied", Writer::Hand, 4, 8, premul, false, want},
      // Bytes that could be straight, read as the file says: premultiplied.
      {"extension: premultiplied, bright bytes", Writer::Hand, 4, 8, straight, false, {250, 112, 100, 204}},
      {"says nothing: the guess", Writer::Hand, -2, 0, premul, false, want},
      {"our writer, straight", Writer::Ours, 0, 0, {}, false, want},
      {"our writer, premultiplied", Writer::Ours, 0, 0, {}, true, want},
      {"ImageMagick", Writer::Magick, 0, 0, {}, false, want},
      {"ImageMagick, run-length", Writer::MagickRle, 0, 0, {}, false, want},
      {"Pillow", Writer::Pillow, 0, 0, {}, false, want},
  };
  testutil::TempDir dir;
  const std::string out = dir.File("out.tga");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    std::string command;
    switch (c.writer) {
      case Writer::Hand: {
        Tga t;
        t.width = 4, t.height = 3, t.depth = 32, t.descriptor = c.descriptor;
        for (int i = 0; i < 12; ++i) t.pixels.insert(t.pixels.end(), c.stored.begin(), c.stored.end());
        bytes = t.Bytes();
        if (c.attributesType != -2) {
          t.tail = Footer(bytes.size(), c.attributesType);
          bytes = t.Bytes();
        }
        break;
      }
      case Writer::Ours: {
        c32bppDIB src;
        ASSERT_TRUE(src.InitializeDIB(40, 30));
        for (int y = 0; y < 30; ++y) {
          uint8_t* row = src.RowTop(y);
          for (int x = 0; x < 40; ++x) std::memcpy(row + 4 * x, premul.data(), 4);
        }
        src.SetAlpha(true);
        cTGAparser writer;
        ASSERT_TRUE(writer.SaveAsTGA("", bytes, &src, c.premultiplied, false, false));
        break;
      }
      case Writer::Magick:
        // The very command a user would type.
        command = "convert -size 40x30 xc:'rgba(200,90,80,0.8)' " + ShellQuote(out);
        break;
      case Writer::MagickRle:
        command = "convert -size 40x30 xc:'rgba(200,90,80,0.8)' -compress RLE " + ShellQuote(out);
        break;
      case Writer::Pillow:
        command = "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                  "Image.new(\"RGBA\", (40, 30), (200, 90, 80, 204)).save(sys.argv[1])' " +
                  ShellQuote(out);
        break;
    }
    if (!command.empty()) {
      if (testutil::Run(command + " 2>/dev/null") != 0) {
        std::printf("skipped: %s (the writer is not on this machine)\n", c.name);
        continue;
      }
      ASSERT_TRUE(testutil::ReadFile(out, bytes));
    }
    c32bppDIB s;
    ASSERT_TRUE(Load(bytes, s));
    EXPECT_TRUE(s.Alpha());
    // Every pixel made straight again (c x 255 / a, truncated) is the pixel
    // given, within the rounding of premultiplying: one step.
    int bad = 0;
    for (int y = 0; y < s.Height() && bad < 3; ++y) {
      for (int x = 0; x < s.Width() && bad < 3; ++x) {
        const std::vector<int> p = Px(s, x, y);
        const int a = p[3];
        const std::vector<int> got = {a ? p[2] * 255 / a : 0, a ? p[1] * 255 / a : 0, a ? p[0] * 255 / a : 0, a};
        bool close = got[3] == c.expect[3];
        for (int k = 0; k < 3; ++k) close = close && std::abs(got[k] - c.expect[k]) <= 1;
        if (!close) {
          ++bad;
          ADD_FAILURE() << "pixel " << x << "," << y << " reads " << got[0] << "," << got[1] << "," << got[2] << " at "
                        << got[3];
        }
      }
    }
  }
}

// The footer's extension offset is the file's word only: an area that does
// not lie whole inside the data (before its last byte) or does not give its
// own size is no extension area, and the file is read as one that says
// nothing. The pixel (64, 72, 160) at 204 could be premultiplied, so the
// guess keeps it; the area's type 3 makes it straight (premultiplied again).
// An area that reaches the end of the data overlaps the footer: the offset
// end - 495, with 495 written there and the file's last byte (where its
// type would be) 3, is still no area.
TEST(TgaReader, ExtensionOffsetsAreCheckedAgainstTheData) {
  Tga t;
  t.width = 2, t.height = 1, t.depth = 32, t.descriptor = 0;
  t.pixels = {64, 72, 160, 204, 64, 72, 160, 204};
  const size_t body = t.Bytes().size();
  struct Case {
    const char* name;
    int64_t offset;  // -1: where the area is
    bool sizeField;  // the area gives its size 495
    bool honoured;
    // 495 written where the offset points, and type 3 where the area's
    // type byte would be when that lies in the data.
    bool plantedThere = false;
  };
  const Case cases[] = {
      {"where the area is", -1, true, true},
      {"wrong size field", -1, false, false},
      {"one byte on", int64_t(body) + 1, true, false},
      {"into the footer", int64_t(body) + 495, true, false},
      {"into the header", 2, true, false},
      {"the last byte of the file", int64_t(body) + 495 + 25, true, false},
      {"reaching the end of the data", int64_t(body) + 26, true, false, true},
      {"one byte past the end of the data", int64_t(body) + 27, true, false, true},
      {"far beyond", 0xFFFFFFF0, true, false},
      {"all ones", 0xFFFFFFFF, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tga f = t;
    std::vector<uint8_t> tail = Footer(body, 3);
    if (!c.sizeField) tail[0] = 0;
    if (c.offset >= 0) {
      for (int i = 0; i < 4; ++i) tail[495 + i] = static_cast<uint8_t>(static_cast<uint64_t>(c.offset) >> (8 * i));
    }
    if (c.plantedThere) {
      const size_t at = static_cast<size_t>(c.offset) - body;
      tail[at] = 495 & 255, tail[at + 1] = 495 >> 8;
      if (at + 494 < tail.size()) tail[at + 494] = 3;
    }
    f.tail = tail;
    c32bppDIB s;
    ASSERT_TRUE(Load(f.Bytes(), s));
    const std::vector<int> want = c.honoured ? std::vector<int>{51, 57, 128, 204} : std::vector<int>{64, 72, 160, 204};
    EXPECT_EQ(Px(s, 0, 0), want);
    EXPECT_EQ(Px(s, 1, 0), want);
  }
}

TEST(TgaReader, GreyPictures) {
  // An 8-bit truecolour file is grey; a 16-bit grey file holds grey and alpha.
  Tga t;
  t.type = 2, t.width = 2, t.height = 1, t.depth = 8;
  t.pixels = {7, 250};
  c32bppDIB s;
  ASSERT_TRUE(Load(t.Bytes(), s));
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{7, 7, 7, 255}));
  EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{250, 250, 250, 255}));

  Tga g;
  g.type = 3, g.width = 3, g.height = 1, g.depth = 16, g.descriptor = 8;
  g.pixels = {200, 255, 200, 100, 90, 0};
  ASSERT_TRUE(Load(g.Bytes(), s));
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{200, 200, 200, 255}));
  EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{78, 78, 78, 100}));
  EXPECT_EQ(Px(s, 2, 0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(s.Alpha());
}

TEST(TgaReader, ColourMaps) {
  struct Case {
    const char* name;
    uint8_t entrySize;
    std::vector<uint8_t> map;  // two entries
    int attributesType;        // -1 none
    std::vector<int> first, second;
  };
  const Case cases[] = {
      {"8-bit grey entries", 8, {30, 220}, -1, {30, 30, 30, 255}, {220, 220, 220, 255}},
      {"15-bit entries", 15, {0x1F, 0x80, 0xE0, 0x03}, -1, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"16-bit entries with alpha", 16, {0x1F, 0x80, 0xE0, 0x03}, -1, {255, 0, 0, 255}, {0, 0, 0, 0}},
      {"16-bit entries, attributes say no alpha", 16, {0x1F, 0x80, 0xE0, 0x03}, 0, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"24-bit entries", 24, {1, 2, 3, 4, 5, 6}, -1, {1, 2, 3, 255}, {4, 5, 6, 255}},
      {"32-bit entries with alpha", 32, {200, 10, 10, 100, 4, 5, 6, 255}, -1, {78, 3, 3, 100}, {4, 5, 6, 255}},
      {"32-bit entries, attributes say no alpha", 32, {200, 10, 10, 100, 4, 5, 6, 255}, 1, {200, 10, 10, 255},
       {4, 5, 6, 255}},
  };
  for (bool rle : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (rle ? " rle" : ""));
      Tga t;
      t.mapType = 1, t.type = rle ? 9 : 1, t.mapLength = 2, t.mapEntrySize = c.entrySize;
      t.map = c.map;
      t.width = 3, t.height = 1, t.depth = 8;
      t.pixels = rle ? std::vector<uint8_t>{0, 0, 0x81, 1} : std::vector<uint8_t>{0, 1, 1};
      std::vector<uint8_t> body = t.Bytes();
      if (c.attributesType >= 0) {
        t.tail = Footer(body.size(), c.attributesType);
        body = t.Bytes();
      }
      c32bppDIB s;
      ASSERT_TRUE(Load(body, s));
      EXPECT_EQ(Px(s, 0, 0), c.first);
      EXPECT_EQ(Px(s, 1, 0), c.second);
      EXPECT_EQ(Px(s, 2, 0), c.second);
    }
  }
}

// A map whose first entry stands for a value above 0 holds mapLength entries;
// values below the first entry (and beyond the map) have no colour.
TEST(TgaReader, ColourMapWithFirstIndexAboveZero) {
  Tga t;
  t.mapType = 1, t.type = 1, t.mapFirst = 10, t.mapLength = 2, t.mapEntrySize = 24;
  t.map = {1, 2, 3, 4, 5, 6};
  t.width = 4, t.height = 1, t.depth = 8;
  t.pixels = {10, 11, 0, 12};
  c32bppDIB s;
  ASSERT_TRUE(Load(t.Bytes(), s));
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{1, 2, 3, 255}));
  EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{4, 5, 6, 255}));
  EXPECT_EQ(Px(s, 2, 0), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(Px(s, 3, 0), (std::vector<int>{0, 0, 0, 255}));
  // A map of more than 256 entries is skipped whole; the id field too.
  Tga big;
  big.idLength = 3, big.id = {'a', 'b', 'c'};
  big.mapType = 1, big.type = 1, big.mapLength = 300, big.mapEntrySize = 24;
  for (int i = 0; i < 300; ++i) big.map.insert(big.map.end(), {uint8_t(i), uint8_t(i >> 8), 9});
  big.width = 2, big.height = 1, big.depth = 8;
  big.pixels = {255, 1};
  ASSERT_TRUE(Load(big.Bytes(), s));
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{255, 0, 9, 255}));
  EXPECT_EQ(Px(s, 1, 0), (std::vector<int>{1, 0, 9, 255}));
}

// ---- validation ----------------------------------------------------------------

Tga ValidSmall() {
  Tga t;
  t.width = 2, t.height = 2, t.depth = 24;
  t.pixels.assign(12, 0x40);
  return t;
}

TEST(TgaReader, RefusedHeadersLeaveTheSurfaceUntouched) {
  struct Case {
    const char* name;
    void (*change)(Tga&);
    bool dropLastByte = false;
  };
  const Case cases[] = {
      {"image type 0", [](Tga& t) { t.type = 0; }},
      {"image type 4", [](Tga& t) { t.type = 4; }},
      {"image type 32", [](Tga& t) { t.type = 32; }},
      {"width 0", [](Tga& t) { t.width = 0; }},
      {"height 0", [](Tga& t) { t.height = 0; }},
      {"pixel depth 12", [](Tga& t) { t.depth = 12; }},
      {"colour-mapped at 16 bits", [](Tga& t) { t.type = 1, t.mapType = 1, t.mapLength = 1, t.mapEntrySize = 24, t.map = {1, 2, 3}, t.depth = 16; }},
      {"colour-mapped without a map", [](Tga& t) { t.type = 1, t.depth = 8, t.pixels.assign(4, 0); }},
      {"map of length 0", [](Tga& t) { t.type = 1, t.mapType = 1, t.mapEntrySize = 24, t.depth = 8, t.pixels.assign(4, 0); }},
      {"map entries of 12 bits", [](Tga& t) { t.type = 1, t.mapType = 1, t.mapLength = 1, t.mapEntrySize = 12, t.map = {1, 2}, t.depth = 8, t.pixels.assign(4, 0); }},
      {"pixel data one byte short", [](Tga&) {}, true},
      {"map one byte short", [](Tga& t) { t.mapType = 1, t.mapLength = 4, t.mapEntrySize = 24, t.map.assign(12, 1); }, true},
      {"huge declared size", [](Tga& t) { t.width = 65535, t.height = 65535; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tga t = ValidSmall();
    c.change(t);
    std::vector<uint8_t> bytes = t.Bytes();
    if (c.dropLastByte) bytes.pop_back();
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(3, 3));
    s.BitsPointer()[0] = 77;
    EXPECT_FALSE(Load(bytes, s));
    ASSERT_NE(s.Handle(), nullptr);
    EXPECT_EQ(s.Width(), 3);
    EXPECT_EQ(s.BitsPointer()[0], 77);
  }
}

TEST(TgaReader, LengthLimits) {
  // 19 bytes: the smallest accepted data (a 1 x 1 grey picture).
  Tga t;
  t.type = 3, t.width = 1, t.height = 1, t.depth = 8, t.pixels = {5};
  c32bppDIB s;
  EXPECT_TRUE(Load(t.Bytes(), s));
  EXPECT_EQ(t.Bytes().size(), 19u);
  // The stream range: a range beyond the array, or a negative one, is refused.
  std::vector<uint8_t> bytes = t.Bytes();
  cTGAparser reader;
  EXPECT_FALSE(reader.LoadStream(bytes, s, 1, 19));
  EXPECT_FALSE(reader.LoadStream(bytes, s, -1, 19));
  EXPECT_FALSE(reader.LoadStream(bytes, s, 0, -5));
  // The data may sit inside a larger array.
  std::vector<uint8_t> framed(7, 0xEE);
  framed.insert(framed.end(), bytes.begin(), bytes.end());
  framed.insert(framed.end(), 5, 0xEE);
  EXPECT_TRUE(reader.LoadStream(framed, s, 7, 19));
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{5, 5, 5, 255}));
}

TEST(TgaReader, AFooterNeedsItsTwentySixBytes) {
  Tga t = ValidSmall();
  const std::vector<uint8_t> body = t.Bytes();
  t.tail = Footer(body.size());
  c32bppDIB s;
  EXPECT_TRUE(Load(t.Bytes(), s));
  // The footer text found at the end, but the pixel data one byte short of
  // leaving room for the whole footer: refused.
  std::vector<uint8_t> shortened = t.Bytes();
  shortened.erase(shortened.begin() + 18);
  EXPECT_FALSE(Load(shortened, s));
  // The footer text is matched in any case.
  std::vector<uint8_t> lower = shortened;
  for (size_t i = lower.size() - 18; i < lower.size(); ++i) lower[i] = static_cast<uint8_t>(std::tolower(lower[i]));
  EXPECT_FALSE(Load(lower, s));
}

TEST(TgaReader, RunLengthPacketsNeverCrossRows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;  // 8-bit grey, 3 x 2 picture
    bool ok;
  };
  const Case cases[] = {
      {"run and raw packets", {0x82, 9, 0x00, 1, 0x81, 2}, true},
      {"a run across the row end", {0x83, 9, 0x81, 2}, false},
      {"a raw packet across the row end", {0x03, 1, 2, 3, 4, 0x81, 2}, false},
      {"a raw packet past the data", {0x82, 9, 0x02, 1, 2}, false},
      {"a run packet without its value", {0x82, 9, 0x82}, false},
      {"data ends between packets", {0x82, 9, 0x00, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tga t;
    t.type = 11, t.width = 3, t.height = 2, t.depth = 8, t.descriptor = 0x20;
    t.pixels = c.pixels;
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(2, 2));
    EXPECT_EQ(Load(t.Bytes(), s), c.ok);
    if (c.ok) {
      EXPECT_EQ(Px(s, 2, 0), (std::vector<int>{9, 9, 9, 255}));
      EXPECT_EQ(Px(s, 0, 1), (std::vector<int>{1, 1, 1, 255}));
      EXPECT_EQ(Px(s, 2, 1), (std::vector<int>{2, 2, 2, 255}));
    } else {
      EXPECT_EQ(s.Handle(), nullptr) << "a failed decode leaves the surface empty";
    }
  }
}

// ---- hostile data ---------------------------------------------------------------

TEST(TgaReader, CutAtEveryLengthAndCorruptedNeverCrash) {
  Rgba pic = readertest::TestPicture(20, 6, true);
  std::vector<std::vector<uint8_t>> files;
  for (int type : {2, 10}) {
    Tga t;
    t.type = static_cast<uint8_t>(type), t.width = 20, t.height = 6, t.depth = 32, t.descriptor = 8;
    for (int y = 0; y < 6; ++y) {
      if (type == 10) t.pixels.push_back(0x80 | 9);
      for (int x = 0; x < (type == 10 ? 1 : 20); ++x) {
        const uint8_t* p = pic.at(x, y);
        t.pixels.insert(t.pixels.end(), {p[2], p[1], p[0], p[3]});
      }
      if (type == 10) {
        t.pixels.push_back(9);
        for (int x = 10; x < 20; ++x) t.pixels.insert(t.pixels.end(), {1, 2, 3, 4});
      }
    }
    const std::vector<uint8_t> body = t.Bytes();
    t.tail = Footer(body.size(), 3);
    files.push_back(t.Bytes());
  }
  std::mt19937 rng(7);
  for (const auto& file : files) {
    for (size_t n = 0; n <= file.size(); ++n) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
      c32bppDIB s;
      Load(cut, s);
    }
    for (int i = 0; i < 2000; ++i) {
      std::vector<uint8_t> bad = file;
      for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
      c32bppDIB s;
      if (Load(bad, s)) {
        ASSERT_NE(s.Handle(), nullptr);
      }
    }
  }
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> junk(18 + rng() % 64);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    junk[2] = static_cast<uint8_t>((rng() % 2) ? 10 : 2);
    c32bppDIB s;
    Load(junk, s);
  }
}

TEST(TgaReader, HugeDeclaredRunLengthPictureFails) {
  // 16384 x 16384 at 32 bits (a 1 GiB surface) declared by a few bytes.
  Tga t;
  t.type = 10, t.width = 16384, t.height = 16384, t.depth = 32;
  t.pixels = {0xFF, 1, 2, 3, 4};
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(1, 1));
  EXPECT_FALSE(Load(t.Bytes(), s));
  EXPECT_EQ(s.Handle(), nullptr);
}

}  // namespace
