#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ctlScrollbar.h"
#include "platform/draw/syscolors.h"
#include "platform/toolkit/toolkit_events.h"
#include "support/numbered.h"

namespace {

using controls::ctlScrollbar;
using gdi::RECT;
using gdi::RGB;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Str(const RECT& r) {
  return testutil::Numbered("(", r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}
#define EXPECT_RECT(r, l, t, rr, b) EXPECT_TRUE(Same((r), RECT{l, t, rr, b})) << #r << " is " << Str(r)

struct CursorHost : toolkit::ControlHost {
  int32_t cx = -1000, cy = -1000;
  int invalidates = 0;
  bool CursorPos(int32_t& x, int32_t& y) override {
    x = cx;
    y = cy;
    return true;
  }
  void Invalidate() override { ++invalidates; }
};

struct Bar {
  CursorHost host;
  toolkit::ManualTimers timers;
  ctlScrollbar bar;
  int changes = 0, scrolls = 0;
  std::vector<std::string> relayed;
  Bar(int w, int h, int orientation = 0) {
    bar.SetHost(&host);
    bar.SetTimers(&timers);
    bar.OnResize(w, h);
    toolkit::PropertyBag bag;
    bag.WriteProperty("Orientation", int64_t{orientation});
    bar.ReadProperties(bag);
    bar.Change = [this] { ++changes; };
    bar.Scroll = [this] { ++scrolls; };
    bar.MouseDown = [this](int16_t& b, int16_t&, float&, float&) { relayed.push_back("down" + std::to_string(b)); };
    bar.MouseUp = [this](int16_t& b, int16_t&, float&, float&) { relayed.push_back("up" + std::to_string(b)); };
  }
  void Press(int x, int y) { bar.OnRawButtonDown(toolkit::MK_LBUTTON, x, y); }
  void Drag(int x, int y) { bar.OnRawMouseMove(toolkit::MK_LBUTTON, x, y); }
  void Hover(int x, int y) { bar.OnRawMouseMove(0, x, y); }
  void Release(int x, int y) { bar.OnRawButtonUp(0, x, y); }
};

// ----------------------------------------------------------------- layout

TEST(ScrollbarLayout, ArrowsThumbAndBareTrackByLength) {
  {
    Bar b(18, 41);  // 41 < 2 x 17 + 8: no thumb
    EXPECT_FALSE(b.bar.ThumbShown());
    EXPECT_RECT(b.bar.FirstArrow(), 0, 0, 18, 17);
    EXPECT_RECT(b.bar.SecondArrow(), 0, 24, 18, 41);
    EXPECT_TRUE(b.bar.BareTrackShown());
    EXPECT_RECT(b.bar.BareTrack(), 0, 17, 18, 24);
    EXPECT_TRUE(b.bar.ThumbRect().IsEmpty());
  }
  {
    Bar b(18, 42);
    EXPECT_TRUE(b.bar.ThumbShown());
    EXPECT_FALSE(b.bar.BareTrackShown());
    EXPECT_EQ(b.bar.ThumbLength(), 8);
  }
  {
    Bar b(18, 25);  // arrows share the height, one-pixel bare track
    EXPECT_RECT(b.bar.FirstArrow(), 0, 0, 18, 12);
    EXPECT_RECT(b.bar.SecondArrow(), 0, 13, 18, 25);
    EXPECT_RECT(b.bar.BareTrack(), 0, 12, 18, 13);
  }
  {
    Bar b(18, 24);
    EXPECT_RECT(b.bar.FirstArrow(), 0, 0, 18, 12);
    EXPECT_RECT(b.bar.SecondArrow(), 0, 12, 18, 24);
    EXPECT_FALSE(b.bar.BareTrackShown());
  }
  {
    Bar b(200, 17, 1);  // horizontal: the axes exchanged
    EXPECT_RECT(b.bar.FirstArrow(), 0, 0, 17, 17);
    EXPECT_RECT(b.bar.SecondArrow(), 183, 0, 200, 17);
    EXPECT_RECT(b.bar.SnapRect(), -25, -250, 225, 267);
    EXPECT_EQ(b.bar.ThumbPosition(), 17);
    EXPECT_RECT(b.bar.ThumbRect(), 17, 0, 32, 17);
  }
  {
    Bar b(18, 100);
    EXPECT_RECT(b.bar.SnapRect(), -250, -25, 268, 125);
    b.bar.SetShowButtons(false);
    EXPECT_TRUE(b.bar.FirstArrow().IsEmpty());
    EXPECT_TRUE(b.bar.SecondArrow().IsEmpty());
    EXPECT_TRUE(b.bar.ThumbShown());
    b.bar.OnResize(18, 8);
    EXPECT_TRUE(b.bar.ThumbShown());
    b.bar.OnResize(18, 7);
    EXPECT_FALSE(b.bar.ThumbShown());
    EXPECT_RECT(b.bar.BareTrack(), 0, 0, 18, 7);
  }
}

TEST(ScrollbarLayout, ThumbLengthAndPosition) {
  Bar b(18, 134);  // a track of 100 pixels
  EXPECT_EQ(b.bar.ThumbLength(), 9);  // 100 div (100 div 10 + 1)
  b.bar.SetLargeChange(200);
  EXPECT_EQ(b.bar.ThumbLength(), 100);  // the thumb fills the track
  b.bar.SetLargeChange(50);
  EXPECT_EQ(b.bar.ThumbLength(), 33);
  b.bar.SetValue(50);
  EXPECT_EQ(b.bar.ThumbPosition(), 50);  // 17 + 67 / 100 x 50 = 50.5, to the even 50
  EXPECT_RECT(b.bar.PageBefore(), 0, 17, 18, 50);
  EXPECT_RECT(b.bar.PageAfter(), 0, 83, 18, 117);
  b.bar.SetMax(0);  // Range 0: the thumb fills the track at its start
  EXPECT_EQ(b.bar.Range(), 0);
  EXPECT_EQ(b.bar.ThumbLength(), 100);
  EXPECT_EQ(b.bar.ThumbPosition(), 17);
  EXPECT_EQ(b.bar.HitTest(5, 0), ctlScrollbar::kFirstArrow);
  EXPECT_EQ(b.bar.HitTest(5, 117), ctlScrollbar::kSecondArrow);
  EXPECT_EQ(b.bar.HitTest(5, 116), ctlScrollbar::kThumb);
  EXPECT_EQ(b.bar.HitTest(18, 50), ctlScrollbar::kNone);
}

// The thumb's position is 17 + free track / range x value, rounded half to
// even: a fraction above one half moves it to the next pixel.
TEST(ScrollbarLayout, ThumbPositionIsRoundedNotTruncated) {
  struct Case {
    int length, largeChange, value, position;
  };
  const Case cases[] = {
      // Track 100, thumb 33, free track 67.
      {134, 50, 0, 17},
      {134, 50, 1, 18},    // 17.67
      {134, 50, 10, 24},   // 23.7
      {134, 50, 50, 50},   // 50.5, to the even 50
      {134, 50, 70, 64},   // 63.9
      {134, 50, 99, 83},   // 83.33
      {134, 50, 100, 84},
      // Track 97, thumb 32, free track 65.
      {131, 50, 50, 50},   // 49.5, to the even 50
      {131, 50, 3, 19},    // 18.95
  };
  for (const Case& c : cases) {
    Bar b(18, c.length);
    b.bar.SetLargeChange(c.largeChange);
    b.bar.SetValue(c.value);
    EXPECT_EQ(b.bar.ThumbPosition(), c.position) << "length " << c.length << " value " << c.value;
    EXPECT_EQ(b.bar.ThumbRect().top, c.position) << "length " << c.length << " value " << c.value;
  }
}

// ----------------------------------------------------------------- properties

TEST(ScrollbarProperties, LetsClampAndChangeOnlyOnARealChange) {
  Bar b(18, 134);
  b.bar.SetValue(0);
  EXPECT_EQ(b.changes, 0);
  b.bar.SetValue(500);
  EXPECT_EQ(b.bar.Value(), 100);
  EXPECT_EQ(b.changes, 1);
  b.bar.SetValue(100);
  EXPECT_EQ(b.changes, 1);
  b.bar.SetMax(40);  // lowers Value without Change
  EXPECT_EQ(b.bar.Value(), 40);
  EXPECT_EQ(b.changes, 1);
  b.bar.SetMax(-5);
  EXPECT_EQ(b.bar.Max(), 0);
  b.bar.SetMax(100);
  b.bar.Setmin(150);
  EXPECT_EQ(b.bar.min(), 100);
  EXPECT_EQ(b.bar.Value(), 100);
  const struct {
    void (ctlScrollbar::*let)(int32_t);
    int32_t (ctlScrollbar::*get)() const;
    int32_t in, out;
  } cases[] = {
      {&ctlScrollbar::SetChangeFrequency, &ctlScrollbar::ChangeFrequency, 10, 25},
      {&ctlScrollbar::SetChangeFrequency, &ctlScrollbar::ChangeFrequency, 80, 80},
      {&ctlScrollbar::SetChangeDelay, &ctlScrollbar::ChangeDelay, -5, 0},
      {&ctlScrollbar::SetStyle, &ctlScrollbar::Style, 7, 3},
      {&ctlScrollbar::SetStyle, &ctlScrollbar::Style, -2, 0},
      {&ctlScrollbar::SetOrientation, &ctlScrollbar::Orientation, -1, 0},
      {&ctlScrollbar::SetOrientation, &ctlScrollbar::Orientation, 9, 1},
      {&ctlScrollbar::SetSmallChange, &ctlScrollbar::SmallChange, 0, 1},
      {&ctlScrollbar::SetLargeChange, &ctlScrollbar::LargeChange, -3, 1},
  };
  for (const auto& c : cases) {
    (b.bar.*c.let)(c.in);
    EXPECT_EQ((b.bar.*c.get)(), c.out) << c.in;
  }
}

TEST(ScrollbarProperties, StoredValuesTheLetsWouldRefuseStayUsable) {
  CursorHost host;
  ctlScrollbar bar;
  bar.SetHost(&host);
  bar.OnResize(18, 134);
  toolkit::PropertyBag bag;
  bag.WriteProperty("Min", int64_t{50});
  bag.WriteProperty("Max", int64_t{10});
  bag.WriteProperty("LargeChange", int64_t{0});
  bag.WriteProperty("Orientation", int64_t{5});
  bag.WriteProperty("ChangeFrequency", int64_t{5});
  bar.ReadProperties(bag);
  EXPECT_EQ(bar.Max(), 50);  // raised to min
  EXPECT_EQ(bar.Range(), 0);
  EXPECT_EQ(bar.Orientation(), 0);
  EXPECT_EQ(bar.LargeChange(), 0);  // kept as stored ...
  EXPECT_EQ(bar.ThumbLength(), 100);
  EXPECT_EQ(bar.ChangeFrequency(), 5);  // taken without the let's rule
  // ... and counted as 1 in the arithmetic.
  bag.WriteProperty("Max", int64_t{250});
  bar.ReadProperties(bag);
  EXPECT_EQ(bar.ThumbLength(), 8);  // 100 div (200 div 1 + 1) is 0, at least 8
  bar.SetValue(100);
  const int32_t v = bar.Value();
  bar.OnRawButtonDown(toolkit::MK_LBUTTON, 5, bar.PageAfter().top + 1);
  EXPECT_EQ(bar.Value(), v + 1);
  // Saving writes only what differs from the defaults.
  toolkit::PropertyBag out;
  bar.WriteProperties(out);
  EXPECT_FALSE(out.Contains("Enabled"));
  EXPECT_FALSE(out.Contains("Style"));
  EXPECT_EQ(out.ReadLong("Min", 0), 50);
  EXPECT_EQ(out.ReadLong("LargeChange", -1), 0);
}

// ----------------------------------------------------------------- pressing

TEST(ScrollbarInput, HoldingAnArrowRepeatsAfterTheDelay) {
  Bar b(18, 134);
  b.bar.SetValue(10);
  b.changes = 0;
  b.Press(5, 30 + 100);  // second arrow (117..134)
  EXPECT_EQ(b.bar.Value(), 11);
  EXPECT_TRUE(b.bar.SecondPressed());
  b.timers.Advance(499);
  EXPECT_EQ(b.bar.Value(), 11);
  b.timers.Advance(1);  // the delay ends; repeats every 50 ms from here
  EXPECT_FALSE(b.timers.IsRunning(ctlScrollbar::kDelayTimer));
  EXPECT_TRUE(b.timers.IsRunning(ctlScrollbar::kRepeatTimer));
  EXPECT_EQ(b.bar.Value(), 11);
  b.timers.Advance(50);
  EXPECT_EQ(b.bar.Value(), 12);
  b.timers.Advance(500);
  EXPECT_EQ(b.bar.Value(), 22);
  EXPECT_EQ(b.changes, 12);
  // Leaving the arrow pauses the repeats and shows it unpressed.
  b.Drag(5, 60);
  EXPECT_FALSE(b.bar.SecondPressed());
  b.timers.Advance(200);
  EXPECT_EQ(b.bar.Value(), 22);
  b.Drag(5, 120);
  EXPECT_TRUE(b.bar.SecondPressed());
  b.timers.Advance(100);
  EXPECT_EQ(b.bar.Value(), 24);
  // At the end a step no longer changes the value and the repeats stop.
  b.bar.SetValue(99);
  b.timers.Advance(50);
  EXPECT_EQ(b.bar.Value(), 100);
  b.timers.Advance(50);
  EXPECT_FALSE(b.timers.IsRunning(ctlScrollbar::kRepeatTimer));
  b.Release(5, 120);
  EXPECT_FALSE(b.bar.SecondPressed());
  EXPECT_EQ(b.bar.PressedPart(), ctlScrollbar::kNone);
}

TEST(ScrollbarInput, PressingAnArrowAtTheEndRepaintsWithoutChange) {
  Bar b(18, 134);
  const uint64_t before = b.bar.InvalidateCount();
  b.Press(5, 3);  // first arrow at min: forced repaint, no Change
  EXPECT_EQ(b.bar.Value(), 0);
  EXPECT_EQ(b.changes, 0);
  EXPECT_GT(b.bar.InvalidateCount(), before);
  EXPECT_TRUE(b.bar.FirstPressed());
  // A page press at the end does not repaint for the step.
  b.Release(5, 3);
  const uint64_t mid = b.bar.InvalidateCount();
  b.bar.SetLargeChange(10);
  b.bar.SetValue(100);
  b.changes = 0;
  const uint64_t afterSet = b.bar.InvalidateCount();
  b.Press(5, b.bar.PageBefore().top + 1);
  EXPECT_EQ(b.bar.Value(), 90);
  EXPECT_EQ(b.changes, 1);
  EXPECT_GT(afterSet, mid);
}

TEST(ScrollbarInput, HoldingAPageAreaStopsAtThePointer) {
  Bar b(18, 134);
  b.bar.SetValue(0);
  b.changes = 0;
  b.Press(5, 80);  // page-after, pointer at y 80
  EXPECT_EQ(b.bar.Value(), 10);
  EXPECT_TRUE(b.bar.PageAfterPressed());
  b.timers.Advance(500 + 50 * 20);
  // The thumb stops once it has passed the pointer: its end is past y 80.
  EXPECT_GE(b.bar.ThumbPosition() + b.bar.ThumbLength(), 80);
  EXPECT_LT(b.bar.ThumbPosition(), 80);
  EXPECT_FALSE(b.bar.PageAfterPressed());
  const int32_t stopped = b.bar.Value();
  b.timers.Advance(500);
  EXPECT_EQ(b.bar.Value(), stopped);
  EXPECT_EQ(b.changes, stopped / 10);
}

TEST(ScrollbarInput, DraggingTheThumbSnapsBackOutsideAndChangesOnRelease) {
  Bar b(18, 134);
  b.bar.SetLargeChange(50);  // thumb 33 long, free track 67
  b.changes = 0;
  const int32_t grab = b.bar.ThumbPosition() + 5;
  b.Press(5, grab);
  EXPECT_TRUE(b.bar.ThumbPressed());
  EXPECT_FALSE(b.timers.IsRunning(ctlScrollbar::kDelayTimer));
  b.Drag(5, grab + 30);
  EXPECT_EQ(b.bar.ThumbPosition(), 17 + 30);
  EXPECT_EQ(b.bar.Value(), 45);  // 30 / 67 x 100 = 44.8
  EXPECT_EQ(b.scrolls, 1);
  EXPECT_EQ(b.changes, 0);
  // Far beyond the end the thumb stops at the track's end.
  b.Drag(5, grab + 90);
  EXPECT_EQ(b.bar.Value(), 100);
  EXPECT_EQ(b.bar.ThumbPosition(), 117 - 33);
  // More than 250 pixels sideways: back to the start.
  b.Drag(5 + 270, grab + 30);
  EXPECT_EQ(b.bar.Value(), 0);
  EXPECT_EQ(b.bar.ThumbPosition(), 17);
  // Back inside: the drag resumes.
  b.Drag(5 + 240, grab + 10);
  EXPECT_EQ(b.bar.ThumbPosition(), 27);
  const int32_t v = b.bar.Value();
  EXPECT_EQ(v, 15);
  b.Release(5, grab + 10);
  EXPECT_EQ(b.changes, 1);
  EXPECT_EQ(b.bar.ThumbPosition(), 17 + 10);  // snaps to the value's place
  // A drag that ends where it started raises no Change.
  b.Press(5, 30);
  b.Drag(5, 60);
  b.Drag(5, 30);
  b.Release(5, 30);
  EXPECT_EQ(b.changes, 1);
  // The snap area reaches 25 pixels past the bar's end.
  b.Press(5, 30);
  b.Drag(5, 134 + 24);
  EXPECT_EQ(b.bar.Value(), 100);
  b.Drag(5, 134 + 25);
  EXPECT_EQ(b.bar.Value(), v);
  b.Release(5, 0);
}

TEST(ScrollbarInput, ThumbFillingItsTrackKeepsTheValueWhenDragged) {
  Bar b(18, 134);
  b.bar.SetMax(5);
  b.bar.SetLargeChange(100);
  b.bar.SetValue(3);
  b.changes = 0;
  ASSERT_EQ(b.bar.ThumbLength(), 100);
  b.Press(5, 50);
  b.Drag(5, 90);
  b.Drag(5, 20);
  EXPECT_EQ(b.bar.Value(), 3);
  EXPECT_EQ(b.scrolls, 0);
  b.Release(5, 20);
  EXPECT_EQ(b.changes, 0);
}

TEST(ScrollbarInput, DoubleClickIsASecondPress) {
  Bar b(18, 134);
  b.bar.OnMouseDown(1, 0, 5, 120);
  b.Press(5, 120);
  b.bar.OnMouseUp(1, 0, 5, 120);
  b.Release(5, 120);
  b.timers.Advance(300);
  b.bar.OnRawDoubleClick(toolkit::MK_LBUTTON, 5, 120);
  EXPECT_EQ(b.bar.Value(), 2);
  EXPECT_TRUE(b.timers.IsRunning(ctlScrollbar::kDelayTimer));
  b.timers.Advance(499);
  EXPECT_EQ(b.bar.Value(), 2);
  b.timers.Advance(51);
  EXPECT_EQ(b.bar.Value(), 3);
  EXPECT_EQ(b.relayed, (std::vector<std::string>{"down1", "up1", "down1"}));
}

TEST(ScrollbarInput, HoverFlagsAndThePoll) {
  Bar b(18, 134);
  b.Hover(5, 5);
  EXPECT_TRUE(b.bar.FirstHover());
  EXPECT_TRUE(b.timers.IsRunning(ctlScrollbar::kHoverTimer));
  EXPECT_EQ(b.timers.Interval(ctlScrollbar::kHoverTimer), 25u);
  b.host.cx = 5;
  b.host.cy = 5;
  b.timers.Advance(100);
  EXPECT_TRUE(b.bar.FirstHover());
  b.Hover(5, 20);  // the thumb: the other flags go off
  EXPECT_FALSE(b.bar.FirstHover());
  EXPECT_TRUE(b.bar.ThumbHover());
  b.host.cy = 60;  // the cursor left the thumb
  b.timers.Advance(25);
  EXPECT_FALSE(b.bar.ThumbHover());
  EXPECT_FALSE(b.timers.IsRunning(ctlScrollbar::kHoverTimer));
  // A move with a modifier held is not a hover move.
  b.bar.OnRawMouseMove(toolkit::MK_SHIFT, 5, 5);
  EXPECT_FALSE(b.bar.FirstHover());
  // Pressing a hovered arrow clears its hover flag; release kills the timers.
  b.Hover(5, 120);
  b.Press(5, 120);
  EXPECT_FALSE(b.bar.SecondHover());
  b.bar.OnCancelMode();
  EXPECT_FALSE(b.timers.IsRunning(ctlScrollbar::kDelayTimer));
  EXPECT_FALSE(b.timers.IsRunning(ctlScrollbar::kHoverTimer));
}

// ----------------------------------------------------------------- painting

gdi::COLORREF Sys(int i) { return syscolors::GetSysColor(i); }

struct Painted {
  toolkit::PictureBox pic;
  Painted(ctlScrollbar& bar) : pic(bar.ScaleWidth(), bar.ScaleHeight()) {
    pic.SetBackColor(RGB(1, 2, 3));
    bar.Paint(pic.hDC());
  }
  gdi::COLORREF At(int x, int y) { return gdi::GetPixel(pic.hDC(), x, y); }
};

gdi::COLORREF Halftone(int x, int y) {
  const int pattern = (y & 1) == 0 ? 0xAA : 0x55;
  return ((pattern >> (7 - (x & 7))) & 1) ? 0xFFFFFFu : 0u;
}

TEST(ScrollbarPainter, ClassicLook) {
  Bar b(18, 134);
  b.bar.SetValue(50);
  Painted p(b.bar);
  // Arrows: raised button face.
  EXPECT_EQ(p.At(0, 0), Sys(syscolors::COLOR_3DLIGHT));
  EXPECT_EQ(p.At(17, 16), Sys(syscolors::COLOR_3DDKSHADOW));
  EXPECT_EQ(p.At(1, 1), Sys(syscolors::COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(p.At(3, 3), Sys(syscolors::COLOR_BTNFACE));
  // Page areas: the halftone pattern, also across whole rows.
  const RECT before = b.bar.PageBefore();
  for (int y = before.top; y < before.bottom; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(p.At(x, y), Halftone(x, y)) << x << "," << y;
  // The thumb: button face with a raised edge.
  const RECT t = b.bar.ThumbRect();
  EXPECT_EQ(p.At(t.left, t.top), Sys(syscolors::COLOR_3DLIGHT));
  EXPECT_EQ(p.At(t.right - 1, t.bottom - 1), Sys(syscolors::COLOR_3DDKSHADOW));
  EXPECT_EQ(p.At(t.right - 2, t.bottom - 2), Sys(syscolors::COLOR_BTNSHADOW));
  EXPECT_EQ(p.At(8, (t.top + t.bottom) / 2), Sys(syscolors::COLOR_BTNFACE));
  // Hovering changes nothing in the classic look; a pressed arrow is flat.
  b.Hover(5, 5);
  Painted hovered(b.bar);
  for (int y = 0; y < 134; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(hovered.At(x, y), p.At(x, y));
  b.Press(5, 5);
  b.Press(5, before.top + 1);  // a page press: pressed area is black
  Painted pressed(b.bar);
  EXPECT_EQ(pressed.At(0, 0), Sys(syscolors::COLOR_BTNSHADOW));
  EXPECT_EQ(pressed.At(1, 1), Sys(syscolors::COLOR_BTNFACE));
  const RECT pb = b.bar.PageBefore();
  EXPECT_EQ(pressed.At(3, pb.top), 0u);
  EXPECT_EQ(pressed.At(4, pb.bottom - 1), 0u);
  // Style 2 has no visual style here: the same pixels as Style 0.
  b.Release(5, 5);
  Painted classic(b.bar);
  b.bar.SetStyle(2);
  Painted themed(b.bar);
  for (int y = 0; y < 134; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(themed.At(x, y), classic.At(x, y));
}

TEST(ScrollbarPainter, FlatLookAndDisabledArrows) {
  Bar b(18, 134);
  b.bar.SetStyle(1);
  b.bar.SetValue(50);
  Painted normal(b.bar);
  EXPECT_EQ(normal.At(0, 0), Sys(syscolors::COLOR_BTNSHADOW));  // flat frame
  EXPECT_EQ(normal.At(1, 1), Sys(syscolors::COLOR_BTNFACE));
  const RECT t = b.bar.ThumbRect();
  EXPECT_EQ(normal.At(8, (t.top + t.bottom) / 2), Sys(syscolors::COLOR_BTNFACE));
  // Hot arrow: highlight glyph on a shadow square.
  b.Hover(5, 5);
  Painted hot(b.bar);
  EXPECT_EQ(hot.At(0, 0), Sys(syscolors::COLOR_BTNSHADOW));
  EXPECT_EQ(hot.At(2, 2), Sys(syscolors::COLOR_BTNSHADOW));
  int glyph = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 18; ++x) glyph += hot.At(x, y) == Sys(syscolors::COLOR_BTNHIGHLIGHT);
  EXPECT_GT(glyph, 5);
  // Hovered thumb: shadow fill.
  b.Hover(5, (t.top + t.bottom) / 2);
  Painted hotThumb(b.bar);
  EXPECT_EQ(hotThumb.At(8, t.top), Sys(syscolors::COLOR_BTNSHADOW));
  // Pressed arrow (not hovered): inverted.
  b.Press(5, 125);
  Painted pressed(b.bar);
  EXPECT_EQ(pressed.At(0, 117), Sys(syscolors::COLOR_BTNSHADOW) ^ 0xFFFFFFu);
  EXPECT_EQ(pressed.At(2, 119), Sys(syscolors::COLOR_BTNFACE) ^ 0xFFFFFFu);
  b.Release(5, 125);
  // Disabled: embossed glyphs, halftone page areas.
  b.bar.SetEnabled(false);
  for (int style : {0, 1}) {
    b.bar.SetStyle(style);
    Painted dis(b.bar);
    int highlight = 0, black = 0;
    for (int y = 0; y < 17; ++y) {
      for (int x = 0; x < 18; ++x) {
        highlight += dis.At(x, y) == Sys(syscolors::COLOR_BTNHIGHLIGHT) && x > 2 && y > 2;
        black += dis.At(x, y) == 0u;
      }
    }
    EXPECT_GT(highlight, 3) << style;
    EXPECT_EQ(black, 0) << style;
    const RECT pb = b.bar.PageBefore();
    EXPECT_EQ(dis.At(1, pb.top), Halftone(1, pb.top));
  }
}

TEST(ScrollbarPainter, HostDrawnPartsAndStates) {
  struct Call {
    int part, state;
    RECT r;
  };
  for (int height : {134, 41, 24, 25}) {
    Bar b(18, height);
    b.bar.SetStyle(3);
    std::vector<Call> calls;
    b.bar.OnPaint = [&](gdi::HDC, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t part, int32_t state) {
      calls.push_back({part, state, RECT{x1, y1, x2, y2}});
    };
    Painted p(b.bar);
    EXPECT_EQ(p.At(5, 5), RGB(1, 2, 3));  // nothing drawn by the bar itself
    std::vector<int> parts;
    for (const Call& c : calls) parts.push_back(c.part);
    if (height == 134) {
      EXPECT_EQ(parts, (std::vector<int>{0, 1, 2, 3, 5}));
      EXPECT_TRUE(Same(calls[4].r, b.bar.ThumbRect()));
      // States: hot while hovered, pressed while pressed.
      b.Hover(5, 5);
      calls.clear();
      Painted again(b.bar);
      EXPECT_EQ(calls[0].state, ctlScrollbar::eStateHot);
      b.Press(5, 125);
      calls.clear();
      Painted third(b.bar);
      EXPECT_EQ(calls[1].state, ctlScrollbar::eStatePressed);
      b.bar.SetEnabled(false);
      calls.clear();
      Painted fourth(b.bar);
      EXPECT_EQ(calls.size(), 5u);
    } else if (height == 41 || height == 25) {
      EXPECT_EQ(parts, (std::vector<int>{0, 1, 4})) << height;
    } else {
      EXPECT_EQ(parts, (std::vector<int>{0, 1})) << height;
    }
  }
}

}  // namespace
