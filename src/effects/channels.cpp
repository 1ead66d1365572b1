// Channel and tone operations: each pixel from its own three channel values.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect_internal.h"
#include "platform/base/vb.h"

namespace modImageEffect {

using detail::Clamp255;
using detail::LoadPixel;
using detail::Picture;
using detail::RoundEvenInt;
using detail::StorePixel;

namespace {

// Masks of the colour bytes of a little-endian pixel word.
constexpr uint32_t kByteMask[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};

// Every pixel's colour bytes of `src` through one 256-entry map per channel
// into `dst` (the fourth byte copied from `dst`'s own pixel).
void MapChannels(const Picture& p, const uint8_t* src, const uint8_t (&mb)[256], const uint8_t (&mg)[256],
                 const uint8_t (&mr)[256]) {
  const size_t n = p.pixels();
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, src += 4, d += 4) {
    const uint8_t b = mb[src[0]], g = mg[src[1]], r = mr[src[2]];
    d[0] = b;
    d[1] = g;
    d[2] = r;
  }
}

// The same over a rectangle [0, w) x [0, h) of the picture, in place.
void MapChannelsRect(const Picture& p, int32_t w, int32_t h, const uint8_t (&mb)[256], const uint8_t (&mg)[256],
                     const uint8_t (&mr)[256]) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = p.work + static_cast<size_t>(y) * p.stride();
    for (int32_t x = 0; x < w; ++x, d += 4) {
      d[0] = mb[d[0]];
      d[1] = mg[d[1]];
      d[2] = mr[d[2]];
    }
  }
}

void Identity(uint8_t (&m)[256]) {
  for (int i = 0; i < 256; ++i) m[i] = static_cast<uint8_t>(i);
}

void StepColor(int32_t which, int32_t step) {
  const Picture p = detail::Current();
  uint8_t shifted[256], same[256];
  for (int i = 0; i < 256; ++i) shifted[i] = Clamp255(i + step);
  Identity(same);
  // 1 red, 2 green, 3 blue, 4 all three.
  const bool r = which == 1 || which == 4, g = which == 2 || which == 4, b = which == 3 || which == 4;
  MapChannelsRect(p, p.w - 1, p.h - 1, b ? shifted : same, g ? shifted : same, r ? shifted : same);
}

}  // namespace

void RemoveChannel(int32_t channel) {
  if (channel < 1 || channel > 4) throw vb::Error(9, "Subscript out of range");
  const Picture p = detail::Current();
  const uint32_t keep = ~kByteMask[channel - 1];
  const size_t n = p.pixels();
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, d += 4) StorePixel(d, LoadPixel(d) & keep);
}

void InvertChannel(int32_t channel) {
  const Picture p = detail::Current();
  uint32_t flip = 0;
  if (channel == 1 || channel == 0) flip |= kByteMask[0];
  if (channel == 2 || channel == 0) flip |= kByteMask[1];
  if (channel == 3 || channel == 0) flip |= kByteMask[2];
  const size_t n = p.pixels();
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, d += 4) StorePixel(d, LoadPixel(d) ^ flip);
}

void SwapChannels(int32_t effectNumber) {
  const Picture p = detail::Current();
  // For each new byte (blue, green, red): the old byte it takes.
  int from[3];
  switch (effectNumber) {
    case 8: from[0] = 2; from[1] = 1; from[2] = 0; break;   // new red = blue, new blue = red
    case 9: from[0] = 1; from[1] = 2; from[2] = 0; break;   // red = blue, green = red, blue = green
    case 10: from[0] = 2; from[1] = 0; from[2] = 1; break;  // red = green, green = blue, blue = red
    case 11: from[0] = 0; from[1] = 2; from[2] = 1; break;  // red = green, green = red
    case 12: from[0] = 1; from[1] = 0; from[2] = 2; break;  // green = blue, blue = green
    default: return;
  }
  const size_t n = p.pixels();
  const uint8_t* s = p.src;
  uint8_t* d = p.work;
  const int f0 = from[0], f1 = from[1], f2 = from[2];
  for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
    const uint8_t b = s[f0], g = s[f1], r = s[f2];
    d[0] = b;
    d[1] = g;
    d[2] = r;
  }
}

