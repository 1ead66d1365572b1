// Random, rank and block filters: noise, fog and diffusion drawing from the
// process-wide generator; 3 x 3 minimum, maximum and contour; the quadrant
// filter; block means.
#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect_internal.h"
#include "platform/random.h"
#include "platform/vb.h"

namespace modImageEffect {

using detail::Picture;
using detail::RoundEven;

namespace {

enum class Rank { Minimum, Maximum, Contour };

template <Rank R>
inline uint8_t Pick(uint8_t a, uint8_t b) {
  if constexpr (R == Rank::Maximum) return a > b ? a : b;
  return a < b ? a : b;
}

#if defined(__SSE2__)
template <Rank R>
inline __m128i PickV(__m128i a, __m128i b) {
  if constexpr (R == Rank::Maximum) return _mm_max_epu8(a, b);
  return _mm_min_epu8(a, b);
}
#endif

// Minimum, maximum or value-minus-minimum over the 3 x 3 block of
// SourcePixels, for x 2..W-1 and y 2..H-1; the fourth bytes stay.
template <Rank R>
void RankFilter() {
  const Picture p = detail::Current();
  if (p.w < 3 || p.h < 3) return;
  const size_t stride = p.stride();
  std::vector<uint8_t> column(stride);  // the rank over the three rows, per byte
  uint8_t* v = column.data();
  const size_t end = stride - 4;  // first byte of the last column
  for (int32_t y = 1; y < p.h - 1; ++y) {
    const uint8_t* a = p.src + static_cast<size_t>(y - 1) * stride;
    const uint8_t* b = a + stride;
    const uint8_t* c = b + stride;
    uint8_t* out = p.work + static_cast<size_t>(y) * stride;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= stride; i += 16) {
      const __m128i m = PickV<R>(PickV<R>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), m);
    }
#endif
    for (; i < stride; ++i) v[i] = Pick<R>(Pick<R>(a[i], b[i]), c[i]);

    i = 4;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 16 <= end; i += 16) {
      __m128i m = PickV<R>(PickV<R>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i - 4)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i))),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 4)));
      const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
      if constexpr (R == Rank::Contour) m = _mm_sub_epi8(own, m);  // the minimum never exceeds the value
      const __m128i res = _mm_or_si128(_mm_and_si128(m, colour), _mm_andnot_si128(colour, own));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), res);
    }
#endif
    for (; i < end; ++i) {
      if ((i & 3) == 3) continue;
      const uint8_t m = Pick<R>(Pick<R>(v[i - 4], v[i]), v[i + 4]);
      if constexpr (R == Rank::Contour) {
        out[i] = static_cast<uint8_t>(out[i] - m);
      } else {
        out[i] = m;
      }
    }
  }
}

// Mean (\ 9) and spread (sum of |v - mean|) of the 3 x 3 boxes centred on
// one row, per column 1..W-2 (0-based) and channel.
struct BoxRow {
  std::vector<uint8_t> mean;
  std::vector<uint16_t> dev;
  int32_t centre = -1;
};

void FillBoxRow(const Picture& p, int32_t cy, BoxRow& row) {
  const size_t stride = p.stride();
  const uint8_t* r0 = p.src + static_cast<size_t>(cy - 1) * stride;
  const uint8_t* r1 = r0 + stride;
  const uint8_t* r2 = r1 + stride;
  for (int32_t cx = 1; cx < p.w - 1; ++cx) {
    for (int c = 0; c < 3; ++c) {
      const size_t i = static_cast<size_t>(cx) * 4 + c;
      const int32_t vals[9] = {r0[i - 4], r0[i], r0[i + 4], r1[i - 4], r1[i], r1[i + 4], r2[i - 4], r2[i], r2[i + 4]};
      int32_t sum = 0;
      for (int k = 0; k < 9; ++k) sum += vals[k];
      const int32_t mean = sum / 9;
      int32_t dev = 0;
      for (int k = 0; k < 9; ++k) dev += vals[k] > mean ? vals[k] - mean : mean - vals[k];
      row.mean[static_cast<size_t>(cx) * 3 + c] = static_cast<uint8_t>(mean);
      row.dev[static_cast<size_t>(cx) * 3 + c] = static_cast<uint16_t>(dev);
    }
  }
  row.centre = cy;
}

}  // namespace

