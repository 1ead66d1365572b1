// Our GIF reader beside giflib on the same large pictures, in one run.
// giflib's result is turned into premultiplied bottom-up surface pixels, as
// the reader delivers them. Prints the CPU time ratios own / giflib.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/cGIFparser.h"
#include "image/c32bppDIB.h"
#include "cpu_ratio.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
  std::string name;
  int width, height;
  Bytes gif;
};

// The giflib output callback: it appends each chunk to the Bytes passed as user data and reports
// the whole length as written.
int WriteToBytes(GifFileType* file, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(file->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A 256-colour picture: `noisy` gives photo-like indexes (short LZW
// strings), otherwise wide flat bands (long strings). One colour is the
// transparent one.
Bytes Encode(int width, int height, bool noisy, bool interlaced) {
  // A fixed seed makes the noisy pictures, and so the timings, repeatable.
  std::mt19937 rng(9);
  Bytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, WriteToBytes, &error);
  if (file == nullptr) return {};
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].Red = static_cast<GifByteType>(i);
    colours[i].Green = static_cast<GifByteType>(255 - i);
    colours[i].Blue = static_cast<GifByteType>((i * 7) & 255);
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // GIF89 is selected because the graphics control extension written below belongs to that
  // version.
  EGifSetGifVersion(file, true);
  EGifPutScreenDesc(file, width, height, 8, 0, map);
  GraphicsControlBlock gcb{};
  // Index 17 is marked transparent; the giflib path turns that palette entry into all-zero bytes.
  gcb.TransparentColor = 17;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(file, 0, 0, width, height, interlaced, nullptr);
  std::vector<GifPixelType> row(static_cast<size_t>(width));
  // Interlaced images take their rows in pass order; the content does not
  // matter for the timing, so the rows are simply written in that count.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Noisy rows add 0..11 at random to a slow ramp, giving short LZW strings; flat rows change
      // index only every 97 pixels across and every 61 rows down.
      row[static_cast<size_t>(x)] = noisy ? static_cast<GifPixelType>((x / 3 + y / 2 + rng() % 12) & 255)
                                          : static_cast<GifPixelType>((x / 97 + y / 61) & 255);
    }
    EGifPutLine(file, row.data(), width);
  }
  GifFreeMapObject(map);
  EGifCloseFile(file, &error);
  return out;
}

// Encoded once on first use; both benchmarks call this before their timing loops, so encoding is
// never measured.
const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures = {
      {"noisy 2048x1536", 2048, 1536, Encode(2048, 1536, true, false)},
      {"flat 2048x1536", 2048, 1536, Encode(2048, 1536, false, false)},
      {"noisy interlaced", 2048, 1536, Encode(2048, 1536, true, true)},
  };
  return pictures;
}

void Own(benchmark::State& state) {
  // The range argument, set by Sets, picks one of the three pictures.
  const Picture& p = Pictures()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    c32bppDIB dib;
    cGIFparser reader;
    reader.LoadStream(p.gif, dib, 0, static_cast<int64_t>(p.gif.size()));
    // A decoded width other than the encoded one marks the run as failed.
    if (dib.Width() != p.width) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(dib.BitsPointer());
  }
  state.SetLabel(p.name);
}

struct Reader {
  const Bytes* data;
  size_t pos;
};

// Hands giflib at most the bytes still left; once the data is used up it returns 0.
int ReadFromBytes(GifFileType* file, GifByteType* buffer, int length) {
  auto* r = static_cast<Reader*>(file->UserData);
  const size_t n = std::min(static_cast<size_t>(length), r->data->size() - r->pos);
  std::memcpy(buffer, r->data->data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

void Giflib(benchmark::State& state) {
  const Picture& p = Pictures()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    Reader reader{&p.gif, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, ReadFromBytes, &error);
    // DGifSlurp decodes every frame into SavedImages; only the first is turned into pixels.
    if (file == nullptr || DGifSlurp(file) != GIF_OK || file->ImageCount < 1) {
      state.SkipWithError("giflib");
      break;
    }
    const SavedImage& image = file->SavedImages[0];
    const int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(file, 0, &gcb);
    // The palette is built as B, G, R, A bytes, opaque; entries past the map's count stay opaque
    // black.
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
      uint8_t px[4] = {0, 0, 0, 255};
      if (map != nullptr && i < map->ColorCount) {
        px[0] = map->Colors[i].Blue, px[1] = map->Colors[i].Green, px[2] = map->Colors[i].Red;
      }
      // The transparent entry becomes all zeros, which is its premultiplied form.
      if (i == gcb.TransparentColor) px[0] = px[1] = px[2] = px[3] = 0;
      std::memcpy(&palette[i], px, 4);
    }
    c32bppDIB dib;
    dib.InitializeDIB(w, h);
    // giflib leaves interlaced rows in stored order; they are put in place
    // here as the reader does.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int pass = 0, y = 0;
    for (int r = 0; r < h; ++r) {
      if (image.ImageDesc.Interlace) {
        while (y >= h) y = kStart[++pass];
      } else {
        y = r;
      }
      uint8_t* row = dib.RowTop(y);
      const GifByteType* idx = image.RasterBits + static_cast<size_t>(r) * w;
      for (int x = 0; x < w; ++x) std::memcpy(row + 4 * x, &palette[idx[x]], 4);
      if (image.ImageDesc.Interlace) y += kStep[pass];
    }
    // Closing the file is inside the loop, so freeing giflib's buffers counts toward its time.
    DGifCloseFile(file, &error);
    benchmark::DoNotOptimize(dib.BitsPointer());
  }
  state.SetLabel(p.name);
}

// One argument per picture, so each benchmark runs once for each of the three pictures.
void Sets(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < Pictures().size(); ++i) b->Arg(static_cast<int64_t>(i));
}
BENCHMARK(Own)->Apply(Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib)->Apply(Sets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Runs every benchmark and prints the time ratios of the run named Own against the one named
  // Giflib.
  return benchratio::RunAndPrintRatios(argc, argv, "own GIF reader / giflib", {"Own"}, "Giflib");
}
