// Throughput of the 98 pixel effects on a 12-megapixel picture, beside a
// plain copy of the picture's bytes (the memory-bandwidth yardstick) and the
// outside image tool doing the same work where it has an equivalent.
//
//   bench_effects [--benchmark_filter=...]
//
// Each effect is timed through ApplyEffect, the way the program runs it: the
// picture is read from the box into two buffers, the effect runs, the result
// is written back. The image tool is run as a subprocess on the same picture,
// held in its own memory-mapped cache format so that decoding costs little;
// its time for reading the picture and doing nothing is shown as well.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "effects/modImageEffect.h"
#include "platform/draw/picturebox.h"

namespace {

// The test picture is 4000 x 3000 pixels, so kMegapixels is 12.0, the figure every MP/s counter
// and the table's MP/s column are based on.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMegapixels = kWidth * double{kHeight} / 1e6;

// A photo-like picture: gradients, soft shapes, texture, hard edges.
void Paint(toolkit::PictureBox& box) {
  // A fixed seed for the linear congruential steps below, so the grain, and with it every effect's
  // input, is the same on each run.
  uint32_t h = 12345;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = box.Image()->RowTop(y);
    for (int x = 0; x < kWidth; ++x) {
      h = h * 1664525u + 1013904223u;
      // The top four bits of the step give 0..15; minus 8, the grain runs from -8 to 7.
      const int grain = static_cast<int>(h >> 28) - 8;
      const int dx = x - 1300, dy = y - 1100;
      // A disc of radius 700 around (1300, 1100) adds 60 to byte 2 and takes 30 from byte 0 inside
      // it; at (1300, 1800) dx*dx + dy*dy is exactly 490000, so that point already falls outside.
      const int disc = dx * dx + dy * dy < 700 * 700 ? 60 : 0;
      const int edge = x > 2600 ? 50 : 0;
      // Sums such as 200 - 0 + 50 + 3 = 253 stay in range here, but the channels can go past 0 or
      // 255, so each byte is clamped rather than wrapped.
      const auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
      row[4 * x + 0] = clamp(90 + ((x * 7 + y * 5) / 40) % 64 + grain - disc / 2);
      row[4 * x + 1] = clamp(200 - y / 16 + edge + grain / 2);
      row[4 * x + 2] = clamp(40 + x / 20 + disc + grain);
      row[4 * x + 3] = 255;
    }
  }
}

struct Picture {
  toolkit::PictureBox box{kWidth, kHeight};
  std::vector<uint8_t> original;
  Picture() {
    Paint(box);
    // The untouched bytes are kept after painting so that Restore can hand every iteration the
    // same input.
    original.assign(box.Image()->bits, box.Image()->bits + box.Image()->ByteSize());
  }
  // Copies the painted bytes back into the box, which ApplyEffect changes in place on every run.
  void Restore() { std::memcpy(box.Image()->bits, original.data(), original.size()); }
};

Picture& Shared() {
  // The picture is built on first use; main's warm-up calls reach it before any timing, so
  // painting is never measured.
  static Picture p;
  return p;
}

// Filled by Collector from the console runs and read back after all benchmarks to build the
// tables; names that never ran are simply absent.
std::map<std::string, double> g_seconds;  // per iteration, by benchmark name

