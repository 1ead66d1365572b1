/*
 * Builds Cairo image surfaces for texture brushes and pens, either from a decoded picture file or
 * from a 32-bit bitmap in memory, and applies the rotate-flip code to them. Both sources go
 * through RotateFlipRows, which reads rows any signed distance apart and fills each output pixel
 * from the source pixel it maps to. RotateFlipPixels is the form of it for packed rows. The caller
 * owns each returned surface and destroys it.
 */
#include "effects/GDIPlusAPI_texture.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace GDIPlusAPI::texture {

void RotateFlipRows(const uint8_t* topRow, ptrdiff_t stride, int32_t width, int32_t height, int32_t rotateFlip,
                    uint8_t* out, ptrdiff_t outStride, int32_t& outWidth, int32_t& outHeight) {
  // Codes outside 0 to 7 act as 0, which gives an unchanged copy.
  const int32_t code = (rotateFlip >= 0 && rotateFlip <= 7) ? rotateFlip : 0;
  const int32_t turns = code & 3;  // quarter turns clockwise
  const bool mirror = code >= 4;   // then mirrored left to right
  const bool swap = (turns & 1) != 0;
  outWidth = swap ? height : width;
  outHeight = swap ? width : height;
  const int64_t ow = outWidth, oh = outHeight;
  for (int64_t y = 0; y < oh; ++y) {
    uint8_t* row = out + y * outStride;
    for (int64_t x = 0; x < ow; ++x) {
      // (u, v): the pixel of the turned picture before the mirror.
      const int64_t u = mirror ? ow - 1 - x : x, v = y;
      // Worked case: turning a 3 x 2 picture once gives a 2 x 3 picture, and output (0, 0) takes
      // source (0, 1), the bottom-left pixel, as a clockwise turn should. Positions are 64-bit, so
      // their products with the strides are computed in 64 bits.
      int64_t sx, sy;
      switch (turns) {
        case 1:  // 90 degrees clockwise: the left column becomes the top row
          sx = v;
          sy = height - 1 - u;
          break;
        case 2:
          sx = width - 1 - u;
          sy = height - 1 - v;
          break;
        case 3:
          sx = width - 1 - v;
          sy = u;
          break;
        default:
          sx = u;
          sy = v;
          break;
      }
      std::memcpy(row + x * 4, topRow + sy * stride + sx * 4, 4);
    }
  }
}

void RotateFlipPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t rotateFlip, uint32_t* out,
                      int32_t& outWidth, int32_t& outHeight) {
  const int32_t code = (rotateFlip >= 0 && rotateFlip <= 7) ? rotateFlip : 0;
  const bool swap = (code & 1) != 0;
  // The output is packed, so its stride is 4 bytes times the output width, which is the source
  // height when a turn swaps the sides.
  const ptrdiff_t outStride = static_cast<ptrdiff_t>(swap ? height : width) * 4;
  RotateFlipRows(reinterpret_cast<const uint8_t*>(pixels), static_cast<ptrdiff_t>(width) * 4, width, height,
                 rotateFlip, reinterpret_cast<uint8_t*>(out), outStride, outWidth, outHeight);
}

cairo_surface_t* TextureOfBitmap(gdi::HBITMAP bitmap, int32_t rotateFlip) {
  if (bitmap == nullptr || !gdi::IsBitmap(bitmap) || bitmap->bitsPerPixel != 32 || bitmap->bits == nullptr) {
    return nullptr;
  }
  const int32_t width = bitmap->width, height = bitmap->height;
  if (width < 1 || height < 1 || width > gdi::kMaxCairoSide || height > gdi::kMaxCairoSide) return nullptr;
  const uint8_t* top = bitmap->RowTop(0);
  const ptrdiff_t stride = bitmap->RowStep();
  const int32_t code = (rotateFlip >= 0 && rotateFlip <= 7) ? rotateFlip : 0;
  cairo_surface_t* surface = nullptr;
  // Without a turn the surface wraps the bitmap's memory directly, so the bitmap must outlive it.
  // RGB24 ignores the fourth byte, which makes the texture opaque.
  if (code == 0) {
    surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(top), CAIRO_FORMAT_RGB24, width, height,
                                                  static_cast<int>(stride));
  } else {
    const bool swap = (code & 1) != 0;
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, swap ? height : width, swap ? width : height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      // Cairo requires a flush before writing straight into a surface's pixel data and a mark as
      // dirty afterwards.
      cairo_surface_flush(surface);
      int32_t w = 0, h = 0;
      RotateFlipRows(top, stride, width, height, code, cairo_image_surface_get_data(surface),
                     cairo_image_surface_get_stride(surface), w, h);
      cairo_surface_mark_dirty(surface);
    }
  }
  // A failed create returns an error surface rather than nullptr. Destroying it here turns a
  // failure in either branch into nullptr.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

cairo_surface_t* LoadTexture(const std::string& path, int32_t rotateFlip) {
  imageio::Picture picture;
  if (!imageio::DecodeFile(path, picture) || picture.empty()) return nullptr;
  const int32_t width = picture.width, height = picture.height;
  // Cairo paints nothing with a larger texture.
  if (width > gdi::kMaxCairoSide || height > gdi::kMaxCairoSide) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> premultiplied;
  try {
    // When a very large picture cannot be allocated, the result is no texture rather than an
    // exception.
    premultiplied.resize(count);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  imageio::CopyPremultiplied(picture, reinterpret_cast<uint8_t*>(premultiplied.data()),
                             static_cast<ptrdiff_t>(width) * 4);
  // Once the pixels are premultiplied the decoded picture is no longer needed, so it is freed
  // before the further buffers are made.
  picture.clear();

  // Only codes 1, 3, 5 and 7 swap the sides. Any other value keeps the width and height, including
  // out-of-range codes, which RotateFlipPixels treats as 0.
  const bool swap = rotateFlip == 1 || rotateFlip == 3 || rotateFlip == 5 || rotateFlip == 7;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, swap ? height : width, swap ? width : height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Turned into a packed buffer, then copied row by row into the surface
  // (whose rows may be padded).
  std::vector<uint32_t> turned;
  try {
    turned.resize(count);
  } catch (const std::bad_alloc&) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  int32_t w = 0, h = 0;
  RotateFlipPixels(premultiplied.data(), width, height, rotateFlip, turned.data(), w, h);
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, turned.data() + static_cast<size_t>(y) * w,
                static_cast<size_t>(w) * 4);
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace GDIPlusAPI::texture
