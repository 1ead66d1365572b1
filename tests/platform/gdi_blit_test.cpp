// The device layer's blits against a plain per-pixel model of their
// documented rules, over many random rectangles: clipping at both bitmaps,
// mirroring, nearest and HALFTONE sampling, 24- and 32-bit bitmaps, and the
// blend functions. Also the viewport origin on both sides of a blit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/draw/gdi.h"

namespace {

using namespace gdi;

// Owns one DC with a fresh DIB section selected into it. The destructor puts the previous bitmap
// back before deleting this one, because a bitmap that is still selected cannot be deleted.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HBITMAP prev = nullptr;
  Canvas(int w, int h, int bpp, bool bottomUp) {
    dc = CreateCompatibleDC();
    // A negative height asks for a top-down bitmap.
    bmp = CreateDIBSection(w, bottomUp ? h : -h, bpp);
    prev = SelectObject(dc, bmp);
  }
  ~Canvas() {
    SelectObject(dc, prev);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  int bpp() const { return bmp->bitsPerPixel / 8; }
  // RowTop hides whether rows are stored bottom-up, so Px addresses pixels the same way for both
  // layouts.
  uint8_t* Px(int x, int y) const { return bmp->RowTop(y) + x * bpp(); }
  void Randomise(std::mt19937& rng, bool premultiplied) {
    for (int y = 0; y < bmp->height; ++y)
      for (int x = 0; x < bmp->width; ++x) {
        uint8_t* p = Px(x, y);
        // Kinds 0 and 1 give alpha 0 and 255; kinds 2 and 3 draw any byte, so about half of the
        // pixels have a random alpha.
        const uint32_t kind = rng() % 4;  // transparent, opaque, or anything in between
        const uint8_t a = kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<uint8_t>(rng()));
        // When premultiplied, each channel stays at or below the alpha, and alpha 0 forces every
        // channel to 0. A 24-bit canvas is still bounded by the alpha it does not store.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(premultiplied ? rng() % (a + 1u) : rng());
        if (bpp() == 4) p[3] = a;
      }
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(bmp->bits, bmp->bits + bmp->ByteSize()); }
};

// Divides by 255 and rounds to nearest. For example, 200 * 127 = 25400 becomes (25400 + 127) / 255
// = 100.
uint8_t Round255(uint32_t v) { return static_cast<uint8_t>((v + 127) / 255); }

// The documented rules, one destination pixel at a time.
struct Model {
  enum Kind { Copy, Blend } kind = Copy;
  BLENDFUNCTION blend;
  bool smooth = false;

