#include "platform/draw/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/draw/pixel_kernels.h"
#include "platform/draw/pixel_memory.h"

namespace gdi {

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

std::unordered_set<Bitmap*>& Bitmaps() {
  static std::unordered_set<Bitmap*> set;
  return set;
}
std::unordered_set<DeviceContext*>& DCs() {
  static std::unordered_set<DeviceContext*> set;
  return set;
}

bool SelectedSomewhere(HBITMAP bitmap) {
  for (DeviceContext* dc : DCs()) {
    if (dc->selected == bitmap) return true;
  }
  return false;
}

// The bitmap a device context draws on, or nullptr for the stock bitmap.
Bitmap* Target(HDC dc) {
  if (!IsDC(dc) || dc->selected == nullptr || dc->selected->stock) return nullptr;
  return dc->selected;
}

// Pixel access helpers for 24/32-bit rows.
inline const uint8_t* PixelPtr(const Bitmap& b, int32_t x, int32_t yTop) {
  return b.RowTop(yTop) + static_cast<ptrdiff_t>(x) * (b.bitsPerPixel / 8);
}
inline uint8_t* PixelPtr(Bitmap& b, int32_t x, int32_t yTop) {
  return b.RowTop(yTop) + static_cast<ptrdiff_t>(x) * (b.bitsPerPixel / 8);
}

// ---- sampling tables -------------------------------------------------------

// One axis of a blit: the destination indices [visibleBegin, visibleEnd) of
// `size` are visible; they read `srcSize` source pixels from `srcStart`, in
// the other order when `flip`, limited to the bitmap's [0, srcLimit).
struct AxisSpan {
  int32_t visibleBegin = 0, visibleEnd = 0, size = 0;
  int32_t srcStart = 0, srcSize = 0, srcLimit = 0;
  bool flip = false;
};

// A blit maps every destination pixel (i, j) of its full rectangle (|w| x |h|,
// counted from the top-left corner) to source pixels: nearest sampling takes
// column x0 + i' x |sw| \ |w| (i' = i, or |w| - 1 - i along a mirrored axis),
// smooth sampling (HALFTONE, scaled) averages the source pixels the
// destination pixel covers, columns i' x |sw| \ |w| up to the ceiling of
// (i' + 1) x |sw| / |w| (at least one). Source indices are limited to the
// bitmap. An axis table holds, for each visible destination index, the list
// of source indices it reads.
struct Axis {
  std::vector<int32_t> first;  // per visible destination index: start in `index`
  std::vector<int32_t> index;  // source indices (clamped to the bitmap)
  bool single = true;          // every destination index reads one source index

