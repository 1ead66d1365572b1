// Random, rank and block filters: noise, fog and diffusion drawing from the
// process-wide generator; 3 x 3 minimum, maximum and contour; the quadrant
// filter; block means.
#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect_internal.h"
#include "platform/base/random.h"
#include "platform/base/vb.h"

namespace modImageEffect {

using detail::Picture;
using detail::RoundEven;

namespace {

// Selects what RankFilter computes. Contour takes the same minimum as Minimum and then subtracts
// it from the pixel's value.
enum class Rank { Minimum, Maximum, Contour };

// Returns the larger byte for Maximum and the smaller byte for both Minimum and Contour.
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
  // The 3 x 3 rank is taken in two passes of three. The first pass goes down the three rows into
  // column, and the second goes across three neighbouring pixels of column. This gives the same
  // result because the minimum or maximum of a block equals that of its column results.
  std::vector<uint8_t> column(stride);  // the rank over the three rows, per byte
  uint8_t* v = column.data();
  const size_t end = stride - 4;  // first byte of the last column
  // Only rows 1 to H-2 (0-based) are written, so the top and bottom rows of work keep their
  // values.
  for (int32_t y = 1; y < p.h - 1; ++y) {
    // Input rows come from src while results go to work, so a row's result never feeds the next
    // row's block.
    const uint8_t* a = p.src + static_cast<size_t>(y - 1) * stride;
    const uint8_t* b = a + stride;
    const uint8_t* c = b + stride;
    uint8_t* out = p.work + static_cast<size_t>(y) * stride;
    size_t i = 0;
#if defined(__SSE2__)
    // The vertical pass covers every byte of the row, fourth bytes included. Bytes left after the
    // last full sixteen are done by the scalar loop below.
    for (; i + 16 <= stride; i += 16) {
      const __m128i m = PickV<R>(PickV<R>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), m);
    }
#endif
    for (; i < stride; ++i) v[i] = Pick<R>(Pick<R>(a[i], b[i]), c[i]);

    // Starting at byte 4 skips column 0, whose left neighbour would lie outside the row. The bound
    // end stops before the last column for the same reason on the right.
    i = 4;
#if defined(__SSE2__)
    // In little-endian order the mask covers bytes 0 to 2 of each four-byte pixel, so the blend
    // writes the three channels and takes the fourth byte from work.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // The bound keeps the load at v + i + 4 inside the row. For stride 40, end is 36, so the
    // vectors start at 4 and 20, and the last one reads up to byte 39.
    for (; i + 16 <= end; i += 16) {
      __m128i m = PickV<R>(PickV<R>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i - 4)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i))),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 4)));
      // For Contour the minimum is subtracted from the value in work. For the other ranks, own
      // only supplies the fourth bytes.
      const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
      if constexpr (R == Rank::Contour) m = _mm_sub_epi8(own, m);  // the minimum never exceeds the value
      const __m128i res = _mm_or_si128(_mm_and_si128(m, colour), _mm_andnot_si128(colour, own));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), res);
    }
#endif
    // Bytes with (i & 3) == 3 are the fourth bytes and are skipped, so they keep their values.
    for (; i < end; ++i) {
      if ((i & 3) == 3) continue;
      const uint8_t m = Pick<R>(Pick<R>(v[i - 4], v[i]), v[i + 4]);
      if constexpr (R == Rank::Contour) {
        // The subtraction wraps modulo 256, as _mm_sub_epi8 does, so both paths give the same
        // bytes.
        out[i] = static_cast<uint8_t>(out[i] - m);
      } else {
        out[i] = m;
      }
    }
  }
}

// Mean (\ 9) and spread (sum of |v - mean|) of the 3 x 3 boxes centred on
// one row, indexed like the bytes of a row (4 x column + channel) for the
// columns 1..W-2 (0-based); the entries of the fourth bytes are not used.
struct BoxRow {
  std::vector<uint8_t> mean;
  // Spreads need 16 bits because nine differences of up to 255 each sum to at most 2295.
  std::vector<uint16_t> dev;
  // The centre row these entries hold. The value -1 marks a row never filled, which no real centre
  // (at least 1) matches.
  int32_t centre = -1;
};

