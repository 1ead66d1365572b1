// Convolution filters: fixed weighted sums over small neighbourhoods.
//
// Smooth, Sharpen, Blur, BlurMore and EdgeEnhance work in place: a pixel
// sees its left and upper neighbours already replaced, and that recursion is
// part of their look. The others read neighbours not yet written.
#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect_internal.h"
#include "platform/base/vb.h"

namespace modImageEffect {

using detail::Clamp255;
using detail::Picture;

namespace {

// Calls f(up, mid, down, i, w) for every colour byte i = 4x + c of the pixels
// x 1..W-2 of the rows y 1..H-2 (0-based), rows taken from `rows`, and
// stores the result into WorkPixels at (x, y); w is the byte's left
// neighbour. With rows == WorkPixels the filter runs in place: the left
// neighbour is then the value just computed, handed over in a register
// rather than read back from memory.
template <typename F>
void Interior3x3(const Picture& p, const uint8_t* rows, F f) {
  if (p.w < 3 || p.h < 3) return;
  const bool inPlace = rows == p.work;
  const size_t stride = p.stride();
  const int32_t last = (p.w - 1) * 4;
  for (int32_t y = 1; y < p.h - 1; ++y) {
    const uint8_t* up = rows + static_cast<size_t>(y - 1) * stride;
    const uint8_t* mid = up + stride;
    const uint8_t* dn = mid + stride;
    uint8_t* out = p.work + static_cast<size_t>(y) * stride;
    int32_t wb = mid[0], wg = mid[1], wr = mid[2];
    for (int32_t i = 4; i < last; i += 4) {
      const uint8_t b = f(up, mid, dn, i, wb);
      const uint8_t g = f(up, mid, dn, i + 1, wg);
      const uint8_t r = f(up, mid, dn, i + 2, wr);
      if (inPlace) {
        wb = b, wg = g, wr = r;
      } else {
        wb = mid[i], wg = mid[i + 1], wr = mid[i + 2];
      }
      out[i] = b;
      out[i + 1] = g;
      out[i + 2] = r;
    }
  }
}

inline int32_t Sum8(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
  return up[i - 4] + up[i] + up[i + 4] + w + mid[i + 4] + dn[i - 4] + dn[i] + dn[i + 4];
}

template <int32_t S>
void SharpenWith(const Picture& p) {
  Interior3x3(p, p.work, [](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    return Clamp255(((S + 24) * mid[i] - 2 * Sum8(up, mid, dn, i, w)) / (S + 8));
  });
}

template <int32_t S>
void EdgeEnhanceWith(const Picture& p) {
  Interior3x3(p, p.work, [](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    return Clamp255(((S + 9) * mid[i] - Sum8(up, mid, dn, i, w)) / (S + 1));
  });
}

// |C - SE + offset| limited to 255 on the channels whose offset is given,
// for x 1..W-1, y 1..H-1 (1-based); SE has not been written when it is read.
void EmbossChannels(const bool (&on)[3], const int32_t (&offset)[3]) {
  const Picture p = detail::Current();
  const size_t stride = p.stride();
  for (int32_t y = 0; y < p.h - 1; ++y) {
    uint8_t* row = p.work + static_cast<size_t>(y) * stride;
    const uint8_t* below = row + stride;
    for (int32_t x = 0; x < p.w - 1; ++x) {
      uint8_t* c = row + 4 * x;
      const uint8_t* se = below + 4 * x + 4;
      for (int k = 0; k < 3; ++k) {
        if (!on[k]) continue;
        const int32_t v = c[k] - se[k] + offset[k];
        const int32_t a = v < 0 ? -v : v;
        c[k] = static_cast<uint8_t>(a > 255 ? 255 : a);
      }
    }
  }
}

}  // namespace

void Smooth() {
  const Picture p = detail::Current();
  Interior3x3(p, p.work, [](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    return static_cast<uint8_t>((mid[i] + up[i] + dn[i] + mid[i + 4] + w) / 5);
  });
}

void Sharpen(int32_t s) {
  const Picture p = detail::Current();
  if (s == 2) return SharpenWith<2>(p);
  if (s == -8) throw vb::Error(11, "Division by zero");
  Interior3x3(p, p.work, [s](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    const int64_t v = (static_cast<int64_t>(s) + 24) * mid[i] - 2 * Sum8(up, mid, dn, i, w);
    return Clamp255(static_cast<int32_t>(std::clamp<int64_t>(v / (static_cast<int64_t>(s) + 8), -1, 256)));
  });
}

void Blur() {
  const Picture p = detail::Current();
  Interior3x3(p, p.work, [](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    return static_cast<uint8_t>(Sum8(up, mid, dn, i, w) / 8);
  });
}

void BlurMore() {
  const Picture p = detail::Current();
  if (p.w < 3 || p.h < 3) return;
  const size_t stride = p.stride();
  const int32_t w = p.w, h = p.h;
  // Sums of the five rows y-2..y+2 (rows beyond the picture stand in as the
  // nearest edge row), indexed like the bytes of a row, kept current while
  // the row is replaced so that the columns to the left carry their new
  // values. Five bytes add up to at most 1275, so 16 bits hold a sum.
  std::vector<int16_t> colSums(stride);
  int16_t* col = colSums.data();
  for (int32_t y = 1; y < h - 1; ++y) {
    const uint8_t* r[5];
    for (int k = 0; k < 5; ++k) {
      const int32_t yy = std::clamp(y - 2 + k, 0, h - 1);
      r[k] = p.work + static_cast<size_t>(yy) * stride;
    }
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= stride; i += 16) {
      __m128i lo = zero, hi = zero;
      for (const uint8_t* row : r) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i + 8), hi);
    }
