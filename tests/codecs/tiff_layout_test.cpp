// TIFF strips and tiles as the platform decoder reads them, each once: every
// layout a writer may choose (strips of any number of rows, rows per strip
// beyond the picture, tiles that reach past the picture's edges or are
// larger than the whole picture, samples in separate planes, YCbCr with its
// chroma subsampled, rows stored bottom-up), of every kind of picture (RGB
// and grey of 8 and 16 bits, with an alpha of either kind, samples of
// unspecified data before or after it or none, grey white at 0, YCbCr),
// decodes with the pixels written, a formula of their position, the rows as
// stored; a 16-bit grey is rounded alike with and without an alpha. What a
// strip or tile may cost is bounded before any of it is decoded: one that
// takes more than four times the picture's memory and 128 MiB, or too wide
// or too many bytes to count, is a picture too large, and a JBIG stream
// whose own header declares more than its strip or tile holds is damaged,
// both refused without the memory they ask for; a strip buffer that cannot
// be had is told as the picture too large for the memory there is. The size
// a TIFF declares is its first directory's, in every form of the file.
#include <gtest/gtest.h>
#include <malloc.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_tiff.h"
#include "support/child_process.h"
#include "support/declared_files.h"
#include "support/testutil.h"
#include "support/written_tiff.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fileio::IoResult;
using fileio::Reason;

constexpr int kW = 45, kH = 37;

// ---- the pictures written ---------------------------------------------------

enum class Kind { Rgb, Grey, YCbCr };

// Samples of (x, y), defined past the picture's edges too (the parts of
// tiles and sampling blocks outside it), so that a pixel taken from the
// wrong place shows.
uint8_t Red(int x, int) { return static_cast<uint8_t>(x * 5 + 3); }
uint8_t Green(int, int y) { return static_cast<uint8_t>(y * 6 + 1); }
uint8_t Blue(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13); }
uint8_t Alpha(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 11 + 3); }
uint8_t Grey(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 3); }
// YCbCr: a luma of its own for each pixel, a chroma pair for each sampling
// block (bx, by).
uint8_t Luma(int x, int y) { return static_cast<uint8_t>(16 + (x * 37 + y * 101) % 200); }
uint8_t Cb(int bx, int by) { return static_cast<uint8_t>(64 + (bx * 53 + by * 29) % 128); }
uint8_t Cr(int bx, int by) { return static_cast<uint8_t>(64 + (bx * 17 + by * 71) % 128); }

// A sample of unspecified data past the colour ones, unlike any of them or
// the alpha, so that one taken for another shows.
uint8_t Data(int x, int y) { return static_cast<uint8_t>(x * 13 + y * 7 + 99); }
// No alpha sample.
constexpr uint16_t kNoAlpha = UINT16_MAX;

struct Picture {
  Kind kind;
  const char* name;
  uint16_t bits = 8;                   // a sample's
  std::vector<uint16_t> extras = {};   // the ExtraSamples values of the samples past the colour ones
  uint16_t h = 1, v = 1;               // YCbCr subsampling
  bool whiteIsZero = false;            // grey stored white at 0 (PhotometricInterpretation 0)
};

int ColourSamples(const Picture& p) { return p.kind == Kind::Grey ? 1 : 3; }
int Samples(const Picture& p) { return ColourSamples(p) + static_cast<int>(p.extras.size()); }
// The alpha's sample: the first extra one marked as alpha of either kind
// (TIFF 6.0 gives ExtraSamples 1 and 2 that meaning, 0 none); -1 for none.
int AlphaSample(const Picture& p) {
  for (size_t i = 0; i < p.extras.size(); ++i) {
    if (p.extras[i] == EXTRASAMPLE_ASSOCALPHA || p.extras[i] == EXTRASAMPLE_UNASSALPHA) {
      return ColourSamples(p) + static_cast<int>(i);
    }
  }
  return -1;
}
bool HasAlpha(const Picture& p) { return AlphaSample(p) >= 0; }
bool Associated(const Picture& p) {
  return HasAlpha(p) && p.extras[AlphaSample(p) - ColourSamples(p)] == EXTRASAMPLE_ASSOCALPHA;
}

// c x a / 255, rounded: a colour premultiplied.
uint8_t Premultiplied(uint8_t c, uint8_t a) { return static_cast<uint8_t>(std::lround(c * a / 255.0)); }

// Sample `s` of pixel (x, y) of a picture that is not subsampled, as 8 bits:
// the colour ones premultiplied where the alpha is associated (grey white
// at 0 inverted first), the alpha, and unspecified data.
uint8_t Sample(const Picture& p, int s, int x, int y) {
  if (s == AlphaSample(p)) return Alpha(x, y);
  if (s >= ColourSamples(p)) return Data(x, y);
  uint8_t c = 0;
  switch (p.kind) {
    case Kind::Grey: c = p.whiteIsZero ? static_cast<uint8_t>(255 - Grey(x, y)) : Grey(x, y); break;
    case Kind::YCbCr: c = s == 0 ? Luma(x, y) : s == 1 ? Cb(x, y) : Cr(x, y); break;
    case Kind::Rgb: c = s == 0 ? Red(x, y) : s == 1 ? Green(x, y) : Blue(x, y); break;
  }
  return Associated(p) ? Premultiplied(c, Alpha(x, y)) : c;
}

