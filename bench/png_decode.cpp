// Our own PNG decoding path (with zlib, and with our own inflate) and the
// surface's whole load (the platform decoder first, as the program loads a
// picture) beside libpng on the same large pictures, in one run; libpng's
// result is also turned into a premultiplied bottom-up surface, as the reader
// delivers it. One more file declares 16384 x 16384 over 64 MB of zeros as
// image data: our paths refuse it as damaged having inflated less than its
// first row, libpng's simplified reader after its caller made the picture's
// surface (1 GiB). Prints the CPU time ratios ours / libpng.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/cPNGparser.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/draw/gdiplus_session.h"
#include "cpu_ratio.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
  std::string name;
  int width, height;
  Bytes png;
  bool damaged = false;  // no picture is expected of it
};

// A photo-like picture: smooth ramps, soft noise and, for RGBA, an alpha
// that fades and has fully transparent and fully opaque parts.
Bytes Encode(int width, int height, bool alpha) {
  std::mt19937 rng(5);
  const int channels = alpha ? 4 : 3;
  Bytes pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
      p[0] = static_cast<uint8_t>(x * 255 / width + rng() % 7);
      p[1] = static_cast<uint8_t>(y * 255 / height + rng() % 5);
      p[2] = static_cast<uint8_t>((x ^ y) / 16 + rng() % 3);
      if (alpha) p[3] = static_cast<uint8_t>(x < width / 4 ? 0 : x > width * 3 / 4 ? 255 : (x - width / 4) * 510 / width);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

void Be32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Be32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A grey PNG declaring width x height whose image data is `zeros` zero bytes.
Bytes ZerosAsImageData(uint32_t width, uint32_t height, size_t zeros) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Be32(ihdr, width);
  Be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", Bytes(zeros, 0));
  Chunk(png, "IEND", {});
  return png;
}

const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures = {
      {"RGBA 2048x2048", 2048, 2048, Encode(2048, 2048, true)},
      {"RGB 2048x1536", 2048, 1536, Encode(2048, 1536, false)},
      {"damaged 16384^2", 16384, 16384, ZerosAsImageData(16384, 16384, size_t{64} << 20), true}};
  return pictures;
}

// Whether a load gave what the picture expects: the picture, or none.
bool AsExpected(const Picture& p, const c32bppDIB& dib) {
  return p.damaged ? dib.Handle() == nullptr : dib.Width() == p.width;
}

void Own(benchmark::State& state, bool zlib) {
  const Picture& p = Pictures()[static_cast<size_t>(state.range(0))];
  const bool platform = gdiplus::Available(), hadZlib = modParsers::ZlibAvailable();
  gdiplus::SetAvailable(false);
  modParsers::SetZlibAvailable(zlib);
  for (auto _ : state) {
    c32bppDIB dib;
    cPNGparser parser;
    parser.LoadStream(p.png, dib, 0, static_cast<int32_t>(p.png.size()));
    if (!AsExpected(p, dib)) state.SkipWithError("not as expected");
    benchmark::DoNotOptimize(dib.BitsPointer());
  }
  gdiplus::SetAvailable(platform);
  modParsers::SetZlibAvailable(hadZlib);
  state.SetLabel(p.name);
}
void OwnWithZlib(benchmark::State& state) { Own(state, true); }
void OwnInflate(benchmark::State& state) { Own(state, false); }

// The surface's load from the bytes, as the program loads a picture.
void Load(benchmark::State& state) {
  const Picture& p = Pictures()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    c32bppDIB dib;
    dib.LoadPicture_Stream(p.png);
    if (!AsExpected(p, dib)) state.SkipWithError("not as expected");
    benchmark::DoNotOptimize(dib.BitsPointer());
  }
  state.SetLabel(p.name);
}

void Libpng(benchmark::State& state) {
  const Picture& p = Pictures()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    c32bppDIB dib;
    dib.InitializeDIB(p.width, p.height);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, p.png.data(), p.png.size())) state.SkipWithError("libpng");
    image.format = PNG_FORMAT_BGRA;
    // A negative stride writes the rows bottom-up, as the surface holds them.
    const png_int_32 stride = -static_cast<png_int_32>(p.width) * 4;
    if (!png_image_finish_read(&image, nullptr, dib.BitsPointer(), stride, nullptr) != p.damaged) {
      state.SkipWithError("libpng");
    }
    if (p.damaged) {
      png_image_free(&image);
      continue;
    }
    uint8_t* px = dib.BitsPointer();
    const size_t n = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < n; ++i, px += 4) {
      const unsigned a = px[3];
      if (a == 255) continue;
      px[0] = static_cast<uint8_t>(px[0] * a / 255);
      px[1] = static_cast<uint8_t>(px[1] * a / 255);
      px[2] = static_cast<uint8_t>(px[2] * a / 255);
    }
    benchmark::DoNotOptimize(dib.BitsPointer());
  }
  state.SetLabel(p.name);
}

void Sets(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < Pictures().size(); ++i) b->Arg(static_cast<int64_t>(i));
}
BENCHMARK(OwnWithZlib)->Apply(Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnInflate)->Apply(Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Apply(Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(Libpng)->Apply(Sets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::RunAndPrintRatios(argc, argv, "own PNG path / libpng", {"OwnWithZlib", "OwnInflate", "Load"}, "Libpng");
}
