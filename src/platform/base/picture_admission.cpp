/*
 * Holds the process-wide pixel limit in an atomic and a per-thread caller limit, and turns a
 * declared picture size into either admission or a typed refusal. CallerLimit objects stack on one
 * thread. Each saves the limit it found and restores it when destroyed, so they must end in
 * reverse order of creation, as scoped objects do. The saturating helpers at the end compute the
 * file bound that Admit takes as fileCanHold.
 */
#include "platform/base/picture_admission.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace admission {

namespace {
std::atomic<uint64_t> g_maxPixels{uint64_t{1} << 28};
}  // namespace

uint64_t MaxPixels() { return g_maxPixels.load(std::memory_order_relaxed); }
void SetMaxPixels(uint64_t pixels) { g_maxPixels.store(pixels, std::memory_order_relaxed); }

namespace {
// The lowest limit a caller of this thread holds (none: kUnbounded).
thread_local uint64_t t_callerLimit = kUnbounded;
}  // namespace

CallerLimit::CallerLimit(uint64_t pixels) : previous_(t_callerLimit) {
  // The limit only ever goes down. With 1000 held, a new CallerLimit(5000) leaves 1000 in force,
  // and its destructor puts 1000 back.
  if (pixels < t_callerLimit) t_callerLimit = pixels;
}
CallerLimit::~CallerLimit() { t_callerLimit = previous_; }

uint64_t PixelLimit() { return std::min(MaxPixels(), t_callerLimit); }

namespace {
fileio::IoResult TooLarge(int64_t width, int64_t height, int errnum) {
  fileio::IoResult r = fileio::IoResult::Because(fileio::Reason::PictureTooLarge);
  r.errnum = errnum;
  r.width = width;
  r.height = height;
  return r;
}
}  // namespace

fileio::IoResult Admit(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t fileCanHold) {
  if (width < 1 || height < 1) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  // A side beyond 31 bits is refused before the product is taken, which
  // then fits 64 bits.
  if (width > INT32_MAX || height > INT32_MAX) return TooLarge(width, height, 0);
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The size limits are checked before the file's own bound, so a huge declared size is reported
  // as too large rather than as a damaged file.
  if (pixels > PixelLimit()) return TooLarge(width, height, 0);
  // With 4 bytes a pixel the bound is 2^30 / 4 = 2^28 pixels. A bytesPerPixel of 0 skips this
  // check instead of dividing by zero.
  if (bytesPerPixel > 0 && pixels > kMaxPictureBytes / bytesPerPixel) return TooLarge(width, height, 0);
  if (pixels > fileCanHold) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  return {};
}

fileio::IoResult TooLargeFor(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  return TooLarge(width, height, 0);
}

fileio::IoResult NoMemoryFor(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  return TooLarge(width, height, ENOMEM);
}

bool MemoryRanOut(const fileio::IoResult& why) {
  return why.reason == fileio::Reason::OutOfMemory ||
         (why.reason == fileio::Reason::PictureTooLarge && why.errnum == ENOMEM);
}

uint64_t PixelsInRows(uint64_t dataBytes, uint64_t rowBytes, uint64_t lastRowBytes, uint64_t width) {
  if (rowBytes == 0) return 0;
  if (lastRowBytes > rowBytes) lastRowBytes = rowBytes;
  // Example: dataBytes 45, rowBytes 12 and lastRowBytes 9 give 3 whole rows plus a 9-byte
  // remainder that still holds the unpadded last row, so 4 rows.
  uint64_t rows = dataBytes / rowBytes;
  // The last row may go without its padding.
  if (dataBytes % rowBytes >= lastRowBytes && lastRowBytes > 0) ++rows;
  return Times(rows, width);
}

uint64_t Expanded(uint64_t compressedBytes, uint64_t ratio) { return Times(compressedBytes, ratio); }

uint64_t Times(uint64_t a, uint64_t b) {
  // b > kUnbounded / a is true exactly when a * b would exceed 64 bits. A zero a never saturates.
  if (a != 0 && b > kUnbounded / a) return kUnbounded;
  return a * b;
}

}  // namespace admission
