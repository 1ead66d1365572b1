#include "platform/draw/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace gdi;

// A 32-bit bitmap in its own DC, filled with distinct pixels.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HBITMAP prev = nullptr;
  Canvas(int w, int h, int bpp = 32, bool bottomUp = true) {
    dc = CreateCompatibleDC();
    bmp = CreateDIBSection(w, bottomUp ? h : -h, bpp);
    prev = SelectObject(dc, bmp);
  }
  ~Canvas() {
    SelectObject(dc, prev);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  uint8_t* Px(int x, int y) { return bmp->RowTop(y) + x * (bmp->bitsPerPixel / 8); }
  void Set(int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
    uint8_t* p = Px(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
    if (bmp->bitsPerPixel == 32) p[3] = a;
  }
};

TEST(GdiBitmap, CreationRulesAndLayout) {
  EXPECT_EQ(CreateDIBSection(0, 5), nullptr);
  EXPECT_EQ(CreateDIBSection(-1, 5), nullptr);
  EXPECT_EQ(CreateDIBSection(5, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(5, 5, 16), nullptr);
  // A bitmap is bounded by its bytes alone, computed without overflow: a
  // strip of any length whose buffer fits is a bitmap.
  struct Size {
    int32_t w, h;
    int bits;
    bool made;
  };
  const Size sizes[] = {
      {65537, 2, 32, true},
      {2, -65537, 32, true},
      {1, 1 << 20, 24, true},                          // rows padded to 4 bytes
      {int32_t{1} << 24, 1, 32, true},                 // 64 MiB in one row
      {65536, 65536, 32, false},                       // beyond the byte limit
      {int32_t{1} << 28, 2, 32, false},                // two rows of 1 GiB
      {(int32_t{1} << 28) + 1, 1, 32, false},          // one row beyond 1 GiB
      {INT32_MAX, 1, 32, false},                       // a row of 8 GiB
      {INT32_MAX, INT32_MAX, 32, false},               // 2^64 bytes and more
      {INT32_MAX, -INT32_MAX, 24, false},
  };
  for (const Size& s : sizes) {
    HBITMAP made = CreateDIBSection(s.w, s.h, s.bits);
    EXPECT_EQ(made != nullptr, s.made) << s.w << "x" << s.h << " at " << s.bits << " bits";
    if (made == nullptr) continue;
    EXPECT_EQ(made->width, s.w);
    EXPECT_EQ(made->height, s.h < 0 ? -s.h : s.h);
    EXPECT_EQ(int64_t{made->stride}, DibRowBytes(s.bits, s.w));
    EXPECT_TRUE(DeleteObject(made));
  }

  const size_t before = LiveBitmapCount();
  HBITMAP b = CreateDIBSection(3, 2, 24);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->stride, 12);  // 9 bytes padded to 12
  EXPECT_TRUE(b->bottomUp);
  EXPECT_EQ(b->RowTop(0), b->bits + 12);  // top row is the last in memory
  for (size_t i = 0; i < b->ByteSize(); ++i) ASSERT_EQ(b->bits[i], 0);
  EXPECT_EQ(LiveBitmapCount(), before + 1);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));  // stale handle
  EXPECT_EQ(LiveBitmapCount(), before);

  HBITMAP t = CreateDIBSection(2, -2, 32);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->bottomUp);
  EXPECT_EQ(t->RowTop(0), t->bits);
  EXPECT_TRUE(DeleteObject(t));
  EXPECT_EQ(DibRowBytes(1, 33), 8);
  EXPECT_EQ(DibRowBytes(24, 1), 4);
}

TEST(GdiDC, SelectionOwnershipAndDeletion) {
  HDC dc = CreateCompatibleDC();
  HDC other = CreateCompatibleDC();
  HBITMAP b = CreateDIBSection(4, 4);
  HBITMAP stock = SelectObject(dc, b);
  ASSERT_NE(stock, nullptr);
  EXPECT_TRUE(stock->stock);
  EXPECT_EQ(GetCurrentBitmap(dc), b);
  EXPECT_EQ(SelectObject(other, b), nullptr);  // already selected elsewhere
  EXPECT_FALSE(DeleteObject(b));               // still selected
  EXPECT_EQ(SelectObject(dc, stock), b);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(IsDC(dc));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_EQ(SetStretchBltMode(nullptr, HALFTONE), 0);
}

TEST(GdiBlit, BitBltCopiesAndClips) {
  Canvas src(3, 2), dst(4, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.Set(x, y, static_cast<uint8_t>(10 * x + y), 1, 2, 200);
  EXPECT_TRUE(BitBlt(dst.dc, 2, 3, 3, 2, src.dc, 0, 0));
  // Only (2,3) and (3,3) lie inside the destination.
  EXPECT_EQ(dst.Px(2, 3)[0], 0);
  EXPECT_EQ(dst.Px(3, 3)[0], 10);
  EXPECT_EQ(dst.Px(3, 3)[3], 200);
  EXPECT_EQ(dst.Px(1, 3)[3], 0);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, -1, 1, src.dc, 0, 0));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 0, 0, src.dc, 0, 0));  // empty draws nothing
}

