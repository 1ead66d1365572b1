#include "engine/jpeg_scaled.h"

#include "platform/pictureio/imageio.h"

namespace engine {
namespace {

// The decoder writes its rows straight into the surface.
class SurfaceTarget : public imageio::RowTarget {
 public:
  explicit SurfaceTarget(c32bppDIB& out) : out_(out) {}
  bool Allocate(int32_t width, int32_t height) override { return out_.InitializeDIB(width, height); }
  uint8_t* Row(int32_t y) override { return out_.RowTop(y); }

 private:
  c32bppDIB& out_;
};

}  // namespace

bool DecodeJpegScaled(const uint8_t* data, size_t size, int denominator, c32bppDIB& out) {
  out.DestroyDIB();
  SurfaceTarget target(out);
  if (!imageio::DecodeJpegScaled(data, size, denominator, target)) {
    out.DestroyDIB();
    return false;
  }
  // The decoder leaves the fourth byte of every pixel at 255: opaque.
  out.SetAlpha(false);
  return true;
}

}  // namespace engine
