// Pixel memory: large blocks are mappings of their own, and a freed block's
// mapping goes back to the system whole, at once or, inside a reuse scope,
// once the block has served again or the scope has ended; a scope told the
// size it still serves keeps nothing else.
#include "platform/draw/pixel_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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

// Inside a scope a freed block serves the next block of its mapping length,
// zeroed; one of another length is mapped afresh; no more than kKeptBlocks
// are kept; an inner scope's end keeps them, the outer one's gives them all
// back. Outside any scope nothing is kept.
TEST(PixelMemory, AReuseScopeHandsAFreedBlockBackZeroed) {
  if (!pixelmem::kLargeBlocksMapped) GTEST_SKIP() << "this build takes every block from the heap";
  constexpr size_t kBytes = (size_t{4} << 20) + 12345;
  const auto allZero = [](const pixelmem::Block& b, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
      if (b.data[i] != 0) return false;
    }
    return true;
  };
  pixelmem::Free(pixelmem::AllocateZeroed(kBytes));
  EXPECT_EQ(pixelmem::KeptBlockCount(), 0) << "kept without a scope";
  const long before = VirtualPages();
  {
    pixelmem::Reuse outer;
    const pixelmem::Block first = pixelmem::AllocateZeroed(kBytes);
    ASSERT_NE(first.data, nullptr);
    std::memset(first.data, 0xA5, kBytes);
    pixelmem::Free(first);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 1);
    // A little smaller: the same mapping length.
    const pixelmem::Block again = pixelmem::AllocateZeroed(kBytes - 1000);
    EXPECT_EQ(again.data, first.data) << "the freed block did not serve again";
    EXPECT_EQ(again.mapped, first.mapped);
    EXPECT_TRUE(allZero(again, kBytes - 1000)) << "a block served again holds its old pixels";
    EXPECT_EQ(pixelmem::KeptBlockCount(), 0);
    const pixelmem::Block other = pixelmem::AllocateZeroed(kBytes + (size_t{2} << 20));
    ASSERT_NE(other.data, nullptr);
    const pixelmem::Block third = pixelmem::AllocateZeroed(kBytes);
    ASSERT_NE(third.data, nullptr);
    {
      pixelmem::Reuse inner;
      pixelmem::Free(again);
      pixelmem::Free(other);
      pixelmem::Free(third);  // one more than is kept: given back now
      EXPECT_EQ(pixelmem::KeptBlockCount(), pixelmem::kKeptBlocks);
    }
    EXPECT_EQ(pixelmem::KeptBlockCount(), pixelmem::kKeptBlocks) << "an inner scope gave the blocks back";
    // The larger length takes only its own kind.
    const pixelmem::Block larger = pixelmem::AllocateZeroed(kBytes + (size_t{2} << 20));
    EXPECT_EQ(larger.data, other.data);
    EXPECT_TRUE(allZero(larger, kBytes + (size_t{2} << 20)));
    pixelmem::Free(larger);
  }
  EXPECT_EQ(pixelmem::KeptBlockCount(), 0) << "the blocks stayed after the last scope";
  const long after = VirtualPages();
  EXPECT_LT(after - before, 100) << "pages before " << before << ", after " << after;
}

