/*
 * Compares screenshots to wait for a window to settle, change or return to an earlier look, to
 * detect an open menu, and to read a file list from a dialog's pixels. SteadyShot is the core: it
 * takes a shot every 200 ms until ready accepts it and it matches the previous shot within the
 * area. WaitAreaChanged and WaitFileList plug their own tests into it as ready. DifferingPixels
 * returns -1 for shots of different sizes, so the first poll or a resize never counts as steady.
 */
#include "support/screen_waits.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "support/watchdog.h"

namespace testutil {

namespace {

// The area cut to the shot; empty (right < left) when nothing is left.
Area Cut(const Shot& shot, const Area& area) {
  // Only clamps to the picture. Example: left -5 and right 999 on a 640-wide shot give 0 to 639.
  return Area{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, shot.picture.width - 1),
              std::min(area.bottom, shot.picture.height - 1)};
}

bool SameSize(const Shot& a, const Shot& b) {
  return a.ok() && b.ok() && a.picture.width == b.picture.width && a.picture.height == b.picture.height;
}

bool SelectionBlue(const int rgb[3]) { return Near(rgb, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2], 30); }

}  // namespace

int DifferingPixels(const Shot& a, const Shot& b, const Area& area, int tolerance) {
  // -1 marks shots that cannot be compared; an area cut to nothing gives 0.
  if (!SameSize(a, b)) return -1;
  const Area r = Cut(a, area);
  int n = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      int p[3], q[3];
      a.At(x, y, p);
      b.At(x, y, q);
      n += !Near(p, q[0], q[1], q[2], tolerance);
    }
  return n;
}

bool SteadyShot(const std::string& window, Shot& shot, const Area& area,
                const std::function<bool(const Shot&)>& ready, double seconds, const std::string& keepAs) {
  Shot last;
  return WaitUntil(
      [&] {
        if (!TakeShot(window, shot, keepAs) || !ready(shot)) return false;
        // last starts out not ok, so the first shot gives -1 and never counts: at least two equal
        // shots in a row are needed.
        const bool same = DifferingPixels(last, shot, area) == 0;
        last = shot;
        return same;
      },
      seconds, 200);
}

bool SteadyShot(const std::string& window, Shot& shot, double seconds) {
  return SteadyShot(window, shot, Area{}, [](const Shot&) { return true; }, seconds);
}

bool WaitAreaChanged(const std::string& window, const Shot& before, const Area& area, Shot& after, double seconds) {
  // after must differ from before within the area and then stay unchanged across two shots.
  return SteadyShot(
      window, after, area, [&](const Shot& shot) { return DifferingPixels(before, shot, area) > 0; }, seconds);
}

bool WaitAreaBack(const std::string& window, const Shot& before, const Area& area, double seconds, int tolerance) {
  return WaitUntil(
      [&] {
        Shot now;
        // Separate shots are compared with before only, with no need to settle; tolerance lets
        // small colour drift still count as back.
        return TakeShot(window, now) && DifferingPixels(before, now, area, tolerance) == 0;
      },
      seconds, 200);
}

bool OpenMenu(const std::string& window, int titleX) {
  Shot before;
  ScreenRect client;
  // before is the window's own picture ahead of the click; client maps window points onto root
  // shots.
  if (!TakeShot(window, before) || !ClientRect(window, client)) return false;
  Xdo("windowactivate --sync " + window);
  Xdo("mousemove --window " + window + " " + std::to_string(titleX) + " 12 click 1");
  // The menu drops down under its title, over the window: the screen there
  // shows other pixels than the window's own, and then stops changing.
  const int left = std::max(titleX - 20, 0), top = kMenuBarHeight + 2;
  const Area under{left, top, left + 120, top + 60};
  Shot last;
  return WaitUntil(
      [&] {
        Shot screen;
        if (!TakeShot("root", screen)) return false;
        int changed = 0, moved = 0;
        for (int y = under.top; y <= under.bottom; ++y)
          for (int x = under.left; x <= under.right; ++x) {
            int a[3], b[3], c[3];
            if (!before.At(x, y, a) || !screen.At(client.x + x, client.y + y, b)) continue;
            changed += !Near(a, b[0], b[1], b[2], 8);
            moved += !last.At(client.x + x, client.y + y, c) || !Near(b, c[0], c[1], c[2], 0);
          }
        last = screen;
        // Open means more than 200 pixels under the title differ from before by over 8 on some
        // channel, and none changed since the previous root shot. The first poll never passes
        // because last is empty.
        return changed > 200 && moved == 0;
      },
      5, 150);
}

bool ReadFileList(const Shot& shot, FileList& list) {
  list = FileList{};
  const int width = shot.picture.width, height = shot.picture.height;
  int rgb[3], first[3];
  // The headers' lower border: the first line that is one grey across the
  // list's right two thirds; the list starts where that grey starts.
  int header = -1, left = width / 3;
  for (int y = 0; y < height && header < 0; ++y) {
    // The header is the first row whose pixel at a third of the width has red between 180 and 235,
    // is not near white, and repeats exactly to 10 pixels short of the right edge.
    if (!shot.At(width / 3, y, first) || first[0] < 180 || first[0] > 235 || Near(first, 255, 255, 255, 10)) continue;
    bool across = true;
    for (int x = width / 3; x < width - 10 && across; ++x) across = shot.At(x, y, rgb) && Near(rgb, first[0], first[1], first[2], 0);
    if (across) header = y;
  }
  // Without such a row there is no list. Otherwise left moves back while the same grey continues,
  // to where the list begins.
  if (header < 0) return false;
  while (shot.At(left - 1, header, rgb) && Near(rgb, first[0], first[1], first[2], 0)) --left;
  // Under it, runs of lines that show a name where names begin (right of
  // the files' icons): dark letters, or the highlight.
  bool inRow = false, blueRow = false;
  int gap = 0;
  // Stops after 40 inkless rows in a row. A new list row starts when ink begins after a gap or
  // switches between blue and not. Example: text, text, gap, blue, blue gives rows 2 and
  // highlighted 1.
  for (int y = header + 1; y < height && gap < 40; ++y) {
    bool ink = false, blue = false;
    for (int x = left + 24; x < std::min(left + 224, width) && !ink; ++x) {
      if (!shot.At(x, y, rgb)) break;
      blue = blue || SelectionBlue(rgb);
      ink = rgb[0] < 110 && rgb[1] < 110 && rgb[2] < 110;
    }
    ink = ink || blue;
    if (ink && (!inRow || blue != blueRow)) {
      if (blue) list.highlighted = list.rows;
      ++list.rows;
    }
    inRow = ink;
    blueRow = blue;
    gap = ink ? 0 : gap + 1;
  }
  return true;
}

bool WaitFileList(const std::string& dialog, int rows, int highlighted, FileList& list, double seconds) {
  Shot shot;
  return SteadyShot(
      dialog, shot, Area{},
      [&](const Shot& s) {
        // rows < 0 accepts any non-empty list, and highlighted < 0 ignores the highlight. list
        // holds the last shot read, even when the wait fails.
        return ReadFileList(s, list) && (rows < 0 ? list.rows > 0 : list.rows == rows) &&
               (highlighted < 0 || list.highlighted == highlighted);
      },
      seconds);
}

void AfterDoubleClickTime(std::chrono::steady_clock::time_point seen, int doubleClickMs) {
  // A margin over the toolkit's time for the stamps' own coarseness.
  std::this_thread::sleep_until(seen + std::chrono::milliseconds(doubleClickMs + 200));
  // Progress is reported after a sleep that may be long.
  Progress();
}

}  // namespace testutil
