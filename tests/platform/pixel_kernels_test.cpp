// Every kernel set the processor can run (SSE2, SSE4.1, AVX2) gives the bytes
// of the plain loops, on every row length across the register widths and
// their tails. The plain loops themselves are checked against the blend and
// sampling rules by the blit and render tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/draw/pixel_kernels.h"

namespace {

using pixelkernels::Level;
using pixelkernels::Set;

// Pairs a label for the failure trace with the processor level a kernel set needs and a function
// returning that set.
struct NamedSet {
  const char* name;
  Level level;
  const Set& (*set)();
};
// Listed by rising level. Sets above the running processor's level are skipped below.
const NamedSet kSets[] = {{"sse2", Level::kSse2, pixelkernels::Sse2Set},
                          {"sse4.1", Level::kSse41, pixelkernels::Sse41Set},
                          {"avx2", Level::kAvx2, pixelkernels::Avx2Set}};

// Premultiplied pixels with runs of opaque and empty groups, stray colour
// bytes above their alpha, and alpha 0 with colour.
std::vector<uint8_t> Pixels(std::mt19937& rng, int n, bool premultiplied) {
  std::vector<uint8_t> p(static_cast<size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    uint8_t* q = &p[static_cast<size_t>(i) * 4];
    // Runs of 8 pixels cycle through four kinds: opaque (kind 0), alpha 0 (kind 1), then two runs
    // of random alpha. For example, pixels 8 to 15 are kind 1.
    const int kind = (i / 8) % 4;
    const uint8_t a = kind == 0 ? 255 : kind == 1 ? 0 : static_cast<uint8_t>(rng() % 256);
    // Premultiplied colour is drawn from 0..a, so it never exceeds alpha; otherwise any byte is
    // allowed.
    for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(premultiplied ? rng() % (a + 1u) : rng() % 256);
    q[3] = a;
    if (kind == 1 && rng() % 3 == 0) q[0] = 0;  // empty groups, some of them with colour left
    // About one pixel in 17 gets a random colour byte, which can rise above its alpha even in
    // premultiplied data.
    if (rng() % 17 == 0) q[rng() % 3] = static_cast<uint8_t>(rng() % 256);
  }
  return p;
}

TEST(PixelKernels, EverySetGivesThePlainBytes) {
  // A fixed seed keeps the inputs, and so any failure, the same from run to run.
  std::mt19937 rng(29);
  for (const NamedSet& named : kSets) {
    if (named.level > pixelkernels::ProcessorLevel()) continue;
    const Set& k = named.set();
    // Lengths 0 through 41 cover the empty row, rows shorter than a register, and every tail
    // length across the widths.
    for (int n = 0; n <= 41; ++n) {
      SCOPED_TRACE(::testing::Message() << named.name << " n=" << n);
      const std::vector<uint8_t> src = Pixels(rng, n, true), wild = Pixels(rng, n, false);
      const std::vector<uint8_t> dst = Pixels(rng, n, true);
      // Constant alphas from full 255 down to 1 exercise both the identity case and the smallest
      // nonzero scale.
      for (const uint32_t ca : {255u, 200u, 77u, 1u}) {
        for (const std::vector<uint8_t>* s : {&src, &wild}) {
          std::vector<uint8_t> got = dst, want = dst;
          k.overRow(got.data(), s->data(), n, ca);
          pixelkernels::OverRowPlain(want.data(), s->data(), n, 4, ca);
          EXPECT_EQ(got, want) << "over ca=" << ca;
          got = want = dst;
          k.constantRow(got.data(), s->data(), n, ca);
          pixelkernels::ConstantRowPlain(want.data(), s->data(), n, 4, ca);
          EXPECT_EQ(got, want) << "constant ca=" << ca;
          for (const bool alpha : {true, false}) {
            got = want = dst;
            (alpha ? k.blendRow : k.blendRowKeepAlpha)(got.data(), s->data(), n, ca);
            pixelkernels::BlendRowPlain(want.data(), s->data(), n, ca, 4, alpha);
            EXPECT_EQ(got, want) << "blend O=" << ca << " alpha=" << alpha;
          }
        }
      }
      // Accumulators start at 1000 rather than 0, so the kernels must add to existing sums instead
      // of overwriting them.
      std::vector<uint32_t> acc(static_cast<size_t>(n) * 4, 1000), accWant = acc;
      k.addBytes(acc.data(), src.data(), n * 4);
      pixelkernels::AddBytesPlain(accWant.data(), src.data(), n * 4);
      EXPECT_EQ(acc, accWant);

      // Stretch rows: n output pixels sampling a row of 23 pixels.
      constexpr int kRow = 23;
      const std::vector<uint8_t> row0 = Pixels(rng, kRow, false), row1 = Pixels(rng, kRow, false);
      std::vector<int32_t> col0(n), col1(n);
      std::vector<uint32_t> wx(n);
      for (int x = 0; x < n; ++x) {
        col0[x] = static_cast<int32_t>(rng() % kRow);
        // The second column is the next pixel, clamped to pixel 22, the row's last.
        col1[x] = std::min(col0[x] + 1, kRow - 1);
        const uint32_t pick = rng() % 6;
        // About a third of the weights hit the edges 65536, 0 and 1; the rest are random below
        // 65536.
        wx[x] = pick == 0 ? 65536 : pick == 1 ? 0 : pick == 2 ? 1 : static_cast<uint32_t>(rng() % 65536);
      }
      std::vector<uint32_t> sums(static_cast<size_t>(n) * 4), sumsWant = sums;
      k.horizontalSums(sums.data(), row0.data(), col0.data(), col1.data(), wx.data(), n);
      pixelkernels::HorizontalSumsPlain(sumsWant.data(), row0.data(), col0.data(), col1.data(), wx.data(), n);
      EXPECT_EQ(sums, sumsWant) << "horizontal sums";
      std::vector<uint8_t> out(static_cast<size_t>(n) * 4), outWant = out;
      k.horizontalRow(out.data(), row0.data(), col0.data(), col1.data(), wx.data(), n);
      pixelkernels::HorizontalRowPlain(outWant.data(), row0.data(), col0.data(), col1.data(), wx.data(), n);
      EXPECT_EQ(out, outWant) << "horizontal row";
      // Both sides read the same sums array, so this compares the shift alone, independent of the
      // earlier check.
      k.shiftRow(out.data(), sums.data(), n * 4);
      pixelkernels::ShiftRowPlain(outWant.data(), sums.data(), n * 4);
      EXPECT_EQ(out, outWant) << "shift row";

      std::vector<uint32_t> other(sums.size());
      // The second row's sums come from the plain loop, so both vertical mixes get identical
      // inputs.
      pixelkernels::HorizontalSumsPlain(other.data(), row1.data(), col0.data(), col1.data(), wx.data(), n);
      // The vertical weights include both ends (0 and 65536), the smallest step 1, 65535, the
      // midpoint 32768 and one random value.
      for (const uint32_t wy0 : {0u, 1u, 32768u, 65535u, 65536u, static_cast<uint32_t>(rng() % 65536)}) {
        k.verticalMix(out.data(), sums.data(), other.data(), n * 4, wy0);
        pixelkernels::VerticalMixPlain(outWant.data(), sums.data(), other.data(), n * 4, wy0);
        EXPECT_EQ(out, outWant) << "vertical mix wy0=" << wy0;

        // The vertical-first order: sums over the whole source row, then
        // columns picked from them.
        std::vector<uint32_t> vertical(kRow * 4), verticalWant(kRow * 4);
        // Sums over all 23 source pixels, which bilinearRow then samples with the same columns and
        // weights as the horizontal-first path.
        k.verticalSums(vertical.data(), row0.data(), row1.data(), kRow * 4, wy0);
        pixelkernels::VerticalSumsPlain(verticalWant.data(), row0.data(), row1.data(), kRow * 4, wy0);
        EXPECT_EQ(vertical, verticalWant) << "vertical sums wy0=" << wy0;
        k.bilinearRow(out.data(), vertical.data(), col0.data(), col1.data(), 0, wx.data(), n);
        pixelkernels::BilinearRowPlain(outWant.data(), vertical.data(), col0.data(), col1.data(), 0, wx.data(), n);
        EXPECT_EQ(out, outWant) << "bilinear row wy0=" << wy0;
      }
    }
  }
}

}  // namespace
