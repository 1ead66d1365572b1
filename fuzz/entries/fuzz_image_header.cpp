#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "entries/fuzz_entries.h"
#include "image/clsImageHeader.h"
#include "platform/base/fileio.h"

namespace codecs::fuzz {

// The probe reads files: the bytes go to an anonymous in-memory file.
int ImageHeader(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("header", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (fileio::WriteAll(fd, data, size)) {
    clsImageHeader probe;
    probe.Load("/proc/self/fd/" + std::to_string(fd));
  }
  ::close(fd);
  return 0;
}

}  // namespace codecs::fuzz
