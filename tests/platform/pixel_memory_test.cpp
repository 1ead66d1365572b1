// Pixel memory: large blocks are mappings of their own, and a freed block's
// mapping goes back to the system whole.
#include "platform/draw/pixel_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The process's virtual size in pages (the first field of /proc/self/statm).
long VirtualPages() {
  long pages = -1;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = -1;
    std::fclose(f);
  }
  return pages;
}

// A block one byte over 2 MiB is mapped (aligned to a huge page, with room
// to align it), written to its last byte and freed, 100 times: the process
// is no larger afterwards than after the first round. A mapping kept in
// part, or an alignment slack not given back, grows it by at least a page a
// round.
TEST(PixelMemory, AFreedMappingIsGivenBackWhole) {
  if (!pixelmem::kLargeBlocksMapped) GTEST_SKIP() << "this build takes every block from the heap";
  constexpr size_t kBytes = (size_t{2} << 20) + 1;
  const auto round = [] {
    const pixelmem::Block b = pixelmem::AllocateZeroed(kBytes);
    if (b.data == nullptr) return false;
    const bool zeroed = b.data[0] == 0 && b.data[kBytes - 1] == 0;
    b.data[kBytes - 1] = 1;
    const bool mapped = b.mapped >= kBytes;
    pixelmem::Free(b);
    return zeroed && mapped;
  };
  ASSERT_TRUE(round());
  const long before = VirtualPages();
  ASSERT_GT(before, 0);
  int good = 0;
  for (int i = 0; i < 100; ++i) good += round() ? 1 : 0;
  const long after = VirtualPages();
  EXPECT_EQ(good, 100);
  EXPECT_LT(after - before, 100) << "pages before " << before << ", after " << after << " (a page is "
                                 << ::sysconf(_SC_PAGESIZE) << " bytes)";
}

}  // namespace