// The R, G, B, A a decoder gives for (x, y), from first principles (TIFF
// 6.0): the alpha is the first extra sample marked as alpha, whatever
// samples of unspecified data come before or after it (those are no alpha:
// without an alpha sample the colour is as stored and opaque); its colour
// premultiplied (each colour c x a / 255, rounded), which an associated
// alpha's colour is as stored; grey stored white at 0 inverted; YCbCr
// converted by the TIFF 6.0 defaults (ITU-R BT.601 luma coefficients 0.299,
// 0.587, 0.114, full-range reference black and white), each pixel with its
// block's chroma. A 16-bit sample is stored as its 8-bit one times 257,
// which any scaling to 8 bits (its high byte, or rounded) gives back.
void Expected(const Picture& p, int x, int y, double rgba[4]) {
  rgba[3] = 255;
  switch (p.kind) {
    case Kind::Grey: rgba[0] = rgba[1] = rgba[2] = Grey(x, y); break;
    case Kind::Rgb: rgba[0] = Red(x, y), rgba[1] = Green(x, y), rgba[2] = Blue(x, y); break;
    case Kind::YCbCr: {
      const double l = Luma(x, y), cb = Cb(x / p.h, y / p.v) - 128.0, cr = Cr(x / p.h, y / p.v) - 128.0;
      const double rgb[3] = {l + 1.402 * cr, l - 0.344136 * cb - 0.714136 * cr, l + 1.772 * cb};
      for (int c = 0; c < 3; ++c) rgba[c] = std::clamp(rgb[c], 0.0, 255.0);
      return;
    }
  }
  if (!HasAlpha(p)) return;
  rgba[3] = Alpha(x, y);
  for (int c = 0; c < 3; ++c) rgba[c] = Premultiplied(static_cast<uint8_t>(rgba[c]), Alpha(x, y));
}

// ---- layouts ----------------------------------------------------------------

struct Layout {
  const char* name;
  bool tiled;
  uint32_t across, down;  // a tile's sides, or (across 0) the rows per strip
  bool separate = false;
  uint16_t orientation = ORIENTATION_TOPLEFT;
};

// The bytes of the strip or tile of plane `plane` whose top left pixel is
// (x0, y0), `across` x `rows` pixels, as the file stores them: samples
// interleaved (one plane) or one plane's (16-bit samples in the machine's
// byte order, the library's for a file it writes), or YCbCr sampling blocks
// (each h x v lumas, row by row, then Cb and Cr).
Bytes Strile(const Picture& p, const Layout& l, int plane, int x0, int y0, int across, int rows) {
  Bytes b;
  if (p.kind == Kind::YCbCr && !l.separate) {
    for (int by = y0 / p.v; by < (y0 + rows + p.v - 1) / p.v; ++by) {
      for (int bx = x0 / p.h; bx < (x0 + across + p.h - 1) / p.h; ++bx) {
        for (int j = 0; j < p.v; ++j) {
          for (int i = 0; i < p.h; ++i) b.push_back(Luma(bx * p.h + i, by * p.v + j));
        }
        b.push_back(Cb(bx, by));
        b.push_back(Cr(bx, by));
      }
    }
    return b;
  }
  const auto put = [&b, &p](uint8_t sample) {
    if (p.bits == 8) {
      b.push_back(sample);
      return;
    }
    const uint16_t wide = static_cast<uint16_t>(sample * 257);
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(&wide), reinterpret_cast<const uint8_t*>(&wide) + 2);
  };
  for (int y = y0; y < y0 + rows; ++y) {
    for (int x = x0; x < x0 + across; ++x) {
      if (l.separate) {
        put(Sample(p, plane, x, y));
      } else {
        for (int s = 0; s < Samples(p); ++s) put(Sample(p, s, x, y));
      }
    }
  }
  return b;
}

// Writes the picture in the layout (Deflate: the layout, not the coding, is
// under test) to `path`; false when the library refuses it.
bool Write(const std::string& path, const Picture& p, const Layout& l) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  const int samples = Samples(p);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kW));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kH));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               p.kind == Kind::Grey    ? (p.whiteIsZero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
               : p.kind == Kind::YCbCr ? PHOTOMETRIC_YCBCR
                                       : PHOTOMETRIC_RGB);
  if (!p.extras.empty()) {
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(p.extras.size()), p.extras.data());
  }
  if (p.kind == Kind::YCbCr) {
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, p.h, p.v);
    float reference[6] = {0, 255, 128, 255, 128, 255};
    TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, reference);
  }
  if (l.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.across);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, l.down);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.down);
  }
  const int planes = l.separate ? samples : 1;
  bool ok = true;
  for (int plane = 0; ok && plane < planes; ++plane) {
    for (uint64_t y = 0; ok && y < kH; y += l.down) {
      // A tile is written whole; a strip as far as the picture goes.
      const int rows = static_cast<int>(l.tiled ? l.down : std::min<uint64_t>(l.down, kH - y));
      const int across = l.tiled ? static_cast<int>(l.across) : kW;
      for (int x = 0; ok && x < kW; x += across) {
        Bytes b = Strile(p, l, plane, x, static_cast<int>(y), across, rows);
        const auto n = static_cast<tmsize_t>(b.size());
        if (l.tiled) {
          ok = TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, static_cast<uint32_t>(y), 0, plane), b.data(), n) > 0;
        } else {
          ok = TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(y), plane), b.data(), n) > 0;
        }
      }
    }
  }
  TIFFClose(tif);
  return ok;
}

