#include <span>
#include <vector>

#include "codecs/cBMPparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"

namespace codecs::fuzz {

// The BMP reader with the system picture loader behind it: every BMP
// variant, and JPEG, GIF and ICO data that reach the loader. A start of a
// "BM" file (any part of it) refuses only data the reader gives no picture
// of.
int Bmp(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  c32bppDIB surface;
  cBMPparser reader;
  reader.LoadStream(bytes, surface, 0, static_cast<int64_t>(bytes.size()));
  if (surface.Handle() == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M') return 0;
  for (const size_t head : {size, size / 2, size_t{data[2]} % size, size_t{34}, size_t{18}}) {
    if (head > size) continue;
    if (!cBMPparser::StartRefusal(std::span<const uint8_t>(data, head), size).ok()) __builtin_trap();
  }
  return 0;
}

}  // namespace codecs::fuzz
