/*
 * Tests the list box's scrolling view and its gutter: the scroll range, keeping the selection in
 * view, key navigation, hover, the wheel, and the held, repeating and dragged scroll bar. Each
 * case builds a fresh Listbox fixture from a width, a height and an optional row height (30 when
 * left out, as the worked numbers show), adds text rows, then drives the list through its On*
 * handlers or fixture timers. It checks the offset, the hosted scroll bar, the repaint count and
 * the event log; TakeLog returns the log so far, and a call before an action discards earlier
 * entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listbox_fixture.h"
#include "platform/toolkit/toolkit_events.h"

namespace {

using listtest::Listbox;

// The expected maximum follows rows × itemHeight − height − 1, never below zero: 20 × 30 − 200 − 1
// = 399, and 4 × 25 − 98 − 1 = 1. The gutter and bar appear only when that is positive; with the
// tip bar, 6 × 25 rows in 150 give 24.
TEST(ListboxScrolling, ScrollRangeTable) {
  struct Case {
    int rows, itemHeight, height;
    bool tip;
    int32_t scrollMax, gutter;
  };
  const std::vector<Case> cases = {
      {20, 30, 200, false, 399, 17},
      {4, 25, 99, false, 0, 0},   // 100 = 99 + 1 counts as fitting
      {4, 25, 100, false, 0, 0},  // exactly fits
      {4, 25, 98, false, 1, 17},  // gutter appears
      {0, 25, 98, false, 0, 0},
      // The tip bar counts in the range (from the second update on, after a
      // repaint set its height) but not in the overflow decision.
      {6, 25, 150, true, 24, 0},
  };
  for (const Case& c : cases) {
    Listbox t(200, c.height, c.itemHeight);
    t.list.SetShowListTip(c.tip);
    t.AddTextRows(c.rows);
    t.list.RefreshNow();
    EXPECT_EQ(t.list.ScrollMax(), c.scrollMax) << c.rows << " rows in " << c.height;
    EXPECT_EQ(t.list.Scrollbar1().Max(), c.scrollMax) << c.rows << " rows in " << c.height;
    EXPECT_EQ(t.list.GutterWidth(), c.gutter) << c.rows << " rows in " << c.height;
    // The hosted bar is shown exactly when the gutter takes its 17 pixels.
    EXPECT_EQ(t.list.Scrollbar1Placement().visible, c.gutter == 17);
  }
}

// Selections outside 0..19 (the -1 and 20 steps) leave the offset where the previous step put it,
// 160.
TEST(ListboxScrolling, BringingTheSelectionIntoView) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  struct Step {
    int32_t select, offset;
  };
  // Row 4: t = -20, to the top; row 5: t = 10 (row 5 ends at 170); the last
  // row: limited to the range.
  for (const Step& s : std::vector<Step>{{4, 0}, {5, 10}, {1, 0}, {19, 399}, {10, 160}, {-1, 160}, {20, 160}}) {
    t.list.SetListIndex(s.select);
    EXPECT_EQ(t.list.ScrollOffset(), s.offset) << "select " << s.select;
    EXPECT_EQ(t.list.Scrollbar1().Value(), s.offset) << "select " << s.select;
  }
}

// PageUp and PageDown move by the six whole rows and stop at the ends: from 10 to 4, from 7 to 1,
// from 2 to 8, from 18 to 19. Left, Right and key 65 change nothing, yet still repaint and are
// logged.
TEST(ListboxScrolling, NavigationKeysTable) {
  struct Case {
    int32_t from;
    int key;
    int32_t to;
  };
  // 20 rows of 30 in 200 pixels: n = 6 whole rows.
  const std::vector<Case> cases = {
      {-1, toolkit::vbKeyDown, 0},    {0, toolkit::vbKeyUp, 0},       {5, toolkit::vbKeyUp, 4},
      {19, toolkit::vbKeyDown, 19},   {3, toolkit::vbKeyPageUp, 0},   {10, toolkit::vbKeyPageUp, 4},
      {6, toolkit::vbKeyPageUp, 0},   {7, toolkit::vbKeyPageUp, 1},   {18, toolkit::vbKeyPageDown, 19},
      {2, toolkit::vbKeyPageDown, 8}, {9, toolkit::vbKeyHome, 0},     {2, toolkit::vbKeyEnd, 19},
      {4, toolkit::vbKeyLeft, 4},     {4, toolkit::vbKeyRight, 4},    {4, 65, 4},
  };
  for (const Case& c : cases) {
    Listbox t(200, 200);
    t.AddTextRows(20);
    t.list.SetListIndex(c.from);
    // Both the paint count and the log are taken after SetListIndex, so only the key's own repaint
    // and event are measured.
    const uint64_t paints = t.list.PaintCount();
    t.TakeLog();
    t.list.OnKeyDown(c.key, 0);
    EXPECT_EQ(t.list.ListIndex(), c.to) << "key " << c.key << " from " << c.from;
    EXPECT_GT(t.list.PaintCount(), paints) << "every key repaints";
    EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"KeyDown " + std::to_string(c.key)});
  }
}

// An empty list ignores a key completely, with no event and no repaint.
TEST(ListboxScrolling, KeysOnEmptyAndDisabledLists) {
  Listbox empty(200, 200);
  const uint64_t paints = empty.list.PaintCount();
  empty.list.OnKeyDown(toolkit::vbKeyDown, 0);
  EXPECT_TRUE(empty.log.empty());
  EXPECT_EQ(empty.list.PaintCount(), paints);

  Listbox t(200, 200);
  t.AddTextRows(5);
  t.list.SetEnabled(false);
  t.list.OnKeyDown(toolkit::vbKeyDown, 0);
  t.list.OnKeyUp(toolkit::vbKeyDown, 0);
  // While disabled, keys neither move the selection nor raise events, but a mouse move is still
  // reported: y 40 falls in row 40 / 30 = 1.
  t.list.OnMouseMove(0, 0, 10, 40);
  EXPECT_EQ(t.list.ListIndex(), 0);
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"MouseMove 1"});

  t.list.SetEnabled(true);
  // The second field of the KeyUp entry is -1 when Ctrl is held and 0 otherwise; 40 is vbKeyDown's
  // value.
  t.list.OnKeyUp(toolkit::vbKeyDown, toolkit::kCtrlMask);
  t.list.OnKeyUp(toolkit::vbKeyDown, 0);
  EXPECT_EQ(t.TakeLog(), (std::vector<std::string>{"KeyUp 40 -1", "KeyUp 40 0"}));
}

// With the offset at 20, y 9.5 gives 29.5, which rounds to even 30 and so row 1, while 8.5 gives
// 28.5, rounding to 28 and row 0. A point below the last of three rows reports -1.
TEST(ListboxScrolling, HoverReportsTheRowUnderThePointer) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.Scroll(-20);
  ASSERT_EQ(t.list.ScrollOffset(), 20);
  struct Case {
    double y;
    int32_t row;
  };
  // round(y + offset) \ height, halves to even.
  for (const Case& c : std::vector<Case>{{15, 1}, {8.5, 0}, {9.5, 1}, {10.5, 1}, {39.4, 1}, {189, 6}}) {
    t.TakeLog();
    t.list.OnMouseMove(0, 0, 50, c.y);
    EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"MouseMove " + std::to_string(c.row)}) << c.y;
  }
  Listbox few(200, 200);
  few.AddTextRows(3);
  few.list.OnMouseMove(0, 0, 50, 150);
  EXPECT_EQ(few.TakeLog(), std::vector<std::string>{"MouseMove -1"});
}

// With hover selection on, y 100 selects row 3 without scrolling. On a three-row list, hovering
// below the rows clears the selection to -1.
TEST(ListboxScrolling, HoverSelectionFollowsWithoutScrolling) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.SetHoverSelection(true);
  t.list.OnMouseMove(0, 0, 50, 100);
  EXPECT_EQ(t.list.ListIndex(), 3);
  EXPECT_EQ(t.list.ScrollOffset(), 0);
  Listbox few(200, 200);
  few.AddTextRows(3);
  few.list.SetHoverSelection(true);
  few.list.OnMouseMove(0, 0, 50, 40);
  EXPECT_EQ(few.list.ListIndex(), 1);
  few.list.OnMouseMove(0, 0, 50, 150);
  EXPECT_EQ(few.list.ListIndex(), -1);
}

// Scroll subtracts its argument from the offset and clamps it to 0..399: 100 by 30 gives 70, and 0
// by -1 gives 1.
TEST(ListboxScrolling, ScrollMovesWithinTheRange) {
  struct Case {
    int32_t from, by, to;
  };
  for (const Case& c : std::vector<Case>{{100, 30, 70}, {100, -1000, 399}, {100, 500, 0}, {0, -1, 1}}) {
    Listbox t(200, 200);
    t.AddTextRows(20);
    t.list.Scroll(-c.from);
    t.list.Scroll(c.by);
    EXPECT_EQ(t.list.ScrollOffset(), c.to) << c.from << " by " << c.by;
  }
}

// One notch moves 90 pixels (three rows) and half a notch 45, clamped to the range. The click on
// an editable list opens an editor, which any scrolling hides.
TEST(ListboxScrolling, WheelMovesTheHostedBar) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.SetEditable(true);
  t.Click(50, 15);
  ASSERT_TRUE(t.editors.TextVisible());
  struct Step {
    double notches;
    int32_t offset;
  };
  for (const Step& s : std::vector<Step>{{1, 90}, {2, 270}, {-0.5, 225}, {10, 399}, {-100, 0}}) {
    t.list.OnWheel(s.notches);
    EXPECT_EQ(t.list.ScrollOffset(), s.offset) << s.notches;
    EXPECT_EQ(t.list.Scrollbar1().Value(), s.offset) << s.notches;
  }
  EXPECT_FALSE(t.editors.TextVisible()) << "scrolling hides the editors";
}

// Clearing the rows keeps the offset; it drops to 0 only when new rows fit in the view.
TEST(ListboxScrolling, ClearKeepsTheOffsetUntilRowsFit) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.Scroll(-120);
  t.list.Clear();
  EXPECT_EQ(t.list.ScrollOffset(), 120);
  t.AddTextRows(3);
  EXPECT_EQ(t.list.ScrollOffset(), 0);
}

// Removing a row lowers the offset by one row height, 100 to 70, but never below 0.
TEST(ListboxScrolling, RemoveMovesUpOneRow) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.Scroll(-100);
  t.list.RemoveItem(3);
  EXPECT_EQ(t.list.ScrollOffset(), 70);
  t.list.Scroll(80);
  t.list.RemoveItem(3);
  EXPECT_EQ(t.list.ScrollOffset(), 0);
}

// Ten rows up take ten ticks of one row each, with intervals shrinking by 2 ms: 100 + 98 + … + 82
// = 910 ms. At 909 ms one row, 30, is left to go.
TEST(ListboxGutter, HeldUpArrowAcceleratesAndStopsAtTheTop) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.Scroll(-300);  // exactly ten rows down
  t.list.OnMouseDown(1, 0, 199, 8);
  EXPECT_TRUE(t.list.GutterPressed());
  EXPECT_EQ(t.list.GutterPart(), 0);
  EXPECT_EQ(t.list.ScrollOffset(), 300) << "the press itself moves nothing";
  t.timers.Advance(909);
  EXPECT_EQ(t.list.ScrollOffset(), 30);
  t.timers.Advance(1);  // 100 + 98 + ... + 82
  EXPECT_EQ(t.list.ScrollOffset(), 0);
  t.timers.Advance(5000);
  EXPECT_EQ(t.list.ScrollOffset(), 0);
  EXPECT_EQ(t.list.RepeatInterval(), 10u) << "the repeat speeds up to 10 ms and stays there";
  t.list.OnMouseUp(1, 0, 199, 8);
  EXPECT_FALSE(t.list.GutterPressed());
  EXPECT_EQ(t.list.RepeatInterval(), 0u);
  // Releasing after a gutter press selects nothing, so the release reports row -1.
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"MouseUp -1"}) << "a release after a gutter press selects nothing";
}

// The gutter begins just past x 182. Only button 1 presses it, and the outermost rows (y 0 and
// 199) count as no part. Part 0 is the up arrow, 1 the down arrow and 2 the track, and any press
// starts a 100 ms repeat.
TEST(ListboxGutter, PressTableParts) {
  struct Case {
    double x, y;
    int button;
    bool pressed;
    int16_t part;
  };
  // 200 x 200, no tip bar: up arrow y < 17, down arrow y > 183, track between.
  const std::vector<Case> cases = {
      {199, 10, 1, true, 0},  {199, 190, 1, true, 1},  {199, 100, 1, true, 2},  {182.5, 100, 1, true, 2},
      {182, 100, 1, false, 0}, {199, 100, 2, false, 0}, {199, 0, 1, false, 0},  {199, 199, 1, false, 0},
  };
  for (const Case& c : cases) {
    Listbox t(200, 200);
    t.AddTextRows(20);
    t.list.OnMouseDown(c.button, 0, c.x, c.y);
    EXPECT_EQ(t.list.GutterPressed(), c.pressed) << c.x << "," << c.y;
    if (c.pressed) {
      EXPECT_EQ(t.list.GutterPart(), c.part) << c.x << "," << c.y;
    }
    EXPECT_EQ(t.list.RepeatInterval(), c.pressed ? 100u : 0u);
  }
}

// The track repeat moves one row per tick, 30 after the first, and settles on a row step next to
// the aimed 199.5, either 180 or 210.
TEST(ListboxGutter, TrackRepeatStepsTowardThePressPoint) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  // Track 146 pixels long from 18; a press at y 91 aims at offset 199.5.
  t.list.OnMouseDown(1, 0, 199, 91);
  t.timers.Advance(100);
  EXPECT_EQ(t.list.ScrollOffset(), 30);
  t.timers.Advance(10000);
  const int32_t settled = t.list.ScrollOffset();
  EXPECT_TRUE(settled == 180 || settled == 210) << settled;
}

// y 99.8 gives 399 × 72.8 / 146 ≈ 198.95, so 199; y 100 gives exactly 199.5, which rounds to even
// 200. Ends beyond the track clamp to 0 and 399.
TEST(ListboxGutter, DragPutsTheThumbCentreUnderThePointer) {
  struct Case {
    double y;
    int32_t offset;
  };
  // offset = round(399 x (y - 27) / 146), halves to even, limited to the range.
  for (const Case& c : std::vector<Case>{{27, 0}, {99.8, 199}, {100, 200}, {173, 399}, {180, 399}, {20, 0}}) {
    Listbox t(200, 200);
    t.AddTextRows(20);
    t.list.OnMouseDown(1, 0, 199, 100);
    t.list.OnMouseMove(1, 0, 199, c.y);
    EXPECT_EQ(t.list.ScrollOffset(), c.offset) << c.y;
    EXPECT_EQ(t.list.RepeatInterval(), 0u) << "a drag over the track ends the repeat";
    EXPECT_TRUE(t.log.empty()) << "a drag raises no event";
  }
}

// Whatever the height, the offset must stay within 0..ScrollMax after a press, drag and repeat. A
// zero or negative row height must leave a range of 0.
TEST(ListboxGutter, ShortListsAndZeroHeightsStaySafe) {
  // A client of 60 pixels leaves a track of 6; 50 pixels leaves none.
  for (int height : {60, 50, 30, 2}) {
    Listbox t(200, height);
    t.AddTextRows(20);
    t.list.Scroll(-45);
    const int32_t before = t.list.ScrollOffset();
    t.list.OnMouseDown(1, 0, 199, height / 2.0);
    t.list.OnMouseMove(1, 0, 199, height / 2.0 + 1);
    t.timers.Advance(1000);
    EXPECT_GE(t.list.ScrollOffset(), 0) << height;
    EXPECT_LE(t.list.ScrollOffset(), t.list.ScrollMax()) << height;
    if (height == 50) {
      EXPECT_EQ(t.list.ScrollOffset(), before) << "a drag over a track of no length keeps the offset";
    }
    t.list.OnMouseUp(1, 0, 199, height / 2.0);
  }
  Listbox zero(200, 200, 0);
  zero.AddTextRows(5);
  zero.list.SetItemHeight(-3);
  zero.list.OnKeyDown(toolkit::vbKeyPageDown, 0);
  zero.list.OnMouseMove(0, 0, 10, 10);
  zero.list.OnMouseUp(1, 0, 10, 10);
  zero.list.RefreshNow();
  EXPECT_EQ(zero.list.ScrollMax(), 0);
}

// Pressing the down arrow at offset 90 moves one row, to 120, after one 100 ms tick, with exactly
// one repaint.
TEST(ListboxGutter, RepaintsOfTheRepeatShowThePressedLook) {
  Listbox t(200, 200);
  t.AddTextRows(20);
  t.list.Scroll(-90);
  t.list.OnMouseDown(1, 0, 199, 190);
  const uint64_t paints = t.list.PaintCount();
  t.timers.Advance(100);
  EXPECT_EQ(t.list.PaintCount(), paints + 1) << "one repaint per tick, without a range update";
  EXPECT_EQ(t.list.ScrollOffset(), 120);
}

}  // namespace
