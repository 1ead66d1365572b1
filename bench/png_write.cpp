// Our PNG writer beside libpng (same compression level 9, and its default
// level) and ImageMagick writing the same picture. ImageMagick runs as a
// process per iteration, so its time includes start-up and reading the input.
#include <png.h>

#include <unistd.h>

#include "writer_bench_common.h"
#include "codecs/cPNGwriter.h"

namespace {

// The surface, plus two copies made from it: byte rows for libpng and a PAM file for convert.
struct Picture {
  c32bppDIB surface;
  std::vector<uint8_t> straight;  // RGBA or RGB rows, top first
  std::string pam;
};

// Each variant is built on first use, when its surface has no handle yet; index 1 is the soft one.
Picture& Get(bool soft) {
  static Picture pics[2];
  Picture& p = pics[soft ? 1 : 0];
  if (p.surface.Handle() == nullptr) {
    writerbench::MakePicture(p.surface, 1024, 768, soft);
    // Soft pictures keep four bytes per pixel with alpha, others three; Libpng derives its stride
    // from the surface's Alpha(), which must agree with this.
    const int ch = soft ? 4 : 3;
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) {
        int32_t a;
        const int32_t c = p.surface.GetPixel(x, y, &a);
        // The colour's low byte goes first, then the next two, then alpha.
        p.straight.push_back(static_cast<uint8_t>(c));
        p.straight.push_back(static_cast<uint8_t>(c >> 8));
        p.straight.push_back(static_cast<uint8_t>(c >> 16));
        if (ch == 4) p.straight.push_back(static_cast<uint8_t>(a));
      }
    }
    // The process id in the name keeps simultaneous runs from sharing a file.
    p.pam = writerbench::WritePam(p.surface, "/tmp/dv_bench_png_" + std::to_string(::getpid()) +
                                                 (soft ? "_rgba.pam" : "_rgb.pam"));
  }
  return p;
}

void Sink(png_structp png, png_bytep data, png_size_t n) {
  // libpng hands back the vector given to png_set_write_fn; each chunk it writes is appended.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void Flush(png_structp) {}

bool Libpng(const Picture& p, int level, std::vector<uint8_t>& out) {
  // Cleared so each call holds only this write's bytes.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on an error; the structures are freed and false is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Sink, Flush);
  const bool alpha = p.surface.Alpha();
  png_set_IHDR(png, info, 1024, 768, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  const size_t stride = 1024u * (alpha ? 4 : 3);
  // Rows are written top first from the byte copy, each 1024 * 3 or 1024 * 4 bytes after the last.
  for (int y = 0; y < 768; ++y) png_write_row(png, const_cast<png_bytep>(p.straight.data() + y * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void Own(benchmark::State& state, bool soft, int filter) {
  Picture& p = Get(soft);
  cPNGwriter writer;
  // The filter choice is the benchmark's third capture argument, 0 or 6.
  writer.SetProperty(PngPropertyId::FilterChoice, filter);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!writer.WritePNG(p.surface, "", out)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  // The size of the last iteration's output, for comparing compression.
  state.counters["bytes"] = static_cast<double>(out.size());
}

void Lib(benchmark::State& state, bool soft, int level) {
  Picture& p = Get(soft);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!Libpng(p, level, out)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void Magick(benchmark::State& state, bool soft) {
  // Without the convert tool the run is marked skipped and nothing is timed.
  if (!writerbench::HaveConvert()) {
    state.SkipWithError("convert not found");
    return;
  }
  Picture& p = Get(soft);
  const std::string out = p.pam + ".png";
  const std::string cmd = "convert " + p.pam + " -quality 95 " + out;  // level 9, adaptive filter
  // Each iteration starts a process that reads the PAM and writes the PNG; a nonzero exit marks an
  // error.
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
  }
  // The PNG that convert wrote is deleted after the runs.
  std::remove(out.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(Own, rgb:own_writer_default_filter, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Own, rgb:own_writer_adaptive_filter, false, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lib, rgb:libpng_level9, false, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lib, rgb:libpng_level6, false, 6)->Unit(benchmark::kMillisecond);
// Iterations are fixed at five, since every one starts a process.
BENCHMARK_CAPTURE(Magick, rgb:imagemagick_convert, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Own, rgba:own_writer_default_filter, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Own, rgba:own_writer_adaptive_filter, true, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lib, rgba:libpng_level9, true, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lib, rgba:libpng_level6, true, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Magick, rgba:imagemagick_convert, true)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return writerbench::RunWithRatios(argc, argv); }
