// The watchdog of the window tests: no window test can hang or go on behind
// a dialog nobody answers. Once armed in a test process, a thread watches
// every test from its start, and ends the test process at once as a failure
// when
// - the test makes no progress for kWindowTestIdle seconds: every step of a
//   window test goes through this support library (an outside command such
//   as xdotool or import, a polling wait, a run of the main loop), and each
//   step marks progress when it starts, ends, and polls again. A bounded
//   wait ends by itself; what the watchdog catches is a step that blocks (a
//   command that never returns, a modal loop nobody ends);
// - the test runs longer than kWindowTestBudget seconds in all; or
// - a dialog shows (a managed window transient for another, or of the
//   dialog type) whose title the test did not declare with ExpectDialog.
// Before it ends the test, the watchdog keeps a screenshot of the whole
// screen in build/artefacts/ (watchdog-<suite>.<test>.png), prints what
// every program the test started wrote on its standard error, and stops
// those programs and the private X server. CTest's timeout of the window
// tests lies above both limits: it is only the last resort.
//
// Test executables of the folder tests/gui arm it before their first test;
// SharedXSession arms it in any other process that opens windows.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testutil {

// How long a window test may go without progress: far longer than any one
// outside command takes on a loaded machine.
inline constexpr double kWindowTestIdle = 30;
// How long one window test may run in all: a test that keeps making
// progress without end. The longest take about 20 seconds on an idle
// machine and some 90 on one loaded to five times its cores.
inline constexpr double kWindowTestBudget = 300;

// How much longer than asked every bounded wait of the support library
// waits for what it waits for: a wait ends as soon as the thing happens, so
// only a failing test (or a check that something does not happen) waits
// longer, while a loaded machine gets the time it needs.
inline constexpr double kPatience = 3;

// The test moved on (called by the support library's steps, and by a test's
// own polling loop).
void Progress();

// Arms the watchdog for the process (once; later calls do nothing). The test
// running now, if any, is watched from this moment on.
void ArmWatchdog();

// The watch of a unit test whose code starts threads of its own, which a
// fault could leave waiting for each other: runs `step` on the calling
// thread and ends the test process at once as a failure naming `what` when
// it has not returned after `seconds` (times kPatience). Nothing else of the
// process is watched.
void WithinTime(double seconds, const std::string& what, const std::function<void()>& step);

// The display whose dialogs are watched (the private X server once it is up;
// before, the DISPLAY the test was started with).
void WatchDisplay(const std::string& display);
// Waits until the watchdog has looked at the display it is now told to
// watch (and so holds no connection to the one it watched before). Only
// while a test runs.
void WaitForWatchdogLook();

// A process the watchdog stops when it ends the test (a program under test,
// a helper program, the X server). `errorText`, when set, gives what the
// process wrote on its standard error so far; it is called on the watchdog's
// thread and must not wait for the test's thread. The result identifies the
// registration for UnwatchProcess.
int WatchProcess(pid_t pid, const std::string& name, std::function<std::string()> errorText = nullptr);
void UnwatchProcess(int id);

// While one exists, a dialog whose name matches `pattern` (a regular
// expression, searched anywhere in the name) may appear. A dialog's name is
// its title, followed by " [<role>]" when the window has a role: the
// toolkit's file chooser is "<title> [GtkFileChooserDialog]", so
// kFileChooser expects one of any title. A message box that is not
// expected (an error the test did not plan for) fails the test at once.
class ExpectDialog {
 public:
  explicit ExpectDialog(const std::string& pattern);
  ~ExpectDialog();
  ExpectDialog(const ExpectDialog&) = delete;
  ExpectDialog& operator=(const ExpectDialog&) = delete;

 private:
  int id_;
};

inline constexpr const char* kFileChooser = "\\[GtkFileChooserDialog\\]$";

}  // namespace testutil
