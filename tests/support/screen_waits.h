// Waits for what the screen shows, for window tests that act or judge once a
// window shows the state their next step needs (a list drawn and at rest, a
// menu open, a file chooser's rows shown) and never after a fixed pause. A
// window that is being drawn, slid into place or filled changes between
// two shots; one at rest shows the same twice in a row. Every wait is
// bounded (times kPatience, support/watchdog.h).
#pragma once

#include <chrono>
#include <climits>
#include <functional>
#include <string>

#include "support/program_run.h"

namespace testutil {

// The selection blue of the toolkit's theme: a highlighted row of a list.
inline constexpr int kSelectionBlue[3] = {53, 132, 228};

// A rectangle of a shot, its edges included; it is cut to the shot.
struct Area {
  int left = 0, top = 0, right = INT_MAX, bottom = INT_MAX;
};
// The lines `top` to `bottom`, all their width.
inline Area AreaOfLines(int top, int bottom) { return Area{0, top, INT_MAX, bottom}; }

// How many pixels of `area` differ between two shots of the same size by
// more than `tolerance` on a channel; -1 when the shots differ in size.
int DifferingPixels(const Shot& a, const Shot& b, const Area& area, int tolerance = 0);

// A shot of `window` once it shows what `ready` looks for and `area` has
// come to rest: two shots in a row show it the same. With `keepAs` set, the
// shot is also written there as PNG. False when that never happened within
// `seconds`.
bool SteadyShot(const std::string& window, Shot& shot, const Area& area,
                const std::function<bool(const Shot&)>& ready, double seconds = 10, const std::string& keepAs = "");
// The same for the whole window, once it is at rest.
bool SteadyShot(const std::string& window, Shot& shot, double seconds = 10);

// Waits until `area` of `window` shows something else than it does in
// `before` (a shot of the same window) and has come to rest there; the shot
// in `after`. False when it did not change within `seconds`.
bool WaitAreaChanged(const std::string& window, const Shot& before, const Area& area, Shot& after,
                     double seconds = 10);
// Waits until `area` of `window` shows again what it does in `before`
// (a list folded away, an editor closed), within `tolerance` per channel.
bool WaitAreaBack(const std::string& window, const Shot& before, const Area& area, double seconds = 10,
                  int tolerance = 8);

// Opens the menu of the main window's menu bar whose title lies at
// `titleX` with a click, and waits until the menu shows under its title and
// is at rest (it has the keyboard then). False when it did not open.
bool OpenMenu(const std::string& window, int titleX);

// The file list of a file chooser as a shot of it shows it: the rows under
// its column headers (whose lower border is a grey line across the list)
// that show a name, in dark letters or highlighted in the selection blue.
struct FileList {
  int rows = 0;
  int highlighted = -1;  // the highlighted row (from 0); -1 when none is
};
bool ReadFileList(const Shot& shot, FileList& list);
// Waits until the file chooser `dialog` shows its file list at rest with
// `rows` rows of names (any number but none, when negative) and row
// `highlighted` highlighted (-1: any or none).
// The toolkit reads a folder after the chooser shows and highlights the
// first file of an Open dialog once it has read it. False when that did
// not come within `seconds`; `list` holds what was seen last.
bool WaitFileList(const std::string& dialog, int rows, int highlighted, FileList& list, double seconds = 10);

// The toolkit takes a second press within its double-click time (400 ms
// unless the desktop sets another) for the end of a double click, by the
// times the X server stamps on the presses. A click meant on its own comes
// later than that after the press before it, counted from `seen`, a moment
// the test saw that press's effect (so the server had stamped it by then):
// this is the program's own clock, the one pause that stays in the window
// tests.
void AfterDoubleClickTime(std::chrono::steady_clock::time_point seen, int doubleClickMs = 400);

}  // namespace testutil
