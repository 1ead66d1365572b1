// The model side of an owner-drawn control: what every control has
// (its persistent picture, its place in a container, ambient values, the
// property-changed record) and what it asks of its window (ControlHost).
//
// A control is three layers: this model with its state machine, a painter
// that draws into the model's picture through the device layer, and a thin
// window adapter (toolkit_gtk.h) that shows the picture and feeds input in
// through the On... entry points below. Without an adapter the host is a
// silent default, so models and painters run without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/picturebox.h"
#include "platform/toolkit/toolkit_timer.h"

namespace toolkit {

// The shape of a control's window: the whole rectangle, or a rectangle whose
// four corner pixels are cut off (the rounded look with 3-pixel corners).
struct WindowRegion {
  bool rounded = false;
  int32_t width = 0;
  int32_t height = 0;
  bool Contains(int32_t x, int32_t y) const;
  bool operator==(const WindowRegion&) const = default;
};

class ControlHost {
 public:
  virtual ~ControlHost() = default;
  // The picture changed: show it again.
  virtual void ShowPicture() {}
  // Asks for a paint (the control draws in OnPaint before it is shown).
  virtual void Invalidate() {}
  // The window's own enabled state (a disabled window takes no input).
  virtual void SetWindowEnabled(bool enabled) {}
  // Asks for one leave notification; false when refused.
  virtual bool RequestLeaveNotification() { return true; }
  // Moves the focus to the next (forward) or previous control.
  virtual void MoveFocus(bool forward) {}
  virtual void SetFocus() {}
  virtual void SetWindowRegion(const WindowRegion& region) {}
  // Moves the pointer to a point given in client coordinates.
  virtual void WarpPointer(int32_t clientX, int32_t clientY) {}
  // The control's access keys (lower-case characters), empty for none.
  virtual void SetAccessKeys(const std::string& keys) {}
  // One bounded pass of pending window events.
  virtual void PumpEvents() {}
  // The pointer position in client coordinates; false when unknown.
  virtual bool CursorPos(int32_t& x, int32_t& y) { return false; }
  // Asks the window to take a new size (it answers through OnResize).
  virtual void ResizeWindow(int32_t width, int32_t height) {}
};

class UserControl {
 public:
  UserControl();
  virtual ~UserControl();
  UserControl(const UserControl&) = delete;
  UserControl& operator=(const UserControl&) = delete;

  // The persistent picture, in pixel units.
  PictureBox& Surface() { return surface_; }
  const PictureBox& Surface() const { return surface_; }
  int32_t ScaleWidth() const { return surface_.PixelWidth(); }
  int32_t ScaleHeight() const { return surface_.PixelHeight(); }

  void SetHost(ControlHost* host) { host_ = host != nullptr ? host : &silentHost_; }
  ControlHost& Host() { return *host_; }
  void SetTimers(TimerService* timers) { timers_ = timers; }
  TimerService* Timers() { return timers_; }

  // The container whose persistent picture lies under the control, and the
  // control's top-left corner in it (pixels).
  void SetContainer(PictureBox* container, int32_t left, int32_t top);
  PictureBox* Container() { return container_; }
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  void SetPosition(int32_t left, int32_t top) {
    left_ = left;
    top_ = top;
  }

  // Ambient values of the host: a running program (true) or a designer.
  bool UserMode() const { return userMode_; }
  void SetUserMode(bool on) { userMode_ = on; }
  bool AmbientDisplayAsDefault() const { return ambientDisplayAsDefault_; }
  // Changes the ambient value and tells the control.
  void SetAmbientDisplayAsDefault(bool on);
  const std::string& ExtenderName() const { return extenderName_; }
  void SetExtenderName(const std::string& name) { extenderName_ = name; }

  // Property-changed notifications the control gave, in order.
  const std::vector<std::string>& ChangedProperties() const { return changed_; }
  void ClearChangedProperties() { changed_.clear(); }

  // Input and window notifications, fed in by the window adapter.
  virtual void OnMouseDown(int button, int shift, double x, double y) {}
  virtual void OnMouseUp(int button, int shift, double x, double y) {}
  virtual void OnMouseMove(int buttons, int shift, double x, double y) {}
  virtual void OnClick() {}
  virtual void OnDblClick() {}
  // Raw window messages, for controls that work on them (the scroll bar):
  // key state word (toolkit_events.h) and client position.
  virtual void OnRawButtonDown(int keyState, int32_t x, int32_t y) {}
  virtual void OnRawButtonUp(int keyState, int32_t x, int32_t y) {}
  virtual void OnRawDoubleClick(int keyState, int32_t x, int32_t y) {}
  virtual void OnRawMouseMove(int keyState, int32_t x, int32_t y) {}
  virtual void OnCancelMode() {}
  virtual void OnMouseLeave() {}
  virtual void OnKeyDown(int keyCode, int shift) {}
  virtual void OnKeyUp(int keyCode, int shift) {}
  virtual void OnKeyPress(int& keyAscii) {}
  virtual void OnGotFocus() {}
  virtual void OnLostFocus() {}
  virtual void OnExitFocus() {}
  virtual void OnAccessKeyPress(int keyAscii) {}
  virtual void OnParentActivate(bool active) {}
  virtual void OnAmbientChanged(const std::string& name) {}
  // The window got a new client size (pixels).
  virtual void OnResize(int32_t width, int32_t height);
  // Called right before the picture is shown on screen (a control that
  // paints lazily draws here).
  virtual void OnWindowPaint() {}
  virtual void OnShow() {}
  // Whether the window wants a double click delivered as raw messages.
  virtual bool WantsRawMouse() const { return false; }

 protected:
  void PropertyChanged(const std::string& name) { changed_.push_back(name); }

 private:
  PictureBox surface_;
  ControlHost silentHost_;
  ControlHost* host_ = &silentHost_;
  TimerService* timers_ = nullptr;
  PictureBox* container_ = nullptr;
  int32_t left_ = 0;
  int32_t top_ = 0;
  bool userMode_ = true;
  bool ambientDisplayAsDefault_ = false;
  std::string extenderName_;
  std::vector<std::string> changed_;
};

}  // namespace toolkit
