// Shared parts of the writer benchmarks: the test pictures, a PAM file for
// outside tools, and a reporter that prints the ratio of each benchmark's
// time to the first one of its group.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"

namespace writerbench {

// A photo-like picture: smooth gradients with a little noise; with `soft`
// a round soft-edged alpha mask.
inline void MakePicture(c32bppDIB& s, int w, int h, bool soft) {
  s.InitializeDIB(w, h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 7);
      int a = 255;
      if (soft) {
        const double d = std::hypot(x - w / 2.0, y - h / 2.0) / (h / 2.0);
        a = d < 0.8 ? 255 : d > 1.0 ? 0 : static_cast<int>((1.0 - d) / 0.2 * 255);
      }
      const int r = (x * 255 / w + noise) & 255, g = (y * 255 / h + noise) & 255, b = ((x + y) * 128 / (w + h) + 60);
      row[x * 4 + 0] = static_cast<uint8_t>(b * a / 255);
      row[x * 4 + 1] = static_cast<uint8_t>(g * a / 255);
      row[x * 4 + 2] = static_cast<uint8_t>(r * a / 255);
      row[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  s.SetAlpha(soft);
}

// The straight pixels as a PAM file (RGB_ALPHA or RGB), for ImageMagick.
inline std::string WritePam(const c32bppDIB& s, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  const bool alpha = s.Alpha();
  std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", s.Width(), s.Height(),
               alpha ? 4 : 3, alpha ? "RGB_ALPHA" : "RGB");
  std::vector<uint8_t> row;
  for (int y = 0; y < s.Height(); ++y) {
    row.clear();
    for (int x = 0; x < s.Width(); ++x) {
      int32_t a = 255;
      const int32_t c = s.GetPixel(x, y, &a);
      row.push_back(static_cast<uint8_t>(c));
      row.push_back(static_cast<uint8_t>(c >> 8));
      row.push_back(static_cast<uint8_t>(c >> 16));
      if (alpha) row.push_back(static_cast<uint8_t>(a));
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  return path;
}

// Prints, after the usual table, each benchmark's time as a multiple of the
// first benchmark of the same picture (names "Function/picture:variant").
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      // "Function/picture:variant": the group is the picture.
      const size_t slash = name.find('/');
      const size_t colon = name.find(':', slash);
      const std::string group = name.substr(slash + 1, colon - slash - 1);
      const double t = r.GetAdjustedRealTime();
      if (!base_.count(group)) base_[group] = {name, t};
      lines_.push_back({name, t / base_[group].second, base_[group].first});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (time / time of the first entry of the group; below 1 is faster):\n");
    for (const auto& l : lines_) std::printf("  %-48s %8.3f x  %s\n", l.name.c_str(), l.ratio, l.base.c_str());
  }

 private:
  struct Line {
    std::string name;
    double ratio;
    std::string base;
  };
  std::map<std::string, std::pair<std::string, double>> base_;
  std::vector<Line> lines_;
};

inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

inline bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

}  // namespace writerbench