  void Build(const AxisSpan& span, bool smooth) {
    const int64_t a = span.size, as = span.srcSize;
    const int64_t srcStart = span.srcStart, srcLimit = span.srcLimit;
    first.clear();
    index.clear();
    single = true;
    first.reserve(static_cast<size_t>(span.visibleEnd - span.visibleBegin) + 1);
    for (int32_t i = span.visibleBegin; i < span.visibleEnd; ++i) {
      const int64_t ii = span.flip ? a - 1 - i : i;
      first.push_back(static_cast<int32_t>(index.size()));
      int64_t u0 = ii * as / a, u1 = u0 + 1;
      if (smooth) {
        u1 = std::max(u0 + 1, ((ii + 1) * as + a - 1) / a);
        if (u1 - u0 > 1) single = false;
      }
      for (int64_t u = u0; u < u1; ++u) {
        index.push_back(static_cast<int32_t>(std::clamp<int64_t>(srcStart + u, 0, srcLimit - 1)));
      }
    }
    first.push_back(static_cast<int32_t>(index.size()));
  }
  int32_t Begin(int32_t k) const { return first[k]; }
  int32_t End(int32_t k) const { return first[k + 1]; }
};

// One source pixel as B, G, R, A (alpha 255 for a 24-bit source).
inline void Fetch(const uint8_t* row, int32_t x, int sbpp, uint8_t* out) {
  const uint8_t* p = row + static_cast<ptrdiff_t>(x) * sbpp;
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  out[3] = sbpp == 4 ? p[3] : 255;
}

// ---- row kernels -------------------------------------------------------------
//
// Every kernel takes n source pixels of 4 bytes (B, G, R, A) and n destination
// pixels of dbpp bytes. `alpha` says whether the source's fourth byte is real
// (a 32-bit source); a 24-bit source's pixels carry alpha 255.

// Copy: colour bytes always; the alpha byte only between 32-bit bitmaps.
void CopyRow(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, bool alpha) {
  if (dbpp == 4 && alpha) {
    std::memcpy(q, p, static_cast<size_t>(n) * 4);
    return;
  }
  for (int32_t i = 0; i < n; ++i, p += 4, q += dbpp) {
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
  }
}

// Premultiplied source over destination, the source first scaled by the
// constant alpha (pixel_kernels.h).
void OverRow(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, uint32_t ca) {
  if (dbpp == 4) {
    pixelkernels::Kernels().overRow(q, p, n, ca);
  } else {
    pixelkernels::OverRowPlain(q, p, n, dbpp, ca);
  }
}

// Constant alpha only.
void ConstantRow(uint8_t* q, const uint8_t* p, int32_t n, int dbpp, uint32_t ca) {
  if (dbpp == 4) {
    pixelkernels::Kernels().constantRow(q, p, n, ca);
  } else {
    pixelkernels::ConstantRowPlain(q, p, n, dbpp, ca);
  }
}

enum class Op { Copy, Blend };
// How a blit writes the pixels it samples: copied, or blended as `blend`
// says; averaged where the blit scales when `smooth` (HALFTONE).
struct Writing {
  Op op = Op::Copy;
  BLENDFUNCTION blend = {};
  bool smooth = false;
};

// Walks the visible part of a destination rectangle `to` (device
// coordinates) read from the rectangle `from` of the source and writes the
// sampled pixels row by row. Sizes may be negative: the rectangle then lies
// left of / above its x, y, and a sign that differs from the source's
// mirrors that axis.
bool Transfer(Bitmap* d, const Region& to, const Bitmap* s, const Region& from, const Writing& how) {
  const int32_t x = to.x, y = to.y, w = to.width, h = to.height;
  const int32_t sx = from.x, sy = from.y, sw = from.width, sh = from.height;
  const Op op = how.op;
  bool smooth = how.smooth;
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  const int64_t aw = std::abs(static_cast<int64_t>(w)), ah = std::abs(static_cast<int64_t>(h));
  const int64_t asw = std::abs(static_cast<int64_t>(sw)), ash = std::abs(static_cast<int64_t>(sh));
  const bool flipX = (w < 0) != (sw < 0);
  const bool flipY = (h < 0) != (sh < 0);
  const int64_t x0 = sw < 0 ? static_cast<int64_t>(sx) + sw : sx;  // leftmost source column
  const int64_t y0 = sh < 0 ? static_cast<int64_t>(sy) + sh : sy;  // top source row
  const int64_t left = w < 0 ? static_cast<int64_t>(x) + w : x;
  const int64_t top = h < 0 ? static_cast<int64_t>(y) + h : y;
  const int64_t i0 = std::max<int64_t>(0, -left), j0 = std::max<int64_t>(0, -top);
  const int64_t i1 = std::min<int64_t>(aw, d->width - left), j1 = std::min<int64_t>(ah, d->height - top);
  if (i0 >= i1 || j0 >= j1) return true;
  if (x0 < INT32_MIN || y0 < INT32_MIN || x0 > INT32_MAX || y0 > INT32_MAX) return false;
  if (aw == asw && ah == ash) smooth = false;  // nothing to average
  const int32_t n = static_cast<int32_t>(i1 - i0);
  const int dbpp = d->bitsPerPixel / 8, sbpp = s->bitsPerPixel / 8;
  const bool alpha = sbpp == 4;
  const uint32_t ca = how.blend.SourceConstantAlpha;
  const bool perPixel = (how.blend.AlphaFormat & AC_SRC_ALPHA) != 0;

  auto writeRow = [&](uint8_t* q, const uint8_t* p) {
    if (op == Op::Copy) {
      CopyRow(q, p, n, dbpp, alpha);
    } else if (perPixel) {
      OverRow(q, p, n, dbpp, ca);
    } else if (ca == 255) {
      CopyRow(q, p, n, dbpp, true);  // round((s x 255) / 255) = s, alpha included
    } else {
      ConstantRow(q, p, n, dbpp, ca);
    }
  };

  // Unscaled, unmirrored, inside the source, 32-bit: rows are read in place.
  const bool direct = !smooth && aw == asw && ah == ash && !flipX && !flipY && sbpp == 4 && x0 + i0 >= 0 &&
                      x0 + i1 <= s->width && y0 + j0 >= 0 && y0 + j1 <= s->height;
  if (direct) {
    for (int64_t j = j0; j < j1; ++j) {
      writeRow(PixelPtr(*d, static_cast<int32_t>(left + i0), static_cast<int32_t>(top + j)),
               PixelPtr(*s, static_cast<int32_t>(x0 + i0), static_cast<int32_t>(y0 + j)));
    }
    return true;
  }

  Axis cols, rows;
  std::vector<uint8_t> line;
  std::vector<uint32_t> sums;  // per source column between colMin and colMin + colSpan - 1
  int32_t colMin = 0, colSpan = 0;
  try {
    cols.Build({static_cast<int32_t>(i0), static_cast<int32_t>(i1), static_cast<int32_t>(aw),
                static_cast<int32_t>(x0), static_cast<int32_t>(asw), s->width, flipX},
               smooth);
    rows.Build({static_cast<int32_t>(j0), static_cast<int32_t>(j1), static_cast<int32_t>(ah),
                static_cast<int32_t>(y0), static_cast<int32_t>(ash), s->height, flipY},
               smooth);
    line.resize(static_cast<size_t>(n) * 4);
    if (!cols.single || !rows.single) {
      const auto [lo, hi] = std::minmax_element(cols.index.begin(), cols.index.end());
      colMin = *lo;
      colSpan = *hi - *lo + 1;
      sums.resize(static_cast<size_t>(colSpan) * 4);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t j = j0; j < j1; ++j) {
    const int32_t k = static_cast<int32_t>(j - j0);
    uint8_t* out = line.data();
    if (cols.single && rows.single) {
      const uint8_t* srow = s->RowTop(rows.index[rows.Begin(k)]);
      if (sbpp == 4) {
        for (int32_t i = 0; i < n; ++i, out += 4) std::memcpy(out, srow + static_cast<ptrdiff_t>(cols.index[i]) * 4, 4);
      } else {
        for (int32_t i = 0; i < n; ++i, out += 4) Fetch(srow, cols.index[i], sbpp, out);
      }
    } else {
      // Box average: the covered rows are summed column by column, then the
      // covered columns of those sums; the total is divided with rounding.
      for (int32_t r = rows.Begin(k); r < rows.End(k); ++r) {
        const uint8_t* srow = s->RowTop(rows.index[r]) + static_cast<ptrdiff_t>(colMin) * sbpp;
        uint32_t* acc = sums.data();
        if (r == rows.Begin(k)) std::fill(sums.begin(), sums.end(), 0u);
        if (sbpp == 4) {
          pixelkernels::Kernels().addBytes(acc, srow, colSpan * 4);
        } else {
          for (int32_t c = 0; c < colSpan; ++c, acc += 4, srow += 3) {
            acc[0] += srow[0];
            acc[1] += srow[1];
            acc[2] += srow[2];
            acc[3] += 255;
          }
        }
      }
      const uint32_t nr = static_cast<uint32_t>(rows.End(k) - rows.Begin(k));
      // Division by the pixel count through a reciprocal, exact while
      // count x 256 x count < 2^32; larger boxes divide directly.
      uint32_t lastCount = 0;
      uint64_t reciprocal = 0;
      for (int32_t i = 0; i < n; ++i, out += 4) {
        uint32_t t[4] = {0, 0, 0, 0};
        for (int32_t c = cols.Begin(i); c < cols.End(i); ++c) {
          const uint32_t* a = sums.data() + static_cast<ptrdiff_t>(cols.index[c] - colMin) * 4;
          t[0] += a[0];
          t[1] += a[1];
          t[2] += a[2];
          t[3] += a[3];
        }
        const uint32_t count = nr * static_cast<uint32_t>(cols.End(i) - cols.Begin(i));
        if (count != lastCount) {
          lastCount = count;
          reciprocal = count < 4096 ? (uint64_t{1} << 32) / count + 1 : 0;
        }
        if (reciprocal != 0) {
          for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(((t[c] + count / 2) * reciprocal) >> 32);
        } else {
          for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((t[c] + count / 2) / count);
        }
      }
    }
    writeRow(PixelPtr(*d, static_cast<int32_t>(left + i0), static_cast<int32_t>(top + j)), line.data());
  }
  return true;
}

}  // namespace

int64_t DibRowBytes(int bitsPerPixel, int64_t width) { return ((bitsPerPixel * width + 31) & ~int64_t{31}) / 8; }

HBITMAP CreateDIBSection(int32_t width, int32_t height, int bitsPerPixel) {
  if (width <= 0 || height == 0 || height == INT32_MIN) return nullptr;
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  const int32_t h = height < 0 ? -height : height;
  // Both factors are below 2^34 and 2^31: the product is taken only once
  // it is known to fit.
  const int64_t stride = DibRowBytes(bitsPerPixel, width);
  if (stride > kMaxBitmapBytes / h) return nullptr;
  const int64_t bytes = stride * h;
  auto* b = new (std::nothrow) Bitmap();
  if (b == nullptr) return nullptr;
  const pixelmem::Block block = pixelmem::AllocateZeroed(static_cast<size_t>(bytes));
  b->bits = block.data;
  b->mapped = block.mapped;
  if (b->bits == nullptr) {
    delete b;
    return nullptr;
  }
  b->width = width;
  b->height = h;
  b->bitsPerPixel = bitsPerPixel;
  b->bottomUp = height > 0;
  b->stride = static_cast<int32_t>(stride);
  Bitmaps().insert(b);
  return b;
}

bool IsBitmap(HBITMAP bitmap) { return bitmap != nullptr && Bitmaps().count(bitmap) != 0; }

bool DeleteObject(HBITMAP bitmap) {
  if (!IsBitmap(bitmap) || bitmap->stock || SelectedSomewhere(bitmap)) return false;
  Bitmaps().erase(bitmap);
  pixelmem::Free({bitmap->bits, bitmap->mapped});
  delete bitmap;
  return true;
}

size_t LiveBitmapCount() {
  size_t n = 0;
  for (Bitmap* b : Bitmaps()) n += b->stock ? 0 : 1;
  return n;
}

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
  stock->bits = reinterpret_cast<uint8_t*>(&stockPixel);
  stock->stock = true;
  Bitmaps().insert(stock);
  dc->stock = stock;
  dc->selected = stock;
  DCs().insert(dc);
  return dc;
}

