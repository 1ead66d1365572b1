// Helpers shared by the effect families (not part of the module's interface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/modImageEffect.h"

namespace modImageEffect::detail {

// The picture the routines work on: both buffers, width and height.
struct Picture {
  uint8_t* work;
  uint8_t* src;
  int32_t w;
  int32_t h;
  size_t pixels() const { return static_cast<size_t>(w) * static_cast<size_t>(h); }
  size_t stride() const { return static_cast<size_t>(w) * 4; }
};
Picture Current();

// Nearest integer, halves to even, for |x| < 2^51: adding 1.5 * 2^52 (an
// even number) leaves no fraction bits, so the addition itself rounds, to
// even on a tie, with no library call and no branch per pixel.
inline double RoundEven(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return (x + kShift) - kShift;
}
inline int32_t RoundEvenInt(double x) { return static_cast<int32_t>(RoundEven(x)); }

// nearest(a / p) for a real division of integers, halves to even; p > 0.
inline int64_t RoundDiv(int64_t a, int64_t p) {
  const bool neg = a < 0;
  const uint64_t ua = neg ? static_cast<uint64_t>(-a) : static_cast<uint64_t>(a);
  const uint64_t up = static_cast<uint64_t>(p);
  uint64_t q = ua / up;
  const uint64_t r2 = (ua % up) * 2;
  if (r2 > up || (r2 == up && (q & 1u) != 0)) ++q;
  return neg ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}
// The same for non-negative a and a divisor known at compile time.
template <uint32_t P>
inline uint32_t RoundDivU(uint32_t a) {
  uint32_t q = a / P;
  const uint32_t r2 = (a - q * P) * 2;
  q += (r2 > P) | ((r2 == P) & q);
  return q;
}

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t Low(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

inline uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace modImageEffect::detail
