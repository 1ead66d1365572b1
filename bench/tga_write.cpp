// Our TGA writer beside ImageMagick writing the same picture (uncompressed
// and run-length encoded). ImageMagick runs as a process per iteration, so
// its time includes start-up and reading the input.
#include <unistd.h>

#include "writer_bench_common.h"
#include "codecs/cTGAparser.h"

namespace {

// Each picture keeps its surface together with the string WritePam returns, which Magick uses as
// the input path and as the stem of its output file name.
struct Picture {
  c32bppDIB surface;
  std::string pam;
};

// Builds each of the two pictures on first use and keeps it in a static slot (index 1 for soft, 0
// otherwise), so every later call gets the same one. A null Handle marks a slot not yet built. The
// process id in the file name keeps separate runs from sharing a file.
Picture& Get(bool soft) {
  static Picture pics[2];
  Picture& p = pics[soft ? 1 : 0];
  if (p.surface.Handle() == nullptr) {
    writerbench::MakePicture(p.surface, 1024, 768, soft);
    p.pam = writerbench::WritePam(p.surface, "/tmp/dv_bench_tga_" + std::to_string(::getpid()) +
                                                 (soft ? "_rgba.pam" : "_rgb.pam"));
  }
  return p;
}

// The same out vector is reused across iterations, so the bytes counter reports the size of the
// last write.
void Own(benchmark::State& state, bool soft, bool rle) {
  Picture& p = Get(soft);
  cTGAparser writer;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!writer.SaveAsTGA("", out, &p.surface, false, rle, false)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

// Same as the raw Own case but given a path. The ".own.tga" suffix keeps its file apart from the
// ".tga" that Magick writes, and the file is removed only after the timing loop.
void OwnFile(benchmark::State& state, bool soft) {
  Picture& p = Get(soft);
  cTGAparser writer;
  std::vector<uint8_t> out;
  const std::string path = p.pam + ".own.tga";
  for (auto _ : state) {
    if (!writer.SaveAsTGA(path, out, &p.surface, false, false, false)) state.SkipWithError("write failed");
  }
  std::remove(path.c_str());
}

// Each iteration runs convert through the shell, so its time includes process start-up and reading
// the PAM. Without convert the case is skipped before the picture is built.
void Magick(benchmark::State& state, bool soft, bool rle) {
  if (!writerbench::HaveConvert()) {
    state.SkipWithError("convert not found");
    return;
  }
  Picture& p = Get(soft);
  const std::string out = p.pam + ".tga";
  const std::string cmd = "convert " + p.pam + (rle ? " -compress RLE " : " -compress None ") + out;
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
  }
  std::remove(out.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(Own, rgb:own_writer_raw, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Own, rgb:own_writer_rle, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnFile, rgb:own_writer_raw_to_file, false)->Unit(benchmark::kMillisecond);
// Held to five iterations, since each one starts a process.
BENCHMARK_CAPTURE(Magick, rgb:imagemagick_raw, false, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Magick, rgb:imagemagick_rle, false, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Own, rgba:own_writer_raw, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Own, rgba:own_writer_rle, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnFile, rgba:own_writer_raw_to_file, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Magick, rgba:imagemagick_raw, true, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Magick, rgba:imagemagick_rle, true, true)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return writerbench::RunWithRatios(argc, argv); }