  // Writes into d in place. Blending reads d's current pixels, so d must hold the destination as
  // it was before the blit.
  void Run(Canvas& d, int x, int y, int w, int h, const Canvas& s, int sx, int sy, int sw, int sh) const {
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return;
    const int64_t aw = std::abs(w), ah = std::abs(h), asw = std::abs(sw), ash = std::abs(sh);
    // Mirroring happens only when the two widths (or heights) differ in sign, so two negative
    // sizes cancel out.
    const bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    // A negative source size spans the pixels before the origin. With sx = 5 and sw = -3, x0 = 2
    // and the columns are 2..4.
    const int64_t x0 = sw < 0 ? sx + sw : sx, y0 = sh < 0 ? sy + sh : sy;
    const int64_t left = w < 0 ? x + w : x, top = h < 0 ? y + h : y;
    // HALFTONE averages only when the size actually changes; an equal-size blit samples one pixel
    // per pixel.
    const bool box = smooth && !(aw == asw && ah == ash);
    for (int64_t j = 0; j < ah; ++j) {
      for (int64_t i = 0; i < aw; ++i) {
        const int64_t X = left + i, Y = top + j;
        // Destination clipping is done pixel by pixel; pixels outside d are skipped and left
        // unchanged.
        if (X < 0 || Y < 0 || X >= d.bmp->width || Y >= d.bmp->height) continue;
        const int64_t ii = flipX ? aw - 1 - i : i, jj = flipY ? ah - 1 - j : j;
        // Nearest sampling uses floor(ii * asw / aw). With aw = 4 and asw = 2, pixels 0..3 read
        // columns 0, 0, 1, 1.
        int64_t u0 = ii * asw / aw, u1 = u0 + 1, v0 = jj * ash / ah, v1 = v0 + 1;
        if (box) {
          // The box runs from floor(ii * asw / aw) to ceil((ii + 1) * asw / aw) and covers at
          // least one pixel. With asw = 4 and aw = 2, pixel 0 averages columns 0..1 and pixel 1
          // averages columns 2..3.
          u1 = std::max(u0 + 1, ((ii + 1) * asw + aw - 1) / aw);
          v1 = std::max(v0 + 1, ((jj + 1) * ash + ah - 1) / ah);
        }
        uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
        for (int64_t v = v0; v < v1; ++v)
          for (int64_t u = u0; u < u1; ++u) {
            // Source coordinates past the bitmap are clamped, so the edge pixels repeat.
            const int cx = static_cast<int>(std::clamp<int64_t>(x0 + u, 0, s.bmp->width - 1));
            const int cy = static_cast<int>(std::clamp<int64_t>(y0 + v, 0, s.bmp->height - 1));
            const uint8_t* p = s.Px(cx, cy);
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            // A 24-bit source counts as opaque.
            sum[3] += s.bpp() == 4 ? p[3] : 255;
            ++n;
          }
        uint8_t p[4];
        // Rounded mean of the box; n is at least 1 because u1 > u0 and v1 > v0.
        for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        uint8_t* q = d.Px(static_cast<int>(X), static_cast<int>(Y));
        const bool dAlpha = d.bpp() == 4;
        if (kind == Copy) {
          for (int c = 0; c < 3; ++c) q[c] = p[c];
          // Alpha is copied only between two 32-bit bitmaps; a 24-bit source leaves the
          // destination alpha as it was.
          if (dAlpha && s.bpp() == 4) q[3] = p[3];
        } else if (blend.AlphaFormat & AC_SRC_ALPHA) {
          const uint32_t ca = blend.SourceConstantAlpha;
          uint32_t sc[4];
          // The constant alpha scales all four channels, alpha included. The over step then keeps
          // the destination weighted by 255 minus that scaled alpha, capped at 255.
          for (int c = 0; c < 4; ++c) sc[c] = ca == 255 ? p[c] : Round255(p[c] * ca);
          for (int c = 0; c < (dAlpha ? 4 : 3); ++c)
            q[c] = static_cast<uint8_t>(std::min<uint32_t>(255, sc[c] + Round255(q[c] * (255 - sc[3]))));
        } else {
          const uint32_t ca = blend.SourceConstantAlpha;
          // Without per-pixel alpha this is a plain mix by the constant alpha. With constant alpha
          // 128, white over black gives Round255(255 * 128) = 128.
          for (int c = 0; c < (dAlpha ? 4 : 3); ++c) q[c] = Round255(p[c] * ca + q[c] * (255 - ca));
        }
      }
    }
  }
};

