#include "platform/draw/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace pixelmem {
namespace {

constexpr size_t kHuge = size_t{2} << 20;

}  // namespace

Block AllocateZeroed(size_t bytes) {
  Block b;
  if (bytes < kHuge || !kLargeBlocksMapped) {
    b.data = static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
    return b;
  }
  if (bytes > SIZE_MAX - 2 * kHuge) return b;
  const size_t length = (bytes + kHuge - 1) / kHuge * kHuge;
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
  return b;
}

void Free(const Block& block) {
  if (block.data == nullptr) return;
  if (block.mapped != 0) {
    ::munmap(block.data, block.mapped);
  } else {
    std::free(block.data);
  }
}

}  // namespace pixelmem
