// A private X server for window tests: a 24-bit Xvfb on a free display with
// the openbox window manager (focus and activation), started once per test
// process and stopped when the process ends. DISPLAY points at it.
#pragma once

#include <string>

namespace testutil {

// How long the session waits for its window manager to come up.
inline constexpr int kWindowManagerSeconds = 30;

struct XSession {
  bool ok = false;
  std::string display;  // ":N"
  std::string error;    // why there is no session
};

// Starts the session on first use. Without Xvfb, falls back to an existing
// 24-bit DISPLAY; `ok` false when neither works (tests then skip).
const XSession& SharedXSession();

// Waits, polling, until the window manager has announced itself.
bool WaitForWindowManager(double seconds = kWindowManagerSeconds);

}  // namespace testutil
