// Long strips through the picture readers: a picture is taken or refused for
// its pixel count against memory, never for the length of one side. Strips
// one pixel longer than 2^16 (the most the formats with 16-bit sides cannot
// reach) decode through the surface's reader order and the platform decoder
// with every pixel in place; with the pixel limit lowered below a strip it is
// refused and told as too large with the size its file declares, and so is a
// file that declares sides no memory holds.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio.h"
#include "png_fixtures.h"
#include "reader_fixtures.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using readertest::Rgba;

// Longer than any 16-bit side.
constexpr int kLong = 65537;
// The longest side of GIF and TGA (16-bit fields).
constexpr int kLong16 = 65535;

// The colour at position `along` of the long side and `across` the short
// one: different for every position along the strip (bit 16 included), so
// that a row or column put elsewhere, wrapped at 2^16 or cut off shows.
void StripColour(int along, int across, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>((along & 127) | ((along >> 9) & 128));  // bits 0-6 and 16
  rgb[1] = static_cast<uint8_t>(along >> 7);                             // bits 7-14
  rgb[2] = static_cast<uint8_t>(40 * across + 20 * ((along >> 15) & 1) + 1);
}

// The strip w x h (the long side is the larger one) as straight RGBA.
Rgba StripPicture(int w, int h, bool grey = false) {
  Rgba p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t c[3];
      if (w >= h) StripColour(x, y, c);
      else StripColour(y, x, c);
      if (grey) c[1] = c[2] = c[0];
      p.set(x, y, c[0], c[1], c[2]);
    }
  }
  return p;
}

// ---- the files --------------------------------------------------------------

// PNG through the fixture writer: 8-bit grey, or 16-bit RGBA interlaced
// (whose rows libpng widens to 8 bytes a pixel).
Bytes Png(const Rgba& p, bool grey16Rgba) {
  pngfix::Picture png;
  png.width = p.w;
  png.height = p.h;
  png.colorType = grey16Rgba ? 6 : 0;
  png.depth = grey16Rgba ? 16 : 8;
  png.interlace = grey16Rgba ? 1 : 0;
  const int channels = pngfix::Channels(png.colorType);
  png.samples.resize(static_cast<size_t>(p.w) * p.h * channels);
  size_t i = 0;
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* px = p.at(x, y);
      for (int c = 0; c < channels; ++c) {
        // 16-bit samples: the high byte is the picture's, the low one noise.
        png.samples[i++] = grey16Rgba ? static_cast<uint16_t>(px[c] << 8 | ((x + y + c) & 255)) : px[c];
      }
    }
  }
  return pngfix::Encode(png);
}

// BMP with a 40-byte header, bottom-up rows: 24 bits a pixel (decoded by the
// system picture loader) or 32 (the BMP reader's own path).
Bytes Bmp(const Rgba& p, int bits) {
  const uint32_t rowBytes = static_cast<uint32_t>((p.w * bits / 8 + 3) & ~3);
  Bytes b = {'B', 'M'};
  testutil::PutLe32(b, 54 + rowBytes * p.h);
  testutil::PutLe32(b, 0);
  testutil::PutLe32(b, 54);
  testutil::PutLe32(b, 40);
  testutil::PutLe32(b, static_cast<uint32_t>(p.w));
  testutil::PutLe32(b, static_cast<uint32_t>(p.h));
  testutil::PutLe16(b, 1);
  testutil::PutLe16(b, static_cast<uint32_t>(bits));
  for (int i = 0; i < 6; ++i) testutil::PutLe32(b, 0);
  for (int y = p.h - 1; y >= 0; --y) {
    const size_t start = b.size();
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* px = p.at(x, y);
      b.insert(b.end(), {px[2], px[1], px[0]});
      if (bits == 32) b.push_back(255);
    }
    b.resize(start + rowBytes, 0);
  }
  return b;
}

