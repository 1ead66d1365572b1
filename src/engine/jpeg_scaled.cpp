#include "engine/jpeg_scaled.h"

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"

namespace engine {
namespace {

// The decoder writes its rows straight into the surface.
class SurfaceTarget : public imageio::RowTarget {
 public:
  explicit SurfaceTarget(c32bppDIB& out) : out_(out) {}
  bool Allocate(int32_t width, int32_t height) override {
    if (out_.InitializeDIB(width, height)) return true;
    // A size the readers' admission takes whose surface could not be had:
    // the memory ran out.
    outOfMemory = admission::Admit(width, height, 4, admission::kUnbounded).ok();
    return false;
  }
  uint8_t* Row(int32_t y) override { return out_.RowTop(y); }
  bool outOfMemory = false;

 private:
  c32bppDIB& out_;
};

}  // namespace

bool DecodeJpegScaled(const uint8_t* data, size_t size, int denominator, c32bppDIB& out, bool* outOfMemory) {
  out.DestroyDIB();
  SurfaceTarget target(out);
  fileio::IoResult failure;
  const bool ok = imageio::DecodeJpegScaled(data, size, denominator, target, &failure);
  // Memory ran out for the surface, or for the decoder's own buffers; a
  // damaged file or a size beyond the limits is no shortage of memory.
  if (outOfMemory != nullptr) *outOfMemory = !ok && (target.outOfMemory || admission::MemoryRanOut(failure));
  if (!ok) {
    out.DestroyDIB();
    return false;
  }
  // The decoder leaves the fourth byte of every pixel at 255: opaque.
  out.SetAlpha(false);
  return true;
}

}  // namespace engine
