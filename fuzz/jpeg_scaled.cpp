// The engine's reduced-scale JPEG decoding: header probe and decode at the
// reduction the input's length picks.
#include <cstddef>
#include <cstdint>

#include "engine/jpeg_scaled.h"
#include "platform/pictureio/imageio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imageio::SetMaxPixels(uint64_t{1} << 22);
  int32_t width = 0, height = 0;
  imageio::JpegHeaderSize(data, size, width, height);
  c32bppDIB out;
  engine::DecodeJpegScaled(data, size, 1 << (size % 4), out);
  return 0;
}