// TIFF written by libtiff: 8-bit RGB, deflated, in strips of 16 rows.
Bytes Tiff(const Rgba& p) {
  testutil::TempDir dir;
  const std::string path = dir.File("strip.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  Bytes row(static_cast<size_t>(p.w) * 3);
  bool ok = true;
  for (int y = 0; y < p.h && ok; ++y) {
    for (int x = 0; x < p.w; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], p.at(x, y), 3);
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  TIFFClose(tif);
  Bytes file;
  if (!ok || !testutil::ReadFile(path, file)) return {};
  return file;
}

// The colour table of the GIF strips: entry i is (i, 255 - i, 7i).
Bytes GifTable() {
  Bytes t;
  for (int i = 0; i < 256; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(7 * i)});
  return t;
}

// A GIF of one w x h image at (left, 0) of a screen (0: the image's size),
// its index at (x, y) (x + 3y) mod 256; and the picture it shows.
Bytes Gif(int w, int h, int left = 0, int screenW = 0) {
  readertest::Gif g;
  g.screenW = screenW;
  g.left = left;
  g.w = w;
  g.h = h;
  g.globalTable = GifTable();
  g.indexes.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) g.indexes[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(x + 3 * y);
  }
  return g.Bytes();
}
// The picture of that GIF on a canvas `canvasW` wide (pixels the image
// does not cover are transparent).
Rgba GifPicture(int w, int h, int left = 0, int canvasW = 0) {
  Rgba p(canvasW != 0 ? canvasW : w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t i = static_cast<uint8_t>(x + 3 * y);
      p.set(left + x, y, i, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(7 * i));
    }
  }
  return p;
}

// TGA: 24-bit true colour, rows bottom-up.
Bytes Tga(const Rgba& p) {
  Bytes b(18, 0);
  b[2] = 2;
  b[12] = static_cast<uint8_t>(p.w);
  b[13] = static_cast<uint8_t>(p.w >> 8);
  b[14] = static_cast<uint8_t>(p.h);
  b[15] = static_cast<uint8_t>(p.h >> 8);
  b[16] = 24;
  for (int y = p.h - 1; y >= 0; --y) {
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* px = p.at(x, y);
      b.insert(b.end(), {px[2], px[1], px[0]});
    }
  }
  return b;
}

// An icon file of one entry holding `png` (its directory gives 0 x 0, that
// is 256 x 256, as for every large entry).
Bytes IcoWithPng(const Bytes& png) {
  Bytes b;
  testutil::PutLe16(b, 0);  // reserved
  testutil::PutLe16(b, 1);  // an icon
  testutil::PutLe16(b, 1);  // one entry:
  testutil::PutLe32(b, 0);  // 0 x 0, no palette
  testutil::PutLe16(b, 1);
  testutil::PutLe16(b, 32);
  testutil::PutLe32(b, static_cast<uint32_t>(png.size()));
  testutil::PutLe32(b, 22);
  b.insert(b.end(), png.begin(), png.end());
  return b;
}

// ---- the cases ----------------------------------------------------------------

struct Strip {
  std::string name;
  Bytes file;
  // What the surface's reader order gives, and what the platform decoder
  // gives (none: it does not read the format).
  Rgba picture;
  std::optional<Rgba> decoded;
  // PNG: read without zlib too.
  bool png = false;
  // Only the platform decoder reads it (TIFF).
  bool platformOnly = false;
};

// The ways a file is read: with the platform decoder, and without it (the
// program's own readers and the system picture loader alone); a PNG also
// without zlib (the PNG reader's own inflate).
std::vector<pngfix::Path> PathsOf(bool png) {
  if (png) return {pngfix::Path::Platform, pngfix::Path::Own, pngfix::Path::OwnNoZlib};
  return {pngfix::Path::Platform, pngfix::Path::Own};
}