// The first difference of the decoded picture from the one written beyond
// `tolerance`, or "".
std::string Differs(const imageio::Picture& got, const Picture& p, int tolerance) {
  if (got.width != kW || got.height != kH) return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  const bool alpha = HasAlpha(p);
  if (got.hasAlpha != alpha || got.premultiplied != alpha) return "alpha " + std::to_string(got.hasAlpha);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      double want[4] = {0, 0, 0, 0};
      Expected(p, x, y, want);
      const uint8_t* q = got.bgra.data() + (static_cast<size_t>(y) * kW + x) * 4;
      const uint8_t rgba[4] = {q[2], q[1], q[0], q[3]};
      for (int c = 0; c < 4; ++c) {
        if (std::abs(rgba[c] - want[c]) > tolerance) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) + ": " +
                 std::to_string(rgba[c]) + ", written " + std::to_string(want[c]);
        }
      }
    }
  }
  return "";
}

TEST(TiffLayouts, EveryLayoutDecodesWithThePixelsWrittenTheRowsAsStored) {
  constexpr uint16_t kAssociated = EXTRASAMPLE_ASSOCALPHA, kUnassociated = EXTRASAMPLE_UNASSALPHA,
                     kData = EXTRASAMPLE_UNSPECIFIED;
  const Picture pictures[] = {
      {Kind::Rgb, "RGB"},
      {Kind::Rgb, "RGBA", 8, {kUnassociated}},
      {Kind::Rgb, "RGBA, associated alpha", 8, {kAssociated}},
      {Kind::Rgb, "RGB and a sample of unspecified data", 8, {kData}},
      {Kind::Rgb, "16-bit RGB and a sample of unspecified data", 16, {kData}},
      {Kind::Rgb, "RGB, a sample of unspecified data, then alpha", 8, {kData, kUnassociated}},
      {Kind::Rgb, "16-bit RGB, a sample of unspecified data, then alpha", 16, {kData, kUnassociated}},
      {Kind::Rgb, "RGB, a sample of unspecified data, then associated alpha", 8, {kData, kAssociated}},
      {Kind::Rgb, "RGBA and a sample of unspecified data", 8, {kUnassociated, kData}},
      {Kind::Rgb, "RGB and two samples of unspecified data", 8, {kData, kData}},
      {Kind::Grey, "grey"},
      {Kind::Grey, "16-bit grey", 16},
      {Kind::Grey, "grey and alpha", 8, {kUnassociated}},
      {Kind::Grey, "grey and associated alpha", 8, {kAssociated}},
      {Kind::Grey, "16-bit grey and alpha", 16, {kUnassociated}},
      {Kind::Grey, "16-bit grey and associated alpha", 16, {kAssociated}},
      {Kind::Grey, "grey, a sample of unspecified data, then alpha", 8, {kData, kUnassociated}},
      {Kind::Grey, "16-bit grey, alpha, then a sample of unspecified data", 16, {kUnassociated, kData}},
      {Kind::Grey, "grey and a sample of unspecified data", 8, {kData}},
      {Kind::Grey, "grey white at 0", 8, {}, 1, 1, true},
      {Kind::Grey, "16-bit grey white at 0 and alpha", 16, {kUnassociated}, 1, 1, true},
      {Kind::YCbCr, "YCbCr"},
      {Kind::YCbCr, "YCbCr 2x1", 8, {}, 2, 1},
      {Kind::YCbCr, "YCbCr 1x2", 8, {}, 1, 2},
      {Kind::YCbCr, "YCbCr 2x2", 8, {}, 2, 2},
      {Kind::YCbCr, "YCbCr 4x1", 8, {}, 4, 1},
      {Kind::YCbCr, "YCbCr 4x2", 8, {}, 4, 2},
      {Kind::YCbCr, "YCbCr 4x4", 8, {}, 4, 4},
  };
  const Layout layouts[] = {
      {"strips of 8 rows", false, 0, 8},
      {"one strip", false, 0, kH},
      {"rows per strip beyond the picture", false, 0, 1000},
      {"rows per strip 2^32 - 1 (one strip)", false, 0, UINT32_MAX},
      {"tiles of 16 x 16, the edge ones partly outside", true, 16, 16},
      {"tiles of 32 x 16", true, 32, 16},
      {"one tile of 256 x 256 (larger than the picture)", true, 256, 256},
      {"one tile of 2048 x 2048", true, 2048, 2048},
      {"strips of 8 rows stored bottom-up", false, 0, 8, false, ORIENTATION_BOTLEFT},
      {"tiles of 16 x 16 stored right to left", true, 16, 16, false, ORIENTATION_TOPRIGHT},
      {"separate planes in strips of 8 rows", false, 0, 8, true},
      {"separate planes in one strip", false, 0, kH, true},
      {"separate planes in tiles of 16 x 32", true, 16, 32, true},
  };
  testutil::TempDir dir;
  for (const Picture& p : pictures) {
    for (const Layout& l : layouts) {
      // Only unsubsampled pictures have their samples in separate planes.
      if (l.separate && p.kind == Kind::YCbCr && (p.h != 1 || p.v != 1)) continue;
      SCOPED_TRACE(std::string(p.name) + " in " + l.name);
      const std::string path = dir.File("layout.tif");
      ASSERT_TRUE(Write(path, p, l));
      Bytes file;
      ASSERT_TRUE(testutil::ReadFile(path, file));
      imageio::Picture got;
      ASSERT_TRUE(imageio::Decode(file, got)) << got.Failure().Text();
      // The TIFF library converts YCbCr in fixed point.
      EXPECT_EQ(Differs(got, p, p.kind == Kind::YCbCr ? 2 : 0), "");
    }
  }
}