TEST(GdiBlit, StretchNearestAndMirror) {
  Canvas src(2, 1), dst(4, 1);
  src.Set(0, 0, 10, 10, 10);
  src.Set(1, 0, 20, 20, 20);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1));
  const uint8_t expect[] = {10, 10, 20, 20};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Px(x, 0)[0], expect[x]) << x;
  // A negative destination width mirrors: the rectangle spans x + w .. x - 1.
  ASSERT_TRUE(StretchBlt(dst.dc, 4, 0, -4, 1, src.dc, 0, 0, 2, 1));
  const uint8_t mirrored[] = {20, 20, 10, 10};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Px(x, 0)[0], mirrored[x]) << x;
}

TEST(GdiBlit, HalftoneAveragesWhenShrinking) {
  Canvas src(4, 1), dst(2, 1);
  const uint8_t v[] = {0, 100, 200, 250};
  for (int x = 0; x < 4; ++x) src.Set(x, 0, v[x], v[x], v[x]);
  SetStretchBltMode(dst.dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1));
  EXPECT_EQ(dst.Px(0, 0)[0], 50);
  EXPECT_EQ(dst.Px(1, 0)[0], 225);
}

TEST(GdiBlit, AlphaBlendPremultipliedOver) {
  Canvas src(2, 1), dst(2, 1);
  src.Set(0, 0, 64, 64, 64, 128);   // half transparent, premultiplied
  src.Set(1, 0, 255, 0, 0, 255);    // opaque blue
  dst.Set(0, 0, 200, 200, 200, 255);
  dst.Set(1, 0, 200, 200, 200, 255);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, bf));
  // 64 + 200 x 127 / 255 = 64 + 99.6 -> 164
  EXPECT_EQ(dst.Px(0, 0)[0], 164);
  EXPECT_EQ(dst.Px(0, 0)[3], 255);
  EXPECT_EQ(dst.Px(1, 0)[0], 255);
  EXPECT_EQ(dst.Px(1, 0)[1], 0);
  // Refusals: source rectangle outside the source, negative sizes.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 1, 0, 2, 1, bf));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, -2, 1, src.dc, 0, 0, 2, 1, bf));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, -1, 0, 2, 1, bf));
}

TEST(GdiBlit, AlphaBlendConstantAlphaOnly) {
  Canvas src(1, 1), dst(1, 1);
  src.Set(0, 0, 255, 255, 255, 255);
  dst.Set(0, 0, 0, 0, 0, 255);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, bf));
  EXPECT_EQ(dst.Px(0, 0)[0], 128);
}

TEST(GdiDIBits, RoundTripBetweenLayouts) {
  Canvas c(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) c.Set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 9);
  BITMAPINFOHEADER info;
  ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, nullptr, info), 2);
  EXPECT_EQ(info.biWidth, 3);
  EXPECT_EQ(info.biHeight, 2);
  // 24-bit bottom-up block: scan line 0 is the bottom row (y = 1).
  info.biBitCount = 24;
  std::vector<uint8_t> block(static_cast<size_t>(DibRowBytes(24, 3)) * 2, 0xEE);
  ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, block.data(), info), 2);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 1);  // green = y of the bottom row
  EXPECT_EQ(block[3], 1);  // next pixel's blue = x
  EXPECT_EQ(block[9], 0xEE);  // padding untouched

  // Writing it back to a device keeps the destination alpha (24-bit source).
  Canvas d(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) d.Set(x, y, 0, 0, 0, 33);
  ASSERT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 3, 2, 0, 0, 0, 2, block.data(), info), 2);
  EXPECT_EQ(d.Px(2, 1)[0], 2);
  EXPECT_EQ(d.Px(2, 1)[1], 1);
  EXPECT_EQ(d.Px(2, 1)[3], 33);
  // Placed partly outside: clipped, no crash.
  ASSERT_EQ(SetDIBitsToDevice(d.dc, -2, 1, 3, 2, 0, 0, 0, 2, block.data(), info), 2);
  EXPECT_EQ(d.Px(0, 1)[0], 2);
}

TEST(GdiDraw, LinesExcludeTheirEndPoint) {
  Canvas c(5, 1);
  ASSERT_TRUE(LineSegment(c.dc, 0, 0, 4, 0, RGB(255, 0, 0)));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(c.dc, x, 0), RGB(255, 0, 0)) << x;
  EXPECT_EQ(GetPixel(c.dc, 4, 0), 0u);
  EXPECT_EQ(GetPixel(c.dc, 5, 0), CLR_INVALID);
  EXPECT_TRUE(FillRect(c.dc, RECT{3, 0, 1, 1}, RGB(1, 2, 3)));  // empty: nothing
  EXPECT_EQ(GetPixel(c.dc, 2, 0), RGB(255, 0, 0));
}

TEST(GdiCairo, ViewOfBottomUpBitmapIsUpright) {
  Canvas c(4, 3);
  cairo_t* cr = CreateCairoContext(c.dc);
  ASSERT_NE(cr, nullptr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 4, 1);  // the top row
  cairo_fill(cr);
  cairo_destroy(cr);
  // The top row lives at the end of a bottom-up buffer.
  const uint8_t* top = c.bmp->bits + 2 * c.bmp->stride;
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[3], 255);
  EXPECT_EQ(c.bmp->bits[2], 0);
}

}  // namespace
