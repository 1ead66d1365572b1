// Editing in the settings panel of the real program, and the window's keys,
// worked as a person works them: xdotool clicks and keys on the program's
// window under a window manager; the composition trace counts what was
// composed, screenshots show the editors and the drop-down lists, and the
// settings file shows what was kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"

namespace {

using testutil::Xdo;

// The settings list in the main window (client pixels): 30-pixel rows from
// the top of the workspace; the titles left of x = 88, the values right of
// it; the value editors from x = 95 to 175; the list's scroll bar from
// x = 181 to 199 (the bar's right end is what matters here).
constexpr int kRowHeight = 30;
constexpr int kValueX = 140;
constexpr int kEditorLeft = 95, kEditorRight = 175;
constexpr int kBarRight = 199;
constexpr int kHelpMenuX = 130;

// Rows of the settings list (the catalogue's order).
constexpr int kRowImageCut = 3;       // "裁剪定位": 中心|高|低|随机|拉伸
constexpr int kRowRadiusTL = 5;       // "左上角样式": three choices
constexpr int kRowImageEffect = 20;   // "图片效果": the effect names
constexpr int kRowImageText = 40;     // "内容文字": the text editor

// The bounding box of the pixels that differ between two shots of the same
// window inside a rectangle, leaving out a band of rows.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
Box Differences(const testutil::Shot& a, const testutil::Shot& b, int x0, int y0, int x1, int y1, int skipTop,
                int skipBottom) {
  Box box;
  for (int y = y0; y < y1; ++y) {
    if (y >= skipTop && y < skipBottom) continue;
    for (int x = x0; x < x1; ++x) {
      int p[3], q[3];
      if (!a.At(x, y, p) || !b.At(x, y, q)) continue;
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

class ProgramPanelTest : public testutil::ProgramWindowFixture {
 protected:
  void SetUp() override {
    ProgramWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Plain("red.png", "#FF0000");
    artefacts = testutil::BinaryDir() + "/artefacts";
    std::filesystem::create_directories(artefacts);
  }

  // The y of a row's middle in the window's client area, the list scrolled
  // by `offset` pixels.
  static int RowY(int row, int offset = 0) { return testutil::kMenuBarHeight + row * kRowHeight - offset + 15; }

  // The settings list's rows in a shot: below the menu bar, above the
  // bottom bar, left of the workspace's middle.
  static testutil::Area ListArea(const testutil::Shot& shot) {
    return testutil::Area{0, testutil::kMenuBarHeight, 300, shot.picture.height - testutil::kBottomBarHeight - 1};
  }

  // Three rows a notch: the wheel over the list scrolls it; done once the
  // list shows other rows, at rest.
  void Scroll(int notches) {
    testutil::Shot before, after;
    ASSERT_TRUE(testutil::TakeShot(window, before));
    Xdo("mousemove --window " + window + " 40 200 click --repeat " + std::to_string(notches) + " --delay 60 5");
    ASSERT_TRUE(testutil::WaitAreaChanged(window, before, ListArea(before), after)) << "the list did not scroll";
  }

  // The pointer rests on the bottom bar, away from the list's tooltips.
  void PointerAway() {
    int w = 0, h = 0;
    testutil::WindowSize(window, w, h);
    Xdo("mousemove --window " + window + " " + std::to_string(w - 30) + " " + std::to_string(h - 6));
  }

  // Opens the drop-down of a choice row and measures it against the window
  // before (kept in `closed`), once it shows at rest: the box of what
  // changed below or above the row.
  Box OpenDropDown(int row, int offset, const std::string& keepAs) {
    PointerAway();
    testutil::Shot open;
    EXPECT_TRUE(testutil::SteadyShot(window, closed));
    Xdo("mousemove --window " + window + " " + std::to_string(kValueX) + " " + std::to_string(RowY(row, offset)) +
        " click 1");
    PointerAway();
    const int y = RowY(row, offset);
    const auto dropDown = [&](const testutil::Shot& shot) {
      return Differences(closed, shot, 0, testutil::kMenuBarHeight, closed.picture.width,
                         closed.picture.height - testutil::kBottomBarHeight, y - kRowHeight / 2 - 2,
                         y + kRowHeight / 2 + 2);
    };
    EXPECT_TRUE(testutil::SteadyShot(
        window, open, testutil::Area{}, [&](const testutil::Shot& shot) { return !dropDown(shot).empty(); }))
        << "no drop-down showed";
    testutil::TakeShot(window, open, artefacts + "/" + keepAs);
    return dropDown(open);
  }

  // Waits until the place of a drop-down shows the list as it was before
  // the drop-down opened; what it shows otherwise is kept as
  // build/artefacts/`keepAs`.
  bool WaitFolded(const Box& dropDown, const std::string& keepAs) {
    const testutil::Area place{dropDown.left, dropDown.top, dropDown.right, dropDown.bottom};
    if (testutil::WaitAreaBack(window, closed, place)) return true;
    testutil::Shot now;
    testutil::TakeShot(window, now, artefacts + "/" + keepAs);
    ADD_FAILURE() << testutil::DifferingPixels(closed, now, place, 8) << " pixels of the drop-down's place differ";
    return false;
  }

  std::string artefacts;
  testutil::Shot closed;  // the window before the last drop-down opened
};

// A double click on a choice row's value steps the row to its next choice
// and composes once; the list the first click opened folds away.
TEST_F(ProgramPanelTest, DoubleClickOnAValueStepsItsChoice) {
  // A loaded X server can stamp the clicks of a quick double click more
  // than the toolkit's default 400 ms apart, and the program then rightly
  // sees two single clicks; this desktop's double-click time is a generous
  // second.
  constexpr int kDoubleClickMs = 1000;
  const std::string desktop = DesktopWithDoubleClickTime(kDoubleClickMs);
  ASSERT_FALSE(desktop.empty());
  auto run = Start(dir.File("red.png"), 255, 0, 0, {{"XDG_CONFIG_HOME", desktop}});
  ASSERT_FALSE(window.empty());
  ShowPanel(*run);
  for (int step = 1; step <= 2; ++step) {
    const int before = run->Compositions();
    Xdo("mousemove --window " + window + " " + std::to_string(kValueX) + " " + std::to_string(RowY(kRowImageCut)) +
        " click --repeat 2 --delay 80 1");
    if (!run->WaitCompositions(before + 1, 5)) {
      testutil::Shot shot;
      testutil::TakeShot(window, shot, artefacts + "/panel-double-click-failed.png");
      std::string trace;
      for (const std::string& line : run->Trace()) trace += line + "\n";
      FAIL() << "double click " << step << " composed nothing; the trace:\n" << trace;
    }
    // Nothing more is composed once the program has settled; the next
    // double click starts after this one's time is over, so none of its
    // clicks pairs with this one's.
    const auto composed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Settled(*run));
    EXPECT_EQ(run->Compositions(), before + 1);
    testutil::AfterDoubleClickTime(composed, kDoubleClickMs);
  }
  PointerAway();
  testutil::Shot shot;
  ASSERT_TRUE(testutil::TakeShot(window, shot, artefacts + "/panel-double-click.png"));
  Close(*run);
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageCut"), "低") << "two steps from 中心";
}

// A key pressed while a long composition runs acts once the composition is
// done: F2 during the work hides the settings panel afterwards. (The
// settings list's repaint at the end of a composition must not run the key
// inside it, where the busy program refuses it and the key is lost.)
TEST_F(ProgramPanelTest, AKeyDuringACompositionActsAfterIt) {
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"ImageSize", "原始尺寸"}}));
  auto run = Start(Plain("big.jpg", "#FF0000", 4000, 3000), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  ShowPanel(*run);
  const int before = run->Compositions(), hidden = run->Lines("panel hidden");
  const size_t timed = run->ErrorText().size();
  // The first quick scheme keeps the size: the picture is composed at its
  // own size again (12 million pixels: a second or more).
  testutil::PickMenuItem(window, testutil::kSchemeMenuX, 1);
  ASSERT_TRUE(run->WaitCompositions(before + 1, 5)) << "the scheme composed nothing";
  Xdo("key F2");
  if (run->ErrorText().find("deverovu-time", timed) != std::string::npos)
    std::cerr << "note: the composition ended before F2 was pressed\n";
  EXPECT_TRUE(run->WaitPanel("hidden", hidden + 1, 20)) << "F2 during the composition was lost";
  EXPECT_EQ(run->Compositions(), before + 1);
  Close(*run);
}

