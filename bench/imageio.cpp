// The platform codecs beside the paths a Linux program would otherwise take
// for the same job, in one run: PNG encoding and decoding beside Cairo's PNG
// functions (the same pixel layout on both sides), and our BMP decoder
// beside gdk-pixbuf's. The ratio ours / reference of the CPU times is
// printed at the end (CPU time: the machine may be shared).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photograph-like picture: smooth gradients with some texture, opaque.
const std::vector<uint8_t>& Pixels() {
  // Built once on first call; main calls it before timing starts.
  static std::vector<uint8_t> px = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Bits 16..18 of each linear congruential step add 0..7 to every channel as texture.
        noise = noise * 1103515245 + 12345;
        uint8_t* q = &p[(static_cast<size_t>(y) * kWidth + x) * 4];
        const int n = static_cast<int>((noise >> 16) & 7);
        q[0] = static_cast<uint8_t>((x * 255) / kWidth + n);
        q[1] = static_cast<uint8_t>((y * 255) / kHeight + n);
        q[2] = static_cast<uint8_t>(((x + y) * 127) / (kWidth + kHeight) + 64 + n);
        q[3] = 255;
      }
    }
    return p;
  }();
  return px;
}

// The view points at the shared pixels; the last value, 1920 * 4 = 7680 bytes, is the packed row
// length of Pixels().
gdi::PixelView View() { return {Pixels().data(), kWidth, kHeight, kWidth * 4}; }

// Cairo's write callback: each chunk is appended to the vector, and it never reports a failure.
cairo_status_t AppendToVector(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct ReadCursor {
  const std::vector<uint8_t>* data;
  size_t pos;
};
// Cairo's read callback wants exactly length bytes; when fewer are left it reports a read error
// rather than a short read. The subtraction cannot underflow, because pos never passes the size.
cairo_status_t ReadFromVector(void* closure, unsigned char* data, unsigned int length) {
  auto* c = static_cast<ReadCursor*>(closure);
  if (c->data->size() - c->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, c->data->data() + c->pos, length);
  c->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Our encoder's output is decoded by both PNG decoders, so they read the very same bytes.
const std::vector<uint8_t>& EncodedPng() {
  static std::vector<uint8_t> png = [] {
    std::vector<uint8_t> out;
    imageio::EncodePng(View(), out);
    return out;
  }();
  return png;
}

// A 24-bit BMP of the picture.
const std::vector<uint8_t>& EncodedBmp() {
  static std::vector<uint8_t> bmp = [] {
    // Rows of 1920 * 3 = 5760 bytes are a multiple of four, so no row padding is needed, and the
    // file size is 54 + 5760 * 1080 = 6,220,854 bytes.
    const uint32_t row = kWidth * 3;
    const uint32_t size = 54 + row * kHeight;
    std::vector<uint8_t> b(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    // A 40-byte info header with a positive height means rows are stored bottom-up, hence the loop
    // starting at the last row.
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight);
    b[26] = 1;
    // One plane at offset 26 and 24 bits per pixel at offset 28; the compression field stays zero,
    // meaning uncompressed.
    b[28] = 24;
    const std::vector<uint8_t>& px = Pixels();
    for (int y = kHeight - 1; y >= 0; --y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* q = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
        // The first three bytes of each pixel are copied as they are, alpha left out, in the blue,
        // green, red order a BMP stores.
        b.insert(b.end(), q, q + 3);
      }
    }
    return b;
  }();
  return bmp;
}

void PngEncode_Ours(benchmark::State& state) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    imageio::EncodePng(View(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

void PngEncode_Reference(benchmark::State& state) {
  // The surface wraps the shared pixels and is made outside the timing loop; Cairo takes a
  // non-const pointer, though encoding only reads it.
  cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(Pixels().data()),
                                                           CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations write one fresh file without
    // growing the buffer again.
    out.clear();
    cairo_surface_write_to_png_stream(s, AppendToVector, &out);
    benchmark::DoNotOptimize(out.data());
  }
  cairo_surface_destroy(s);
}

void PngDecode_Ours(benchmark::State& state) {
  imageio::Picture p;
  for (auto _ : state) {
    imageio::DecodePng(EncodedPng().data(), EncodedPng().size(), p);
    benchmark::DoNotOptimize(p.bgra.data());
  }
}

void PngDecode_Reference(benchmark::State& state) {
  for (auto _ : state) {
    ReadCursor c{&EncodedPng(), 0};
    // Each iteration creates and destroys its own surface, so allocating and freeing the decoded
    // pixels count toward Cairo's time.
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadFromVector, &c);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_surface_destroy(s);
  }
}

void BmpDecode_Ours(benchmark::State& state) {
  imageio::Picture p;
  for (auto _ : state) {
    imageio::DecodeBmp(EncodedBmp().data(), EncodedBmp().size(), p);
    benchmark::DoNotOptimize(p.bgra.data());
  }
}

void BmpDecode_Reference(benchmark::State& state) {
  for (auto _ : state) {
    // A new loader each iteration; without a BMP loader the benchmark stops with an error instead
    // of timing nothing.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
    if (loader == nullptr) {
      state.SkipWithError("gdk-pixbuf has no BMP loader");
      break;
    }
    gdk_pixbuf_loader_write(loader, EncodedBmp().data(), EncodedBmp().size(), nullptr);
    // Closing the loader tells it the data is complete, before the pixbuf is taken.
    gdk_pixbuf_loader_close(loader, nullptr);
    benchmark::DoNotOptimize(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
  }
}

// The PNG encoder deflates a picture this large on several threads: the
// encoders' CPU time is the whole process's.
BENCHMARK(PngEncode_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// Process CPU time is measured on the reference side too, so the encode ratio compares like with
// like.
BENCHMARK(PngEncode_Reference)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(PngDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpDecode_Reference)->Unit(benchmark::kMillisecond);

// Keeps the time of every run to print the ratios afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the CPU time per iteration of every run without an error, under its full name such as
  // PngEncode_Ours.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred && r.iterations > 0) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // A job is left out when either side has no time, for example because of a filter; a ratio below
  // 1 means ours took less CPU time.
  void PrintRatios() const {
    for (const char* job : {"PngEncode", "PngDecode", "BmpDecode"}) {
      const auto ours = times_.find(std::string(job) + "_Ours");
      const auto ref = times_.find(std::string(job) + "_Reference");
      if (ours == times_.end() || ref == times_.end()) continue;
      std::printf("%-10s ours / reference = %.2f\n", job, ours->second / ref->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The inputs are made before any timing starts.
  Pixels();
  EncodedPng();
  EncodedBmp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
