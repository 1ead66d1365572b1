/*
 * Implements memory device contexts and DIB-section bitmaps in software. Bitmaps and DCs are
 * registered in two process-wide sets, and handles are checked against them, so deleted or unknown
 * pointers are rejected. Each DC owns a 1x1 stock bitmap that starts out selected; only a selected
 * non-stock bitmap can be drawn on, and a bitmap cannot be selected into a second DC or deleted
 * while it is selected. Blits go through Transfer, which applies the destination's viewport
 * origin, clips to the destination and samples the source through Sampler (nearest, or a box
 * filter under HALFTONE) before copying or blending. Rows hold BGR(A) bytes with DIB padding, and
 * Cairo views wrap a 32-bit bitmap's memory in place.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace gdi {

// Per-DC state. It starts with black text on a white OPAQUE background, the BLACKONWHITE stretch
// mode and a zero viewport origin. stock is owned by the DC and freed with it.
struct DeviceContext {
  HBITMAP selected = nullptr;
  HBITMAP stock = nullptr;
  int stretchMode = BLACKONWHITE;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  Font font;
  POINT viewportOrg;
};

namespace {

// Function-local statics, created on first use. The set holds every live bitmap, stock ones
// included.
std::unordered_set<Bitmap*>& Bitmaps() {
  static std::unordered_set<Bitmap*> set;
  return set;
}
std::unordered_set<DeviceContext*>& DCs() {
  static std::unordered_set<DeviceContext*> set;
  return set;
}

// Scans every live DC linearly.
bool SelectedSomewhere(HBITMAP bitmap) {
  for (DeviceContext* dc : DCs()) {
    if (dc->selected == bitmap) return true;
  }
  return false;
}

// The bitmap a device context draws on, or nullptr for the stock bitmap.
Bitmap* Target(HDC dc) {
  // The stock bitmap is excluded, so drawing on a fresh DC fails until a real bitmap is selected.
  if (!IsDC(dc) || dc->selected == nullptr || dc->selected->stock) return nullptr;
  return dc->selected;
}

struct Span {
  int32_t dx, dy, w, h;  // destination rectangle, device coordinates
};

// Pixel access helpers for 24/32-bit rows.
inline const uint8_t* PixelPtr(const Bitmap& b, int32_t x, int32_t yTop) {
  // The byte offset is x times 3 or 4 bytes per pixel, within the row RowTop returns for yTop.
  return b.RowTop(yTop) + static_cast<ptrdiff_t>(x) * (b.bitsPerPixel / 8);
}
inline uint8_t* PixelPtr(Bitmap& b, int32_t x, int32_t yTop) {
  return b.RowTop(yTop) + static_cast<ptrdiff_t>(x) * (b.bitsPerPixel / 8);
}

// Divides by 255 to the nearest integer: 128 * 128 = 16384 gives (16384 + 127) / 255 = 64.
inline uint8_t Div255Round(uint32_t v) { return static_cast<uint8_t>((v + 127) / 255); }

// Samples the source rectangle (sx, sy, sw, sh; sizes may be negative for a
// mirror) at the destination's scale. For each destination pixel of the full
// destination rectangle (0..|w|-1, 0..|h|-1) the sampler yields BGRA bytes.
class Sampler {
 public:
  // Keeps a reference to the source bitmap, so it must not outlive it.
  Sampler(const Bitmap& src, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t w, int32_t h, bool smooth)
      : src_(src), sx_(sx), sy_(sy), sw_(sw), sh_(sh), w_(w), h_(h), smooth_(smooth) {}

  // Pixel (i, j) of the destination rectangle, counted from its top-left
  // corner; the picture is mirrored along an axis whose two sizes differ in sign.
  void Sample(int32_t i, int32_t j, uint8_t out[4]) const {
    const int32_t aw = std::abs(w_), ah = std::abs(h_);
    const int32_t asw = std::abs(sw_), ash = std::abs(sh_);
    // Mirroring: a negative size on one side flips the walk over the source.
    const bool flipX = (w_ < 0) != (sw_ < 0);
    const bool flipY = (h_ < 0) != (sh_ < 0);
    // With a negative source width, sx is the right edge: sx 10 and sw -4 cover columns 6 to 9.
    const int32_t x0 = sw_ < 0 ? sx_ + sw_ : sx_;  // leftmost source column
    const int32_t y0 = sh_ < 0 ? sy_ + sh_ : sy_;
    const int32_t ii = flipX ? aw - 1 - i : i;
    const int32_t jj = flipY ? ah - 1 - j : j;
    if (!smooth_ || (aw == asw && ah == ash)) {
      // Nearest sampling computes floor(ii * asw / aw) in 64 bits: with aw 4 and asw 2, ii 0..3
      // reads columns 0, 0, 1, 1.
      const int32_t u = static_cast<int32_t>((static_cast<int64_t>(ii) * asw) / aw);
      const int32_t v = static_cast<int32_t>((static_cast<int64_t>(jj) * ash) / ah);
      Fetch(x0 + u, y0 + v, out);
      return;
    }
    // Smooth: average the source pixels the destination pixel covers; when
    // enlarging, that is the nearest one (box filter).
    int64_t u0 = static_cast<int64_t>(ii) * asw / aw;
    // The covered range [u0, u1) rounds its end up. Shrinking 4 columns to 2, ii 0 averages
    // columns 0 and 1; enlarging 3 to 4, ii 1 covers columns 0 and 1.
    int64_t u1 = (static_cast<int64_t>(ii + 1) * asw + aw - 1) / aw;
    int64_t v0 = static_cast<int64_t>(jj) * ash / ah;
    int64_t v1 = (static_cast<int64_t>(jj + 1) * ash + ah - 1) / ah;
    if (u1 <= u0) u1 = u0 + 1;
    if (v1 <= v0) v1 = v0 + 1;
    uint32_t sum[4] = {0, 0, 0, 0};
    uint32_t n = 0;
    for (int64_t v = v0; v < v1; ++v) {
      for (int64_t u = u0; u < u1; ++u) {
        uint8_t p[4];
        Fetch(static_cast<int32_t>(x0 + u), static_cast<int32_t>(y0 + v), p);
        for (int k = 0; k < 4; ++k) sum[k] += p[k];
        ++n;
      }
    }
    // Rounded average of the covered pixels; n is at least 1 because each range holds at least one
    // pixel.
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((sum[k] + n / 2) / n);
  }

 private:
  // Clamping repeats the edge pixels for sample positions outside the source. A 24-bit source
  // reports alpha 255.
  void Fetch(int32_t x, int32_t y, uint8_t out[4]) const {
    x = std::clamp(x, 0, src_.width - 1);
    y = std::clamp(y, 0, src_.height - 1);
    const uint8_t* p = PixelPtr(src_, x, y);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = src_.bitsPerPixel == 32 ? p[3] : 255;
  }

  const Bitmap& src_;
  int32_t sx_, sy_, sw_, sh_, w_, h_;
  bool smooth_;
};

enum class Op { Copy, Blend };

// Walks the visible part of a destination rectangle and writes sampled pixels.
bool Transfer(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
              int32_t sh, Op op, BLENDFUNCTION blend) {
  // Fails unless both DCs have a drawable bitmap. A zero size on either side succeeds without
  // drawing.
  Bitmap* d = Target(dst);
  Bitmap* s = Target(src);
  if (d == nullptr || s == nullptr) return false;
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  // Only the destination gets the viewport origin; source coordinates are used as given.
  x += dst->viewportOrg.x;
  y += dst->viewportOrg.y;
  const int32_t aw = std::abs(w), ah = std::abs(h);
  // A negative destination size places the rectangle to the left/top of x/y.
  const int32_t left = w < 0 ? x + w : x;
  const int32_t top = h < 0 ? y + h : y;
  // Smoothing follows the destination DC's stretch mode.
  const bool smooth = dst->stretchMode == HALFTONE;
  Sampler sampler(*s, sx, sy, sw, sh, w < 0 ? -aw : aw, h < 0 ? -ah : ah, smooth);
  const int32_t i0 = std::max(0, -left), j0 = std::max(0, -top);
  // These ranges clip to the destination bitmap: with left -3, aw 10 and a bitmap 5 wide, i runs
  // from 3 to 7.
  const int32_t i1 = std::min(aw, d->width - left), j1 = std::min(ah, d->height - top);
  const int dbpp = d->bitsPerPixel / 8;
  const uint32_t sca = blend.SourceConstantAlpha;
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  for (int32_t j = j0; j < j1; ++j) {
    uint8_t* row = PixelPtr(*d, 0, top + j);
    for (int32_t i = i0; i < i1; ++i) {
      uint8_t p[4];
      sampler.Sample(i, j, p);
      uint8_t* q = row + static_cast<ptrdiff_t>(left + i) * dbpp;
      if (op == Op::Copy) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        // Alpha is copied only from a 32-bit source into a 32-bit destination; otherwise the
        // destination keeps its alpha.
        if (dbpp == 4 && s->bitsPerPixel == 32) q[3] = p[3];
        continue;
      }
      if (perPixel) {
        // Premultiplied source over destination, the source scaled by the
        // constant alpha first.
        uint32_t sc[4];
        // Premultiplied over: every source channel, alpha included, is scaled by the constant
        // alpha. Then each channel becomes source + destination * (255 - source alpha) / 255,
        // capped at 255.
        for (int k = 0; k < 4; ++k) sc[k] = sca == 255 ? p[k] : Div255Round(p[k] * sca);
        const uint32_t inv = 255 - sc[3];
        for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(std::min<uint32_t>(255, sc[k] + Div255Round(q[k] * inv)));
        if (dbpp == 4) q[3] = static_cast<uint8_t>(std::min<uint32_t>(255, sc[3] + Div255Round(q[3] * inv)));
      } else {
        const uint32_t inv = 255 - sca;
        // Constant alpha only: a linear mix where 255 gives the source and 0 leaves the
        // destination as it was. On 32-bit destinations the alpha byte is mixed the same way.
        for (int k = 0; k < 3; ++k) q[k] = Div255Round(p[k] * sca + q[k] * inv);
        if (dbpp == 4) q[3] = Div255Round(p[3] * sca + q[3] * inv);
      }
    }
  }
  return true;
}

}  // namespace

// Rows are padded to a multiple of 4 bytes: 24 bpp, 5 pixels wide is 120 bits, rounded up to 128,
// so 16 bytes.
int64_t DibRowBytes(int bitsPerPixel, int64_t width) { return ((bitsPerPixel * width + 31) & ~int64_t{31}) / 8; }

HBITMAP CreateDIBSection(int32_t width, int32_t height, int bitsPerPixel) {
  // A negative height means top-down rows. INT32_MIN is refused because negating it overflows.
  if (width <= 0 || height == 0 || height == INT32_MIN) return nullptr;
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  const int32_t h = height < 0 ? -height : height;
  if (width > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
  const int64_t stride = DibRowBytes(bitsPerPixel, width);
  const int64_t bytes = stride * h;
  if (bytes > kMaxBitmapBytes) return nullptr;
  auto* b = new (std::nothrow) Bitmap();
  if (b == nullptr) return nullptr;
  // Pixel memory starts zero-filled, which is black with alpha 0 on 32-bit bitmaps.
  b->bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (b->bits == nullptr) {
    delete b;
    return nullptr;
  }
  b->width = width;
  b->height = h;
  b->bitsPerPixel = bitsPerPixel;
  b->bottomUp = height > 0;
  b->stride = static_cast<int32_t>(stride);
  // Registering the bitmap is what makes IsBitmap and the other calls accept it.
  Bitmaps().insert(b);
  return b;
}

bool IsBitmap(HBITMAP bitmap) { return bitmap != nullptr && Bitmaps().count(bitmap) != 0; }

bool DeleteObject(HBITMAP bitmap) {
  // Stock bitmaps and bitmaps selected into any DC are refused, so the previous bitmap must be
  // selected back first.
  if (!IsBitmap(bitmap) || bitmap->stock || SelectedSomewhere(bitmap)) return false;
  Bitmaps().erase(bitmap);
  std::free(bitmap->bits);
  delete bitmap;
  return true;
}

// Counts only non-stock bitmaps, leaving out the one each DC owns.
size_t LiveBitmapCount() {
  size_t n = 0;
  for (Bitmap* b : Bitmaps()) n += b->stock ? 0 : 1;
  return n;
}

// The argument is ignored. Each DC gets its own stock Bitmap object, but all of them point at one
// shared static 4-byte pixel.
HDC CreateCompatibleDC(HDC) {
  auto* dc = new (std::nothrow) DeviceContext();
  if (dc == nullptr) return nullptr;
  auto* stock = new (std::nothrow) Bitmap();
  if (stock == nullptr) {
    delete dc;
    return nullptr;
  }
  static uint32_t stockPixel = 0;
  stock->width = 1;
  stock->height = 1;
  stock->stride = 4;
  // The bits are static memory, which is why DeleteDC deletes the stock Bitmap without freeing its
  // bits.
  stock->bits = reinterpret_cast<uint8_t*>(&stockPixel);
  stock->stock = true;
  Bitmaps().insert(stock);
  dc->stock = stock;
  dc->selected = stock;
  DCs().insert(dc);
  return dc;
}

bool IsDC(HDC dc) { return dc != nullptr && DCs().count(dc) != 0; }

// The selected bitmap is not checked here. A non-stock bitmap selected into this DC stays
// registered and becomes deletable once the DC is gone.
bool DeleteDC(HDC dc) {
  if (!IsDC(dc)) return false;
  DCs().erase(dc);
  Bitmaps().erase(dc->stock);
  delete dc->stock;
  delete dc;
  return true;
}

size_t LiveDCCount() { return DCs().size(); }

// Returns the previously selected bitmap, or nullptr on failure. Reselecting the current bitmap
// returns it unchanged. Another DC's stock bitmap, or a bitmap selected elsewhere, is refused.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  if (!IsDC(dc) || !IsBitmap(bitmap)) return nullptr;
  if (bitmap->stock && bitmap != dc->stock) return nullptr;
  if (dc->selected == bitmap) return bitmap;
  if (SelectedSomewhere(bitmap)) return nullptr;
  HBITMAP prev = dc->selected;
  dc->selected = bitmap;
  return prev;
}

HBITMAP GetCurrentBitmap(HDC dc) { return IsDC(dc) ? dc->selected : nullptr; }

int SetStretchBltMode(HDC dc, int mode) {
  // Returns the previous mode, or 0 for an unknown DC or a mode outside BLACKONWHITE..HALFTONE.
  if (!IsDC(dc) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int prev = dc->stretchMode;
  dc->stretchMode = mode;
  return prev;
}

int GetStretchBltMode(HDC dc) { return IsDC(dc) ? dc->stretchMode : 0; }

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop) {
  // Only SRCCOPY with non-negative sizes is handled; mirroring needs StretchBlt.
  if (rop != SRCCOPY || w < 0 || h < 0) return false;
  Bitmap* s = Target(src);
  if (s == nullptr || Target(dst) == nullptr) return false;
  // Source pixels outside the source bitmap are not copied: cut the
  // rectangle to the source first, keeping every copied pixel in place.
  if (sx < 0) {
    // Trimming a negative sx shifts the destination along with it: sx -2, x 5 and w 10 become sx
    // 0, x 7 and w 8.
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  w = std::min(w, s->width - sx);
  h = std::min(h, s->height - sy);
  if (w <= 0 || h <= 0) return true;
  // Equal source and destination sizes make Transfer copy pixel for pixel with no scaling.
  return Transfer(dst, x, y, w, h, src, sx, sy, w, h, Op::Copy, {});
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop) {
  // Negative sizes pass through for mirroring, and out-of-range source pixels are clamped by the
  // sampler.
  if (rop != SRCCOPY) return false;
  return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, Op::Copy, {});
}

bool AlphaBlend(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, BLENDFUNCTION blend) {
  Bitmap* s = Target(src);
  if (s == nullptr || Target(dst) == nullptr) return false;
  if (blend.BlendOp != AC_SRC_OVER) return false;
  if (w < 0 || h < 0 || sw < 0 || sh < 0) return false;
  // The source rectangle must lie wholly inside the source bitmap; 64-bit sums keep sx + sw from
  // overflowing.
  if (sx < 0 || sy < 0 || static_cast<int64_t>(sx) + sw > s->width || static_cast<int64_t>(sy) + sh > s->height) {
    return false;
  }
  if ((blend.AlphaFormat & AC_SRC_ALPHA) && s->bitsPerPixel != 32) return false;
  return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, Op::Blend, blend);
}

namespace {

// Copies rows between a bitmap and a pixel block laid out as `info` says.
// `toBlock` true reads the bitmap into the block.
int CopyBlockRows(Bitmap& b, uint32_t startScan, uint32_t lines, uint8_t* block, const BITMAPINFOHEADER& info,
                  bool toBlock) {
  // Only uncompressed 24- and 32-bit blocks are handled, and only the narrower of the two widths
  // is copied.
  if (info.biBitCount != 24 && info.biBitCount != 32) return 0;
  if (info.biWidth <= 0 || info.biHeight == 0 || info.biCompression != 0) return 0;
  const int32_t bw = info.biWidth;
  const int64_t bh = info.biHeight < 0 ? -static_cast<int64_t>(info.biHeight) : info.biHeight;
  const bool blockBottomUp = info.biHeight > 0;
  const int64_t rowBytes = DibRowBytes(info.biBitCount, bw);
  const int bbpp = info.biBitCount / 8;
  const int sbpp = b.bitsPerPixel / 8;
  const int32_t w = std::min(bw, b.width);
  int copied = 0;
  // The block holds the rows starting at startScan. For a bottom-up block, scan 0 is the bitmap's
  // bottom row; for a top-down block, scan 0 is its top row. Copying stops at the end of the block
  // or of the bitmap.
  for (int64_t scan = startScan; scan < static_cast<int64_t>(startScan) + lines; ++scan) {
    if (scan >= bh || scan >= b.height) break;
    // Scan line numbers count from the bottom row for bottom-up blocks.
    const int64_t blockRow = blockBottomUp ? scan : scan;
    const int32_t yTop = blockBottomUp ? static_cast<int32_t>(b.height - 1 - scan) : static_cast<int32_t>(scan);
    uint8_t* brow = block + (blockRow - startScan) * rowBytes;
    uint8_t* prow = b.RowTop(yTop);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* bp = brow + static_cast<ptrdiff_t>(x) * bbpp;
      uint8_t* pp = prow + static_cast<ptrdiff_t>(x) * sbpp;
      if (toBlock) {
        bp[0] = pp[0];
        bp[1] = pp[1];
        bp[2] = pp[2];
        // A 24-bit bitmap read into a 32-bit block gets alpha 0.
        if (bbpp == 4) bp[3] = sbpp == 4 ? pp[3] : 0;
      } else {
        pp[0] = bp[0];
        pp[1] = bp[1];
        pp[2] = bp[2];
        if (sbpp == 4 && bbpp == 4) pp[3] = bp[3];
      }
    }
    ++copied;
  }
  return copied;
}

}  // namespace

// Only whole-block transfers are accepted: xSrc, ySrc and startScan must be 0 and lines must equal
// the block height. The result counts every row processed, including rows that fall off the
// bitmap.
int SetDIBitsToDevice(HDC dc, int32_t xDest, int32_t yDest, uint32_t w, uint32_t h, int32_t xSrc, int32_t ySrc,
                      uint32_t startScan, uint32_t lines, const void* bits, const BITMAPINFOHEADER& info) {
  Bitmap* d = Target(dc);
  if (d == nullptr || bits == nullptr) return 0;
  if (info.biBitCount != 24 && info.biBitCount != 32) return 0;
  if (info.biWidth <= 0 || info.biHeight == 0 || info.biCompression != 0) return 0;
  const int64_t bh = info.biHeight < 0 ? -static_cast<int64_t>(info.biHeight) : info.biHeight;
  if (xSrc != 0 || ySrc != 0 || startScan != 0 || lines != bh) return 0;
  const auto* block = static_cast<const uint8_t*>(bits);
  const int64_t rowBytes = DibRowBytes(info.biBitCount, info.biWidth);
  const int bbpp = info.biBitCount / 8;
  const int dbpp = d->bitsPerPixel / 8;
  xDest += dc->viewportOrg.x;
  yDest += dc->viewportOrg.y;
  const int64_t cw = std::min<int64_t>(w, info.biWidth);
  const int64_t ch = std::min<int64_t>(h, bh);
  for (int64_t j = 0; j < ch; ++j) {
    const int64_t yd = yDest + j;
    if (yd < 0 || yd >= d->height) continue;
    // Rows of a bottom-up block are read in reverse, so the block's top row lands at yDest.
    const int64_t blockRow = info.biHeight > 0 ? bh - 1 - j : j;
    const uint8_t* brow = block + blockRow * rowBytes;
    uint8_t* drow = d->RowTop(static_cast<int32_t>(yd));
    for (int64_t i = 0; i < cw; ++i) {
      const int64_t xd = xDest + i;
      if (xd < 0 || xd >= d->width) continue;
      const uint8_t* bp = brow + i * bbpp;
      uint8_t* dp = drow + xd * dbpp;
      dp[0] = bp[0];
      dp[1] = bp[1];
      dp[2] = bp[2];
      if (dbpp == 4 && bbpp == 4) dp[3] = bp[3];
    }
  }
  return static_cast<int>(ch);
}

// With no bits buffer, the header is filled in to describe the bitmap as a 32-bit bottom-up block
// (positive height), and its height is returned. dc is not used.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t lines, void* bits, BITMAPINFOHEADER& info) {
  if (!IsBitmap(bitmap) || bitmap->stock) return 0;
  (void)dc;
  if (bits == nullptr) {
    info.biSize = 40;
    info.biWidth = bitmap->width;
    info.biHeight = bitmap->height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = 0;
    info.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(bitmap->width) * bitmap->height * 4);
    return bitmap->height;
  }
  return CopyBlockRows(*bitmap, startScan, lines, static_cast<uint8_t*>(bits), info, true);
}

int SetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t lines, const void* bits,
              const BITMAPINFOHEADER& info) {
  // Writes the block's rows into the bitmap through the same row mapping GetDIBits uses.
  if (!IsBitmap(bitmap) || bitmap->stock || bits == nullptr) return 0;
  (void)dc;
  return CopyBlockRows(*bitmap, startScan, lines, static_cast<uint8_t*>(const_cast<void*>(bits)), info, false);
}

// Right and bottom are exclusive. The rectangle is shifted by the viewport origin and clipped to
// the bitmap, and an empty result still counts as success.
bool FillRect(HDC dc, const RECT& rect, COLORREF color) {
  Bitmap* d = Target(dc);
  if (d == nullptr) return false;
  RECT r = rect;
  r.left += dc->viewportOrg.x;
  r.right += dc->viewportOrg.x;
  r.top += dc->viewportOrg.y;
  r.bottom += dc->viewportOrg.y;
  const int32_t x0 = std::max(0, r.left), x1 = std::min(d->width, r.right);
  const int32_t y0 = std::max(0, r.top), y1 = std::min(d->height, r.bottom);
  if (x0 >= x1 || y0 >= y1) return true;
  const int bpp = d->bitsPerPixel / 8;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* p = d->RowTop(y) + static_cast<ptrdiff_t>(x0) * bpp;
    for (int32_t x = x0; x < x1; ++x, p += bpp) {
      // COLORREF keeps red in its lowest byte, so the bytes are written in reverse as blue, green,
      // red. 32-bit pixels become fully opaque.
      p[0] = GetBValue(color);
      p[1] = GetGValue(color);
      p[2] = GetRValue(color);
      if (bpp == 4) p[3] = 255;
    }
  }
  return true;
}

bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color) {
  Bitmap* d = Target(dc);
  if (d == nullptr) return false;
  x += dc->viewportOrg.x;
  y += dc->viewportOrg.y;
  // Pixels off the bitmap are refused with false rather than clipped silently.
  if (x < 0 || y < 0 || x >= d->width || y >= d->height) return false;
  uint8_t* p = PixelPtr(*d, x, y);
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
  if (d->bitsPerPixel == 32) p[3] = 255;
  return true;
}

COLORREF GetPixel(HDC dc, int32_t x, int32_t y) {
  Bitmap* d = Target(dc);
  if (d == nullptr) return CLR_INVALID;
  x += dc->viewportOrg.x;
  y += dc->viewportOrg.y;
  if (x < 0 || y < 0 || x >= d->width || y >= d->height) return CLR_INVALID;
  const uint8_t* p = PixelPtr(*d, x, y);
  // The alpha byte is not reported.
  return RGB(p[2], p[1], p[0]);
}

// Pixels go through SetPixelV, so the viewport origin applies and off-bitmap points are skipped. A
// segment from (0,0) to (3,1) plots (0,0), (1,0) and (2,1); a zero-length segment plots nothing.
bool LineSegment(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, COLORREF color) {
  if (Target(dc) == nullptr) return false;
  // Bresenham walk from the start point; the end point is not drawn.
  int64_t x = x1, y = y1;
  const int64_t dx = std::abs(static_cast<int64_t>(x2) - x1), dy = -std::abs(static_cast<int64_t>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  while (!(x == x2 && y == y2)) {
    SetPixelV(dc, static_cast<int32_t>(x), static_cast<int32_t>(y), color);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return true;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  // An unknown DC gives 0xFFFFFFFF from the setters and 0 from the getters.
  if (!IsDC(dc)) return 0xFFFFFFFF;
  const COLORREF prev = dc->textColor;
  dc->textColor = color;
  return prev;
}
COLORREF GetTextColor(HDC dc) { return IsDC(dc) ? dc->textColor : 0; }
COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!IsDC(dc)) return 0xFFFFFFFF;
  const COLORREF prev = dc->bkColor;
  dc->bkColor = color;
  return prev;
}
COLORREF GetBkColor(HDC dc) { return IsDC(dc) ? dc->bkColor : 0; }
int SetBkMode(HDC dc, int mode) {
  if (!IsDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int prev = dc->bkMode;
  dc->bkMode = mode;
  return prev;
}
int GetBkMode(HDC dc) { return IsDC(dc) ? dc->bkMode : 0; }
// The font is stored by value, and the previous font is returned by value.
Font SelectFont(HDC dc, const Font& font) {
  if (!IsDC(dc)) return {};
  Font prev = dc->font;
  dc->font = font;
  return prev;
}
Font GetCurrentFont(HDC dc) { return IsDC(dc) ? dc->font : Font{}; }

// The origin is added to logical coordinates by every drawing call and by Cairo contexts. The
// previous origin is returned.
POINT SetViewportOrg(HDC dc, int32_t x, int32_t y) {
  if (!IsDC(dc)) return {};
  const POINT prev = dc->viewportOrg;
  dc->viewportOrg = {x, y};
  return prev;
}
POINT GetViewportOrg(HDC dc) { return IsDC(dc) ? dc->viewportOrg : POINT{}; }

cairo_surface_t* CreateCairoView(HBITMAP bitmap) {
  // Only non-stock 32-bit bitmaps can be wrapped, at most 32767 pixels on a side.
  if (!IsBitmap(bitmap) || bitmap->stock || bitmap->bitsPerPixel != 32) return nullptr;
  if (bitmap->width > 32767 || bitmap->height > 32767) return nullptr;
  uint8_t* top = bitmap->RowTop(0);
  // A bottom-up bitmap is walked from its top row with a negative stride, so Cairo's row 0 is the
  // picture's top. The surface does not own the memory, so the bitmap must outlive it.
  const int stride = bitmap->bottomUp ? -bitmap->stride : bitmap->stride;
  cairo_surface_t* s = cairo_image_surface_create_for_data(top, CAIRO_FORMAT_ARGB32, bitmap->width,
                                                           bitmap->height, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

cairo_t* CreateCairoContext(HDC dc) {
  Bitmap* b = Target(dc);
  if (b == nullptr) return nullptr;
  cairo_surface_t* s = CreateCairoView(b);
  if (s == nullptr) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_surface_destroy(s);  // the context keeps its own reference
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  // The translation lets Cairo drawing use the same logical coordinates as the other drawing
  // calls.
  cairo_translate(cr, dc->viewportOrg.x, dc->viewportOrg.y);
  return cr;
}

}  // namespace gdi