// A click on a text row's value opens its editor with the keyboard focus:
// typed keys replace the selected text at once and Enter commits it. The
// editor hides the old text under it and stays inside the value cell, off
// the list's scroll bar.
TEST_F(ProgramPanelTest, TextEditorTakesTheKeysAndStaysInItsCell) {
  auto run = Start(dir.File("red.png"), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  ShowPanel(*run);
  Scroll(11);  // 33 rows: the text row lies in the middle of the list
  const int offset = 33 * kRowHeight;
  const int y = RowY(kRowImageText, offset);
  PointerAway();
  testutil::Shot open, typed;
  ASSERT_TRUE(testutil::SteadyShot(window, closed));
  Xdo("mousemove --window " + window + " " + std::to_string(kValueX) + " " + std::to_string(y) + " click 1");
  // The editor, open and at rest in its cell.
  ASSERT_TRUE(testutil::SteadyShot(window, open, testutil::Area{0, y - 14, kBarRight + 1, y + 14},
                                   [&](const testutil::Shot& shot) {
                                     return !Differences(closed, shot, kEditorLeft, y - 14, kEditorRight, y + 14, 0, 0)
                                                 .empty();
                                   }))
      << "no editor opened";
  testutil::TakeShot(window, open, artefacts + "/panel-text-editor-open.png");
  // The list's scroll bar beside the row is as it was.
  const Box spill = Differences(closed, open, kEditorRight, y - 14, kBarRight + 1, y + 14, 0, 0);
  EXPECT_TRUE(spill.empty()) << "the editor reaches x = " << spill.right;
  EXPECT_FALSE(Differences(closed, open, kEditorLeft, y - 14, kEditorRight, y + 14, 0, 0).empty())
      << "no editor opened";

  const int composed = run->Compositions();
  Xdo("type --delay 40 'Zy'");
  // Right of the two typed letters the editor is one plain colour once it
  // shows them: the old text does not show through.
  int stray = -1;
  const auto strayMarks = [&](const testutil::Shot& shot) {
    int ground[3];
    if (!shot.At(kEditorRight - 4, y, ground)) return -1;
    int n = 0;
    for (int yy = y - 4; yy <= y + 4; ++yy) {
      for (int x = kEditorLeft + 30; x < kEditorRight - 2; ++x) {
        int p[3];
        if (shot.At(x, yy, p) && !testutil::Near(p, ground[0], ground[1], ground[2], 30)) ++n;
      }
    }
    return n;
  };
  EXPECT_TRUE(testutil::WaitUntil(
      [&] { return testutil::TakeShot(window, typed) && (stray = strayMarks(typed)) == 0; }, 5, 200))
      << stray << " marks in the editor right of the typed text";
  testutil::TakeShot(window, typed, artefacts + "/panel-text-editor-typed.png");
  Xdo("key Return");
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5)) << "Enter in the editor composed nothing";
  Close(*run);
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageText"), "Zy");
}

