// Colour-formula effects: each pixel's red, green and blue recomputed through
// short chains of formulas, later steps using the values earlier steps just
// produced. The chains work on unreduced 32-bit values; only the final store
// keeps the low 8 bits of each channel, so many of these wrap around.
#include <cmath>
#include <limits>
#include <vector>

#include "effects/effect_internal.h"
#include "platform/base/vb.h"

namespace modImageEffect {

using detail::Low;
using detail::Picture;
using detail::RoundDivU;

namespace {

// Runs f(r, g, b) on every pixel of WorkPixels; f changes the values it is
// given, which are then stored with their low 8 bits.
template <typename F>
void PerPixel(F f) {
  // Current() is read once per call, so every pixel is read from and written back to the same work
  // buffer; bytes come in blue, green, red order and the fourth byte of each pixel is skipped.
  const Picture p = detail::Current();
  const size_t n = p.pixels();
  uint8_t* d = p.work;
  for (size_t i = 0; i < n; ++i, d += 4) {
    // The channels are widened to int32_t so f can produce values far outside 0..255; only the
    // three stores below cut them to their low 8 bits.
    int32_t b = d[0], g = d[1], r = d[2];
    f(r, g, b);
    d[0] = Low(b);
    d[1] = Low(g);
    d[2] = Low(r);
  }
}

// The arguments met in this file stay far from INT32_MIN, so the negation cannot overflow.
inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// nearest(|d * k|), raising an overflow where the result leaves 32 bits.
int32_t ScaledAbs(int64_t d, double k) { return vb::CLng(std::fabs(static_cast<double>(d) * k)); }

}  // namespace

// Each channel becomes the rounded |difference × k|, in order, so green already uses the new red
// and blue uses the new red and green.
void Freeze(float k) {
  const double kd = static_cast<double>(k);
  // Every argument a step can meet lies in [-(rMax + gMax), 255]; when that
  // range is small its results come from one table.
  const double rMaxD = std::fabs(510.0 * kd);
  const double gMaxD = std::fabs((255.0 + rMaxD) * kd);
  // The table route is taken only when both bounds are finite and their sum stays under 2^20,
  // which caps the table near a million entries; otherwise every value goes through ScaledAbs.
  if (std::isfinite(gMaxD) && rMaxD + gMaxD < (1 << 20)) {
    // rMax is the new red from the argument -510, and gMax the new green from -255 - rMax. With k
    // = 1 this gives rMax 510, gMax 765 and lo -1275, so the table has 1531 entries.
    const int32_t rMax = ScaledAbs(-510, kd);
    const int32_t gMax = ScaledAbs(-255 - static_cast<int64_t>(rMax), kd);
    const int32_t lo = -(rMax + gMax);
    std::vector<int32_t> table(static_cast<size_t>(255 - lo + 1));
    for (int32_t d = lo; d <= 255; ++d) table[static_cast<size_t>(d - lo)] = ScaledAbs(d, kd);
    // t is offset by lo, so t[d] reads the entry for argument d.
    const int32_t* t = table.data() - lo;
    PerPixel([t](int32_t& r, int32_t& g, int32_t& b) {
      r = t[r - g - b];
      g = t[g - b - r];
      b = t[b - r - g];
    });
    return;
  }
  // The differences are taken in 64 bits because earlier results here can already be large.
  PerPixel([kd](int32_t& r, int32_t& g, int32_t& b) {
    r = ScaledAbs(int64_t{r} - g - b, kd);
    g = ScaledAbs(int64_t{g} - b - r, kd);
    b = ScaledAbs(int64_t{b} - r - g, kd);
  });
}

// Red is g × b over the divisor; green and blue then use the new values, each over 256.
void Sepia(int16_t divisor) {
  const Picture p = detail::Current();
  // An empty picture returns before the zero check, so divisor 0 raises only when there are
  // pixels.
  if (p.pixels() == 0) return;
  if (divisor == 128) {
    PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
      // With g = b = 255, red is 65025 / 128 ≈ 508.01, which rounds to 508 and is stored as 252.
      r = static_cast<int32_t>(RoundDivU<128>(static_cast<uint32_t>(g * b)));
      g = static_cast<int32_t>(RoundDivU<256>(static_cast<uint32_t>(b * r)));
      b = static_cast<int32_t>(RoundDivU<256>(static_cast<uint32_t>(r * g)));
    });
    return;
  }
  if (divisor == 256) {
    PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
      r = static_cast<int32_t>(RoundDivU<256>(static_cast<uint32_t>(g * b)));
      g = static_cast<int32_t>(RoundDivU<256>(static_cast<uint32_t>(b * r)));
      b = static_cast<int32_t>(RoundDivU<256>(static_cast<uint32_t>(r * g)));
    });
    return;
  }
  // A real division by 0 has no integer value.
  if (divisor == 0) throw vb::Error(6, "Overflow");
  // Magnitude and sign are split so RoundDiv always divides by a positive value; the sign reaches
  // red only.
  const int64_t pd = divisor < 0 ? -divisor : divisor;
  const int64_t sign = divisor < 0 ? -1 : 1;
  PerPixel([pd, sign](int32_t& r, int32_t& g, int32_t& b) {
    r = static_cast<int32_t>(sign * detail::RoundDiv(int64_t{g} * b, pd));
    // llabs takes the magnitude before dividing, so green and blue are not negative even when red
    // is.
    const int64_t g2 = detail::RoundDiv(std::llabs(int64_t{b} * r), 256);
    const int64_t b2 = detail::RoundDiv(std::llabs(int64_t{r} * g2), 256);
    g = static_cast<int32_t>(g2);
    b = static_cast<int32_t>(b2);
  });
}

