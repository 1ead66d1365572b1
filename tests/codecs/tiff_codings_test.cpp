// TIFF files of every coding the TIFF library decodes, written here by the
// library's own encoders in strips of several rows, in one strip and in
// tiles (a picture whose sides are no multiple of the tile's, so that the
// edge tiles are partly outside it): each decodes through the platform
// decoder with the pixels it was written with (within the coding's loss; the
// reference is the picture written, a formula of its position), the SGILog
// ones with their luminance in order, and an old-style JPEG TIFF, which no
// encoder writes, built by hand around a JPEG file, with that file's pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"
#include "support/jpeg_fixtures.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 45, kH = 37;

// The picture written: smooth ramps (which the lossy codings keep closely),
// R, G, B at (x, y).
void Colour(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x * 255 / (kW - 1));
  rgb[1] = static_cast<uint8_t>(y * 255 / (kH - 1));
  rgb[2] = static_cast<uint8_t>(128 + (x - y) * 2);
}
// The grey of (x, y); and the bilevel picture's bit (1: white).
uint8_t Grey(int x, int y) { return static_cast<uint8_t>((x * 5 + y * 3) % 256); }
bool White(int x, int y) { return ((x / 3) + (y / 2)) % 2 == 0; }

enum class Kind { Rgb, Grey, Bilevel, YCbCr, Rgba };

struct Coding {
  const char* name;
  uint16_t compression;
  Kind kind;
  int tolerance;  // 0: exact
  std::function<void(TIFF*)> options;
};

// The samples of row y of the picture of `kind`, as the file stores them.
Bytes Row(Kind kind, int y) {
  Bytes row;
  for (int x = 0; x < kW; ++x) {
    uint8_t rgb[3];
    Colour(x, y, rgb);
    switch (kind) {
      case Kind::Grey: row.push_back(Grey(x, y)); break;
      case Kind::Bilevel:
        if (x % 8 == 0) row.push_back(0);
        if (White(x, y)) row.back() |= static_cast<uint8_t>(0x80 >> (x % 8));
        break;
      case Kind::Rgba: row.insert(row.end(), {rgb[0], rgb[1], rgb[2], 255}); break;
      default: row.insert(row.end(), {rgb[0], rgb[1], rgb[2]}); break;
    }
  }
  return row;
}

enum class Layout { Strips, OneStrip, Tiles };
const char* LayoutName(Layout l) {
  return l == Layout::Strips ? "strips" : l == Layout::OneStrip ? "one strip" : "tiles";
}

// The file of `coding` in `layout`, written by the library to `path`;
// false when the library refuses to write it.
bool Write(const std::string& path, const Coding& coding, Layout layout) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  const int samples = coding.kind == Kind::Grey || coding.kind == Kind::Bilevel ? 1 : coding.kind == Kind::Rgba ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kW));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kH));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, coding.kind == Kind::Bilevel ? 1 : 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t photometric = PHOTOMETRIC_RGB;
  if (coding.kind == Kind::Grey) photometric = PHOTOMETRIC_MINISBLACK;
  if (coding.kind == Kind::Bilevel) photometric = PHOTOMETRIC_MINISBLACK;
  if (coding.kind == Kind::YCbCr) photometric = PHOTOMETRIC_YCBCR;
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (coding.kind == Kind::Rgba) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  bool ok = TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression) == 1;
  if (coding.options) coding.options(tif);
  if (layout == Layout::Tiles) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout == Layout::Strips ? 16 : kH);
  }
  if (ok && layout == Layout::Tiles) {
    const tmsize_t tileBytes = TIFFTileSize(tif);
    Bytes tile(static_cast<size_t>(tileBytes));
    const size_t pixelBits = static_cast<size_t>(samples) * (coding.kind == Kind::Bilevel ? 1 : 8);
    for (int ty = 0; ok && ty < kH; ty += 16) {
      for (int tx = 0; ok && tx < kW; tx += 16) {
        std::fill(tile.begin(), tile.end(), 0);
        const size_t tileRow = tile.size() / 16;
        // The parts of the edge tiles outside the picture repeat its edge
        // (as writers pad them), which the lossy coders then keep smooth.
        for (int y = ty; y < ty + 16; ++y) {
          const Bytes row = Row(coding.kind, std::min(y, kH - 1));
          for (int x = tx; x < tx + 16; ++x) {
            for (size_t bit = 0; bit < pixelBits; ++bit) {
              const size_t from = static_cast<size_t>(std::min(x, kW - 1)) * pixelBits + bit;
              const size_t to = static_cast<size_t>(x - tx) * pixelBits + bit;
              if ((row[from / 8] >> (7 - from % 8)) & 1) {
                tile[(y - ty) * tileRow + to / 8] |= static_cast<uint8_t>(0x80 >> (to % 8));
              }
            }
          }
        }
        ok = TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0) > 0;
      }
    }
  } else {
    // Whole strips (the JBIG encoder takes no less).
    const int rows = layout == Layout::Strips ? 16 : kH;
    for (int y = 0; ok && y < kH; y += rows) {
      Bytes strip;
      for (int r = y; r < std::min(y + rows, kH); ++r) {
        const Bytes row = Row(coding.kind, r);
        strip.insert(strip.end(), row.begin(), row.end());
      }
      ok = TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(y / rows), strip.data(),
                                 static_cast<tmsize_t>(strip.size())) >= 0;
    }
  }
  TIFFClose(tif);
  return ok;
}

