// The slow case of the composition: a 24-megapixel JPEG (6000 x 4000) composed
// at its own size ("原始尺寸") with the default frame and corners, to JPEG and
// to PNG, beside the command a user would otherwise run for the same picture:
//   JPEG: ImageMagick adds a 5-pixel white border;
//   PNG:  ImageMagick cuts rounded corners of radius 10 through an alpha mask
//         and adds a 5-pixel transparent border; vips copies the JPEG to a
//         PNG, for reference.
// The composition keeps the source's size (6000 x 4000) with the frame inside;
// the outside commands add the border around it (6010 x 4010). The table
// names the size each one wrote.
// Every composition is a fresh engine (the source decoded each time) and every
// time is wall time; each figure is the median of three single runs.
//
// The peak memory of one composition per format is measured in a child
// process: its resident size once the engine is made, and its peak resident
// size when the composition has ended; the difference is the composition's
// own share.
//
// The run ends with a table of the medians, the ratios to ImageMagick, the
// peak memory per source pixel and the load average of the machine at the
// start and the end of the run: the figures hold only for the load they ran
// at.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine_settings.h"
#include "photo_source.h"

namespace {

constexpr int32_t kSourceWidth = 6000, kSourceHeight = 4000;
constexpr double kSourcePixels = double{kSourceWidth} * kSourceHeight;
constexpr int kRepetitions = 3;

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/dv_bench_compose_large_XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  return folder;
}

const std::string& SourceJpeg() {
  static const std::string path = [] {
    const std::string p = Folder() + "/big.jpg";
    WritePhotoLikeJpeg(p, kSourceWidth, kSourceHeight);
    return p;
  }();
  return path;
}

testutil::SettingsMap Settings(const std::string& format) {
  auto s = enginetest::DefaultSettings();
  s.Value("ImageSize", "原始尺寸").Value("OutputInfo", "否").Value("ImageFormat", format);
  return s;
}

// One composition by a fresh engine, as the program's window drives it.
bool ComposeOnce(const testutil::SettingsMap& settings, const std::string& out) {
  engine::MainWindowState window;
  engine::Engine e(settings, window);
  e.picBack.SetSize(800, 600);
  window.SourceFileName = SourceJpeg();
  return e.CreateImage(out, true, true).Outcome == engine::SaveOutcome::Saved;
}

// The width x height of a written picture, as ImageMagick reads its header.
std::string PictureSize(const std::string& path) {
  const std::string command = "/usr/bin/identify -ping -format '%wx%h' '" + path + "' 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return "?";
  std::array<char, 64> text{};
  const size_t n = std::fread(text.data(), 1, text.size() - 1, p);
  ::pclose(p);
  return n > 0 ? std::string(text.data(), n) : "?";
}

void Ours(benchmark::State& state, const std::string& format) {
  const auto settings = Settings(format);
  const std::string out = Folder() + "/ours." + format;
  SourceJpeg();
  for (auto _ : state) {
    if (!ComposeOnce(settings, out)) {
      state.SkipWithError("not saved");
      return;
    }
  }
  state.SetLabel(PictureSize(out));
}

void RunTool(benchmark::State& state, const std::string& command, const std::string& out) {
  SourceJpeg();
  const std::string quiet = command + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(quiet.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  state.SetLabel(PictureSize(out));
}

void BM_OursJpeg(benchmark::State& state) { Ours(state, "jpg"); }
void BM_OursPng(benchmark::State& state) { Ours(state, "png"); }

void BM_ImageMagickJpeg(benchmark::State& state) {
  const std::string out = Folder() + "/magick.jpg";
  RunTool(state, "/usr/bin/convert " + SourceJpeg() + " -bordercolor white -border 5 -quality 85 " + out, out);
}

// Rounded corners of radius 10: a white rounded rectangle on black becomes
// the alpha channel; the border is composed over, so it stays transparent.
void BM_ImageMagickPng(benchmark::State& state) {
  const std::string out = Folder() + "/magick.png";
  const std::string mask = "\\( -size " + std::to_string(kSourceWidth) + "x" + std::to_string(kSourceHeight) +
                           " xc:black -fill white -draw 'roundrectangle 0,0 " + std::to_string(kSourceWidth - 1) +
                           "," + std::to_string(kSourceHeight - 1) + " 10,10' \\)";
  RunTool(state,
          "/usr/bin/convert " + SourceJpeg() + " " + mask +
              " -alpha off -compose CopyOpacity -composite -compose over -bordercolor none -border 5 " + out,
          out);
}

void BM_VipsPng(benchmark::State& state) {
  const std::string out = Folder() + "/vips.png";
  RunTool(state, "vips copy " + SourceJpeg() + " " + out, out);
}

void Register(const char* name, void (*fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, fn)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

// Remembers the median wall time of each benchmark by its name.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a run written to a file reads plainly.
  MedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        sizes[r.run_name.function_name] = r.report_label;
      }
    }
  }
  double Median(const char* name) const {
    const auto it = ms.find(name);
    return it == ms.end() ? 0.0 : it->second;
  }
  std::string Size(const char* name) const {
    const auto it = sizes.find(name);
    return it == sizes.end() ? "-" : it->second;
  }
  std::map<std::string, double> ms;
  // The size of the picture each one wrote.
  std::map<std::string, std::string> sizes;
};

// ---- peak memory --------------------------------------------------------------

