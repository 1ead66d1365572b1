#include "platform/toolkit/toolkit_timer.h"

#include <algorithm>

namespace toolkit {

void ManualTimers::Start(int id, uint32_t intervalMs, std::function<void()> tick) {
  // A zero interval still waits for the next turn of the clock, as a window
  // timer does.
  const uint32_t interval = std::max<uint32_t>(1, intervalMs);
  timers_[id] = Entry{interval, now_ + interval, ++generation_, std::move(tick)};
}

void ManualTimers::Kill(int id) { timers_.erase(id); }

uint32_t ManualTimers::Interval(int id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : it->second.interval;
}

uint64_t ManualTimers::TickCount(int id) const {
  auto it = ticks_.find(id);
  return it == ticks_.end() ? 0 : it->second;
}

void ManualTimers::Advance(uint64_t ms) {
  const uint64_t end = now_ + ms;
  for (;;) {
    // The earliest due timer (ties: the one started first).
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due > end) continue;
      if (next == timers_.end() || it->second.due < next->second.due ||
          (it->second.due == next->second.due && it->second.generation < next->second.generation)) {
        next = it;
      }
    }
    if (next == timers_.end()) break;
    now_ = next->second.due;
    const int id = next->first;
    const uint64_t generation = next->second.generation;
    next->second.due += next->second.interval;
    ++ticks_[id];
    std::function<void()> tick = next->second.tick;  // the tick may kill or restart its own timer
    if (tick) tick();
    (void)generation;
  }
  now_ = end;
}

}  // namespace toolkit
