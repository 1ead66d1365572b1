/*
 * Translates GDK input values into the toolkit's numbers (buttons, modifier bits, key codes,
 * character codes, real leaves) and turns raw presses and releases into a control's mouse event
 * sequence. The mapping functions keep no state and look only at numbers. ClickSequencer keeps the
 * last single press and the set of held buttons between calls, so one control must feed it its
 * Press and Release calls in event order.
 */
#include "platform/toolkit/toolkit_events.h"

#include <gdk/gdk.h>

#include <cmath>

namespace toolkit {

// Buttons beyond 3 map to 0, which Press and Release then ignore.
int MapGdkButton(unsigned gdkButton) {
  switch (gdkButton) {
    case 1: return kLeftButton;
    case 2: return kMiddleButton;
    case 3: return kRightButton;
    default: return 0;
  }
}

int MapGdkShift(unsigned gdkState) {
  int s = 0;
  if (gdkState & GDK_SHIFT_MASK) s |= kShiftMask;
  if (gdkState & GDK_CONTROL_MASK) s |= kCtrlMask;
  if (gdkState & GDK_MOD1_MASK) s |= kAltMask;
  return s;
}

// GDK's button 3 is the right button, so BUTTON3 sets the toolkit's right bit (2) and BUTTON2 the
// middle bit (4).
int MapGdkButtons(unsigned gdkState) {
  int b = 0;
  if (gdkState & GDK_BUTTON1_MASK) b |= kLeftButton;
  if (gdkState & GDK_BUTTON3_MASK) b |= kRightButton;
  if (gdkState & GDK_BUTTON2_MASK) b |= kMiddleButton;
  return b;
}

// Alt is left out because the key state word has no bit for it.
int MapGdkKeyState(unsigned gdkState) {
  int k = 0;
  if (gdkState & GDK_BUTTON1_MASK) k |= MK_LBUTTON;
  if (gdkState & GDK_BUTTON3_MASK) k |= MK_RBUTTON;
  if (gdkState & GDK_BUTTON2_MASK) k |= MK_MBUTTON;
  if (gdkState & GDK_SHIFT_MASK) k |= MK_SHIFT;
  if (gdkState & GDK_CONTROL_MASK) k |= MK_CONTROL;
  return k;
}

// Both cases of a letter give the upper-case code ('b' and 'B' give 66), and keypad digits give 96
// to 105 (keypad 5 gives 101).
int MapGdkKey(unsigned keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<int>(keyval - GDK_KEY_a) + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>(keyval - GDK_KEY_A) + 'A';
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>(keyval - GDK_KEY_0) + '0';
  // Counted from vbKeyF1, so F3 gives 114.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return static_cast<int>(keyval - GDK_KEY_F1) + vbKeyF1;
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return static_cast<int>(keyval - GDK_KEY_KP_0) + 96;
  switch (keyval) {
    case GDK_KEY_BackSpace: return vbKeyBack;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return vbKeyTab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return vbKeyReturn;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return vbKeyShift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return vbKeyControl;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return vbKeyMenu;
    case GDK_KEY_Escape: return vbKeyEscape;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return vbKeySpace;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return vbKeyPageUp;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return vbKeyPageDown;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return vbKeyEnd;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return vbKeyHome;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return vbKeyLeft;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return vbKeyUp;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return vbKeyRight;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return vbKeyDown;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return vbKeyInsert;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return vbKeyDelete;
    case GDK_KEY_KP_Multiply: return 106;
    case GDK_KEY_KP_Add: return 107;
    case GDK_KEY_KP_Subtract: return 109;
    case GDK_KEY_KP_Decimal: return 110;
    case GDK_KEY_KP_Divide: return 111;
    default: return 0;
  }
}

int MapGdkKeyAscii(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return 13;
    case GDK_KEY_BackSpace: return 8;
    case GDK_KEY_Escape: return 27;
    case GDK_KEY_Tab: return 9;
    default: break;
  }
  // A key with no Unicode value gives 0 here, which the u < 32 test turns into no key press.
  const uint32_t u = gdk_keyval_to_unicode(keyval);
  // Control characters other than the ones above (Delete gives 127) and
  // characters beyond 16 bits give no key press.
  return u < 32 || u == 127 || u > 0xFFFF ? 0 : static_cast<int>(u);
}

bool IsRealLeave(int gdkCrossingMode, int gdkNotifyType) {
  switch (gdkCrossingMode) {
    case GDK_CROSSING_GRAB:
    case GDK_CROSSING_UNGRAB:
    case GDK_CROSSING_GTK_GRAB:
    case GDK_CROSSING_GTK_UNGRAB:
    case GDK_CROSSING_STATE_CHANGED: return false;
    default: break;
  }
  return gdkNotifyType != GDK_NOTIFY_INFERIOR;
}

std::vector<ClickSequencer::Event> ClickSequencer::Press(int button, uint32_t time, double x, double y) {
  std::vector<Event> out;
  if (button == 0) return out;
  // The unsigned subtraction keeps the gap right when the 32-bit server time wraps: last
  // 4294967290 and now 5 give 11 ms. The distance is checked on each axis separately, so the
  // allowed area is a square.
  const bool isDouble = haveLast_ && button == lastButton_ && static_cast<uint32_t>(time - lastTime_) <= doubleClickMs_ &&
                        std::fabs(x - lastX_) <= distance_ && std::fabs(y - lastY_) <= distance_;
  // The button counts as down even for a double click, so its release still gives MouseUp.
  downButtons_ |= button;
  if (isDouble) {
    // The pair is complete; the next press starts a new one.
    haveLast_ = false;
    // Keeps the release that ends the double click from also giving Click.
    secondPress_ = true;
    out.push_back({Kind::DblClick, button});
    return out;
  }
  haveLast_ = true;
  lastButton_ = button;
  lastTime_ = time;
  lastX_ = x;
  lastY_ = y;
  secondPress_ = false;
  out.push_back({Kind::MouseDown, button});
  return out;
}

std::vector<ClickSequencer::Event> ClickSequencer::Release(int button, bool inside) {
  std::vector<Event> out;
  // A release with no matching press (the press landed elsewhere, or the button was already
  // released) gives nothing.
  if (button == 0 || (downButtons_ & button) == 0) return out;
  downButtons_ &= ~button;
  out.push_back({Kind::MouseUp, button});
  if (button == kLeftButton && inside && !secondPress_) out.push_back({Kind::Click, button});
  // Only the release of the pair's own button clears the flag, so releasing another button in
  // between does not let the double click's release give Click.
  if (button == lastButton_) secondPress_ = false;
  return out;
}

}  // namespace toolkit
