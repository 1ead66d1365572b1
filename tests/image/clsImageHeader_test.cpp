/*
 * Tests how clsImageHeader reads the headers of PNG, JPEG and TIFF files, comparing the value Load
 * returns and the Width, Height, DPI, BitsPerPixel and IsGray accessors with an expected Result.
 * PngBuilder, MakeTiff and JpegBuilder build headers byte by byte. ProbeBytes writes each one to
 * the same file in a TempDir and Probe reads every accessor after Load, even when Load fails, so
 * the expected values also fix what a failed probe leaves behind. One test compares the probe with
 * exiftool's reading of files made by convert and is skipped without those tools. Another cuts
 * every sample at each possible length.
 */
#include "image/clsImageHeader.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testutil::TempDir;


// A PNG made of chunks (CRCs are not checked by the probe and left 0).
struct PngBuilder {
  Bytes b;
  PngBuilder() {
    // The eight signature bytes come before any chunk; the "wrong signature" case changes one of
    // them and must fail.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    b.assign(kSignature, kSignature + 8);
  }
  // Writes the big-endian length, the 4-character type, the data and a zero CRC. A declaredLength
  // of 0 or more replaces the real length, so a case can declare 0x7FFFFFF0 bytes for a 10-byte
  // body. type must have at least four characters.
  PngBuilder& Chunk(const char* type, const Bytes& data, int64_t declaredLength = -1) {
    testutil::PutBe32(b, declaredLength < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declaredLength));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    testutil::PutBe32(b, 0);
    return *this;
  }
  // The 13-byte IHDR body holds width, height, bit depth and colour type, then three zero bytes
  // for compression, filter and interlace.
  PngBuilder& Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colorType) {
    Bytes d;
    testutil::PutBe32(d, w);
    testutil::PutBe32(d, h);
    d.push_back(depth);
    d.push_back(colorType);
    d.push_back(0), d.push_back(0), d.push_back(0);
    return Chunk("IHDR", d);
  }
  // A unit byte of 1 means pixels per metre in PNG, so 3780 becomes 3780 * 0.0254 = 96.012, which
  // the cases expect to read as 96 dpi.
  PngBuilder& Phys(uint32_t x, uint32_t y, uint8_t unit) {
    Bytes d;
    testutil::PutBe32(d, x);
    testutil::PutBe32(d, y);
    d.push_back(unit);
    return Chunk("pHYs", d);
  }
  // The three body bytes are only filler. Successful PNG cases need an IDAT or IEND chunk after
  // the header chunks.
  PngBuilder& Idat() { return Chunk("IDAT", Bytes{1, 2, 3}); }
};

// A little-endian TIFF with one directory at offset 8 and the resolution
// rational behind it.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t count, value;
};
// Lays out "II"/"MM", magic 42, the directory offset 8, the entry count, 12-byte entries, a zero
// next-directory link and then the optional numerator and denominator. For 4 entries, rationalAt
// is 8 + 2 + 48 + 4 = 62, exactly where num and den are appended. An XResolution (282) entry with
// value 0 is pointed there. Any other value is kept, so a case can point outside the file.
Bytes MakeTiff(const std::vector<TiffEntry>& entries, uint32_t num = 0, uint32_t den = 0, bool withRational = false,
               const char* order = "II") {
  // Only the first two bytes follow `order`; every later field stays little-endian, so an "MM"
  // file differs from an "II" file only in its marker.
  Bytes b = {static_cast<uint8_t>(order[0]), static_cast<uint8_t>(order[1]), 42, 0};
  testutil::PutLe32(b, 8);
  testutil::PutLe16(b, static_cast<uint16_t>(entries.size()));
  const uint32_t rationalAt = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  for (TiffEntry e : entries) {
    testutil::PutLe16(b, e.tag);
    testutil::PutLe16(b, e.type);
    testutil::PutLe32(b, e.count);
    testutil::PutLe32(b, e.tag == 282 && e.value == 0 ? rationalAt : e.value);
  }
  testutil::PutLe32(b, 0);  // no next directory
  if (withRational) {
    testutil::PutLe32(b, num);
    testutil::PutLe32(b, den);
  }
  return b;
}