// A drop-down is as wide as its longest choice and at least the cell, and
// as tall as its rows up to a limit.
TEST_F(ProgramPanelTest, DropDownsFitTheirChoices) {
  auto run = Start(dir.File("red.png"), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  ShowPanel(*run);
  const int cellWidth = kEditorRight - kEditorLeft;

  // Three corner styles: a short list, no empty room below them.
  const Box corners = OpenDropDown(kRowRadiusTL, 0, "panel-dropdown-corners.png");
  ASSERT_FALSE(corners.empty()) << "no drop-down";
  EXPECT_GE(corners.width(), cellWidth);
  EXPECT_LE(corners.height(), 4 * 28 + 20) << "three choices in a box " << corners.height() << " tall";
  // A click on a title folds it away.
  Xdo("mousemove --window " + window + " 40 " + std::to_string(RowY(1)) + " click 1");
  ASSERT_TRUE(WaitFolded(corners, "panel-dropdown-corners-folded.png")) << "the drop-down stayed";

  // The effects: long names, a list that scrolls at its limit.
  Scroll(3);
  const Box effects = OpenDropDown(kRowImageEffect, 9 * kRowHeight, "panel-dropdown-effects.png");
  ASSERT_FALSE(effects.empty()) << "no drop-down";
  EXPECT_GE(effects.width(), 150) << "the effect names are cut";
  EXPECT_GT(effects.height(), corners.height());
  EXPECT_LE(effects.height(), 220 + 30);
  // This one drops up over the rows above: a click on the title of the row
  // under it folds it away.
  Xdo("mousemove --window " + window + " 40 " + std::to_string(RowY(kRowImageEffect + 1, 9 * kRowHeight)) +
      " click 1");
  ASSERT_TRUE(WaitFolded(effects, "panel-dropdown-effects-folded.png")) << "the drop-down stayed";
  Close(*run);
}

// F2, F3, F5, F10, Esc and Ctrl+O act after a click on the panel's tab, in
// the settings list, on a bottom-bar button or in a dialog that has closed,
// without a click on the workspace first.
TEST_F(ProgramPanelTest, WindowKeysActAfterClicksElsewhere) {
  auto run = Start(dir.File("red.png"), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  int w = 0, h = 0;
  ASSERT_TRUE(testutil::WindowSize(window, w, h));

  // The panel's tab, then F5 and F2.
  ShowPanel(*run);
  int composed = run->Compositions();
  Xdo("key F5");
  EXPECT_TRUE(run->WaitCompositions(composed + 1, 5)) << "F5 after a click on the tab";
  Xdo("key F2");
  EXPECT_TRUE(run->WaitPanel("hidden", 2, 5)) << "F2 after a click on the tab";

  // The Update button and back (a click after the double-click time): then
  // F2 and F5.
  const std::string buttonY = std::to_string(h - testutil::kBottomBarHeight + 24);
  Xdo("mousemove --window " + window + " 90 " + buttonY + " click 1");
  ASSERT_TRUE(run->WaitLines("view browser", 1, 30));
  testutil::AfterDoubleClickTime(std::chrono::steady_clock::now());
  Xdo("mousemove --window " + window + " 90 " + buttonY + " click 1");
  ASSERT_TRUE(run->WaitLines("view workspace", 1, 10));
  Xdo("key F2");
  EXPECT_TRUE(run->WaitPanel("shown", 2, 5)) << "F2 after a click on a bottom-bar button";
  composed = run->Compositions();
  Xdo("key F5");
  EXPECT_TRUE(run->WaitCompositions(composed + 1, 5)) << "F5 after a click on a bottom-bar button";

  // A click in the list, then About and its box closed: F10 asks (No keeps
  // everything), Ctrl+O opens the dialog (Esc closes it), F3 enters crop
  // mode and F3 again composes with its cut.
  testutil::ExpectDialog aboutBox("^关于"), resetQuestion("^Deverovu$"), openDialog(testutil::kFileChooser);
  Xdo("mousemove --window " + window + " 40 " + std::to_string(RowY(1)) + " click 1");
  composed = run->Compositions();
  Xdo("key F5");
  EXPECT_TRUE(run->WaitCompositions(composed + 1, 5)) << "F5 after a click in the settings list";
  testutil::PickMenuItem(window, kHelpMenuX, 2);
  const std::string about = testutil::WaitWindow("^关于", 5);
  ASSERT_FALSE(about.empty());
  Xdo("windowactivate --sync " + about);
  Xdo("key Return");
  ASSERT_TRUE(testutil::WaitWindowGone("^关于", 5));
  ASSERT_TRUE(testutil::WaitActive(window, 5));
  Xdo("key F10");
  const std::string question = testutil::WaitWindow("^Deverovu$", 5);
  EXPECT_FALSE(question.empty()) << "F10 after a closed dialog";
  if (!question.empty()) {
    Xdo("windowactivate --sync " + question);
    Xdo("key Return");  // No is the default
    ASSERT_TRUE(testutil::WaitWindowGone("^Deverovu$", 5));
  }
  ASSERT_TRUE(testutil::WaitActive(window, 5));
  Xdo("key ctrl+o");
  EXPECT_FALSE(testutil::WaitDialogOver(window, 5).empty()) << "Ctrl+O after a closed dialog";
  Xdo("key Escape");
  ASSERT_TRUE(testutil::WaitActive(window, 5));
  composed = run->Compositions();
  EXPECT_TRUE(run->Keys("F3"));
  Xdo("key F3");
  EXPECT_TRUE(run->WaitCompositions(composed + 1, 5)) << "F3 twice after a closed dialog";

  // Esc ends the program from wherever the focus is (here the list).
  Xdo("mousemove --window " + window + " 40 " + std::to_string(RowY(1)) + " click 1");
  Xdo("key Escape");
  EXPECT_EQ(run->Wait(10), 0) << "Esc after a click in the list";
}

}  // namespace
