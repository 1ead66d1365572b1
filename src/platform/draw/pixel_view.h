// The two words every pixel step of the drawing layer, the encoders and the
// engine pass pictures by: a region (a rectangle of whole pixels) and a
// pixel view (32-bit pixels in memory, its rows in either order).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace gdi {

// A rectangle of whole pixels: its top-left corner (x, y), `width` columns
// and `height` rows. A size below 1 holds no pixel (the blits alone take a
// negative size, as their classic form does, for that axis mirrored).
struct Region {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool Empty() const { return width < 1 || height < 1; }
  // Just past the last column and row (64 bits: they may pass 2^31).
  int64_t Right() const { return int64_t{x} + width; }
  int64_t Bottom() const { return int64_t{y} + height; }
  // The pixels of both this region and `other`; Empty() when none.
  Region Within(const Region& other) const {
    const int32_t left = std::max(x, other.x), top = std::max(y, other.y);
    const int64_t right = std::min(Right(), other.Right()), bottom = std::min(Bottom(), other.Bottom());
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
  }
  bool operator==(const Region&) const = default;
};

// 32-bit pixels in memory, B, G, R, A bytes (premultiplied): `top` is the
// top row and `stride` the bytes from one row to the next one down, negative
// when the rows run backwards through memory (a bottom-up bitmap). The
// fourth byte is the alpha, or unread when `alpha` is false (the picture is
// opaque).
struct PixelView {
  const uint8_t* top = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t stride = 0;
  bool alpha = true;

  // Row y counted from the top.
  const uint8_t* Row(int32_t y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
  // The pixels of `part`, which lies within the picture.
  PixelView Part(const Region& part) const {
    return {Row(part.y) + static_cast<ptrdiff_t>(part.x) * 4, part.width, part.height, stride, alpha};
  }
  // Pixels there are, in rows that do not overlap: at least one pixel, and
  // rows at least a row's bytes apart.
  bool Usable() const {
    const int64_t step = stride < 0 ? -int64_t{stride} : int64_t{stride};
    return top != nullptr && width >= 1 && height >= 1 && step >= int64_t{width} * 4;
  }
};

}  // namespace gdi
