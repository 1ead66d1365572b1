// The owner-drawn push button: a state machine over five drawing modes,
// mouse tracking with a leave notification, keys, access keys, the
// default-button look and the parent window's activation, painted in one of
// twelve styles (ctlButton_paint.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/toolkit/toolkit_control.h"
#include "platform/toolkit/toolkit_propertybag.h"

namespace controls {

class ctlButton : public toolkit::UserControl {
 public:
  // Drawing modes.
  enum Mode : int { kDisabled = 0, kNormal = 1, kFocused = 2, kHover = 3, kPressed = 4 };

  ctlButton();
  ~ctlButton() override;

  // Events.
  std::function<void(int16_t keyCode, int16_t shift)> KeyDown;
  std::function<void()> Click;
  std::function<void()> DblClick;
  MouseEvent MouseMove;
  std::function<void(int32_t& state)> FormActivate;

  // Properties.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t c);
  uint32_t BorderColorHover() const { return borderColorHover_; }
  void SetBorderColorHover(uint32_t c);
  uint32_t BackColorPressed() const { return backColorPressed_; }
  void SetBackColorPressed(uint32_t c);
  uint32_t BackColorHover() const { return backColorHover_; }
  void SetBackColorHover(uint32_t c);
  bool ShowCorner() const { return showCorner_; }
  void SetShowCorner(bool on);
  bool ShowFocus() const { return showFocus_; }
  void SetShowFocus(bool on);
  bool ShowBorder() const { return showBorder_; }
  void SetShowBorder(bool on);
  uint8_t Transparent() const { return transparent_; }
  // A byte: only the low 8 bits of the value are kept (256 stores 0).
  void SetTransparent(int64_t value);
  int16_t IconSize() const { return iconSize_; }
  void SetIconSize(int64_t value);
  const toolkit::PictureRef& Icon() const { return icon_; }
  void SetIcon(toolkit::PictureRef icon);
  int32_t Style() const { return style_; }
  void SetStyle(int32_t style);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  const gdi::Font& Font() const { return font_; }
  void SetFont(const gdi::Font& font);
  uint32_t ForeColor() const { return foreColor_; }
  void SetForeColor(uint32_t c);

  // Moves the pointer to the centre of the button.
  void SnapMouseTo();

  // Design-time life: a newly placed button (captions of the other buttons
  // of this class on the same window), a stored one, storing.
  void InitProperties(const std::vector<std::string>& siblingCaptions);
  void ReadProperties(const toolkit::PropertyBag& bag);
  void WriteProperties(toolkit::PropertyBag& bag) const;

  // The access key of a caption (lower case), empty for none.
  static std::string AccessKeyOf(const std::string& caption);

  // State, for the painter and for tests.
  int DrawingMode() const { return mode_; }
  bool Busy() const { return busy_; }
  bool Hover() const { return hover_; }
  bool HasFocus() const { return focus_; }
  bool Pressed() const { return pressed_; }
  bool SpaceDown() const { return spaceDown_; }
  bool MouseIsDown() const { return mouseDown_; }
  bool WindowActive() const { return windowActive_; }
  const toolkit::WindowRegion& Region() const { return region_; }
  uint64_t RedrawCount() const { return redraws_; }
  // Repaints in the current mode (when not busy).
  void Refresh() { Redraw(mode_); }

  // Input.
  void OnMouseDown(int button, int shift, double x, double y) override;
  // Whether a point in the control's own coordinates is over it (the far
  // edges count as inside).
  bool Inside(double x, double y) const;
  void OnMouseUp(int button, int shift, double x, double y) override;
  void OnMouseMove(int buttons, int shift, double x, double y) override;
  void OnDblClick() override;
  void OnMouseLeave() override;
  void OnKeyDown(int keyCode, int shift) override;
  void OnKeyUp(int keyCode, int shift) override;
  void OnAccessKeyPress(int keyAscii) override;
  void OnGotFocus() override;
  void OnLostFocus() override;
  void OnAmbientChanged(const std::string& name) override;
  void OnParentActivate(bool active) override;
  void OnResize(int32_t width, int32_t height) override;

 private:
  friend struct ButtonPainter;
  void Redraw(int mode);
  void RepaintForProperty() override { Redraw(mode_); }
  void RedrawUnless(int mode) {
    if (mode_ != mode) Redraw(mode);
  }
  void Paint();

  std::string caption_ = "&OK";
  uint32_t backColor_ = 0xFFFFFF;
  uint32_t borderColorHover_ = 0xC0C0C0;
  uint32_t backColorPressed_ = 0xFFFFFF;
  uint32_t backColorHover_ = 0xFFFFFF;
  bool showCorner_ = true;
  bool showFocus_ = false;
  bool showBorder_ = true;
  uint8_t transparent_ = 0;
  int16_t iconSize_ = 16;
  toolkit::PictureRef icon_;
  int32_t style_ = 0;
  bool enabled_ = true;
  gdi::Font font_;
  uint32_t foreColor_ = 0;

  int mode_ = kDisabled;
  bool hover_ = false;
  bool focus_ = false;
  bool pressed_ = false;
  bool spaceDown_ = false;
  bool mouseDown_ = false;
  bool windowActive_ = false;
  bool displayAsDefault_ = false;
  bool busy_ = true;
  int lastButton_ = 0;
  toolkit::WindowRegion region_;
  uint64_t redraws_ = 0;
};

}  // namespace controls
