// The PNG reader against outside pictures (written by ImageMagick) and
// against files made here, through the platform decoder, through our own
// decoder with zlib, and through our own decoder with our own inflate.
#include "codecs/cPNGparser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/source_cache.h"
#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_probe.h"
#include "png_fixtures.h"
#include "support/numbered.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pngfix::Path;

// Everything one decode can show, copied out so that tests can compare it after the parser and the
// surface are gone. result is what LoadStream returned, and picture says whether the surface ended
// up holding bits; the two differ for a file that is a PNG but gives no picture.
struct Load {
  bool result = false;
  int32_t width = 0, height = 0;
  bool picture = false;
  bool alpha = false;
  int32_t imageType = 0;
  Bytes pixels;  // top row first
  std::string reason;
  fileio::IoResult failure;  // the surface's note of why it holds no picture
};

// Runs one LoadStream under the given path, which the scope holds for the length of the call. A
// negative length stands for the whole array's size, not the size less the offset, so a caller
// that passes an offset also passes a length. Every field is read even after a refusal, so the
// tests see the surface as the parser left it.
Load Decode(const Bytes& file, Path path, int32_t offset = 0, int32_t length = -1) {
  pngfix::PathScope scope(path);
  c32bppDIB dib;
  cPNGparser parser;
  Load l;
  l.result = parser.LoadStream(file, dib, offset, length < 0 ? static_cast<int32_t>(file.size()) : length);
  l.picture = dib.Handle() != nullptr;
  l.width = dib.Width();
  l.height = dib.Height();
  l.alpha = dib.Alpha();
  l.imageType = dib.ImageType();
  l.pixels = pngfix::TopDown(dib);
  l.reason = parser.FailureReason();
  l.failure = dib.LoadFailure();
  return l;
}

// The three decoding routes. Tests that check the reader's own messages, its Alpha flag or its own
// rules loop over kOwnPaths, which leaves the platform decoder out.
const Path kPaths[] = {Path::Platform, Path::Own, Path::OwnNoZlib};
const Path kOwnPaths[] = {Path::Own, Path::OwnNoZlib};

// ---- pictures written by ImageMagick ----------------------------------------

// Reads a PAM with 8- or 16-bit samples into high bytes, as R, G, B, A.
bool ReadPamRGBA(const std::string& path, int& width, int& height, Bytes& rgba) {
  // The header is read line by line. Keys other than the four below, such as TUPLTYPE, are passed
  // over.
  std::ifstream in(path, std::ios::binary);
  std::string line, word;
  int depth = 0, maxval = 0;
  width = height = 0;
  // A PAM must start with the P7 magic line; anything else is refused before any other reading.
  std::getline(in, line);
  if (line != "P7") return false;
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream ls(line);
    ls >> word;
    if (word == "WIDTH") ls >> width;
    else if (word == "HEIGHT") ls >> height;
    else if (word == "DEPTH") ls >> depth;
    else if (word == "MAXVAL") ls >> maxval;
  }
  // Only 1 to 4 channels and a maximum of 255 or 65535 are accepted. A missing key leaves its
  // value at zero and so fails here.
  if (width <= 0 || height <= 0 || depth < 1 || depth > 4 || (maxval != 255 && maxval != 65535)) return false;
  const int sampleBytes = maxval == 255 ? 1 : 2;
  std::vector<char> raw(static_cast<size_t>(width) * height * depth * sampleBytes);
  // A file shorter than its header promises makes the read fail, and the whole call returns false.
  if (!in.read(raw.data(), static_cast<std::streamsize>(raw.size()))) return false;
  rgba.clear();
  for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
    uint8_t s[4];
    // Only the first byte of each sample is kept. For 16-bit PAMs that is the big-endian high
    // byte, which matches the surface keeping the high byte: 0x12FF becomes 0x12.
    for (int c = 0; c < depth; ++c) s[c] = static_cast<uint8_t>(raw[(p * depth + c) * sampleBytes]);
    // Depth 1 is grey, 2 grey and alpha, 3 RGB and 4 RGBA. Grey is copied into all three colours,
    // and the last channel is taken as alpha when there is one.
    const bool grey = depth <= 2, alpha = depth == 2 || depth == 4;
    rgba.push_back(s[0]);
    rgba.push_back(grey ? s[0] : s[1]);
    rgba.push_back(grey ? s[0] : s[2]);
    // Sources without an alpha channel are fully opaque.
    rgba.push_back(alpha ? s[depth - 1] : 255);
  }
  return true;
}

// B, G, R, A premultiplied by truncation.
Bytes Premultiplied(const Bytes& rgba) {
  // Each colour is multiplied by alpha and divided by 255 with integer division, so fractions are
  // dropped. For R 255, G 128, B 1 and A 127 the output is B 0, G 63 (16256 / 255 = 63.7), R 127,
  // A 127.
  Bytes out;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    out.push_back(static_cast<uint8_t>(rgba[i + 2] * a / 255));
    out.push_back(static_cast<uint8_t>(rgba[i + 1] * a / 255));
    out.push_back(static_cast<uint8_t>(rgba[i] * a / 255));
    out.push_back(static_cast<uint8_t>(a));
  }
  return out;
}

// Every PAM source is 37 x 23. Neither side is a multiple of 8, so packed 1-, 2- and 4-bit rows
// end partway through a byte.
constexpr int kW = 37, kH = 23;

// Writes a 16-bit PAM with each sample high byte first. samples must hold kW * kH * depth values
// in row order; nothing here checks the count.
void WritePam(const std::string& path, const char* tuple, int depth, const std::vector<uint16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << kW << "\nHEIGHT " << kH << "\nDEPTH " << depth << "\nMAXVAL 65535\nTUPLTYPE " << tuple
      << "\nENDHDR\n";
  // put returns the stream, so the high and low bytes of each sample are written in order.
  for (uint16_t v : samples) out.put(static_cast<char>(v >> 8)).put(static_cast<char>(v));
}

// Calls f once per pixel, rows from the top and pixels left to right, and appends whatever samples
// it returns. f must therefore return exactly the channel count of the PAM being written.
template <typename F>
std::vector<uint16_t> Grid(F f) {
  std::vector<uint16_t> out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (uint16_t v : f(x, y)) out.push_back(v);
  return out;
}

// The first seven indexes give fixed colours. Later ones are built from the index, and each 8-bit
// value is multiplied by 257 so that both bytes are equal (0xAB becomes 0xABAB), so the 8-bit
// palette writer loses nothing.
std::vector<uint16_t> PaletteColour(int i) {
  static const uint16_t fixed[][3] = {{0xFFFF, 0, 0},           {0, 0xC000, 0x4000}, {0x2000, 0x2000, 0xFFFF},
                                      {0xFFFF, 0xFFFF, 0},      {0x8000, 0x4000, 0x2000}, {0, 0, 0},
                                      {0xFFFF, 0xFFFF, 0xFFFF}};
  // A negative index would read outside the table; every caller passes a non-negative modulus.
  if (i < 7) return {fixed[i][0], fixed[i][1], fixed[i][2]};
  return {static_cast<uint16_t>(((i * 997) & 0xFF) * 257), static_cast<uint16_t>(((i * 31) & 0xFF) * 257),
          static_cast<uint16_t>(((i * 7 + 100) & 0xFF) * 257)};
}

// Appends one more sample, used to put an alpha after a three-sample colour.
std::vector<uint16_t> With(std::vector<uint16_t> v, uint16_t extra) {
  v.push_back(extra);
  return v;
}

// Greys whose high byte is never 0x34, the transparent grey of the keyed
// sources (so 16-bit keys cannot catch other pixels by their high byte).
uint16_t Grey(int x, int y) {
  // A grey spread over the 16-bit range by position. For x 1 and y 0 it is 1777, which is 0x06F1.
  uint16_t g = static_cast<uint16_t>((x * 1777 + y * 911) & 0xFFFF);
  // Moves a high byte of 0x34 up to 0x35. 0x34FF + 0x100 is 0x35FF, so this never overflows.
  if ((g >> 8) == 0x34) g = static_cast<uint16_t>(g + 0x100);
  return g;
}

