// The slow case of the composition: a 24-megapixel JPEG (6000 x 4000) composed
// at its own size ("原始尺寸") with the default settings otherwise, to JPEG
// and to PNG, beside the commands a user would otherwise run for the same
// picture:
//   vips, the tool a user picks for speed: `vips copy big.jpg out.png` and
//         `vips copy big.jpg out.jpg[Q=85]` (the picture as it is, no frame);
//   ImageMagick: a 5-pixel white border (JPEG); rounded corners of radius
//         10 through an alpha mask and a 5-pixel transparent border (PNG).
// The composition keeps the source's size (6000 x 4000) with the frame inside;
// ImageMagick adds the border around it (6010 x 4010). The table names the
// size each one wrote.
// Every composition is a fresh engine (the source decoded each time), every
// outside command a fresh process, and every time is wall time; each figure
// is the median of several single runs.
//
// The peak memory of one composition per format is measured in a child
// process: its resident size once the engine is made, and its peak resident
// size when the composition has ended; the difference is the composition's
// own share. The outside commands' peak is their process's, as wait4 reports
// it (the largest of the runs).
//
// The program itself is measured too, as main() assembles it (deverovu in
// the build folder above this benchmark's): started with the photo on its
// command line, in a settings folder of its own that composes at "原始尺寸"
// and saves at once ("即时保存" 是) as PNG, on the display there is or, with
// no DISPLAY, on a private Xvfb. Once the PNG it writes beside the photo is
// there (whole: a save gives a complete file its name), its peak resident
// size (VmHWM) is read, and it is closed.
//
// The run ends with a table of the medians, the ratios to vips and to
// ImageMagick with their goals, the peak memory per source pixel, the three
// goals of the large picture (PNG and JPEG beside vips, the program's bytes a
// source pixel) and the load average of the machine at the start and the end
// of the run: the figures hold only for the load they ran at.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "engine/engine.h"
#include "engine_settings.h"
#include "photo_source.h"

