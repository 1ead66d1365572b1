// The interactive path of the main window: a committed setting change on a
// 12-megapixel source (decoded once) up to the workspace painted as the
// window paints it, beside the engine's warm recomposition alone.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/interface_texts.h"
#include "app/modRegistry.h"
#include "image/c32bppDIB.h"
#include "photo_source.h"
#include "platform/draw/gdi.h"
#include "platform/ports/settings_store.h"
#include "windows/frmMain_logic.h"

namespace {

// Written once per process into a fresh temporary folder; every fixture reuses the path.
const std::string& Source() {
  static const std::string path = [] {
    char name[] = "/tmp/dv_bench_interactive_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::string p = folder + "/source.jpg";
    WritePhotoLikeJpeg(p);
    return p;
  }();
  return path;
}

struct Fixture {
  // form is declared after list, timers and host, so it is constructed after them.
  Fixture() : form(list, timers, host) {
    app::InstallBuiltInTexts();
    modRegistry::UseStore(&store);
    form.Resize(1024, 768);
    form.Load();
    timers.Advance(5000);  // the panel's auto-hide
    list.SetListFromKey("DeverovuNow", "是");
    list.SetListFromKey("DeverovuSaveNow", "否");
    form.DropFiles({Source()});  // decodes the source once
    // The frame colour row is looked up once; each iteration passes it to the change handler.
    row = list.FindKey("ImageFrameColor");
  }
  ~Fixture() { modRegistry::UseStore(nullptr); }
  // What the window does to show the workspace.
  void Paint() {
    // A new screen surface of the workspace's size is made, painted from the view and freed on
    // each call, so its allocation is timed too.
    cairo_surface_t* view = gdi::CreateCairoView(form.engine.picBack.Image());
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, form.engine.picBack.PixelWidth(),
                                                         form.engine.picBack.PixelHeight());
    cairo_t* cr = cairo_create(screen);
    cairo_set_source_surface(cr, view, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(screen);
    cairo_surface_destroy(view);
  }
  ports::MemorySettingsStore store;
  listcontrol::ListStore list;
  toolkit::ManualTimers timers;
  windows::FormHost host;
  windows::MainForm form;
  int32_t row = -1;
};

void BM_SettingChangeToPaintedWorkspace(benchmark::State& state) {
  Fixture f;
  bool flip = false;
  for (auto _ : state) {
    // Alternating between two values makes every iteration a real change from the previous one.
    flip = !flip;
    f.list.SetListFromKey("ImageFrameColor", flip ? "FF" : "FFFFFF");
    f.form.Listbox1_ValueChange(f.row);
    f.Paint();
  }
  // After the loop the composed output width must be 240, or the run is marked as an error.
  if (f.form.state.OutputWidth != 240) state.SkipWithError("no composition");
}

void BM_EngineWarmRecomposition(benchmark::State& state) {
  Fixture f;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    f.list.SetListFromKey("ImageFrameColor", flip ? "FF" : "FFFFFF");
    // Only the engine's recomposition, with no change handler and no painting, for the ratio
    // against the full path.
    f.form.engine.CreateImage("", false, true);
  }
}

BENCHMARK(BM_SettingChangeToPaintedWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EngineWarmRecomposition)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the adjusted real time of the last run whose name matches each benchmark, in its
  // millisecond unit.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double ms = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("SettingChange") != std::string::npos) change_ = ms;
      if (r.benchmark_name().find("EngineWarm") != std::string::npos) engine_ = ms;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The ratio line is printed only when both benchmarks ran, for example not when a filter
    // selects just one of them.
    if (change_ > 0 && engine_ > 0)
      std::printf("\nSetting change to painted workspace: %.1f ms; engine warm recomposition: %.1f ms; ratio %.2f "
                  "(aim: under 80 ms)\n",
                  change_, engine_, change_ / engine_);
  }

 private:
  double change_ = 0, engine_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
