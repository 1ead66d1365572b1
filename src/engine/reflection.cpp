#include "engine/reflection.h"

#include <algorithm>
#include <cstring>

#include "codecs/bmp_write.h"
#include "image/modParsers.h"
#include "platform/base/vb.h"
#include "platform/draw/pixel_view.h"

namespace engine {
namespace {

int32_t R(double x) { return vb::ToInt32Saturated(vb::RoundHalfEven(x)); }

}  // namespace

void FadeReflection(c32bppDIB& picture) { FadeReflectionRows(picture, 0, picture.Height()); }

void FadeReflectionRows(c32bppDIB& rows, int32_t firstRow, int32_t fullHeight) {
  const int32_t h = rows.Height(), w = rows.Width();
  if (w <= 0 || h <= 0) return;
  // The invisible share of the height, in single precision.
  const double share = static_cast<double>(0.6f) * fullHeight;
  for (int32_t y = 0; y < h; ++y) {
    const int64_t row = int64_t{firstRow} + y;
    uint8_t* pixels = rows.RowTop(y);
    if (row < share) {
      std::fill(pixels, pixels + static_cast<size_t>(w) * 4, uint8_t{0});
      continue;
    }
    const double factor = (row - share) / share;
    for (int32_t x = 0; x < w; ++x) {
      int32_t alpha = 0;
      const int32_t color = rows.GetPixel(x, y, &alpha, false);
      rows.SetPixel(x, y, color, R(alpha * factor), false);
    }
  }
  rows.SetAlpha(true);
}

namespace {

// A BMP file as the surface saves a 32-bit picture of width x height: the
// headers it writes, then its rows as they are in memory.
bool IsOwn32BitBmp(const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t imageSize = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  if (imageSize > 0xFFFFFFFFull - bmpwrite::kHeadersSize || bytes.size() != bmpwrite::kHeadersSize + imageSize) {
    return false;
  }
  uint8_t headers[bmpwrite::kHeadersSize];
  bmpwrite::PutHeaders(headers, width, height, 32, static_cast<uint32_t>(imageSize));
  return std::memcmp(bytes.data(), headers, sizeof headers) == 0;
}

// The reflection of a picture whose cached file reads back as the picture
// with its alpha changed by `change`: only the part that shows on the box is
// made.
void DrawReflectionOf(toolkit::PictureBox& box, const c32bppDIB& picture, modParsers::AlphaChange change, int32_t x,
                      int32_t top) {
  const int32_t Hr = picture.Height();
  // The reflection covers the picture's size at (x, top); its row r (0 at
  // its top) shows the picture's row Hr - 1 - r. Only the part on the box is
  // made.
  const gdi::Region shown =
      gdi::Region{x, top, picture.Width(), Hr}.Within({0, 0, box.PixelWidth(), box.PixelHeight()});
  if (shown.Empty()) return;
  // The picture's rows firstRow ... firstRow + shown.height - 1, from its
  // column firstColumn.
  const auto firstRow = static_cast<int32_t>(int64_t{Hr} - (shown.Bottom() - top));
  const int64_t firstColumn = int64_t{shown.x} - x;
  c32bppDIB band;
  if (!band.InitializeDIB(shown.width, shown.height)) return;
  for (int32_t y = 0; y < shown.height; ++y) {
    std::memcpy(band.RowTop(y), picture.RowTop(firstRow + y) + firstColumn * 4,
                static_cast<size_t>(shown.width) * 4);
  }
  modParsers::ApplyAlphaChange(band.BitsPointer(), static_cast<int64_t>(shown.width) * shown.height, change);
  FadeReflectionRows(band, firstRow, Hr);
  band.Render(box.hDC(),
              {.destX = shown.x, .destY = shown.y, .destWidth = shown.width, .destHeight = -shown.height});
}

}  // namespace

void DrawReflection(toolkit::PictureBox& box, const c32bppDIB& picture, const std::vector<uint8_t>& cached,
                    int32_t x, int32_t top) {
  if (box.hDC() == nullptr) return;
  const int32_t W = picture.Width(), Hr = picture.Height();
  if (!picture.Alpha() || !IsOwn32BitBmp(cached, W, Hr)) {
    c32bppDIB reflection;
    if (!reflection.LoadPicture_Stream(cached, 0, 0, 0, 0, false, 32)) return;
    const int32_t height = reflection.Height();
    FadeReflection(reflection);
    reflection.Render(box.hDC(), {.destX = x, .destY = top, .destWidth = reflection.Width(), .destHeight = -height});
    return;
  }
  DrawReflectionOf(box, picture, modParsers::DecideAlpha(picture.BitsPointer(), static_cast<int64_t>(W) * Hr, 0).change,
                   x, top);
}

void DrawReflection(toolkit::PictureBox& box, const ComposedImage& cached, int32_t x, int32_t top) {
  if (box.hDC() == nullptr || cached.empty()) return;
  DrawReflectionOf(box, cached.Picture(), cached.ReadBackChange(), x, top);
}

}  // namespace engine
