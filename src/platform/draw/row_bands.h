// Pixel work in bands of whole rows, run side by side on the processors.
//
// A step whose rows do not depend on one another gives the same bytes in
// bands as in one pass: each band is one part, and the parts run on up to
// one thread a processor, the calling thread among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/draw/pixel_view.h"

namespace rowbands {

// The processors there are (at least 1).
unsigned Processors();

// How many threads a piece of work may run on: `count`, or one a processor
// when it is 0 (the default).
struct Threads {
  unsigned count = 0;
  // The number meant (at least 1).
  unsigned Resolved() const { return count != 0 ? count : Processors(); }
};

// Runs part(i) once for every i in [0, count), on up to `threads` threads
// (never more than there are parts), the calling thread among them, and
// returns when every part has returned. A thread that cannot be started
// leaves its parts to the others. False when a part threw (the others still
// ran).
bool Run(size_t count, const std::function<void(size_t)>& part, Threads threads = {});

// The rows of a region cut into at most `bands` bands of equal height,
// every cut on a multiple of `unit` rows from the region's top; the last
// band takes what is left (so there may be fewer bands, when there are not
// enough units or the division leaves few rows over). Band k of the result,
// k < Count(), is a region of the same columns.
class Bands {
 public:
  Bands(const gdi::Region& area, size_t bands, int32_t unit = 1);
  size_t Count() const { return count_; }
  gdi::Region operator[](size_t k) const;

 private:
  gdi::Region area_;
  int32_t step_ = 1;
  size_t count_ = 0;
};

}  // namespace rowbands
