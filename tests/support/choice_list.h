// The open choice list of a row of the program's settings list, as a
// person sees it in screenshots of the window: the current choice
// highlighted in the selection blue, the other choices as rows of text of
// the same height under it.
#pragma once

#include <cstdlib>
#include <set>
#include <string>

#include "support/program_run.h"

namespace testutil {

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

// How many rows of text follow the highlighted choice `first` in the open
// list (`open`), one after the other, judged against the same window before
// the list opened (`closed`). A row, as tall as the highlight and as wide,
// shows text when its dark ink, absent before, covers at least 8 distinct
// columns and 4 distinct lines: a word of a few letters covers dozens of
// each, while an edge of anti-aliasing, a border line or a stray pixel
// covers one of the two.
inline int RowsOfTextUnder(const Shot& closed, const Shot& open, const Extent& first) {
  const int h = first.height();
  int rows = 0;
  for (int row = 1; row < 16; ++row) {
    std::set<int> columns, lines;
    for (int y = first.top + row * h + 1; y < first.top + (row + 1) * h - 1; ++y) {
      for (int x = first.left; x <= first.right; ++x) {
        int p[3], q[3];
        if (!open.At(x, y, p) || !closed.At(x, y, q)) continue;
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

}  // namespace testutil