// Writes each PAM source that kMagickCases names into dir.
void WriteSources(const testutil::TempDir& dir) {
  WritePam(dir.File("grey.pam"), "GRAYSCALE", 1, Grid([](int x, int y) { return std::vector<uint16_t>{Grey(x, y)}; }));
  WritePam(dir.File("greykey.pam"), "GRAYSCALE_ALPHA", 2, Grid([](int x, int y) {
             // Every transparent pixel shares the one colour 0x3456 with alpha 0, and every other
             // pixel is opaque, so the transparency can be written as a single grey key.
             return (x + 2 * y) % 9 == 0 ? std::vector<uint16_t>{0x3456, 0} : std::vector<uint16_t>{Grey(x, y), 0xFFFF};
           }));
  // For low depths: opaque greys in the upper half, so no opaque pixel
  // shares the transparent black's quantised value.
  WritePam(dir.File("greykeylow.pam"), "GRAYSCALE_ALPHA", 2, Grid([](int x, int y) {
             // The transparent pixels are black, and the opaque greys all have the top bit set, so
             // they stay in the upper half after reduction to 1, 2 or 4 bits.
             return (x + 2 * y) % 9 == 0 ? std::vector<uint16_t>{0, 0}
                                         : std::vector<uint16_t>{static_cast<uint16_t>(0x8000 | Grey(x, y)), 0xFFFF};
           }));
  WritePam(dir.File("greyalpha.pam"), "GRAYSCALE_ALPHA", 2, Grid([](int x, int y) {
             // Alpha is 0 where x + y is a multiple of 6 and full where x * y leaves 1 mod 5.
             // Elsewhere it is x * 3000 + y * 500 cut to 16 bits, which gives partial values. At x
             // 36 that sum passes 65535 and wraps.
             const uint16_t a = (x + y) % 6 == 0 ? 0 : (x * y) % 5 == 1 ? 0xFFFF : static_cast<uint16_t>(x * 3000 + y * 500);
             return std::vector<uint16_t>{Grey(x, y), a};
           }));
  auto rgb = [](int x, int y) {
    // Red always has its top bit set, while green and blue wrap at 16 bits.
    return std::vector<uint16_t>{static_cast<uint16_t>(((x * 1800 + y * 7) & 0xFFFF) | 0x8000),
                                 static_cast<uint16_t>((y * 2900) & 0xFFFF), static_cast<uint16_t>((x * y * 97) & 0xFFFF)};
  };
  WritePam(dir.File("rgb.pam"), "RGB", 3, Grid(rgb));
  WritePam(dir.File("rgbkey.pam"), "RGB_ALPHA", 4, Grid([&](int x, int y) {
             // The transparent colour's red, 0x1234, has its top bit clear, and every opaque red
             // has it set. So no opaque pixel matches the RGB key.
             return (x + 2 * y) % 9 == 0 ? std::vector<uint16_t>{0x1234, 0x5678, 0x9ABC, 0} : With(rgb(x, y), 0xFFFF);
           }));
  WritePam(dir.File("rgba.pam"), "RGB_ALPHA", 4, Grid([&](int x, int y) {
             const uint16_t a = (x + 2 * y) % 7 == 0 ? 0 : (x * y) % 5 == 1 ? 0xFFFF : static_cast<uint16_t>(x * 1771 + y * 900);
             return With(rgb(x, y), a);
           }));
  // Two colours in a checkerboard, for a 1-bit palette.
  WritePam(dir.File("pal2.pam"), "RGB", 3, Grid([](int x, int y) { return PaletteColour((x + y) % 2); }));
  WritePam(dir.File("pal2key.pam"), "RGB_ALPHA", 4, Grid([](int x, int y) {
             // One opaque colour and transparent black: two palette entries, one of them
             // transparent.
             return (x + y) % 3 ? With(PaletteColour(0), 0xFFFF) : std::vector<uint16_t>{0, 0, 0, 0};
           }));
  WritePam(dir.File("pal4.pam"), "RGB_ALPHA", 4, Grid([](int x, int y) {
             // Three colours plus transparent black, four entries, which fit a 2-bit palette.
             return (x + 2 * y) % 5 ? With(PaletteColour((x * 3 + y) % 3), 0xFFFF) : std::vector<uint16_t>{0, 0, 0, 0};
           }));
  WritePam(dir.File("pal16.pam"), "RGB_ALPHA", 4, Grid([](int x, int y) {
             // Fifteen colours plus transparent black fill the 16 entries of a 4-bit palette.
             return (x + 2 * y) % 5 ? With(PaletteColour((x * 3 + y * 5) % 15), 0xFFFF) : std::vector<uint16_t>{0, 0, 0, 0};
           }));
  // Indexes run from 0 to 199, which needs an 8-bit palette.
  WritePam(dir.File("pal200.pam"), "RGB", 3, Grid([](int x, int y) { return PaletteColour((x * 7 + y * 3 + x * y) % 200); }));
  WritePam(dir.File("palalpha.pam"), "RGB_ALPHA", 4, Grid([](int x, int y) {
             // Ten colours times four alphas, including 0x8000 and 0x2000, so that palette entries
             // carry partial alpha.
             static const uint16_t alphas[4] = {0xFFFF, 0x8000, 0x2000, 0};
             return With(PaletteColour((x * 3 + y * 5) % 10), alphas[(x + y) % 4]);
           }));
}

// One ImageMagick conversion: its source PAM, its options, and the IHDR colour type, depth and
// tRNS presence the written file must show.
struct MagickCase {
  const char* name;
  const char* source;
  const char* options;  // ImageMagick options; "PNG8:" marks the 8-bit palette writer
  uint8_t colorType, depth;
  bool trns;
};

// Each case yields two files, one without and one with interlace. files_ holds them at 2 * case
// and 2 * case + 1, and the test relies on that order.
const MagickCase kMagickCases[] = {
    {"grey 1", "grey", "-define png:color-type=0 -define png:bit-depth=1", 0, 1, false},
    {"grey 2", "grey", "-define png:color-type=0 -define png:bit-depth=2", 0, 2, false},
    {"grey 4", "grey", "-define png:color-type=0 -define png:bit-depth=4", 0, 4, false},
    {"grey 8", "grey", "-define png:color-type=0 -define png:bit-depth=8", 0, 8, false},
    {"grey 16", "grey", "-define png:color-type=0 -define png:bit-depth=16", 0, 16, false},
    {"grey 1 tRNS", "greykeylow", "-define png:color-type=0 -define png:bit-depth=1", 0, 1, true},
    {"grey 2 tRNS", "greykeylow", "-define png:color-type=0 -define png:bit-depth=2", 0, 2, true},
    {"grey 4 tRNS", "greykeylow", "-define png:color-type=0 -define png:bit-depth=4", 0, 4, true},
    {"grey 8 tRNS", "greykey", "-define png:color-type=0 -define png:bit-depth=8", 0, 8, true},
    {"grey 16 tRNS", "greykey", "-define png:color-type=0 -define png:bit-depth=16", 0, 16, true},
    {"grey+alpha 8", "greyalpha", "-define png:color-type=4 -define png:bit-depth=8", 4, 8, false},
    {"grey+alpha 16", "greyalpha", "-define png:color-type=4 -define png:bit-depth=16", 4, 16, false},
    {"RGB 8", "rgb", "-define png:color-type=2 -define png:bit-depth=8", 2, 8, false},
    {"RGB 16", "rgb", "-define png:color-type=2 -define png:bit-depth=16", 2, 16, false},
    {"RGB 8 tRNS", "rgbkey", "-define png:color-type=2 -define png:bit-depth=8", 2, 8, true},
    {"RGB 16 tRNS", "rgbkey", "-define png:color-type=2 -define png:bit-depth=16", 2, 16, true},
    {"RGBA 8", "rgba", "-define png:color-type=6 -define png:bit-depth=8", 6, 8, false},
    {"RGBA 16", "rgba", "-define png:color-type=6 -define png:bit-depth=16", 6, 16, false},
    {"palette 1", "pal2", "-define png:bit-depth=1 PNG8:", 3, 1, false},
    {"palette 1 tRNS", "pal2key", "-define png:bit-depth=1 PNG8:", 3, 1, true},
    {"palette 2 tRNS", "pal4", "-define png:bit-depth=2 PNG8:", 3, 2, true},
    {"palette 4 tRNS", "pal16", "-define png:bit-depth=4 PNG8:", 3, 4, true},
    {"palette 4 partial alpha", "palalpha", "-type PaletteAlpha -define png:bit-depth=4", 3, 4, true},
    {"palette 8", "pal200", "-define png:bit-depth=8 PNG8:", 3, 8, false},
    {"palette 8 partial alpha", "palalpha", "-type PaletteAlpha -define png:bit-depth=8", 3, 8, true},
};

// One written PNG and the pixels ImageMagick reads back from it, premultiplied like the surface.
// reference stays empty when the PAM could not be read or has another size.
struct MagickFile {
  std::string name;
  Bytes png;
  Bytes reference;  // premultiplied B, G, R, A, top row first
  uint8_t interlace;
};

// Writes all files once for the whole suite. When convert is missing, setup stops with files_
// empty, and the test then fails on its own HaveTool assertion.
class PngFromImageMagick : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Allocated before the tool check, so the test and TearDownTestSuite can always dereference or
    // delete it.
    files_ = new std::vector<MagickFile>();
    if (!testutil::HaveTool("convert")) return;
    dir_ = new testutil::TempDir();
    WriteSources(*dir_);
    // One ImageMagick run per case writes both files (four runs at a time);
    // one more turns every file into its reference pixels.
    std::string script;
    int n = 0;
    for (const MagickCase& c : kMagickCases) {
      std::string options = c.options;
      std::string prefix;
      // An options string ending in PNG8: has those five characters removed. They are put in front
      // of the output file names instead, where ImageMagick reads them as the output format.
      if (options.size() >= 5 && options.compare(options.size() - 5, 5, "PNG8:") == 0) {
        options.resize(options.size() - 5);
        prefix = "PNG8:";
      }
      // One command per case writes out_0.png without interlace and then, with the interlace
      // switch, out_1.png.
      const std::string out = dir_->File("f" + std::to_string(n++));
      script += "convert " + dir_->File(std::string(c.source) + ".pam") + " " + options + " -interlace None -write " +
                prefix + out + "_0.png -interlace PNG " + prefix + out + "_1.png\n";
    }
    // The script holds one command per line.
    testutil::WriteFile(dir_->File("make.txt"), Bytes(script.begin(), script.end()));
    // tr turns each line into a NUL-ended word. xargs then runs each word as its own sh -c, up to
    // four at once, each ImageMagick kept to one thread. Errors are discarded; a failed run shows
    // up later as an empty png or an empty reference. mogrify then writes a 16-bit PAM beside
    // every f*.png for ReadPamRGBA.
    testutil::Run("export MAGICK_THREAD_LIMIT=1; tr '\\n' '\\0' < " + dir_->File("make.txt") +
                  " | xargs -0 -P 4 -n 1 sh -c 2>/dev/null; mogrify -format pam -depth 16 " + dir_->path() +
                  "/f*.png 2>/dev/null");
    // The second pass walks the cases in the same order as the first, so file i still belongs to
    // kMagickCases[i / 2].
    n = 0;
    for (const MagickCase& c : kMagickCases) {
      for (uint8_t interlace = 0; interlace <= 1; ++interlace) {
        MagickFile f;
        f.name = std::string(c.name) + (interlace ? ", interlaced" : "");
        f.interlace = interlace;
        const std::string out = dir_->File(testutil::Numbered("f", n) + "_" + std::to_string(interlace));
        testutil::ReadFile(out + ".png", f.png);
        int w, h;
        Bytes rgba;
        // A reference is kept only when the PAM reads and is 37 x 23. Otherwise the size assertion
        // in the test reports the file.
        if (ReadPamRGBA(out + ".pam", w, h, rgba) && w == kW && h == kH) f.reference = Premultiplied(rgba);
        files_->push_back(std::move(f));
      }
      ++n;
    }
  }
  // Pointers are reset so that a later setup in the same process starts from nothing.
  static void TearDownTestSuite() {
    delete files_;
    delete dir_;
    files_ = nullptr;
    dir_ = nullptr;
  }
  static std::vector<MagickFile>* files_;
  static testutil::TempDir* dir_;
};
std::vector<MagickFile>* PngFromImageMagick::files_ = nullptr;
testutil::TempDir* PngFromImageMagick::dir_ = nullptr;