bool IsDC(HDC dc) { return dc != nullptr && DCs().count(dc) != 0; }

bool DeleteDC(HDC dc) {
  if (!IsDC(dc)) return false;
  DCs().erase(dc);
  Bitmaps().erase(dc->stock);
  delete dc->stock;
  delete dc;
  return true;
}

size_t LiveDCCount() { return DCs().size(); }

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
  if (!IsDC(dc) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int prev = dc->stretchMode;
  dc->stretchMode = mode;
  return prev;
}

int GetStretchBltMode(HDC dc) { return IsDC(dc) ? dc->stretchMode : 0; }


bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop) {
  if (rop != SRCCOPY || w < 0 || h < 0) return false;
  Bitmap* s = Target(src);
  Bitmap* d = Target(dst);
  if (s == nullptr || d == nullptr) return false;
  // Both rectangles are in their contexts' own coordinates.
  int64_t dx = static_cast<int64_t>(x) + dst->viewportOrg.x, dy = static_cast<int64_t>(y) + dst->viewportOrg.y;
  int64_t ssx = static_cast<int64_t>(sx) + src->viewportOrg.x, ssy = static_cast<int64_t>(sy) + src->viewportOrg.y;
  int64_t ww = w, hh = h;
  // Source pixels outside the source bitmap are not copied: cut the
  // rectangle to the source first, keeping every copied pixel in place.
  CutAtZero(ssx, dx, ww);
  CutAtZero(ssy, dy, hh);
  ww = std::min<int64_t>(ww, s->width - ssx);
  hh = std::min<int64_t>(hh, s->height - ssy);
  if (ww <= 0 || hh <= 0) return true;
  // Cut to the destination as well, so that every coordinate fits.
  CutAtZero(dx, ssx, ww);
  CutAtZero(dy, ssy, hh);
  ww = std::min<int64_t>(ww, d->width - dx);
  hh = std::min<int64_t>(hh, d->height - dy);
  if (ww <= 0 || hh <= 0) return true;
  const int32_t cw = static_cast<int32_t>(ww), ch = static_cast<int32_t>(hh);
  return Transfer(d, {static_cast<int32_t>(dx), static_cast<int32_t>(dy), cw, ch}, s,
                  {static_cast<int32_t>(ssx), static_cast<int32_t>(ssy), cw, ch}, {});
}

