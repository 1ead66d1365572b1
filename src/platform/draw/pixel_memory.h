// Zeroed memory for pixels. Large blocks come straight from the system,
// aligned to huge pages and marked for them where the system offers them:
// the first touch of a picture of tens of megabytes then takes a few
// hundred page faults instead of tens of thousands. Small blocks come from
// the heap. A build for the sanitizers (DEVEROVU_PIXELS_ON_HEAP) takes every
// block from the heap, so that they see a read or write past a picture's end.
//
// The first touch of fresh memory is the dearest part of a large picture's
// step on some machines (the system clears every page it hands out). A
// Reuse scope lets a run of steps that frees a picture and then makes
// another of the same size take the freed block again, cleared in place.
// Once the run knows the size of the pictures it still makes (ServeOnly),
// the store keeps no block that cannot serve one of them: such a block goes
// back to the system as soon as it is freed.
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

// While one of these lives (on any thread), a large block that is freed is
// kept, up to kKeptBlocks of them, and the next block asked for with the same
// mapping length takes it back, zeroed, instead of a fresh mapping. When the
// last scope ends, whatever is still kept goes back to the system. Scopes
// nest. Heap blocks are never kept.
class Reuse {
 public:
  Reuse();
  ~Reuse();
  Reuse(const Reuse&) = delete;
  Reuse& operator=(const Reuse&) = delete;
};
inline constexpr int kKeptBlocks = 2;

// The blocks still to be asked for inside the open scopes are of `bytes`
// bytes (the pictures of one composition, made one after the other): from
// now until the last scope ends, the store keeps only blocks that a request
// of that many bytes takes. The blocks it holds of another length go back
// to the system now, and so does every other block freed later, at once. A
// later call names the size anew. Outside any scope it does nothing.
void ServeOnly(size_t bytes);

// How many blocks are kept for reuse now (tests see the scope through it).
int KeptBlockCount();

}  // namespace pixelmem
