// The one admission of a picture a reader decodes, and the bounds of what a
// file's data can fill that the readers give it.
#include "platform/base/picture_admission.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <thread>

#include "support/watchdog.h"

namespace {

using fileio::IoResult;
using fileio::Reason;

// The refusal given when a side is below 1 or the file's data cannot fill the picture. It carries
// no size.
IoResult Damaged() { return IoResult::Because(Reason::NotAPicture); }
// The refusal for size, carrying both sides. errnum defaults to 0, so only the memory case further
// down passes ENOMEM.
IoResult TooLarge(int64_t w, int64_t h, int errnum = 0) {
  IoResult r = IoResult::Because(Reason::PictureTooLarge);
  r.errnum = errnum;
  r.width = w;
  r.height = h;
  return r;
}

// The pixel limit for the life of a scope.
class PixelLimit {
 public:
  // The current process-wide limit is saved before the new one is set, so the destructor puts it
  // back when the scope ends, even after a failed ASSERT returns early. Copying is deleted so no
  // second object can restore the saved value out of order.
  explicit PixelLimit(uint64_t pixels) : saved_(admission::MaxPixels()) { admission::SetMaxPixels(pixels); }
  ~PixelLimit() { admission::SetMaxPixels(saved_); }
  PixelLimit(const PixelLimit&) = delete;
  PixelLimit& operator=(const PixelLimit&) = delete;

 private:
  uint64_t saved_;
};

TEST(PictureAdmission, JudgesTheSizeLimitsFirstThenWhatTheFileCanFill) {
  constexpr uint64_t kAll = admission::kUnbounded;
  // 16384 is 2^14, so its square is 2^28 pixels, or 2^30 bytes at 4 bytes a pixel.
  constexpr int64_t kSide = 16384;  // 16384 x 16384 is 2^28 pixels, the default limit
  struct Case {
    const char* name;
    int64_t w, h;
    uint64_t bytesPerPixel, canHold;
    IoResult expected;
  };
  // The size checks come before the fill check. The row with canHold 0 still expects TooLarge, not
  // Damaged. At 4 bytes a pixel, 2^28 pixels pass, but at 5 bytes the same pixels are refused, so
  // the byte bound lies between 4·2^28 and 5·2^28 bytes. canHold counts pixels: 640·480 − 1 leaves
  // one pixel unfilled, and kSide fills only one row of the 16384 × 16384 picture.
  const Case cases[] = {
      {"a small picture its file fills", 640, 480, 4, 640 * 480, {}},
      {"the limit exactly, 4 bytes a pixel", kSide, kSide, 4, kAll, {}},
      {"a strip of the limit's pixels", int64_t{1} << 28, 1, 4, kAll, {}},
      {"one pixel beyond the limit", kSide + 1, kSide, 4, kAll, TooLarge(kSide + 1, kSide)},
      {"the limit's pixels at 5 bytes a pixel pass the bytes a picture may take", kSide, kSide, 5, kAll,
       TooLarge(kSide, kSide)},
      {"a side of 2^31 - 1 and its pixels beyond the limit", INT32_MAX, 1, 4, kAll, TooLarge(INT32_MAX, 1)},
      {"a side beyond 31 bits", int64_t{INT32_MAX} + 1, 1, 4, kAll, TooLarge(int64_t{INT32_MAX} + 1, 1)},
      {"sides whose product needs 64 bits", INT64_MAX, INT64_MAX, 4, kAll, TooLarge(INT64_MAX, INT64_MAX)},
      {"beyond the limit, whatever the file holds", kSide + 1, kSide, 4, 0, TooLarge(kSide + 1, kSide)},
      {"one pixel more than the file can fill", 640, 480, 4, 640 * 480 - 1, Damaged()},
      {"the limit, from data that fills one row", kSide, kSide, 4, kSide, Damaged()},
      {"no width", 0, 480, 4, kAll, Damaged()},
      {"a negative height", 640, -1, 4, kAll, Damaged()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An admitted picture gives the default IoResult, written as {} in the table.
    EXPECT_EQ(admission::Admit(c.w, c.h, c.bytesPerPixel, c.canHold), c.expected);
  }
}

TEST(PictureAdmission, TheLimitMayBeLoweredAndTooLargeIsToldWithTheSize) {
  // With the limit at 48 pixels, 8×6 and 48×1 are exactly 48 and pass, while 7×7 is 49 and is
  // refused.
  PixelLimit limit(48);
  EXPECT_TRUE(admission::Admit(8, 6, 4, admission::kUnbounded).ok());
  EXPECT_TRUE(admission::Admit(48, 1, 4, admission::kUnbounded).ok());
  const IoResult refused = admission::Admit(7, 7, 4, admission::kUnbounded);
  EXPECT_EQ(refused, TooLarge(7, 7));
  // The refusal's text names the size as width x height.
  EXPECT_NE(refused.Text().find("7x7"), std::string::npos) << refused.Text();
}

// A caller's lower limit binds the admissions of its own thread while it
// lives: of the limits held at once the lowest, and never more than the
// process-wide limit, which stays as it was for every other thread.
TEST(PictureAdmission, ACallersLimitBindsItsOwnThreadWhileItLives) {
  constexpr uint64_t kAll = admission::kUnbounded;
  const uint64_t processWide = admission::MaxPixels();
  {
    // 40×25 is exactly 1000 pixels and passes; 40×26 is 1040 and is refused. MaxPixels still
    // reports the process-wide value.
    const admission::CallerLimit limit(1000);
    EXPECT_EQ(admission::PixelLimit(), 1000u);
    EXPECT_EQ(admission::MaxPixels(), processWide);
    EXPECT_TRUE(admission::Admit(40, 25, 4, kAll).ok());
    EXPECT_EQ(admission::Admit(40, 26, 4, kAll), TooLarge(40, 26));
    {
      // A higher caller limit held at the same time does not raise the bound; the lowest limit
      // held wins.
      const admission::CallerLimit higher(5000);
      EXPECT_EQ(admission::PixelLimit(), 1000u);
      const admission::CallerLimit lower(500);
      EXPECT_EQ(admission::PixelLimit(), 500u);
      // 1000 pixels now exceeds the inner limit of 500.
      EXPECT_EQ(admission::Admit(40, 25, 4, kAll), TooLarge(40, 25));
    }
    // Once the inner limits end, the outer 1000 binds again.
    EXPECT_EQ(admission::PixelLimit(), 1000u);
    {
      // A process-wide limit of 800, below the caller's 1000, becomes the effective bound.
      PixelLimit lowerForAll(800);
      EXPECT_EQ(admission::PixelLimit(), 800u);
    }
    // Both values start as failures, so a thread that never ran leaves the checks failing.
    IoResult besideIt = TooLarge(0, 0);
    uint64_t limitBesideIt = 0;
    testutil::WithinTime(10, "an admission on another thread", [&] {
      std::thread other([&] {
        // On another thread the caller's 1000 does not apply, so 1040 pixels pass under the
        // process-wide limit.
        besideIt = admission::Admit(40, 26, 4, kAll);
        limitBesideIt = admission::PixelLimit();
      });
      other.join();
    });
    EXPECT_TRUE(besideIt.ok()) << besideIt.Text();
    EXPECT_EQ(limitBesideIt, processWide);
  }
  // After the caller's limit ends, this thread is back to the process-wide limit.
  EXPECT_EQ(admission::PixelLimit(), processWide);
  EXPECT_TRUE(admission::Admit(40, 26, 4, kAll).ok());
}

TEST(PictureAdmission, MemoryThatRanOutIsToldAsTooLargeWithTheSizeAndTheSystemsReason) {
  const IoResult noMemory = admission::NoMemoryFor(6000, 4000);
  // A memory shortage is reported as PictureTooLarge with both sides and errnum ENOMEM.
  EXPECT_EQ(noMemory, TooLarge(6000, 4000, ENOMEM));
  EXPECT_NE(noMemory.Text().find("6000x4000"), std::string::npos) << noMemory.Text();
  EXPECT_TRUE(admission::MemoryRanOut(noMemory));
  EXPECT_TRUE(admission::MemoryRanOut(IoResult::Because(Reason::OutOfMemory)));
  // A size beyond the limits, or a damaged file, is no shortage of memory.
  EXPECT_FALSE(admission::MemoryRanOut(admission::Admit(70000, 70000, 4, admission::kUnbounded)));
  // The same size as NoMemoryFor, but without ENOMEM, does not count as memory running out.
  EXPECT_FALSE(admission::MemoryRanOut(admission::TooLargeFor(6000, 4000)));
  EXPECT_FALSE(admission::MemoryRanOut(Damaged()));
  EXPECT_FALSE(admission::MemoryRanOut({}));
  // No size of 0 is ever told: a side below 1 is no picture at all.
  for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 0}, {0, 5}, {5, -1}}) {
    // A side of 0 or below gives Damaged from both builders, never a size.
    EXPECT_EQ(admission::NoMemoryFor(w, h), Damaged());
    EXPECT_EQ(admission::TooLargeFor(w, h), Damaged());
  }
  EXPECT_EQ(admission::TooLargeFor(6000, 4000), TooLarge(6000, 4000));
}