namespace {

// Moves a rectangle's origin into device coordinates; false when it leaves
// the 32-bit range.
bool ToDevice(HDC dc, int32_t& x, int32_t& y) {
  const int64_t dx = static_cast<int64_t>(x) + dc->viewportOrg.x, dy = static_cast<int64_t>(y) + dc->viewportOrg.y;
  if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return false;
  x = static_cast<int32_t>(dx);
  y = static_cast<int32_t>(dy);
  return true;
}

}  // namespace

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop) {
  if (rop != SRCCOPY) return false;
  Bitmap* s = Target(src);
  Bitmap* d = Target(dst);
  if (s == nullptr || d == nullptr) return false;
  if (!ToDevice(dst, x, y) || !ToDevice(src, sx, sy)) return false;
  return Transfer(d, {x, y, w, h}, s, {sx, sy, sw, sh}, {.smooth = dst->stretchMode == HALFTONE});
}

bool AlphaBlend(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, BLENDFUNCTION blend) {
  Bitmap* s = Target(src);
  Bitmap* d = Target(dst);
  if (s == nullptr || d == nullptr) return false;
  if (blend.BlendOp != AC_SRC_OVER) return false;
  if (w < 0 || h < 0 || sw < 0 || sh < 0) return false;
  if (!ToDevice(dst, x, y) || !ToDevice(src, sx, sy)) return false;
  if (sx < 0 || sy < 0 || static_cast<int64_t>(sx) + sw > s->width || static_cast<int64_t>(sy) + sh > s->height) {
    return false;
  }
  if ((blend.AlphaFormat & AC_SRC_ALPHA) && s->bitsPerPixel != 32) return false;
  return Transfer(d, {x, y, w, h}, s, {sx, sy, sw, sh},
                  {.op = Op::Blend, .blend = blend, .smooth = dst->stretchMode == HALFTONE});
}

