// Runs the registered benchmarks and prints, for every label, the CPU time
// of our families against a reference family. CPU time per iteration is
// steadier than wall time on a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

// Remembers each run's CPU time by its label and its family (the name up to
// the first '/').
class CpuTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      times[r.report_label][name.substr(0, name.find('/'))] = r.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, std::map<std::string, double>> times;
};

// The whole main of a ratio benchmark: runs what the command line selects,
// then prints `title` and one line per label and family of `ours`.
inline int RunAndPrintRatios(int argc, char** argv, const char* title, std::initializer_list<const char*> ours,
                             const char* reference) {
  benchmark::Initialize(&argc, argv);
  CpuTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%s (CPU time ratio)\n", title);
  for (const auto& [label, t] : reporter.times) {
    const auto ref = t.find(reference);
    if (ref == t.end() || ref->second <= 0) continue;
    for (const char* own : ours) {
      const auto o = t.find(own);
      if (o == t.end()) continue;
      if (ours.size() == 1) {
        std::printf("  %-18s %.2f\n", label.c_str(), o->second / ref->second);
      } else {
        std::printf("  %-16s %-12s %.2f\n", label.c_str(), own, o->second / ref->second);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratio
