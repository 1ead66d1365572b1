#include <vector>

#include "codecs/cICOparser.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"

namespace codecs::fuzz {

// The first byte picks the wanted size and depth, so that every entry of a
// multi-entry file gets chosen some time; the rest is the icon file.
int Ico(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int32_t kSizes[] = {0, 16, 24, 32, 48, 64, 256, 1};
  static const int32_t kDepths[] = {32, 1, 4, 8, 16, 24, 0, 33};
  const int32_t wanted = kSizes[data[0] & 7];
  const int32_t depth = kDepths[(data[0] >> 3) & 7];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  c32bppDIB surface;
  cICOparser reader;
  int64_t length = 0;
  reader.LoadStream(bytes, wanted, wanted, &surface, 0, length, depth);
  cICOparser directoryOnly;
  length = 0;
  directoryOnly.LoadStream(bytes, 0, 0, nullptr, 0, length, 32);
  for (int32_t i = 1; i <= directoryOnly.IconCount() && i <= 64; ++i) {
    directoryOnly.ColorCount(i);
    directoryOnly.ColorByteOffset(i);
  }
  return 0;
}

}  // namespace codecs::fuzz
