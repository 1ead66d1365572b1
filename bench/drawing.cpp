// Text drawing, drop shadows, tiling and checkerboards on a 1920 x 1080
// surface, beside ImageMagick doing the comparable operation in the same run.
//
// ImageMagick runs as a process per iteration; its start-up (and reading the
// input picture, kept in its fast MPC format) is timed separately and
// subtracted before the ratios are printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/GDIPlusAPI.h"
#include "image/c32bppDIB.h"

namespace {

// Every case of ours and every ImageMagick command works on a surface of this size, 2,073,600
// pixels.
constexpr int kW = 1920, kH = 1080;

// Named by the process id and made by a shell mkdir on the first call; main removes it.
const std::string& Dir() {
  static const std::string dir = [] {
    std::string d = "/tmp/dv_bench_drawing_" + std::to_string(::getpid());
    std::system(("mkdir -p " + d).c_str());
    return d;
  }();
  return dir;
}

bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Every iteration is one convert process writing to null:, so nothing is saved and the time covers
// start-up, reading and the operation; a missing convert or a failing run skips the case.
void Convert(benchmark::State& state, const std::string& args) {
  if (!HaveConvert()) {
    state.SkipWithError("convert not found");
    return;
  }
  const std::string cmd = "convert " + args + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError(("convert failed: " + cmd).c_str());
      break;
    }
  }
}

// A soft-edged picture with alpha: a rounded blob over transparency.
c32bppDIB& Blob() {
  // Built once: until InitializeDIB the surface has no handle, so later calls return the same
  // pixels and find blob.mpc already written.
  static c32bppDIB s;
  if (s.Handle() == nullptr) {
    s.InitializeDIB(kW, kH);
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = s.RowTop(y);
      for (int x = 0; x < kW; ++x) {
        // d is the distance from the centre in units of an ellipse with half-axes of 768 and 432
        // pixels: opaque below 0.9, transparent above 1.0, and a linear ramp between, so d = 0.95
        // gives alpha 127.
        const double d = std::hypot((x - kW / 2.0) / (kW * 0.4), (y - kH / 2.0) / (kH * 0.4));
        const int a = d < 0.9 ? 255 : d > 1.0 ? 0 : static_cast<int>((1.0 - d) * 10 * 255);
        // Colour is stored premultiplied, each channel times a / 255, and bytes 0, 1, 2 are
        // written out below as blue, green and red.
        row[x * 4 + 0] = static_cast<uint8_t>(40 * a / 255);
        row[x * 4 + 1] = static_cast<uint8_t>(120 * a / 255);
        row[x * 4 + 2] = static_cast<uint8_t>(200 * a / 255);
        row[x * 4 + 3] = static_cast<uint8_t>(a);
      }
    }
    // The same picture for ImageMagick (straight alpha).
    const std::string pam = Dir() + "/blob.pam";
    if (FILE* f = std::fopen(pam.c_str(), "wb")) {
      std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", kW, kH);
      for (int y = 0; y < kH; ++y) {
        const uint8_t* row = s.RowTop(y);
        for (int x = 0; x < kW; ++x) {
          const int a = row[x * 4 + 3];
          // Undoes the premultiplication for PAM: where a = 127, a stored 99 (200 * 127 / 255)
          // becomes 99 * 255 / 127 = 198, and a = 0 writes black.
          const uint8_t px[4] = {static_cast<uint8_t>(a ? row[x * 4 + 2] * 255 / a : 0),
                                 static_cast<uint8_t>(a ? row[x * 4 + 1] * 255 / a : 0),
                                 static_cast<uint8_t>(a ? row[x * 4 + 0] * 255 / a : 0), static_cast<uint8_t>(a)};
          std::fwrite(px, 1, 4, f);
        }
      }
      std::fclose(f);
      // The PAM is converted once to MPC, the file that every ImageMagick case reading this
      // picture opens.
      std::system(("convert " + pam + " " + Dir() + "/blob.mpc").c_str());
    }
  }
  return s;
}

