/*
 * Turns SIGTERM, SIGHUP and SIGINT into GLib main-loop sources, one Slot each. OnSignal runs the
 * caller's callback once in the main loop, then EndBySignal raises the same signal again with its
 * default action.
 */
#include "app/session_end.h"

#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/base/modCommon.h"

namespace app {

SessionEndWatch::SessionEndWatch(std::function<void(int)> onEnd) : onEnd_(std::move(onEnd)) {
  static const int kEnding[3] = {SIGTERM, SIGHUP, SIGINT};
  for (int i = 0; i < 3; ++i) {
    struct sigaction current {};
    if (::sigaction(kEnding[i], nullptr, &current) != 0) continue;
    // A signal the parent left ignored keeps its slot's source at 0, so it is not watched and the
    // destructor skips it.
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    slots_[i].watch = this;
    slots_[i].signalNumber = kEnding[i];
    slots_[i].source = g_unix_signal_add(kEnding[i], &SessionEndWatch::OnSignal, &slots_[i]);
  }
}

SessionEndWatch::~SessionEndWatch() {
  for (Slot& slot : slots_)
    if (slot.source != 0) g_source_remove(slot.source);
}

int SessionEndWatch::OnSignal(void* p) {
  auto* slot = static_cast<Slot*>(p);
  SessionEndWatch& self = *slot->watch;
  // A second signal that comes while the first one's work runs a loop of
  // its own waits for that work.
  if (self.ending_) return G_SOURCE_CONTINUE;
  // Set before the callback runs, so a signal that comes while the callback runs a loop of its own
  // finds it set and is kept waiting.
  self.ending_ = true;
  if (self.onEnd_) self.onEnd_(slot->signalNumber);
  EndBySignal(slot->signalNumber);
}

void EndBySignal(int signalNumber) {
  modCommon::RemovePrivateTempFolder();
  std::fflush(nullptr);
  // Raising the signal ends the process only with the default action restored and the signal
  // unblocked; _exit covers a default that does not end it, e.g. 128 + 15 = 143.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

}  // namespace app
