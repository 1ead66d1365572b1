/*
 * Tests how cBMPparser and c32bppDIB turn BMP files, other picture bytes, GdkPixbufs and Cairo
 * surfaces into a 32-bit surface. Files written by ImageMagick and netpbm are compared with those
 * tools' own decoding of the same file. Hand-built files from Bmp32 test the direct 32-bit copy,
 * header checks, bit-field masks and stream ranges. Load runs LoadStream over a whole vector, and
 * Px reads one surface pixel as B, G, R, A from the top row down. Failed loads must leave the
 * given surface as it was, and cut or corrupted files must only fail; tests that need the outside
 * tools skip without them.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "codecs/cBMPparser.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "decode_outcome.h"
#include "reader_fixtures.h"
#include "support/testutil.h"

namespace {

using readertest::CompareSurface;
using readertest::Rgba;
using testutil::ShellQuote;


// An uncompressed 32-bit BMP of a picture (straight B, G, R, A bytes as
// given), bottom-up or top-down.
std::vector<uint8_t> Bmp32(const Rgba& p, bool topDown, uint32_t compression = 0) {
  // A 14-byte file header and a 40-byte info header come first, so the pixels start at offset 54
  // and the size field is 54 plus the pixel bytes.
  std::vector<uint8_t> d = {'B', 'M'};
  testutil::PutLe32(d, static_cast<uint32_t>(54 + p.px.size()));
  // The two reserved 16-bit fields are written together as one zero word.
  testutil::PutLe32(d, 0);
  testutil::PutLe32(d, 54);
  testutil::PutLe32(d, 40);
  testutil::PutLe32(d, static_cast<uint32_t>(p.w));
  // A negative height marks top-down rows: a height of 5 is written as 0xFFFFFFFB.
  testutil::PutLe32(d, static_cast<uint32_t>(topDown ? -p.h : p.h));
  testutil::PutLe16(d, 1);
  testutil::PutLe16(d, 32);
  // 0 means no compression; the tests below also use 3, bit fields.
  testutil::PutLe32(d, compression);
  // The image size, both resolutions and both colour counts are all zero.
  for (int i = 0; i < 5; ++i) testutil::PutLe32(d, 0);
  for (int r = 0; r < p.h; ++r) {
    // A bottom-up file stores the bottom row first: with h = 5, file row 0 is picture row 4.
    const int y = topDown ? r : p.h - 1 - r;
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* px = p.at(x, y);
      // Rgba holds R, G, B, A, and the file wants B, G, R, A. Rows of 4-byte pixels need no
      // padding.
      d.insert(d.end(), {px[2], px[1], px[0], px[3]});
    }
  }
  return d;
}

bool Load(const std::vector<uint8_t>& bytes, c32bppDIB& s) {
  cBMPparser reader;
  // The whole vector is one stream starting at offset 0.
  return reader.LoadStream(bytes, s, 0, static_cast<int64_t>(bytes.size()));
}

std::vector<int> Px(const c32bppDIB& s, int x, int y) {
  // RowTop counts rows from the top, and each pixel is four bytes in the order the expected values
  // use (red is {0, 0, 255, 255}).
  const uint8_t* p = s.RowTop(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// ---- files written by the outside tools --------------------------------------------------

TEST(BmpReader, EveryVariantWrittenByOutsideToolsMatchesItsReference) {
  if (!testutil::HaveTool("convert") || !testutil::HaveTool("ppmtobmp")) GTEST_SKIP() << "needs ImageMagick and netpbm";
  struct Case {
    const char* name;
    const char* command;  // %s: source; BMP on stdout
    const char* source;
    int bits;         // bits a pixel in the file
    int compression;  // in the file; -1: the 12-byte header
    bool alpha;       // of the loaded surface
  };
  // ImageMagick's colour reduction is slow; the palette depths come from netpbm.
  const Case cases[] = {
      {"24 bits", "convert %s BMP3:-", "opaque", 24, 0, false},
      {"32 bits uncompressed with alpha", "convert %s -define bmp3:alpha=true BMP3:-", "alpha", 32, 0, true},
      {"32 bits with an alpha mask", "convert %s bmp:-", "alpha", 32, 3, true},
      {"16 bits 5-6-5", "convert %s -define bmp:subtype=RGB565 bmp:-", "opaque", 16, 3, false},
      {"16 bits 5-5-5", "convert %s -define bmp:subtype=RGB555 bmp:-", "opaque", 16, 3, false},
      {"8 bits run-length", "convert %s -type Palette -compress RLE BMP3:-", "opaque", 8, 1, false},
      {"12-byte header", "convert %s BMP2:-", "opaque", 24, -1, false},
      {"netpbm 24 bits", "ppmtobmp -windows -bpp 24 %s", "opaque", 24, 0, false},
      {"netpbm 8 bits", "ppmtobmp -windows -bpp 8 %s", "few", 8, 0, false},
      {"netpbm 4 bits", "ppmtobmp -windows -bpp 4 %s", "few", 4, 0, false},
      {"netpbm 1 bit", "ppmtobmp -windows -bpp 1 %s", "two", 1, 0, false},
      {"netpbm 12-byte header", "ppmtobmp -os2 -bpp 8 %s", "few", 8, -1, false},
  };
  testutil::TempDir dir;
  // A width of 37 makes padded rows in 24-bit files: 37 × 3 = 111 bytes are padded to 112.
  Rgba opaque = readertest::TestPicture(37, 13, false);
  Rgba alpha = readertest::TestPicture(37, 13, true);
  // Palette files: at most 16 colours, or two for 1 bit.
  Rgba few(37, 13), two(37, 13);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 37; ++x) {
      // x % 4 and y % 4 give 16 combinations with blue fixed at 33, so the picture fits a 4-bit
      // palette.
      few.set(x, y, static_cast<uint8_t>((x % 4) * 80), static_cast<uint8_t>((y % 4) * 70), 33);
      // Only black and white are used.
      const uint8_t v = (x * y + x) % 3 ? 255 : 0;
      two.set(x, y, v, v, v);
    }
  }
  ASSERT_TRUE(readertest::WritePam(dir.File("opaque.pam"), opaque));
  ASSERT_TRUE(readertest::WritePam(dir.File("alpha.pam"), alpha));
  ASSERT_TRUE(readertest::WritePam(dir.File("few.pam"), few));
  ASSERT_TRUE(readertest::WritePam(dir.File("two.pam"), two));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string(c.source) + ".pam";
    const std::string file = dir.File(std::to_string(n++) + ".bmp");
    char cmd[512];
    // The command's %s becomes the quoted source path.
    std::snprintf(cmd, sizeof cmd, c.command, ShellQuote(dir.File(source)).c_str());
    ASSERT_EQ(testutil::Run(std::string(cmd) + " > " + ShellQuote(file) + " 2>/dev/null"), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    ASSERT_GT(bytes.size(), 34u);
    // Byte 14 is the info header size: 12 for the short header, larger otherwise. The bit count is
    // at 24 in the short header and at 28 in the others, and the compression's low byte is at 30.
    const bool core = bytes[14] == 12;
    EXPECT_EQ(core, c.compression < 0) << "header size " << int(bytes[14]);
    EXPECT_EQ(core ? bytes[24] : bytes[28], c.bits) << "the tool wrote another depth";
    if (!core) {
      EXPECT_EQ(bytes[30], c.compression);
    }
    c32bppDIB s;
    ASSERT_TRUE(Load(bytes, s));
    // Only the cases written with alpha may give a surface with alpha.
    EXPECT_EQ(s.Alpha(), c.alpha);
    if (!c.alpha) {
      EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
    }
    // 5-bit channels: the tools widen them with different roundings (netpbm
    // truncates, ImageMagick and the loader round), one step apart at most.
    const int tolerance = c.bits == 16 ? 1 : 0;
    Rgba ref;
    // The reference is ImageMagick's decoding of the written file, not the source picture, because
    // palette reduction changes colours.
    ASSERT_TRUE(readertest::PnmFromCommand("convert " + ShellQuote(file) + " -depth 8 pam:-", ref));
    EXPECT_EQ(CompareSurface(s, ref, tolerance), "");
    // netpbm gives a second reference for opaque files with compression 0 or the short header
    // (compression -1).
    if (!c.alpha && c.compression <= 0 && testutil::HaveTool("bmptopnm")) {
      Rgba ref2;
      ASSERT_TRUE(readertest::PnmFromCommand("bmptopnm " + ShellQuote(file) + " | ppmtoppm", ref2));
      EXPECT_EQ(CompareSurface(s, ref2, tolerance), "");
    }
  }
}

// JPEG bytes go through the same LoadStream. Every variant, grey and CMYK included, must load as
// an opaque 40 × 24 picture. CMYK is checked for size and type only; the others are also compared
// pixel by pixel with ImageMagick's decoding.
TEST(BmpReader, JpegThroughThePictureLoader) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP();
  testutil::TempDir dir;
  ASSERT_TRUE(readertest::WritePam(dir.File("p.pam"), readertest::TestPicture(40, 24, false)));
  for (const char* opts : {"-quality 90", "-colorspace Gray", "-colorspace CMYK"}) {
    SCOPED_TRACE(opts);
    const std::string file = dir.File("p.jpg");
    ASSERT_EQ(testutil::Run("convert " + ShellQuote(dir.File("p.pam")) + " " + opts + " " + ShellQuote(file)), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    c32bppDIB s;
    ASSERT_TRUE(Load(bytes, s));
    EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
    EXPECT_FALSE(s.Alpha());
    EXPECT_EQ(s.Width(), 40);
    EXPECT_EQ(s.Height(), 24);
    if (std::strstr(opts, "CMYK") == nullptr) {
      Rgba ref;
      ASSERT_TRUE(readertest::PnmFromCommand("convert " + ShellQuote(file) + " -depth 8 pam:-", ref));
      EXPECT_EQ(CompareSurface(s, ref), "");
    }
  }
}

// ---- the direct 32-bit path ---------------------------------------------------------------

TEST(BmpReader, ThirtyTwoBitFilesKeepTheirAlpha) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rgba;  // two pixels, straight
    std::vector<int> first, second;  // surface BGRA
    bool alpha;
    int type;
  };
  // When every alpha byte is 0, or every one is 255, the picture loads as opaque with alpha 255. A
  // straight pixel (200, 10, 10, 100) is stored as B 3, G 3, R 78, A 100. Data that already suits
  // premultiplied alpha is kept as it is.
  const Case cases[] = {
      {"alpha 0 everywhere: opaque", {10, 20, 30, 0, 40, 50, 60, 0}, {30, 20, 10, 255}, {60, 50, 40, 255}, false, 1},
      {"alpha 255 everywhere: opaque", {10, 20, 30, 255, 40, 50, 60, 255}, {30, 20, 10, 255}, {60, 50, 40, 255}, false, 1},
      {"straight alpha is premultiplied", {200, 10, 10, 100, 1, 2, 3, 255}, {3, 3, 78, 100}, {3, 2, 1, 255}, true, 6},
      {"premultiplied alpha stays", {50, 10, 10, 100, 0, 0, 0, 0}, {10, 10, 50, 100}, {0, 0, 0, 0}, true, 7},
  };
  for (bool topDown : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (topDown ? ", top-down" : ""));
      Rgba p(2, 3);
      for (int y = 0; y < 3; ++y) {
        std::copy(c.rgba.begin(), c.rgba.end(), p.at(0, y));
        // In the alpha cases the middle row's first pixel is made fully transparent, and it must
        // come out as four zeros.
        if (y == 1 && c.alpha) p.set(0, 1, 0, 0, 0, 0);
      }
      c32bppDIB s;
      ASSERT_TRUE(Load(Bmp32(p, topDown), s));
      EXPECT_EQ(s.ImageType(), c.type);
      EXPECT_EQ(s.Alpha(), c.alpha);
      // The surface has 3 rows, so (1, 2) is the bottom row's second pixel; both row orders must
      // put it there.
      EXPECT_EQ(Px(s, 0, 0), c.first);
      EXPECT_EQ(Px(s, 1, 2), c.second);
      if (c.alpha) {
        EXPECT_EQ(Px(s, 0, 1), (std::vector<int>{0, 0, 0, 0}));
      }
    }
  }
}

TEST(BmpReader, TopDownAndBottomUpGiveTheSamePicture) {
  const Rgba p = readertest::TestPicture(7, 5, true);
  for (bool topDown : {false, true}) {
    c32bppDIB s;
    ASSERT_TRUE(Load(Bmp32(p, topDown), s));
    EXPECT_EQ(CompareSurface(s, p), "") << topDown;
  }
}

TEST(BmpReader, HeaderSizeChecks) {
  const Rgba p = readertest::TestPicture(3, 2, true);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool result;
    bool direct;  // loaded by the direct path (straight alpha kept: type 6)
  };
  // Writes a little-endian 32-bit value at a byte offset. Offset 10 is the pixel offset, 18 the
  // width, 22 the height and 28 the bit count.
  auto put = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = (v >> (8 * i)) & 255;
  };
  // 0x80000036 is the offset 54 with the top bit set. In the 64-bit case, a width of 2^31-1, a
  // height field of 0x80000000 and a bit count of 65535 make the declared pixel data too large to
  // count.
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, true, true},
      {"width 0", [&](std::vector<uint8_t>& d) { put(d, 18, 0); }, false, false},
      {"negative width", [&](std::vector<uint8_t>& d) { put(d, 18, 0xFFFFFFFDu); }, false, false},
      {"height 0", [&](std::vector<uint8_t>& d) { put(d, 22, 0); }, false, false},
      {"pixel data one byte short", [](std::vector<uint8_t>& d) { d.pop_back(); }, false, false},
      {"pixel offset beyond the data", [&](std::vector<uint8_t>& d) { put(d, 10, 1000); }, false, false},
      {"negative pixel offset", [&](std::vector<uint8_t>& d) { put(d, 10, 0x80000036u); }, false, false},
      {"rows x row bytes beyond 64 bits", [&](std::vector<uint8_t>& d) { put(d, 18, 0x7FFFFFFF); put(d, 22, 0x80000000u); d[28] = 0xFF, d[29] = 0xFF; }, false, false},
      {"extra bytes after the pixels", [](std::vector<uint8_t>& d) { d.insert(d.end(), 7, 0xEE); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> d = Bmp32(p, false);
    c.change(d);
    c32bppDIB s;
    // The surface already holds a 9 × 9 picture, so a failed load can be seen to keep it.
    ASSERT_TRUE(s.InitializeDIB(9, 9));
    const bool ok = Load(d, s);
    EXPECT_EQ(ok, c.result);
    if (ok) {
      // Extra bytes after the pixels still take the direct path.
      EXPECT_EQ(s.ImageType() == ImageTypes::StraightAlpha, c.direct);
      EXPECT_EQ(CompareSurface(s, p), "");
    } else {
      EXPECT_EQ(s.Width(), 9) << "a failed load leaves the surface untouched";
    }
  }
}

// The direct copy takes the pixel offset as the file header gives it, 0
// too (the rows then begin with the headers' own bytes), where the loader
// reads the pixels after the headers. A file longer than the start that is
// read first loads as its bytes do, whichever reader takes them: its start
// refuses no file the direct copy reads, and one the direct copy refuses for
// its size is refused from its start with that size.
TEST(BmpReader, FilesTheDirectCopyTakesLoadFromTheirFilesAsFromTheirBytes) {
  testutil::TempDir dir;
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(11);
  auto noise = [&](int w, int h) {
    Rgba p = readertest::TestPicture(w, h, true);
    // Every channel is random, alpha included.
    for (uint8_t& v : p.px) v = static_cast<uint8_t>(random());
    return p;
  };
  // The rows from the file's first byte: the file is exactly its rows long,
  // 54 bytes short of what the loader would read after the headers.
  auto atOffsetZero = [](std::vector<uint8_t> d) {
    d[10] = d[11] = d[12] = d[13] = 0;
    d.resize(d.size() - 54);
    return d;
  };
  // A picture of 65537 pixels is beyond this limit.
  const admission::CallerLimit limit(uint64_t{1} << 16);
  // The file sizes must exceed 65536 bytes: 128 × 160 × 4 = 81920, and 65537 × 1 × 4 = 262148.
  const Rgba picture = noise(128, 160);
  const Rgba wide = noise(65537, 1);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    readertest::Outcome expected;
  } cases[] = {
      {"pixels after the headers", Bmp32(picture, false), readertest::Picture(128, 160)},
      {"pixels from the first byte, bottom-up", atOffsetZero(Bmp32(picture, false)), readertest::Picture(128, 160)},
      {"pixels from the first byte, top-down", atOffsetZero(Bmp32(picture, true)), readertest::Picture(128, 160)},
      {"pixels from the first byte, more of them than the limit", atOffsetZero(Bmp32(wide, false)),
       readertest::Refused(admission::TooLargeFor(65537, 1))},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file.size(), size_t{64} << 10) << "a file no larger than the start read first";
    const std::string path = dir.File(std::to_string(n++) + ".bmp");
    ASSERT_TRUE(testutil::WriteFile(path, c.file));
    // Loaded gives the outcome of loading the bytes: a picture of the stated size, or a refusal
    // with its reason.
    EXPECT_EQ(readertest::Loaded(c.file), c.expected);
    c32bppDIB fromBytes, fromFile;
    const bool bytesLoad = fromBytes.LoadPicture_Stream(c.file, 0, 0, 0, 0, false, 32);
    const bool fileLoad = fromFile.LoadPicture_File(path);
    // The file load and the byte load must agree on success; on failure their LoadFailure values
    // must be equal.
    EXPECT_EQ(fileLoad, bytesLoad) << fromFile.LoadFailure().Text();
    if (fileLoad != bytesLoad) continue;
    if (!fileLoad) {
      EXPECT_EQ(fromFile.LoadFailure(), fromBytes.LoadFailure());
      continue;
    }
    ASSERT_EQ(fromFile.Width(), fromBytes.Width());
    ASSERT_EQ(fromFile.Height(), fromBytes.Height());
    // scanWidth bytes per row times the height covers every pixel byte of both surfaces.
    EXPECT_EQ(std::memcmp(fromFile.BitsPointer(), fromBytes.BitsPointer(),
                          static_cast<size_t>(fromBytes.scanWidth()) * static_cast<size_t>(fromBytes.Height())),
              0);
  }
}

TEST(BmpReader, BitFieldsAndShortHeadersGoToTheLoader) {
  // A 32-bit file with bit fields is not copied directly: its colours come
  // from the masks (here blue and red exchanged).
  Rgba p(2, 1);
  // set is given R, G, B only; Bmp32 then writes the bytes 50, 100, 200 for the first pixel.
  p.set(0, 0, 200, 100, 50), p.set(1, 0, 1, 2, 3);
  std::vector<uint8_t> d = Bmp32(p, false, 3);
  // Masks after the 40-byte header: red, green, blue (red in the low byte).
  const uint32_t masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  std::vector<uint8_t> m;
  for (uint32_t v : masks) testutil::PutLe32(m, v);
  // The masks are placed between the headers and the pixels, and the offset's low byte moves from
  // 54 to 66. The file size field is left as it was.
  d.insert(d.begin() + 54, m.begin(), m.end());
  d[10] = 54 + 12;
  c32bppDIB s;
  ASSERT_TRUE(Load(d, s));
  // With red read from the low byte, the first pixel's red is 50 and its blue 200, so the surface
  // holds B 200, G 100, R 50.
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{200, 100, 50, 255}));
  // With no alpha mask the picture is opaque.
  EXPECT_FALSE(s.Alpha());
}

// 16-bit pixels with an alpha mask keep their alpha through the loader.
TEST(BmpReader, SixteenBitAlphaMasks) {
  struct Case {
    const char* name;
    uint32_t masks[4];  // red, green, blue, alpha
    uint16_t pixels[3];
    std::vector<int> expect[3];  // surface BGRA
  };
  // In 1-5-5-5, 0xFC00 has the alpha bit and full red, which gives {0, 0, 255, 255}, while 0x7FFF
  // has no alpha and becomes all zeros. In 4-4-4-4, 0x80F0 has alpha 8 (8 × 17 = 136) and full
  // green, and premultiplying gives G 136, A 136.
  const Case cases[] = {
      {"1-5-5-5", {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xFC00, 0x7FFF, 0x801F},
       {{0, 0, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}}},
      {"4-4-4-4", {0x0F00, 0x00F0, 0x000F, 0xF000}, {0xFF00, 0x80F0, 0x0FFF},
       {{0, 0, 255, 255}, {0, 136, 0, 136}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> d = {'B', 'M'};
    testutil::PutLe32(d, 0);
    testutil::PutLe32(d, 0);
    // The pixels start right after the 14-byte file header and the 56-byte info header.
    testutil::PutLe32(d, 14 + 56);
    testutil::PutLe32(d, 56);  // the header with colour and alpha masks
    // The picture is 3 pixels wide and 1 high; its 6 bytes of pixels are padded to 8.
    testutil::PutLe32(d, 3);
    testutil::PutLe32(d, 1);
    testutil::PutLe16(d, 1);
    testutil::PutLe16(d, 16);
    testutil::PutLe32(d, 3);
    // The image size, both resolutions, the colour count and the important-colour count are all
    // zero, which puts the masks at byte 54.
    for (int i = 0; i < 4; ++i) testutil::PutLe32(d, 0);
    testutil::PutLe32(d, 0);
    for (uint32_t m : c.masks) testutil::PutLe32(d, m);
    for (uint16_t px : c.pixels) testutil::PutLe16(d, px);
    testutil::PutLe16(d, 0);  // row padding
    c32bppDIB s;
    ASSERT_TRUE(Load(d, s));
    EXPECT_TRUE(s.Alpha());
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(s, x, 0), c.expect[x]) << x;
  }
}

TEST(BmpReader, DataTheLoaderDoesNotKnowLeavesTheSurfaceUntouched) {
  std::vector<std::vector<uint8_t>> inputs;
  // None of these inputs is a BMP the reader can load: 64 bytes of 'A', a PNG signature with a
  // bare IHDR, a short TIFF-style header, a BMP signature with only two more bytes, and nothing at
  // all.
  inputs.push_back(std::vector<uint8_t>(64, 0x41));
  inputs.push_back({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  inputs.push_back({'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  inputs.push_back({'B', 'M', 1, 2});
  inputs.push_back({});
  for (const auto& bytes : inputs) {
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(4, 4));
    // A marked first byte shows that no failed load wrote to the pixels.
    s.BitsPointer()[0] = 99;
    EXPECT_FALSE(Load(bytes, s));
    ASSERT_EQ(s.Width(), 4);
    EXPECT_EQ(s.BitsPointer()[0], 99);
  }
}

TEST(BmpReader, StreamRange) {
  const Rgba p = readertest::TestPicture(3, 3, false);
  const std::vector<uint8_t> file = Bmp32(p, false);
  // The file sits at offset 5 among filler bytes: 5 before it and 3 after.
  std::vector<uint8_t> framed(5 + file.size() + 3, 'M');
  std::fill(framed.begin(), framed.begin() + 5, 'B');
  std::copy(file.begin(), file.end(), framed.begin() + 5);
  cBMPparser reader;
  c32bppDIB s;
  ASSERT_TRUE(reader.LoadStream(framed, s, 5, static_cast<int64_t>(file.size())));
  EXPECT_EQ(CompareSurface(s, p), "");
  // Asking for 4 bytes beyond the file reaches past the 3 filler bytes at the end, so the load
  // fails, and so does a negative offset.
  EXPECT_FALSE(reader.LoadStream(framed, s, 5, static_cast<int64_t>(file.size()) + 4));
  EXPECT_FALSE(reader.LoadStream(framed, s, -1, 10));
}

// ---- picture objects and bitmaps -----------------------------------------------------------

TEST(BmpReader, PixbufsAndCairoSurfaces) {
  cBMPparser reader;
  c32bppDIB s;
  // A pixbuf with alpha: straight colours premultiplied.
  GdkPixbuf* rgba = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
  ASSERT_NE(rgba, nullptr);
  // The fill value is R, G, B, A, and the straight colour is premultiplied as in the 32-bit BMP
  // case. (2, 1) is the bottom-right pixel of the 3 × 2 pixbuf.
  gdk_pixbuf_fill(rgba, 0xC80A0A64);  // R 200, G 10, B 10, A 100
  ASSERT_TRUE(reader.ConvertstdPicTo32bpp(rgba, nullptr, s));
  EXPECT_EQ(Px(s, 2, 1), (std::vector<int>{3, 3, 78, 100}));
  EXPECT_TRUE(s.Alpha());
  g_object_unref(rgba);
  // Without alpha: opaque, type 1.
  GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5, 4);
  gdk_pixbuf_fill(rgb, 0x102030FF);
  guchar* px = gdk_pixbuf_get_pixels(rgb);
  // Pixbuf pixels are stored R, G, B, so the first three bytes make the top-left pixel red.
  px[0] = 255, px[1] = 0, px[2] = 0;  // the top-left pixel red
  ASSERT_TRUE(reader.ConvertstdPicTo32bpp(rgb, nullptr, s));
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{0, 0, 255, 255}));
  // The bottom-right pixel keeps the fill: R 0x10, G 0x20, B 0x30 arrive as B, G, R.
  EXPECT_EQ(Px(s, 4, 3), (std::vector<int>{0x30, 0x20, 0x10, 255}));
  EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
  EXPECT_FALSE(s.Alpha());
  g_object_unref(rgb);

  // A Cairo ARGB32 surface is premultiplied already.
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  ASSERT_TRUE(reader.ConvertstdPicTo32bpp(nullptr, argb, s));
  // Cairo stores half-opaque blue premultiplied as 128, and the surface copies those bytes
  // unchanged. Only pixel (0, 0) was filled, so the others stay zero.
  EXPECT_EQ(Px(s, 0, 0), (std::vector<int>{128, 0, 0, 128}));
  EXPECT_EQ(Px(s, 3, 2), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(s.Alpha());
  EXPECT_EQ(s.ImageType(), ImageTypes::Premultiplied);
  cairo_surface_destroy(argb);
  // RGB24 and A8 surfaces are opaque pictures.
  for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_A8, CAIRO_FORMAT_RGB16_565}) {
    cairo_surface_t* surf = cairo_image_surface_create(format, 2, 2);
    cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(reader.ConvertstdPicTo32bpp(nullptr, surf, s)) << format;
    EXPECT_FALSE(s.Alpha());
    EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
    // Byte 3 is the first pixel's alpha. A8 holds no colour, so only its opacity is checked.
    EXPECT_EQ(s.BitsPointer()[3], 255);
    if (format != CAIRO_FORMAT_A8) {
      EXPECT_EQ(Px(s, 1, 1), (std::vector<int>{0, 0, 255, 255})) << format;
    }
    cairo_surface_destroy(surf);
  }
  // A recording surface (the nearest thing to a metafile) is refused, and so
  // is nothing at all.
  cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  // Neither a recording surface nor two null arguments can be converted.
  EXPECT_FALSE(reader.ConvertstdPicTo32bpp(nullptr, rec, s));
  cairo_surface_destroy(rec);
  EXPECT_FALSE(reader.ConvertstdPicTo32bpp(nullptr, nullptr, s));
}

// ---- hostile data -------------------------------------------------------------------------------

TEST(BmpReader, CutAtEveryLengthAndCorruptedNeverCrash) {
  std::vector<std::vector<uint8_t>> files;
  // The hand-built 32-bit file is always tested, and the ImageMagick variants only when convert is
  // present.
  files.push_back(Bmp32(readertest::TestPicture(9, 4, true), false));
  if (testutil::HaveTool("convert")) {
    testutil::TempDir dir;
    ASSERT_TRUE(readertest::WritePam(dir.File("p.pam"), readertest::TestPicture(19, 7, false)));
    // Each option string ends with its format prefix, and the quoted path follows it with no
    // space.
    for (const char* opts : {"-type Palette -compress RLE BMP3:", "-colors 16 -type Palette BMP3:", "BMP2:",
                             "-define bmp:subtype=RGB565 bmp:"}) {
      std::string out;
      const std::string file = dir.File("x.bmp");
      ASSERT_EQ(testutil::Run("convert " + ShellQuote(dir.File("p.pam")) + " " + opts + ShellQuote(file)), 0);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(testutil::ReadFile(file, bytes));
      files.push_back(bytes);
    }
  }
  // Corrupted headers can declare large pictures; the loader's pixel cap is
  // lowered so that the many decodes stay quick.
  const uint64_t cap = imageio::MaxPixels();
  imageio::SetMaxPixels(uint64_t{1} << 16);
  std::mt19937 rng(3);
  for (const auto& file : files) {
    // Every prefix of each file is loaded, from empty to whole.
    for (size_t n = 0; n <= file.size(); ++n) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
      c32bppDIB s;
      Load(cut, s);
    }
    // Each file gets 1500 copies with three random bytes changed. The results are ignored, and
    // every load only has to return.
    for (int i = 0; i < 1500; ++i) {
      std::vector<uint8_t> bad = file;
      for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
      c32bppDIB s;
      Load(bad, s);
    }
  }
  imageio::SetMaxPixels(cap);
}

}  // namespace
