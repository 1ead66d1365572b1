#include <span>
#include <vector>

#include "codecs/cGIFparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio_probe.h"

namespace codecs::fuzz {

// The GIF reader; a start of the data (any part of it) refuses only data
// the reader gives no picture of: neither the reader's start refusal nor
// the header probe's finding it damaged.
int Gif(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  c32bppDIB surface;
  cGIFparser reader;
  reader.LoadStream(bytes, surface, 0, static_cast<int64_t>(bytes.size()));
  if (surface.Handle() == nullptr) return 0;
  for (const size_t head : {size, size / 2, size > 0 ? size_t{data[size - 1]} % size : size_t{0}}) {
    const std::span<const uint8_t> start(data, head);
    if (!cGIFparser::StartRefusal(start).ok() || imageio::ProbeHeader(start.data(), head).damaged) __builtin_trap();
  }
  return 0;
}

}  // namespace codecs::fuzz