const std::vector<Strip>& Strips() {
  static const std::vector<Strip> strips = [] {
    std::vector<Strip> s;
    // "format w x h"
    const auto name = [](const char* format, int w, int h) {
      std::string n = format;
      n += ' ';
      n += std::to_string(w);
      n += 'x';
      n += std::to_string(h);
      return n;
    };
    for (const auto& [w, h] : {std::pair{kLong, 2}, std::pair{2, kLong}}) {
      const Rgba grey = StripPicture(w, h, true), colour = StripPicture(w, h);
      s.push_back({name("PNG grey", w, h), Png(grey, false), grey, grey, true});
      s.push_back({name("PNG 16-bit RGBA interlaced", w, h), Png(colour, true), colour, colour, true});
      s.push_back({name("BMP 24-bit", w, h), Bmp(colour, 24), colour, colour});
      s.push_back({name("BMP 32-bit", w, h), Bmp(colour, 32), colour, colour});
      s.push_back({name("TIFF", w, h), Tiff(colour), colour, colour, false, true});
      s.push_back({name("ICO with a PNG entry of", w, h), IcoWithPng(Png(grey, false)), grey, grey});
    }
    for (const auto& [w, h] : {std::pair{kLong16, 3}, std::pair{3, kLong16}}) {
      const Rgba colour = StripPicture(w, h);
      s.push_back({name("GIF", w, h), Gif(w, h), GifPicture(w, h), GifPicture(w, h)});
      s.push_back({name("TGA", w, h), Tga(colour), colour, std::nullopt});
    }
    // A GIF image at the right end of the widest screen: its canvas is
    // wider than any side the file holds. The surface's reader takes the
    // image alone.
    s.push_back({"GIF image placed past 2^16", Gif(4, 2, kLong16 - 2, kLong16), GifPicture(4, 2),
                 GifPicture(4, 2, kLong16 - 2, kLong16 + 2)});
    return s;
  }();
  return strips;
}