// A 64 x 64 icon with alpha.
c32bppDIB& Icon() {
  static c32bppDIB s;
  if (s.Handle() == nullptr) {
    s.InitializeDIB(64, 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = s.RowTop(y) + x * 4;
        // Alpha is either 0 or 255, a hard-edged disc of radius 28 about the centre; colour is
        // premultiplied like the blob's.
        const int a = std::hypot(x - 31.5, y - 31.5) < 28 ? 255 : 0;
        p[0] = static_cast<uint8_t>(x * 4 * a / 255), p[1] = static_cast<uint8_t>(y * 4 * a / 255);
        p[2] = static_cast<uint8_t>(a / 2), p[3] = static_cast<uint8_t>(a);
      }
    }
    // ImageMagick's icon is drawn separately: a disc reaching from the centre to y = 4, padded
    // with transparency to 69 x 69, so its tiles repeat every 69 pixels.
    std::system(("convert -size 64x64 xc:none -fill 'rgba(200,100,50,1)' -draw 'circle 31.5,31.5 31.5,4' "
                 "-background none -extent 69x69 " + Dir() + "/icon.png").c_str());
  }
  return s;
}

// The lines are split by CR LF here; the text-in-rect and ImageMagick cases give the same three
// lines split by LF alone.
const char* kText = "Deverovu 图片 drawing\r\nSecond line of text 第二行\r\nThird, right here";

void OursSurfaceText(benchmark::State& state) {
  c32bppDIB target;
  target.InitializeDIB(kW, kH);
  gdi::Font font;
  font.name = "DejaVu Sans";
  font.size = 36;
  for (auto _ : state) {
    // 960, 540 is the centre of the surface, the point ImageMagick's -gravity center places its
    // text about; the same surface is drawn over in every iteration.
    if (!target.DrawText_stdFont(font, kText, 6, 960, 540, 0, 0, 0x3060C0, -1, 100, -1, 0, true)) {
      state.SkipWithError("text failed");
    }
  }
}

void OursTextInRect(benchmark::State& state) {
  c32bppDIB target;
  target.InitializeDIB(kW, kH);
  gdi::HDC dc = target.LoadDIBinDC(true);
  for (auto _ : state) {
    GDIPlusAPI::DrawTextInRect(dc, 0, 0, kW, kH, "Deverovu 图片 drawing\nSecond line of text 第二行\nThird, right here",
                               1, 0xFF3060C0u, "DejaVu Sans", 36, 0);
  }
}

void MagickText(benchmark::State& state) {
  Convert(state, "-size " + std::to_string(kW) + "x" + std::to_string(kH) +
                     " xc:none -font DejaVu-Sans -pointsize 36 -fill '#3060C0' -gravity center -annotate +0+0 "
                     "'Deverovu 图片 drawing\nSecond line of text 第二行\nThird, right here' null:");
}

void OursShadow(benchmark::State& state) {
  c32bppDIB& blob = Blob();
  for (auto _ : state) {
    // range(0) is the 4 or 10 given at registration; the shadow made in each iteration is freed at
    // its end, and DoNotOptimize keeps its making from being dropped.
    std::unique_ptr<c32bppDIB> s = blob.CreateDropShadow(static_cast<int32_t>(state.range(0)), 0x404040);
    benchmark::DoNotOptimize(s.get());
  }
}

void MagickShadow(benchmark::State& state) {
  Blob();
  // Blob() makes sure blob.mpc exists; -shadow 100xN asks for a shadow at full opacity with sigma
  // N.
  Convert(state, Dir() + "/blob.mpc -background '#404040' -shadow 100x" + std::to_string(state.range(0)) +
                     "+0+0 null:");
}

void MagickBoxBlur(benchmark::State& state) {
  Blob();
  // A second reference for the shadow groups: the alpha channel alone through a normalised square
  // box, Square:4 being 9 x 9 pixels.
  Convert(state, Dir() + "/blob.mpc -alpha extract -define convolve:scale=! -morphology Convolve Square:" +
                     std::to_string(state.range(0)) + " null:");
}

void OursTiles(benchmark::State& state) {
  c32bppDIB& icon = Icon();
  c32bppDIB target;
  target.InitializeDIB(kW, kH);
  gdi::HDC dc = target.LoadDIBinDC(true);
  for (auto _ : state) {
    if (!icon.TileImage(dc, 0, 0, kW, kH, 0, 0, 5, 5)) state.SkipWithError("tiling failed");
  }
}

void MagickTiles(benchmark::State& state) {
  Icon();
  Convert(state, "-size " + std::to_string(kW) + "x" + std::to_string(kH) + " tile:" + Dir() + "/icon.png null:");
}

