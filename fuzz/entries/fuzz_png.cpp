#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "codecs/cPNGparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/draw/gdiplus_session.h"

namespace codecs::fuzz {

namespace {

struct Result {
  bool handled = false;
  bool picture = false;
  std::vector<uint8_t> pixels;
};

Result LoadBytes(const std::vector<uint8_t>& bytes) {
  Result r;
  c32bppDIB dib;
  cPNGparser parser;
  r.handled = parser.LoadStream(bytes, dib, 0, static_cast<int32_t>(bytes.size()));
  r.picture = dib.Handle() != nullptr;
  if (r.picture) {
    if (dib.Width() <= 0 || dib.Height() <= 0 || dib.ImageType() != ImageTypes::PNG) __builtin_trap();
    r.pixels.assign(dib.BitsPointer(), dib.BitsPointer() + static_cast<size_t>(dib.Width()) * dib.Height() * 4);
  }
  return r;
}

}  // namespace

// Our own PNG decoder, with zlib and with our own inflate, from bytes and from
// an open file. Reading the file chunk by chunk must give what reading the
// bytes gives. (With and without zlib the pixels may differ: checksums are
// checked only with zlib, and a damaged transparency chunk is then dropped.)
int Png(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 24)) return 0;
  const bool platform = gdiplus::Available(), zlib = modParsers::ZlibAvailable();
  gdiplus::SetAvailable(false);
  const std::vector<uint8_t> bytes(data, data + size);

  modParsers::SetZlibAvailable(false);
  const Result own = LoadBytes(bytes);
  modParsers::SetZlibAvailable(true);
  const Result withZlib = LoadBytes(bytes);
  if (withZlib.handled != own.handled) __builtin_trap();

  // The file path (still with zlib) reads the same bytes chunk by chunk.
  const int fd = memfd_create("png", MFD_CLOEXEC);
  if (fd >= 0) {
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
      c32bppDIB dib;
      cPNGparser parser;
      const bool handled = parser.LoadFile(fd, "", dib);
      if (size > 56) {
        if (handled != withZlib.handled || (dib.Handle() != nullptr) != withZlib.picture) __builtin_trap();
        if (withZlib.picture &&
            (withZlib.pixels.size() != static_cast<size_t>(dib.Width()) * dib.Height() * 4 ||
             !std::equal(withZlib.pixels.begin(), withZlib.pixels.end(), dib.BitsPointer()))) {
          __builtin_trap();
        }
      }
    }
    ::close(fd);
  }

  gdiplus::SetAvailable(platform);
  modParsers::SetZlibAvailable(zlib);
  return 0;
}

}  // namespace codecs::fuzz