#endif
    for (; i < stride; ++i) col[i] = static_cast<int16_t>(r[0][i] + r[1][i] + r[2][i] + r[3][i] + r[4][i]);

    uint8_t* row = p.work + static_cast<size_t>(y) * stride;
    // The sum of the column just replaced stays in a register.
    int32_t left[3] = {col[0], col[1], col[2]};
    for (int32_t x = 1; x < w - 1; ++x) {
      const size_t xl = static_cast<size_t>(x - 2 < 0 ? 0 : x - 2) * 4;
      const size_t xr = static_cast<size_t>(x + 2 > w - 1 ? w - 1 : x + 2) * 4;
      const size_t xi = static_cast<size_t>(x) * 4;
      for (int c = 0; c < 3; ++c) {
        const int32_t own = col[xi + c];
        const int32_t sum = col[xl + c] + left[c] + own + col[xi + 4 + c] + col[xr + c];
        const int32_t v = sum / 25;
        left[c] = own + v - row[xi + c];
        col[xi + c] = static_cast<int16_t>(left[c]);
        row[xi + c] = static_cast<uint8_t>(v);
      }
    }
  }
}

void EdgeEnhance(int32_t s) {
  const Picture p = detail::Current();
  if (s == 0) return EdgeEnhanceWith<0>(p);
  if (s == 1) return EdgeEnhanceWith<1>(p);
  if (s == 2) return EdgeEnhanceWith<2>(p);
  if (s == -1) throw vb::Error(11, "Division by zero");
  Interior3x3(p, p.work, [s](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    const int64_t v = (static_cast<int64_t>(s) + 9) * mid[i] - Sum8(up, mid, dn, i, w);
    return Clamp255(static_cast<int32_t>(std::clamp<int64_t>(v / (static_cast<int64_t>(s) + 1), -1, 256)));
  });
}

void Emboss(int16_t offsetBlue, int16_t offsetGreen, int16_t offsetRed) {
  EmbossChannels({true, true, true}, {offsetBlue, offsetGreen, offsetRed});
}
void EmbossRed() { EmbossChannels({true, true, false}, {128, 128, 0}); }
void EmbossGreen() { EmbossChannels({true, false, true}, {128, 0, 128}); }
void EmbossBlue() { EmbossChannels({false, true, true}, {0, 128, 128}); }

void Engrave() {
  const Picture p = detail::Current();
  const size_t stride = p.stride();
  for (int32_t y = 0; y < p.h - 1; ++y) {
    uint8_t* row = p.work + static_cast<size_t>(y) * stride;
    const uint8_t* below = row + stride;
    for (int32_t i = 0; i < (p.w - 1) * 4; i += 4) {
      for (int k = 0; k < 3; ++k) {
        const int32_t v = below[i + 4 + k] - row[i + k] + 128;
        const int32_t a = v < 0 ? -v : v;
        row[i + k] = static_cast<uint8_t>(a > 255 ? 255 : a);
      }
    }
  }
}

void EngraveDeeper() {
  const Picture p = detail::Current();
  Interior3x3(p, p.src, [](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    return Clamp255(up[i + 4] + mid[i + 4] + dn[i + 4] - (up[i - 4] + w + dn[i - 4]) + 128);
  });
}

void Woodcut() {
  const Picture p = detail::Current();
  Interior3x3(p, p.src, [](const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int32_t i, int32_t w) {
    const int32_t t = 2 * (up[i - 4] - dn[i + 4]) + up[i] + w - dn[i] - mid[i + 4];
    return Clamp255((t + mid[i]) / 2 + 50);
  });
}

}  // namespace modImageEffect
