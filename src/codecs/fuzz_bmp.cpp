#include "codecs/fuzz_entries.h"

namespace codecs::fuzz {

// Replaced by the real decoder call once the reader exists.
int Bmp(const uint8_t*, size_t) { return 0; }

}  // namespace codecs::fuzz