void Liquify() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Each channel becomes the squared difference over 125, rounded, and the later steps use the
    // new values. With g = 255 and b = 0, red is 520.2, which rounds to 520 and is stored as 8.
    // The later squares stay within 32 bits.
    r = static_cast<int32_t>(RoundDivU<125>(static_cast<uint32_t>((g - b) * (g - b))));
    g = static_cast<int32_t>(RoundDivU<125>(static_cast<uint32_t>((r - b) * (r - b))));
    b = static_cast<int32_t>(RoundDivU<125>(static_cast<uint32_t>((r - g) * (r - g))));
  });
}

void Yellow() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Blue comes first, red follows from the new blue, and green from the sum of both. With r = 0
    // and g = 255, this gives b = 520, r = 562 and g = 9366, stored as 8, 50 and 150.
    b = static_cast<int32_t>(RoundDivU<125>(static_cast<uint32_t>((g - r) * (g - r))));
    r = static_cast<int32_t>(RoundDivU<125>(static_cast<uint32_t>((g - b) * (g - b))));
    g = static_cast<int32_t>(RoundDivU<125>(static_cast<uint32_t>((b + r) * (b + r))));
  });
}

void DarkMoon() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Green and blue read the new red: r = 200 gives r = 136, then g = b = 72.
    r = Abs(r - 64);
    g = Abs(r - 64);
    b = Abs(r - 64);
  });
}

void Decay() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Red reads the old green and blue reads the new one: g = 10 gives r = 54, g = 54, b = 10.
    r = Abs(g - 64);
    g = Abs(g - 64);
    b = Abs(g - 64);
  });
}

void PurpleRain() {
  // nearest(v + w / 2) = nearest((2v + w) / 2); every value is non-negative.
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Green reads the old red and blue, and blue reads the new red r2. With r = 10, g = 100, b =
    // 50, this gives r = 105, g = 100, b = 130.
    const int32_t r2 = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(2 * g + r)));
    const int32_t g2 = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(2 * b + g)));
    b = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(2 * r2 + b)));
    // Red is assigned only after green's step, which needed the old value.
    r = r2;
    g = g2;
  });
}

void Ghost() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Red stays the same; green and blue each become r plus half of themselves. With r = g = 200,
    // green is 300, stored as 44.
    g = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(2 * r + g)));
    b = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(2 * r + b)));
  });
}

void Illusion() {
  // step[a][b] = nearest(|sin(atan(a / b)) * 125 + 20|); 0 / 0 has no value,
  // and a step meeting it is skipped: its channel keeps the value it had.
  static thread_local uint8_t step[256][256];
  // The table is filled once per thread and reused by later calls.
  static thread_local bool ready = false;
  if (!ready) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        // For b = 0 and a > 0 the quotient is +inf; atan gives pi/2, and the entry is 145. For a =
        // 0 and b > 0 the entry is 20, so every entry lies between 20 and 145.
        const double q = static_cast<double>(a) / static_cast<double>(b);
        step[a][b] = std::isnan(q) ? 0 : static_cast<uint8_t>(vb::CLng(std::fabs(std::sin(std::atan(q)) * 125 + 20)));
      }
    }
    ready = true;
  }
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // The bitwise or is zero only for the 0/0 pair. New values of at most 145 stay valid indices
    // for the next step.
    if ((g | b) != 0) r = step[g][b];
    if ((r | b) != 0) g = step[r][b];
    if ((r | g) != 0) b = step[r][g];
  });
}

void Fire() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    (void)g;
    // A third never falls on a half: nearest(sum / 3) = (sum + 1) \ 3.
    const int32_t m = (r + g + b + 1) / 3;
    if (r > b) {
      r = r + m;
      b = Abs(b - m);
    }
  });
}

