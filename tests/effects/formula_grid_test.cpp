// The per-pixel effects evaluated plainly, in double precision with rounding
// halves to even, over a grid of colours: the fast paths (tables, integer
// rounding of divisions, byte-wide vector code) must agree everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "effect_fixture.h"

namespace {

using effecttest::At;
using effecttest::Rgb;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 64.5 gives 64.
double N(double v) { return std::nearbyint(v); }  // halves to even in the default mode
// Keeps the low byte of the truncated value, so results wrap: 300 gives 44, 256 gives 0, -1 gives
// 255.
int Lo(double v) { return static_cast<int>(static_cast<int64_t>(v) & 0xFF); }
// Clamps to 0..255 and truncates, for the effects that saturate instead of wrapping.
int Lim(double v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }
Rgb Wrap(double r, double g, double b) { return {Lo(r), Lo(g), Lo(b)}; }

using Formula = std::function<Rgb(double r, double g, double b)>;

// Each channel uses the already rounded new values before it: green subtracts r1, and blue
// subtracts r1 and g1.
Rgb Freeze(double r, double g, double b, double k) {
  const double r1 = N(std::fabs((r - g - b) * k));
  const double g1 = N(std::fabs((g - b - r1) * k));
  const double b1 = N(std::fabs((b - r1 - g1) * k));
  return Wrap(r1, g1, b1);
}

// Red plays no part; r1 comes from green times blue over p (128 or 256), and the other two chain
// off it over 256.
Rgb Sepia(double r, double g, double b, double p) {
  (void)r;
  const double r1 = N(std::fabs(g * b) / p);
  const double g1 = N(std::fabs(b * r1) / 256);
  const double b1 = N(std::fabs(r1 * g1) / 256);
  return Wrap(r1, g1, b1);
}

// One step of the sine-of-arc-tangent chain; 0 / 0 keeps `keep`.
double Ill(double a, double b, double keep) {
  // A zero divisor with a non-zero numerator gives an infinite quotient, whose arc tangent is plus
  // or minus pi/2. The result is then 145 or |-125 + 20| = 105.
  const double q = a / b;
  return std::isnan(q) ? keep : N(std::fabs(std::sin(std::atan(q)) * 125 + 20));
}

// Pairs an effect number with its formula over the input channel values.
struct Row {
  int effect;
  Formula f;
};

// Constants written as 1.1f and 1.5f are widened from float, so the reference multiplies by
// exactly the float value.
const Row kRows[] = {
    {64, [](double r, double g, double b) { return Freeze(r, g, b, static_cast<double>(1.1f)); }},
    {65, [](double r, double g, double b) { return Freeze(r, g, b, static_cast<double>(1.5f)); }},
    {14, [](double r, double g, double b) { return Sepia(r, g, b, 128); }},
    {15, [](double r, double g, double b) { return Sepia(r, g, b, 256); }},
    {7,
     [](double, double g, double b) {
       const double r1 = N((g - b) * (g - b) / 125), g1 = N((r1 - b) * (r1 - b) / 125);
       return Wrap(r1, g1, N((r1 - g1) * (r1 - g1) / 125));
     }},
    {67,
     [](double r, double g, double) {
       const double b1 = N((g - r) * (g - r) / 125), r1 = N((g - b1) * (g - b1) / 125);
       return Wrap(r1, N((b1 + r1) * (b1 + r1) / 125), b1);
     }},
    {66,
     [](double r, double, double) {
       // Integer inputs make the absolute differences whole already, so no rounding step is
       // needed.
       const double r1 = std::fabs(r - 64);
       return Wrap(r1, std::fabs(r1 - 64), std::fabs(r1 - 64));
     }},
    {68,
     [](double, double g, double) {
       const double g1 = std::fabs(g - 64);
       return Wrap(std::fabs(g - 64), g1, std::fabs(g1 - 64));
     }},
    {70,
     [](double r, double g, double b) {
       const double r1 = N(std::fabs(g + r / 2));
       return Wrap(r1, N(std::fabs(b + g / 2)), N(std::fabs(r1 + b / 2)));
     }},
    {71, [](double r, double g, double b) { return Wrap(r, N(std::fabs(r + g / 2)), N(std::fabs(r + b / 2))); }},
    {69,
     [](double r, double g, double b) {
       const double r1 = Ill(g, b, r), g1 = Ill(r1, b, g);
       return Wrap(r1, g1, Ill(r1, g1, b));
     }},
    {72,
     [](double r, double g, double b) {
       const double m = N((r + g + b) / 3);
       return r > b ? Wrap(r + m, g, std::fabs(b - m)) : Wrap(r, g, b);
     }},
    {6,
     [](double r, double g, double b) {
       // When any channel reaches 128 all three halve, e.g. 129 gives 64.5 and rounds to 64.
       return r < 128 && g < 128 && b < 128 ? Wrap(2 * r, 2 * g, 2 * b) : Wrap(N(r / 2), N(g / 2), N(b / 2));
     }},
    {59,
     [](double r, double g, double b) {
       // Flips two low bits of each channel: 255 gives 245 and 0 gives 10.
       return Wrap(static_cast<int>(r) ^ 10, static_cast<int>(g) ^ 10, static_cast<int>(b) ^ 10);
     }},
    {83,
     [](double r, double g, double b) {
       const double g1 = N((r + g) / 2);
       // Twice the arc tangent grows from 0 toward pi, so blue is at most about tripled. With b
       // 100 and g1 255 it is 313, which wraps to 57.
       return Wrap(g1, g1, N(b * 2 * std::atan(g1)));
     }},
    {77, [](double r, double g, double b) { return Wrap(N((r + g) / 2), N((r + g) / 2), b); }},
    {80, [](double r, double g, double b) { return Wrap(N((r + b) / 2), g, N((r + b) / 2)); }},
    {76, [](double r, double g, double b) { return Wrap(r, N((g + b) / 2), N((g + b) / 2)); }},
    {81,
     [](double r, double g, double b) {
       const double g1 = N((b + g) / 2);
       return Wrap(N(r * 2 * std::atan(g1)), g1, g1);
     }},
    {82,
     [](double r, double g, double b) {
       const double b1 = N((b + r) / 2);
       return Wrap(b1, N(g * 2 * std::atan(b1)), b1);
     }},
    {73, [](double r, double g, double b) { return Wrap(N(std::sin(r) * r), N(std::sin(g) * g), N(std::sin(b) * b)); }},
    {74,
     [](double r, double g, double b) {
       // t is the rounded mean over 12. Blue becomes g + t + 1, red adds t + 1 to that, and green
       // adds t + 1 once more, each wrapping past 255.
       const double t = N((r + g + b) / 12), b1 = g + t + 1, r1 = b1 + t + 1;
       return Wrap(r1, r1 + t + 1, b1);
     }},
    {84, [](double r, double g, double) { return Wrap(r, r, g); }},
    {79, [](double r, double g, double) { return Wrap(N(r / 2), N(r / 2), N(g / 2)); }},
    {78, [](double r, double g, double) { return Wrap(r, N(r / 2), N(g / 2)); }},
    {75,
     [](double r, double g, double b) {
       const auto w = [](double v) { return N(v + std::fabs(std::sin(v) * 64)); };
       return Wrap(w(r), w(g), w(b));
     }},
    {19,
     [](double r, double g, double b) {
       const double r1 = N(std::fabs((2 * g - b + r) * r) / 256);
       const double g1 = N(std::fabs((2 * b - g + r1) * r1) / 256);
       const double b1 = N(std::fabs((2 * b - g1 + r1) * g1) / 256);
       // Each chained value is capped at 255 only for the average; the grey is then rounded and
       // wrapped.
       const double v = N((std::min(r1, 255.0) + std::min(g1, 255.0) + std::min(b1, 255.0)) / 3);
       return Rgb{Lo(v), Lo(v), Lo(v)};
     }},
    {41,
     [](double r, double g, double b) {
       // Luminance-style weights; the sum stays within 0..255 for byte inputs, and Lim guards the
       // edge.
       const int v = Lim(N(0.59 * g + 0.30 * r + 0.11 * b));
       return Rgb{v, v, v};
     }},
    {85, [](double r, double g, double b) {
       const double k = static_cast<double>(1.1f);
       return Rgb{Lim(N(r * k)), Lim(N(g * k)), Lim(N(b * k))};
     }},
    {87, [](double r, double g, double b) {
       const double k = static_cast<double>(0.9f);
       return Rgb{Lim(N(r * k)), Lim(N(g * k)), Lim(N(b * k))};
     }},
    {89,
     [](double r, double g, double b) {
       // The grey is a truncated mean, not a rounded one. With 200, 100, 0 it is 100, and the
       // contrast rise gives 250, 100 and -50, clamped to 0.
       const double grey = static_cast<int>(r + g + b) / 3;
       return Rgb{Lim(N((r - grey) * 0.5 + r)), Lim(N((g - grey) * 0.5 + g)), Lim(N((b - grey) * 0.5 + b))};
     }},
    {90,
     [](double r, double g, double b) {
       const double grey = static_cast<int>(r + g + b) / 3;
       return Rgb{Lim(N((r - grey) * -0.5 + r)), Lim(N((g - grey) * -0.5 + g)), Lim(N((b - grey) * -0.5 + b))};
     }},
    {96,
     [](double r, double g, double b) {
       // Raises to 1 / 1.5; effect 97 squares instead, so 128 becomes about 64.25 and rounds to
       // 64.
       const auto f = [](double v) { return Lo(N(std::pow(v / 255, 1 / 1.5) * 255)); };
       return Rgb{f(r), f(g), f(b)};
     }},
    {97,
     [](double r, double g, double b) {
       const auto f = [](double v) { return Lo(N(std::pow(v / 255, 2.0) * 255)); };
       return Rgb{f(r), f(g), f(b)};
     }},
    {16,
     [](double r, double g, double b) {
       // A colour turns black only when all three channels are below 48.
       const int v = r < 48 && g < 48 && b < 48 ? 0 : 255;
       return Rgb{v, v, v};
     }},
};

TEST(PerPixelEffects, AgreeWithTheirFormulasOnAGridOfColours) {
  // 22 levels per channel (0, 12, ..., 252 and a few odd ones): 10648 colours.
  const int levels[] = {0, 1, 3, 12, 24, 47, 48, 63, 64, 65, 100, 127, 128, 129, 150, 191, 192, 200, 230, 253, 254, 255};
  constexpr int kLevels = sizeof levels / sizeof levels[0];
  // Each column fixes red (column block) and green (position in block), each row fixes blue: 484 x
  // 22 pixels.
  const int w = kLevels * kLevels, h = kLevels;
  const auto colour = [&](int x, int y) {
    return Rgb{levels[(x - 1) / kLevels], levels[(x - 1) % kLevels], levels[y - 1]};
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.effect);
    auto box = effecttest::MakeBox(w, h, colour);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(row.effect));
    int mismatches = 0;
    // Checking stops after five mismatches per effect, so one broken formula reports a few cases
    // rather than thousands.
    for (int y = 1; y <= h && mismatches < 5; ++y) {
      for (int x = 1; x <= w && mismatches < 5; ++x) {
        const Rgb in = colour(x, y);
        const Rgb expect = row.f(in.r, in.g, in.b);
        if (!(At(*box, x, y) == expect)) {
          ++mismatches;
          ADD_FAILURE() << "on " << in << ": " << At(*box, x, y) << " instead of " << expect;
        }
      }
    }
  }
}

}  // namespace
