// The real program binary started by a window test, with its own settings
// folder and environment, and what such a test asks of the X server: a
// window by its name, where its client area lies on screen, a screen pixel.
// Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

class ProgramRun {
 public:
  // Starts build/deverovu with `args`; `env` is added to this process's
  // environment (GTK's accessibility bus is always switched off).
  ProgramRun(const std::vector<std::pair<std::string, std::string>>& env, const std::vector<std::string>& args);
  // A program still running is killed.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  // The exit status once it has ended, or -1 while it still runs after `seconds`.
  int Wait(double seconds);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// The first visible window whose name matches the pattern; "" when none
// appears in time.
std::string WaitWindowNamed(const std::string& pattern, double seconds);
// True once no visible window matches the pattern (false after `seconds`).
bool WaitWindowGone(const std::string& pattern, double seconds);
// The client area of an X window on screen.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
bool ClientRect(const std::string& window, ScreenRect& r);
// Red, green and blue of one screen pixel.
bool ScreenPixelAt(int x, int y, int rgb[3]);
// Polls the screen until `test` holds for the pixel at (x, y); the last
// colour seen stays in `rgb`.
bool WaitScreenPixel(int x, int y, const std::function<bool(const int*)>& test, double seconds, int rgb[3]);
// Clicks the left button at a screen point.
void ClickAt(int x, int y);

}  // namespace testutil