TEST_F(PngFromImageMagick, EveryKindThroughEveryPathGivesTheReferencePixels) {
  ASSERT_TRUE(testutil::HaveTool("convert"));
  // Two files per case, interlaced and not.
  ASSERT_EQ(files_->size(), std::size(kMagickCases) * 2);
  for (size_t i = 0; i < files_->size(); ++i) {
    const MagickCase& c = kMagickCases[i / 2];
    const MagickFile& f = (*files_)[i];
    {
      // The file is of the intended kind. IHDR data starts at byte 16:
      // width, height, depth, colour type, compression, filter, interlace.
      SCOPED_TRACE(f.name);
      // The signature (8), the IHDR length and type (8), its 13 data bytes and its CRC (4) come to
      // 33 bytes.
      ASSERT_GT(f.png.size(), 33u);
      ASSERT_EQ(f.reference.size(), size_t{kW} * kH * 4);
      // Byte 24 is the depth, 25 the colour type, and 28 the interlace method. Width takes bytes
      // 16 to 19 and height 20 to 23.
      EXPECT_EQ(f.png[24], c.depth);
      EXPECT_EQ(f.png[25], c.colorType);
      EXPECT_EQ(f.png[28], f.interlace);
      const char* trns = "tRNS";
      // The tRNS check only asks whether those four letters appear anywhere in the file.
      EXPECT_EQ(std::search(f.png.begin(), f.png.end(), trns, trns + 4) != f.png.end(), c.trns);
    }
    for (Path path : kPaths) {
      SCOPED_TRACE(f.name + " through " + pngfix::PathName(path));
      const Load l = Decode(f.png, path);
      ASSERT_TRUE(l.result);
      ASSERT_TRUE(l.picture) << l.reason;
      EXPECT_EQ(l.width, kW);
      EXPECT_EQ(l.height, kH);
      EXPECT_EQ(l.imageType, ImageTypes::PNG);
      // The reader's own paths set Alpha exactly when the colour type carries alpha (4 or 6) or a
      // tRNS chunk is present, palette pictures included.
      if (path != Path::Platform) {
        EXPECT_EQ(l.alpha, c.colorType == 4 || c.colorType == 6 || c.trns);
      }
      ASSERT_EQ(l.pixels.size(), f.reference.size());
      // Finds the first differing byte and reports it as a pixel. Byte 160 is pixel 40, which with
      // kW 37 is x 3, y 1.
      size_t firstDiff = 0;
      while (firstDiff < l.pixels.size() && l.pixels[firstDiff] == f.reference[firstDiff]) ++firstDiff;
      EXPECT_EQ(firstDiff, l.pixels.size()) << "first difference at pixel " << firstDiff / 4 << " (x "
                                            << (firstDiff / 4) % kW << ", y " << (firstDiff / 4) / kW << ")";
    }
  }
}

// ---- files made here: every layout, every filter ---------------------------

struct Layout {
  uint8_t colorType, depth;
};
// Every colour type and depth pair that PNG allows: five grey, two RGB, four palette, two
// grey+alpha and two RGBA.
const Layout kLayouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// A transparency chunk that hits some pixels of the picture.
Bytes TrnsFor(const pngfix::Picture& p) {
  // Points at the samples of the centre pixel, so a key built from them hits at least that pixel.
  // For 13 x 7 that is pixel 3 * 13 + 6 = 45.
  const uint16_t* s = &p.samples[(static_cast<size_t>(p.height / 2) * p.width + p.width / 2) * pngfix::Channels(p.colorType)];
  switch (p.colorType) {
    // A grey key is one 16-bit big-endian value, even for low depths.
    case 0: return {static_cast<uint8_t>(s[0] >> 8), static_cast<uint8_t>(s[0])};
    case 2:
      // An RGB key is three 16-bit big-endian values, six bytes in all.
      return {static_cast<uint8_t>(s[0] >> 8), static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1] >> 8),
              static_cast<uint8_t>(s[1]),      static_cast<uint8_t>(s[2] >> 8), static_cast<uint8_t>(s[2])};
    case 3: {
      // Shorter than the palette where it can be: the rest stay opaque.
      const Bytes alphas = {0, 128, 77, 255, 1};
      const size_t entries = p.plte.size() / 3;
      // Takes one entry fewer than the palette holds when it has more than two, and at most five
      // in any case. 200 entries give 5 alphas, 4 give 3, and 2 give 2.
      return Bytes(alphas.begin(), alphas.begin() + static_cast<ptrdiff_t>(std::min<size_t>(entries > 2 ? entries - 1 : entries, 5)));
    }
    // Colour types 4 and 6 get no chunk, since their pixels already carry alpha; the caller skips
    // them anyway.
    default: return {};
  }
}

TEST(PngReader, EveryLayoutSizeFilterAndInterlace) {
  // The sizes include 1 x 1 and shapes thinner than the 8 x 8 interlace block, so some interlace
  // passes are empty.
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {5, 1}, {1, 9}, {13, 7}, {33, 17}};
  int checked = 0;
  for (const Layout& layout : kLayouts) {
    for (uint8_t interlace = 0; interlace <= 1; ++interlace) {
      for (const auto& [w, h] : sizes) {
        for (bool trns : {false, true}) {
          // A tRNS chunk is not allowed with colour types that carry alpha, so those layouts are
          // tried without it only.
          if (trns && (layout.colorType == 4 || layout.colorType == 6)) continue;
          // 8-bit palettes get 200 entries, and lower depths fill all 2^depth entries: 2, 4 or 16.
          const int entries = layout.colorType == 3 ? (layout.depth == 8 ? 200 : 1 << layout.depth) : 0;
          pngfix::Picture p = pngfix::Pattern(w, h, layout.colorType, layout.depth, interlace, entries);
          if (trns) p.trns = TrnsFor(p);
          // pngfix::Cycle() chooses each row's filter, so every filter type appears across the
          // rows.
          const Bytes file = pngfix::Encode(p, pngfix::Cycle(), 7);
          const Bytes expected = pngfix::Expected(p);
          for (Path path : kPaths) {
            SCOPED_TRACE(std::to_string(layout.colorType) + "/" + std::to_string(layout.depth) + " " +
                         std::to_string(w) + "x" + std::to_string(h) + (interlace ? " interlaced" : "") +
                         (trns ? " tRNS" : "") + " through " + pngfix::PathName(path));
            const Load l = Decode(file, path);
            ASSERT_TRUE(l.result && l.picture) << l.reason;
            ASSERT_EQ(l.width, w);
            ASSERT_EQ(l.height, h);
            EXPECT_TRUE(l.pixels == expected);
            ++checked;
          }
        }
      }
    }
  }
  // 11 layouts take both tRNS settings and the 4 alpha layouts one; with 2 interlace settings, 6
  // sizes and 3 paths that is 936 decodes. The bound fails if the loops checked almost nothing.
  EXPECT_GT(checked, 400);
}

TEST(PngReader, FilterChoiceDoesNotChangeThePixels) {
  for (const Layout& layout : kLayouts) {
    // Unlike the layout test, 8-bit palettes here fill all 256 entries.
    const int entries = layout.colorType == 3 ? 1 << layout.depth : 0;
    const pngfix::Picture p = pngfix::Pattern(19, 11, layout.colorType, layout.depth, 0, entries);
    const Bytes expected = pngfix::Expected(p);
    // Every row uses the same filter, 0 to 4, and each filter must give the same pixels.
    for (uint8_t filter = 0; filter <= 4; ++filter) {
      const Bytes file = pngfix::Encode(p, [filter](int, int) { return filter; });
      for (Path path : kOwnPaths) {
        const Load l = Decode(file, path);
        EXPECT_TRUE(l.pixels == expected) << int{layout.colorType} << "/" << int{layout.depth} << " filter "
                                          << int{filter} << " " << pngfix::PathName(path);
      }
    }
  }
}

// ---- the reader's contract towards the surface ------------------------------

TEST(PngReader, NotAPngLeavesTheSurfaceAlone) {
  const Bytes png = pngfix::Encode(pngfix::Pattern(4, 4, 6, 8, 0));
  Bytes wrongSignature = png;
  // Byte 1 of the PNG signature is the capital P; a lowercase one makes the signature wrong.
  wrongSignature[1] = 'p';
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"wrong signature", wrongSignature}, {"seven bytes", Bytes(png.begin(), png.begin() + 7)}, {"empty", {}}};
  for (Path path : kPaths) {
    for (const auto& [name, data] : cases) {
      pngfix::PathScope scope(path);
      c32bppDIB dib;
      // A 3 x 2 surface with a marker byte shows whether a refused stream touched the size, the
      // bits or the Blank type.
      ASSERT_TRUE(dib.InitializeDIB(3, 2));
      dib.BitsPointer()[0] = 99;
      cPNGparser parser;
      EXPECT_FALSE(parser.LoadStream(data, dib, 0, static_cast<int32_t>(data.size()))) << name;
      EXPECT_EQ(dib.Width(), 3) << name;
      EXPECT_EQ(dib.BitsPointer()[0], 99) << name;
      EXPECT_EQ(dib.ImageType(), ImageTypes::Blank) << name;
    }
  }
}