// A "VmRSS" or "VmHWM" line of /proc/self/status, in bytes (-1 when missing).
long long StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  long long kib = -1;
  char line[256];
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      kib = std::atoll(line + length + 1);
      break;
    }
  }
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

struct MemoryFigures {
  bool measured = false;
  bool saved = false;
  long long before = -1;   // resident once the engine is made
  long long peak = -1;     // peak resident when the composition has ended
  long long maxrss = -1;   // the child's peak as wait4 reports it
};

// One composition in a child process, which reports its resident sizes
// through a pipe before it exits.
MemoryFigures MeasureMemory(const std::string& format) {
  MemoryFigures m;
  const auto settings = Settings(format);
  const std::string out = Folder() + "/memory." + format;
  SourceJpeg();
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return m;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return m;
  }
  if (pid == 0) {
    ::close(fds[0]);
    MemoryFigures c;
    {
      engine::MainWindowState window;
      engine::Engine e(settings, window);
      e.picBack.SetSize(800, 600);
      window.SourceFileName = SourceJpeg();
      c.before = StatusBytes("VmRSS");
      c.saved = e.CreateImage(out, true, true).Outcome == engine::SaveOutcome::Saved;
      c.peak = StatusBytes("VmHWM");
    }
    c.measured = true;
    const bool written = ::write(fds[1], &c, sizeof c) == static_cast<ssize_t>(sizeof c);
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  MemoryFigures got;
  const bool read = ::read(fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) == pid && read && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    m = got;
    m.maxrss = static_cast<long long>(usage.ru_maxrss) * 1024;
  }
  return m;
}

std::string Load() {
  std::array<double, 3> load{};
  if (::getloadavg(load.data(), 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

void PrintTimeRow(const MedianReporter& r, const char* format, const char* ours, const char* magick, double goal,
                  const char* vips) {
  const auto ms = [&r](const char* name) {
    const double t = name != nullptr ? r.Median(name) : 0.0;
    return t > 0 ? std::to_string(static_cast<long long>(t + 0.5)) : std::string("-");
  };
  const double o = r.Median(ours), m = r.Median(magick);
  char ratio[32] = "-";
  if (o > 0 && m > 0) std::snprintf(ratio, sizeof ratio, "%.2f", o / m);
  const char* verdict = o > 0 && m > 0 ? (o / m <= goal ? "met" : "missed") : "-";
  std::printf("  %-5s %10s %13s %7s   <= %.1f %-6s %10s   ours %s, ImageMagick %s\n", format, ms(ours).c_str(),
              ms(magick).c_str(), ratio, goal, verdict, vips != nullptr ? ms(vips).c_str() : "",
              r.Size(ours).c_str(), r.Size(magick).c_str());
}

void PrintMemoryRow(const char* format, const MemoryFigures& m) {
  if (!m.measured || !m.saved) {
    std::printf("  %-5s not measured (the composition in the child %s)\n", format,
                m.measured ? "saved nothing" : "failed");
    return;
  }
  const double mb = 1024.0 * 1024.0;
  std::printf("  %-5s %9.1f %9.1f %9.1f %9.1f %9.1f   <= 16 %-6s %8.1f\n", format, m.before / mb, m.peak / mb,
              (m.peak - m.before) / mb, m.maxrss / mb, m.peak / kSourcePixels,
              m.peak / kSourcePixels <= 16.0 ? "met" : "missed", (m.peak - m.before) / kSourcePixels);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string loadAtStart = Load();
  benchmark::Initialize(&argc, argv);
  SourceJpeg();

  // Measured first, while this process is still small: the child starts as
  // a copy of it.
  const MemoryFigures jpegMemory = MeasureMemory("jpg");
  const MemoryFigures pngMemory = MeasureMemory("png");

  Register("BM_OursJpeg", BM_OursJpeg);
  Register("BM_ImageMagickJpeg", BM_ImageMagickJpeg);
  Register("BM_OursPng", BM_OursPng);
  Register("BM_ImageMagickPng", BM_ImageMagickPng);
  Register("BM_VipsPng", BM_VipsPng);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string loadAtEnd = Load();

  std::printf("\nA %dx%d JPEG composed at its own size (median wall time of %d runs, ms)\n", kSourceWidth,
              kSourceHeight, kRepetitions);
  std::printf("  %-5s %10s %13s %7s   %-13s %10s   %s\n", "", "ours", "ImageMagick", "ratio", "goal", "vips copy",
              "written sizes");
  PrintTimeRow(reporter, "JPEG", "BM_OursJpeg", "BM_ImageMagickJpeg", 2.0, nullptr);
  PrintTimeRow(reporter, "PNG", "BM_OursPng", "BM_ImageMagickPng", 1.0, "BM_VipsPng");
  std::printf("\nPeak memory of one composition in a child process (MiB; own = peak - before; /px: bytes per source pixel)\n");
  std::printf("  %-5s %9s %9s %9s %9s %9s   %-12s %8s\n", "", "before", "peak", "own", "maxrss", "peak/px", "goal",
              "own/px");
  PrintMemoryRow("JPEG", jpegMemory);
  PrintMemoryRow("PNG", pngMemory);
  std::printf("\nLoad average (1, 5, 15 min): at the start %s, at the end %s\n", loadAtStart.c_str(),
              loadAtEnd.c_str());

  const std::string cleanup = "rm -rf " + Folder();
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Folder().c_str());
  benchmark::Shutdown();
  return 0;
}
