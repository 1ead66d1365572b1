// The owner-drawn scroll bar: geometry from the system metrics, hit
// testing, press, hover and drag states, auto-repeat on timers, value
// arithmetic and events; painted in four styles (ctlScrollbar_paint.cpp).
//
// It works on raw window messages (OnRaw... entry points, with the key state
// word and client pixels). Every state change only invalidates; the picture
// is painted right before it is shown (OnWindowPaint), or by Paint() on any
// device context.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/draw/gdi.h"
#include "platform/toolkit/toolkit_control.h"
#include "platform/toolkit/toolkit_propertybag.h"

namespace controls {

// Holds the properties, the part rectangles and the press and hover flags side by side; the
// painter in ctlScrollbar_paint.cpp reads those flags, the rectangles and enabled_, never the
// pointer position.
class ctlScrollbar : public toolkit::UserControl {
 public:
  // pressedPart_ holds one of these values and starts at kNone, so a zero part means nothing is
  // pressed.
  enum Part : int { kNone = 0, kFirstArrow = 1, kSecondArrow = 2, kPageBefore = 3, kPageAfter = 4, kThumb = 5 };
  // Ids given to StartTimer, KillTimer and OnTimer.
  enum TimerId : int { kDelayTimer = 1, kRepeatTimer = 2, kHoverTimer = 3 };
  // Parts and states of the host-drawn style.
  enum PaintPart : int { ePartFirstArrow = 0, ePartSecondArrow = 1, ePartPageBefore = 2, ePartPageAfter = 3,
                         ePartBareTrack = 4, ePartThumb = 5 };
  // PaintHost reports eStateHot ahead of eStatePressed when both flags are set; the page parts are
  // only ever normal or pressed, and the bare track is always normal.
  enum PaintState : int { eStateNormal = 0, eStatePressed = 1, eStateHot = 2 };

  ctlScrollbar();
  ~ctlScrollbar() override;