// Each range is negative or reaches past the array. INT32_MAX as offset or length makes offset
// plus length larger than int32_t holds. Every case must be refused with the 2 x 2 surface left as
// it was.
TEST(PngReader, RangesOutsideTheArrayAreNotExamined) {
  const Bytes png = pngfix::Encode(pngfix::Pattern(4, 4, 6, 8, 0));
  const int32_t n = static_cast<int32_t>(png.size());
  const struct {
    const char* name;
    int32_t offset, length;
  } cases[] = {{"negative offset", -1, n}, {"negative length", 0, -5}, {"one byte too long", 0, n + 1},
               {"offset past the end", n, 8}, {"huge length", 0, INT32_MAX}, {"huge offset", INT32_MAX, 8}};
  for (const auto& c : cases) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    cPNGparser parser;
    EXPECT_FALSE(parser.LoadStream(png, dib, c.offset, c.length)) << c.name;
    EXPECT_EQ(dib.Width(), 2) << c.name;
  }
}

TEST(PngReader, ReadsAPngInsideALargerArray) {
  // A 9 x 5 interlaced picture with a 4-bit, 16-entry palette.
  const pngfix::Picture p = pngfix::Pattern(9, 5, 3, 4, 1, 16);
  const Bytes png = pngfix::Encode(p);
  // 100 bytes before the PNG, 50 after it.
  Bytes array(100 + png.size() + 50, 0xDD);
  // Different fill bytes before and after, so reading on either side of the range changes what is
  // seen.
  std::fill_n(array.begin(), 100, 0xEE);
  std::copy(png.begin(), png.end(), array.begin() + 100);
  for (Path path : kPaths) {
    const Load l = Decode(array, path, 100, static_cast<int32_t>(png.size()));
    ASSERT_TRUE(l.result && l.picture) << pngfix::PathName(path) << ": " << l.reason;
    EXPECT_TRUE(l.pixels == pngfix::Expected(p)) << pngfix::PathName(path);
  }
  // A range that cuts the end chunk off is a PNG without a picture.
  const Load cut = Decode(array, Path::Own, 100, static_cast<int32_t>(png.size()) - 1);
  EXPECT_TRUE(cut.result);
  EXPECT_FALSE(cut.picture);
}

TEST(PngReader, ReadsFromAnOpenFileWithoutMovingIt) {
  testutil::TempDir dir;
  const pngfix::Picture p = pngfix::Pattern(21, 13, 2, 16, 1);
  // A 21 x 13 16-bit RGB interlaced picture.
  const Bytes png = pngfix::Encode(p, pngfix::Cycle(), 50);
  ASSERT_TRUE(testutil::WriteFile(dir.File("a.png"), png));
  ASSERT_TRUE(testutil::WriteFile(dir.File("short.png"), Bytes(png.begin(), png.begin() + 56)));
  ASSERT_TRUE(testutil::WriteFile(dir.File("cut.png"), Bytes(png.begin(), png.begin() + 57)));
  for (Path path : kPaths) {
    pngfix::PathScope scope(path);
    SCOPED_TRACE(pngfix::PathName(path));
    const int fd = ::open(dir.File("a.png").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor's offset is moved to 17 before loading.
    ASSERT_EQ(::lseek(fd, 17, SEEK_SET), 17);
    c32bppDIB dib;
    cPNGparser parser;
    EXPECT_TRUE(parser.LoadFile(fd, dir.File("a.png"), dib));
    // LoadFile leaves the offset where it found it. The pixel check below shows it still read the
    // file from its first byte.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 17);
    ::close(fd);
    EXPECT_TRUE(pngfix::TopDown(dib) == pngfix::Expected(p)) << parser.FailureReason();

    // 56 bytes are not examined; 57 are, and give a PNG without a picture.
    for (const auto& [file, result] : {std::make_pair("short.png", false), std::make_pair("cut.png", true)}) {
      const int f = ::open(dir.File(file).c_str(), O_RDONLY);
      c32bppDIB other;
      cPNGparser again;
      EXPECT_EQ(again.LoadFile(f, dir.File(file), other), result) << file;
      // In both cases the surface gets no bits: one file is not examined, the other has no
      // picture.
      EXPECT_EQ(other.Handle(), nullptr) << file;
      ::close(f);
    }
  }
}

TEST(PngReader, AnUnreadableHandleIsReported) {
  c32bppDIB dib;
  cPNGparser parser;
  // A handle of -1 cannot be read: the call returns false and an error text is set.
  EXPECT_FALSE(parser.LoadFile(-1, "", dib));
  EXPECT_FALSE(parser.ErrorDescription().empty());
}

// ---- decisions on damaged and unusual files ---------------------------------

// A small 8-bit RGB file assembled from chunks, for the cases below.
struct Parts {
  // The default is a 4 x 3, 8-bit RGB header without interlace.
  Bytes ihdr = pngfix::IHDR(4, 3, 8, 2, 0);
  Bytes before;  // chunks between IHDR and IDAT
  Bytes idat;
  Bytes after;  // chunks between IDAT and IEND
  Bytes iend = pngfix::Chunk("IEND", {});
  // The signature followed by the five pieces in this fixed order. Any piece may be empty or hold
  // several chunks, and that is how the tests move, drop or repeat chunks.
  Bytes Join() const {
    Bytes f = pngfix::Signature();
    for (const Bytes* b : {&ihdr, &before, &idat, &after, &iend}) pngfix::Append(f, *b);
    return f;
  }
};
pngfix::Picture Rgb43() { return pngfix::Pattern(4, 3, 2, 8, 0); }
// The whole zlib stream in a single IDAT chunk.
Bytes Idat(const pngfix::Picture& p) { return pngfix::Chunk("IDAT", pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()))); }
// Overwrites the last four bytes, the chunk's CRC, high byte first: 0x12345678 is stored as 12 34
// 56 78.
Bytes WithCrc(Bytes chunk, uint32_t crc) {
  const size_t n = chunk.size();
  chunk[n - 4] = static_cast<uint8_t>(crc >> 24);
  chunk[n - 3] = static_cast<uint8_t>(crc >> 16);
  chunk[n - 2] = static_cast<uint8_t>(crc >> 8);
  chunk[n - 1] = static_cast<uint8_t>(crc);
  return chunk;
}

// The image data is always valid 4 x 3 RGB, so only the header decides. The result stays true for
// every case because the file is still a PNG.
TEST(PngReader, HeaderChecks) {
  struct Case {
    const char* name;
    Bytes ihdr;
    bool loads;
  };
  // Raw header data is width 4, height 3, depth 8, colour type 2, then compression, filter and
  // interlace method. The 14-byte case adds one trailing byte and still loads, so bytes past the
  // 13 of the header are ignored.
  auto raw = [](std::vector<uint8_t> data) { return pngfix::Chunk("IHDR", data); };
  const Case cases[] = {
      {"valid", pngfix::IHDR(4, 3, 8, 2, 0), true},
      {"zero width", pngfix::IHDR(0, 3, 8, 2, 0), false},
      {"zero by zero", pngfix::IHDR(0, 0, 8, 2, 0), false},
      {"negative height", pngfix::IHDR(4, -3, 8, 2, 0), false},
      {"compression method 1", raw({0, 0, 0, 4, 0, 0, 0, 3, 8, 2, 1, 0, 0}), false},
      {"filter method 1", raw({0, 0, 0, 4, 0, 0, 0, 3, 8, 2, 0, 1, 0}), false},
      {"interlace method 2", pngfix::IHDR(4, 3, 8, 2, 2), false},
      {"header of 12 bytes", raw({0, 0, 0, 4, 0, 0, 0, 3, 8, 2, 0, 0}), false},
      {"header of 14 bytes", raw({0, 0, 0, 4, 0, 0, 0, 3, 8, 2, 0, 0, 0, 0}), true},
      {"8192 x 8192 (width x height x 32 is 2^31)", pngfix::IHDR(8192, 8192, 8, 2, 0), false},
      {"2^31 - 1 wide", pngfix::IHDR(INT32_MAX, 1, 8, 2, 0), false},
      {"2^31 - 1 by 2^31 - 1 (the product alone needs 62 bits)", pngfix::IHDR(INT32_MAX, INT32_MAX, 8, 2, 0), false},
      {"2^26 wide, one row", pngfix::IHDR(1 << 26, 1, 8, 2, 0), false},
  };
  for (Path path : kOwnPaths) {
    for (const Case& c : cases) {
      Parts parts;
      parts.ihdr = c.ihdr;
      parts.idat = Idat(Rgb43());
      const Load l = Decode(parts.Join(), path);
      EXPECT_TRUE(l.result) << c.name;
      EXPECT_EQ(l.picture, c.loads) << c.name << " " << pngfix::PathName(path) << ": " << l.reason;
    }
  }
}

