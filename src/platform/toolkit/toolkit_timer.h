// Window timers of a control, keyed by id. Starting an id that runs
// restarts it with the new interval; killing an id that does not run does
// nothing. A tick is delivered on the user-interface thread and the timer
// goes on until it is killed.
//
// ManualTimers is the clock-free implementation the models are tested with:
// Advance(ms) moves its clock and delivers every tick that falls due, in
// time order. The window implementation (GLib timeouts) is in toolkit_gtk.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace toolkit {

class TimerService {
 public:
  virtual ~TimerService() = default;
  virtual void Start(int id, uint32_t intervalMs, std::function<void()> tick) = 0;
  virtual void Kill(int id) = 0;
  virtual bool IsRunning(int id) const = 0;
  virtual void KillAll() = 0;
};

class ManualTimers : public TimerService {
 public:
  void Start(int id, uint32_t intervalMs, std::function<void()> tick) override;
  void Kill(int id) override;
  bool IsRunning(int id) const override { return timers_.count(id) != 0; }
  void KillAll() override { timers_.clear(); }

  // Moves the clock forward, delivering due ticks one at a time (a tick may
  // start or kill timers, which the rest of the advance then sees).
  void Advance(uint64_t ms);
  uint64_t Now() const { return now_; }
  // The interval a running timer was started with (0 when not running).
  uint32_t Interval(int id) const;
  // Ticks delivered so far, per id.
  uint64_t TickCount(int id) const;

 private:
  struct Entry {
    uint32_t interval;
    uint64_t due;
    uint64_t generation;
    std::function<void()> tick;
  };
  std::map<int, Entry> timers_;
  std::map<int, uint64_t> ticks_;
  uint64_t now_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace toolkit