namespace {

constexpr int32_t kSourceWidth = 6000, kSourceHeight = 4000;
constexpr double kSourcePixels = double{kSourceWidth} * kSourceHeight;
constexpr int kRepetitions = 5;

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

// The peak resident size of every outside command, by its benchmark's name
// (the largest of its runs).
std::map<std::string, long long>& ToolPeaks() {
  static std::map<std::string, long long> peaks;
  return peaks;
}

// Runs a shell command with its output thrown away; false unless it exits
// with 0. `peak` receives the peak resident size of its process (and of the
// processes it waited for), in bytes.
bool RunCommand(const std::string& command, long long& peak) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const std::string quiet = command + " >/dev/null 2>&1";
    ::execl("/bin/sh", "sh", "-c", quiet.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  peak = static_cast<long long>(usage.ru_maxrss) * 1024;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunTool(benchmark::State& state, const char* name, const std::string& command, const std::string& out) {
  SourceJpeg();
  long long& maxPeak = ToolPeaks()[name];
  for (auto _ : state) {
    long long peak = 0;
    if (!RunCommand(command, peak)) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    maxPeak = std::max(maxPeak, peak);
  }
  state.SetLabel(PictureSize(out));
}

void BM_OursJpeg(benchmark::State& state) { Ours(state, "jpg"); }
void BM_OursPng(benchmark::State& state) { Ours(state, "png"); }

void BM_ImageMagickJpeg(benchmark::State& state) {
  const std::string out = Folder() + "/magick.jpg";
  RunTool(state, "BM_ImageMagickJpeg",
          "/usr/bin/convert " + SourceJpeg() + " -bordercolor white -border 5 -quality 85 " + out, out);
}

// Rounded corners of radius 10: a white rounded rectangle on black becomes
// the alpha channel; the border is composed over, so it stays transparent.
void BM_ImageMagickPng(benchmark::State& state) {
  const std::string out = Folder() + "/magick.png";
  const std::string mask = "\\( -size " + std::to_string(kSourceWidth) + "x" + std::to_string(kSourceHeight) +
                           " xc:black -fill white -draw 'roundrectangle 0,0 " + std::to_string(kSourceWidth - 1) +
                           "," + std::to_string(kSourceHeight - 1) + " 10,10' \\)";
  RunTool(state, "BM_ImageMagickPng",
          "/usr/bin/convert " + SourceJpeg() + " " + mask +
              " -alpha off -compose CopyOpacity -composite -compose over -bordercolor none -border 5 " + out,
          out);
}

void BM_VipsPng(benchmark::State& state) {
  const std::string out = Folder() + "/vips.png";
  RunTool(state, "BM_VipsPng", "vips copy " + SourceJpeg() + " " + out, out);
}

void BM_VipsJpeg(benchmark::State& state) {
  const std::string out = Folder() + "/vips.jpg";
  RunTool(state, "BM_VipsJpeg", "vips copy " + SourceJpeg() + " '" + out + "[Q=85]'", out);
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

// A "VmRSS" or "VmHWM" line of a process's status (/proc/<pid>/status, this
// process's by default), in bytes (-1 when missing).
long long StatusBytes(const char* field, const std::string& status = "/proc/self/status") {
  FILE* f = std::fopen(status.c_str(), "r");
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

// ---- the program's own peak -------------------------------------------------

// A child process started with `argv` and `env` added to this one's, its
// standard output and error thrown away (or its standard output on `outFd`
// when that is not -1); -1 when it did not start.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            int outFd = -1) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Ends a child: SIGTERM, then SIGKILL when it has not ended within `seconds`.
void Stop(pid_t pid, double seconds) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A private X server when there is no DISPLAY: Xvfb on the display it finds
// free (it names it on a pipe once it is ready), stopped when this ends.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') {
      name_ = display;
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                 {});
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateDisplay() { Stop(pid_, 10); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct ProgramFigures {
  long long peak = -1;  // VmHWM once the file was written
  double seconds = 0;   // from the start to the file
  std::string why;      // why there is no figure
};

// The program as a user starts it on the photo; see the top of the file.
ProgramFigures MeasureProgram() {
  ProgramFigures m;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "deverovu";
  if (error || !fs::exists(program)) {
    m.why = "no program at " + program.string();
    return m;
  }
  const PrivateDisplay display;
  if (display.Name().empty()) {
    m.why = "no display (and no Xvfb)";
    return m;
  }
  const fs::path folder = fs::path(Folder()) / "program";
  fs::create_directories(folder / "config", error);
  const fs::path source = folder / "big.jpg";
  fs::copy_file(SourceJpeg(), source, fs::copy_options::overwrite_existing, error);
  {
    std::ofstream ini(folder / "config" / "settings.ini");
    ini << "[Software\\Tolvane\\Deverovu\\Settings]\n"
        << "Version=" << app::FormVersionNumber(app::BuildVersion()) << "\n"
        << "DeverovuSaveNow=是\nImageFormat=png\nImageSize=原始尺寸\n\n"
        << "[Software\\Tolvane\\Deverovu\\Links]\nMakerPage=\n";
  }
  const fs::path written = folder / "big_原始尺寸_dv.png";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Start({program.string(), source.string()},
                          {{"DISPLAY", display.Name()},
                           {"DEVEROVU_CONFIG_DIR", (folder / "config").string()},
                           {"DEVEROVU_LOCK_FILE", (folder / "lock").string()},
                           {"XDG_DATA_HOME", (folder / "data").string()},
                           {"GSETTINGS_BACKEND", "memory"},
                           {"GTK_A11Y", "none"}});
  if (pid <= 0) {
    m.why = "the program did not start";
    return m;
  }
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  while (!fs::exists(written)) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) {
      m.why = "the program ended before it wrote " + written.string();
      return m;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(300)) {
      m.why = "no file after 300 s";
      Stop(pid, 10);
      return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak = StatusBytes("VmHWM", status);
  Stop(pid, 30);
  return m;
}

std::string Load() {
  std::array<double, 3> load{};
  if (::getloadavg(load.data(), 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

std::string Milliseconds(double ms) { return ms > 0 ? std::to_string(static_cast<long long>(ms + 0.5)) : "-"; }

// "ratio  <= goal met" of two medians, or a dash when one is missing.
std::string Ratio(double ours, double theirs, double goal) {
  char text[48];
  if (ours > 0 && theirs > 0) {
    const double ratio = ours / theirs;
    std::snprintf(text, sizeof text, "%9.2f  <= %.1f %-6s", ratio, goal, ratio <= goal ? "met" : "missed");
  } else {
    std::snprintf(text, sizeof text, "%9s  %-13s", "-", "");
  }
  return text;
}

// One output format: our benchmark and the outside tools' beside it, with
// the goals of our time over theirs.
struct TimeRow {
  const char* format;
  const char* ours;
  const char* vips;
  double vipsGoal;
  const char* magick;
  double magickGoal;
};

void PrintTimes(const MedianReporter& r, const std::vector<TimeRow>& rows) {
  std::printf("\nA %dx%d JPEG composed at its own size (median wall time of %d runs, ms)\n", kSourceWidth,
              kSourceHeight, kRepetitions);
  std::printf("  %-5s %7s %10s %9s  %-13s %12s %9s  %s\n", "", "ours", "vips copy", "ours/vips", "goal",
              "ImageMagick", "ours/IM", "goal");
  for (const TimeRow& row : rows) {
    const double o = r.Median(row.ours), v = r.Median(row.vips), m = r.Median(row.magick);
    std::printf("  %-5s %7s %10s %s %12s %s\n", row.format, Milliseconds(o).c_str(), Milliseconds(v).c_str(),
                Ratio(o, v, row.vipsGoal).c_str(), Milliseconds(m).c_str(), Ratio(o, m, row.magickGoal).c_str());
  }
  std::printf("Written sizes:\n");
  for (const TimeRow& row : rows) {
    std::printf("  %-5s ours %s, vips %s, ImageMagick %s\n", row.format, r.Size(row.ours).c_str(),
                r.Size(row.vips).c_str(), r.Size(row.magick).c_str());
  }
}

// One row of the memory table: a measured peak of ours, or the peak of an
// outside command's process.
struct MemoryRow {
  std::string name;
  MemoryFigures ours;      // measured: ours
  long long tool = -1;     // else the outside command's peak
  long long program = -1;  // or the program's (its goal is that of ours)
};

void PrintMemory(const std::vector<MemoryRow>& rows) {
  const double mb = 1024.0 * 1024.0;
  std::printf("\nPeak memory (MiB; own = peak - before; /px: bytes per source pixel)\n");
  std::printf("  %-12s %9s %9s %9s %9s %9s   %-12s %8s\n", "", "before", "peak", "own", "maxrss", "peak/px", "goal",
              "own/px");
  for (const MemoryRow& row : rows) {
    if (row.tool >= 0) {
      std::printf("  %-12s %9s %9s %9s %9.1f %9.1f\n", row.name.c_str(), "-", "-", "-", row.tool / mb,
                  row.tool / kSourcePixels);
      continue;
    }
    if (row.program >= 0) {
      std::printf("  %-12s %9s %9.1f %9s %9s %9.1f   <= 16 %-6s\n", row.name.c_str(), "-", row.program / mb, "-",
                  "-", row.program / kSourcePixels, row.program / kSourcePixels <= 16.0 ? "met" : "missed");
      continue;
    }
    const MemoryFigures& m = row.ours;
    if (!m.measured || !m.saved) {
      std::printf("  %-12s not measured (the composition in the child %s)\n", row.name.c_str(),
                  m.measured ? "saved nothing" : "failed");
      continue;
    }
    std::printf("  %-12s %9.1f %9.1f %9.1f %9.1f %9.1f   <= 16 %-6s %8.1f\n", row.name.c_str(), m.before / mb,
                m.peak / mb, (m.peak - m.before) / mb, m.maxrss / mb, m.peak / kSourcePixels,
                m.peak / kSourcePixels <= 16.0 ? "met" : "missed", (m.peak - m.before) / kSourcePixels);
  }
}

long long ToolPeak(const char* name) {
  const auto it = ToolPeaks().find(name);
  return it == ToolPeaks().end() ? -1 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string loadAtStart = Load();
  benchmark::Initialize(&argc, argv);
  SourceJpeg();

  // Measured first, while this process is still small: the child starts as
  // a copy of it.
  std::vector<MemoryRow> memory;
  memory.push_back({"ours JPEG", MeasureMemory("jpg")});
  memory.push_back({"ours PNG", MeasureMemory("png")});
  const ProgramFigures program = MeasureProgram();

  Register("BM_OursJpeg", BM_OursJpeg);
  Register("BM_VipsJpeg", BM_VipsJpeg);
  Register("BM_ImageMagickJpeg", BM_ImageMagickJpeg);
  Register("BM_OursPng", BM_OursPng);
  Register("BM_VipsPng", BM_VipsPng);
  Register("BM_ImageMagickPng", BM_ImageMagickPng);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string loadAtEnd = Load();

  PrintTimes(reporter, {{"JPEG", "BM_OursJpeg", "BM_VipsJpeg", 1.2, "BM_ImageMagickJpeg", 2.0},
                        {"PNG", "BM_OursPng", "BM_VipsPng", 1.0, "BM_ImageMagickPng", 1.0}});
  memory.push_back({"vips JPEG", {}, ToolPeak("BM_VipsJpeg")});
  memory.push_back({"vips PNG", {}, ToolPeak("BM_VipsPng")});
  if (program.peak >= 0) memory.push_back({"program PNG", {}, -1, program.peak});
  PrintMemory(memory);
  if (program.peak < 0) {
    std::printf("  %-12s not measured: %s\n", "program PNG", program.why.c_str());
  } else {
    std::printf("  (the program wrote its PNG %.1f s after its start)\n", program.seconds);
  }

  // The three goals of the large picture.
  std::printf("\nGoals\n");
  const auto ratio = [&](const char* what, const char* ours, const char* vips, double goal) {
    std::printf("  %-34s %s\n", what, Ratio(reporter.Median(ours), reporter.Median(vips), goal).c_str());
  };
  ratio("PNG, ours / vips copy", "BM_OursPng", "BM_VipsPng", 1.0);
  ratio("JPEG, ours / vips copy", "BM_OursJpeg", "BM_VipsJpeg", 1.2);
  if (program.peak >= 0) {
    const double perPixel = program.peak / kSourcePixels;
    std::printf("  %-34s %9.1f  <= 16  %-6s\n", "the program's peak, bytes a pixel", perPixel,
                perPixel <= 16.0 ? "met" : "missed");
  } else {
    std::printf("  %-34s %9s  (%s)\n", "the program's peak, bytes a pixel", "-", program.why.c_str());
  }
  std::printf("\nLoad average (1, 5, 15 min): at the start %s, at the end %s\n", loadAtStart.c_str(),
              loadAtEnd.c_str());

  const std::string cleanup = "rm -rf " + Folder();
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Folder().c_str());
  benchmark::Shutdown();
  return 0;
}