// ---- 16-bit grey -------------------------------------------------------------

// A 16-bit grey sample comes out as the 8-bit level nearest the same share
// of full scale, round(v x 255 / 65535), whether an alpha sample follows it
// or not, in contiguous samples or separate planes, stored white at 0 too
// (255 less that level). From first principles: 0xFF00 is 65280 / 65535 of
// full scale, 254.004 levels of 255, so 254 (its high byte, 255, stands for
// 65535, a level away); 0x00FF is 0.992 of a level, so 1 (high byte 0);
// 0xC000 is 191.25, so 191 (high byte 192); 0x7F80 is 127.0 and 0xFFFF 255
// either way. An opaque alpha (0xFFFF, of either kind) leaves the grey as
// it is.
TEST(TiffLayouts, SixteenBitGreyIsTheNearestEightBitLevelWithOrWithoutAnAlpha) {
  const std::vector<uint16_t> greys = {0x0000, 0x00FF, 0x7F80, 0xC000, 0xFF00, 0xFFFF};
  const auto w = static_cast<uint32_t>(greys.size());
  const struct {
    const char* name;
    uint16_t alpha;  // the ExtraSamples value of the opaque alpha after the grey, or kNoAlpha
    bool separate, whiteIsZero;
  } cases[] = {
      {"grey", kNoAlpha, false, false},
      {"grey and an opaque alpha", EXTRASAMPLE_UNASSALPHA, false, false},
      {"grey and an opaque associated alpha", EXTRASAMPLE_ASSOCALPHA, false, false},
      {"grey and an opaque alpha in separate planes", EXTRASAMPLE_UNASSALPHA, true, false},
      {"grey white at 0", kNoAlpha, false, true},
      {"grey white at 0 and an opaque alpha", EXTRASAMPLE_UNASSALPHA, false, true},
      {"grey white at 0 and an opaque alpha in separate planes", EXTRASAMPLE_UNASSALPHA, true, true},
  };
  testutil::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("grey16.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const uint16_t samples = c.alpha == kNoAlpha ? 1 : 2;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.whiteIsZero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    if (c.alpha != kNoAlpha) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &c.alpha);
    std::vector<uint16_t> planes[2];
    for (const uint16_t grey : greys) {
      planes[0].push_back(grey);
      if (samples == 2) (c.separate ? planes[1] : planes[0]).push_back(0xFFFF);
    }
    bool written = true;
    for (int plane = 0; plane < (c.separate ? 2 : 1); ++plane) {
      written = written && TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(plane), planes[plane].data(),
                                                 static_cast<tmsize_t>(planes[plane].size() * 2)) > 0;
    }
    TIFFClose(tif);
    ASSERT_TRUE(written);
    Bytes file;
    ASSERT_TRUE(testutil::ReadFile(path, file));
    imageio::Picture got;
    ASSERT_TRUE(imageio::Decode(file, got)) << got.Failure().Text();
    ASSERT_EQ(got.width, static_cast<int32_t>(w));
    for (size_t x = 0; x < greys.size(); ++x) {
      const auto level = static_cast<int>(std::lround(greys[x] * 255.0 / 65535.0));
      const int want = c.whiteIsZero ? 255 - level : level;
      const uint8_t* q = got.bgra.data() + x * 4;
      EXPECT_EQ((std::vector<int>{q[2], q[1], q[0], q[3]}), (std::vector<int>{want, want, want, 255}))
          << "grey " << greys[x];
    }
  }
}

// ---- what a strip or tile may cost ------------------------------------------

struct Outcome {
  bool picture = false;
  int64_t width = 0, height = 0;
  IoResult why;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.picture) return os << "a picture of " << o.width << "x" << o.height;
  return os << "no picture: " << o.why.Text() << " (reason " << static_cast<int>(o.why.reason) << ")";
}
Outcome Decoded(const Bytes& file) {
  imageio::Picture p;
  if (imageio::Decode(file, p)) return {true, p.width, p.height, {}};
  return {false, 0, 0, p.Failure()};
}
Outcome Damaged() { return {false, 0, 0, IoResult::Because(Reason::NotAPicture)}; }
std::string Line(const Outcome& o) {
  return std::to_string(o.picture) + " " + std::to_string(o.width) + " " + std::to_string(o.height) + " " +
         std::to_string(static_cast<int>(o.why.reason)) + " " + std::to_string(o.why.errnum) + " " +
         std::to_string(o.why.width) + " " + std::to_string(o.why.height);
}
Outcome FromLine(const std::string& line) {
  Outcome o;
  int picture = 0, reason = 0, errnum = 0;
  long long w = 0, h = 0, ww = 0, wh = 0;
  if (std::sscanf(line.c_str(), "%d %lld %lld %d %d %lld %lld", &picture, &w, &h, &reason, &errnum, &ww, &wh) != 7) {
    return {false, 0, 0, IoResult::Because(Reason::IoError)};
  }
  o.picture = picture != 0, o.width = w, o.height = h;
  o.why.reason = static_cast<Reason>(reason), o.why.errnum = errnum, o.why.width = ww, o.why.height = wh;
  return o;
}

