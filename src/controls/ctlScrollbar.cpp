/*
 * A scroll bar with two arrow buttons, a track and a dragged thumb, all painted through a dirty
 * flag. Geometry is built in a fixed order: Layout places the arrows, ComputeThumbLength and
 * ComputeThumbPosition size and place the thumb, and ComputePartRects derives the page areas and
 * thumb rectangle, each step reading the one before. Property setters rerun the part of that chain
 * they affect, then Invalidate. Arrow and page presses step the value at once, then a delay timer
 * hands over to a repeat timer, while a 25 ms timer polls the cursor to end hover. The Change
 * event follows value changes from setters, steps and the release after a drag, while Scroll
 * follows each thumb move during a drag.
 */
#include "controls/ctlScrollbar.h"

#include <algorithm>
#include <utility>

#include "platform/base/vb.h"
#include "platform/draw/syscolors.h"
#include "platform/toolkit/toolkit_events.h"

namespace controls {

namespace {

// Half-open test: the right and bottom edges are outside, so adjacent parts never both claim a
// point.
bool PtInRect(const gdi::RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Exchanges the axes of a rectangle (a vertical layout turned horizontal).
gdi::RECT Swap(const gdi::RECT& r) { return gdi::RECT{r.top, r.left, r.bottom, r.right}; }

// Brings 64-bit sums and differences back into int32 by saturation.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

ctlScrollbar::ctlScrollbar() { FullRelayout(); }

ctlScrollbar::~ctlScrollbar() {
  // Timer callbacks capture this, so all three timers are stopped before the object goes away.
  KillTimer(kHoverTimer);
  KillTimer(kDelayTimer);
  KillTimer(kRepeatTimer);
}

// Only marks the control dirty and asks the host to repaint. Painting itself waits for
// OnWindowPaint.
void ctlScrollbar::Invalidate() {
  dirty_ = true;
  ++invalidations_;
  Host().Invalidate();
}

void ctlScrollbar::FullRelayout() {
  Layout();
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
}

// ---------------------------------------------------------------- geometry

void ctlScrollbar::Layout() {
  // Everything is laid out as if vertical, with L the length along the bar and Wd the width
  // across, and horizontal results are swapped at the end.
  const bool vertical = Vertical();
  const int32_t cw = ScaleWidth(), ch = ScaleHeight();
  const int32_t L = vertical ? ch : cw;
  const int32_t Wd = vertical ? cw : ch;
  // With ShowButtons off the button length is 0, so any length of 8 or more shows a thumb.
  const int32_t B =
      showButtons_ ? syscolors::GetSystemMetrics(vertical ? syscolors::SM_CYVSCROLL : syscolors::SM_CXHSCROLL) : 0;
  thumbShown_ = false;
  bareTrackShown_ = false;
  bareTrack_ = {};
  gdi::RECT first, second, bare;
  // Three cases by length. With B = 17: L = 50 fits both buttons and a thumb, L = 40 gets the
  // buttons with a bare track from 17 to 23 and no thumb, and L = 33 gets halves 0..16 and 17..33
  // with a one-pixel bare track at 16.
  if (L >= 2 * B + 8) {
    thumbShown_ = true;
    first = {0, 0, Wd, B};
    second = {0, L - B, Wd, L};
  } else if (L > 2 * B) {
    first = {0, 0, Wd, B};
    second = {0, L - B, Wd, L};
    bare = {0, B, Wd, L - B};
    bareTrackShown_ = true;
  } else {
    first = {0, 0, Wd, L / 2};
    second = {0, L / 2 + L % 2, Wd, L};
    if (L % 2 == 1) {
      bare = {0, L / 2, Wd, L / 2 + 1};
      bareTrackShown_ = true;
    }
  }
  // The layout above is vertical: x across, y along.
  first_ = vertical ? first : Swap(first);
  second_ = vertical ? second : Swap(second);
  if (bareTrackShown_) bareTrack_ = vertical ? bare : Swap(bare);
  if (vertical) {
    // The snap area reaches 250 pixels across and 25 along beyond the control. A thumb drag
    // outside it returns to the start value.
    snap_ = {-250, -25, cw + 250, ch + 25};
  } else {
    snap_ = {-25, -250, cw + 25, ch + 250};
  }
  // Without a thumb these rectangles stay empty, so HitTest can only report the arrows.
  if (!thumbShown_) {
    pageBefore_ = {};
    pageAfter_ = {};
    thumb_ = {};
  }
}

void ctlScrollbar::ComputeThumbLength() {
  const int32_t T = TrackEnd() - TrackStart();
  // Integer division. For example, a track of 100, range 100 and large change 10 give divisor 11,
  // length 9. Any length below 8 is raised to 8.
  const int64_t divisor = static_cast<int64_t>(range_) / EffectiveLargeChange() + 1;
  // A divisor that is not positive (a stored range far below zero) leaves
  // the thumb filling the track.
  int64_t len = divisor <= 0 ? T : T / divisor;
  thumbLength_ = static_cast<int32_t>(std::max<int64_t>(len, 8));
}

void ctlScrollbar::ComputeThumbPosition() {
  const int32_t start = TrackStart();
  const int32_t T = TrackEnd() - start;
  // A zero range would divide by zero below, so the thumb sits at the track start.
  if (range_ == 0) {
    thumbPos_ = start;
    return;
  }
  // Maps the value linearly over the free track. For example, start 17, track 100, thumb 9, range
  // 100 and value 40 give 17 + 0.91 × 40 = 53.4, which is 53.
  const double pos = start + static_cast<double>(T - thumbLength_) / range_ * (static_cast<double>(value_) - min_);
  thumbPos_ = vb::ToInt32Saturated(pos);
}

int32_t ctlScrollbar::ValueFromPosition(int32_t pos) const {
  const int32_t start = TrackStart();
  const int32_t free = TrackEnd() - start - thumbLength_;
  // A thumb that fills its track cannot move: the value stays.
  if (free <= 0) return value_;
  // The inverse of ComputeThumbPosition. Continuing that example, position 53 gives 36 / 91 × 100
  // = 39.6, which is 40.
  const double v = min_ + static_cast<double>(pos - start) / free * range_;
  return vb::ToInt32Saturated(v);
}

void ctlScrollbar::ComputePartRects() {
  // With no thumb shown, Layout has already emptied these rectangles.
  if (!thumbShown_) return;
  const int32_t cw = ScaleWidth(), ch = ScaleHeight();
  const int32_t pos = thumbPos_, len = thumbLength_;
  if (Vertical()) {
    // Each page area runs from the end of its arrow to the thumb, and the thumb and page areas
    // span the full width across the bar.
    pageBefore_ = {0, first_.bottom, cw, pos};
    pageAfter_ = {0, pos + len, cw, second_.top};
    thumb_ = {0, pos, cw, pos + len};
  } else {
    pageBefore_ = {first_.right, 0, pos, ch};
    pageAfter_ = {pos + len, 0, second_.left, ch};
    thumb_ = {pos, 0, pos + len, ch};
  }
}

int ctlScrollbar::HitTest(int32_t x, int32_t y) const {
  // Arrows are tested first, so they win over any overlap with the other parts.
  if (PtInRect(first_, x, y)) return kFirstArrow;
  if (PtInRect(second_, x, y)) return kSecondArrow;
  if (PtInRect(pageBefore_, x, y)) return kPageBefore;
  if (PtInRect(pageAfter_, x, y)) return kPageAfter;
  if (PtInRect(thumb_, x, y)) return kThumb;
  return kNone;
}

// ---------------------------------------------------------------- properties

void ctlScrollbar::SetEnabled(bool on) {
  enabled_ = on;
  Host().SetWindowEnabled(on);
  Invalidate();
}

void ctlScrollbar::SetMax(int32_t value) {
  // A maximum below the minimum is raised to it. The range saturates instead of overflowing, and
  // the value is pulled down into the new bounds without firing Change.
  max_ = std::max(value, min_);
  range_ = Clamp32(static_cast<int64_t>(max_) - min_);
  if (value_ > max_) value_ = max_;
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
}

void ctlScrollbar::Setmin(int32_t value) {
  // Mirrors SetMax: a minimum above the maximum is lowered to it, and the value is raised into the
  // bounds.
  min_ = std::min(value, max_);
  range_ = Clamp32(static_cast<int64_t>(max_) - min_);
  if (value_ < min_) value_ = min_;
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
}

void ctlScrollbar::SetValue(int32_t value) {
  const int32_t before = value_;
  // The lower bound is never above max_, so std::clamp gets its bounds in order.
  value_ = std::clamp(value, std::min(min_, max_), max_);
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
  // Change fires only when clamping left a different value, so setting the current value again
  // stays silent.
  if (value_ != before && Change) Change();
}

void ctlScrollbar::SetSmallChange(int32_t value) {
  // Steps of zero or less become 1, so every press moves the value.
  smallChange_ = value <= 0 ? 1 : value;
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
}

void ctlScrollbar::SetLargeChange(int32_t value) {
  largeChange_ = value <= 0 ? 1 : value;
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
}

void ctlScrollbar::SetChangeDelay(int32_t value) { changeDelay_ = std::max(value, 0); }
// Repeats faster than every 25 ms are not allowed. The delay may be 0.
void ctlScrollbar::SetChangeFrequency(int32_t value) { changeFrequency_ = std::max(value, 25); }

void ctlScrollbar::SetOrientation(int32_t value) {
  orientation_ = std::clamp(value, 0, 1);
  FullRelayout();
}

void ctlScrollbar::SetStyle(int32_t value) {
  // Style changes only the look, so no relayout is needed.
  style_ = std::clamp(value, 0, 3);
  Invalidate();
}

void ctlScrollbar::SetShowButtons(bool on) {
  showButtons_ = on;
  FullRelayout();
}

// ---------------------------------------------------------------- stepping

bool ctlScrollbar::ApplyStep(int64_t target, bool force) {
  // Returns whether the value moved. With force, a press that cannot move the value still
  // repaints, for example to show a pressed arrow.
  const int32_t next = Clamp32(target);
  if (next == value_) {
    if (force) Invalidate();
    return false;
  }
  value_ = next;
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
  if (Change) Change();
  return true;
}

bool ctlScrollbar::StepBack(int32_t n, bool force) {
  // The sum is computed in 64 bits and stopped at min_, so a large step near the int32 limit
  // cannot wrap.
  return ApplyStep(std::max<int64_t>(static_cast<int64_t>(value_) - n, min_), force);
}

bool ctlScrollbar::StepForward(int32_t n, bool force) {
  return ApplyStep(std::min<int64_t>(static_cast<int64_t>(value_) + n, max_), force);
}

// ---------------------------------------------------------------- timers

void ctlScrollbar::StartTimer(int id, int64_t intervalMs) {
  // Without a timer service, starting and killing timers does nothing.
  if (Timers() == nullptr) return;
  const uint32_t ms = static_cast<uint32_t>(std::clamp<int64_t>(intervalMs, 0, INT32_MAX));
  // Starting an id that is already running is left to the timer service. Callers that must restart
  // kill the id first.
  Timers()->Start(id, ms, [this, id] { OnTimer(id); });
}

void ctlScrollbar::KillTimer(int id) {
  if (Timers() != nullptr) Timers()->Kill(id);
}

void ctlScrollbar::OnTimer(int id) {
  switch (id) {
    // The delay timer fires once: it is swapped for the repeat timer at ChangeFrequency.
    case kDelayTimer:
      KillTimer(kDelayTimer);
      StartTimer(kRepeatTimer, changeFrequency_);
      break;
    case kRepeatTimer:
      switch (pressedPart_) {
        case kFirstArrow:
          // An arrow repeats only while the pointer is over it, and the timer stops once a step
          // cannot move, at the bound.
          if (PtInRect(first_, lastX_, lastY_) && !StepBack(smallChange_, false)) KillTimer(kRepeatTimer);
          break;
        case kSecondArrow:
          if (PtInRect(second_, lastX_, lastY_) && !StepForward(smallChange_, false)) KillTimer(kRepeatTimer);
          break;
        case kPageBefore:
          // A page press repeats only while the pointer lies before the thumb. Once the thumb
          // passes the pointer the pressed look goes off, but the timer keeps running, so paging
          // resumes if the pointer moves ahead again.
          if (Along(lastX_, lastY_) < thumbPos_) {
            pressedPageBefore_ = true;
            StepBack(EffectiveLargeChange(), false);
          } else {
            pressedPageBefore_ = false;
            Invalidate();
          }
          break;
        case kPageAfter:
          if (thumbPos_ + thumbLength_ < Along(lastX_, lastY_)) {
            pressedPageAfter_ = true;
            StepForward(EffectiveLargeChange(), false);
          } else {
            pressedPageAfter_ = false;
            Invalidate();
          }
          break;
        default: break;
      }
      break;
    case kHoverTimer: {
      int32_t x = 0, y = 0;
      if (!Host().CursorPos(x, y)) {
        // Without a cursor position the point is put far outside, so any hover ends.
        x = INT32_MIN;
        y = INT32_MIN;
      }
      bool* flag = nullptr;
      const gdi::RECT* part = nullptr;
      // At most one hover flag is set (OnRawMouseMove keeps them exclusive). That flag is cleared
      // and polling stops once the pointer leaves its part.
      if (hoverFirst_) {
        flag = &hoverFirst_;
        part = &first_;
      } else if (hoverSecond_) {
        flag = &hoverSecond_;
        part = &second_;
      } else if (hoverThumb_) {
        flag = &hoverThumb_;
        part = &thumb_;
      }
      if (flag != nullptr && !PtInRect(*part, x, y)) {
        *flag = false;
        KillTimer(kHoverTimer);
        Invalidate();
      }
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------- mouse

void ctlScrollbar::OnMouseDown(int button, int shift, double x, double y) {
  if (!MouseDown) return;
  // Forwards the press to the event with the button and shift narrowed to 16 bits and the
  // coordinates to float.
  int16_t b = vb::LowInt16(button), s = vb::LowInt16(shift);
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  MouseDown(b, s, fx, fy);
}

void ctlScrollbar::OnMouseUp(int button, int shift, double x, double y) {
  if (!MouseUp) return;
  int16_t b = vb::LowInt16(button), s = vb::LowInt16(shift);
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  MouseUp(b, s, fx, fy);
}

void ctlScrollbar::OnRawButtonDown(int keyState, int32_t x, int32_t y) {
  // A move or press with no button held is ignored here.
  if (keyState == 0) return;
  lastX_ = x;
  lastY_ = y;
  pressedPart_ = HitTest(x, y);
  switch (pressedPart_) {
    case kFirstArrow:
      pressedFirst_ = true;
      hoverFirst_ = false;
      // Arrow presses step with force so the pressed look repaints even at a bound. Page presses
      // don't force.
      StepBack(smallChange_, true);
      break;
    case kSecondArrow:
      pressedSecond_ = true;
      hoverSecond_ = false;
      StepForward(smallChange_, true);
      break;
    case kPageBefore:
      pressedPageBefore_ = true;
      StepBack(EffectiveLargeChange(), false);
      break;
    case kPageAfter:
      pressedPageAfter_ = true;
      StepForward(EffectiveLargeChange(), false);
      break;
    case kThumb:
      // The offset keeps the thumb's grip point under the pointer, so the thumb does not jump when
      // the drag begins.
      dragOffset_ = thumbPos_ - Along(x, y);
      dragStartValue_ = value_;
      pressedThumb_ = true;
      hoverThumb_ = false;
      Invalidate();
      // A thumb press starts no repeat timer.
      return;
    default: return;
  }
  // Every arrow or page press restarts the delay, so repeating begins ChangeDelay ms after the
  // latest press.
  KillTimer(kDelayTimer);
  StartTimer(kDelayTimer, changeDelay_);
}

void ctlScrollbar::OnRawDoubleClick(int keyState, int32_t x, int32_t y) {
  // The second press of a double click is a press like the first: the
  // toolkit's mouse-down is relayed and the press handled directly.
  int shift = 0;
  if (keyState & toolkit::MK_SHIFT) shift |= toolkit::kShiftMask;
  if (keyState & toolkit::MK_CONTROL) shift |= toolkit::kCtrlMask;
  OnMouseDown(toolkit::kLeftButton, shift, x, y);
  // MK_LBUTTON is added so the press counts as a left-button press even if keyState lacked it.
  OnRawButtonDown(keyState | toolkit::MK_LBUTTON, x, y);
}

void ctlScrollbar::OnRawMouseMove(int keyState, int32_t x, int32_t y) {
  lastX_ = x;
  lastY_ = y;
  if (keyState != 0) {
    switch (pressedPart_) {
      case kFirstArrow:
      case kSecondArrow: {
        // While held, the arrow looks pressed only when the pointer is over it, and it repaints
        // only when that changes.
        bool& flag = pressedPart_ == kFirstArrow ? pressedFirst_ : pressedSecond_;
        const bool in = PtInRect(pressedPart_ == kFirstArrow ? first_ : second_, x, y);
        if (in != flag) {
          flag = in;
          Invalidate();
        }
        break;
      }
      case kThumb: {
        const int32_t oldValue = value_;
        const int32_t oldPos = thumbPos_;
        if (PtInRect(snap_, x, y)) {
          // The position is clamped into the track. For example, a track of 17..117 and a thumb of
          // 9 keep the position within 17..108.
          int32_t pos = Clamp32(static_cast<int64_t>(dragOffset_) + Along(x, y));
          if (pos < TrackStart()) pos = TrackStart();
          if (pos + thumbLength_ > TrackEnd()) pos = TrackEnd() - thumbLength_;
          thumbPos_ = pos;
          value_ = ValueFromPosition(pos);
        } else {
          value_ = dragStartValue_;
          ComputeThumbPosition();
        }
        // An unchanged thumb position means no repaint and no Scroll.
        if (thumbPos_ == oldPos) return;
        ComputePartRects();
        Invalidate();
        // Change is not fired here. Release fires it once if the drag ended on a new value.
        if (value_ != oldValue && Scroll) Scroll();
        break;
      }
      default: break;
    }
    return;
  }
  const int part = HitTest(x, y);
  bool* flags[3] = {&hoverFirst_, &hoverSecond_, &hoverThumb_};
  int index = part == kFirstArrow ? 0 : part == kSecondArrow ? 1 : part == kThumb ? 2 : -1;
  // Moving within the part already hovered, or over no hover part, changes nothing.
  if (index < 0 || *flags[index]) return;
  for (int i = 0; i < 3; ++i) *flags[i] = i == index;
  Invalidate();
  KillTimer(kHoverTimer);
  StartTimer(kHoverTimer, 25);
}

void ctlScrollbar::Release() {
  KillTimer(kHoverTimer);
  KillTimer(kDelayTimer);
  KillTimer(kRepeatTimer);
  // Must be read before pressedPart_ is reset below.
  const bool dragged = pressedPart_ == kThumb && value_ != dragStartValue_;
  pressedPart_ = kNone;
  pressedFirst_ = pressedSecond_ = pressedPageBefore_ = pressedPageAfter_ = pressedThumb_ = false;
  // The thumb snaps from its pixel drag position to the exact position of the value.
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
  if (dragged && Change) Change();
}

void ctlScrollbar::OnRawButtonUp(int keyState, int32_t x, int32_t y) { Release(); }
void ctlScrollbar::OnCancelMode() { Release(); }

void ctlScrollbar::OnResize(int32_t width, int32_t height) {
  // The drawing surface is resized first, so the relayout and next paint use the new size.
  Surface().SetSize(width, height);
  FullRelayout();
}

void ctlScrollbar::OnWindowPaint() {
  // Repaints only after an Invalidate, so several invalidations between paints cost one paint.
  if (!dirty_) return;
  dirty_ = false;
  Paint(Surface().hDC());
}

// ---------------------------------------------------------------- design time

void ctlScrollbar::InitProperties() {
  changeDelay_ = 500;
  changeFrequency_ = 50;
  min_ = 0;
  max_ = 100;
  value_ = 0;
  smallChange_ = 1;
  largeChange_ = 10;
  orientation_ = 0;
  style_ = 0;
  showButtons_ = true;
  // The range is set directly to match 100 − 0. No Invalidate follows here.
  range_ = 100;
  Layout();
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
}

void ctlScrollbar::ReadProperties(const toolkit::PropertyBag& bag) {
  enabled_ = bag.ReadBool("Enabled", true);
  Host().SetWindowEnabled(enabled_);
  // Stored longs keep only their low 32 bits.
  min_ = vb::LowInt32(bag.ReadLong("Min", 0));
  max_ = vb::LowInt32(bag.ReadLong("Max", 100));
  value_ = vb::LowInt32(bag.ReadLong("Value", 0));
  smallChange_ = vb::LowInt32(bag.ReadLong("SmallChange", 1));
  largeChange_ = vb::LowInt32(bag.ReadLong("LargeChange", 10));
  changeDelay_ = vb::LowInt32(bag.ReadLong("ChangeDelay", 500));
  changeFrequency_ = vb::LowInt32(bag.ReadLong("ChangeFrequency", 50));
  orientation_ = vb::LowInt32(bag.ReadLong("Orientation", 0));
  style_ = vb::LowInt32(bag.ReadLong("Style", 0));
  showButtons_ = bag.ReadBool("ShowButtons", true);
  // Stored values the properties would refuse are made usable: a maximum
  // below the minimum is raised to it, an orientation outside 0..1 is
  // vertical, and the value lies within the bounds.
  if (max_ < min_) max_ = min_;
  if (orientation_ != 0 && orientation_ != 1) orientation_ = 0;
  // Safe to clamp because max_ was raised to min_ just above.
  value_ = std::clamp(value_, min_, max_);
  range_ = Clamp32(static_cast<int64_t>(max_) - min_);
  Layout();
  ComputeThumbLength();
  ComputeThumbPosition();
  ComputePartRects();
  Invalidate();
}

void ctlScrollbar::WriteProperties(toolkit::PropertyBag& bag) const {
  // Each property is written with the same default ReadProperties uses for it.
  bag.WriteProperty("Enabled", enabled_, true);
  bag.WriteProperty("Min", int64_t{min_}, int64_t{0});
  bag.WriteProperty("Max", int64_t{max_}, int64_t{100});
  bag.WriteProperty("Value", int64_t{value_}, int64_t{0});
  bag.WriteProperty("SmallChange", int64_t{smallChange_}, int64_t{1});
  bag.WriteProperty("LargeChange", int64_t{largeChange_}, int64_t{10});
  bag.WriteProperty("ChangeDelay", int64_t{changeDelay_}, int64_t{500});
  bag.WriteProperty("ChangeFrequency", int64_t{changeFrequency_}, int64_t{50});
  bag.WriteProperty("Orientation", int64_t{orientation_}, int64_t{0});
  bag.WriteProperty("Style", int64_t{style_}, int64_t{0});
  bag.WriteProperty("ShowButtons", showButtons_, true);
}

}  // namespace controls