void OursChecker(benchmark::State& state) {
  c32bppDIB target;
  target.InitializeDIB(kW, kH);
  // The two colours are 0xFFFFFF and 0xC0C0C0 written in decimal.
  for (auto _ : state) target.CreateCheckerBoard(20, 15, 16777215, 12632256);
}

void MagickChecker(benchmark::State& state) {
  Convert(state, "-size " + std::to_string(kW) + "x" + std::to_string(kH) + " pattern:checkerboard null:");
}

// The smallest command convert runs, timing only its start-up; the read variant adds opening
// blob.mpc. Reporter subtracts these from the other ImageMagick times.
void MagickStartup(benchmark::State& state) { Convert(state, "-size 1x1 xc:none null:"); }
void MagickStartupRead(benchmark::State& state) {
  Blob();
  Convert(state, Dir() + "/blob.mpc null:");
}

}  // namespace

// Names are group/entry, and Reporter pairs entries by the group before the slash. Process-based
// cases get a fixed small iteration count so that their run time stays bounded.
BENCHMARK(MagickStartup)->Name("baseline/imagemagick_startup")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(MagickStartupRead)->Name("baseline/imagemagick_startup_read")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OursSurfaceText)->Name("text/ours_surface_text")->Unit(benchmark::kMillisecond);
BENCHMARK(OursTextInRect)->Name("text/ours_text_in_rect")->Unit(benchmark::kMillisecond);
BENCHMARK(MagickText)->Name("text/imagemagick_annotate")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OursShadow)->Name("shadow4/ours")->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(MagickShadow)->Name("shadow4/imagemagick_shadow")->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MagickBoxBlur)->Name("shadow4/imagemagick_box")->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
// The shadow functions again with 10, in a group of their own so that each radius gets its own
// ratio.
BENCHMARK(OursShadow)->Name("shadow10/ours")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(MagickShadow)->Name("shadow10/imagemagick_shadow")->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MagickBoxBlur)->Name("shadow10/imagemagick_box")->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OursTiles)->Name("tiles/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MagickTiles)->Name("tiles/imagemagick_tile")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OursChecker)->Name("checker/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MagickChecker)->Name("checker/imagemagick_pattern")->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

// After the table: every ImageMagick time less its start-up (with or without
// reading the input picture), and our time as a multiple of that.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // "group/entry", without the argument and iteration parts.
      const std::string full = r.benchmark_name();
      // The cut is at the second slash: shadow4/ours/4 becomes shadow4/ours and
      // text/imagemagick_annotate/iterations:5 becomes text/imagemagick_annotate; with no second
      // slash, find gives npos and the whole name is kept.
      const size_t second = full.find('/', full.find('/') + 1);
      times_.push_back({full.substr(0, second), r.GetAdjustedRealTime()});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::map<std::string, double> t;
    for (const auto& [name, time] : times_) t[name] = time;
    // operator[] gives 0 for a baseline that failed or was filtered out, so nothing is then
    // subtracted.
    const double start = t["baseline/imagemagick_startup"], startRead = t["baseline/imagemagick_startup_read"];
    std::printf("\nImageMagick start-up: %.1f ms, with reading the input: %.1f ms (subtracted below)\n", start,
                startRead);
    std::printf("Ratios: our time / ImageMagick's time net of start-up (below 1: ours is faster)\n");
    std::map<std::string, double> ours;
    for (const auto& [name, time] : times_) {
      const std::string group = name.substr(0, name.find('/'));
      // Only the first ours entry of a group counts: in the text group that is ours_surface_text,
      // reported before ours_text_in_rect.
      if (name.find("/ours") != std::string::npos && !ours.count(group)) ours[group] = time;
    }
    for (const auto& [name, time] : times_) {
      const std::string group = name.substr(0, name.find('/'));
      if (name.find("imagemagick") == std::string::npos || group == "baseline" || !ours.count(group)) continue;
      // The shadow groups read blob.mpc, so they lose the start-up with reading; the others lose
      // the plain start-up. With ours at 12 ms and ImageMagick at 150 ms less 30, the ratio is 12
      // / 120 = 0.100; a net time of 0 or less prints 0.
      const bool readsInput = group.rfind("shadow", 0) == 0;
      const double net = time - (readsInput ? startRead : start);
      std::printf("  %-34s ours %9.2f ms   ImageMagick net %9.2f ms   ratio %7.3f\n", name.c_str(), ours[group], net,
                  net > 0 ? ours[group] / net : 0.0);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::system(("rm -rf " + Dir()).c_str());
  return 0;
}
