// The pixel blend back end of Render: the source's rows blended onto a
// surface's pixels or onto the bitmap of a device context.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/modParsers.h"
#include "image/render_pixels.h"
#include "platform/draw/pixel_kernels.h"

namespace renderpix {
namespace {

// For example, 128 × 127 = 16256, and 16256 / 255 = 63.7, which truncates to 63.
inline uint32_t Div255(uint32_t v) { return v / 255; }  // truncating, as "\ 255"

// Grey: g = B x wB + G x wG + R x wR (rounded) takes the place of the colours.
template <int DBPP, bool ALPHA>
void BlendRowGrey(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, const Grey& grey) {
  // The source always steps 4 bytes. The destination steps DBPP bytes, which is 3 or 4.
  for (int32_t i = 0; i < n; ++i, s += 4, d += DBPP) {
    const uint32_t a = s[3];
    // A transparent source pixel leaves the destination as it was.
    if (a == 0) continue;
    const uint32_t g = grey(s);
    if (O == 255) {
      if (a == 255) {
        // At full opacity an opaque source pixel simply overwrites the destination.
        d[0] = d[1] = d[2] = static_cast<uint8_t>(g);
        if constexpr (ALPHA) d[3] = 255;
      } else {
        // The grey comes from premultiplied bytes, so it is already scaled by a. The destination
        // keeps (255 - a)/255 of itself, and min caps the sum at 255.
        const uint32_t k = 255 - a;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[c] * k) + g));
        if constexpr (ALPHA) d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[3] * k) + a));
      }
    } else {
      // For example, a = 255 and O = 128 give k = 127. A destination byte of 200 with g = 100 then
      // becomes (200×127 + 100×128)/255 = 149.
      const uint32_t k = 255 - Div255(a * O);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[c] * k + g * O)));
      if constexpr (ALPHA) d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, Div255(d[3] * k + a * O)));
    }
  }
}


// The rows of a rectangle of a grid (x, y from the top), light-adjusted on
// the way when a table is given.
class GridFeed : public RowFeed {
 public:
  // Init must run before Row. The row buffer is allocated only when a light table is given, and
  // the call returns false if that allocation fails.
  bool Init(GridView grid, int32_t x, int32_t y, int32_t w, const LightTable* light) {
    grid_ = grid;
    x_ = x;
    y_ = y;
    w_ = w;
    light_ = light;
    if (light_ != nullptr) {
      try {
        buffer_.resize(static_cast<size_t>(w) * 4);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    return true;
  }
  const uint8_t* Row(int32_t j) override {
    // j counts rows from the rectangle's top, and RowTop takes row numbers from the picture's top.
    const uint8_t* p = grid_.RowTop(y_ + j) + static_cast<size_t>(x_) * 4;
    if (light_ == nullptr) return p;
    // The light path writes every row into the same buffer. A pointer returned by Row is only good
    // until the next call.
    light_->Row(buffer_.data(), p, w_);
    return buffer_.data();
  }

 private:
  GridView grid_;
  int32_t x_ = 0, y_ = 0, w_ = 0;
  const LightTable* light_ = nullptr;
  std::vector<uint8_t> buffer_;
};

// A 3-byte destination uses the plain kernel without alpha. A 4-byte destination with alpha, which
// is a surface, gets its alpha blended too. A 4-byte device bitmap keeps its own alpha bytes.
void BlendRow(const BlendTarget& t, uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, const Grey* grey) {
  if (t.bpp == 3) {
    if (grey != nullptr) {
      BlendRowGrey<3, false>(d, s, n, O, *grey);
    } else {
      pixelkernels::BlendRowPlain(d, s, n, O, 3, false);
    }
  } else if (t.alpha) {
    if (grey != nullptr) {
      BlendRowGrey<4, true>(d, s, n, O, *grey);
    } else {
      pixelkernels::Kernels().blendRow(d, s, n, O);
    }
  } else if (grey != nullptr) {
    BlendRowGrey<4, false>(d, s, n, O, *grey);
  } else {
    pixelkernels::Kernels().blendRowKeepAlpha(d, s, n, O);
  }
}

}  // namespace

bool TargetOf(c32bppDIB* host, gdi::HDC dc, BlendTarget& t) {
  if (host != nullptr) {
    if (host->Handle() == nullptr) return false;
    t.topRow = host->RowTop(0);
    // Stepping one row down moves back scanWidth bytes from the top row. This matches the
    // bottom-up layout that GetDIBbits copies as is.
    t.down = -static_cast<ptrdiff_t>(host->scanWidth());
    t.width = host->Width();
    t.height = host->Height();
    t.bpp = 4;
    t.alpha = true;
    return true;
  }
  gdi::HBITMAP b = gdi::GetCurrentBitmap(dc);
  // Stock bitmaps are refused. A device context with no bitmap selected has nothing to blend into.
  if (b == nullptr || b->stock) return false;
  t.topRow = b->RowTop(0);
  t.down = b->RowStep();
  t.width = b->width;
  t.height = b->height;
  t.bpp = b->bitsPerPixel / 8;
  t.alpha = false;
  // The viewport origin of the device context shifts every destination point. Surface targets keep
  // an origin of 0.
  const gdi::POINT org = gdi::GetViewportOrg(dc);
  t.originX = org.x;
  t.originY = org.y;
  return true;
}

bool BlendBlock(RowFeed& feed, int32_t w, int32_t h, int64_t x, int64_t y, const BlendTarget& t, uint32_t O,
                const Grey* grey) {
  // For example, x = -5, originX = 0, w = 20 and a target width of 10 give skipX = 5 and n =
  // min(20, 15) - 5 = 10. Source columns 5..14 then land on target columns 0..9.
  const int64_t dx = x + t.originX, dy = y + t.originY;
  const int64_t skipX = std::max<int64_t>(0, -dx), skipY = std::max<int64_t>(0, -dy);
  const int64_t n = std::min<int64_t>(w, t.width - dx) - skipX;
  const int64_t rows = std::min<int64_t>(h, t.height - dy) - skipY;
  if (n < 1 || rows < 1) return false;
  for (int64_t j = 0; j < rows; ++j) {
    // Rows and columns cut above and left of the target are skipped in the source, so each drawn
    // pixel keeps its place.
    const uint8_t* s = feed.Row(static_cast<int32_t>(skipY + j)) + skipX * 4;
    BlendRow(t, t.At(dx + skipX, dy + skipY + j), s, static_cast<int32_t>(n), O, grey);
  }
  return true;
}

bool TargetExtent(c32bppDIB* host, gdi::HDC dc, int64_t& right, int64_t& bottom) {
  BlendTarget t;
  if (!TargetOf(host, dc, t)) return false;
  // The extent is given in coordinates before the viewport origin is added.
  right = static_cast<int64_t>(t.width) - t.originX;
  bottom = static_cast<int64_t>(t.height) - t.originY;
  return true;
}

}  // namespace renderpix