void GrayScale() {
  const Picture p = detail::Current();
  double wg[256], wr[256], wb[256];
  for (int i = 0; i < 256; ++i) {
    wg[i] = 0.59 * i;
    wr[i] = 0.30 * i;
    wb[i] = 0.11 * i;
  }
  const size_t n = p.pixels();
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, d += 4) {
    const uint8_t g = Clamp255(RoundEvenInt(wg[d[1]] + wr[d[2]] + wb[d[0]]));
    d[0] = g;
    d[1] = g;
    d[2] = g;
  }
}

void IncreaseColor(int32_t which) { StepColor(which, 32); }
void ReduceColor(int32_t which) { StepColor(which, -32); }

void Brightness(int16_t percent) {
  const Picture p = detail::Current();
  const float k = vb::Sng((percent + 100) / 100.0);
  int32_t* table = LevelTable();
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) {
    table[i] = Clamp255(vb::CLng(i * static_cast<double>(k)));
    map[i] = static_cast<uint8_t>(table[i]);
  }
  MapChannels(p, p.src, map, map, map);
}

void Contrast(int32_t percent) {
  const Picture p = detail::Current();
  int32_t* table = LevelTable();
  for (int i = 0; i < kLevelTableSize; ++i) table[i] = i / 3;
  const double k = vb::Sng(percent / 100.0);
  // result[grey][c] = nearest((c - grey) * k + c), limited.
  static thread_local uint8_t result[256][256];
  for (int grey = 0; grey < 256; ++grey) {
    for (int c = 0; c < 256; ++c) result[grey][c] = Clamp255(vb::CLng((c - grey) * k + c));
  }
  const size_t n = p.pixels();
  const uint8_t* s = p.src;
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
    const uint8_t* row = result[table[s[0] + s[1] + s[2]]];
    const uint8_t b = row[s[0]], g = row[s[1]], r = row[s[2]];
    d[0] = b;
    d[1] = g;
    d[2] = r;
  }
}

void Gamma(int32_t percent) {
  const Picture p = detail::Current();
  const float g = vb::Sng(percent / 100.0);
  const double e = 1.0 / static_cast<double>(g);
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = vb::LowByte(vb::CLng(std::pow(i / 255.0, e) * 255.0));
  MapChannels(p, p.src, map, map, map);
}

void AutoLevels() {
  const Picture p = detail::Current();
  uint8_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  const size_t n = p.pixels();
  const uint8_t* s = p.src;
  size_t i = 0;
#if defined(__SSE2__)
  // Four pixels at a time; lane k holds channel k mod 4.
  __m128i vlo = _mm_set1_epi8(static_cast<char>(0xFF)), vhi = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4, s += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    vlo = _mm_min_epu8(vlo, v);
    vhi = _mm_max_epu8(vhi, v);
  }
  alignas(16) uint8_t lanesLo[16], lanesHi[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanesLo), vlo);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanesHi), vhi);
  for (int k = 0; k < 16; ++k) {
    if (k % 4 == 3) continue;
    lo[k % 4] = std::min(lo[k % 4], lanesLo[k]);
    hi[k % 4] = std::max(hi[k % 4], lanesHi[k]);
  }
#endif
  for (; i < n; ++i, s += 4) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = s[c] < lo[c] ? s[c] : lo[c];
      hi[c] = s[c] > hi[c] ? s[c] : hi[c];
    }
  }
  // A channel of one value throughout cannot be stretched and keeps its
  // values; the other channels are stretched all the same.
  uint8_t map[3][256];
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      if (hi[c] == lo[c]) {
        map[c][v] = static_cast<uint8_t>(v);
      } else {
        map[c][v] = vb::LowByte(vb::CLng((v - lo[c]) * 255.0 / (hi[c] - lo[c])));
      }
    }
  }
  MapChannels(p, p.src, map[0], map[1], map[2]);
}

}  // namespace modImageEffect