// The decoded picture against the reference: straight B, G, R, A.
std::string ComparePicture(const imageio::Picture& p, const Rgba& reference) {
  if (p.width != reference.w || p.height != reference.h) {
    return "size " + std::to_string(p.width) + "x" + std::to_string(p.height);
  }
  for (int y = 0; y < reference.h; ++y) {
    for (int x = 0; x < reference.w; ++x) {
      const uint8_t* r = reference.at(x, y);
      const uint8_t* d = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
      // Transparent pixels compare by their alpha alone.
      const bool same = r[3] == 0 ? d[3] == 0 : d[0] == r[2] && d[1] == r[1] && d[2] == r[0] && d[3] == r[3];
      if (!same) return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

// Loads through the surface's reader order.
bool LoadAny(const Bytes& file, c32bppDIB& surface) { return surface.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32); }

// The pixel limit for the life of a scope.
class PixelLimit {
 public:
  explicit PixelLimit(uint64_t pixels) : saved_(imageio::MaxPixels()) { imageio::SetMaxPixels(pixels); }
  ~PixelLimit() { imageio::SetMaxPixels(saved_); }
  PixelLimit(const PixelLimit&) = delete;
  PixelLimit& operator=(const PixelLimit&) = delete;

 private:
  uint64_t saved_;
};

TEST(LongStrip, EveryReaderTakesAStripLongerThanSixteenBitsWithEveryPixelInPlace) {
  for (const Strip& s : Strips()) {
    SCOPED_TRACE(s.name);
    ASSERT_FALSE(s.file.empty());
    for (const pngfix::Path path : PathsOf(s.png)) {
      SCOPED_TRACE(pngfix::PathName(path));
      pngfix::PathScope scope(path);
      c32bppDIB surface;
      const bool read = !s.platformOnly || path == pngfix::Path::Platform;
      ASSERT_EQ(LoadAny(s.file, surface), read);
      if (read) {
        EXPECT_EQ(readertest::CompareSurface(surface, s.picture), "");
      }
    }
    if (s.decoded) {
      imageio::Picture p;
      ASSERT_TRUE(imageio::Decode(s.file, p));
      EXPECT_EQ(ComparePicture(p, *s.decoded), "");
    }
  }
}

// The reader order's verdict on a file: its picture's size, or the size it
// was refused for as too large.
struct Verdict {
  bool loaded = false;
  int64_t width = 0, height = 0;
  bool operator==(const Verdict&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Verdict& v) {
  return os << (v.loaded ? "loaded " : "too large ") << v.width << "x" << v.height;
}
Verdict LoadVerdict(const Bytes& file) {
  c32bppDIB surface;
  if (LoadAny(file, surface)) return {true, surface.Width(), surface.Height()};
  EXPECT_EQ(surface.Handle(), nullptr);
  const fileio::IoResult why = surface.LoadFailure();
  if (why.reason != fileio::Reason::PictureTooLarge) return {};
  return {false, why.width, why.height};
}
Verdict DecodeVerdict(const Bytes& file) {
  imageio::Picture p;
  if (imageio::Decode(file, p)) return {true, p.width, p.height};
  EXPECT_TRUE(p.empty());
  EXPECT_TRUE(p.bgra.empty());
  const fileio::IoResult why = p.Failure();
  if (why.reason != fileio::Reason::PictureTooLarge) return {};
  return {false, why.width, why.height};
}

TEST(LongStrip, OnePixelBeyondThePixelLimitIsToldAsTooLargeWithItsSize) {
  for (const Strip& s : Strips()) {
    SCOPED_TRACE(s.name);
    const int64_t w = s.picture.w, h = s.picture.h;
    for (const pngfix::Path path : PathsOf(s.png)) {
      if (s.platformOnly && path != pngfix::Path::Platform) continue;
      SCOPED_TRACE(pngfix::PathName(path));
      pngfix::PathScope scope(path);
      {
        PixelLimit limit(static_cast<uint64_t>(w * h) - 1);
        EXPECT_EQ(LoadVerdict(s.file), (Verdict{false, w, h}));
      }
      {
        PixelLimit limit(static_cast<uint64_t>(w * h));
        EXPECT_EQ(LoadVerdict(s.file), (Verdict{true, w, h}));
      }
    }
    if (!s.decoded) continue;
    const int64_t dw = s.decoded->w, dh = s.decoded->h;
    {
      PixelLimit limit(static_cast<uint64_t>(dw * dh) - 1);
      EXPECT_EQ(DecodeVerdict(s.file), (Verdict{false, dw, dh}));
    }
    {
      PixelLimit limit(static_cast<uint64_t>(dw * dh));
      EXPECT_EQ(DecodeVerdict(s.file), (Verdict{true, dw, dh}));
    }
  }
}

// ---- files that declare sides no memory holds -----------------------------------

// A PNG whose header declares w x h, with a little image data.
Bytes PngDeclaring(uint32_t w, uint32_t h) {
  Bytes f = pngfix::Signature();
  pngfix::Append(f, pngfix::IHDR(static_cast<int32_t>(w), static_cast<int32_t>(h), 8, 0, 0));
  pngfix::Append(f, pngfix::Chunk("IDAT", pngfix::Zlib(Bytes(64, 0))));
  pngfix::Append(f, pngfix::Chunk("IEND", {}));
  return f;
}

// A BMP header declaring w x h (negative h: top-down) and no pixels.
Bytes BmpDeclaring(int32_t w, int32_t h, int bits) {
  Bytes b = Bmp(Rgba(1, 1), bits);
  b.resize(54);
  std::memcpy(&b[18], &w, 4);
  std::memcpy(&b[22], &h, 4);
  return b;
}

// A little-endian TIFF of one grey strip whose directory declares w x h
// (as 32-bit fields) over a few bytes of pixels.
Bytes TiffDeclaring(uint32_t w, uint32_t h) {
  Bytes b = {'I', 'I', 42, 0};
  testutil::PutLe32(b, 8);
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const uint32_t pixelsAt = 8 + 2 + 9 * 12 + 4;
  const Entry entries[] = {{256, 4, w},   {257, 4, h},        {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                           {273, 4, pixelsAt}, {277, 3, 1}, {278, 4, h}, {279, 4, 16}};
  testutil::PutLe16(b, 9);
  for (const Entry& e : entries) {
    testutil::PutLe16(b, e.tag);
    testutil::PutLe16(b, e.type);
    testutil::PutLe32(b, 1);
    if (e.type == 3) {
      testutil::PutLe16(b, e.value);
      testutil::PutLe16(b, 0);
    } else {
      testutil::PutLe32(b, e.value);
    }
  }
  testutil::PutLe32(b, 0);
  b.resize(b.size() + 16, 128);
  return b;
}

// A GIF whose image declares w x h, with the data of one pixel.
Bytes GifDeclaring(int w, int h) {
  readertest::Gif g;
  g.w = w;
  g.h = h;
  g.globalTable = GifTable();
  g.indexes = {1};
  return g.Bytes();
}

// A JPEG whose frame header declares w x h.
Bytes JpegDeclaring(int w, int h) {
  const uint8_t pixels[8 * 8 * 4] = {};
  Bytes jpeg;
  if (!imageio::EncodeJpeg({pixels, 8, 8, 8 * 4}, 90, jpeg)) return {};
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(w);
      return jpeg;
    }
  }
  return {};
}

TEST(LongStrip, DeclaredSidesNoMemoryHoldsAreToldAsTooLargeWithThoseSides) {
  struct Case {
    const char* name;
    Bytes file;
    int64_t w, h;
    bool platformOnly = false;
  };
  const Case cases[] = {
      {"PNG 2^31 - 1 wide", PngDeclaring(INT32_MAX, 1), INT32_MAX, 1},
      {"PNG 2^31 - 1 high", PngDeclaring(1, INT32_MAX), 1, INT32_MAX},
      {"PNG 65537 x 65537", PngDeclaring(kLong, kLong), kLong, kLong},
      {"PNG one row of 2^28 + 1 pixels", PngDeclaring((1u << 28) + 1, 1), (1 << 28) + 1, 1},
      {"BMP 2^31 - 1 wide", BmpDeclaring(INT32_MAX, 1, 24), INT32_MAX, 1},
      {"BMP 2^31 - 1 high, top-down, 32-bit", BmpDeclaring(1, -INT32_MAX, 32), 1, INT32_MAX},
      {"TIFF 2^32 - 1 wide", TiffDeclaring(UINT32_MAX, 1), UINT32_MAX, 1, true},
      {"TIFF 100000 x 100000", TiffDeclaring(100000, 100000), 100000, 100000, true},
      {"GIF 65535 x 65535", GifDeclaring(kLong16, kLong16), kLong16, kLong16},
      {"JPEG 65500 x 65500", JpegDeclaring(65500, 65500), 65500, 65500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    for (const pngfix::Path path : PathsOf(false)) {
      SCOPED_TRACE(pngfix::PathName(path));
      pngfix::PathScope scope(path);
      // Without the platform decoder nothing reads a TIFF: no picture, and
      // no size told.
      const bool read = !c.platformOnly || path == pngfix::Path::Platform;
      EXPECT_EQ(LoadVerdict(c.file), (read ? Verdict{false, c.w, c.h} : Verdict{}));
    }
    EXPECT_EQ(DecodeVerdict(c.file), (Verdict{false, c.w, c.h}));
  }
}

TEST(LongStrip, ALoadAfterARefusedOneForgetsTheRefusal) {
  // The note belongs to one load: a damaged file loaded into the same
  // surface afterwards is no longer "too large", and neither is a picture.
  c32bppDIB surface;
  ASSERT_FALSE(LoadAny(PngDeclaring(kLong, kLong), surface));
  EXPECT_EQ(surface.LoadFailure().reason, fileio::Reason::PictureTooLarge);
  EXPECT_EQ(surface.LoadFailure().width, kLong);
  Bytes damaged = PngDeclaring(4, 4);
  damaged.resize(damaged.size() - 30);
  EXPECT_FALSE(LoadAny(damaged, surface));
  EXPECT_EQ(surface.LoadFailure(), fileio::IoResult::Because(fileio::Reason::NotAPicture));
  ASSERT_FALSE(LoadAny(PngDeclaring(kLong, kLong), surface));
  const Rgba grey = StripPicture(8, 2, true);
  ASSERT_TRUE(LoadAny(Png(grey, false), surface));
  EXPECT_EQ(surface.TooLargeWidth(), 0);
}

}  // namespace