// Once the scope is told the size of the blocks still to come, a block of
// another length goes back to the system as soon as it is freed, and one the
// store held already goes back then; a block of that size is still kept and
// served again. The next scope keeps any block again, and the size told
// outside a scope is forgotten.
TEST(PixelMemory, AScopeToldItsSizeKeepsNoBlockOfAnother) {
  if (!pixelmem::kLargeBlocksMapped) GTEST_SKIP() << "this build takes every block from the heap";
  constexpr size_t kBytes = (size_t{8} << 20) + 4321, kOther = kBytes + (size_t{6} << 20);
  const long page = ::sysconf(_SC_PAGESIZE);
  const long otherPages = static_cast<long>(kOther / static_cast<size_t>(page));
  pixelmem::ServeOnly(kBytes);  // no scope: nothing to tell
  {
    pixelmem::Reuse scope;
    const pixelmem::Block picture = pixelmem::AllocateZeroed(kBytes);
    const pixelmem::Block larger = pixelmem::AllocateZeroed(kOther);
    const pixelmem::Block held = pixelmem::AllocateZeroed(kOther);
    ASSERT_TRUE(picture.data != nullptr && larger.data != nullptr && held.data != nullptr);
    pixelmem::Free(held);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 1) << "a block of any size is kept before the size is told";
    long before = VirtualPages();
    pixelmem::ServeOnly(kBytes - 1000);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 0) << "the held block of another size stayed";
    EXPECT_GE(before - VirtualPages(), otherPages) << "the held block was not given back";
    before = VirtualPages();
    pixelmem::Free(larger);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 0) << "a block of another size was kept";
    EXPECT_GE(before - VirtualPages(), otherPages) << "a block of another size was not given back at once";
    pixelmem::Free(picture);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 1) << "a block of the size told went back";
    const pixelmem::Block again = pixelmem::AllocateZeroed(kBytes);
    EXPECT_EQ(again.data, picture.data) << "the block of the size told did not serve again";
    pixelmem::Free(again);
  }
  EXPECT_EQ(pixelmem::KeptBlockCount(), 0);
  pixelmem::Reuse next;
  pixelmem::Free(pixelmem::AllocateZeroed(kOther));
  EXPECT_EQ(pixelmem::KeptBlockCount(), 1) << "the size told outlived its scope";
}

// A scope told a size the heap serves (a small picture's composition) keeps
// no mapped block at all: the blocks it held go back when it is told, and a
// large block freed after (a large source let go) goes back at once rather
// than stay resident for nothing that could take it.
TEST(PixelMemory, AScopeToldASizeTheHeapServesKeepsNoMappedBlock) {
  if (!pixelmem::kLargeBlocksMapped) GTEST_SKIP() << "this build takes every block from the heap";
  constexpr size_t kLarge = (size_t{8} << 20) + 4321;
  const long pages = static_cast<long>(kLarge / static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
  for (const size_t told : {size_t{0}, size_t{1000}, (size_t{2} << 20) - 1}) {
    SCOPED_TRACE("size told: " + std::to_string(told));
    pixelmem::Reuse scope;
    const pixelmem::Block held = pixelmem::AllocateZeroed(kLarge);
    const pixelmem::Block source = pixelmem::AllocateZeroed(kLarge);
    ASSERT_TRUE(held.data != nullptr && source.data != nullptr);
    pixelmem::Free(held);
    ASSERT_EQ(pixelmem::KeptBlockCount(), 1);
    long before = VirtualPages();
    pixelmem::ServeOnly(told);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 0) << "a mapped block stayed for a size the heap serves";
    EXPECT_GE(before - VirtualPages(), pages) << "the held block was not given back";
    before = VirtualPages();
    pixelmem::Free(source);
    EXPECT_EQ(pixelmem::KeptBlockCount(), 0) << "a mapped block was kept for a size the heap serves";
    EXPECT_GE(before - VirtualPages(), pages) << "the freed block was not given back at once";
  }
  EXPECT_EQ(pixelmem::KeptBlockCount(), 0);
}

// A block large enough to be cleared on every processor is zero in every
// byte, fresh and, inside a scope, served again after it was written all
// over; its length need not be a whole number of huge pages or pieces.
TEST(PixelMemory, ALargeBlockIsZeroFreshAndServedAgain) {
  constexpr size_t kBytes = (size_t{40} << 20) + 4096 * 3 + 17;
  const auto allZero = [](const pixelmem::Block& b) {
    for (size_t i = 0; i < kBytes; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, b.data + i, std::min<size_t>(8, kBytes - i));
      if (word != 0) return false;
    }
    return true;
  };
  pixelmem::Reuse scope;
  const pixelmem::Block fresh = pixelmem::AllocateZeroed(kBytes);
  ASSERT_NE(fresh.data, nullptr);
  EXPECT_TRUE(allZero(fresh)) << "a fresh block holds something";
  std::memset(fresh.data, 0x5A, kBytes);
  pixelmem::Free(fresh);
  const pixelmem::Block again = pixelmem::AllocateZeroed(kBytes);
  ASSERT_NE(again.data, nullptr);
  if (pixelmem::kLargeBlocksMapped) {
    EXPECT_EQ(again.data, fresh.data);
  }
  EXPECT_TRUE(allZero(again)) << "a block served again holds its old pixels";
  pixelmem::Free(again);
}

}  // namespace
