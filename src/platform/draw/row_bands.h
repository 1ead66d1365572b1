// Pixel work in bands of whole rows, run side by side on the processors.
//
// A step whose rows do not depend on one another gives the same bytes in
// bands as in one pass: each band is one part, and the parts run on up to
// one thread a processor, the calling thread among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace rowbands {

// The processors there are (at least 1).
unsigned Processors();

// Runs part(i) once for every i in [0, count), on up to `threads` threads
// (0: one a processor; never more than there are parts), the calling thread
// among them, and returns when every part has returned. A thread that
// cannot be started leaves its parts to the others. False when a part threw
// (the others still ran).
bool Run(size_t count, const std::function<void(size_t)>& part, unsigned threads = 0);

// Rows [first, last) of one band.
struct Band {
  int32_t first = 0;
  int32_t last = 0;
};
// `rows` rows cut into at most `bands` bands of equal height, every cut on a
// multiple of `unit` rows; the last band takes what is left (so there may be
// fewer bands, when there are not enough units or the division leaves few
// rows over). Band k of the result, k < Count().
class Bands {
 public:
  Bands(int32_t rows, size_t bands, int32_t unit = 1);
  size_t Count() const { return count_; }
  Band operator[](size_t k) const;

 private:
  int32_t rows_ = 0;
  int32_t step_ = 1;
  size_t count_ = 0;
};

}  // namespace rowbands
