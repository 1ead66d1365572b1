#include "codecs/bmp_write.h"

namespace bmpwrite {

namespace {
void Le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

void PutHeaders(uint8_t* out, int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t imageSize) {
  for (uint32_t i = 0; i < kHeadersSize; ++i) out[i] = 0;
  out[0] = 'B';
  out[1] = 'M';
  Le32(out + 2, imageSize + kHeadersSize);
  Le32(out + 10, kHeadersSize);
  Le32(out + 14, 40);
  Le32(out + 18, static_cast<uint32_t>(width));
  Le32(out + 22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = static_cast<uint8_t>(bitsPerPixel);
  out[29] = static_cast<uint8_t>(bitsPerPixel >> 8);
  Le32(out + 34, imageSize);
}

}  // namespace bmpwrite
