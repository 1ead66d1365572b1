// The end of the desktop session: a log-out (SIGHUP), a shutdown or `kill`
// (SIGTERM) and Ctrl+C (SIGINT) end the program as a close does, with its
// settings kept.
//
// The signal itself only wakes the main loop. The work runs there, between
// two events: never inside a composition or a step that is half done (a
// composition runs no loop of its own, so the signal waits until it has
// finished), but inside a modal dialog's loop, so an open dialog does not
// hold the end up. Then the private temporary folder goes and the signal
// ends the process with its default action, so that the exit status still
// names it.
#pragma once

#include <functional>

namespace app {

class SessionEndWatch {
 public:
  // `onEnd` runs in the main loop with the signal's number, once, before
  // the process ends. Only the signals whose action is the default are
  // watched: an ignored SIGHUP (nohup) stays ignored.
  explicit SessionEndWatch(std::function<void(int)> onEnd);
  // The watched signals get their default action back.
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  struct Slot {
    SessionEndWatch* watch = nullptr;
    int signalNumber = 0;
    unsigned source = 0;
  };
  static int OnSignal(void* slot);

  std::function<void(int)> onEnd_;
  Slot slots_[3];
  bool ending_ = false;
};

// Ends the process by `signalNumber` with its default action, after the
// private temporary folder went. A signal whose default action does not end
// a process ends it with the status 128 + `signalNumber`.
[[noreturn]] void EndBySignal(int signalNumber);

}  // namespace app
