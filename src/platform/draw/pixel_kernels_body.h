// The vector kernels of pixel_kernels.h, each written once as a template
// over the register type. Included by one file per instruction set
// (pixel_kernels.cpp for SSE2, pixel_kernels_sse41.cpp, pixel_kernels_avx2.cpp),
// which instantiates them with the widest register it has; everything here
// has internal linkage (see pixel_vec.h).
//
// A ...Vec kernel handles the leading pixels of a row in whole registers and
// returns how many it handled; Row<Wide> runs the widest kernel, then the
// 128-bit one, then the plain loop on what is left.
#pragma once

#include "platform/draw/pixel_kernels.h"
#include "platform/draw/pixel_vec.h"

namespace pixelkernels {
namespace {

using namespace pixelvec;

template <class W>
constexpr int kPixels = W::kCount;

// floor(x / 255) on 16-bit lanes (exact for every 16-bit x).
template <class W, class V = typename W::Reg>
DV_VEC V Div255Trunc16(V x) {
  return Shr16<7>(MulHiU16(x, Set16<W>(0x8081)));
}
// round(x / 255) on 16-bit lanes holding x <= 65025.
template <class W, class V = typename W::Reg>
DV_VEC V Div255Round16(V x) {
  const V t = Add16(x, Set16<W>(128));
  return Shr16<8>(Add16(t, Shr16<8>(t)));
}
// Each pixel's alpha in the four 16-bit lanes of its channels: `lo` for the
// pixels UnpackLo8 gives, `hi` for those of UnpackHi8.
template <class W, class V = typename W::Reg>
DV_VEC void AlphaLanes(V v, V& lo, V& hi) {
  V a = Shr32<24>(v);
  a = Or(a, Shl32<16>(a));
  lo = UnpackLo32(a, a);
  hi = UnpackHi32(a, a);
}
template <class W>
DV_VEC typename W::Reg AlphaMask() {
  return Set32<W>(static_cast<int>(0xFF000000u));
}

// ---- blits -------------------------------------------------------------------

template <class W>
int32_t OverRowVec(uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca) {
  using V = typename W::Reg;
  const V zero = Zero<W>(), alphaMask = AlphaMask<W>(), k255 = Set16<W>(255);
  const V caV = Set16<W>(static_cast<int>(ca));
  int32_t i = 0;
  for (; i + kPixels<W> <= n; i += kPixels<W>, p += 4 * kPixels<W>, q += 4 * kPixels<W>) {
    V sv = Load<W>(p);
    if (All(CmpEq8(sv, zero))) continue;  // nothing to add
    if (ca == 255 && All(CmpEq32(And(sv, alphaMask), alphaMask))) {
      Store(q, sv);  // opaque: the destination is replaced
      continue;
    }
    V sLo = UnpackLo8(sv, zero), sHi = UnpackHi8(sv, zero);
    if (ca != 255) {
      sLo = Div255Round16<W>(MulLo16(sLo, caV));
      sHi = Div255Round16<W>(MulLo16(sHi, caV));
      sv = PackUS16(sLo, sHi);
    }
    V aLo, aHi;
    AlphaLanes<W>(sv, aLo, aHi);
    const V dv = Load<W>(q);
    const V dLo = UnpackLo8(dv, zero), dHi = UnpackHi8(dv, zero);
    const V rLo = AddSatU16(sLo, Div255Round16<W>(MulLo16(dLo, Sub16(k255, aLo))));
    const V rHi = AddSatU16(sHi, Div255Round16<W>(MulLo16(dHi, Sub16(k255, aHi))));
    Store(q, PackUS16(rLo, rHi));
  }
  return i;
}

template <class W>
int32_t ConstantRowVec(uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca) {
  using V = typename W::Reg;
  const V zero = Zero<W>();
  const V caV = Set16<W>(static_cast<int>(ca)), invV = Set16<W>(static_cast<int>(255 - ca));
  int32_t i = 0;
  for (; i + kPixels<W> <= n; i += kPixels<W>, p += 4 * kPixels<W>, q += 4 * kPixels<W>) {
    const V sv = Load<W>(p), dv = Load<W>(q);
    const V lo = Div255Round16<W>(Add16(MulLo16(UnpackLo8(sv, zero), caV), MulLo16(UnpackLo8(dv, zero), invV)));
    const V hi = Div255Round16<W>(Add16(MulLo16(UnpackHi8(sv, zero), caV), MulLo16(UnpackHi8(dv, zero), invV)));
    Store(q, PackUS16(lo, hi));
  }
  return i;
}

// 128 bits only: the widening keeps the bytes in order.
int32_t AddBytesVec(uint32_t* acc, const uint8_t* bytes, int32_t n) {
  const __m128i zero = Zero<R128>();
  int32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m128i v = Load<R128>(bytes + c);
    const __m128i lo = UnpackLo8(v, zero), hi = UnpackHi8(v, zero);
    const __m128i parts[4] = {UnpackLo16(lo, zero), UnpackHi16(lo, zero), UnpackLo16(hi, zero),
                              UnpackHi16(hi, zero)};
    for (int k = 0; k < 4; ++k) Store(acc + c + 4 * k, Add32(Load<R128>(acc + c + 4 * k), parts[k]));
  }
  return c;
}

// ---- render blend ------------------------------------------------------------

template <class W, bool ALPHA>
int32_t BlendRowVec(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) {
  using V = typename W::Reg;
  const V zero = Zero<W>(), alphaMask = AlphaMask<W>(), k255 = Set16<W>(255);
  const V oV = Set16<W>(static_cast<int>(O));
  int32_t i = 0;
  for (; i + kPixels<W> <= n; i += kPixels<W>, s += 4 * kPixels<W>, d += 4 * kPixels<W>) {
    const V sv = Load<W>(s);
    const V sa = And(sv, alphaMask);
    const V transparent = CmpEq32(sa, zero);
    if (All(transparent)) continue;
    const bool opaque = O == 255 && All(CmpEq32(sa, alphaMask));
    if (ALPHA && opaque) {
      Store(d, sv);
      continue;
    }
    const V dv = Load<W>(d);
    V r;
    if (opaque) {
      r = sv;
    } else {
      V aLo, aHi;
      AlphaLanes<W>(sv, aLo, aHi);
      const V sLo = UnpackLo8(sv, zero), sHi = UnpackHi8(sv, zero);
      const V dLo = UnpackLo8(dv, zero), dHi = UnpackHi8(dv, zero);
      if (O == 255) {
        const V rLo = AddSatU16(Div255Trunc16<W>(MulLo16(dLo, Sub16(k255, aLo))), sLo);
        const V rHi = AddSatU16(Div255Trunc16<W>(MulLo16(dHi, Sub16(k255, aHi))), sHi);
        r = PackUS16(rLo, rHi);
      } else {
        // d x k + s x O stays within 16 bits while no colour exceeds its
        // alpha; other pixels go the plain way.
        V aBytes = Shr32<24>(sv);
        aBytes = Or(aBytes, Shl32<8>(aBytes));
        aBytes = Or(aBytes, Shl32<16>(aBytes));
        if (!All(CmpEq8(SubSatU8(sv, aBytes), zero))) {
          BlendRowPlain(d, s, kPixels<W>, O, 4, ALPHA);
          continue;
        }
        const V kLo = Sub16(k255, Div255Trunc16<W>(MulLo16(aLo, oV)));
        const V kHi = Sub16(k255, Div255Trunc16<W>(MulLo16(aHi, oV)));
        const V rLo = Div255Trunc16<W>(Add16(MulLo16(dLo, kLo), MulLo16(sLo, oV)));
        const V rHi = Div255Trunc16<W>(Add16(MulLo16(dHi, kHi), MulLo16(sHi, oV)));
        r = PackUS16(rLo, rHi);
      }
      // Transparent source pixels leave the destination.
      r = Select(transparent, dv, r);
    }
    if (!ALPHA) r = Select(alphaMask, dv, r);
    Store(d, r);
  }
  return i;
}

// ---- stretch rows --------------------------------------------------------------
//
// a x w0 + b x w1 (w0 + w1 = 65536) is written b x 65536 + (a - b) x w0, so
// one multiply serves both weights and gives the very same integers.

#if defined(__SSE4_1__)
// (a x w0 + b x (65536 - w0)) >> 32 for sums a, b below 2^24, in 64 bits.
template <class W, class V = typename W::Reg>
DV_VEC V Mix64(V a, V b, V w0) {
  const V d = Sub32(a, b);  // |a - b| < 2^24
  // Lanes 0 and 2 in the 64-bit halves, then 1 and 3.
  const V even = Add64(Shl64<16>(And(b, Set64<W>(0xFFFFFFFF))), MulEven32(d, w0));
  const V odd = Add64(Shl64<16>(Shr64<32>(b)), MulEven32(Shr64<32>(d), w0));
  // Bits 32 and up of each sum: the even ones moved down, the odd ones stay.
  return TakeOdd32(Shr64<32>(even), odd);
}

template <class W, class V = typename W::Reg>
DV_VEC V HorizontalMix(const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx) {
  const V a = WidenPixels<W>(r, col0), b = WidenPixels<W>(r, col1);
  return Add32(Shl32<16>(b), MulLo32(Sub32(a, b), WeightPerPixel<W>(wx)));
}

// Row kernels count output pixels; a register holds kPixels<W> / 4 of them.
template <class W>
int32_t HorizontalSumsVec(uint32_t* sums, const uint8_t* r, const int32_t* col0, const int32_t* col1,
                          const uint32_t* wx, int32_t w) {
  constexpr int kStep = kPixels<W> / 4;
  int32_t x = 0;
  for (; x + kStep <= w; x += kStep) Store(sums + 4 * x, HorizontalMix<W>(r, col0 + x, col1 + x, wx + x));
  return x;
}

template <class W>
int32_t HorizontalRowVec(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1,
                         const uint32_t* wx, int32_t w) {
  constexpr int kStep = kPixels<W> / 4;
  int32_t x = 0;
  for (; x + kStep <= w; x += kStep) StoreLaneBytes(out + 4 * x, Shr32<16>(HorizontalMix<W>(r, col0 + x, col1 + x, wx + x)));
  return x;
}

template <class W>
int32_t BilinearRowVec(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                       const uint32_t* wx, int32_t w) {
  using V = typename W::Reg;
  constexpr int kStep = kPixels<W> / 4;
  int32_t x = 0;
  for (; x + kStep <= w; x += kStep) {
    const V a = LoadSums<W>(sums, col0 + x, srcX), b = LoadSums<W>(sums, col1 + x, srcX);
    StoreLaneBytes(out + 4 * x, Mix64<W>(a, b, WeightPerPixel<W>(wx + x)));
  }
  return x;
}

// The counts of these are bytes (or sums).
template <class W>
int32_t VerticalSumsVec(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0) {
  using V = typename W::Reg;
  const V w = Set32<W>(static_cast<int>(wy0));
  int32_t c = 0;
  for (; c + kPixels<W> <= n; c += kPixels<W>) {
    const V a = WidenBytes<W>(p0 + c), b = WidenBytes<W>(p1 + c);
    Store(sums + c, Add32(Shl32<16>(b), MulLo32(Sub32(a, b), w)));
  }
  return c;
}

// With wy0 below 65536, in 32-bit lanes: d = s0 - s1 = dh x 65536 + dl
// (0 <= dl < 65536) gives s0 x wy0 + s1 x (65536 - wy0) =
// 65536 x (s1 + dh x wy0) + dl x wy0, so the result is
// (s1 + dh x wy0 + (dl x wy0) >> 16) >> 16, every term within 32 bits.
template <class W>
int32_t VerticalMixVec(uint8_t* out, const uint32_t* s0, const uint32_t* s1, int32_t n, uint32_t wy0) {
  using V = typename W::Reg;
  if (wy0 >= 65536) return 0;
  const V w = Set32<W>(static_cast<int>(wy0)), low16 = Set32<W>(0xFFFF);
  int32_t c = 0;
  for (; c + kPixels<W> <= n; c += kPixels<W>) {
    const V b = Load<W>(s1 + c);
    const V d = Sub32(Load<W>(s0 + c), b);
    const V t = Add32(Add32(b, MulLo32(Sar32<16>(d), w)), MulHiU16(And(d, low16), w));
    StoreLaneBytes(out + c, Shr32<16>(t));
  }
  return c;
}

template <class W>
int32_t ShiftRowVec(uint8_t* out, const uint32_t* sums, int32_t n) {
  int32_t c = 0;
  for (; c + kPixels<W> <= n; c += kPixels<W>) StoreLaneBytes(out + c, Shr32<16>(Load<W>(sums + c)));
  return c;
}
#endif

// ---- whole rows ------------------------------------------------------------------

// Runs `vec` with the wide register, then with 128 bits, and returns how
// many it handled; `vec(tag, at)` handles from `at` on, the tag naming the
// register.
template <class Wide, class F>
int32_t Widths(F vec) {
  int32_t done = 0;
  if constexpr (kPixels<Wide> > 4) done = vec(Wide{}, done);
  return done + vec(R128{}, done);
}
#define DV_REG(tag) decltype(tag)

template <class Wide>
void OverRow(uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca) {
  const int32_t done = Widths<Wide>(
      [&](auto tag, int32_t at) { return OverRowVec<DV_REG(tag)>(q + 4 * at, p + 4 * at, n - at, ca); });
  OverRowPlain(q + 4 * done, p + 4 * done, n - done, 4, ca);
}

template <class Wide>
void ConstantRow(uint8_t* q, const uint8_t* p, int32_t n, uint32_t ca) {
  const int32_t done = Widths<Wide>(
      [&](auto tag, int32_t at) { return ConstantRowVec<DV_REG(tag)>(q + 4 * at, p + 4 * at, n - at, ca); });
  ConstantRowPlain(q + 4 * done, p + 4 * done, n - done, 4, ca);
}

void AddBytes(uint32_t* acc, const uint8_t* bytes, int32_t n) {
  const int32_t done = AddBytesVec(acc, bytes, n);
  AddBytesPlain(acc + done, bytes + done, n - done);
}

template <class Wide, bool ALPHA>
void BlendRow(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O) {
  const int32_t done = Widths<Wide>(
      [&](auto tag, int32_t at) { return BlendRowVec<DV_REG(tag), ALPHA>(d + 4 * at, s + 4 * at, n - at, O); });
  BlendRowPlain(d + 4 * done, s + 4 * done, n - done, O, 4, ALPHA);
}

#if defined(__SSE4_1__)
template <class Wide>
void HorizontalSums(uint32_t* sums, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                    int32_t w) {
  const int32_t done = Widths<Wide>([&](auto tag, int32_t at) {
    return HorizontalSumsVec<DV_REG(tag)>(sums + 4 * at, r, col0 + at, col1 + at, wx + at, w - at);
  });
  HorizontalSumsPlain(sums + 4 * done, r, col0 + done, col1 + done, wx + done, w - done);
}

template <class Wide>
void HorizontalRow(uint8_t* out, const uint8_t* r, const int32_t* col0, const int32_t* col1, const uint32_t* wx,
                   int32_t w) {
  const int32_t done = Widths<Wide>([&](auto tag, int32_t at) {
    return HorizontalRowVec<DV_REG(tag)>(out + 4 * at, r, col0 + at, col1 + at, wx + at, w - at);
  });
  HorizontalRowPlain(out + 4 * done, r, col0 + done, col1 + done, wx + done, w - done);
}

template <class Wide>
void BilinearRow(uint8_t* out, const uint32_t* sums, const int32_t* col0, const int32_t* col1, int32_t srcX,
                 const uint32_t* wx, int32_t w) {
  const int32_t done = Widths<Wide>([&](auto tag, int32_t at) {
    return BilinearRowVec<DV_REG(tag)>(out + 4 * at, sums, col0 + at, col1 + at, srcX, wx + at, w - at);
  });
  BilinearRowPlain(out + 4 * done, sums, col0 + done, col1 + done, srcX, wx + done, w - done);
}

template <class Wide>
void VerticalSums(uint32_t* sums, const uint8_t* p0, const uint8_t* p1, int32_t n, uint32_t wy0) {
  const int32_t done = Widths<Wide>([&](auto tag, int32_t at) {
    return VerticalSumsVec<DV_REG(tag)>(sums + at, p0 + at, p1 + at, n - at, wy0);
  });
  VerticalSumsPlain(sums + done, p0 + done, p1 + done, n - done, wy0);
}

template <class Wide>
void VerticalMix(uint8_t* out, const uint32_t* s0, const uint32_t* s1, int32_t n, uint32_t wy0) {
  const int32_t done = Widths<Wide>([&](auto tag, int32_t at) {
    return VerticalMixVec<DV_REG(tag)>(out + at, s0 + at, s1 + at, n - at, wy0);
  });
  VerticalMixPlain(out + done, s0 + done, s1 + done, n - done, wy0);
}

template <class Wide>
void ShiftRow(uint8_t* out, const uint32_t* sums, int32_t n) {
  const int32_t done = Widths<Wide>(
      [&](auto tag, int32_t at) { return ShiftRowVec<DV_REG(tag)>(out + at, sums + at, n - at); });
  ShiftRowPlain(out + done, sums + done, n - done);
}


// The set whose widest register is Wide.
template <class Wide>
constexpr Set kSetOf = {OverRow<Wide>,        ConstantRow<Wide>,    AddBytes,          BlendRow<Wide, true>,
                        BlendRow<Wide, false>, HorizontalSums<Wide>, HorizontalRow<Wide>, BilinearRow<Wide>,
                        VerticalSums<Wide>,   VerticalMix<Wide>,    ShiftRow<Wide>};
#else
// Below SSE4.1 the stretch rows take the plain loops.
template <class Wide>
constexpr Set kSetOf = {OverRow<Wide>,         ConstantRow<Wide>,   AddBytes,          BlendRow<Wide, true>,
                        BlendRow<Wide, false>, HorizontalSumsPlain, HorizontalRowPlain, BilinearRowPlain,
                        VerticalSumsPlain,     VerticalMixPlain,    ShiftRowPlain};
#endif

#undef DV_REG

}  // namespace
}  // namespace pixelkernels