// Reads src rows cy - 1 to cy + 1, so callers keep 1 <= cy <= H - 2. The mean and dev vectors must
// already hold stride entries.
void FillBoxRow(const Picture& p, int32_t cy, BoxRow& row) {
  const size_t stride = p.stride();
  const uint8_t* r0 = p.src + static_cast<size_t>(cy - 1) * stride;
  const uint8_t* r1 = r0 + stride;
  const uint8_t* r2 = r1 + stride;
  uint8_t* mean = row.mean.data();
  uint16_t* dev = row.dev.data();
  const size_t end = stride - 4;
  size_t i = 4;
#if defined(__SSE2__)
  // Sixteen bytes at a time: sums in 16 bits, \ 9 as a multiply (exact for
  // sums up to 9 x 255), spreads from byte-wise absolute differences.
  const __m128i zero = _mm_setzero_si128();
  // The multiplier 7282 is 65536 / 9 rounded up, so _mm_mulhi_epu16 gives (sum x 7282) >> 16. A
  // sum of 18 gives 131076 >> 16 = 2, and 17 gives 123794 >> 16 = 1, matching the scalar division.
  const __m128i ninth = _mm_set1_epi16(7282);
  for (; i + 16 <= end; i += 16) {
    const uint8_t* rows[3] = {r0, r1, r2};
    __m128i v[9];
    for (int r = 0; r < 3; ++r) {
      v[3 * r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + i - 4));
      v[3 * r + 1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + i));
      v[3 * r + 2] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + i + 4));
    }
    __m128i lo = zero, hi = zero;
    for (const __m128i& x : v) {
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(x, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(x, zero));
    }
    const __m128i m = _mm_packus_epi16(_mm_mulhi_epu16(lo, ninth), _mm_mulhi_epu16(hi, ninth));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mean + i), m);
    __m128i dlo = zero, dhi = zero;
    for (const __m128i& x : v) {
      // One of the two saturating differences is always zero, so their OR is the absolute
      // difference: x = 10 and m = 14 give 0 | 4 = 4.
      const __m128i ad = _mm_or_si128(_mm_subs_epu8(x, m), _mm_subs_epu8(m, x));
      dlo = _mm_add_epi16(dlo, _mm_unpacklo_epi8(ad, zero));
      dhi = _mm_add_epi16(dhi, _mm_unpackhi_epi8(ad, zero));
    }
    // dlo holds bytes i to i + 7 and dhi holds bytes i + 8 to i + 15, so dev stays indexed like
    // the row's bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dev + i), dlo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dev + i + 8), dhi);
  }
#endif
  for (; i < end; ++i) {
    const int32_t a0 = r0[i - 4], a1 = r0[i], a2 = r0[i + 4];
    const int32_t b0 = r1[i - 4], b1 = r1[i], b2 = r1[i + 4];
    const int32_t c0 = r2[i - 4], c1 = r2[i], c2 = r2[i + 4];
    const int32_t m = (a0 + a1 + a2 + b0 + b1 + b2 + c0 + c1 + c2) / 9;
    const auto d = [m](int32_t v) { return v > m ? v - m : m - v; };
    mean[i] = static_cast<uint8_t>(m);
    dev[i] = static_cast<uint16_t>(d(a0) + d(a1) + d(a2) + d(b0) + d(b1) + d(b2) + d(c0) + d(c1) + d(c2));
  }
  // Recording cy lets the ring in KuwaharaFilter tell that this slot already holds row cy.
  row.centre = cy;
}

}  // namespace

// Each colour channel gets its own draw u, turned into the offset u x (2 x amplitude + 1) -
// amplitude. The offset is added to the src value, rounded with RoundEven, clamped to 0 to 255 and
// written to work. With amplitude 10 and u = 0.25 the offset is -4.75, so 100 becomes 95.25 and
// rounds to 95.
void AddNoise(int32_t amplitude) {
  const Picture p = detail::Current();
  // An empty picture returns before any draw, leaving the generator's sequence unchanged.
  if (p.pixels() == 0) return;
  const int64_t span = 2 * int64_t{amplitude} + 1;
  // An amplitude of 1073741824 gives a span of 2147483649, so the error is thrown before anything
  // is drawn.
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
        // |v| stays below 2^33 for any 32-bit amplitude.
        const int64_t iv = static_cast<int64_t>(v);
        const int64_t lo = iv < 0 ? 0 : iv;
        d[c] = static_cast<uint8_t>(lo > 255 ? 255 : lo);
      }
    }
  }
}

// Each row gets one offset b, and a table maps each channel value c to |c + b| capped at 255, so
// negative sums reflect: c = 1 and b = -3 give 2. It works in place on the three colour channels
// of work.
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

