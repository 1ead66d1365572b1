// The real program under test: started with its own settings folder and
// lock file, its composition trace read from standard error, and the means
// a person has to work it (xdotool on the shared X server) and to look at
// it (screenshots of its window). Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/testutil.h"

namespace testutil {

// The settings group of the program's settings file.
inline constexpr const char* kSettingsGroup = "Software\\Tolvane\\Deverovu\\Settings";

// How long the program may take to show its window: seconds on an idle
// machine, many more on a loaded one (the watchdog ends a start that hangs).
inline constexpr double kStartSeconds = 40;

// Runs xdotool with `args`; its exit status, standard output in `out`.
int Xdo(const std::string& args, std::string* out = nullptr);
// Polls `done` every `stepMs` until it holds; false after `seconds` times
// kPatience (a loaded machine answers slowly; the watchdog, not the wait,
// ends a test that hangs).
bool WaitUntil(const std::function<bool()>& done, double seconds, int stepMs = 100);
// The first visible window whose name matches the pattern, "" when none
// appears in time.
std::string WaitWindow(const std::string& namePattern, double seconds);
// True once no visible window matches the pattern (false after `seconds`).
bool WaitWindowGone(const std::string& namePattern, double seconds);
// The window's size (its client area, as xdotool reports it).
bool WindowSize(const std::string& window, int& width, int& height);

// A screenshot of one window's client area, top row first, RGB.
struct Shot {
  NetPbm picture;
  bool ok() const { return picture.width > 0 && picture.depth == 3; }
  // Red, green and blue of a point; false outside.
  bool At(int x, int y, int rgb[3]) const;
};
// Takes the shot; with `keepAs` set, also writes it there as PNG.
bool TakeShot(const std::string& window, Shot& shot, const std::string& keepAs = "");
// True when the colour is within `tolerance` of (r, g, b) on every channel.
bool Near(const int rgb[3], int r, int g, int b, int tolerance = 40);
// The run of pixels of about the colour at (x, y) through that point, along
// its row (left, right) and its column (top, bottom), inclusive. False when
// (x, y) itself is not of that colour.
struct Extent {
  int left = 0, right = -1, top = 0, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
bool ColourExtent(const Shot& shot, int x, int y, int r, int g, int b, Extent& out);

// The program's main window: the workspace lies below the 24-pixel menu bar
// and above the 48-pixel bottom bar.
inline constexpr int kMenuBarHeight = 24;
inline constexpr int kBottomBarHeight = 48;

class ProgramRun {
 public:
  // Starts build/deverovu (or `program`, when not empty) with `args`; the
  // settings live in `configDir`, the one-instance lock is `lockFile`. Its standard error is read by the
  // test (the composition trace is on); `privateDir` (when empty, a folder
  // beside `configDir`) holds the desktop's per-user data (recent files, the
  // web view's storage) so the tests leave the user's alone; `env` is added to the program's environment. Unless the settings
  // file names a maker's page, the program gets none: tests never reach out.
  ProgramRun(const std::string& configDir, const std::string& lockFile, const std::string& privateDir,
             const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
             const std::string& program = "");
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Waits for the end; the exit status (128 when a signal ended it), or -1
  // when it still runs.
  int Wait(double seconds);
  // Sends the program a signal, as the desktop does at a log-out.
  void Signal(int signalNumber);
  // Once Wait saw the end: the signal that ended the program, 0 when it
  // exited by itself.
  int EndSignal() const { return endSignal_; }
  // How many trace lines so far begin with `prefix`.
  int Lines(const std::string& prefix);
  // Waits until at least `count` of them were written.
  bool WaitLines(const std::string& prefix, int count, double seconds);
  // How many compositions the program has asked for so far.
  int Compositions() { return Lines("compose"); }
  // Waits until at least `count` compositions were asked for.
  bool WaitCompositions(int count, double seconds) { return WaitLines("compose", count, seconds); }
  // How many compositions the program has finished: its timing line
  // follows each one.
  int Finished();
  // Waits until the settings panel came to rest out ("panel shown") or
  // away ("panel hidden") `count` times in all.
  bool WaitPanel(const std::string& state, int count, double seconds) {
    return WaitLines("panel " + state, count, seconds);
  }
  // Types `keys` (xdotool's key names, a combination joined by "+",
  // several separated by spaces) on the window that has the keyboard, and
  // waits until the main window has let go of every key of them: what each
  // press does at once is done by then. False when that did not come within
  // `seconds` (a key that reached another window, or was lost).
  bool Keys(const std::string& keys, double seconds = 10);
  // The last trace line that begins with `prefix`; "" when none does.
  std::string LastLine(const std::string& prefix);
  // The trace lines read so far.
  const std::vector<std::string>& Trace();
  // The lines of standard error so far that report a critical warning of
  // the toolkit or its libraries. Normal use prints none: the test fails
  // when the run ends with any.
  const std::vector<std::string>& Criticals();
  // Everything the program wrote on its standard error so far.
  std::string ErrorText();

  // What the program writes on its standard error: read by the test, and by
  // the watchdog when it ends the test.
  struct Output;

 private:
  void Drain();

  pid_t pid_ = -1;
  bool exited_ = false;
  int endSignal_ = 0;
  int watch_ = 0;
  std::shared_ptr<Output> err_;
  size_t parsed_ = 0;  // bytes of the output split into trace lines
  std::vector<std::string> trace_;
  std::vector<std::string> criticals_;
};

// A helper program run beside the test (for example the drag source),
// killed when the object goes; its standard output is read by the test.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& argv);
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  // Waits until the helper printed this line.
  bool WaitLine(const std::string& line, double seconds);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int watch_ = 0;
  std::string out_;
};

// The client area of an X window on screen (xwininfo: xdotool's positions
// are off under the window manager's frame).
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

// ---- the main window -----------------------------------------------------

// The point at the middle of the workspace, a little above its centre
// (where the composed picture lies, above its reflection), in the client
// area of a window of the given size.
void WorkspacePoint(int windowWidth, int windowHeight, int& x, int& y);
// Waits until the workspace's middle shows about this colour.
bool WaitWorkspaceColour(const std::string& window, int r, int g, int b, double seconds);
// Opens a menu of the menu bar by a click on its title at `titleX` and,
// once it shows, picks its item number `item` (from 1, separators not
// counted) by keys. False, with the test failed, when it did not open.
bool PickMenuItem(const std::string& window, int titleX, int item);
inline constexpr int kFileMenuX = 20, kSchemeMenuX = 76;
// The active window's id ("" when none is).
std::string ActiveWindow();
// Waits up to `seconds` until another window than `main` is active (a
// dialog); its id, "" when none came.
std::string WaitDialogOver(const std::string& main, double seconds = 8);
// Waits up to `seconds` until `window` is active, or until it is not.
bool WaitActive(const std::string& window, double seconds);
bool WaitNotActive(const std::string& window, double seconds);
// Waits until another window than `main` is active (a dialog) and types
// `text` into its focused field with Enter; presses Enter again while the
// dialog stays (the first may only accept a completion).
bool AnswerFileDialog(const std::string& main, const std::string& text, bool locationFirst);

// Writes a settings file with these values (the group made if needed).
bool WriteSettings(const std::string& file, const std::map<std::string, std::string>& values);
// One stored value, "<missing>" when absent.
std::string StoredSetting(const std::string& file, const std::string& name);

}  // namespace testutil