  // Events.
  std::function<void()> Change;
  std::function<void()> Scroll;
  std::function<void()> ThemeChanged;
  // The arguments are taken by reference, so a handler may overwrite them.
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y)> MouseDown;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y)> MouseUp;
  // Raised only by style 3, once per part that is drawn. It passes the part's left, top, right and
  // bottom as x1, y1, x2 and y2, a PaintPart as ePart and a PaintState as eState.
  std::function<void(gdi::HDC lhDC, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ePart, int32_t eState)>
      OnPaint;

  void Refresh() { Invalidate(); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int32_t Max() const { return max_; }
  void SetMax(int32_t value);
  int32_t min() const { return min_; }
  void Setmin(int32_t value);
  int32_t Value() const { return value_; }
  void SetValue(int32_t value);
  int32_t SmallChange() const { return smallChange_; }
  void SetSmallChange(int32_t value);
  int32_t LargeChange() const { return largeChange_; }
  void SetLargeChange(int32_t value);
  int32_t ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(int32_t value);
  int32_t ChangeFrequency() const { return changeFrequency_; }
  void SetChangeFrequency(int32_t value);
  int32_t Orientation() const { return orientation_; }
  void SetOrientation(int32_t value);
  // Paint draws 1 as the flat look and 3 through OnPaint, and draws every other value as the
  // classic look.
  int32_t Style() const { return style_; }
  void SetStyle(int32_t value);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool on);
  // No platform visual style exists here: both stay False, so Style 2
  // paints as Style 0.
  bool IsXP() const { return false; }
  bool IsThemed() const { return false; }

  // Design-time life.
  void InitProperties();
  void ReadProperties(const toolkit::PropertyBag& bag);
  void WriteProperties(toolkit::PropertyBag& bag) const;

  // Paints every part on a device context.
  void Paint(gdi::HDC dc);

  // Geometry and state, for the painter and for tests.
  int32_t Range() const { return range_; }
  const gdi::RECT& FirstArrow() const { return first_; }
  const gdi::RECT& SecondArrow() const { return second_; }
  const gdi::RECT& PageBefore() const { return pageBefore_; }
  const gdi::RECT& PageAfter() const { return pageAfter_; }
  const gdi::RECT& ThumbRect() const { return thumb_; }
  const gdi::RECT& BareTrack() const { return bareTrack_; }
  const gdi::RECT& SnapRect() const { return snap_; }
  bool ThumbShown() const { return thumbShown_; }
  bool BareTrackShown() const { return bareTrackShown_; }
  int32_t ThumbLength() const { return thumbLength_; }
  int32_t ThumbPosition() const { return thumbPos_; }
  int PressedPart() const { return pressedPart_; }
  bool FirstPressed() const { return pressedFirst_; }
  bool SecondPressed() const { return pressedSecond_; }
  bool PageBeforePressed() const { return pressedPageBefore_; }
  bool PageAfterPressed() const { return pressedPageAfter_; }
  bool ThumbPressed() const { return pressedThumb_; }
  bool FirstHover() const { return hoverFirst_; }
  bool SecondHover() const { return hoverSecond_; }
  bool ThumbHover() const { return hoverThumb_; }
  int HitTest(int32_t x, int32_t y) const;
  uint64_t InvalidateCount() const { return invalidations_; }

  // Window messages.
  void OnRawButtonDown(int keyState, int32_t x, int32_t y) override;
  void OnRawButtonUp(int keyState, int32_t x, int32_t y) override;
  void OnRawDoubleClick(int keyState, int32_t x, int32_t y) override;
  void OnRawMouseMove(int keyState, int32_t x, int32_t y) override;
  void OnCancelMode() override;
  void OnMouseDown(int button, int shift, double x, double y) override;
  void OnMouseUp(int button, int shift, double x, double y) override;
  void OnResize(int32_t width, int32_t height) override;
  void OnWindowPaint() override;
  bool WantsRawMouse() const override { return true; }
  // A system colour change.
  void OnSysColorChange() { Invalidate(); }

 private:
  void Invalidate();
  void FullRelayout();
  void Layout();
  void ComputeThumbLength();
  void ComputeThumbPosition();
  void ComputePartRects();
  int32_t ValueFromPosition(int32_t pos) const;
  bool StepBack(int32_t n, bool force);
  bool StepForward(int32_t n, bool force);
  bool ApplyStep(int64_t target, bool force);
  void Release();
  void OnTimer(int id);
  void StartTimer(int id, int64_t intervalMs);
  void KillTimer(int id);
  // Any orientation other than 1 counts as vertical, so both the default 0 and the value 2 give a
  // vertical bar.
  bool Vertical() const { return orientation_ != 1; }
  // Picks the coordinate along the bar: for a vertical bar, Along(3, 40) is 40.
  int32_t Along(int32_t x, int32_t y) const { return Vertical() ? y : x; }
  // The track lies between the arrows. It runs from the first arrow's bottom (or right) edge to
  // the second arrow's top (or left) edge.
  int32_t TrackStart() const { return Vertical() ? first_.bottom : first_.right; }
  int32_t TrackEnd() const { return Vertical() ? second_.top : second_.left; }
  // A zero or negative large change counts as 1, so a page step is at least 1: 10 stays 10, while
  // 0 and -5 become 1.
  int32_t EffectiveLargeChange() const { return largeChange_ <= 0 ? 1 : largeChange_; }
  // flat selects the style 1 look. When the bar is disabled, both looks draw inactive arrows and
  // halftone tracks.
  void PaintClassic(gdi::HDC dc, bool flat);
  // Draws nothing itself; with no OnPaint handler the bar is left unpainted.
  void PaintHost(gdi::HDC dc);

  bool enabled_ = true;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t value_ = 0;
  int32_t smallChange_ = 1;
  int32_t largeChange_ = 10;
  int32_t changeDelay_ = 500;
  int32_t changeFrequency_ = 50;
  int32_t orientation_ = 0;
  int32_t style_ = 0;
  bool showButtons_ = true;

  int32_t range_ = 100;
  // The painter always draws first_ and second_. It draws the page rectangles and thumb_ only
  // while thumbShown_ is set, and bareTrack_ only while bareTrackShown_ is set.
  gdi::RECT first_, second_, pageBefore_, pageAfter_, thumb_, bareTrack_, snap_;
  bool thumbShown_ = false;
  bool bareTrackShown_ = false;
  int32_t thumbLength_ = 0;
  int32_t thumbPos_ = 0;
  int pressedPart_ = kNone;
  int32_t dragOffset_ = 0;
  int32_t dragStartValue_ = 0;
  int32_t lastX_ = 0, lastY_ = 0;
  // In the classic look a pressed arrow is drawn flat and pushed, and in the flat look it is
  // inverted. A pressed page rectangle is filled with colour 0 instead of the halftone.
  bool pressedFirst_ = false, pressedSecond_ = false, pressedPageBefore_ = false, pressedPageAfter_ = false,
       pressedThumb_ = false;
  // Only the arrows and the thumb track hover; the flat and host looks show hover in preference to
  // pressed.
  bool hoverFirst_ = false, hoverSecond_ = false, hoverThumb_ = false;
  bool dirty_ = true;
  uint64_t invalidations_ = 0;
};

}  // namespace controls