TEST(PictureAdmission, RowsAFileHoldsMayLackTheLastRowsPaddingOnly) {
  struct Case {
    const char* name;
    uint64_t dataBytes, rowBytes, lastRowBytes, width, pixels;
  };
  // Rows of 12 bytes (3 pixels of 3 bytes and 3 bytes of padding).
  const Case cases[] = {
      {"two whole rows", 24, 12, 9, 3, 6},
      {"a second row without its padding", 21, 12, 9, 3, 6},
      {"a second row one byte short", 20, 12, 9, 3, 3},
      {"rows that need all their bytes", 23, 12, 12, 3, 3},
      {"no data", 0, 12, 9, 3, 0},
      {"a zero row length", 100, 0, 0, 3, 0},
      {"rows beyond 64 bits of pixels", UINT64_MAX, 1, 1, 2, admission::kUnbounded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With rows of 12 bytes whose last row needs only 9: 21 bytes hold 12 + 9, so 2 rows or 6
    // pixels; 20 bytes hold 1 row and 8 bytes short of the next, so 3 pixels. When the last row
    // needs all 12 bytes, 23 bytes hold only 1 row. A row length of 0 gives 0, and a row count
    // times a width that overflows 64 bits gives kUnbounded.
    EXPECT_EQ(admission::PixelsInRows(c.dataBytes, c.rowBytes, c.lastRowBytes, c.width), c.pixels);
  }
  // As this line shows, kDeflateRatio is 1032.
  EXPECT_EQ(admission::Expanded(64, admission::kDeflateRatio), 64u * 1032u);
  // (2^64 − 1)/2 × 3 overflows, so the result saturates to kUnbounded.
  EXPECT_EQ(admission::Expanded(UINT64_MAX / 2, 3), admission::kUnbounded);
  // A zero factor gives 0 even against the largest value.
  EXPECT_EQ(admission::Times(0, UINT64_MAX), 0u);
  EXPECT_EQ(admission::Times(1u << 31, 1u << 31), uint64_t{1} << 62);
  // 2^31·2^31 is 2^62 and fits, but 2^32·2^32 is 2^64 and saturates.
  EXPECT_EQ(admission::Times(uint64_t{1} << 32, uint64_t{1} << 32), admission::kUnbounded);
}

}  // namespace
