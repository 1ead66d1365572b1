#include <algorithm>
#include <span>
#include <vector>

#include "codecs/cTGAparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"

namespace codecs::fuzz {

// The TGA reader; a start of the data (any part of it, shorter than a TGA
// header too) refuses only data the reader gives no picture of, and the
// size a start's header declares is the picture's.
int Tga(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  c32bppDIB surface;
  cTGAparser reader;
  reader.LoadStream(bytes, surface, 0, static_cast<int64_t>(bytes.size()));
  if (surface.Handle() == nullptr) return 0;
  for (const size_t head : {size, size / 2, size_t{18}, size_t{data[size - 1]} % 18}) {
    const std::span<const uint8_t> start(data, std::min(head, size));
    if (!cTGAparser::StartRefusal(start, size).ok()) __builtin_trap();
    int64_t w = 0, h = 0;
    if (cTGAparser::DeclaredSize(start, size, w, h) != (start.size() >= cTGAparser::kHeaderBytes)) __builtin_trap();
    if (w != 0 && (w != surface.Width() || h != surface.Height())) __builtin_trap();
  }
  return 0;
}

}  // namespace codecs::fuzz