// Canvas a receives the real call and b receives the model, starting from identical bytes; the two
// buffers are then compared whole.
TEST(GdiBlitModel, RandomRectanglesMatchTheRules) {
  std::mt19937 rng(20240611);
  // Inclusive on both ends.
  auto range = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    const int op = round % 3;  // BitBlt, StretchBlt, AlphaBlend
    // Rounds where round % 6 == 2 force a 32-bit source for AlphaBlend; otherwise a source is
    // 24-bit with a one-in-four chance.
    const int sbpp = (op == 2 && round % 2 == 0) ? 32 : (range(0, 3) == 0 ? 24 : 32);
    const int dbpp = range(0, 3) == 0 ? 24 : 32;
    Canvas s(range(1, 19), range(1, 9), sbpp, range(0, 1) == 1);
    Canvas a(range(1, 21), range(1, 9), dbpp, range(0, 1) == 1);
    Canvas b(a.bmp->width, a.bmp->height, dbpp, a.bmp->bottomUp);
    s.Randomise(rng, true);
    a.Randomise(rng, true);
    std::memcpy(b.bmp->bits, a.bmp->bits, a.bmp->ByteSize());
    const bool halftone = range(0, 1) == 1;
    // The mode is set on the destination context, and the model follows it for both StretchBlt and
    // AlphaBlend.
    SetStretchBltMode(a.dc, halftone ? HALFTONE : COLORONCOLOR);
    Model model;
    model.smooth = halftone;
    // The origin may fall outside the destination on every side, which exercises clipping.
    const int x = range(-6, a.bmp->width + 2), y = range(-4, a.bmp->height + 2);
    bool ok = false;
    if (op == 0) {
      const int w = range(0, 24), h = range(0, 10), sx = range(-4, s.bmp->width), sy = range(-3, s.bmp->height);
      ok = BitBlt(a.dc, x, y, w, h, s.dc, sx, sy);
      // BitBlt copies what the source has, 1:1, without sampling.
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          const int X = x + i, Y = y + j, SX = sx + i, SY = sy + j;
          if (X < 0 || Y < 0 || X >= b.bmp->width || Y >= b.bmp->height) continue;
          // Source pixels that lie off the bitmap leave the destination untouched, unlike the
          // model's clamped sampling.
          if (SX < 0 || SY < 0 || SX >= s.bmp->width || SY >= s.bmp->height) continue;
          uint8_t* q = b.Px(X, Y);
          const uint8_t* p = s.Px(SX, SY);
          for (int c = 0; c < 3; ++c) q[c] = p[c];
          if (b.bpp() == 4 && s.bpp() == 4) q[3] = p[3];
        }
    } else if (op == 1) {
      const int w = range(-24, 24), h = range(-10, 10);
      const int sw = range(-s.bmp->width, s.bmp->width), sh = range(-s.bmp->height, s.bmp->height);
      const int sx = range(0, s.bmp->width), sy = range(0, s.bmp->height);
      ok = StretchBlt(a.dc, x, y, w, h, s.dc, sx, sy, sw, sh);
      model.Run(b, x, y, w, h, s, sx, sy, sw, sh);
    } else {
      // The source rectangle stays inside the source bitmap, since AlphaBlend refuses one that
      // does not. A zero size draws nothing.
      const int sw = range(0, s.bmp->width), sh = range(0, s.bmp->height);
      const int sx = range(0, s.bmp->width - sw), sy = range(0, s.bmp->height - sh);
      const int w = range(0, 24), h = range(0, 10);
      model.kind = Model::Blend;
      model.blend.SourceConstantAlpha = static_cast<uint8_t>(range(0, 2) == 0 ? 255 : rng());
      // Per-pixel alpha is used only with a 32-bit source, three times in four.
      model.blend.AlphaFormat = sbpp == 32 && range(0, 3) != 0 ? AC_SRC_ALPHA : 0;
      ok = AlphaBlend(a.dc, x, y, w, h, s.dc, sx, sy, sw, sh, model.blend);
      model.Run(b, x, y, w, h, s, sx, sy, sw, sh);
    }
    ASSERT_TRUE(ok) << "round " << round;
    // The whole buffers are compared, row padding included.
    ASSERT_EQ(a.Bytes(), b.Bytes()) << "round " << round << " op " << op << " halftone " << halftone << " bpp "
                                    << sbpp << "->" << dbpp;
    ++compared;
  }
  EXPECT_EQ(compared, 600);
}

