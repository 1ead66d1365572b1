#include "codecs/reader_util.h"

#include <climits>

#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio.h"

namespace codecs {

bool SizeHost(c32bppDIB& host, int64_t width, int64_t height) {
  if (width < 1 || height < 1) {
    host.DestroyDIB();
    return false;
  }
  // A side beyond 31 bits is refused before the product is taken, which
  // then fits 64 bits.
  if (width > INT32_MAX || height > INT32_MAX ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > imageio::MaxPixels() ||
      !host.InitializeDIB(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    host.DestroyDIB();
    host.NoteTooLarge(width, height);
    return false;
  }
  return true;
}

}  // namespace codecs
