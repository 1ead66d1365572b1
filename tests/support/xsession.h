// A private X server for window tests: a 24-bit Xvfb on a free display,
// without key repeat, with the openbox window manager (focus and
// activation), started once per test process and stopped when the process
// ends. DISPLAY points at it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace testutil {

// How long the session waits for its window manager to come up: it is up
// in about a second, a few on a machine loaded many times over; the
// watchdog, told of the wait's progress, bounds it too.
inline constexpr int kWindowManagerSeconds = 30;

struct XSession {
  bool ok = false;
  std::string display;  // ":N"
  std::string error;    // why there is no session
};

// Starts the session on first use. Without Xvfb, falls back to an existing
// 24-bit DISPLAY; `ok` false when neither works, or when Xvfb did not come
// up (tests then skip, saying why).
const XSession& SharedXSession();

// Waits, polling, until the window manager has announced itself (a window
// of its own named on the root window and naming itself, as a running
// window manager keeps it) and manages windows (a small window mapped gets
// its frame); the failure says why not: whether it runs, how it ended, and
// what it said.
::testing::AssertionResult WaitForWindowManager(double seconds = kWindowManagerSeconds);

// A second private X server with a screen of its own size and its own
// window manager, for a test that needs another screen than the shared
// session's 1024 x 768: while it lives, DISPLAY (and with it every program
// and tool the test starts) and the watchdog's look at dialogs are on it;
// the shared session's come back when it goes. A window of this process's
// own toolkit stays on the display it opened.
class PrivateScreen {
 public:
  PrivateScreen(int width, int height);
  ~PrivateScreen();
  PrivateScreen(const PrivateScreen&) = delete;
  PrivateScreen& operator=(const PrivateScreen&) = delete;
  // Why there is no screen with a window manager ("" when there is).
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

 private:
  pid_t xvfb_ = -1;
  std::vector<int> watches_;
  std::string display_, previous_, error_;
};

}  // namespace testutil