// Each pixel of work takes the colours at an offset (dx, dy), each offset being u x size - half
// rounded. With size 4, half is 2, and u = 0.9 gives 1.6, which rounds to 2. Reads and writes both
// use work, so a pixel may pick up colours already moved earlier in the pass.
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
      // Offsets that would leave the picture become 0.
      dx = static_cast<uint32_t>(x + dx) < static_cast<uint32_t>(p.w) ? dx : 0;
      dy = static_cast<uint32_t>(y + dy) < static_cast<uint32_t>(p.h) ? dy : 0;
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

// Each pixel from (2, 2) to (W-3, H-3) takes, per channel, the mean of whichever of its four 3 x 3
// quadrant boxes has the smallest spread. The outer two rows and columns and the fourth bytes keep
// their values.
void KuwaharaFilter() {
  const Picture p = detail::Current();
  if (p.w < 5 || p.h < 5) return;
  // The four quadrants of (x, y) are the 3 x 3 boxes centred on (x -+ 1,
  // y -+ 1); each box's mean and spread are computed once, for the rows of
  // centres y - 1 and y + 1, and kept in a ring of three rows.
  BoxRow ring[3];
  for (BoxRow& r : ring) {
    r.mean.assign(p.stride(), 0);
    r.dev.assign(p.stride(), 0);
  }
  // Row cy lives in slot cy % 3. For y = 2, rows 1 and 3 fill slots 1 and 0. For y = 3, rows 2 and
  // 4 fill slots 2 and 1. For y = 4, row 3 is found in slot 0 and row 5 replaces the finished row
  // 2. Rows y - 1 and y + 1 never share a slot, so filling one never overwrites the other.
  const auto boxes = [&](int32_t cy) -> const BoxRow& {
    BoxRow& r = ring[cy % 3];
    if (r.centre != cy) FillBoxRow(p, cy, r);
    return r;
  };
  for (int32_t y = 2; y < p.h - 2; ++y) {
    const BoxRow& above = boxes(y - 1);
    const BoxRow& below = boxes(y + 1);
    const uint8_t* am = above.mean.data();
    const uint16_t* ad = above.dev.data();
    const uint8_t* bm = below.mean.data();
    const uint16_t* bd = below.dev.data();
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    int32_t x = 2;
#if defined(__SSE2__)
    // Two pixels (eight bytes) at a time; the fourth bytes keep their values.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set_epi32(0, 0, 0x00FFFFFF, 0x00FFFFFF);
    // Widens eight mean bytes to 16-bit lanes so they line up with the dev lanes for the selects.
    const auto means = [&zero](const uint8_t* at) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
    };
    const auto devs = [](const uint16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (; x + 2 <= p.w - 2; x += 2) {
      const size_t i = static_cast<size_t>(x) * 4;
      __m128i best = devs(ad + i - 4), mean = means(am + i - 4);
      const auto consider = [&best, &mean](__m128i dev, __m128i m) {
        // The signed compare is exact because spreads stay at or below 2295. Strict less-than
        // keeps the earlier quadrant on ties, as the scalar path does.
        const __m128i smaller = _mm_cmplt_epi16(dev, best);
        best = _mm_or_si128(_mm_and_si128(smaller, dev), _mm_andnot_si128(smaller, best));
        mean = _mm_or_si128(_mm_and_si128(smaller, m), _mm_andnot_si128(smaller, mean));
      };
      consider(devs(ad + i + 4), means(am + i + 4));
      consider(devs(bd + i - 4), means(bm + i - 4));
      consider(devs(bd + i + 4), means(bm + i + 4));
      const __m128i own = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
      const __m128i res = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(mean, mean), colour), _mm_andnot_si128(colour, own));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), res);
    }
#endif
    for (; x < p.w - 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        const size_t i = static_cast<size_t>(x) * 4 + c, left = i - 4, right = i + 4;
        // Quadrants 1 to 4; only a strictly smaller spread replaces the choice.
        uint8_t mean = am[left];
        uint16_t best = ad[left];
        if (ad[right] < best) best = ad[right], mean = am[right];
        if (bd[left] < best) best = bd[left], mean = bm[left];
        if (bd[right] < best) best = bd[right], mean = bm[right];
        d[i] = mean;
      }
    }
  }
}

// Each block of blockSize x blockSize pixels from the top-left takes the truncated mean of its src
// colours, and edge blocks are averaged over their own pixel count. With W = 10 and blockSize 4
// there are 3 blocks per band, the last 2 pixels wide. The fourth bytes of work are not written.
void Pixelate(int32_t blockSize) {
  const Picture p = detail::Current();
  if (blockSize < 1 || p.pixels() == 0) return;
  const int64_t s = blockSize;
  // Ceiling division done in 64 bits, so W + s - 1 cannot overflow.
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
      // count is at least 1 because both bw and bh are.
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