bool AverageInto(const PixelView& p, HBITMAP out) {
  if (!p.Usable() || !IsBitmap(out) || out->stock || out->bitsPerPixel != 32) return false;
  const int32_t width = p.width, height = p.height;
  const ptrdiff_t stride = p.stride;
  const int64_t rowBytes = stride < 0 ? -int64_t{stride} : int64_t{stride};
  if (rowBytes > INT32_MAX) return false;
  // The most pixels one bitmap pixel covers (a partly covered pixel counts
  // whole): the sums of a box stay below 2^32.
  const int64_t across = (int64_t{width} + out->width - 1) / out->width + 1;
  const int64_t down = (int64_t{height} + out->height - 1) / out->height + 1;
  if (across * down > kMaxAveragedPixels) return false;
  Bitmap picture;
  picture.width = width;
  picture.height = height;
  picture.bitsPerPixel = 32;
  picture.bottomUp = stride < 0;
  picture.stride = static_cast<int32_t>(rowBytes);
  // The bitmap's first row in memory: the bottom row when they run backwards.
  picture.bits = const_cast<uint8_t*>(stride < 0 ? p.Row(height - 1) : p.top);
  return Transfer(out, {0, 0, out->width, out->height}, &picture, {0, 0, width, height}, {.smooth = true});
}

