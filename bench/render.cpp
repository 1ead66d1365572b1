// Render beside Cairo/pixman doing the same work in the same run: the alpha
// blend of a 1920 x 1080 surface onto another, and stretches to half and to
// double size. Every back end of Render is timed (AlphaBlend, the Cairo-based
// GDI+ back end, the pixel path onto a surface and onto a device context);
// a summary prints each time divided by the matching Cairo time (below 1:
// faster than Cairo).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/draw/gdi.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Source pictures: "opaque" (every alpha 255) and "mixed" (a smooth alpha
// field with opaque, transparent and half-transparent areas).
enum Content { kOpaque = 0, kMixed = 1 };
const char* kContentName[] = {"opaque", "mixed"};

void Fill(c32bppDIB& s, int w, int h, Content content) {
  s.InitializeDIB(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = s.RowTop(y);
    for (int x = 0; x < w; ++x, p += 4) {
      uint32_t a = 255;
      if (content == kMixed) {
        const double v = 0.5 + 0.8 * std::sin(x * 0.013) * std::cos(y * 0.021);
        a = v <= 0 ? 0 : (v >= 1 ? 255 : static_cast<uint32_t>(v * 255));
      }
      const uint32_t r = (x * 255) / w, g = (y * 255) / h, b = ((x + y) * 7) & 255;
      p[0] = static_cast<uint8_t>(b * a / 255);
      p[1] = static_cast<uint8_t>(g * a / 255);
      p[2] = static_cast<uint8_t>(r * a / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  }
  s.SetAlpha(true);
}

enum Back { kAlphaBlend, kGdiplus, kPixelsHost, kPixelsDC };
const char* kBackName[] = {"alphablend", "gdiplus", "pixels_host", "pixels_dc"};

void Pin(c32bppDIB& s, Back back) {
  uint32_t flags = s.OSFlags() | OSFlagBits::AlphaBlend | OSFlagBits::GDIplus;
  if (back != kAlphaBlend) flags &= ~OSFlagBits::AlphaBlend;
  if (back == kPixelsHost || back == kPixelsDC) flags &= ~OSFlagBits::GDIplus;
  s.SetOSFlagsForTesting(flags);
}

// Render of the source onto a destination of the destination size.
void RenderCase(benchmark::State& state, Back back, Content content, int dw, int dh, bool smooth) {
  c32bppDIB src, dst;
  Fill(src, kW, kH, content);
  Fill(dst, dw, dh, kOpaque);
  Pin(src, back);
  src.SetHighQualityInterpolation(smooth);
  gdi::HDC dc = dst.LoadDIBinDC(true);
  for (auto _ : state) {
    bool ok;
    if (back == kPixelsHost) {
      ok = src.Render(nullptr, {.destWidth = dw, .destHeight = dh, .destHostDIB = &dst});
    } else {
      ok = src.Render(dc, {.destWidth = dw, .destHeight = dh});
    }
    if (!ok) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(dst.BitsPointer());
  }
  dst.LoadDIBinDC(false);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dw) * dh);
}

// The same with Cairo: the destination surface's pixels as a Cairo surface,
// the source painted OVER it (scaled with the given filter).
void CairoCase(benchmark::State& state, Content content, int dw, int dh, cairo_filter_t filter) {
  c32bppDIB src, dst;
  Fill(src, kW, kH, content);
  Fill(dst, dw, dh, kOpaque);
  cairo_surface_t* s = gdi::CreateCairoView(src.Handle());
  cairo_surface_t* d = gdi::CreateCairoView(dst.Handle());
  for (auto _ : state) {
    cairo_t* cr = cairo_create(d);
    cairo_scale(cr, static_cast<double>(dw) / kW, static_cast<double>(dh) / kH);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(d);
    benchmark::DoNotOptimize(dst.BitsPointer());
  }
  cairo_surface_destroy(s);
  cairo_surface_destroy(d);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dw) * dh);
}

struct Size {
  const char* name;
  int w, h;
};
const Size kSizes[] = {{"blend", kW, kH}, {"half", kW / 2, kH / 2}, {"double", kW * 2, kH * 2}};

void RegisterAll() {
  for (const Size& size : kSizes) {
    for (int c = 0; c < 2; ++c) {
      const Content content = static_cast<Content>(c);
      const bool scaled = size.w != kW;
      // Ours.
      for (int b = 0; b < 4; ++b) {
        for (bool smooth : {false, true}) {
          // A stretch through AlphaBlend needs HighQualityInterpolation off
          // and averages in the destination's HALFTONE mode.
          if (!scaled && smooth) continue;
          if (b == kAlphaBlend && smooth) continue;
          const Back back = static_cast<Back>(b);
          const char* kind = !scaled ? "" : (b == kAlphaBlend ? "_halftone" : (smooth ? "_smooth" : "_nearest"));
          const std::string name = std::string(size.name) + "/" + kBackName[b] + kind + "/" + kContentName[c];
          benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
            RenderCase(st, back, content, size.w, size.h, smooth);
          })->Unit(benchmark::kMillisecond);
        }
      }
      // Cairo.
      struct Filter {
        const char* name;
        cairo_filter_t filter;
      };
      const Filter filters[] = {{"nearest", CAIRO_FILTER_NEAREST}, {"good", CAIRO_FILTER_GOOD}};
      for (const Filter& f : filters) {
        if (!scaled && f.filter != CAIRO_FILTER_NEAREST) continue;
        const std::string name =
            std::string(size.name) + "/cairo" + (scaled ? std::string("_") + f.name : std::string()) + "/" + kContentName[c];
        const cairo_filter_t filter = f.filter;
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
          CairoCase(st, content, size.w, size.h, filter);
        })->Unit(benchmark::kMillisecond);
      }
    }
  }
}

// Keeps every run's time and prints the ratios to the matching Cairo run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Single runs give their time; with --benchmark_repetitions the median
    // of the repetitions is kept.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration && medians_.count(r.run_name.str()) == 0) {
        times_[r.run_name.str()] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[r.run_name.str()] = r.GetAdjustedRealTime();
        medians_.insert(r.run_name.str());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    std::printf("\nRatio of our time to Cairo's (below 1: faster than Cairo)\n");
    for (const auto& [name, t] : times_) {
      const size_t a = name.find('/'), b = name.find('/', a + 1);
      const std::string size = name.substr(0, a), impl = name.substr(a + 1, b - a - 1), content = name.substr(b + 1);
      if (impl.rfind("cairo", 0) == 0) continue;
      // The counterpart: same filter kind (nearest with nearest, smooth with
      // the Cairo filter our back end uses or resembles).
      std::vector<std::string> partners;
      if (size == "blend") {
        partners = {"cairo"};
      } else if (impl.find("_nearest") != std::string::npos) {
        partners = {"cairo_nearest"};
      } else if (impl.find("_halftone") != std::string::npos) {
        partners = {"cairo_nearest", "cairo_good"};
      } else {
        partners = {"cairo_good"};
      }
      for (const std::string& p : partners) {
        auto it = times_.find(size + "/" + p + "/" + content);
        if (it == times_.end()) continue;
        std::printf("  %-44s vs %-14s %6.2f\n", (size + "/" + impl + "/" + content).c_str(), p.c_str(), t / it->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
