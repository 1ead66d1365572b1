/*
 * Sizes a reader's host surface after the shared admission check; every refusal or failed
 * allocation empties the host and notes the reason on it before returning false.
 */
#include "codecs/reader_util.h"

#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"

namespace codecs {

bool SizeHost(c32bppDIB& host, int64_t width, int64_t height, uint64_t fileCanHold) {
  const fileio::IoResult admitted = admission::Admit(width, height, 4, fileCanHold);
  if (!admitted) {
    host.DestroyDIB();
    host.NoteLoadFailure(admitted);
    return false;
  }
  if (!host.InitializeDIB(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    // An allocation that fails after admission is reported as lack of memory, not as a damaged
    // picture.
    return NoMemoryFor(host, width, height);
  }
  return true;
}

bool NoMemoryFor(c32bppDIB& host, int64_t width, int64_t height) {
  host.DestroyDIB();
  host.NoteLoadFailure(admission::NoMemoryFor(width, height));
  return false;
}

}  // namespace codecs
