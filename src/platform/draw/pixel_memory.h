// Zeroed memory for pixels. Large blocks come straight from the system,
// aligned to huge pages and marked for them where the system offers them:
// the first touch of a picture of tens of megabytes then takes a few
// hundred page faults instead of tens of thousands. Small blocks come from
// the heap. A build for the sanitizers (DEVEROVU_PIXELS_ON_HEAP) takes every
// block from the heap, so that they see a read or write past a picture's end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixelmem {

#ifdef DEVEROVU_PIXELS_ON_HEAP
inline constexpr bool kLargeBlocksMapped = false;
#else
inline constexpr bool kLargeBlocksMapped = true;
#endif

// A block of memory; `mapped` is the length of its mapping (0: heap).
struct Block {
  uint8_t* data = nullptr;
  size_t mapped = 0;
};

// `bytes` zeroed bytes (at least one); data is nullptr when memory runs out.
Block AllocateZeroed(size_t bytes);
void Free(const Block& block);

}  // namespace pixelmem
