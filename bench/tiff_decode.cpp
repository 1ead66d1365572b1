// The platform TIFF decoder beside gdk-pixbuf's TIFF loader (the loader a
// GTK program would otherwise take, on the same TIFF library), given the
// same bytes, in one run: a photo of 6000 x 6000 in one WebP strip, one of
// 3000 x 3000 in one strip and in strips of 256 rows, a bilevel page of
// 12000 x 12000 in JBIG (one strip, which its coder decodes whole), RGB of
// 1000 x 1000 in one Deflate tile of 4112 x 4112 (48 MiB), which the
// decoder reads, and two tiles beyond what it holds beside their pictures,
// which it refuses as too large from the header: 64 x 64 pixels in one WebP
// tile of 16368 x 16368, and 45 x 45 in one Deflate tile of 4096 x 4096 of
// 9 samples a pixel (144 MiB); and two pictures this decoder puts with
// its own routine: 16-bit grey of 4000 x 4000 and RGB of 3000 x 3000 with
// a sample of unspecified data and then an alpha, in Deflate strips of 256
// rows. The files are written here by the TIFF library. Prints the CPU time
// ratios ours / gdk-pixbuf.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_ratio.h"
#include "platform/pictureio/imageio.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct File {
  std::string name;
  Bytes bytes;
};

// Writes a TIFF through the library into a file of its own and returns its
// bytes: `setup` sets the fields, `strile` gives each strip or tile.
Bytes Written(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t photometric,
              uint16_t compression, uint32_t rowsPerStrip, uint32_t tileSide,
              const std::function<Bytes(uint32_t x, uint32_t y, uint32_t across, uint32_t rows)>& strile,
              const std::vector<uint16_t>& extras = {}) {
  char path[] = "/tmp/bench-tiff-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return {};
  ::close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  Bytes out;
  if (tif != nullptr) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (!extras.empty()) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extras.size()), extras.data());
    bool ok = true;
    if (tileSide > 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileSide);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, tileSide);
      for (uint32_t y = 0; ok && y < height; y += tileSide) {
        for (uint32_t x = 0; ok && x < width; x += tileSide) {
          Bytes b = strile(x, y, tileSide, tileSide);
          ok = TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), b.data(),
                                    static_cast<tmsize_t>(b.size())) > 0;
        }
      }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
      for (uint32_t y = 0; ok && y < height; y += rowsPerStrip) {
        Bytes b = strile(0, y, width, std::min(rowsPerStrip, height - y));
        ok = TIFFWriteEncodedStrip(tif, y / rowsPerStrip, b.data(), static_cast<tmsize_t>(b.size())) > 0;
      }
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    if (ok) out.assign(std::istreambuf_iterator<char>(in), {});
  }
  ::unlink(path);
  return out;
}

// A photograph-like RGB area: smooth gradients with some texture.
Bytes Photo(uint32_t x0, uint32_t y0, uint32_t across, uint32_t rows, uint32_t width, uint32_t height) {
  Bytes b(static_cast<size_t>(across) * rows * 3);
  uint32_t noise = 12345 + y0;
  uint8_t* q = b.data();
  for (uint32_t y = y0; y < y0 + rows; ++y) {
    for (uint32_t x = x0; x < x0 + across; ++x) {
      noise = noise * 1103515245 + 12345;
      const int n = static_cast<int>((noise >> 16) & 15);
      const double s = std::sin(x / 97.0) * std::cos(y / 131.0);
      *q++ = static_cast<uint8_t>(std::min(255.0, 100 + 90 * s + n));
      *q++ = static_cast<uint8_t>((y * 255.0) / height * 0.8 + n);
      *q++ = static_cast<uint8_t>((x * 255.0) / width * 0.6 + 40 + n);
    }
  }
  return b;
}

Bytes WebpPhoto(uint32_t side, uint32_t rowsPerStrip) {
  return Written(side, side, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_WEBP, rowsPerStrip, 0,
                 [side](uint32_t x, uint32_t y, uint32_t across, uint32_t rows) {
                   return Photo(x, y, across, rows, side, side);
                 });
}