// How a TIFF is stored: its byte order, and classic TIFF (32-bit offsets)
// or BigTIFF (64-bit ones).
struct TiffForm {
  bool bigEndian = false;
  bool bigTiff = false;
};

// `n` bytes of v in the form's byte order.
void Put(Bytes& b, uint64_t v, unsigned n, const TiffForm& form) {
  for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * (form.bigEndian ? n - 1 - i : i))));
}

// A TIFF (little-endian classic unless `form` says otherwise) of w x h
// pixels of 8-bit grey (or 1-bit, `bits` 1), or with `samples` samples a
// pixel: grey (1 or 2) or RGB (3 or more), the samples past the colour ones
// unspecified data, in `compression`, whose strips (rows per strip `rows`)
// or tiles (tw x th, when tw > 0) are `striles`, one after another. The
// directory's entries are in the order of their tags, their values longer
// than an entry holds after it, then the data.
Bytes Tiff(uint32_t w, uint32_t h, uint16_t bits, uint16_t compression, uint32_t rows, uint32_t tw, uint32_t th,
           const std::vector<Bytes>& striles, uint16_t samples = 1, TiffForm form = {}) {
  struct Entry {
    uint16_t tag, type;  // 3 (16 bits) or 4 (32 bits)
    std::vector<uint64_t> values;
    unsigned Bytes() const { return (type == 3 ? 2 : 4) * static_cast<unsigned>(values.size()); }
  };
  const auto shorts = [](uint16_t tag, const std::vector<uint64_t>& v) { return Entry{tag, 3, v}; };
  const auto longs = [](uint16_t tag, const std::vector<uint64_t>& v) { return Entry{tag, 4, v}; };
  const bool tiled = tw > 0;
  const uint16_t colours = samples >= 3 ? 3 : 1;
  std::vector<uint64_t> offsets(striles.size()), sizes;
  for (const Bytes& d : striles) sizes.push_back(d.size());
  std::vector<Entry> entries = {
      longs(256, {w}), longs(257, {h}), shorts(258, std::vector<uint64_t>(samples, bits)), shorts(259, {compression}),
      shorts(262, {bits == 1 ? 0u : colours == 3 ? 2u : 1u}),
  };
  if (samples > 1) entries.push_back(shorts(277, {samples}));
  if (samples > colours) {
    entries.push_back(shorts(338, std::vector<uint64_t>(samples - colours, EXTRASAMPLE_UNSPECIFIED)));
  }
  if (tiled) {
    for (const Entry& e : {longs(322, {tw}), longs(323, {th}), longs(324, offsets), longs(325, sizes)}) {
      entries.push_back(e);
    }
  } else {
    for (const Entry& e : {longs(273, offsets), longs(278, {rows}), longs(279, sizes)}) entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
  const unsigned offsetBytes = form.bigTiff ? 8 : 4;
  const uint64_t header = form.bigTiff ? 16 : 8;
  const uint64_t directoryEnd =
      header + (form.bigTiff ? 8 : 2) + entries.size() * (form.bigTiff ? 20 : 12) + offsetBytes;
  // The data's offsets, once the values that follow the directory are
  // counted.
  uint64_t at = directoryEnd;
  for (const Entry& e : entries) at += e.Bytes() > offsetBytes ? e.Bytes() : 0;
  for (size_t i = 0; i < striles.size(); ++i) {
    offsets[i] = at;
    at += sizes[i];
  }
  for (Entry& e : entries) {
    if (e.tag == 273 || e.tag == 324) e.values = offsets;
  }
  Bytes t = {form.bigEndian ? uint8_t{'M'} : uint8_t{'I'}, form.bigEndian ? uint8_t{'M'} : uint8_t{'I'}};
  Put(t, form.bigTiff ? 43 : 42, 2, form);
  if (form.bigTiff) {
    Put(t, 8, 2, form);
    Put(t, 0, 2, form);
  }
  Put(t, header, offsetBytes, form);
  Put(t, entries.size(), form.bigTiff ? 8 : 2, form);
  Bytes values;
  for (const Entry& e : entries) {
    Put(t, e.tag, 2, form);
    Put(t, e.type, 2, form);
    Put(t, e.values.size(), offsetBytes, form);
    Bytes value;
    for (const uint64_t v : e.values) Put(value, v, e.type == 3 ? 2 : 4, form);
    if (value.size() > offsetBytes) {
      Put(t, directoryEnd + values.size(), offsetBytes, form);
      values.insert(values.end(), value.begin(), value.end());
    } else {
      value.resize(offsetBytes, 0);
      t.insert(t.end(), value.begin(), value.end());
    }
  }
  Put(t, 0, offsetBytes, form);
  t.insert(t.end(), values.begin(), values.end());
  for (const Bytes& d : striles) t.insert(t.end(), d.begin(), d.end());
  return t;
}

// PackBits data of `bytes` bytes of 0x80 (runs of 128).
Bytes PackBitsRuns(uint64_t bytes) {
  Bytes b;
  for (uint64_t n = 0; n < bytes; n += 128) b.insert(b.end(), {0x81, 0x80});
  return b;
}

Outcome TooLarge(int64_t w, int64_t h) { return {false, 0, 0, admission::TooLargeFor(w, h)}; }

// The buffer that holds one decoded strip or tile beside the picture may
// take four times the picture's memory (4 bytes a pixel) or 128 MiB,
// whichever is more: a strip or tile beyond it is a picture too large, told
// with the picture's size from the header, before any of it is decoded
// (whatever the pixels, the samples a pixel or the tile's sides: a tile too
// wide for a row's length in 32 bits, or whose bytes 64 bits do not count,
// is too large alike); one within it decodes, tiles far larger than their picture included (an outside tool
// writes 4096 x 4096 tiles around any picture when told to). Each file is
// decoded in a child, whose peak is the strip or tile, the picture and
// little more. The PackBits runs fill every strip and tile whole.
TEST(TiffLayouts, AStripOrTileIsBoundedByItsBytesBesideThePicture) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  const struct {
    const char* name;
    uint32_t w, h, tw, th;  // tw 0: one strip
    uint16_t samples;
    Outcome outcome;
    TiffForm form = {};
  } cases[] = {
      {"45 x 37 in a tile of 4096 x 4096 with 9 samples a pixel (144 MiB)", 45, 37, 4096, 4096, 9, TooLarge(45, 37)},
      {"45 x 37 in tiles of (2^31 - 16) x 16 (32 GiB)", 45, 37, 0x7FFFFFF0, 16, 1, TooLarge(45, 37)},
      {"45 x 37 in tiles of 2^31 x 16, too wide for a tile's row", 45, 37, 0x80000000, 16, 1, TooLarge(45, 37)},
      {"45 x 37 in tiles of (2^32 - 48) x 16", 45, 37, 0xFFFFFFD0, 16, 1, TooLarge(45, 37)},
      {"45 x 37 in a tile of (2^32 - 48) x (2^32 - 48) with 2 samples a pixel", 45, 37, 0xFFFFFFD0, 0xFFFFFFD0, 2,
       TooLarge(45, 37)},
      {"45 x 37 in a tile of (2^31 - 16) x (2^31 - 16) with 5 samples a pixel, bytes past 64 bits", 45, 37,
       0x7FFFFFF0, 0x7FFFFFF0, 5, TooLarge(45, 37)},
      // The TIFF library refuses the directories of these last three (it
      // cannot count such tiles in 32 bits, or size them in 63).
      {"45 x 37 in tiles of (2^32 - 16) x 16", 45, 37, 0xFFFFFFF0, 16, 1, TooLarge(45, 37)},
      {"45 x 37 in tiles of 16 x (2^32 - 16)", 45, 37, 16, 0xFFFFFFF0, 1, TooLarge(45, 37)},
      {"the same, big-endian", 45, 37, 16, 0xFFFFFFF0, 1, TooLarge(45, 37), {true, false}},
      {"the same, BigTIFF", 45, 37, 16, 0xFFFFFFF0, 1, TooLarge(45, 37), {false, true}},
      {"the same, BigTIFF big-endian", 45, 37, 16, 0xFFFFFFF0, 1, TooLarge(45, 37), {true, true}},
      // 2^32 pixels of 1 bit would fit the 2 GiB beside this picture; of
      // 24 bits (RGB, the bits a sample after the directory), they do not.
      {"16384 x 16384 RGB in tiles of 1 x (2^32 - 16384)", 16384, 16384, 1, 0xFFFFC000, 3,
       TooLarge(16384, 16384)},
      {"45 x 37 in a tile of (2^31 - 16) x (2^31 - 16) with 5 samples a pixel, BigTIFF big-endian", 45, 37,
       0x7FFFFFF0, 0x7FFFFFF0, 5, TooLarge(45, 37), {true, true}},
      {"64 x 64 in a tile of 16368 x 16368 (255.6 MiB)", 64, 64, 16368, 16368, 1, TooLarge(64, 64)},
      {"16 x 8192 in a tile of 16385 x 8192 (8 KiB over 128 MiB)", 16, 8192, 16385, 8192, 1, TooLarge(16, 8192)},
      {"4096 x 4096 in one strip of 17 samples a pixel (272 MiB, 4.25 pictures)", 4096, 4096, 0, 0, 17,
       TooLarge(4096, 4096)},
      {"45 x 37 in a tile of 4096 x 4096", 45, 37, 4096, 4096, 1, {true, 45, 37, {}}},
      {"45 x 37 in a tile of 4096 x 4096 with 8 samples a pixel (128 MiB, as 16-bit RGBA takes)", 45, 37, 4096,
       4096, 8, {true, 45, 37, {}}},
      {"1000 x 1000 RGB in a tile of 4112 x 4112 (48.4 MiB)", 1000, 1000, 4112, 4112, 3, {true, 1000, 1000, {}}},
      {"16 x 8192 in a tile of 16384 x 8192 (128 MiB)", 16, 8192, 16384, 8192, 1, {true, 16, 8192, {}}},
      {"2055 x 2048 in a tile of 4112 x 4096, less than a quarter inside", 2055, 2048, 4112, 4096, 1,
       {true, 2055, 2048, {}}},
      {"4096 x 4096 in one strip of 16 samples a pixel (256 MiB, 4 pictures)", 4096, 4096, 0, 0, 16,
       {true, 4096, 4096, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t across = c.tw > 0 ? c.tw : c.w, down = c.tw > 0 ? c.th : c.h;
    const uint64_t strile = admission::Times(admission::Times(across, down), c.samples);
    // Each strip or tile is filled whole, or, where that would take more
    // than a GiB, the tiles together with as many bytes as the picture's
    // (the file can fill the picture either way).
    const uint64_t tiles = (c.w + across - 1) / across * ((c.h + down - 1) / down);
    const uint64_t pictureBytes = uint64_t{c.w} * c.h * c.samples;
    const uint64_t filled = strile <= (uint64_t{1} << 30) ? strile : (pictureBytes + tiles - 1) / tiles;
    const std::vector<Bytes> striles(tiles, PackBitsRuns(filled));
    const Bytes file = Tiff(c.w, c.h, 8, COMPRESSION_PACKBITS, c.h, c.tw, c.th, striles, c.samples, c.form);
    const testutil::ChildReport seen = testutil::RunInChild(
        [&] {
          if (!testutil::ResetPeak()) return std::string("reset=no\n");
          const int64_t before = testutil::ResidentBytes();
          const Outcome o = Decoded(file);
          return "outcome=" + Line(o) + "\npeak=" + std::to_string(testutil::PeakBytes() - before) + "\n";
        },
        60);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    ASSERT_EQ(seen.count("outcome"), 1u);
    EXPECT_EQ(FromLine(seen.at("outcome")), c.outcome);
    const int64_t picture = int64_t{c.w} * c.h * 4;
    const int64_t most = c.outcome.picture ? static_cast<int64_t>(strile) + picture + 16 * kMiB : 16 * kMiB;
    EXPECT_LT(std::stoll(seen.at("peak")), most) << "bytes at the peak";
  }
}

// Bit-reversed, as the TIFF library's JBIG coder stores a stream: the
// stream's header (one plane of w x h, 128 rows a stripe) and some data.
Bytes JbigStream(uint32_t w, uint32_t h) {
  Bytes s = {0, 0, 1, 0};
  declared::Be32(s, w);
  declared::Be32(s, h);
  s.insert(s.end(), {0, 0, 0, 128, 0, 0, 0, 0x08});
  s.insert(s.end(), 64, 0x55);
  for (uint8_t& b : s) {
    uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit) r = static_cast<uint8_t>(r | (((b >> bit) & 1) << (7 - bit)));
    b = r;
  }
  return s;
}

// The JBIG stream of a 37 x 23 bilevel picture, as the library writes it.
Bytes WrittenJbigStrip(const testutil::TempDir& dir) {
  const std::string path = dir.File("jbig.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 37u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 23u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 23u);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JBIG);
  Bytes rows(5 * 23);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37);
  const bool written = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) > 0;
  TIFFClose(tif);
  if (!written) return {};
  tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return {};
  Bytes strip(static_cast<size_t>(TIFFGetStrileByteCount(tif, 0)));
  const bool read = TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())) > 0;
  TIFFClose(tif);
  return read ? strip : Bytes();
}