void Aquarium() {
  PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
    // Doubling only applies when all channels are below 128, so the results stay at most 254. A
    // pixel with any channel of 128 or more has all three halved.
    if (r < 128 && g < 128 && b < 128) {
      r *= 2;
      g *= 2;
      b *= 2;
    } else {
      r = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(r)));
      g = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(g)));
      b = static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(b)));
    }
  });
}

void Corrode(int16_t value) {
  // |c xor p| on 16 bits; the absolute value of -32768 has no 16-bit value.
  int32_t map[256];
  bool overflow = false;
  for (int c = 0; c < 256; ++c) {
    // The xor works on 16-bit patterns; when value's top bit is set, v is negative for every c.
    const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(c) ^ static_cast<uint16_t>(value));
    // -1 marks the pattern 0x8000, which occurs only for a value from -32768 to -32513.
    map[c] = v == std::numeric_limits<int16_t>::min() ? -1 : Abs(v);
    overflow = overflow || map[c] < 0;
  }
  // The whole picture is checked before any write, so the error leaves the buffer unchanged. A
  // picture that never holds the bad channel value goes ahead.
  if (overflow) {
    const Picture p = detail::Current();
    for (size_t i = 0; i < p.pixels(); ++i) {
      const uint8_t* d = p.work + 4 * i;
      if (map[d[0]] < 0 || map[d[1]] < 0 || map[d[2]] < 0) throw vb::Error(6, "Overflow");
    }
  }
  PerPixel([&map](int32_t& r, int32_t& g, int32_t& b) {
    r = map[r];
    g = map[g];
    b = map[b];
  });
}

void ColorFormula(int16_t variant) {
  // The tables are rebuilt on every call, one entry per channel value.
  double atanOf[256];   // atan(v), the factor of the strong colours
  int32_t spots[256];    // nearest(sin(v) * v)
  int32_t wetPaper[256];  // nearest(v + |sin(v) * 64|)
  for (int v = 0; v < 256; ++v) {
    atanOf[v] = std::atan(static_cast<double>(v));
    spots[v] = vb::CLng(std::sin(static_cast<double>(v)) * v);
    wetPaper[v] = vb::CLng(v + std::fabs(std::sin(static_cast<double>(v)) * 64));
  }
  const auto half = [](int32_t v) { return static_cast<int32_t>(RoundDivU<2>(static_cast<uint32_t>(v))); };
  // Callers pass a half() result of two channels as by, so it stays within 0..255. In variant 0, b
  // = 100 with the new g = 1 gives 200 × 0.785, which rounds to 157.
  const auto strong = [&atanOf](int32_t c, int32_t by) {
    return detail::RoundEvenInt(static_cast<double>(c * 2) * atanOf[by]);
  };
  switch (variant) {
    case 0:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        g = half(r + g);
        r = g;
        b = strong(b, g);
      });
      break;
    case 1:
      PerPixel([&](int32_t& r, int32_t& g, int32_t&) {
        g = half(r + g);
        r = g;
      });
      break;
    case 2:
      PerPixel([&](int32_t& r, int32_t&, int32_t& b) {
        r = half(r + b);
        b = r;
      });
      break;
    case 3:
      PerPixel([&](int32_t&, int32_t& g, int32_t& b) {
        g = half(g + b);
        b = g;
      });
      break;
    case 4:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        g = half(b + g);
        b = g;
        r = strong(r, g);
      });
      break;
    case 5:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        b = half(b + r);
        r = b;
        g = strong(g, r);
      });
      break;
    case 6:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        b = spots[b];
        r = spots[r];
        g = spots[g];
      });
      break;
    case 7:
      PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
        // With r = g = b = 120, t is 30, and the steps give b = 151, r = 182, g = 213.
        const int32_t t = static_cast<int32_t>(RoundDivU<12>(static_cast<uint32_t>(r + g + b)));
        b = g + t + 1;
        r = b + t + 1;
        g = r + t + 1;
      });
      break;
    case 8:
      PerPixel([](int32_t& r, int32_t& g, int32_t& b) {
        // Blue takes green and green takes red, while red stays the same.
        b = g;
        g = r;
      });
      break;
    case 9:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        r = half(r);
        b = half(g);
        g = r;
      });
      break;
    case 10:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        b = half(g);
        g = half(r);
      });
      break;
    case 11:
      PerPixel([&](int32_t& r, int32_t& g, int32_t& b) {
        r = wetPaper[r];
        g = wetPaper[g];
        b = wetPaper[b];
      });
      break;
    default:
      // Any other variant skips PerPixel and leaves the buffer unchanged.
      break;
  }
}

}  // namespace modImageEffect
