#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <vector>

#include "codecs/cPNGparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/imageio.h"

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

// A start of the data (any part of it) refuses only data that gives no
// picture.
void StartRefusesNoPicture(const uint8_t* data, size_t size, bool picture) {
  if (!picture) return;
  for (const size_t head : {size, size / 2, size > 0 ? size_t{data[size - 1]} % size : size_t{0}, size_t{41}}) {
    if (head <= size && !cPNGparser::StartRefusal(std::span<const uint8_t>(data, head), size).ok()) __builtin_trap();
  }
}

}  // namespace

// Our own PNG decoder, with zlib and with our own inflate, from bytes and from
// an open file. Reading the file chunk by chunk must give what reading the
// bytes gives. (With and without zlib the pixels may differ: checksums are
// checked only with zlib, and a damaged transparency chunk is then dropped.)
// A start of the data refuses none that gives a picture.
int Png(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 24)) return 0;
  const bool platform = gdiplus::Available(), zlib = modParsers::ZlibAvailable();
  const uint64_t savedLimit = imageio::MaxPixels();
  imageio::SetMaxPixels(uint64_t{1} << 22);  // 4 megapixels (16 MiB) at most
  gdiplus::SetAvailable(false);
  const std::vector<uint8_t> bytes(data, data + size);

  modParsers::SetZlibAvailable(false);
  const Result own = LoadBytes(bytes);
  StartRefusesNoPicture(data, size, own.picture);
  modParsers::SetZlibAvailable(true);
  const Result withZlib = LoadBytes(bytes);
  StartRefusesNoPicture(data, size, withZlib.picture);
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
  imageio::SetMaxPixels(savedLimit);
  return 0;
}

}  // namespace codecs::fuzz