namespace {

// Copies rows between a bitmap and a pixel block laid out as `info` says.
// `toBlock` true reads the bitmap into the block.
int CopyBlockRows(Bitmap& b, uint32_t startScan, uint32_t lines, uint8_t* block, const BITMAPINFOHEADER& info,
                  bool toBlock) {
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
  for (int64_t scan = startScan; scan < static_cast<int64_t>(startScan) + lines; ++scan) {
    if (scan >= bh || scan >= b.height) break;
    // Scan line numbers count from the bottom row for bottom-up blocks.
    const int64_t blockRow = blockBottomUp ? scan : scan;
    const int32_t yTop = blockBottomUp ? static_cast<int32_t>(b.height - 1 - scan) : static_cast<int32_t>(scan);
    uint8_t* brow = block + (blockRow - startScan) * rowBytes;
    uint8_t* prow = b.RowTop(yTop);
    if (bbpp == 4 && sbpp == 4) {
      // 32-bit on both sides: the row is copied as it stands, fourth byte included.
      if (toBlock) {
        std::memcpy(brow, prow, static_cast<size_t>(w) * 4);
      } else {
        std::memcpy(prow, brow, static_cast<size_t>(w) * 4);
      }
      ++copied;
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* bp = brow + static_cast<ptrdiff_t>(x) * bbpp;
      uint8_t* pp = prow + static_cast<ptrdiff_t>(x) * sbpp;
      if (toBlock) {
        bp[0] = pp[0];
        bp[1] = pp[1];
        bp[2] = pp[2];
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
  if (!IsBitmap(bitmap) || bitmap->stock || bits == nullptr) return 0;
  (void)dc;
  return CopyBlockRows(*bitmap, startScan, lines, static_cast<uint8_t*>(const_cast<void*>(bits)), info, false);
}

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
  // One row of the colour, copied into every row of the rectangle.
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * bpp;
  std::vector<uint8_t> pattern(rowBytes);
  for (size_t i = 0; i < rowBytes; i += bpp) {
    pattern[i] = GetBValue(color);
    pattern[i + 1] = GetGValue(color);
    pattern[i + 2] = GetRValue(color);
    if (bpp == 4) pattern[i + 3] = 255;
  }
  for (int32_t y = y0; y < y1; ++y) {
    std::memcpy(d->RowTop(y) + static_cast<ptrdiff_t>(x0) * bpp, pattern.data(), rowBytes);
  }
  return true;
}

bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color) {
  Bitmap* d = Target(dc);
  if (d == nullptr) return false;
  x += dc->viewportOrg.x;
  y += dc->viewportOrg.y;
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
  return RGB(p[2], p[1], p[0]);
}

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
Font SelectFont(HDC dc, const Font& font) {
  if (!IsDC(dc)) return {};
  Font prev = dc->font;
  dc->font = font;
  return prev;
}
Font GetCurrentFont(HDC dc) { return IsDC(dc) ? dc->font : Font{}; }

POINT SetViewportOrg(HDC dc, int32_t x, int32_t y) {
  if (!IsDC(dc)) return {};
  const POINT prev = dc->viewportOrg;
  dc->viewportOrg = {x, y};
  return prev;
}
POINT GetViewportOrg(HDC dc) { return IsDC(dc) ? dc->viewportOrg : POINT{}; }

cairo_surface_t* CreateCairoView(HBITMAP bitmap) {
  if (!IsBitmap(bitmap) || bitmap->stock || bitmap->bitsPerPixel != 32) return nullptr;
  if (bitmap->width > kMaxCairoSide || bitmap->height > kMaxCairoSide) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(bitmap->RowTop(0), CAIRO_FORMAT_ARGB32, bitmap->width,
                                                           bitmap->height, static_cast<int>(bitmap->RowStep()));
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
  cairo_translate(cr, dc->viewportOrg.x, dc->viewportOrg.y);
  return cr;
}

}  // namespace gdi
