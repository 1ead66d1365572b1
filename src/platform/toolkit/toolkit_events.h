// Input as the controls count it, and the translation from GDK's events.
//
// Mouse buttons: 1 left, 2 right, 4 middle. Shift state: 1 Shift, 2 Ctrl,
// 4 Alt. Key codes: the classic virtual-key numbers (Enter 13, Space 32,
// arrows 37..40, letters as upper case 65..90, F1 = 112 ...). The functions
// here only look at numbers, so they run and are tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace toolkit {

enum MouseButton : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftState : int { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };

// The key state word of a raw mouse message (which buttons and modifiers
// are down during a move or a press).
enum KeyState : int {
  MK_LBUTTON = 0x1,
  MK_RBUTTON = 0x2,
  MK_SHIFT = 0x4,
  MK_CONTROL = 0x8,
  MK_MBUTTON = 0x10,
};

enum KeyCode : int {
  vbKeyBack = 8,
  vbKeyTab = 9,
  vbKeyReturn = 13,
  vbKeyShift = 16,
  vbKeyControl = 17,
  vbKeyMenu = 18,
  vbKeyEscape = 27,
  vbKeySpace = 32,
  vbKeyPageUp = 33,
  vbKeyPageDown = 34,
  vbKeyEnd = 35,
  vbKeyHome = 36,
  vbKeyLeft = 37,
  vbKeyUp = 38,
  vbKeyRight = 39,
  vbKeyDown = 40,
  vbKeyInsert = 45,
  vbKeyDelete = 46,
  vbKeyF1 = 112,
};

// GDK button number (1 left, 2 middle, 3 right) -> toolkit button; 0 for
// other buttons.
int MapGdkButton(unsigned gdkButton);
// GDK modifier state -> toolkit shift state (Shift 1, Ctrl 2, Alt 4).
int MapGdkShift(unsigned gdkState);
// GDK modifier state -> the buttons held (1 left, 2 right, 4 middle), as a
// move event reports them.
int MapGdkButtons(unsigned gdkState);
// GDK modifier state -> the key state word of a raw mouse message.
int MapGdkKeyState(unsigned gdkState);
// GDK key value -> key code; 0 for keys without one.
int MapGdkKey(unsigned keyval);
// GDK key value -> the character code a key press delivers (13 for Enter,
// 8 for Backspace, 27 for Escape, the Unicode value of a printing key);
// 0 when the key gives no character.
int MapGdkKeyAscii(unsigned keyval);

// Crossing events: a leave caused by a grab or ungrab, or by the pointer
// moving into a child window, is not a real leave.
bool IsRealLeave(int gdkCrossingMode, int gdkNotifyType);

// Turns raw presses and releases into the toolkit's mouse events. A second
// press of the same button within the double-click time and distance of the
// previous single press becomes DblClick instead of MouseDown, so a double
// click gives MouseDown, MouseUp, Click, DblClick, MouseUp. A third press
// starts over as a single press. Click follows the release of a left press
// that started on the control and ends over it.
class ClickSequencer {
 public:
  enum class Kind { MouseDown, MouseUp, Click, DblClick };
  struct Event {
    Kind kind;
    int button;  // toolkit button (1, 2, 4)
    bool operator==(const Event&) const = default;
  };

  explicit ClickSequencer(uint32_t doubleClickMs = 400, int doubleClickDistance = 5)
      : doubleClickMs_(doubleClickMs), distance_(doubleClickDistance) {}
  void SetDoubleClick(uint32_t ms, int distance) {
    doubleClickMs_ = ms;
    distance_ = distance;
  }

  // `time` in milliseconds (the event's server time), `inside` whether the
  // release happened over the control.
  std::vector<Event> Press(int button, uint32_t time, double x, double y);
  std::vector<Event> Release(int button, bool inside);
  // Forgets the previous press (focus change, window deactivated).
  void Reset() { haveLast_ = false; }

 private:
  uint32_t doubleClickMs_;
  int distance_;
  bool haveLast_ = false;
  int lastButton_ = 0;
  uint32_t lastTime_ = 0;
  double lastX_ = 0, lastY_ = 0;
  int downButtons_ = 0;
  bool secondPress_ = false;
};

}  // namespace toolkit
