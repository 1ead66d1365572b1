// Our own inflate beside zlib's uncompress on the same streams, in one run.
// Prints, per data set, the time ratio own / zlib (below 1.5 is the aim).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/inflate.h"
#include "cpu_ratio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Picture rows as PNG stores them: a filter byte, then smooth colour ramps
// with noise, Sub-filtered (so mostly small values with runs).
Bytes PictureRows(int width, int height) {
  // Fixed seed: the data, and so the compressed streams, are the same in every run.
  std::mt19937 rng(1);
  Bytes out;
  for (int y = 0; y < height; ++y) {
    // Filter type byte 1 opens each row, so a row is 1 + 4 * width bytes: 1200 rows of 6401 give
    // 7,681,200 bytes.
    out.push_back(1);
    int prev[4] = {0, 0, 0, 0};
    for (int x = 0; x < width; ++x) {
      // The fourth channel flips between 128 and 255 every 64 columns, which gives long runs.
      const int v[4] = {(x * 255 / width + static_cast<int>(rng() % 5)) & 255, (y * 255 / height) & 255,
                        ((x + y) / 3 + static_cast<int>(rng() % 3)) & 255, (x / 64) % 2 ? 255 : 128};
      for (int c = 0; c < 4; ++c) {
        // The difference from the previous pixel, wrapped to a byte, turns each ramp into small
        // repeated values.
        out.push_back(static_cast<uint8_t>(v[c] - prev[c]));
        prev[c] = v[c];
      }
    }
  }
  return out;
}

Bytes Text(size_t n) {
  static const char* words[] = {"picture ", "surface ",  "the ",    "of ",   "premultiplied ", "alpha\n", "row ",
                                "PNG, ",    "filtered ", "stride ", "zlib ", "a ",             "blend ",  "opacity "};
  // Words are drawn until at least n bytes are reached, then the text is cut to exactly n.
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) s += words[rng() % 14];
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

struct DataSet {
  std::string name;
  Bytes raw, compressed;
};

const std::vector<DataSet>& DataSets() {
  // Built once, on the first call: two inputs at levels 1, 6 and 9 give six sets, the picture's
  // three first; a benchmark's argument indexes this list.
  static const std::vector<DataSet> sets = [] {
    std::vector<DataSet> v;
    const std::pair<std::string, Bytes> inputs[] = {{"picture", PictureRows(1600, 1200)}, {"text", Text(8 << 20)}};
    for (const auto& [name, raw] : inputs) {
      for (int level : {1, 6, 9}) {
        // compressBound is zlib's worst case, so compress2 has room; the buffer is then cut to the
        // size it reports.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        Bytes z(size);
        compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
        z.resize(size);
        v.push_back({name + "/level" + std::to_string(level), raw, z});
      }
    }
    return v;
  }();
  return sets;
}

void Own(benchmark::State& state) {
  const DataSet& d = DataSets()[static_cast<size_t>(state.range(0))];
  // Exactly the raw size, so any other decoded length fails or mismatches.
  Bytes out(d.raw.size());
  for (auto _ : state) {
    if (!codecs::Inflate(d.compressed.data(), d.compressed.size(), out.data(), out.size()).Decoded()) {
      state.SkipWithError("failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once, outside the timed loop, against the last iteration's output.
  if (out != d.raw) state.SkipWithError("output differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.raw.size()));
  state.SetLabel(d.name);
}

void Zlib(benchmark::State& state) {
  const DataSet& d = DataSets()[static_cast<size_t>(state.range(0))];
  Bytes out(d.raw.size());
  for (auto _ : state) {
    // uncompress overwrites size with the length produced, so it is reset to the capacity before
    // each call.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, d.compressed.data(), static_cast<uLong>(d.compressed.size())) != Z_OK)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.raw.size()));
  state.SetLabel(d.name);
}

void Sets(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < DataSets().size(); ++i) b->Arg(static_cast<int64_t>(i));
}

BENCHMARK(Own)->Apply(Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(Zlib)->Apply(Sets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::RunAndPrintRatios(argc, argv, "own inflate / zlib uncompress, below 1.5 is the aim", {"Own"}, "Zlib");
}