// A JBIG stream whose own header declares more than its strip or tile holds
// is damaged: the JBIG library would take memory for the picture its header
// declares before reading any data, and it ends the program when it cannot
// have it. Each file is decoded in a child with 64 MiB of address space to
// spare, which no such picture fits (2^20 x 2^20 bits are 128 GiB; 37 x
// 2^31 bits, 10 GiB, which a large machine reserves without touching it):
// it is refused as damaged, and the child ends by itself. (The TIFF
// library's JBIG coder reads a picture of one strip only.)
TEST(TiffLayouts, AJbigStreamThatDeclaresMoreThanItsStripHoldsIsDamagedWithoutItsMemory) {
  if (TIFFIsCODECConfigured(COMPRESSION_JBIG) == 0) GTEST_SKIP() << "the TIFF library has no JBIG coder";
  testutil::TempDir dir;
  const Bytes valid = WrittenJbigStrip(dir);
  ASSERT_FALSE(valid.empty());
  const Bytes huge = JbigStream(1u << 20, 1u << 20);
  const struct {
    const char* name;
    Bytes file;
    Outcome outcome;
  } cases[] = {
      {"a strip of 37 x 23", Tiff(37, 23, 1, COMPRESSION_JBIG, 23, 0, 0, {valid}), {true, 37, 23, {}}},
      {"a strip whose stream declares 37 x 2^31 - 23",
       Tiff(37, 23, 1, COMPRESSION_JBIG, 23, 0, 0, {JbigStream(37, 0x7FFFFFE9)}), Damaged()},
      {"a strip whose stream declares 2^20 x 2^20", Tiff(37, 23, 1, COMPRESSION_JBIG, 23, 0, 0, {huge}), Damaged()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testutil::ChildReport seen = testutil::RunInChild(
        [&] {
          ::malloc_trim(0);
          if (!testutil::LimitAddressSpace(uint64_t{64} << 20)) return std::string("limited=no\n");
          return "outcome=" + Line(Decoded(c.file)) + "\n";
        },
        30);
    if (seen.count("limited") != 0) GTEST_SKIP() << "the address space cannot be limited";
    EXPECT_EQ(seen.count("outcome"), 1u) << "the child ended without an outcome";
    if (seen.count("outcome") == 1) {
      EXPECT_EQ(FromLine(seen.at("outcome")), c.outcome);
    }
  }
}

// The buffer that holds a decoded strip is taken before the picture: when
// its memory cannot be had, the picture is told as too large for the memory
// there is, with its size, as when the picture's own cannot (a 64 MiB strip
// of 4096 x 4096 RGBA, Deflate-coded, with 32 MiB of address space to
// spare).
TEST(TiffLayouts, AStripBufferThatCannotBeHadIsToldAsThePictureTooLargeForTheMemory) {
  testutil::TempDir dir;
  const std::string path = dir.File("large.tif");
  constexpr uint32_t kSide = 4096;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSide);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  const Bytes strip(static_cast<size_t>(kSide) * kSide * 4, 0);
  const bool written = TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(strip.data()),
                                             static_cast<tmsize_t>(strip.size())) > 0;
  TIFFClose(tif);
  ASSERT_TRUE(written);
  Bytes file;
  ASSERT_TRUE(testutil::ReadFile(path, file));
  EXPECT_EQ(Decoded(file), (Outcome{true, kSide, kSide, {}}));
  const testutil::ChildReport seen = testutil::RunInChild(
      [&] {
        ::malloc_trim(0);
        if (!testutil::LimitAddressSpace(uint64_t{32} << 20)) return std::string("limited=no\n");
        return "outcome=" + Line(Decoded(file)) + "\n";
      },
      30);
  if (seen.count("limited") != 0) GTEST_SKIP() << "the address space cannot be limited";
  ASSERT_EQ(seen.count("outcome"), 1u);
  EXPECT_EQ(FromLine(seen.at("outcome")), (Outcome{false, 0, 0, admission::NoMemoryFor(kSide, kSide)}));
}