// Large blits run the eight- and four-pixel loops; every width crosses their
// tails. Both with the AVX2 kernels (where the processor has them) and with
// the baseline ones.
TEST(GdiBlitModel, WideRowsAndEveryTail) {
  // Passing true selects the baseline kernels; leaving the scope restores the vector ones.
  struct BaselineKernels {
    explicit BaselineKernels(bool on) { UseVectorKernelsForTesting(!on); }
    ~BaselineKernels() { UseVectorKernelsForTesting(true); }
  };
  std::mt19937 rng(7);
  for (const bool baseline : {false, true}) {
    const BaselineKernels kernels(baseline);
    for (int width = 1; width <= 37; ++width) {
      for (uint8_t ca : {uint8_t{255}, uint8_t{77}}) {
        for (uint8_t format : {uint8_t{0}, AC_SRC_ALPHA}) {
          // The destination is three pixels wider and drawn at x = 1, so untouched pixels stay on
          // both sides of each row.
          Canvas s(width, 3, 32, true), a(width + 3, 3, 32, true), b(width + 3, 3, 32, true);
          s.Randomise(rng, true);
          a.Randomise(rng, true);
          // Whole groups of eight that are opaque, and ones that are empty.
          for (int y = 0; y < 3; ++y) {
            // Columns 8..15 become opaque and 16..23 become fully transparent. A complete group
            // exists only once width reaches 16 or 24.
            for (int x = 8; x < std::min(width, 24); ++x) {
              uint8_t* p = s.Px(x, y);
              if (x < 16) {
                p[3] = 255;
              } else {
                p[0] = p[1] = p[2] = p[3] = 0;
              }
            }
          }
          std::memcpy(b.bmp->bits, a.bmp->bits, a.bmp->ByteSize());
          Model model;
          model.kind = Model::Blend;
          model.blend.SourceConstantAlpha = ca;
          model.blend.AlphaFormat = format;
          // The sizes are equal, so no sampling is involved and only the blend loops are tested.
          ASSERT_TRUE(AlphaBlend(a.dc, 1, 0, width, 3, s.dc, 0, 0, width, 3, model.blend));
          model.Run(b, 1, 0, width, 3, s, 0, 0, width, 3);
          ASSERT_EQ(a.Bytes(), b.Bytes()) << width << " " << int(ca) << " " << int(format)
                                        << (baseline ? " baseline" : "");
        }
      }
    }
  }
}

// Both rectangles of a blit are in their own context's coordinates: the
// viewport origin of the source moves the source rectangle, that of the
// destination the destination rectangle.
TEST(GdiBlitModel, ViewportOriginOnBothSides) {
  Canvas s(4, 4, 32, true), d(6, 6, 32, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = s.Px(x, y);
      // The blue channel encodes the bitmap position as 10x + y.
      p[0] = static_cast<uint8_t>(10 * x + y);
      p[1] = p[2] = 0;
      p[3] = 255;
    }
  SetViewportOrg(s.dc, 1, 2);  // source (0, 0) is bitmap pixel (1, 2)
  SetViewportOrg(d.dc, 2, 1);  // destination (0, 0) is bitmap pixel (2, 1)
  ASSERT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, s.dc, 0, 0));
  // Source (0, 0) is bitmap pixel (1, 2), which holds 12, and it lands at bitmap pixel (2, 1).
  EXPECT_EQ(d.Px(2, 1)[0], 12);
  ASSERT_TRUE(StretchBlt(d.dc, 1, 0, 1, 1, s.dc, 1, 0, 1, 1));
  // Source (1, 0) is bitmap pixel (2, 2), which holds 22; destination (1, 0) is bitmap pixel (3,
  // 1).
  EXPECT_EQ(d.Px(3, 1)[0], 22);
  BLENDFUNCTION bf;
  bf.AlphaFormat = AC_SRC_ALPHA;
  ASSERT_TRUE(AlphaBlend(d.dc, 0, 1, 1, 1, s.dc, 2, 1, 1, 1, bf));
  // Source (2, 1) is bitmap pixel (3, 3), which holds 33; destination (0, 1) is bitmap pixel (2,
  // 2).
  EXPECT_EQ(d.Px(2, 2)[0], 33);
  // The source rectangle is checked where it lies in the bitmap.
  EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 1, 1, s.dc, 3, 0, 1, 1, bf));  // bitmap column 4
  // Bitmap column -1.
  EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 1, 1, s.dc, -2, 0, 1, 1, bf));
  // With the origin offset (1, 2), the point (-1, -2) maps to bitmap pixel (0, 0), which is inside
  // the bitmap.
  EXPECT_TRUE(AlphaBlend(d.dc, 0, 0, 1, 1, s.dc, -1, -2, 1, 1, bf));  // bitmap pixel (0, 0)
}

}  // namespace
