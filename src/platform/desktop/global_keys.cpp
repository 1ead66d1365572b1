/*
 * Turns Windows-style virtual-key codes into X11 key symbols and holds system-wide key grabs on
 * the root window of the default GDK display. Grab resolves the key to a keycode, installs one GDK
 * event filter for the object on its first call, and grabs the keycode with every Caps Lock and
 * Num Lock variant, undoing them all if any is refused. keys_ maps each id to its keycode and
 * lock-free modifier mask; Filter reads it to report presses, while Release and the destructor use
 * it to ungrab. The lock bits are looked up again on every call, so a changed modifier map is
 * followed.
 */
#include "platform/desktop/global_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace desktop {

// Letters, digits, F-keys and number-pad digits each map onto a contiguous run of key symbols: 'C'
// (0x43) gives XK_a + 2, which is XK_c, and 0x72 gives XK_F1 + 2, which is XK_F3. Other codes are
// looked up in the table below.
unsigned long KeysymFromVirtualKey(int32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);   // F1-F24
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60); // number pad
  struct Named {
    int32_t vk;
    unsigned long sym;
  };
  static const Named named[] = {
      {0x08, XK_BackSpace}, {0x09, XK_Tab},    {0x0D, XK_Return}, {0x13, XK_Pause},
      {0x1B, XK_Escape},    {0x20, XK_space},  {0x21, XK_Prior},  {0x22, XK_Next},
      {0x23, XK_End},       {0x24, XK_Home},   {0x25, XK_Left},   {0x26, XK_Up},
      {0x27, XK_Right},     {0x28, XK_Down},   {0x2C, XK_Print},  {0x2D, XK_Insert},
      {0x2E, XK_Delete},    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add}, {0x6D, XK_KP_Subtract},
      {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},
  };
  for (const Named& n : named)
    if (n.vk == vk) return n.sym;
  // Codes with neither a range nor a table entry give 0, which Grab reports as a key missing from
  // this keyboard.
  return 0;
}

namespace {

Display* XDisplay() {
  GdkDisplay* d = gdk_display_get_default();
  // Under Wayland without X11 the default display is not an X11 one. The null result is what
  // Available, Grab and Ungrab test.
  if (d == nullptr || !GDK_IS_X11_DISPLAY(d)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(d);
}

// Builds the X mask from the modifier word. For example, 6 (Ctrl + Shift) gives ControlMask |
// ShiftMask, and Alt becomes Mod1Mask.
unsigned ModMask(uint32_t modifiers) {
  unsigned m = 0;
  if (modifiers & kModControl) m |= ControlMask;
  if (modifiers & kModAlt) m |= Mod1Mask;
  if (modifiers & kModShift) m |= ShiftMask;
  return m;
}

}  // namespace

X11GlobalKeys::X11GlobalKeys() = default;

X11GlobalKeys::~X11GlobalKeys() {
  for (const auto& [id, key] : keys_) Ungrab(key);
  keys_.clear();
  // Removed with the same function and data it was added with; without this the filter would keep
  // calling into a destroyed object.
  if (filter_) gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11GlobalKeys::Filter), this);
}

bool X11GlobalKeys::Available() { return XDisplay() != nullptr; }