void RunEffect(benchmark::State& state, int effect) {
  Picture& p = Shared();
  for (auto _ : state) {
    // Restoring is left out of the timing, yet still needed: without it each iteration would work
    // on the previous result, and a negation, for example, would alternate between two pictures.
    state.PauseTiming();
    p.Restore();
    state.ResumeTiming();
    modImageEffect::ApplyEffect(p.box, static_cast<int16_t>(effect));
  }
  // An iteration-invariant rate multiplies 12 megapixels by the iterations and divides by the
  // time; at 40 ms an iteration that reads 300 MP/s.
  state.counters["MP/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// One plain copy of the picture's bytes into a second buffer.
void CopyBytes(benchmark::State& state) {
  Picture& p = Shared();
  std::unique_ptr<uint8_t[]> dst(new uint8_t[p.original.size()]);
  std::memset(dst.get(), 0, p.original.size());  // the pages exist before timing
  for (auto _ : state) {
    std::memcpy(dst.get(), p.box.Image()->bits, p.original.size());
    // Both calls keep the compiler from dropping the copy, whose destination is never read.
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- the outside image tool

struct ToolCase {
  int effect;
  const char* operation;
};
// Each entry pairs one of our effect numbers with convert arguments meant to do comparable work;
// the number names the tool benchmarks and finds our time for the table, and the -1 entry is the
// tool's baseline.
const ToolCase kToolCases[] = {
    {-1, ""},  // reading the picture and doing nothing
    {37, "-channel RGB -negate"},
    {34, "-channel B -evaluate set 0"},
    {35, "-channel G -evaluate set 0"},
    {36, "-channel R -evaluate set 0"},
    {8, "-separate -swap 0,2 -combine"},
    {91, "-morphology Dilate Square:1"},
    {92, "-morphology Erode Square:1"},
    {63, "( +clone -morphology Erode Square:1 ) -compose difference -composite"},
    {96, "-gamma 1.5"},
    {97, "-gamma 0.5"},
    {93, "-separate -auto-level -combine"},
};

std::string g_folder;

// The shell builtin exits 0 only when a convert command is found on the path.
bool HaveTool() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Writes the picture once as a binary PPM in a new temporary folder, then has convert turn it into
// in.mpc; false on any step's failure, in which case no tool benchmark is registered.
bool PrepareToolInput() {
  char tmpl[] = "/tmp/dvbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return false;
  g_folder = tmpl;
  Picture& p = Shared();
  const std::string ppm = g_folder + "/in.ppm";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* s = p.box.Image()->RowTop(y);
    for (int x = 0; x < kWidth; ++x) {
      // The PPM wants red, green, blue, so bytes 2, 1 and 0 of each pixel are written in that
      // order and byte 3 is dropped.
      row[3 * x] = s[4 * x + 2];
      row[3 * x + 1] = s[4 * x + 1];
      row[3 * x + 2] = s[4 * x];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  // convert chooses the output format from the .mpc extension.
  const std::string cmd = "convert " + ppm + " " + g_folder + "/in.mpc";
  return std::system(cmd.c_str()) == 0;
}

// Returns the wall-clock seconds of one whole convert process, start-up and reading included, or
// -1 when it exits with a non-zero status. Parentheses are escaped because the command goes
// through the shell, and the null: output discards the result so no file is written.
double RunTool(const std::string& limit, const char* operation) {
  std::string cmd = "convert " + limit + " " + g_folder + "/in.mpc ";
  for (const char* c = operation; *c != '\0'; ++c) {
    if (*c == '(' || *c == ')') cmd += '\\';
    cmd += *c;
  }
  cmd += " null: 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? s : -1;
}

// The time of each iteration is the subprocess time handed over by SetIterationTime, which only
// counts because the benchmark is registered with UseManualTime; a failed run stops the loop with
// an error.
void RunToolBench(benchmark::State& state, const ToolCase& c, const std::string& limit) {
  for (auto _ : state) {
    const double s = RunTool(limit, c.operation);
    if (s < 0) {
      state.SkipWithError("the image tool failed");
      break;
    }
    state.SetIterationTime(s);
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps each plain iteration run's real time, in seconds per iteration, under its registered name,
// while still printing the usual console output.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // RT_Iteration leaves out aggregate rows such as means, so each name keeps the time of its
      // iteration run.
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        // The adjusted time is in the run's unit; for milliseconds, dividing by 1e9 and
        // multiplying by 1e6 turns 40 ms into 0.04 s, and any other unit is read as nanoseconds.
        g_seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e9 *
                                        (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Pads to two digits, so 5 gives effect/05; main's substr(7) drops the seven characters of effect/
// and keeps 05.
std::string EffectName(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "effect/%02d", n);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  app::InstallBuiltInTexts();
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("copy_picture_bytes", CopyBytes)->Unit(benchmark::kMillisecond);
  // Effect -1 is registered under a name of its own that the table loop, starting at 0, never
  // looks up, so it appears only in the console output.
  benchmark::RegisterBenchmark("effect/none(-1)", RunEffect, -1)->Unit(benchmark::kMillisecond);
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) {
    benchmark::RegisterBenchmark(EffectName(n).c_str(), RunEffect, n)->Unit(benchmark::kMillisecond);
  }
  // Warm up: the picture, the box and the effect buffers have been touched once.
  modImageEffect::ApplyEffect(Shared().box, -1);
  modImageEffect::ApplyEffect(Shared().box, -1);
  // PrepareToolInput runs only when convert was found; if either fails, the tool benchmarks, their
  // table and the folder removal are all skipped.
  const bool tool = HaveTool() && PrepareToolInput();
  if (tool) {
    for (const ToolCase& c : kToolCases) {
      const std::string suffix = c.effect < 0 ? "read_only" : EffectName(c.effect).substr(7);
      // Each tool case is run with a fixed three iterations, since one iteration is a whole
      // process; the empty limit leaves the tool's threading as it is, and the second registration
      // holds it to one thread.
      benchmark::RegisterBenchmark(("tool/" + suffix).c_str(), RunToolBench, c, std::string())
          ->UseManualTime()
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("tool1thread/" + suffix).c_str(), RunToolBench, c,
                                   std::string("-limit thread 1"))
          ->UseManualTime()
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
    }
  }
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Gives -1 for a name with no recorded time, for example one excluded by --benchmark_filter, so
  // later checks can skip it.
  const auto seconds = [](const std::string& name) {
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? -1.0 : it->second;
  };
  const double copy = seconds("copy_picture_bytes");
  std::printf("\nOne effect through ApplyEffect moves the picture at least four times (two reads, the\n"
              "effect, one write); the yardstick is one plain copy of the picture's bytes: %.1f ms.\n",
              copy * 1e3);
  std::printf("\n%-10s %-26s %10s %9s %12s\n", "effect", "label", "ms", "MP/s", "x one copy");
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) {
    const double s = seconds(EffectName(n));
    if (s <= 0) continue;
    // The last column is this effect's time over one plain copy, printed as 0 when the copy
    // benchmark did not run.
    std::printf("%-10d %-26s %10.1f %9.0f %12.1f\n", n, modImageEffect::EffectLabel(n).c_str(), s * 1e3,
                kMegapixels / s, copy > 0 ? s / copy : 0.0);
  }
  if (tool) {
    // The tool's read-only times measure start-up and reading the picture; they are subtracted
    // below to leave the cost of the operation itself.
    const double base = seconds("tool/read_only"), base1 = seconds("tool1thread/read_only");
    std::printf("\nThe image tool on the same picture (all threads / one thread); 'net' leaves out its\n"
                "time for reading the picture and writing nothing (%.0f / %.0f ms).\n",
                base * 1e3, base1 * 1e3);
    std::printf("%-8s %10s %12s %12s %12s %12s %12s\n", "effect", "ours ms", "tool ms", "tool net", "ratio net",
                "1-thr net", "ratio 1-thr");
    for (const ToolCase& c : kToolCases) {
      if (c.effect < 0) continue;
      const std::string suffix = EffectName(c.effect).substr(7);
      const double ours = seconds(EffectName(c.effect));
      const double t = seconds("tool/" + suffix), t1 = seconds("tool1thread/" + suffix);
      if (ours <= 0 || t <= 0) continue;
      // For instance, with t = 0.30 s, base = 0.25 s and ours = 0.02 s, net is 0.05 s and the
      // ratio 2.5; the floor of 1e-6 s keeps the net time positive when the operation costs no
      // more than reading.
      const double net = std::max(t - base, 1e-6), net1 = std::max(t1 - base1, 1e-6);
      std::printf("%-8d %10.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", c.effect, ours * 1e3, t * 1e3, net * 1e3,
                  net / ours, net1 * 1e3, net1 / ours);
    }
    // The temporary folder with the PPM and the cache files is removed only after every benchmark
    // has run.
    std::system(("rm -rf " + g_folder).c_str());
  }
  benchmark::Shutdown();
  return 0;
}
