#include "effects/GDIPlusAPI_texture.h"

#include <cstring>
#include <vector>

namespace GDIPlusAPI::texture {

void RotateFlipPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t rotateFlip, uint32_t* out,
                      int32_t& outWidth, int32_t& outHeight) {
  const int32_t code = (rotateFlip >= 0 && rotateFlip <= 7) ? rotateFlip : 0;
  const int32_t turns = code & 3;  // quarter turns clockwise
  const bool mirror = code >= 4;   // then mirrored left to right
  const bool swap = (turns & 1) != 0;
  outWidth = swap ? height : width;
  outHeight = swap ? width : height;
  const int64_t ow = outWidth, oh = outHeight;
  for (int64_t y = 0; y < oh; ++y) {
    uint32_t* row = out + y * ow;
    for (int64_t x = 0; x < ow; ++x) {
      // (u, v): the pixel of the turned picture before the mirror.
      const int64_t u = mirror ? ow - 1 - x : x, v = y;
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
      row[x] = pixels[sy * width + sx];
    }
  }
}

cairo_surface_t* LoadTexture(const std::string& path, int32_t rotateFlip) {
  // Picture decoding arrives with the platform decoders.
  (void)path;
  (void)rotateFlip;
  return nullptr;
}

}  // namespace GDIPlusAPI::texture