// The limit is 2^28 pixels. 16384 x 16384 is exactly 2^28 and 1 x 2^28 matches it, so both are
// judged unfillable. 16385 x 16384 is 2^28 + 16384 and 1 x (2^28 + 1) is one over, so both are too
// large.
TEST(PngReader, APictureIsJudgedByThePixelLimitThenByWhatItsImageDataCanFill) {
  // A few bytes of image data (a stored block announcing more than follows)
  // fill no picture of millions of pixels: within the limit of 2^28 pixels
  // the file is damaged, beyond it too large with its size, on every path.
  constexpr char kTooLarge[] = "The PNG picture is too large.";
  constexpr char kUnfillable[] = "The PNG image data cannot fill the picture.";
  struct Case {
    uint32_t w, h;
    const char* reason;
  };
  const Case cases[] = {
      {8192, 8192, kUnfillable},          {8193, 8193, kUnfillable}, {16384, 16384, kUnfillable},
      {1, 1u << 28, kUnfillable},         {16385, 16384, kTooLarge}, {1, (1u << 28) + 1, kTooLarge},
      {0x7FFFFFFF, 0x7FFFFFFF, kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Parts parts;
    parts.ihdr = pngfix::IHDR(static_cast<int32_t>(c.w), static_cast<int32_t>(c.h), 8, 0, 0);
    // After the two zlib header bytes comes a stored block whose length field says 5, with its
    // complement after it. Only two data bytes follow.
    parts.idat = pngfix::Chunk("IDAT", {0x78, 0x01, 0x00, 0x05, 0x00, 0xFA, 0xFF, 0, 0});
    const bool tooLarge = c.reason == kTooLarge;
    // The surface's note is NotAPicture, except that too large is noted with the declared width
    // and height.
    fileio::IoResult told = fileio::IoResult::Because(fileio::Reason::NotAPicture);
    if (tooLarge) {
      told.reason = fileio::Reason::PictureTooLarge;
      told.width = c.w;
      told.height = c.h;
    }
    for (Path path : kPaths) {
      SCOPED_TRACE(pngfix::PathName(path));
      const Load l = Decode(parts.Join(), path);
      EXPECT_TRUE(l.result);
      EXPECT_FALSE(l.picture);
      EXPECT_EQ(l.failure, told) << l.failure.Text();
      // The reason text comes only from the reader's own decoder.
      if (path != Path::Platform) {
        EXPECT_EQ(l.reason, c.reason);
      }
    }
  }
}

// The limit counts pixels whatever the shape: 8 x 6 and 48 x 1 make 48 and load, while 7 x 7 and 1
// x 49 make 49 and do not. Only EXPECT checks run inside, so the line that puts the limit back is
// always reached.
TEST(PngReader, ThePictureReadersDecodeLimitApplies) {
  // With the process-wide limit lowered to 48 pixels, 8 x 6 still loads and
  // 7 x 7 is too large, on every path; the limit is put back afterwards.
  const uint64_t saved = imageio::MaxPixels();
  imageio::SetMaxPixels(48);
  for (const auto& [w, h, tooLarge] : {std::make_tuple(8, 6, false), std::make_tuple(7, 7, true),
                                       std::make_tuple(48, 1, false), std::make_tuple(1, 49, true)}) {
    Parts parts;
    parts.ihdr = pngfix::IHDR(w, h, 8, 0, 0);
    // Each row is a filter byte plus one byte per 8-bit grey pixel, so w + 1 bytes per row.
    parts.idat = pngfix::Chunk("IDAT", pngfix::Zlib(Bytes(static_cast<size_t>((w + 1) * h), 0)));
    for (Path path : kOwnPaths) {
      const Load l = Decode(parts.Join(), path);
      EXPECT_EQ(l.picture, !tooLarge) << w << "x" << h << " " << pngfix::PathName(path);
      EXPECT_EQ(l.reason == "The PNG picture is too large.", tooLarge) << w << "x" << h << ": " << l.reason;
    }
  }
  imageio::SetMaxPixels(saved);
}

TEST(PngReader, ForbiddenDepthAndColourTypePairsAreRefused) {
  for (int ct = 0; ct <= 7; ++ct) {
    for (int depth : {1, 2, 4, 8, 16}) {
      // PNG's rule: grey at any depth, palette up to 8 bits, and RGB, grey+alpha and RGBA only at
      // 8 or 16. Colour types 1, 5 and 7 are refused at every depth.
      const bool allowed = (ct == 0) || (ct == 3 && depth <= 8) || ((ct == 2 || ct == 4 || ct == 6) && depth >= 8);
      Parts parts;
      parts.ihdr = pngfix::IHDR(4, 3, static_cast<uint8_t>(depth), static_cast<uint8_t>(ct), 0);
      // Enough zero data for any layout: rows of filter 0 and zero samples.
      parts.idat = pngfix::Chunk("IDAT", pngfix::Zlib(Bytes(3 * 33, 0)));
      for (Path path : kOwnPaths) {
        const Load l = Decode(parts.Join(), path);
        EXPECT_TRUE(l.result);
        EXPECT_EQ(l.picture, allowed) << "colour type " << ct << ", depth " << depth << ": " << l.reason;
      }
    }
  }
}

TEST(PngReader, ChunkOrderAndStructure) {
  const pngfix::Picture p = Rgb43();
  const Bytes expected = pngfix::Expected(p);
  const Bytes z = pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()));
  struct Case {
    const char* name;
    Bytes file;
    bool loads;
  };
  std::vector<Case> cases;
  {
    Parts parts;
    parts.idat = Idat(p);
    cases.push_back({"plain", parts.Join(), true});
    Parts noHeader = parts;
    noHeader.ihdr.clear();
    cases.push_back({"no header chunk", noHeader.Join(), false});
    Parts headerLast = parts;
    headerLast.ihdr.clear();
    headerLast.after = pngfix::IHDR(4, 3, 8, 2, 0);
    // A header that comes after the image data still gives the picture.
    cases.push_back({"header after the image data", headerLast.Join(), true});
    Parts noIdat = parts;
    noIdat.idat.clear();
    cases.push_back({"no image data", noIdat.Join(), false});
    Parts noEnd = parts;
    noEnd.iend.clear();
    cases.push_back({"no end chunk", noEnd.Join(), false});
    Parts longEnd = parts;
    longEnd.iend = pngfix::Chunk("IEND", {1, 2, 3});
    // IEND carries three data bytes and is followed by eight stray bytes; the file still loads.
    longEnd.iend.insert(longEnd.iend.end(), {0, 0, 0, 5, 'J', 'U', 'N', 'K'});  // garbage after the end
    cases.push_back({"end chunk with data", longEnd.Join(), true});
    Parts unknown = parts;
    unknown.before = pngfix::Chunk("zzZz", {1, 2, 3});
    // Unknown chunks are passed over whether their first letter is small or capital.
    pngfix::Append(unknown.before, pngfix::Chunk("CRIT", {9}));  // unknown critical chunk: skipped too
    pngfix::Append(unknown.before, pngfix::Chunk("tEXt", {}));
    cases.push_back({"unknown chunks are skipped", unknown.Join(), true});
    Parts split = parts;
    split.idat.clear();
    // The stream is split into three-byte IDAT chunks, each followed by a teXt chunk and an empty
    // IDAT. The reader must join the data across the chunks between them.
    for (size_t i = 0; i < z.size(); i += 3) {
      pngfix::Append(split.idat, pngfix::Chunk("IDAT", Bytes(z.begin() + static_cast<ptrdiff_t>(i),
                                                            z.begin() + static_cast<ptrdiff_t>(std::min(i + 3, z.size())))));
      pngfix::Append(split.idat, pngfix::Chunk("teXt", {'a'}));
      pngfix::Append(split.idat, pngfix::Chunk("IDAT", {}));
    }
    cases.push_back({"image data in many chunks with others between", split.Join(), true});
    Parts overlong = parts;
    overlong.after = pngfix::Chunk("abCd", {});
    // Byte 3 is the low byte of the length field, so the chunk now claims 200 bytes that the file
    // does not have.
    overlong.after[3] = 200;  // its length now runs past the end of the data
    cases.push_back({"a chunk that runs past the end", overlong.Join(), false});
    Parts topBit = parts;
    topBit.after = pngfix::Chunk("abCd", {});
    // Setting byte 0 to 0x80 makes the length at least 2^31, which PNG does not allow.
    topBit.after[0] = 0x80;
    cases.push_back({"a chunk length with the top bit set", topBit.Join(), false});
    Parts twoHeaders = parts;
    // A 9 x 9, 16-bit RGBA interlaced header comes first, and the 4 x 3 header follows. The pixels
    // must be those of 4 x 3, so the later header wins.
    twoHeaders.ihdr = pngfix::IHDR(9, 9, 16, 6, 1);
    pngfix::Append(twoHeaders.ihdr, pngfix::IHDR(4, 3, 8, 2, 0));
    cases.push_back({"a later header replaces an earlier one", twoHeaders.Join(), true});
    // Before the header, a chunk's type is four letters: any other is no
    // chunk, as a file of zeros after its signature has none; after the
    // header such a chunk is passed over as any other.
    Parts zerosFirst = parts;
    // Twenty-four zero bytes make two 12-byte chunks: a zero length, a zero type and a zero CRC.
    zerosFirst.ihdr = Bytes(24, 0);
    pngfix::Append(zerosFirst.ihdr, parts.ihdr);
    cases.push_back({"empty chunks of type 0 before the header", zerosFirst.Join(), false});
    Parts digitFirst = parts;
    digitFirst.ihdr = pngfix::Chunk("a1cd", {1, 2, 3});
    pngfix::Append(digitFirst.ihdr, parts.ihdr);
    cases.push_back({"a chunk whose type holds a digit before the header", digitFirst.Join(), false});
    Parts digit = parts;
    digit.before = pngfix::Chunk("a1cd", {1, 2, 3});
    cases.push_back({"a chunk whose type holds a digit after the header", digit.Join(), true});
    Parts zeros = parts;
    // Twelve zero bytes, one chunk of type 0, which is passed over after the image data.
    zeros.after = Bytes(12, 0);
    cases.push_back({"an empty chunk of type 0 after the image data", zeros.Join(), true});
    Parts letters = parts;
    letters.ihdr = pngfix::Chunk("aaaa", {});
    pngfix::Append(letters.ihdr, pngfix::Chunk("tEXt", {'a', 0, 'b'}));
    pngfix::Append(letters.ihdr, parts.ihdr);
    cases.push_back({"chunks of letters before the header", letters.Join(), true});
  }
  for (Path path : kOwnPaths) {
    for (const Case& c : cases) {
      const Load l = Decode(c.file, path);
      EXPECT_TRUE(l.result) << c.name;
      EXPECT_EQ(l.picture, c.loads) << c.name << " " << pngfix::PathName(path) << ": " << l.reason;
      // Pixels are compared only where the case loads; every refusal must carry a reason.
      if (c.loads && l.picture) {
        EXPECT_TRUE(l.pixels == expected) << c.name;
      }
      if (!c.loads) {
        EXPECT_FALSE(l.reason.empty()) << c.name;
      }
    }
  }
}

