// The mask choices of the program's settings list as a person meets them:
// the choice list of "大头帖效果" opened by a click on its value, seen in
// screenshots of the window (the current choice highlighted in the
// selection blue, the other choices as rows of text of the same height
// under it), and the output a mask picked there was drawn on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"

namespace testutil {

// "大头帖效果" is row 19 of the settings list (the second group's first
// setting), rows 30 pixels high; its value lies at x = 140, and x = 180
// inside its open choice list.
inline constexpr int kMaskRow = 19;
inline constexpr int kMaskValueX = 140;
inline constexpr int kMaskListX = 180;

// Settings of a program that writes each composition, in a window tall
// enough to show the mask row and a choice list of several masks under it
// (placement in twips, 15 to the pixel).
inline const std::map<std::string, std::string> kSavingTallWindow = {{"DeverovuSaveNow", "是"},
                                                                     {"WindowWidth", std::to_string(760 * 15)},
                                                                     {"WindowHeight", std::to_string(960 * 15)},
                                                                     {"WindowPosX", "0"},
                                                                     {"WindowPosY", "0"}};

// Installs the build under `prefix` as `cmake --install` does, outside any
// DESTDIR staging; `out` receives what it said. True when it did.
inline bool InstallUnder(const std::string& prefix, std::string& out) {
  return Run("env -u DESTDIR cmake --install " + ShellQuote(BinaryDir()) + " --prefix " + ShellQuote(prefix) +
                 " 2>&1",
             &out) == 0;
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
// away from the list and its tooltips. Each shot is judged once the
// settings list, then the open choice list, has come to rest: the group row
// "图片效果设置" (red) right above the mask row, then the current choice
// highlighted under it. The open list is kept as build/artefacts/`keepAs`
// when that is not empty. False when the list did not show.
inline bool OpenMaskChoices(const std::string& window, int notches, const std::string& keepAs, MaskChoices& list) {
  if (notches > 0)
    Xdo("mousemove --window " + window + " 40 200 click --repeat " + std::to_string(notches) + " --delay 60 5");
  const int rowY = kMenuBarHeight + (kMaskRow - 3 * notches) * 30 + 15;
  int width = 0, height = 0;
  if (!WindowSize(window, width, height)) return false;
  const std::string away = std::to_string(width - 30) + " " + std::to_string(height - 6);
  Xdo("mousemove --window " + window + " " + away);
  const int listBottom = height - kBottomBarHeight - 1;
  if (!SteadyShot(window, list.closed, AreaOfLines(kMenuBarHeight, listBottom), [&](const Shot& shot) {
        int rgb[3];
        return shot.At(20, rowY - 30, rgb) && rgb[0] > 200 && rgb[0] - rgb[2] > 80;
      }))
    return false;
  Xdo("mousemove --window " + window + " " + std::to_string(kMaskValueX) + " " + std::to_string(rowY) + " click 1");
  Xdo("mousemove --window " + window + " " + away);
  std::string keep;
  if (!keepAs.empty()) {
    std::filesystem::create_directories(BinaryDir() + "/artefacts");
    keep = BinaryDir() + "/artefacts/" + keepAs;
  }
  return SteadyShot(
      window, list.open, AreaOfLines(rowY, listBottom),
      [&](const Shot& shot) {
        for (int y = rowY + 15; y < shot.picture.height; ++y) {
          int rgb[3];
          if (shot.At(kMaskListX, y, rgb) && Near(rgb, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2], 30))
            return ColourExtent(shot, kMaskListX, y, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2], list.current) &&
                   list.current.height() > 8;
        }
        return false;
      },
      10, keep);
}

// Picks the choice `rows` rows under the highlighted one with a click.
inline void PickMaskChoice(const std::string& window, const MaskChoices& list, int rows) {
  const int y = list.current.top + rows * list.current.height() + list.current.height() / 2;
  Xdo("mousemove --window " + window + " " + std::to_string(kMaskListX) + " " + std::to_string(y) + " click 1");
}

// How many rows of text follow the highlighted choice in the open list,
// one after the other, judged against the window before the list opened.
// A row is as tall as the highlight and as wide. It shows a name when the
// pixels that the open list turned dark (light before it opened, dark in
// the list) fill many columns and many lines inside the row, away from its
// ends: a name's letters cover dozens of columns and most of the row's
// height, while the list's border, its anti-aliased corner over the
// settings list's scroll bar or a line of the settings under the list's
// edge cover one column or one line, and a pixel that was dark before and
// only changed shade is no letter.
inline int RowsOfTextUnder(const MaskChoices& list) {
  constexpr int kEnds = 4;      // columns at each end of a row that decide nothing
  constexpr int kColumns = 16;  // more than one letter of the list's font covers
  constexpr int kLines = 6;     // about half the height of a line of text
  const Extent& first = list.current;
  const int h = first.height();
  int rows = 0;
  for (int row = 1; row < 16; ++row) {
    std::set<int> columns, lines;
    for (int y = first.top + row * h + 2; y < first.top + (row + 1) * h - 2; ++y) {
      for (int x = first.left + kEnds; x <= first.right - kEnds; ++x) {
        int p[3], q[3];
        if (!list.open.At(x, y, p) || !list.closed.At(x, y, q)) continue;
        const bool dark = p[0] < 110 && p[1] < 110 && p[2] < 110;
        if (dark && (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 90) {
          columns.insert(x);
          lines.insert(y);
        }
      }
    }
    if (static_cast<int>(columns.size()) < kColumns || static_cast<int>(lines.size()) < kLines) break;
    ++rows;
  }
  return rows;
}

// A test of the mask choices as a new user meets them: the program started
// over a red picture of 200 x 150 with kSavingTallWindow's settings and
// system data folders that hold nothing, so that only the folders beside
// or installed with the program and the user's own hold masks.
class MaskChoicesFixture : public ProgramWindowFixture {
 protected:
  // Starts `program`, puts its settings panel out and opens the choice list
  // of "大头帖效果" (kept as build/artefacts/`shotName`) into `list`;
  // `compositions` receives how many compositions the run had made before.
  // Null when the list did not show, with the test failed.
  std::unique_ptr<ProgramRun> StartAndOpenMaskChoices(const std::string& shotName, MaskChoices& list,
                                                      int& compositions) {
    const std::string noSystemData = dir.File("no-system-data");
    std::filesystem::create_directories(noSystemData);
    if (!WriteSettings(settings, kSavingTallWindow)) {
      ADD_FAILURE() << "the settings could not be written";
      return nullptr;
    }
    auto run = Start(Plain("red.png", "#FF0000", 200, 150), 255, 0, 0, {{"XDG_DATA_DIRS", noSystemData}});
    if (window.empty()) {
      ADD_FAILURE() << "no window";
      return nullptr;
    }
    ShowPanel(*run);
    compositions = run->Compositions();
    if (!OpenMaskChoices(window, 3, shotName, list)) {
      ADD_FAILURE() << "the choice list with its current choice highlighted";
      return nullptr;
    }
    return run;
  }
};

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
