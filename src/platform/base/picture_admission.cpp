#include "platform/base/picture_admission.h"

#include <atomic>
#include <climits>

namespace admission {

namespace {
std::atomic<uint64_t> g_maxPixels{uint64_t{1} << 28};
}  // namespace

uint64_t MaxPixels() { return g_maxPixels.load(std::memory_order_relaxed); }
void SetMaxPixels(uint64_t pixels) { g_maxPixels.store(pixels, std::memory_order_relaxed); }

fileio::IoResult Admit(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t fileCanHold) {
  if (width < 1 || height < 1) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  // A side beyond 31 bits is refused before the product is taken, which
  // then fits 64 bits.
  if (width > INT32_MAX || height > INT32_MAX) return NoMemoryFor(width, height);
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels > MaxPixels()) return NoMemoryFor(width, height);
  if (bytesPerPixel > 0 && pixels > kMaxPictureBytes / bytesPerPixel) return NoMemoryFor(width, height);
  if (pixels > fileCanHold) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  return {};
}

fileio::IoResult NoMemoryFor(int64_t width, int64_t height) {
  fileio::IoResult r = fileio::IoResult::Because(fileio::Reason::PictureTooLarge);
  r.width = width;
  r.height = height;
  return r;
}

uint64_t PixelsInRows(uint64_t dataBytes, uint64_t rowBytes, uint64_t lastRowBytes, uint64_t width) {
  if (rowBytes == 0) return 0;
  if (lastRowBytes > rowBytes) lastRowBytes = rowBytes;
  uint64_t rows = dataBytes / rowBytes;
  // The last row may go without its padding.
  if (dataBytes % rowBytes >= lastRowBytes && lastRowBytes > 0) ++rows;
  if (width != 0 && rows > UINT64_MAX / width) return UINT64_MAX;
  return rows * width;
}

uint64_t Expanded(uint64_t compressedBytes, uint64_t ratio) {
  if (ratio != 0 && compressedBytes > UINT64_MAX / ratio) return UINT64_MAX;
  return compressedBytes * ratio;
}

}  // namespace admission
