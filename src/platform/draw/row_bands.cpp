/*
 * Runs numbered parts on threads that each pull the next index from one shared counter, and cuts a
 * region's rows into bands whose heights are multiples of a unit, so each band can serve as one
 * part of such a run.
 */
#include "platform/draw/row_bands.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace rowbands {

unsigned Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

bool Run(size_t count, const std::function<void(size_t)>& part, Threads threads) {
  if (count == 0) return true;
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  const auto work = [&]() noexcept {
    // Each index leaves the counter once, so every part runs exactly once whatever the thread
    // count.
    for (size_t i = next++; i < count; i = next++) {
      try {
        part(i);
      } catch (...) {
        // Caught here because `work` is noexcept: an escaping exception would end the program.
        ok = false;
      }
    }
  };
  const size_t wanted = std::min<size_t>(threads.Resolved(), count);
  {
    // The jthreads join as this block ends, so `ok` is read only after every part has returned.
    std::vector<std::jthread> helpers;
    try {
      helpers.reserve(wanted - 1);
      for (size_t t = 1; t < wanted; ++t) helpers.emplace_back(work);
    } catch (...) {
      // fewer helpers: the others take their parts
    }
    work();
  }
  return ok;
}

Bands::Bands(const gdi::Region& area, size_t bands, int32_t unit) : area_(area) {
  area_.height = std::max(0, area.height);
  const int64_t rows = area_.height;
  if (rows == 0) return;
  const int64_t u = std::max(1, unit);
  const int64_t units = (rows + u - 1) / u;
  const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(std::max<size_t>(1, bands)), 1, units);
  // For example, 10 rows, unit 4 and 3 bands give 3 units, a step of 4 and bands of 4, 4 and 2
  // rows.
  step_ = static_cast<int32_t>((units + n - 1) / n * u);
  count_ = static_cast<size_t>((rows + step_ - 1) / step_);
}

gdi::Region Bands::operator[](size_t k) const {
  // Clamped, so an index past Count() gives a band of no rows.
  const int64_t first = std::min<int64_t>(static_cast<int64_t>(k) * step_, area_.height);
  const int64_t last = std::min<int64_t>(first + step_, area_.height);
  return {area_.x, static_cast<int32_t>(area_.y + first), area_.width, static_cast<int32_t>(last - first)};
}

}  // namespace rowbands