// The first difference of the decoded picture from the one written beyond
// `tolerance`, or "".
std::string Differs(const imageio::Picture& p, Kind kind, int tolerance) {
  if (p.width != kW || p.height != kH) return "size " + std::to_string(p.width) + "x" + std::to_string(p.height);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t want[4] = {0, 0, 0, 255};
      Colour(x, y, want);
      if (kind == Kind::Grey) want[0] = want[1] = want[2] = Grey(x, y);
      if (kind == Kind::Bilevel) want[0] = want[1] = want[2] = White(x, y) ? 255 : 0;
      const uint8_t* got = p.bgra.data() + (static_cast<size_t>(y) * kW + x) * 4;
      const uint8_t rgba[4] = {got[2], got[1], got[0], got[3]};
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

TEST(TiffCodings, EveryCodingTheLibraryWritesDecodesWithItsPixelsInStripsAndTiles) {
  const std::vector<Coding> codings = {
      {"none", COMPRESSION_NONE, Kind::Rgb, 0, nullptr},
      {"LZW", COMPRESSION_LZW, Kind::Rgb, 0, nullptr},
      {"Deflate", COMPRESSION_ADOBE_DEFLATE, Kind::Rgba, 0, nullptr},
      {"PackBits", COMPRESSION_PACKBITS, Kind::Grey, 0, nullptr},
      {"fax G3", COMPRESSION_CCITTFAX3, Kind::Bilevel, 0, nullptr},
      {"fax G4", COMPRESSION_CCITTFAX4, Kind::Bilevel, 0, nullptr},
      {"JPEG, YCbCr 4:2:0", COMPRESSION_JPEG, Kind::YCbCr, 12,
       [](TIFF* t) {
         TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
         TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
       }},
      {"JPEG, RGB", COMPRESSION_JPEG, Kind::Rgb, 4, [](TIFF* t) { TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100); }},
      {"JPEG, grey", COMPRESSION_JPEG, Kind::Grey, 4, [](TIFF* t) { TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100); }},
      {"ZSTD", COMPRESSION_ZSTD, Kind::Rgb, 0, nullptr},
      {"LZMA", COMPRESSION_LZMA, Kind::Grey, 0, nullptr},
      {"WebP lossless", COMPRESSION_WEBP, Kind::Rgba, 0, [](TIFF* t) { TIFFSetField(t, TIFFTAG_WEBP_LOSSLESS, 1); }},
      {"WebP", COMPRESSION_WEBP, Kind::Rgb, 24, [](TIFF* t) { TIFFSetField(t, TIFFTAG_WEBP_LEVEL, 100); }},
      {"PixarLog", COMPRESSION_PIXARLOG, Kind::Rgb, 2, nullptr},
      {"JBIG", COMPRESSION_JBIG, Kind::Bilevel, 0, nullptr},
      {"LERC", COMPRESSION_LERC, Kind::Grey, 0, nullptr},
  };
  testutil::TempDir dir;
  for (const Coding& coding : codings) {
    if (TIFFIsCODECConfigured(coding.compression) == 0) continue;
    for (const Layout layout : {Layout::Strips, Layout::OneStrip, Layout::Tiles}) {
      SCOPED_TRACE(std::string(coding.name) + " in " + LayoutName(layout));
      const std::string path = dir.File("coded.tif");
      // The PixarLog encoder writes strips only, the JBIG encoder one strip.
      if ((layout == Layout::Tiles && coding.compression == COMPRESSION_PIXARLOG) ||
          (layout != Layout::OneStrip && coding.compression == COMPRESSION_JBIG)) {
        continue;
      }
      ASSERT_TRUE(Write(path, coding, layout));
      Bytes file;
      ASSERT_TRUE(testutil::ReadFile(path, file));
      imageio::Picture p;
      ASSERT_TRUE(imageio::Decode(file, p)) << p.Failure().Text();
      EXPECT_EQ(Differs(p, coding.kind, coding.tolerance), "");
    }
  }
}

