// One composition of a 4000 x 3000 JPEG to a 480 x 640 PNG: cold (the
// source decoded), with every layer this engine draws switched on, and warm
// (a recomposition after one setting changed, the source kept decoded and
// nothing saved, as with instant saving off), beside
// vipsthumbnail and ImageMagick making the same 480 x 640 crop. The
// outside tools run as processes, so every time here is wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/engine.h"
#include "engine_settings.h"
#include "image/c32bppDIB.h"
#include "photo_source.h"

namespace {

// Made once, on the first call, by mkdtemp, so every benchmark of the run shares one fresh folder;
// main removes it after all have run.
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/dv_bench_compose_XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  return folder;
}

// A photo-like 4000 x 3000 JPEG: smooth gradients with some texture.
const std::string& SourceJpeg() {
  // Written only on the first call, and later calls return the same path. Compose and RunTool call
  // this before their loops, so the JPEG is made outside any timed iteration.
  static const std::string path = [] {
    const std::string p = Folder() + "/source.jpg";
    WritePhotoLikeJpeg(p);
    return p;
  }();
  return path;
}

testutil::SettingsMap Settings(bool everyLayer) {
  auto s = enginetest::DefaultSettings();
  // The output size and the info setting apply to every case; the layers below are added only for
  // the every-layer case.
  s.Value("ImageSize", "480x640").Value("OutputInfo", "否");
  if (everyLayer) {
    const std::map<std::string, std::string> layers = {
        {"ImageShadowStyle", "扩散"}, {"ImageOpacity", "80"},         {"ImageBorderFrameWidth", "2"},
        {"ImageRotate", "镜象"},       {"ImageDraw", "抽丝效果3"},    {"ImageDrawValue", "40"},
        {"ImagePNGOpacity", "50"},     {"ImageCalendar", "中心"},     {"ImageEffect", "无"},
        {"ImageBackShapeFrameWidth", "4"}};
    for (const auto& [k, v] : layers) s.Value(k, v);
  }
  return s;
}

// A new window state and engine are built in every iteration, so each timed run decodes the source
// again. An iteration whose outcome is not Saved marks the benchmark as failed, and the reporter
// then leaves it out of the ratios.
void Compose(benchmark::State& state, bool everyLayer) {
  const std::string source = SourceJpeg();
  const auto settings = Settings(everyLayer);
  const std::string out = Folder() + "/ours.png";
  for (auto _ : state) {
    engine::MainWindowState window;
    engine::Engine e(settings, window);
    e.picBack.SetSize(800, 600);
    window.SourceFileName = source;
    if (e.CreateImage(out, true, true).Outcome != engine::SaveOutcome::Saved) state.SkipWithError("not saved");
  }
  state.SetLabel("480x640");
}

void BM_OursCold(benchmark::State& state) { Compose(state, false); }
void BM_OursEveryLayer(benchmark::State& state) { Compose(state, true); }

// The engine is built once, outside the loop, and its first CreateImage decodes the source and
// saves untimed; each iteration then only recomposes.
void BM_OursWarm(benchmark::State& state) {
  auto settings = Settings(false);
  engine::MainWindowState window;
  engine::Engine e(settings, window);
  e.picBack.SetSize(800, 600);
  window.SourceFileName = SourceJpeg();
  const std::string out = Folder() + "/ours_warm.png";
  e.CreateImage(out, true, true);
  bool flip = false;
  for (auto _ : state) {
    // Flipping between the two frame colours makes every iteration's setting differ from the last,
    // on the same settings object the engine was built with.
    flip = !flip;
    settings.Value("ImageFrameColor", flip ? "FF" : "FFFFFF");
    // A changed setting recomposes without saving unless instant saving is on
    // (it is off by default).
    e.CreateImage("", false, true);
  }
  state.SetLabel("480x640");
}

// Each iteration launches one shell and tool process, so start-up, decoding and writing all fall
// inside the time; a non-zero exit skips the benchmark and leaves the loop at once.
void RunTool(benchmark::State& state, const std::string& command) {
  SourceJpeg();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  state.SetLabel("480x640");
}

void BM_Vipsthumbnail(benchmark::State& state) {
  RunTool(state, "vipsthumbnail " + SourceJpeg() + " -s 480x640 --smartcrop centre -o " + Folder() +
                     "/vips.png >/dev/null 2>&1");
}

void BM_ImageMagick(benchmark::State& state) {
  // The caret makes the resize cover at least 480 x 640, and -extent with centre gravity then cuts
  // the middle 480 x 640.
  RunTool(state, "/usr/bin/convert " + SourceJpeg() + " -resize '480x640^' -gravity center -extent 480x640 " +
                     Folder() + "/magick.png >/dev/null 2>&1");
}

// Real time, because the tools' work happens in child processes whose CPU this process's CPU time
// would not count.
BENCHMARK(BM_OursCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OursEveryLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OursWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class WallTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // A run with an error is not recorded, so main finds no time for it and prints no ratio.
      if (!r.error_occurred) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WallTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A prefix match, since the reported name carries suffixes such as /min_time and /real_time; 0
  // means no time was recorded.
  const auto find = [&](const char* prefix) {
    for (const auto& [name, t] : reporter.ms) {
      if (name.rfind(prefix, 0) == 0) return t;
    }
    return 0.0;
  };
  const double vips = find("BM_Vipsthumbnail"), magick = find("BM_ImageMagick");
  std::printf("\nComposition of a 4000x3000 JPEG to a 480x640 PNG (wall time ratio)\n");
  for (const char* ours : {"BM_OursCold", "BM_OursEveryLayer", "BM_OursWarm"}) {
    const double t = find(ours);
    if (t <= 0) continue;
    // ours + 3 skips the BM_ prefix, so BM_OursWarm prints as OursWarm; 40 ms against
    // vipsthumbnail's 20 ms prints as 2.00.
    std::printf("  %-18s %8.1f ms", ours + 3, t);
    if (vips > 0) std::printf("   / vipsthumbnail %.2f", t / vips);
    if (magick > 0) std::printf("   / ImageMagick %.2f", t / magick);
    std::printf("\n");
  }
  std::string cleanup = "rm -rf " + Folder();
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Folder().c_str());
  benchmark::Shutdown();
  return 0;
}
