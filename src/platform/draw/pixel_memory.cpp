#include "platform/draw/pixel_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/draw/row_bands.h"

namespace pixelmem {
namespace {

constexpr size_t kHuge = size_t{2} << 20;
// A block at least this large has its pages cleared (or first touched) on
// every processor at once: on some machines the system's clearing of fresh
// pages is the dearest part of a large picture's first step.
constexpr size_t kTouchOnEveryProcessor = size_t{32} << 20;
constexpr size_t kPage = size_t{4} << 10;

// Zeroes `bytes` bytes at `data`: memory the process holds already is
// cleared, fresh pages are only touched (the system hands them out zeroed).
// Large blocks are done in pieces of whole huge pages on every processor.
void Clear(uint8_t* data, size_t bytes, bool fresh) {
  const auto piece = [&](size_t from, size_t to) {
    if (!fresh) {
      std::memset(data + from, 0, to - from);
      return;
    }
    for (size_t at = from; at < to; at += kPage) data[at] = 0;
  };
  if (bytes < kTouchOnEveryProcessor) {
    piece(0, bytes);
    return;
  }
  const size_t pieces = (bytes + kHuge - 1) / kHuge;
  rowbands::Run(pieces, [&](size_t k) { piece(k * kHuge, std::min(bytes, (k + 1) * kHuge)); });
}

// The blocks a Reuse scope keeps, how many scopes are open, and the only
// mapping length the store keeps (0: any).
struct Kept {
  std::mutex mutex;
  int scopes = 0;
  int count = 0;
  Block blocks[kKeptBlocks];
  size_t served = 0;
};

Kept& Store() {
  static Kept kept;
  return kept;
}

// A kept block of this mapping length, taken out of the store; none when
// there is none.
Block TakeKept(size_t length) {
  Kept& k = Store();
  std::lock_guard<std::mutex> lock(k.mutex);
  for (int i = 0; i < k.count; ++i) {
    if (k.blocks[i].mapped == length) {
      const Block b = k.blocks[i];
      k.blocks[i] = k.blocks[--k.count];
      k.blocks[k.count] = {};
      return b;
    }
  }
  return {};
}

// The mapping length of a large block of `bytes` bytes (0 for one the heap
// gives, or one too large for any mapping).
size_t MappingLength(size_t bytes) {
  if (bytes < kHuge || !kLargeBlocksMapped || bytes > SIZE_MAX - 2 * kHuge) return 0;
  return (bytes + kHuge - 1) / kHuge * kHuge;
}

// Keeps a freed mapped block while a scope is open; false when it is not
// kept (no scope, the store is full, or the block serves no request still
// to come).
bool Keep(const Block& block) {
  Kept& k = Store();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.scopes == 0 || k.count == kKeptBlocks || (k.served != 0 && block.mapped != k.served)) return false;
  k.blocks[k.count++] = block;
  return true;
}

}  // namespace

Block AllocateZeroed(size_t bytes) {
  Block b;
  if (bytes < kHuge || !kLargeBlocksMapped) {
    b.data = static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
    return b;
  }
  const size_t length = MappingLength(bytes);
  if (length == 0) return b;
  if (const Block kept = TakeKept(length); kept.data != nullptr) {
    // Its pages are the process's already: clearing them is a pass over
    // memory, not a page fault each.
    Clear(kept.data, bytes, false);
    return kept;
  }
  void* raw = ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return b;
  // Keep the aligned middle; give back the ends.
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (base + kHuge - 1) / kHuge * kHuge;
  if (aligned > base) ::munmap(raw, aligned - base);
  const uintptr_t tail = aligned + length;
  const uintptr_t end = base + length + kHuge;
  if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
  b.data = reinterpret_cast<uint8_t*>(aligned);
  b.mapped = length;
#ifdef MADV_HUGEPAGE
  ::madvise(b.data, b.mapped, MADV_HUGEPAGE);
#endif
  if (bytes >= kTouchOnEveryProcessor) Clear(b.data, bytes, true);
  return b;
}

void Free(const Block& block) {
  if (block.data == nullptr) return;
  if (block.mapped != 0) {
    if (!Keep(block)) ::munmap(block.data, block.mapped);
  } else {
    std::free(block.data);
  }
}

Reuse::Reuse() {
  Kept& k = Store();
  std::lock_guard<std::mutex> lock(k.mutex);
  ++k.scopes;
}

Reuse::~Reuse() {
  Kept& k = Store();
  Block release[kKeptBlocks];
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (--k.scopes > 0) return;
    for (; n < k.count; ++n) {
      release[n] = k.blocks[n];
      k.blocks[n] = {};
    }
    k.count = 0;
    k.served = 0;
  }
  for (int i = 0; i < n; ++i) ::munmap(release[i].data, release[i].mapped);
}

void ServeOnly(size_t bytes) {
  Kept& k = Store();
  Block release[kKeptBlocks];
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.scopes == 0) return;
    // A size the heap serves keeps nothing of the mapped ones.
    k.served = MappingLength(bytes);
    if (k.served == 0) k.served = SIZE_MAX;
    int kept = 0;
    for (int i = 0; i < k.count; ++i) {
      if (k.blocks[i].mapped == k.served) {
        k.blocks[kept++] = k.blocks[i];
      } else {
        release[n++] = k.blocks[i];
      }
    }
    for (int i = kept; i < k.count; ++i) k.blocks[i] = {};
    k.count = kept;
  }
  for (int i = 0; i < n; ++i) ::munmap(release[i].data, release[i].mapped);
}

int KeptBlockCount() {
  Kept& k = Store();
  std::lock_guard<std::mutex> lock(k.mutex);
  return k.count;
}

}  // namespace pixelmem