// A bilevel page: dithered shading with blocks of a fine pattern, as a
// scan of text and pictures.
Bytes JbigPage(uint32_t side) {
  return Written(side, side, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_JBIG, side, 0,
                 [](uint32_t, uint32_t, uint32_t across, uint32_t rows) {
                   const size_t rowBytes = (across + 7) / 8;
                   Bytes b(rowBytes * rows, 0);
                   uint32_t noise = 1;
                   for (uint32_t y = 0; y < rows; ++y) {
                     for (uint32_t x = 0; x < across; ++x) {
                       noise = noise * 1103515245 + 12345;
                       const double v = 0.5 + 0.35 * std::sin(x / 53.0) * std::cos(y / 71.0);
                       bool on = ((noise >> 16) & 1023) / 1024.0 < v * v * v;
                       if (((x / 300) + (y / 40)) % 7 == 0) on = ((x ^ y) & 8) != 0;
                       if (on) b[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                     }
                   }
                   return b;
                 });
}

// `side` x `side` pixels of the photo (`samples` samples a pixel, those past
// RGB 0) in one tile of `tileSide` x `tileSide` in `compression`, the rest
// of the tile black.
Bytes PhotoInOneTile(uint32_t side, uint32_t tileSide, uint16_t samples, uint16_t compression) {
  return Written(side, side, samples, 8, PHOTOMETRIC_RGB, compression, 0, tileSide,
                 [side, samples](uint32_t, uint32_t, uint32_t across, uint32_t rows) {
                   Bytes b(static_cast<size_t>(across) * rows * samples, 0);
                   const Bytes photo = Photo(0, 0, side, side, side, side);
                   for (uint32_t y = 0; y < side; ++y) {
                     for (uint32_t x = 0; x < side; ++x) {
                       std::copy_n(photo.begin() + (static_cast<size_t>(y) * side + x) * 3, 3,
                                   b.begin() + (static_cast<size_t>(y) * across + x) * samples);
                     }
                   }
                   return b;
                 });
}

// 16-bit grey, the photo's red spread over 16 bits with its noise.
Bytes Grey16(uint32_t side) {
  return Written(side, side, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 256, 0,
                 [side](uint32_t x, uint32_t y, uint32_t across, uint32_t rows) {
                   const Bytes photo = Photo(x, y, across, rows, side, side);
                   Bytes b(static_cast<size_t>(across) * rows * 2);
                   for (size_t i = 0; i < static_cast<size_t>(across) * rows; ++i) {
                     const auto v = static_cast<uint16_t>(photo[i * 3] * 257 + photo[i * 3 + 1] % 64);
                     std::memcpy(b.data() + i * 2, &v, 2);
                   }
                   return b;
                 });
}

// The photo with a sample of unspecified data (ExtraSamples 0) and then an
// unassociated alpha (2), a gradient.
Bytes PhotoDataAlpha(uint32_t side) {
  return Written(
      side, side, 5, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 256, 0,
      [side](uint32_t x, uint32_t y, uint32_t across, uint32_t rows) {
        const Bytes photo = Photo(x, y, across, rows, side, side);
        Bytes b(static_cast<size_t>(across) * rows * 5);
        for (size_t i = 0; i < static_cast<size_t>(across) * rows; ++i) {
          std::copy_n(photo.begin() + i * 3, 3, b.begin() + i * 5);
          b[i * 5 + 3] = 0;
          b[i * 5 + 4] = static_cast<uint8_t>((x + i % across) * 255 / side);
        }
        return b;
      },
      {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA});
}

struct Case {
  const char* name;
  uint16_t compression;
  Bytes (*make)();
};
const Case kCases[] = {
    {"webp 6000 1 strip", COMPRESSION_WEBP, [] { return WebpPhoto(6000, 6000); }},
    {"webp 3000 1 strip", COMPRESSION_WEBP, [] { return WebpPhoto(3000, 3000); }},
    {"webp 3000 256 rows", COMPRESSION_WEBP, [] { return WebpPhoto(3000, 256); }},
    {"jbig 12000", COMPRESSION_JBIG, [] { return JbigPage(12000); }},
    {"webp 64 in 16368 tile", COMPRESSION_WEBP, [] { return PhotoInOneTile(64, 16368, 3, COMPRESSION_WEBP); }},
    {"deflate 1000 in 4112 tile", COMPRESSION_ADOBE_DEFLATE,
     [] { return PhotoInOneTile(1000, 4112, 3, COMPRESSION_ADOBE_DEFLATE); }},
    {"deflate 45 in 4096 tile 9 samples", COMPRESSION_ADOBE_DEFLATE,
     [] { return PhotoInOneTile(45, 4096, 9, COMPRESSION_ADOBE_DEFLATE); }},
    {"deflate 4000 16-bit grey", COMPRESSION_ADOBE_DEFLATE, [] { return Grey16(4000); }},
    {"deflate 3000 RGB, data, alpha", COMPRESSION_ADOBE_DEFLATE, [] { return PhotoDataAlpha(3000); }},
};
constexpr size_t kCount = sizeof kCases / sizeof kCases[0];

// The files of the cases whose coding the library has (none for the others).
const std::vector<File>& Files() {
  static const std::vector<File> files = [] {
    std::vector<File> f;
    for (const Case& c : kCases) {
      f.push_back({c.name, TIFFIsCODECConfigured(c.compression) != 0 ? c.make() : Bytes()});
    }
    return f;
  }();
  return files;
}

void Ours(benchmark::State& state) {
  const File& f = Files()[static_cast<size_t>(state.range(0))];
  if (f.bytes.empty()) state.SkipWithError("the TIFF library cannot write this coding");
  for (auto _ : state) {
    imageio::Picture p;
    imageio::DecodeTiff(f.bytes.data(), f.bytes.size(), p);
    benchmark::DoNotOptimize(p.bgra.data());
  }
  state.SetLabel(f.name);
}

void GdkPixbuf(benchmark::State& state) {
  const File& f = Files()[static_cast<size_t>(state.range(0))];
  if (f.bytes.empty()) state.SkipWithError("the TIFF library cannot write this coding");
  for (auto _ : state) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("tiff", nullptr);
    if (loader == nullptr) {
      state.SkipWithError("gdk-pixbuf has no TIFF loader");
      break;
    }
    gdk_pixbuf_loader_write(loader, f.bytes.data(), f.bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    benchmark::DoNotOptimize(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
  }
  state.SetLabel(f.name);
}

void Sets(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < kCount; ++i) b->Arg(static_cast<int64_t>(i));
}
BENCHMARK(Ours)->Apply(Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(GdkPixbuf)->Apply(Sets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  // The files are written before any timing starts.
  Files();
  return benchratio::RunAndPrintRatios(argc, argv, "platform TIFF decoder / gdk-pixbuf", {"Ours"}, "GdkPixbuf");
}
