// The mask choices of the program's settings list as a person meets them:
// the choice list of "大头帖效果" opened by a click on its value, seen in
// screenshots of the window (the current choice highlighted in the
// selection blue, the other choices as rows of text of the same height
// under it), and the output a mask picked there was drawn on.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/testutil.h"

namespace testutil {

// "大头帖效果" is row 19 of the settings list (the second group's first
// setting), rows 30 pixels high; its value lies at x = 140, and x = 180
// inside its open choice list.
inline constexpr int kMaskRow = 19;
inline constexpr int kMaskValueX = 140;
inline constexpr int kMaskListX = 180;
// The selection blue of the highlighted choice.
inline constexpr int kChoiceBlue[3] = {53, 132, 228};

// Waits until a shot of `window` shows, at column `x` below row `below`,
// the highlighted choice of an open list, more than 8 pixels high; `shot`
// and `highlight` receive it.
inline bool WaitChoiceHighlight(const std::string& window, int x, int below, Shot& shot, Extent& highlight,
                                double seconds) {
  return WaitUntil(
      [&] {
        if (!TakeShot(window, shot)) return false;
        for (int y = below; y < shot.picture.height; ++y) {
          int rgb[3];
          if (shot.At(x, y, rgb) && Near(rgb, kChoiceBlue[0], kChoiceBlue[1], kChoiceBlue[2], 30))
            return ColourExtent(shot, x, y, kChoiceBlue[0], kChoiceBlue[1], kChoiceBlue[2], highlight) &&
                   highlight.height() > 8;
        }
        return false;
      },
      seconds);
}

// The choice list of "大头帖效果" as OpenMaskChoices leaves it: the window
// before the list opened, the window with it open, and its highlighted
// current choice ("无" unless a mask is chosen).
struct MaskChoices {
  Shot closed, open;
  Extent current;
};

// Opens the choice list of "大头帖效果" in the program's `window`, whose
// settings panel is out: the settings list scrolled first by `notches`
// notches of the wheel (three rows each), so that a long choice list has
// room below the row; the pointer rests on the bottom bar for the shots,
// away from the list and its tooltips. The open list is kept as
// build/artefacts/`keepAs` when that is not empty. False when the list did
// not show.
inline bool OpenMaskChoices(const std::string& window, int notches, const std::string& keepAs, MaskChoices& list) {
  if (notches > 0) {
    Xdo("mousemove --window " + window + " 40 200 click --repeat " + std::to_string(notches) + " --delay 60 5");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const int rowY = kMenuBarHeight + (kMaskRow - 3 * notches) * 30 + 15;
  int width = 0, height = 0;
  if (!WindowSize(window, width, height)) return false;
  const std::string away = std::to_string(width - 30) + " " + std::to_string(height - 6);
  Xdo("mousemove --window " + window + " " + away);
  if (!WaitUntil([&] { return TakeShot(window, list.closed); }, 5)) return false;
  Xdo("mousemove --window " + window + " " + std::to_string(kMaskValueX) + " " + std::to_string(rowY) + " click 1");
  Xdo("mousemove --window " + window + " " + away);
  if (!WaitChoiceHighlight(window, kMaskListX, rowY + 15, list.open, list.current, 5)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (keepAs.empty()) return TakeShot(window, list.open);
  std::filesystem::create_directories(BinaryDir() + "/artefacts");
  return TakeShot(window, list.open, BinaryDir() + "/artefacts/" + keepAs);
}

// Picks the choice `rows` rows under the highlighted one with a click.
inline void PickMaskChoice(const std::string& window, const MaskChoices& list, int rows) {
  const int y = list.current.top + rows * list.current.height() + list.current.height() / 2;
  Xdo("mousemove --window " + window + " " + std::to_string(kMaskListX) + " " + std::to_string(y) + " click 1");
}

// How many rows of text follow the highlighted choice in the open list,
// one after the other, judged against the window before the list opened.
// A row, as tall as the highlight and as wide, shows text when its dark
// ink, absent before, covers at least 8 distinct columns and 4 distinct
// lines: a word of a few letters covers dozens of each, while an edge of
// anti-aliasing, a border line or a stray pixel covers one of the two.
inline int RowsOfTextUnder(const MaskChoices& list) {
  const Extent& first = list.current;
  const int h = first.height();
  int rows = 0;
  for (int row = 1; row < 16; ++row) {
    std::set<int> columns, lines;
    for (int y = first.top + row * h + 1; y < first.top + (row + 1) * h - 1; ++y) {
      for (int x = first.left; x <= first.right; ++x) {
        int p[3], q[3];
        if (!list.open.At(x, y, p) || !list.closed.At(x, y, q)) continue;
        const bool dark = p[0] < 110 && p[1] < 110 && p[2] < 110;
        if (dark && std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90) {
          columns.insert(x);
          lines.insert(y);
        }
      }
    }
    if (columns.size() < 8 || lines.size() < 4) break;
    ++rows;
  }
  return rows;
}

// What an output shows where the mask of WriteDiscMask was drawn over a
// red source: the mask's size, the source through its disc, its blue at
// two points.
inline constexpr const char* kDiscMaskOverRed = "120 100 255,0,0,255 0,0,255,255 0,0,255,255";
// Waits until `output` can be read and gives those facts of it (PictureFacts
// at the disc's middle and at the two points); false when it never could.
inline bool WaitDiscMaskFacts(const std::string& output, std::string& facts) {
  return WaitUntil([&] { return !(facts = PictureFacts(output, {{60, 50}, {16, 50}, {104, 20}})).empty(); }, 5);
}

}  // namespace testutil