// SGILog TIFFs (log-luminance, and log-luminance with chroma in 24 or 32
// bits), written from floating-point luminance rising along each row, in
// strips and in tiles: each decodes at its size, the RGBA reader mapping
// the luminance to 8 bits by its own curve, so each row rises with it (by
// a level or two less where 24 bits code the colour coarsely).
TEST(TiffCodings, SgiLogTiffsDecodeWithTheirLuminanceInOrder) {
  struct Case {
    const char* name;
    uint16_t compression, photometric;
    int samples;
    bool tiled;
  } const cases[] = {
      {"SGILog luminance in strips", COMPRESSION_SGILOG, PHOTOMETRIC_LOGL, 1, false},
      {"SGILog luminance in tiles", COMPRESSION_SGILOG, PHOTOMETRIC_LOGL, 1, true},
      {"SGILog colour in strips", COMPRESSION_SGILOG, PHOTOMETRIC_LOGLUV, 3, false},
      {"SGILog24 colour in strips", COMPRESSION_SGILOG24, PHOTOMETRIC_LOGLUV, 3, false},
  };
  testutil::TempDir dir;
  for (const Case& c : cases) {
    if (TIFFIsCODECConfigured(c.compression) == 0) continue;
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("log.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kW));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kH));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    // Luminance from 1/kW to 1 along a row; colour as the D65 white.
    const auto row = [&c](int y0, int x0, int w) {
      std::vector<float> v;
      for (int x = x0; x < x0 + w; ++x) {
        const float lum = static_cast<float>(std::min(x, kW - 1) + 1) / kW * (0.5f + 0.5f * (y0 % 2));
        if (c.samples == 1) v.push_back(lum);
        else v.insert(v.end(), {0.9505f * lum, lum, 1.089f * lum});
      }
      return v;
    };
    bool ok = true;
    if (c.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      for (int ty = 0; ok && ty < kH; ty += 16) {
        for (int tx = 0; ok && tx < kW; tx += 16) {
          std::vector<float> tile;
          for (int y = ty; y < ty + 16; ++y) {
            const std::vector<float> r = row(std::min(y, kH - 1), tx, 16);
            tile.insert(tile.end(), r.begin(), r.end());
          }
          ok = TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0) > 0;
        }
      }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
      for (int y = 0; ok && y < kH; ++y) {
        std::vector<float> r = row(y, 0, kW);
        ok = TIFFWriteScanline(tif, r.data(), static_cast<uint32_t>(y), 0) == 1;
      }
    }
    TIFFClose(tif);
    ASSERT_TRUE(ok);
    Bytes file;
    ASSERT_TRUE(testutil::ReadFile(path, file));
    imageio::Picture p;
    ASSERT_TRUE(imageio::Decode(file, p)) << p.Failure().Text();
    ASSERT_EQ(p.width, kW);
    ASSERT_EQ(p.height, kH);
    for (int y = 0; y < kH; ++y) {
      const uint8_t* r = p.bgra.data() + static_cast<size_t>(y) * kW * 4;
      EXPECT_LT(r[1], r[(kW - 1) * 4 + 1]) << "row " << y;
      for (int x = 1; x < kW; ++x) ASSERT_LE(r[(x - 1) * 4 + 1], r[x * 4 + 1] + 2) << "row " << y << ", pixel " << x;
    }
  }
}

// A little-endian old-style JPEG TIFF around `jpeg`, a baseline YCbCr JPEG
// of w x h subsampled 2 x 2, as the old writers made it: the file's JPEG
// stream (its interchange format) is also the picture's one strip.
Bytes OldStyleJpegTiff(const Bytes& jpeg, uint32_t w, uint32_t h) {
  Bytes t = {'I', 'I', 42, 0};
  testutil::PutLe32(t, 8);
  constexpr uint16_t kEntries = 12;
  testutil::PutLe16(t, kEntries);
  const uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4, jpegAt = bitsAt + 6;
  const auto entry = [&t](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    testutil::PutLe16(t, tag);
    testutil::PutLe16(t, type);
    testutil::PutLe32(t, count);
    testutil::PutLe32(t, value);
  };
  const uint32_t size = static_cast<uint32_t>(jpeg.size());
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, COMPRESSION_OJPEG);
  entry(262, 3, 1, PHOTOMETRIC_YCBCR);
  entry(273, 4, 1, jpegAt);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, h);
  entry(279, 4, 1, size);
  entry(513, 4, 1, jpegAt);
  entry(514, 4, 1, size);
  entry(530, 3, 2, 2 | (2 << 16));
  testutil::PutLe32(t, 0);
  for (int i = 0; i < 3; ++i) testutil::PutLe16(t, 8);
  t.insert(t.end(), jpeg.begin(), jpeg.end());
  return t;
}

TEST(TiffCodings, AnOldStyleJpegTiffDecodesWithThePixelsOfItsJpeg) {
  const Bytes jpeg = jpegfix::Encoded(48, 32);
  imageio::Picture want;
  ASSERT_TRUE(imageio::Decode(jpeg, want));
  imageio::Picture p;
  ASSERT_TRUE(imageio::Decode(OldStyleJpegTiff(jpeg, 48, 32), p)) << p.Failure().Text();
  ASSERT_EQ(p.width, 48);
  ASSERT_EQ(p.height, 32);
  // The TIFF library converts the JPEG's YCbCr itself, repeating each
  // chroma sample where the JPEG decoder interpolates: a few levels apart.
  int most = 0;
  for (size_t i = 0; i < p.bgra.size(); ++i) most = std::max(most, std::abs(p.bgra[i] - want.bgra[i]));
  EXPECT_LE(most, 24);
}

}  // namespace