// `bytes` bytes of chunks of no type, as zeros are: empty chunks of zeros,
// the last of them with as many zeros of data as make up the count (at
// least 12).
Bytes StrayChunks(size_t bytes) {
  // The count is split into empty 12-byte chunks, with bytes % 12 extra data bytes given to the
  // last one. For 25 bytes, last is 1 and byte 15, the low byte of the second chunk's length,
  // becomes 1. That chunk spans bytes 12 to 24. The count must be at least 12 or the index falls
  // below zero.
  Bytes zeros(bytes, 0);
  const size_t last = bytes % 12;  // the last chunk's data
  zeros[bytes - 12 - last + 3] = static_cast<uint8_t>(last);
  return zeros;
}

// Chunks that are no chunks between the header and the first image data
// that holds data: the PNG reader passes over 64 KiB of them (counted with
// their lengths, types, data and check sums), the platform decoder over
// none; a byte more and the file is damaged for both, which its start tells
// (every read of a file stops there, having read at most twice the bound
// and the start). After the first image data the reader passes over any
// number of them, as it always has (and the platform decoder over those
// after the last, which it does not read). Each file, of 300 x 240 pixels of
// noise, is longer than the start a read takes first; its picture is read
// from its bytes on every path, from its file (as the icon is) and through
// the source cache (as the source and the mask are), or refused by all.
TEST(PngReader, ChunksThatAreNoChunksBeforeTheImageDataArePassedOverUpToABound) {
  // The 64 KiB bound on stray chunk bytes before image data that holds data.
  constexpr size_t kBound = size_t{64} << 10;
  constexpr int kNoiseW = 300, kNoiseH = 240;
  // Noise compresses poorly, so each file's image data is close to 300 * 240 * 3 bytes. Together
  // with the stray chunks, every file passes the length checked below.
  const pngfix::Picture noise = pngfix::Noise(kNoiseW, kNoiseH, 31415);
  const Bytes expected = pngfix::Expected(noise);
  const Bytes z = pngfix::Zlib(pngfix::ScanLines(noise, pngfix::Cycle()));
  const Bytes idat = pngfix::Chunk("IDAT", z);
  const auto half = z.begin() + static_cast<ptrdiff_t>(z.size() / 2);
  // The stream is split in two for the case with stray chunks between image data chunks.
  const Bytes firstHalf = pngfix::Chunk("IDAT", Bytes(z.begin(), half)),
              secondHalf = pngfix::Chunk("IDAT", Bytes(half, z.end()));
  const Bytes text = pngfix::Chunk("tEXt", {'a', 0, 'b'});
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes png = pngfix::Signature();
    pngfix::Append(png, pngfix::IHDR(kNoiseW, kNoiseH, 8, 2, 0));
    for (const Bytes& part : parts) pngfix::Append(png, part);
    pngfix::Append(png, pngfix::Chunk("IEND", {}));
    return png;
  };
  Bytes longChunk = StrayChunks(12);
  // Byte 1 of the length field set to 0x10 gives a length of 2^20. The zeros appended after it
  // make the chunk 2^20 + 12 bytes: length, type, data and CRC.
  longChunk[1] = 0x10;  // 1 MiB of data
  longChunk.resize(longChunk.size() + (size_t{1} << 20), 0);
  // The two runs around a text chunk add up against one bound, and an empty IDAT does not end the
  // counting. Only the last case is read by the platform decoder, which stops at the image data.
  const struct {
    const char* name;
    Bytes file;
    bool reads;
    bool platformReads = false;  // the platform decoder reads no further than the image data
  } cases[] = {
      {"60 KiB of zeros before the image data", join({StrayChunks(60 << 10), idat}), true},
      {"the bound before the image data", join({StrayChunks(kBound), idat}), true},
      {"the bound in two runs around a text", join({StrayChunks(kBound / 2), text, StrayChunks(kBound / 2), idat}),
       true},
      {"the bound and a byte", join({StrayChunks(kBound + 1), idat}), false},
      {"the bound and a byte in two runs around a text",
       join({StrayChunks(kBound / 2), text, StrayChunks(kBound / 2 + 1), idat}), false},
      {"an empty image data chunk, then the bound and a byte",
       join({pngfix::Chunk("IDAT", {}), StrayChunks(kBound + 1), idat}), false},
      {"a chunk of no type of 1 MiB", join({longChunk, idat}), false},
      {"96 KiB of zeros between two image data chunks", join({firstHalf, StrayChunks(96 << 10), secondHalf}), true},
      {"96 KiB of zeros after the image data", join({idat, StrayChunks(96 << 10)}), true, true},
  };
  testutil::TempDir dir;
  const std::string file = dir.File("stray.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 2 * 64 KiB + 64 KiB is 196608 bytes. Each file must be longer, so the bound on the start
    // read below is actually tested.
    ASSERT_GT(c.file.size(), 2 * kBound + (size_t{64} << 10));
    for (const Path path : kOwnPaths) {
      const Load l = Decode(c.file, path);
      EXPECT_EQ(l.picture, c.reads) << pngfix::PathName(path) << ": " << l.reason;
      if (l.picture) {
        EXPECT_TRUE(l.pixels == expected) << pngfix::PathName(path);
      }
    }
    imageio::Picture platform;
    // The platform decoder reads only the file whose stray chunks come after all the image data.
    EXPECT_EQ(imageio::DecodePng(c.file.data(), c.file.size(), platform), c.platformReads);
    c32bppDIB loaded;
    EXPECT_EQ(loaded.LoadPicture_Stream(c.file, 0, 0, 0, 0, false, 32), c.reads);
    // The start every read of the file takes first.
    Bytes start;
    // The callback grows start to upTo bytes copied from the file, never past its end, and may be
    // called more than once. Copying starts where the last call stopped.
    const fileio::IoResult read = imageio::ReadStart(start, c.file.size(), [&](uint64_t upTo) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(upTo, c.file.size()));
      if (start.size() < n) start.insert(start.end(), c.file.begin() + static_cast<ptrdiff_t>(start.size()),
                                          c.file.begin() + static_cast<ptrdiff_t>(n));
      return fileio::IoResult{};
    });
    ASSERT_TRUE(read.ok());
    EXPECT_LE(start.size(), 2 * kBound + (size_t{64} << 10)) << "bytes of the start";
    // The start alone gives the same verdict as the full read: nothing for readable files,
    // NotAPicture for the rest.
    EXPECT_EQ(c32bppDIB::FileStartRefusal(start.data(), start.size(), c.file.size()),
              c.reads ? fileio::IoResult{} : fileio::IoResult::Because(fileio::Reason::NotAPicture));
    ASSERT_TRUE(testutil::WriteFile(file, c.file));
    c32bppDIB fromFile;
    // Loading from a file on disk, then through the source cache, must agree with the decode of
    // the bytes.
    EXPECT_EQ(fromFile.LoadPicture_File(file), c.reads) << fromFile.LoadFailure().Text();
    if (c.reads) {
      EXPECT_TRUE(pngfix::TopDown(fromFile) == expected);
    }
    engine::SourceCache cache;
    const c32bppDIB* cached = cache.Get(file);
    EXPECT_EQ(cached != nullptr, c.reads) << cache.Failure().Text();
    if (cached != nullptr) {
      EXPECT_TRUE(pngfix::TopDown(*cached) == expected);
    }
  }
}

TEST(PngReader, ChecksumsAreCheckedOnlyWithZlib) {
  // A 4 x 3, 8-bit palette picture with 6 entries. The two tRNS bytes make entries 0 and 1 partly
  // transparent.
  pngfix::Picture p = pngfix::Pattern(4, 3, 3, 8, 0, 6);
  p.trns = {10, 20};
  const Bytes plte = pngfix::Chunk("PLTE", p.plte), trns = pngfix::Chunk("tRNS", p.trns);
  const Bytes idat = pngfix::Chunk("IDAT", pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle())));
  const Bytes ihdr = pngfix::IHDR(4, 3, 8, 3, 0);
  struct Case {
    const char* name;
    // -1 leaves every chunk as it is.
    int chunk;  // 0 IHDR, 1 PLTE, 2 tRNS, 3 IDAT
    uint32_t crc;
    bool loadsWithZlib;
    bool transparentWithZlib;
  };
  // With zlib, a wrong CRC in IHDR, PLTE or IDAT refuses the picture, while a wrong tRNS CRC only
  // drops the transparency. A stored CRC of 0 is accepted. Without zlib every file loads with its
  // transparency.
  const Case cases[] = {
      {"all right", -1, 0, true, true},
      {"wrong header CRC", 0, 0x12345678, false, false},
      {"wrong palette CRC", 1, 0x12345678, false, false},
      {"wrong image data CRC", 3, 0x12345678, false, false},
      {"wrong transparency CRC drops the transparency", 2, 0x12345678, true, false},
      {"stored CRC 0 in the header", 0, 0, true, true},
      {"stored CRC 0 in the image data", 3, 0, true, true},
  };
  for (const Case& c : cases) {
    Bytes chunks[4] = {ihdr, plte, trns, idat};
    if (c.chunk >= 0) chunks[c.chunk] = WithCrc(chunks[c.chunk], c.crc);
    Bytes file = pngfix::Signature();
    for (const Bytes& b : chunks) pngfix::Append(file, b);
    pngfix::Append(file, pngfix::Chunk("IEND", {}));
    const Load with = Decode(file, Path::Own);
    EXPECT_EQ(with.picture, c.loadsWithZlib) << c.name;
    if (with.picture) {
      EXPECT_EQ(with.alpha, c.transparentWithZlib) << c.name;
      // Checks the alpha bytes of the first two pixels: at least one is below 255 exactly when the
      // transparency was kept.
      EXPECT_EQ(with.pixels[3] != 255 || with.pixels[7] != 255, c.transparentWithZlib) << c.name;
    }
    const Load without = Decode(file, Path::OwnNoZlib);
    EXPECT_TRUE(without.picture) << c.name;
    EXPECT_TRUE(without.pixels == pngfix::Expected(p)) << c.name;
  }
}