void AddNoise(int32_t amplitude) {
  const Picture p = detail::Current();
  if (p.pixels() == 0) return;
  const int64_t span = 2 * int64_t{amplitude} + 1;
  if (span > INT32_MAX || span < INT32_MIN) throw vb::Error(6, "Overflow");
  const double spanD = static_cast<double>(span), a = amplitude;
  std::vector<float> draws(static_cast<size_t>(p.w) * 3);
  for (int32_t y = 0; y < p.h; ++y) {
    // One draw per channel, blue, green, red, pixel after pixel.
    rnd::Fill(draws.data(), draws.size());
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    const uint8_t* s = p.src + static_cast<size_t>(y) * p.stride();
    const float* u = draws.data();
    for (int32_t x = 0; x < p.w; ++x, d += 4, s += 4, u += 3) {
      for (int c = 0; c < 3; ++c) {
        const double v = RoundEven(s[c] + (static_cast<double>(u[c]) * spanD - a));
        d[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

void Fog(int16_t range) {
  const Picture p = detail::Current();
  uint8_t map[256];
  for (int32_t y = 0; y < p.h; ++y) {
    // One draw per row.
    const int16_t b = vb::CInt(static_cast<double>(rnd::Uniform()) * range - 2);
    for (int c = 0; c < 256; ++c) {
      const int32_t v = c + b < 0 ? -(c + b) : c + b;
      map[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    for (int32_t x = 0; x < p.w; ++x, d += 4) {
      d[0] = map[d[0]];
      d[1] = map[d[1]];
      d[2] = map[d[2]];
    }
  }
}

void Diffuse(int16_t size) {
  const Picture p = detail::Current();
  if (p.pixels() == 0) return;
  const int32_t half = vb::CLng(size / 2.0);
  const double sizeD = size;
  std::vector<float> draws(static_cast<size_t>(p.w) * 2);
  const size_t stride = p.stride();
  for (int32_t y = 0; y < p.h; ++y) {
    // Two draws per pixel: dx, then dy.
    rnd::Fill(draws.data(), draws.size());
    uint8_t* d = p.work + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < p.w; ++x, d += 4) {
      int32_t dx = detail::RoundEvenInt(static_cast<double>(draws[2 * x]) * sizeD - half);
      int32_t dy = detail::RoundEvenInt(static_cast<double>(draws[2 * x + 1]) * sizeD - half);
      if (x + dx < 0 || x + dx >= p.w) dx = 0;
      if (y + dy < 0 || y + dy >= p.h) dy = 0;
      const uint8_t* from = d + static_cast<ptrdiff_t>(dy) * static_cast<ptrdiff_t>(stride) + 4 * dx;
      const uint8_t b = from[0], g = from[1], r = from[2];
      d[0] = b;
      d[1] = g;
      d[2] = r;
    }
  }
}

void MinimumFilter() { RankFilter<Rank::Minimum>(); }
void MaximumFilter() { RankFilter<Rank::Maximum>(); }
void Contour() { RankFilter<Rank::Contour>(); }

void KuwaharaFilter() {
  const Picture p = detail::Current();
  if (p.w < 5 || p.h < 5) return;
  // The four quadrants of (x, y) are the 3 x 3 boxes centred on (x -+ 1,
  // y -+ 1); each box's mean and spread are computed once, for the rows of
  // centres y - 1 and y + 1, and kept in a ring of three rows.
  BoxRow ring[3];
  for (BoxRow& r : ring) {
    r.mean.assign(static_cast<size_t>(p.w) * 3, 0);
    r.dev.assign(static_cast<size_t>(p.w) * 3, 0);
  }
  const auto boxes = [&](int32_t cy) -> const BoxRow& {
    BoxRow& r = ring[cy % 3];
    if (r.centre != cy) FillBoxRow(p, cy, r);
    return r;
  };
  for (int32_t y = 2; y < p.h - 2; ++y) {
    const BoxRow& above = boxes(y - 1);
    const BoxRow& below = boxes(y + 1);
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    for (int32_t x = 2; x < p.w - 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        const size_t left = static_cast<size_t>(x - 1) * 3 + c, right = static_cast<size_t>(x + 1) * 3 + c;
        // Quadrants 1 to 4; only a strictly smaller spread replaces the choice.
        uint8_t mean = above.mean[left];
        uint16_t best = above.dev[left];
        if (above.dev[right] < best) best = above.dev[right], mean = above.mean[right];
        if (below.dev[left] < best) best = below.dev[left], mean = below.mean[left];
        if (below.dev[right] < best) best = below.dev[right], mean = below.mean[right];
        d[4 * x + c] = mean;
      }
    }
  }
}

void Pixelate(int32_t blockSize) {
  const Picture p = detail::Current();
  if (blockSize < 1 || p.pixels() == 0) return;
  const int64_t s = blockSize;
  const size_t blocks = static_cast<size_t>((p.w + s - 1) / s);
  std::vector<int64_t> sum(blocks * 3);
  const size_t stride = p.stride();
  for (int64_t by = 0; by < p.h; by += s) {
    const int64_t bh = std::min<int64_t>(s, p.h - by);
    std::fill(sum.begin(), sum.end(), 0);
    for (int64_t y = by; y < by + bh; ++y) {
      const uint8_t* row = p.src + static_cast<size_t>(y) * stride;
      size_t block = 0;
      int64_t inBlock = 0;
      for (int32_t x = 0; x < p.w; ++x, row += 4) {
        sum[3 * block] += row[0];
        sum[3 * block + 1] += row[1];
        sum[3 * block + 2] += row[2];
        if (++inBlock == s) inBlock = 0, ++block;
      }
    }
    std::vector<uint8_t> mean(blocks * 3);
    for (size_t b = 0; b < blocks; ++b) {
      const int64_t bw = std::min<int64_t>(s, p.w - static_cast<int64_t>(b) * s);
      const int64_t count = bw * bh;
      for (int c = 0; c < 3; ++c) mean[3 * b + c] = static_cast<uint8_t>(sum[3 * b + c] / count);
    }
    for (int64_t y = by; y < by + bh; ++y) {
      uint8_t* row = p.work + static_cast<size_t>(y) * stride;
      size_t block = 0;
      int64_t inBlock = 0;
      for (int32_t x = 0; x < p.w; ++x, row += 4) {
        row[0] = mean[3 * block];
        row[1] = mean[3 * block + 1];
        row[2] = mean[3 * block + 2];
        if (++inBlock == s) inBlock = 0, ++block;
      }
    }
  }
}

}  // namespace modImageEffect