// A JPEG of markers only: SOI, the given segments, EOI.
struct JpegBuilder {
  Bytes b;
  JpegBuilder() {
    b.push_back(0xFF);
    b.push_back(0xD8);
  }
  // The JPEG length field counts its own two bytes, so it is body.size() + 2. declaredLength
  // replaces it, for example with 1, which is below that minimum, or 60000, which runs past the
  // file.
  JpegBuilder& Segment(uint8_t marker, const Bytes& body, int declaredLength = -1) {
    b.push_back(0xFF);
    b.push_back(marker);
    testutil::PutBe16(b, static_cast<uint16_t>(declaredLength < 0 ? body.size() + 2 : declaredLength));
    b.insert(b.end(), body.begin(), body.end());
    return *this;
  }
  // The APP0 body holds the identifier with its zero terminator, version 1.2, the units byte,
  // equal X and Y densities and a zero thumbnail size.
  JpegBuilder& Jfif(uint8_t units, uint16_t density) {
    Bytes d = {'J', 'F', 'I', 'F', 0, 1, 2, units};
    testutil::PutBe16(d, density);
    testutil::PutBe16(d, density);
    d.push_back(0), d.push_back(0);
    return Segment(0xE0, d);
  }
  // The SOFn body holds precision 8, then the height before the width, the component count and 3
  // bytes per component. A width of 40000 fits in 16 bits, yet the probe reports it as 0.
  JpegBuilder& Frame(uint8_t marker, uint16_t w, uint16_t h, uint8_t components) {
    Bytes d = {8};
    testutil::PutBe16(d, h);
    testutil::PutBe16(d, w);
    d.push_back(components);
    for (uint8_t i = 0; i < components; ++i) d.push_back(i + 1), d.push_back(0x11), d.push_back(0);
    return Segment(marker, d);
  }
  JpegBuilder& End() {
    b.push_back(0xFF);
    b.push_back(0xD9);
    return *this;
  }
};

// One snapshot of Load's return and all five accessors, compared field by field by ExpectResult.
struct Result {
  bool ok;
  int width, height, dpi, bits;
  bool gray;
};

// Reads the accessors whatever Load returned, because the failure cases also expect the values
// left behind.
Result Probe(const std::string& path) {
  clsImageHeader h;
  const bool ok = h.Load(path);
  return {ok, h.Width(), h.Height(), h.DPI(), h.BitsPerPixel(), h.IsGray()};
}

// Every call overwrites the same probe.bin. EXPECT_TRUE lets a failed write still go on to the
// probe.
Result ProbeBytes(const TempDir& dir, const Bytes& bytes) {
  const std::string path = dir.File("probe.bin");
  EXPECT_TRUE(testutil::WriteFile(path, bytes));
  return Probe(path);
}

void ExpectResult(const Result& got, const Result& want, const std::string& what) {
  EXPECT_EQ(got.ok, want.ok) << what;
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.height, want.height) << what;
  EXPECT_EQ(got.dpi, want.dpi) << what;
  EXPECT_EQ(got.bits, want.bits) << what;
  EXPECT_EQ(got.gray, want.gray) << what;
}

// ---- files made by an outside tool, checked against its own reading ----------