using namespace renderpix;

// ---- pixel blend -------------------------------------------------------------

bool c32bppDIB::BlendPixels(gdi::HDC destinationDC, const PixelGrid* sourceGrid, int32_t SrcX, int32_t SrcY,
                            int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t opacity255,
                            c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment) {
  // Source: the grid handed in, or the picture's own pixels (light-adjusted
  // on the way when asked).
  GridView src;
  std::unique_ptr<LightTable> light;
  // An empty grid falls back to the picture's own pixels. A light adjustment applies only on that
  // path, and only when it is nonzero and finite.
  if (sourceGrid != nullptr && !sourceGrid->Empty()) {
    src = GridView{sourceGrid->bits, sourceGrid->width, sourceGrid->height};
  } else {
    if (m_hDIB == nullptr) return false;
    src = GridView{m_Bits, m_Width, m_Height};
    if (LightAdjustment != 0 && std::isfinite(LightAdjustment)) light = std::make_unique<LightTable>(LightAdjustment);
  }
  // A host surface with no picture is refused, and so is a surface that shares the source's bits,
  // since reading and writing the same bytes would mix drawn and undrawn pixels.
  if (destHostDIB != nullptr && (destHostDIB->m_hDIB == nullptr || destHostDIB->m_Bits == src.bits)) return false;
  BlendTarget target;
  // A host surface takes precedence. The device context is looked at only when there is no host.
  if (!TargetOf(destHostDIB, destHostDIB != nullptr ? nullptr : destinationDC, target)) return false;

  // Cut the rectangle left of and above 0 and to the source; every drawn
  // pixel keeps its place. The target's own edges cut what remains.
  int64_t dx = destX, dy = destY, w = destWidth, h = destHeight, sx = SrcX, sy = SrcY;
  gdi::CutAtZero(dx, sx, w);
  gdi::CutAtZero(dy, sy, h);
  gdi::CutAtZero(sx, dx, w);
  gdi::CutAtZero(sy, dy, h);
  // The width and height are cut to what the source holds from sx and sy on.
  w = std::min<int64_t>(w, src.width - sx);
  h = std::min<int64_t>(h, src.height - sy);
  if (w < 1 || h < 1) return false;

  Grey grey;
  const Grey* greyPtr = nullptr;
  // A grayScale of -1 means colour. Any other value picks weights from GrayWeights.
  if (grayScale != -1) {
    modParsers::GrayWeights(grayScale, grey.wR, grey.wG, grey.wB);
    greyPtr = &grey;
  }
  GridFeed feed;
  // Init can fail only when the light row buffer cannot be allocated.
  if (!feed.Init(src, static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(w), light.get())) {
    return false;
  }
  // The opacity is clamped to 0..255 before the blend.
  return BlendBlock(feed, static_cast<int32_t>(w), static_cast<int32_t>(h), dx, dy, target,
                    static_cast<uint32_t>(std::clamp(opacity255, 0, 255)), greyPtr);
}
