// Black-and-white and dithering: thresholds, charcoal grey, a 4 x 4 ordered
// dither and three error-diffusion dithers against the picture's mean grey.
#include <algorithm>
#include <vector>

#include "effects/effect_internal.h"
#include "platform/base/vb.h"

namespace modImageEffect {

using detail::Picture;

namespace {

inline void StoreGrey(uint8_t* d, uint8_t v) {
  d[0] = v;
  d[1] = v;
  d[2] = v;
}

// One weight of an error-diffusion kernel: the error row it feeds (0 the
// current picture row, 1 the next, 2 the one after), the column offset and
// the weight over the kernel's divisor.
struct Tap {
  int row;
  int dx;
  int weight;
};

constexpr Tap kFloydSteinberg[] = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}};
constexpr Tap kBurkes[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}};
constexpr Tap kStucki[] = {{0, 1, 8},  {0, 2, 4},  {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4},
                           {1, 2, 2},  {2, -2, 1}, {2, -1, 2}, {2, 0, 4},  {2, 1, 2}, {2, 2, 1}};

template <size_t N>
void ErrorDiffusion(const Tap (&taps)[N], int divisor, int rowCount, int32_t scale) {
  const Picture p = detail::Current();
  if (p.w <= 0 || p.h <= 0) return;
  if (scale == 0) throw vb::Error(11, "Division by zero");
  int32_t* grey = LevelTable();
  for (int i = 0; i < kLevelTableSize; ++i) grey[i] = i / 3;

  // The error fractions, (weight * e) \ divisor for e in -255..255.
  std::vector<int32_t> fraction(N * 511);
  for (size_t t = 0; t < N; ++t) {
    for (int e = -255; e <= 255; ++e) fraction[t * 511 + (e + 255)] = taps[t].weight * e / divisor;
  }
  // The carried error as it enters a pixel, (error * 10) \ scale. The
  // fractions reaching one pixel add up to at most the kernel's divisor, so
  // the carried error stays within -255..255.
  int32_t carried[511];
  for (int v = -255; v <= 255; ++v) carried[v + 255] = static_cast<int32_t>(int64_t{v} * 10 / scale);

  // The threshold: the mean grey of the whole picture, summed in 64 bits.
  const size_t n = p.pixels();
  int64_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = p.src + 4 * i;
    total += grey[s[0] + s[1] + s[2]];
  }
  const int64_t threshold = total / static_cast<int64_t>(n);

  // Error rows with two spare columns on each side: what falls outside the
  // picture lands there and is never read.
  const size_t rowLen = static_cast<size_t>(p.w) + 4;
  std::vector<int32_t> rows(rowLen * 3, 0);
  int32_t* row[3] = {rows.data() + 2, rows.data() + rowLen + 2, rows.data() + 2 * rowLen + 2};
  // The kernel's weights on the current row (x + 1, x + 2) are carried in
  // two running values; the weights on the rows below go into the rows.
  size_t first = 0;
  int32_t const* ahead1 = nullptr;
  int32_t const* ahead2 = nullptr;
  for (size_t t = 0; t < N; ++t) {
    if (taps[t].row != 0) continue;
    (taps[t].dx == 1 ? ahead1 : ahead2) = fraction.data() + t * 511;
    first = t + 1;
  }
  static const int32_t kNone[511] = {};
  if (ahead2 == nullptr) ahead2 = kNone;
  for (int32_t y = 0; y < p.h; ++y) {
    const uint8_t* s = p.src + static_cast<size_t>(y) * p.stride();
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    int32_t next1 = 0, next2 = 0;
    for (int32_t x = 0; x < p.w; ++x, s += 4, d += 4) {
      const int32_t err = row[0][x] + next1;
      const int32_t add = err >= -255 && err <= 255 ? carried[err + 255] : static_cast<int32_t>(int64_t{err} * 10 / scale);
      // Branch-free: the outcome of a dither is as unpredictable as it gets.
      const int32_t f = std::min(std::max(grey[s[0] + s[1] + s[2]] + add, 0), 255);
      const int32_t out = static_cast<int32_t>(f >= threshold) * 255;
      StoreGrey(d, static_cast<uint8_t>(out));
      const int32_t e = f - out + 255;
      next1 = next2 + ahead1[e];
      next2 = ahead2[e];
      const int32_t* fr = fraction.data() + e;
      for (size_t t = first; t < N; ++t) row[taps[t].row][x + taps[t].dx] += fr[t * 511];
    }
    // Next picture row: the rows move up by one, the last starts empty.
    int32_t* first = row[0] - 2;
    for (int k = 0; k + 1 < rowCount; ++k) row[k] = row[k + 1];
    row[rowCount - 1] = first + 2;
    std::fill(first, first + rowLen, 0);
  }
}

}  // namespace

void ThresholdBW(uint32_t color) {
  const Picture p = detail::Current();
  const uint8_t tr = color & 0xFF, tg = (color >> 8) & 0xFF, tb = (color >> 16) & 0xFF;
  const size_t n = p.pixels();
  const uint8_t* s = p.src;
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
    const bool black = s[2] < tr && s[1] < tg && s[0] < tb;
    StoreGrey(d, black ? 0 : 255);
  }
}

void Charcoal() {
  const Picture p = detail::Current();
  const size_t n = p.pixels();
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, d += 4) {
    const int32_t b = d[0], g = d[1], r = d[2];
    const auto nearest256 = [](int32_t v) {
      return detail::RoundDivU<256>(static_cast<uint32_t>(v < 0 ? -v : v));
    };
    const int32_t r1 = static_cast<int32_t>(nearest256((2 * g - b + r) * r));
    const int32_t g1 = static_cast<int32_t>(nearest256((2 * b - g + r1) * r1));
    const int32_t b1 = static_cast<int32_t>(nearest256((2 * b - g1 + r1) * g1));
    const int32_t sum = (r1 > 255 ? 255 : r1) + (g1 > 255 ? 255 : g1) + (b1 > 255 ? 255 : b1);
    // A third never falls on a half: nearest(sum / 3) = (sum + 1) \ 3.
    StoreGrey(d, static_cast<uint8_t>((sum + 1) / 3));
  }
}

void DitherOrdered() {
  static constexpr uint8_t kMatrix[4][4] = {{1, 13, 4, 16}, {9, 5, 12, 8}, {3, 15, 2, 14}, {11, 7, 10, 6}};
  const Picture p = detail::Current();
  int32_t* level = LevelTable();
  for (int i = 0; i < kLevelTableSize; ++i) level[i] = i / 48 + 1;
  for (int32_t y = 0; y < p.h; ++y) {
    const uint8_t* m = kMatrix[y % 4];
    const uint8_t* s = p.src + static_cast<size_t>(y) * p.stride();
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    for (int32_t x = 0; x < p.w; ++x, s += 4, d += 4) {
      StoreGrey(d, level[s[0] + s[1] + s[2]] >= m[x % 4] ? 255 : 0);
    }
  }
}

void DitherFloydSteinberg(int32_t scale) { ErrorDiffusion(kFloydSteinberg, 16, 2, scale); }
void DitherStucki(int32_t scale) { ErrorDiffusion(kStucki, 42, 3, scale); }
void DitherBurkes(int32_t scale) { ErrorDiffusion(kBurkes, 32, 2, scale); }

}  // namespace modImageEffect
