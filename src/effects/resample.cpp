/*
 * Rescales four-byte pixels with a separable cubic kernel. MakeTaps first builds, for every output
 * column and every output row, the clamped source indices and normalised weights. Bicubic then
 * blends the tapped source rows of each output row into one float row, and blends that row's
 * tapped columns into each output pixel. All buffers are allocated before any output is written,
 * so a false result leaves dst unchanged.
 */
#include "effects/resample.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace resample {

namespace {

// The kernel weight is 1 at t = 0 and 0 at t = 1 and beyond t = 2. At t = 0.5 it is (0.75 - 2.5) x
// 0.25 + 1 = 0.5625.
double Keys(double t) {
  constexpr double a = -0.5;
  t = std::fabs(t);
  if (t <= 1) return ((a + 2) * t - (a + 3)) * t * t + 1;
  if (t < 2) return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
  return 0;
}

// The source samples and weights of every output position along one axis.
struct Taps {
  std::vector<int32_t> first;   // first source index of each output position
  std::vector<int32_t> count;   // number of taps
  std::vector<int32_t> index;   // source indices, clamped to the picture
  std::vector<float> weight;    // normalised weights
  std::vector<size_t> offset;   // where each output position's taps start
};

bool MakeTaps(int32_t srcSize, int32_t dstSize, Taps& taps) {
  const double scale = static_cast<double>(dstSize) / srcSize;
  // Scaling 100 to 50 gives scale 0.5, widen 2 and support 4, so up to eight source samples feed
  // each output.
  const double widen = scale < 1 ? 1 / scale : 1;  // a reduction widens the kernel
  const double support = 2 * widen;
  try {
    taps.offset.resize(static_cast<size_t>(dstSize));
    taps.count.resize(static_cast<size_t>(dstSize));
    for (int32_t o = 0; o < dstSize; ++o) {
      const double centre = (o + 0.5) / scale - 0.5;
      // Takes every j strictly within support of centre. With scale 0.5 and o = 0, centre is 0.5
      // and j runs from -3 to 4. Indices below 0 clamp to 0, which repeats the edge pixel.
      const auto lo = static_cast<int64_t>(std::floor(centre - support)) + 1;
      const auto hi = static_cast<int64_t>(std::floor(centre + support));
      taps.offset[static_cast<size_t>(o)] = taps.index.size();
      double sum = 0;
      const size_t start = taps.weight.size();
      for (int64_t j = lo; j <= hi; ++j) {
        const double w = Keys((static_cast<double>(j) - centre) / widen);
        if (w == 0) continue;
        taps.index.push_back(static_cast<int32_t>(std::clamp<int64_t>(j, 0, srcSize - 1)));
        taps.weight.push_back(static_cast<float>(w));
        sum += w;
      }
      // Dividing by the sum makes each position's weights add to 1.
      for (size_t k = start; k < taps.weight.size(); ++k) taps.weight[k] = static_cast<float>(taps.weight[k] / sum);
      taps.count[static_cast<size_t>(o)] = static_cast<int32_t>(taps.weight.size() - start);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool Bicubic(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride, uint8_t* dst,
             int32_t dstWidth, int32_t dstHeight, ptrdiff_t dstStride) {
  if (src == nullptr || dst == nullptr || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return false;
  Taps across, down;
  if (!MakeTaps(srcWidth, dstWidth, across) || !MakeTaps(srcHeight, dstHeight, down)) return false;
  std::vector<float> row;
  try {
    row.resize(static_cast<size_t>(srcWidth) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t y = 0; y < dstHeight; ++y) {
    // The source rows of this output row, weighted together.
    std::fill(row.begin(), row.end(), 0.0f);
    const size_t dOff = down.offset[static_cast<size_t>(y)];
    for (int32_t k = 0; k < down.count[static_cast<size_t>(y)]; ++k) {
      const float w = down.weight[dOff + static_cast<size_t>(k)];
      const uint8_t* s = src + static_cast<ptrdiff_t>(down.index[dOff + static_cast<size_t>(k)]) * srcStride;
      // All four bytes of each pixel are weighted, so alpha is resampled like the colours.
      for (size_t i = 0; i < row.size(); ++i) row[i] += w * s[i];
    }
    // Then across.
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < dstWidth; ++x, out += 4) {
      float acc[4] = {0, 0, 0, 0};
      const size_t aOff = across.offset[static_cast<size_t>(x)];
      for (int32_t k = 0; k < across.count[static_cast<size_t>(x)]; ++k) {
        const float w = across.weight[aOff + static_cast<size_t>(k)];
        const float* p = row.data() + static_cast<size_t>(across.index[aOff + static_cast<size_t>(k)]) * 4;
        acc[0] += w * p[0], acc[1] += w * p[1], acc[2] += w * p[2], acc[3] += w * p[3];
      }
      // The kernel overshoots at edges: keep the pixel a valid premultiplied one.
      const float a = std::clamp(acc[3], 0.0f, 255.0f);
      const auto alpha = static_cast<uint8_t>(std::lround(a));
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(std::lround(std::clamp(acc[c], 0.0f, static_cast<float>(alpha))));
      }
      out[3] = alpha;
    }
  }
  return true;
}

}  // namespace resample
