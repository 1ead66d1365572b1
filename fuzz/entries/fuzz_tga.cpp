#include <span>
#include <vector>

#include "codecs/cTGAparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"

namespace codecs::fuzz {

// The TGA reader; a start of the data (any part of it, of a TGA header at
// least) refuses only data the reader gives no picture of.
int Tga(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  c32bppDIB surface;
  cTGAparser reader;
  reader.LoadStream(bytes, surface, 0, static_cast<int64_t>(bytes.size()));
  if (surface.Handle() == nullptr) return 0;
  for (const size_t head : {size, size / 2, size_t{18}}) {
    if (head >= 18 && !cTGAparser::StartRefusal(std::span<const uint8_t>(data, head), size).ok()) __builtin_trap();
  }
  return 0;
}

}  // namespace codecs::fuzz