TEST(PngReader, PaletteAndTransparencyRules) {
  struct Case {
    const char* name;
    pngfix::Picture file;   // what is written
    pngfix::Picture model;  // what it must look like
    bool loads;
    bool alpha;
  };
  std::vector<Case> cases;
  // The model starts as a copy of the written picture. toModel changes it into what decoding
  // should give, for example by clearing a tRNS chunk that is dropped.
  auto add = [&](const char* name, const pngfix::Picture& file, bool loads, bool alpha,
                 const std::function<void(pngfix::Picture&)>& toModel = nullptr) {
    pngfix::Picture model = file;
    if (toModel) toModel(model);
    cases.push_back({name, file, model, loads, alpha});
  };
  {
    pngfix::Picture p = pngfix::Pattern(5, 2, 3, 8, 0, 3);
    // Ten bytes is not a whole number of three-byte entries, so the picture is refused.
    p.plte.resize(10);
    add("palette of 10 bytes", p, false, false);
  }
  {
    pngfix::Picture p = pngfix::Pattern(6, 3, 0, 4, 0);
    p.plte = {255, 0, 0, 0, 255, 0};
    add("palette in a greyscale picture is ignored", p, true, false);
  }
  {
    pngfix::Picture p = pngfix::Pattern(6, 3, 2, 8, 0);
    p.plte = {255, 0, 0};
    add("palette in an RGB picture is not used", p, true, false);
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 3, 1, 1, 2);
    p.plte.clear();
    add("1-bit palette picture without a palette is black and white", p, true, false);
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 3, 8, 0, 40);
    p.plte.clear();
    add("8-bit palette picture without a palette is black", p, true, false);
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 3, 8, 0, 40);
    p.plte.resize(3 * 5);
    p.trns = {0, 50};
    // Only five palette entries, while indexes run up to 39.
    add("indexes beyond the palette are opaque black", p, true, true);
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 3, 4, 0, 16);
    p.trns = Bytes(16, 255);
    add("transparency table of only 255 still sets Alpha", p, true, true);
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 3, 4, 0, 16);
    // 300 alpha entries, more than the 256 a palette can have, still load.
    p.trns = Bytes(300, 9);
    add("transparency table longer than 256 entries", p, true, true);
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 2, 8, 0);
    p.trns = {0, 1, 0, 2};
    // An RGB key needs six bytes; four are dropped and the picture stays opaque.
    add("short RGB transparency chunk is dropped", p, true, false, [](pngfix::Picture& m) { m.trns.clear(); });
  }
  {
    pngfix::Picture p = pngfix::Pattern(7, 4, 0, 8, 0);
    p.trns = {0};
    // A grey key needs two bytes; one byte is dropped.
    add("one-byte grey transparency chunk is dropped", p, true, false, [](pngfix::Picture& m) { m.trns.clear(); });
  }
  for (const Case& c : cases) {
    const Bytes file = pngfix::Encode(c.file);
    for (Path path : kOwnPaths) {
      const Load l = Decode(file, path);
      EXPECT_EQ(l.picture, c.loads) << c.name << ": " << l.reason;
      if (!l.picture) continue;
      EXPECT_EQ(l.alpha, c.alpha) << c.name;
      EXPECT_TRUE(l.pixels == pngfix::Expected(c.model)) << c.name;
    }
  }
}

