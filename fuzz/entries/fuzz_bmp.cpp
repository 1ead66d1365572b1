#include <vector>

#include "codecs/cBMPparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"

namespace codecs::fuzz {

// The BMP reader with the system picture loader behind it: every BMP
// variant, and JPEG, GIF and ICO data that reach the loader.
int Bmp(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  c32bppDIB surface;
  cBMPparser reader;
  reader.LoadStream(bytes, surface, 0, static_cast<int64_t>(bytes.size()));
  return 0;
}

}  // namespace codecs::fuzz
