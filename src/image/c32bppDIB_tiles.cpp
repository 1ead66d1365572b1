// Tiles, checkerboards and drop shadows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/c32bppDIB.h"

namespace {

// Copies a block of pixels inside one surface (rows counted from the top),
// cut to the surface and to the source; nothing for counts of 0 or less.
void CopyBlock(const c32bppDIB& from, int64_t fromX, int64_t fromY, c32bppDIB& to, int64_t toX, int64_t toY,
               int64_t width, int64_t height) {
  // Cut to both pictures.
  if (fromX < 0) width += fromX, toX -= fromX, fromX = 0;
  if (toX < 0) width += toX, fromX -= toX, toX = 0;
  if (fromY < 0) height += fromY, toY -= fromY, fromY = 0;
  if (toY < 0) height += toY, fromY -= toY, toY = 0;
  width = std::min({width, int64_t{from.Width()} - fromX, int64_t{to.Width()} - toX});
  height = std::min({height, int64_t{from.Height()} - fromY, int64_t{to.Height()} - toY});
  if (width <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(width) * 4;
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* s = from.RowTop(static_cast<int32_t>(fromY + r)) + fromX * 4;
    uint8_t* d = to.RowTop(static_cast<int32_t>(toY + r)) + toX * 4;
    std::memmove(d, s, bytes);
  }
}

}  // namespace

bool c32bppDIB::TileImage(gdi::HDC destinationDC, int32_t destX, int32_t destY, int32_t destWidth,
                          int32_t destHeight, int32_t TileWidth, int32_t TileHeight, int32_t ColumnGap,
                          int32_t RowGap, bool StaggerRows, bool FlipAlternateTilesX, bool FlipAlternateTilesY,
                          int32_t Opacity, int32_t grayScale, float LightAdjustment) {
  if (destinationDC == nullptr || m_hDIB == nullptr || destWidth == 0 || destHeight == 0) return false;
  // A work surface of a negative size cannot be made.
  if (destWidth < 0 || destHeight < 0) return false;
  if (TileWidth == 0) TileWidth = m_Width;
  if (TileHeight == 0) TileHeight = m_Height;
  if (TileWidth == INT32_MIN || TileHeight == INT32_MIN) return false;
  const int64_t tw = std::llabs(TileWidth), th = std::llabs(TileHeight);
  const int64_t cg = std::llabs(int64_t{ColumnGap}), rg = std::llabs(int64_t{RowGap});
  const int64_t stepX = tw + cg, stepY = th + rg;
  const int64_t W = destWidth, H = destHeight;

  // A tile larger than the destination on both axes: the picture squeezed in.
  if (tw > W && th > H) {
    Render(destinationDC, {.destX = destX,
                           .destY = destY,
                           .destWidth = destWidth,
                           .destHeight = destHeight,
                           .Opacity = Opacity,
                           .grayScale = grayScale,
                           .LightAdjustment = LightAdjustment});
    return true;
  }

  // Renders the whole picture into a surface at the tile size (a negative
  // size mirrors); a picture without alpha is sampled nearest.
  const auto renderTile = [&](c32bppDIB& into, int32_t w, int32_t h) {
    if (!m_Alpha) m_HighQualityInterpolation = false;
    Render(nullptr, {.destWidth = w,
                     .destHeight = h,
                     .destHostDIB = &into,
                     .grayScale = grayScale,
                     .LightAdjustment = LightAdjustment});
    if (!m_Alpha) m_HighQualityInterpolation = true;
  };

  const bool flip = FlipAlternateTilesX || FlipAlternateTilesY;
  c32bppDIB alternate;
  const bool haveAlternate = flip || (StaggerRows && W < tw);
  if (haveAlternate) {
    if (!alternate.InitializeDIB(static_cast<int32_t>(tw), static_cast<int32_t>(th))) return false;
    renderTile(alternate, FlipAlternateTilesX ? -TileWidth : TileWidth,
               FlipAlternateTilesY ? -TileHeight : TileHeight);
  }

  c32bppDIB work;
  if (!work.InitializeDIB(destWidth, destHeight)) return false;
  renderTile(work, TileWidth, TileHeight);

  // a. The flipped tile beside the first one.
  int64_t x = stepX;
  if (haveAlternate && flip) {
    const int64_t n = W > 2 * stepX - cg ? tw : W - stepX;
    if (n > 0) {
      CopyBlock(alternate, 0, 0, work, stepX, 0, n, std::min(th, H));
      x = stepX + n + cg;
    }
  }
  // b. The second band starts with the right half of a tile.
  if (StaggerRows) {
    const int64_t r = H > 2 * stepY - rg ? th : H - stepY;
    if (r > 0) {
      const int64_t half = tw / 2;
      CopyBlock(haveAlternate ? alternate : work, half, 0, work, 0, stepY, half, r);
    }
  }
  // c. The first band doubled to the right.
  const int64_t bandRows = std::min(stepY, H);
  while (W > x) {
    const int64_t n = W > 2 * x ? x : W - x;
    CopyBlock(work, 0, 0, work, x, 0, n, bandRows);
    x += n;
  }
  // d. The second band: the first shifted right by half a period.
  int64_t y = stepY;
  if (StaggerRows) {
    const int64_t r = H > 2 * stepY ? stepY : H - stepY;
    if (r > 0) {
      const int64_t s = (stepX + cg) / 2;
      CopyBlock(work, 0, 0, work, s, stepY, W - s, r);
      y = stepY + r;
    }
  }
  // e. The bands doubled downward.
  while (H > y) {
    const int64_t n = H > 2 * y ? y : H - y;
    CopyBlock(work, 0, 0, work, 0, y, W, n);
    y += n;
  }

  work.Render(destinationDC, {.destX = destX, .destY = destY, .Opacity = Opacity});
  return true;
}