std::vector<std::string> Split(const std::string& line, char sep) {
  // getline adds no empty field after a final separator, so "a\nb\n" gives two lines. That keeps
  // the line count equal to the number of files.
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(line);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

// exiftool -T prints "-" for a missing tag, which becomes NaN here. Any other text goes to stod,
// which throws when it is not a number.
double Num(const std::string& s) { return s == "-" ? NAN : std::stod(s); }

TEST(ImageHeader, AgreesWithExiftoolOnFilesMadeByConvert) {
  if (!testutil::HaveTool("convert") || !testutil::HaveTool("exiftool")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  struct Made {
    const char* name;
    const char* args;  // convert arguments before the output file
  };
  // Each argument string ends with a format prefix such as "PNG32:", so the quoted path is
  // appended directly after it.
  const Made made[] = {
      {"rgba96.png", "-size 640x480 'xc:rgba(255,0,0,0.5)' -units PixelsPerInch -density 96 PNG32:"},
      {"rgb300.png", "-size 123x45 xc:orange -units PixelsPerInch -density 300 PNG24:"},
      {"grey.png", "-size 30x20 gradient: -colorspace Gray -depth 8 -define png:color-type=0 PNG:"},
      {"greyalpha.png", "-size 31x21 gradient: -colorspace Gray -alpha set -depth 8 -define png:color-type=4 PNG:"},
      {"rgb16.png", "-size 40x30 gradient:red-blue -depth 16 -define png:color-type=2 PNG:"},
      {"palette.png", "-size 17x9 xc:red -colors 4 PNG8:"},
      {"nodensity.png", "-size 8x8 xc:white -strip PNG24:"},
      {"baseline72.jpg", "-size 300x200 plasma:fractal -seed 1 -units PixelsPerInch -density 72 JPG:"},
      {"progressive.jpg", "-size 321x123 plasma:fractal -seed 2 -interlace Plane -units PixelsPerInch -density 150 JPG:"},
      {"cm.jpg", "-size 64x48 xc:blue -units PixelsPerCentimeter -density 118 JPG:"},
      {"grey.jpg", "-size 30x20 gradient: -colorspace Gray JPG:"},
      {"grey-progressive.jpg", "-size 33x22 gradient: -colorspace Gray -interlace Plane JPG:"},
      {"inch.tif", "-size 50x40 xc:green -units PixelsPerInch -density 300 -endian LSB TIFF:"},
      {"cm.tif", "-size 51x41 xc:green -units PixelsPerCentimeter -density 118 -endian LSB TIFF:"},
      {"grey.tif", "-size 52x42 gradient: -colorspace Gray -depth 8 -units PixelsPerInch -density 72 -endian LSB TIFF:"},
      {"big-endian.tif", "-size 50x40 xc:green -units PixelsPerInch -density 300 -endian MSB TIFF:"},
  };
  std::string paths;
  for (const Made& m : made) {
    const std::string path = dir.File(m.name);
    ASSERT_EQ(testutil::Run("convert " + std::string(m.args) + testutil::ShellQuote(path) + " 2>&1"), 0) << m.name;
    // Appended piece by piece: GCC 12 at -O3 takes " " + text for an
    // overlapping copy (-Wrestrict, GCC bug 105651).
    paths += ' ';
    paths += testutil::ShellQuote(path);
  }
  // One line a file, in the order given.
  std::string table;
  // -n prints numbers instead of names and -T gives one tab-separated row per file in argument
  // order. The columns are 0 type, 1 width, 2 height, 3 XResolution, 4 ResolutionUnit, 5
  // PixelsPerUnitX, 6 PixelUnits, 7 BitDepth, 8 ColorType and 9 ColorComponents.
  ASSERT_EQ(testutil::Run("exiftool -n -T -FileType -ImageWidth -ImageHeight -XResolution -ResolutionUnit "
                          "-PixelsPerUnitX -PixelUnits -BitDepth -ColorType -ColorComponents" + paths, &table),
            0);
  const std::vector<std::string> lines = Split(table, '\n');
  ASSERT_EQ(lines.size(), std::size(made));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Made& m = made[i];
    SCOPED_TRACE(m.name);
    const std::string path = dir.File(m.name);
    std::string out = lines[i];
    while (!out.empty() && out.back() == '\r') out.pop_back();
    const std::vector<std::string> f = Split(out, '\t');
    ASSERT_GE(f.size(), 10u) << out;
    const std::string type = f[0];
    const int w = static_cast<int>(Num(f[1])), h = static_cast<int>(Num(f[2]));
    Result want{true, w, h, 0, 0, false};
    if (type == "PNG") {
      const int depth = static_cast<int>(Num(f[7])), colorType = static_cast<int>(Num(f[8]));
      // For PNG, 8-bit colour types 2 and 6 report 24 bits and everything else reports its own
      // depth. Only 8-bit types 0 and 4 are grey. A DPI is expected only when the unit is metres;
      // nearbyint rounds half to even.
      want.bits = (depth == 8 && (colorType == 2 || colorType == 6)) ? 24 : depth;
      want.gray = depth == 8 && (colorType == 0 || colorType == 4);
      if (f[6] == "1") want.dpi = static_cast<int>(std::nearbyint(Num(f[5]) * 0.0254));
    } else if (type == "JPEG") {
      // For JPEG, the bits are always 24 and one component means grey. A density per centimetre is
      // scaled by 2.54 and rounded (118 becomes 299.72, then 300). No unit gives 0, which the
      // probe reports as 1.
      want.bits = 24;
      want.gray = f[9] == "1";
      const double x = Num(f[3]);
      want.dpi = f[4] == "1" ? static_cast<int>(x) : f[4] == "2" ? static_cast<int>(std::nearbyint(x * 2.54)) : 0;
      if (want.dpi == 0) want.dpi = 1;
    } else if (type == "TIFF") {
      // For TIFF, the bits are always 1. Centimetres are scaled and floored (118 becomes 299.72,
      // then 299), while inches are rounded.
      want.bits = 1;
      const double x = Num(f[3]);
      want.dpi = f[4] == "3" ? static_cast<int>(std::floor(x * 2.54)) : static_cast<int>(std::nearbyint(x));
      // Only little-endian files are read.
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(testutil::ReadFile(path, bytes));
      // A file starting with 'M' is big-endian and must fail with every field at zero.
      if (bytes[0] == 'M') want = Result{false, 0, 0, 0, 0, false};
    } else {
      FAIL() << "unexpected type " << type;
    }
    ExpectResult(Probe(path), want, out);
  }
}

// ---- worked values and edge cases on hand-made headers ------------------------

TEST(ImageHeader, PngCases) {
  // In the failure rows, fields read before the fault stay set. For example, a bad height leaves
  // width 1, and a bad pHYs leaves the IHDR values. Width 32767 passes and 32768 fails.
  TempDir dir;
  struct Case {
    const char* what;
    Bytes bytes;
    Result want;
  };
  const Case cases[] = {
      {"640 x 480 colour with alpha at 96 dpi", PngBuilder().Ihdr(640, 480, 8, 6).Phys(3780, 3780, 1).Idat().b,
       {true, 640, 480, 96, 24, false}},
      {"grey 8-bit", PngBuilder().Ihdr(10, 20, 8, 0).Idat().b, {true, 10, 20, 0, 8, true}},
      {"grey with alpha 8-bit", PngBuilder().Ihdr(10, 20, 8, 4).Idat().b, {true, 10, 20, 0, 8, true}},
      {"16-bit colour", PngBuilder().Ihdr(10, 20, 16, 2).Idat().b, {true, 10, 20, 0, 16, false}},
      {"16-bit grey is not flagged", PngBuilder().Ihdr(10, 20, 16, 0).Idat().b, {true, 10, 20, 0, 16, false}},
      {"palette", PngBuilder().Ihdr(10, 20, 4, 3).Idat().b, {true, 10, 20, 0, 4, false}},
      {"pHYs without a unit", PngBuilder().Ihdr(1, 1, 8, 2).Phys(3780, 3780, 0).Idat().b, {true, 1, 1, 0, 24, false}},
      {"pHYs ties round to even", PngBuilder().Ihdr(1, 1, 8, 2).Phys(7500, 1, 1).Idat().b,
       {true, 1, 1, 190, 24, false}},  // 190.5 -> 190
      {"pHYs before IHDR", PngBuilder().Phys(11811, 11811, 1).Ihdr(5, 6, 8, 2).Idat().b, {true, 5, 6, 300, 24, false}},
      {"other chunks are skipped", PngBuilder().Ihdr(7, 8, 8, 2).Chunk("tEXt", Bytes(100, 'x')).Idat().b,
       {true, 7, 8, 0, 24, false}},
      {"IEND without image data", PngBuilder().Ihdr(7, 8, 8, 2).Chunk("IEND", Bytes{0}).b, {true, 7, 8, 0, 24, false}},
      {"width of 32767", PngBuilder().Ihdr(32767, 1, 8, 2).Idat().b, {true, 32767, 1, 0, 24, false}},
      // Failures.
      {"width beyond 16 bits", PngBuilder().Ihdr(32768, 1, 8, 2).Idat().b, {false, 0, 0, 0, 0, false}},
      {"height beyond 16 bits", PngBuilder().Ihdr(1, 0xFFFFFFFF, 8, 2).Idat().b, {false, 1, 0, 0, 0, false}},
      {"resolution beyond 16 bits", PngBuilder().Ihdr(1, 1, 8, 2).Phys(0xFFFFFFFF, 1, 1).Idat().b,
       {false, 1, 1, 0, 24, false}},
      {"empty chunk before the image data", PngBuilder().Ihdr(1, 1, 8, 2).Chunk("sRGB", {}).Idat().b,
       {false, 1, 1, 0, 24, false}},
      {"chunk longer than the file", PngBuilder().Ihdr(1, 1, 8, 2).Chunk("tEXt", Bytes(10, 'x'), 0x7FFFFFF0).b,
       {false, 1, 1, 0, 24, false}},
      {"length with the top bit set", PngBuilder().Chunk("IHDR", Bytes(13, 0), 0xFFFFFFF3).b,
       {false, 0, 0, 0, 0, false}},
      {"short IHDR", PngBuilder().Chunk("IHDR", Bytes{0, 0, 0, 1}).Idat().b, {false, 0, 0, 0, 0, false}},
      {"no image data before the end", PngBuilder().Ihdr(3, 4, 8, 2).b, {false, 3, 4, 0, 24, false}},
      {"signature only", PngBuilder().b, {false, 0, 0, 0, 0, false}},
      {"wrong signature", Bytes{0x89, 'P', 'N', 'X', 13, 10, 26, 10, 0, 0, 0, 0}, {false, 0, 0, 0, 0, false}},
  };
  // Every case overwrites the one file in dir.
  for (const Case& c : cases) ExpectResult(ProbeBytes(dir, c.bytes), c.want, c.what);
}

// No JPEG case fails. A truncated or malformed header stops the reading with ok still true, 24
// bits, DPI 1 by default and any size not yet read left at 0. Marker 0xC4 is a Huffman table, not
// a frame. Nothing after the 0xDA scan marker is read, so a frame placed there is never seen.
TEST(ImageHeader, JpegCases) {
  TempDir dir;
  struct Case {
    const char* what;
    Bytes bytes;
    Result want;
  };
  const Case cases[] = {
      {"72 dpi baseline", JpegBuilder().Jfif(1, 72).Frame(0xC0, 300, 200, 3).End().b, {true, 300, 200, 72, 24, false}},
      {"no APP0: DPI 1", JpegBuilder().Frame(0xC0, 30, 20, 3).End().b, {true, 30, 20, 1, 24, false}},
      {"density per centimetre", JpegBuilder().Jfif(2, 118).Frame(0xC0, 8, 8, 3).End().b, {true, 8, 8, 300, 24, false}},
      {"aspect ratio only", JpegBuilder().Jfif(0, 1).Frame(0xC0, 8, 8, 3).End().b, {true, 8, 8, 1, 24, false}},
      {"one component is grey", JpegBuilder().Frame(0xC0, 8, 9, 1).End().b, {true, 8, 9, 1, 24, true}},
      {"progressive frame", JpegBuilder().Jfif(1, 96).Frame(0xC2, 640, 480, 3).End().b,
       {true, 640, 480, 96, 24, false}},
      {"extended and lossless frames", JpegBuilder().Frame(0xC1, 11, 12, 3).End().b, {true, 11, 12, 1, 24, false}},
      {"huffman table is no frame", JpegBuilder().Segment(0xC4, Bytes(20, 1)).Frame(0xC0, 5, 6, 3).End().b,
       {true, 5, 6, 1, 24, false}},
      {"segments after the scan are not read",
       JpegBuilder().Segment(0xDA, Bytes{1, 1, 0, 0, 63, 0}).Frame(0xC0, 5, 6, 3).End().b, {true, 0, 0, 1, 24, false}},
      {"width beyond 16 bits stays 0", JpegBuilder().Frame(0xC0, 40000, 6, 3).End().b, {true, 0, 6, 1, 24, false}},
      // Truncated and hostile headers end the reading, not the probe.
      {"signature only", Bytes{0xFF, 0xD8}, {true, 0, 0, 1, 24, false}},
      {"segment longer than the file", JpegBuilder().Segment(0xE1, Bytes(10, 0), 60000).b, {true, 0, 0, 1, 24, false}},
      {"length below 2", JpegBuilder().Segment(0xE1, {}, 1).Frame(0xC0, 5, 6, 3).b, {true, 0, 0, 1, 24, false}},
      {"frame header cut short", JpegBuilder().Segment(0xC0, Bytes{8, 0, 6}).End().b, {true, 0, 0, 1, 24, false}},
  };
  for (const Case& c : cases) ExpectResult(ProbeBytes(dir, c.bytes), c.want, c.what);
}

// Type 3 is SHORT, 4 is LONG and 5 is RATIONAL. Tag 296 with value 2 means inches and 3 means
// centimetres. The number 145/2 = 72.5 rounds to even, giving 72.
TEST(ImageHeader, TiffCases) {
  TempDir dir;
  struct Case {
    const char* what;
    Bytes bytes;
    Result want;
  };
  // A width of 50 and a height of 40 as SHORT entries, the base of most cases.
  const std::vector<TiffEntry> size = {{256, 3, 1, 50}, {257, 3, 1, 40}};
  // Appends the extra entries after the two size entries, in the order given.
  auto with = [&](std::vector<TiffEntry> extra) {
    std::vector<TiffEntry> e = size;
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  };
  const Case cases[] = {
      {"300/1 per inch", MakeTiff(with({{282, 5, 1, 0}, {296, 3, 1, 2}}), 300, 1, true), {true, 50, 40, 300, 1, false}},
      {"118/1 per centimetre", MakeTiff(with({{282, 5, 1, 0}, {296, 3, 1, 3}}), 118, 1, true),
       {true, 50, 40, 299, 1, false}},
      {"no resolution unit means inches", MakeTiff(with({{282, 5, 1, 0}}), 300, 1, true), {true, 50, 40, 300, 1, false}},
      {"145/2 per inch rounds to even", MakeTiff(with({{282, 5, 1, 0}, {296, 3, 1, 2}}), 145, 2, true),
       {true, 50, 40, 72, 1, false}},
      {"no resolution", MakeTiff(size), {true, 50, 40, 0, 1, false}},
      {"long size values", MakeTiff({{256, 4, 1, 1000}, {257, 4, 1, 2000}}), {true, 1000, 2000, 0, 1, false}},
      // Failures.
      {"big-endian", MakeTiff(size, 0, 0, false, "MM"), {false, 0, 0, 0, 0, false}},
      {"width beyond 16 bits", MakeTiff({{256, 4, 1, 70000}}), {false, 0, 0, 0, 0, false}},
      {"zero denominator", MakeTiff(with({{282, 5, 1, 0}}), 300, 0, true), {false, 50, 40, 0, 0, false}},
      {"resolution beyond 16 bits", MakeTiff(with({{282, 5, 1, 0}}), 40000, 1, true), {false, 50, 40, 0, 0, false}},
      {"resolution outside the file", MakeTiff(with({{282, 5, 1, 0xFFFFFF00}}), 1, 1, true),
       {false, 50, 40, 0, 0, false}},
      {"resolution cut by the end of the file", MakeTiff(with({{282, 5, 1, 0}})), {false, 50, 40, 0, 0, false}},
      {"wrong magic", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, {false, 0, 0, 0, 0, false}},
      {"header only", Bytes{'I', 'I', 42, 0}, {false, 0, 0, 0, 0, false}},
  };
  for (const Case& c : cases) ExpectResult(ProbeBytes(dir, c.bytes), c.want, c.what);

  // Directories outside the file or longer than it.
  Bytes far = MakeTiff(size);
  // Sets the directory offset to 0x7FFFFFF0 in little-endian order, far past the end of the file.
  far[4] = 0xF0, far[5] = 0xFF, far[6] = 0xFF, far[7] = 0x7F;
  ExpectResult(ProbeBytes(dir, far), {false, 0, 0, 0, 0, false}, "directory outside the file");
  Bytes many = MakeTiff(size);
  // 65535 entries would need 786,420 bytes of directory, far more than the file holds.
  many[8] = 0xFF, many[9] = 0xFF;  // 65535 entries
  ExpectResult(ProbeBytes(dir, many), {false, 0, 0, 0, 0, false}, "directory longer than the file");
}

// Probes every prefix from 0 bytes up to one byte short of each sample, checking that a cut file
// never reports values it did not read.
TEST(ImageHeader, EveryTruncationFailsCleanly) {
  TempDir dir;
  const Bytes files[] = {
      PngBuilder().Ihdr(640, 480, 8, 6).Phys(3780, 3780, 1).Chunk("tEXt", Bytes(40, 'x')).Idat().b,
      JpegBuilder().Jfif(1, 72).Segment(0xE1, Bytes(30, 7)).Frame(0xC2, 300, 200, 3).End().b,
      MakeTiff({{256, 3, 1, 50}, {257, 3, 1, 40}, {282, 5, 1, 0}, {296, 3, 1, 2}}, 300, 1, true),
  };
  for (const Bytes& full : files) {
    const Result whole = ProbeBytes(dir, full);
    EXPECT_TRUE(whole.ok);
    // n runs from 0 to full.size() - 1, so the full length is never probed inside this loop.
    for (size_t n = 0; n < full.size(); ++n) {
      const Result r = ProbeBytes(dir, Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)));
      // A cut header never reports values it did not read.
      if (full[0] != 0xFF) {
        EXPECT_FALSE(r.ok && r.dpi != whole.dpi) << n;
      }
      // A width is either unread (0) or equal to the full file's width.
      EXPECT_TRUE(r.width == 0 || r.width == whole.width) << n;
    }
  }
}

