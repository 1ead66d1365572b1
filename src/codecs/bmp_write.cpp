/*
 * Writes the 54 header bytes of a BMP and a 24-bit BMP file made from a bitmap's rows. ImageSize24
 * checks the bitmap and gives the padded size of its rows, 0 when it cannot be written.
 * WriteFile24 needs that nonzero size: it writes the headers through PutHeaders, then the rows
 * bottom-up, converted in chunks of about 1 MiB.
 */
#include "codecs/bmp_write.h"

#include <algorithm>
#include <vector>

#include "platform/base/fileio.h"

namespace bmpwrite {

namespace {
void Le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

void PutHeaders(uint8_t* out, int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t imageSize,
                uint32_t pixelsPerMetre) {
  // Zeroing first leaves every field not set below at 0, such as compression and the colour
  // counts.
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
  Le32(out + 38, pixelsPerMetre);
  Le32(out + 42, pixelsPerMetre);
}

uint32_t ImageSize24(const gdi::Bitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.bits == nullptr ||
      (bitmap.bitsPerPixel != 24 && bitmap.bitsPerPixel != 32) ||
      bitmap.stride < static_cast<int64_t>(bitmap.width) * (bitmap.bitsPerPixel / 8)) {
    return 0;
  }
  // Rows are padded to 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
  const uint64_t row = (static_cast<uint64_t>(bitmap.width) * 3 + 3) & ~uint64_t{3};
  const uint64_t imageSize = row * static_cast<uint64_t>(bitmap.height);
  return imageSize > 0xFFFFFFFFull - kHeadersSize ? 0 : static_cast<uint32_t>(imageSize);
}

bool WriteFile24(const gdi::Bitmap& bitmap, uint32_t imageSize, uint32_t pixelsPerMetre, int fd) {
  uint8_t headers[kHeadersSize] = {};
  PutHeaders(headers, bitmap.width, bitmap.height, 24, imageSize, pixelsPerMetre);
  if (!fileio::WriteAll(fd, headers, sizeof headers)) return false;
  // This division is exact only because imageSize is ImageSize24's row size times the height.
  const size_t row = imageSize / static_cast<uint32_t>(bitmap.height);
  const int bpp = bitmap.bitsPerPixel / 8;
  // With 16-byte rows a chunk holds 65536 rows; a row of more than 1 MiB still gets a chunk of one
  // row.
  const size_t rowsPerChunk = std::max<size_t>(1, (size_t{1} << 20) / row);
  // The padding bytes are zeroed here once and never written again, so every row's padding stays
  // zero.
  std::vector<uint8_t> chunk(rowsPerChunk * row, 0);
  for (int32_t y = 0; y < bitmap.height;) {
    size_t used = 0;
    for (size_t k = 0; k < rowsPerChunk && y < bitmap.height; ++k, ++y, used += row) {
      // y counts from the bottom row, which the file stores first.
      const uint8_t* src = bitmap.RowTop(bitmap.height - 1 - y);
      uint8_t* d = chunk.data() + used;
      for (int32_t x = 0; x < bitmap.width; ++x, src += bpp, d += 3) {
        d[0] = src[0];
        d[1] = src[1];
        d[2] = src[2];
      }
    }
    if (!fileio::WriteAll(fd, chunk.data(), used)) return false;
  }
  return true;
}

}  // namespace bmpwrite