// The Num Lock bit of this display's modifier map (usually Mod2).
unsigned X11GlobalKeys::LockMasks(unsigned& numLock) const {
  // Scans the 8 modifier rows of max_keypermod keycodes each. If Num Lock's keycode sits in row 4,
  // numLock becomes 1 << 4 (Mod2Mask). It stays 0 when Num Lock has no keycode or no row holds it.
  Display* dpy = XDisplay();
  numLock = 0;
  const KeyCode nl = XKeysymToKeycode(dpy, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map != nullptr) {
    for (int mod = 0; mod < 8; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (nl != 0 && map->modifiermap[mod * map->max_keypermod + k] == nl) numLock = 1u << mod;
    XFreeModifiermap(map);
  }
  return LockMask | numLock;
}

void X11GlobalKeys::Ungrab(const Key& key) {
  Display* dpy = XDisplay();
  if (dpy == nullptr) return;
  unsigned numLock = 0;
  LockMasks(numLock);
  const Window root = DefaultRootWindow(dpy);
  GdkDisplay* gd = gdk_display_get_default();
  // The errors are ignored, so ungrabbing a variant that was never grabbed does no harm.
  gdk_x11_display_error_trap_push(gd);
  for (unsigned extra : {0u, unsigned(LockMask), numLock, LockMask | numLock})
    XUngrabKey(dpy, key.keycode, key.mask | extra, root);
  gdk_x11_display_error_trap_pop_ignored(gd);
}

bool X11GlobalKeys::Grab(int32_t id, int32_t virtualKey, uint32_t modifiers, std::string& error) {
  Display* dpy = XDisplay();
  if (dpy == nullptr) {
    error = "global hot keys are unavailable: the desktop has no X11 display";
    return false;
  }
  const unsigned long sym = KeysymFromVirtualKey(virtualKey);
  const unsigned keycode = sym != 0 ? XKeysymToKeycode(dpy, sym) : 0;
  if (keycode == 0) {
    error = "the key code " + std::to_string(virtualKey) + " has no key on this keyboard";
    return false;
  }
  if (!filter_) {
    gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11GlobalKeys::Filter), this);
    filter_ = true;
  }
  unsigned numLock = 0;
  LockMasks(numLock);
  const Key key{keycode, ModMask(modifiers)};
  const Window root = DefaultRootWindow(dpy);
  GdkDisplay* gd = gdk_display_get_default();
  // Every grab is checked on its own: an X error (BadAccess when another
  // program holds the combination) arrives only after a round trip.
  bool refused = false;
  for (unsigned extra : {0u, unsigned(LockMask), numLock, LockMask | numLock}) {
    if (numLock == 0 && (extra & ~unsigned(LockMask)) != 0) continue;
    gdk_x11_display_error_trap_push(gd);
    XGrabKey(dpy, keycode, key.mask | extra, root, False, GrabModeAsync, GrabModeAsync);
    // XSync forces the round trip, so any error from this one grab is in the trap before it is
    // popped.
    XSync(dpy, False);
    if (gdk_x11_display_error_trap_pop(gd) != 0) refused = true;
  }
  if (refused) {
    Ungrab(key);  // releases the combinations that did succeed
    XSync(dpy, False);
    error = "the key is already taken by another program";
    return false;
  }
  keys_[id] = key;
  return true;
}

void X11GlobalKeys::Release(int32_t id) {
  auto it = keys_.find(id);
  if (it == keys_.end()) return;
  const Key key = it->second;
  keys_.erase(it);
  // Another id may share the combination only if it was grabbed twice,
  // which the grab itself refuses; so the key's grabs go with its id.
  Ungrab(key);
  if (Display* dpy = XDisplay()) XFlush(dpy);
}

// Only key presses on the root window are considered. The state is cut down to Ctrl, Alt and
// Shift, so Caps Lock and Num Lock never prevent a match.
int X11GlobalKeys::Filter(void* xevent, void*, void* selfPtr) {
  auto* self = static_cast<X11GlobalKeys*>(selfPtr);
  const XEvent* ev = static_cast<const XEvent*>(xevent);
  if (ev->type != KeyPress) return GDK_FILTER_CONTINUE;
  const XKeyEvent& k = ev->xkey;
  Display* dpy = XDisplay();
  if (dpy == nullptr || k.window != DefaultRootWindow(dpy)) return GDK_FILTER_CONTINUE;
  const unsigned state = k.state & (ControlMask | Mod1Mask | ShiftMask);
  for (const auto& [id, key] : self->keys_) {
    if (key.keycode == k.keycode && key.mask == state) {
      const int32_t pressed = id;  // the handler may change the table
      if (self->onPress) self->onPress(pressed);
      // The loop returns at once, so the map is not iterated after onPress may have changed it.
      // GDK_FILTER_REMOVE keeps GDK from handling the press further.
      return GDK_FILTER_REMOVE;
    }
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace desktop