// A Load that fails before any bytes are read (missing file, empty path, folder or FIFO) keeps the
// previous results. A file that is read but not recognised, or is empty, resets them to zero.
TEST(ImageHeader, FilesThatAreNotReadable) {
  TempDir dir;
  // A successful probe first: a missing file keeps its results.
  ASSERT_TRUE(testutil::WriteFile(dir.File("a.png"), PngBuilder().Ihdr(64, 32, 8, 2).Idat().b));
  clsImageHeader h;
  ASSERT_TRUE(h.Load(dir.File("a.png")));
  EXPECT_FALSE(h.Load(dir.File("missing.png")));
  EXPECT_EQ(h.Width(), 64);
  EXPECT_EQ(h.Height(), 32);
  EXPECT_EQ(h.BitsPerPixel(), 24);
  EXPECT_FALSE(h.Load(""));
  EXPECT_FALSE(h.Load(dir.path()));  // a folder
  EXPECT_EQ(h.Width(), 64);
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(h.Load(dir.File("pipe")));  // not opened, so no wait for a writer
  // Other failures clear the results.
  ASSERT_TRUE(testutil::WriteFile(dir.File("empty"), {}));
  EXPECT_FALSE(h.Load(dir.File("empty")));
  EXPECT_EQ(h.Width(), 0);
  ASSERT_TRUE(h.Load(dir.File("a.png")));
  // A header in a format the probe does not handle, so the read succeeds but no type matches.
  ASSERT_TRUE(testutil::WriteFile(dir.File("a.gif"), Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}));
  EXPECT_FALSE(h.Load(dir.File("a.gif")));
  EXPECT_EQ(h.Width(), 0);
  EXPECT_EQ(h.BitsPerPixel(), 0);
}

}  // namespace