TEST(PngReader, WorkedPixels) {
  struct Case {
    const char* name;
    pngfix::Picture p;
    Bytes firstPixels;  // B, G, R, A of the first pixels of the top row
  };
  auto picture = [](uint8_t ct, uint8_t depth, std::vector<uint16_t> samples, Bytes plte = {}, Bytes trns = {}) {
    pngfix::Picture p;
    p.colorType = ct;
    p.depth = depth;
    // The width follows from the sample count: four RGBA samples make one pixel, and three grey
    // samples make three.
    p.width = static_cast<int>(samples.size()) / pngfix::Channels(ct);
    p.height = 1;
    p.samples = std::move(samples);
    p.plte = std::move(plte);
    p.trns = std::move(trns);
    return p;
  };
  // 2-bit steps are 255 / 3 = 85 and 4-bit steps are 255 / 15 = 17. 16-bit RGB keeps each high
  // byte, written as B, G, R. With a grey key of 0x12FF only the second pixel is transparent,
  // although 0x1200 shares its high byte.
  const Case cases[] = {
      {"1-bit grey", picture(0, 1, {0, 1, 1, 0}), {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"2-bit grey", picture(0, 2, {0, 1, 2, 3}), {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
      {"4-bit grey steps of 17", picture(0, 4, {1, 15}), {17, 17, 17, 255, 255, 255, 255, 255}},
      {"16-bit RGB keeps the high byte", picture(2, 16, {0x12FF, 0x3400, 0x56AB}), {0x56, 0x34, 0x12, 255}},
      // The transparent colour of 16-bit pictures matches whole samples,
      // not just the high byte that the surface keeps.
      {"16-bit grey key", picture(0, 16, {0x1200, 0x12FF, 0x1300}, {}, {0x12, 0xFF}),
       {0x12, 0x12, 0x12, 255, 0, 0, 0, 0, 0x13, 0x13, 0x13, 255}},
      {"16-bit RGB key", picture(2, 16, {0x1001, 0x2002, 0x3003, 0x1001, 0x2002, 0x3004}, {}, {0x10, 1, 0x20, 2, 0x30, 3}),
       {0, 0, 0, 0, 0x30, 0x20, 0x10, 255}},
      {"palette colour with alpha 128", picture(3, 8, {0}, {200, 100, 50}, {128}), {25, 50, 100, 128}},
      {"grey key 0: only black is transparent", picture(0, 8, {0, 1, 0}, {}, {0, 0}),
       {0, 0, 0, 0, 1, 1, 1, 255, 0, 0, 0, 0}},
      {"RGBA premultiplied by truncation", picture(6, 8, {255, 128, 1, 127}), {0, 63, 127, 127}},
      {"grey+alpha 16", picture(4, 16, {0xC8FF, 0x80FF}), {100, 100, 100, 0x80}},
      {"transparent pixels keep no colour", picture(6, 8, {255, 255, 255, 0}), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (Path path : kPaths) {
      const Load l = Decode(pngfix::Encode(c.p), path);
      ASSERT_TRUE(l.picture) << c.name << ": " << l.reason;
      // Only the first pixels of the top row are compared.
      EXPECT_EQ(Bytes(l.pixels.begin(), l.pixels.begin() + static_cast<ptrdiff_t>(c.firstPixels.size())), c.firstPixels)
          << c.name << " through " << pngfix::PathName(path);
    }
  }
}

TEST(PngReader, RowsGoBottomUpInTheSurface) {
  const pngfix::Picture p = pngfix::Pattern(3, 4, 6, 8, 0);
  for (Path path : kPaths) {
    pngfix::PathScope scope(path);
    c32bppDIB dib;
    cPNGparser parser;
    // The stream length comes from a second Encode of the same picture.
    ASSERT_TRUE(parser.LoadStream(pngfix::Encode(p), dib, 0, static_cast<int32_t>(pngfix::Encode(p).size())));
    const Bytes expected = pngfix::Expected(p);
    // The first bytes in memory are the bottom row of the picture.
    EXPECT_TRUE(std::equal(dib.BitsPointer(), dib.BitsPointer() + 12, expected.end() - 12)) << pngfix::PathName(path);
  }
}

TEST(PngReader, UnknownFilterTypes) {
  // Filter type 7 on the second row: taken as it stands without interlace,
  // a failure with it.
  for (uint8_t interlace : {0, 1}) {
    pngfix::Picture p = pngfix::Pattern(8, 8, 0, 8, interlace);
    // Row 1 gets filter type 7 and every other row filter 0.
    const Bytes file = pngfix::Encode(p, [](int, int row) { return static_cast<uint8_t>(row == 1 ? 7 : 0); });
    for (Path path : kOwnPaths) {
      const Load l = Decode(file, path);
      EXPECT_TRUE(l.result);
      EXPECT_EQ(l.picture, interlace == 0) << int{interlace} << " " << l.reason;
      if (l.picture) {
        // Without interlace the pixels match the picture, so the row with the unknown filter is
        // read unfiltered.
        EXPECT_TRUE(l.pixels == pngfix::Expected(p));
      }
    }
  }
}

TEST(PngReader, ImageDataLongerOrShorterThanTheHeaderNeeds) {
  // Longer: the first rows load. Shorter: the rows the data does not reach
  // stay zero (transparent black for RGBA).
  // Smooth pixels, so the data compresses into Huffman blocks (a stored
  // block that does not fit the picture fails instead).
  pngfix::Picture tall = pngfix::Pattern(6, 8, 6, 8, 0);
  // Each row of 6 RGBA pixels is 24 samples. Colours step by 10 per row (row 0 is 0, row 7 is 70),
  // and alpha is always 200.
  for (size_t i = 0; i < tall.samples.size(); ++i) tall.samples[i] = static_cast<uint16_t>(i % 4 == 3 ? 200 : (i / 24) * 10);
  pngfix::Picture top = tall;
  top.height = 4;
  // The first four rows: 6 pixels * 4 rows * 4 samples.
  top.samples.resize(6 * 4 * 4);
  Parts longer;
  longer.ihdr = pngfix::IHDR(6, 4, 8, 6, 0);
  // The header says 4 rows while the data holds 8.
  longer.idat = Idat(tall);
  Parts shorter;
  shorter.ihdr = pngfix::IHDR(6, 8, 8, 6, 0);
  // The header says 8 rows while the data holds 4.
  shorter.idat = Idat(top);
  for (Path path : kOwnPaths) {
    const Load l = Decode(longer.Join(), path);
    ASSERT_TRUE(l.picture) << l.reason;
    EXPECT_TRUE(l.pixels == pngfix::Expected(top));
    const Load s = Decode(shorter.Join(), path);
    ASSERT_TRUE(s.picture) << s.reason;
    Bytes expected = pngfix::Expected(top);
    // Rows 4 to 7 are expected as zeros: 6 * 8 * 4 bytes in all.
    expected.resize(6 * 8 * 4, 0);
    EXPECT_TRUE(s.pixels == expected);
  }
}

TEST(PngReader, ZlibTrailerAndHeaderOfTheImageData) {
  // zlib refuses these streams; our own inflate then decodes them, so the
  // picture loads on every path.
  const pngfix::Picture p = pngfix::Pattern(9, 6, 6, 8, 1);
  const Bytes z = pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()), 9);
  Bytes wrongAdler = z;
  // Flips the lowest bit of the last Adler-32 byte.
  wrongAdler.back() ^= 1;
  // Drops the four Adler-32 bytes.
  const Bytes noAdler(z.begin(), z.end() - 4);
  Bytes presetDictionaryFlag = z;
  presetDictionaryFlag[1] = 0xBB;  // FDICT set, check bits still right: zlib asks for a dictionary
  const std::pair<const char*, Bytes> cases[] = {
      {"wrong Adler-32", wrongAdler}, {"no Adler-32", noAdler}, {"preset dictionary flag", presetDictionaryFlag}};
  for (const auto& [name, stream] : cases) {
    Parts parts;
    parts.ihdr = pngfix::IHDR(p.width, p.height, p.depth, p.colorType, p.interlace);
    // Split, so the row-by-row path crosses chunk boundaries.
    for (size_t i = 0; i < stream.size(); i += 10)
      pngfix::Append(parts.idat, pngfix::Chunk("IDAT", Bytes(stream.begin() + static_cast<ptrdiff_t>(i),
                                                            stream.begin() + static_cast<ptrdiff_t>(std::min(i + 10, stream.size())))));
    // (With the dictionary flag our own inflate skips the two header bytes
    // unread and decodes the stream as it stands.)
    for (Path path : kOwnPaths) {
      const Load l = Decode(parts.Join(), path);
      EXPECT_TRUE(l.picture && l.pixels == pngfix::Expected(p)) << name << " " << pngfix::PathName(path) << ": " << l.reason;
    }
  }
}

// ---- hostile files: never a crash, never a read outside the data ------------

void ExpectSane(const Load& l, const char* what) {
  // A picture must have a positive width and exactly width * height * 4 bytes. Without a picture
  // the surface must stay at width 0.
  if (l.picture) {
    EXPECT_GT(l.width, 0) << what;
    EXPECT_EQ(l.pixels.size(), size_t(l.width) * l.height * 4) << what;
  } else {
    EXPECT_EQ(l.width, 0) << what;
  }
}

TEST(PngHostile, CutAtEveryLength) {
  // A 2-bit, 4-entry palette picture with interlace, and a 16-bit RGBA picture without.
  const Bytes files[] = {pngfix::Encode(pngfix::Pattern(11, 7, 3, 2, 1, 4)),
                         pngfix::Encode(pngfix::Pattern(9, 5, 6, 16, 0), pngfix::Cycle(), 40)};
  for (const Bytes& full : files) {
    for (size_t n = 0; n < full.size(); ++n) {
      // Exactly sized copies, so a read past the cut is a read past the array.
      const Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
      for (Path path : kPaths) {
        const Load l = Decode(cut, path);
        // From 8 bytes on, the full signature is there, so the result is true.
        EXPECT_EQ(l.result, n >= 8);
        ExpectSane(l, "cut");
        // Our own decoder needs the end chunk, which is always cut off (the
        // platform decoder may show what it got).
        if (path != Path::Platform) {
          EXPECT_FALSE(l.picture) << n;
        }
      }
    }
  }
}

TEST(PngHostile, ImageDataCutAtEveryLength) {
  // The chunks stay whole; the compressed data inside them is cut short.
  const pngfix::Picture pictures[] = {pngfix::Pattern(11, 7, 3, 2, 1, 4), pngfix::Pattern(9, 5, 6, 16, 0),
                                      pngfix::Pattern(17, 3, 0, 1, 1)};
  for (const pngfix::Picture& p : pictures) {
    // The chunks stay whole while the data inside them is cut.
    const Bytes z = pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()), 9);
    for (size_t n = 0; n <= z.size(); ++n) {
      Parts parts;
      parts.ihdr = pngfix::IHDR(p.width, p.height, p.depth, p.colorType, p.interlace);
      if (!p.plte.empty()) parts.before = pngfix::Chunk("PLTE", p.plte);
      parts.idat = pngfix::Chunk("IDAT", Bytes(z.begin(), z.begin() + static_cast<ptrdiff_t>(n)));
      for (Path path : kOwnPaths) {
        const Load l = Decode(parts.Join(), path);
        EXPECT_TRUE(l.result);
        ExpectSane(l, "cut image data");
        // Only data that reaches its final block gives the whole picture.
        if (n + 4 >= z.size()) {
          EXPECT_TRUE(l.picture && l.pixels == pngfix::Expected(p)) << n << " of " << z.size();
        }
      }
    }
  }
}

TEST(PngHostile, RandomDamage) {
  std::mt19937 rng(20240611);
  const Bytes files[] = {pngfix::Encode(pngfix::Pattern(12, 9, 3, 4, 1, 16)),
                         pngfix::Encode(pngfix::Pattern(10, 6, 2, 16, 1)),
                         pngfix::Encode(pngfix::Pattern(16, 4, 0, 1, 0))};
  int pictures = 0;
  for (int round = 0; round < 1500; ++round) {
    // Files rotate by round % 3 and paths by round % 2, so over every six rounds each file meets
    // both paths.
    Bytes f = files[round % 3];
    const int changes = 1 + static_cast<int>(rng() % 4);
    // Each changed byte is at index 8 or later, so the signature is never damaged and every file
    // is still examined.
    for (int i = 0; i < changes; ++i) f[8 + rng() % (f.size() - 8)] = static_cast<uint8_t>(rng());
    // Without zlib no checksum stops the damage, so it reaches the decoder.
    const Load l = Decode(f, round % 2 ? Path::OwnNoZlib : Path::Own);
    EXPECT_TRUE(l.result);
    ExpectSane(l, "damaged");
    pictures += l.picture;
  }
  // At least some damaged files must still give a picture.
  EXPECT_GT(pictures, 0);
}

TEST(PngHostile, HugeDeclaredSizes) {
  std::vector<std::pair<const char*, Bytes>> cases;
  {
    Parts parts;
    parts.idat = Idat(Rgb43());
    parts.before = pngfix::Chunk("IDAT", {});
    // The empty IDAT before the real one now claims 0x7FFFFFFF bytes, the largest length PNG
    // allows.
    parts.before[0] = 0x7F;
    parts.before[1] = parts.before[2] = parts.before[3] = 0xFF;
    cases.push_back({"chunk of 2^31 - 1 bytes", parts.Join()});
  }
  {
    Parts parts;
    // 65535 x 65535 pixels of 16-bit RGBA with interlace.
    parts.ihdr = pngfix::IHDR(65535, 65535, 16, 6, 1);
    parts.idat = Idat(Rgb43());
    cases.push_back({"interlaced header far beyond the limit", parts.Join()});
  }
  {
    Parts parts;
    parts.ihdr = pngfix::IHDR(1000, 300, 16, 6, 1);
    // Ten zero bytes cannot fill 1000 x 300 pixels of 16-bit RGBA.
    parts.idat = pngfix::Chunk("IDAT", pngfix::Zlib(Bytes(10, 0)));
    cases.push_back({"interlaced picture from a few bytes of data", parts.Join()});
  }
  {
    // A stream of matches that would expand far past the picture.
    Parts parts;
    parts.ihdr = pngfix::IHDR(300, 300, 8, 6, 0);
    // A 300 x 300 RGBA picture needs 300 rows of 1201 bytes, 360300 in all. Most of the 20000000
    // bytes are therefore surplus that the reader must not write.
    parts.idat = pngfix::Chunk("IDAT", pngfix::Zlib(Bytes(20000000, 0), 9));
    cases.push_back({"image data inflating far past the picture", parts.Join()});
  }
  for (const auto& [name, file] : cases) {
    for (Path path : kOwnPaths) {
      const Load l = Decode(file, path);
      EXPECT_TRUE(l.result) << name;
      ExpectSane(l, name);
    }
  }
}

}  // namespace