bool c32bppDIB::CreateCheckerBoard(int32_t CheckerSizeW, int32_t CheckerSizeH, int32_t FirstColor,
                                   int32_t SecondColor) {
  if (m_hDIB == nullptr) return false;
  const bool wasSelected = m_PrevBitmap != nullptr;
  LoadDIBinDC(true);
  if (CheckerSizeW >= 1 && CheckerSizeH >= 1) {
    const auto pixel = [](int32_t color) {
      const auto c = static_cast<gdi::COLORREF>(color);
      return uint32_t{gdi::GetBValue(c)} | (uint32_t{gdi::GetGValue(c)} << 8) | (uint32_t{gdi::GetRValue(c)} << 16) |
             0xFF000000u;
    };
    // The two kinds of row: starting with the first colour or the second.
    std::vector<uint32_t> rows[2];
    for (int k = 0; k < 2; ++k) {
      rows[k].resize(static_cast<size_t>(m_Width));
      for (int32_t xx = 0; xx < m_Width; ++xx) {
        const bool first = ((xx / CheckerSizeW) % 2 == 0) == (k == 0);
        rows[k][static_cast<size_t>(xx)] = pixel(first ? FirstColor : SecondColor);
      }
    }
    for (int32_t yy = 0; yy < m_Height; ++yy) {
      const int k = (yy / CheckerSizeH) % 2;
      std::memcpy(RowTop(yy), rows[k].data(), static_cast<size_t>(m_Width) * 4);
    }
  }
  // Every pixel opaque.
  const int64_t count = static_cast<int64_t>(m_Width) * m_Height;
  for (int64_t i = 0; i < count; ++i) m_Bits[i * 4 + 3] = 255;
  if (!wasSelected) LoadDIBinDC(false);
  m_Alpha = false;
  m_ImageType = ImageTypes::CheckerBoard;
  return true;
}

std::unique_ptr<c32bppDIB> c32bppDIB::CreateDropShadow(int32_t blurDepth, int32_t color) {
  if (m_hDIB == nullptr) return nullptr;
  const int32_t b = std::clamp(blurDepth, 0, 10);
  const int32_t D = 2 * b;
  auto shadow = std::make_unique<c32bppDIB>();
  if (!shadow->InitializeDIB(m_Width + D, m_Height + D)) return nullptr;
  const int32_t SW = shadow->Width(), SH = shadow->Height();

  // Premultiplied colour of every alpha value.
  const auto c = static_cast<gdi::COLORREF>(color);
  const uint32_t B = gdi::GetBValue(c), G = gdi::GetGValue(c), R = gdi::GetRValue(c);
  uint32_t colourOf[256];
  for (uint32_t a = 0; a < 256; ++a) colourOf[a] = (B * a / 255) | ((G * a / 255) << 8) | ((R * a / 255) << 16) | (a << 24);

  // Exact division by the box area through a reciprocal: Sum < 2^17 and the
  // area at most 441, so (Sum x M) >> 40 with M = ceil(2^40 / area) is floor(Sum / area).
  const uint64_t area = static_cast<uint64_t>(D + 1) * static_cast<uint64_t>(D + 1);
  const uint64_t M = ((uint64_t{1} << 40) + area - 1) / area;

  // Column sums over the D + 1 source rows of the window, moved down row by row.
  std::vector<uint32_t> columns(static_cast<size_t>(m_Width), 0);
  std::vector<uint32_t> ring(static_cast<size_t>(D + 1), 0);
  for (int32_t y = 0; y < SH; ++y) {
    // Source rows y - D .. y: row y enters, row y - D - 1 leaves.
    if (y < m_Height) {
      const uint8_t* in = RowTop(y);
      for (int32_t x = 0; x < m_Width; ++x) columns[static_cast<size_t>(x)] += in[x * 4 + 3];
    }
    const int32_t leaving = y - D - 1;
    if (leaving >= 0 && leaving < m_Height) {
      const uint8_t* out = RowTop(leaving);
      for (int32_t x = 0; x < m_Width; ++x) columns[static_cast<size_t>(x)] -= out[x * 4 + 3];
    }
    // The running total over source columns x - D .. x.
    uint32_t* dst = reinterpret_cast<uint32_t*>(shadow->RowTop(y));
    uint32_t total = 0;
    for (int32_t x = 0; x < SW; ++x) {
      const uint32_t entering = x < m_Width ? columns[static_cast<size_t>(x)] : 0;
      uint32_t& slot = ring[static_cast<size_t>(x % (D + 1))];
      total += entering - slot;  // the column D + 1 places back leaves
      slot = entering;
      const uint32_t a = static_cast<uint32_t>((total * M) >> 40);
      dst[x] = colourOf[a];
    }
    std::fill(ring.begin(), ring.end(), 0);
  }
  shadow->SetAlpha(true);
  shadow->SetImageType(ImageTypes::Premultiplied);
  return shadow;
}

bool c32bppDIB::RenderDropShadow_JIT(gdi::HDC hdc, int32_t x, int32_t Y, int32_t blurDepth, int32_t color,
                                     int32_t Opacity, float LightAdjustment, c32bppDIB* destHostDIB) {
  std::unique_ptr<c32bppDIB> shadow = CreateDropShadow(blurDepth, color);
  if (!shadow) return false;
  return shadow->Render(
      hdc,
      {.destX = x, .destY = Y, .Opacity = Opacity, .destHostDIB = destHostDIB, .LightAdjustment = LightAdjustment});
}