// ---- the size the first directory declares -----------------------------------

// Pages of w x h pixels (sizes[0] the first) written through the library
// opened with `mode`: each directory after its page's data.
Bytes WrittenPages(const testutil::TempDir& dir, const char* mode,
                   const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
  std::vector<testutil::GreyPage> pages;
  for (const auto& [w, h] : sizes) pages.push_back({w, h, h, nullptr});
  const std::string path = dir.File("pages.tif");
  Bytes file;
  return testutil::WriteGreyTiff(path, mode, pages) && testutil::ReadFile(path, file) ? file : Bytes();
}

// The size a TIFF declares is its first directory's, as the decoder reads
// it, wherever the directory lies (after the data, as the library writes
// it, or right after the header), in either byte order and in BigTIFF, its
// sides as 16- or 32-bit numbers, whatever the data holds (70000 x 90000
// over a strip of 4 bytes); none for a file that is no TIFF or whose first
// directory does not read (beyond the file's end, or cut off).
TEST(TiffDirectory, TheFirstDirectoryDeclaresThePicturesSizeInEitherByteOrderAndBigTiff) {
  testutil::TempDir dir;
  const std::vector<std::pair<uint32_t, uint32_t>> pages = {{45, 37}, {4000, 3}};
  const Bytes twoPages = WrittenPages(dir, "w", pages);
  ASSERT_FALSE(twoPages.empty());
  const uint32_t firstDirectory = uint32_t{twoPages[4]} | uint32_t{twoPages[5]} << 8 |
                                  uint32_t{twoPages[6]} << 16 | uint32_t{twoPages[7]} << 24;
  ASSERT_GT(firstDirectory, 8u) << "the directory lies after the data";
  Bytes beyond = twoPages;
  beyond[4] = beyond[5] = beyond[6] = 0xF0;
  beyond[7] = 0x7F;
  Bytes cut = twoPages;
  cut.resize(firstDirectory + 10);
  const struct {
    const char* name;
    Bytes file;
    imageio::DeclaredSize declared;
  } cases[] = {
      {"two pages, the first 45 x 37", twoPages, {45, 37}},
      {"big-endian", WrittenPages(dir, "wb", {{70000, 2}}), {70000, 2}},
      {"BigTIFF", WrittenPages(dir, "w8", {{3, 70000}}), {3, 70000}},
      {"BigTIFF, big-endian", WrittenPages(dir, "w8b", {{1000, 3}, {5, 5}}), {1000, 3}},
      {"the directory right after the header, 32-bit sides over 4 bytes",
       Tiff(70000, 90000, 8, COMPRESSION_ADOBE_DEFLATE, 90000, 0, 0, {Bytes{0x78, 0x9C, 0x03, 0x00}}), {70000, 90000}},
      {"the same, BigTIFF big-endian",
       Tiff(70000, 90000, 8, COMPRESSION_ADOBE_DEFLATE, 90000, 0, 0, {Bytes{0x78, 0x9C, 0x03, 0x00}}, 1, {true, true}),
       {70000, 90000}},
      {"the first directory beyond the end", beyond, {}},
      {"the first directory cut off", cut, {}},
      {"no TIFF", Bytes(twoPages.begin() + 4, twoPages.end()), {}},
      {"nothing", Bytes(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.file.size() > 8 || c.declared.empty());
    const imageio::DeclaredSize got = imageio::TiffDeclaredSize(c.file.data(), c.file.size());
    EXPECT_EQ(got.width, c.declared.width);
    EXPECT_EQ(got.height, c.declared.height);
  }
}

}  // namespace
