// Global hot keys on a private X server: presses sent with xdotool (XTEST)
// are reported once whatever the state of Caps Lock and Num Lock; a key that
// another X client holds is refused; removing the keys frees every grab.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/toolkit/toolkit_gtk.h"
#include "support/mainloop.h"
#include "support/testutil.h"
#include "support/xsession.h"
#include "windows/clsHotKey.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

int g_xerrors = 0;
int CountErrors(Display*, XErrorEvent*) {
  ++g_xerrors;
  return 0;
}

// A second X client, on its own connection.
struct OtherClient {
  Display* dpy = XOpenDisplay(nullptr);
  ~OtherClient() {
    if (dpy != nullptr) XCloseDisplay(dpy);
  }
  // Grabs the key with the modifiers and every lock combination; true when
  // the server refused none of them.
  bool GrabAll(KeySym sym, unsigned mods) {
    XErrorHandler old = XSetErrorHandler(CountErrors);
    g_xerrors = 0;
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
      XGrabKey(dpy, code, mods | extra, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return g_xerrors == 0;
  }
};

// The locked modifiers of the keyboard, as the server holds them.
unsigned LockedMods(Display* dpy) {
  XkbStateRec state;
  XkbGetState(dpy, XkbUseCoreKbd, &state);
  return state.locked_mods;
}

TEST(HotKeyX11, PressesWithEveryLockStateAndForeignGrabs) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  if (!testutil::HaveTool("xdotool")) GTEST_SKIP() << "xdotool is needed";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(desktop::X11GlobalKeys::Available());

  toolkit::GlibTimers timers;
  clsHotKey hk;
  std::vector<int32_t> presses;
  hk.HotKeyPress = [&](int32_t index, int32_t code, bool, bool, bool) { presses.push_back(index * 1000 + code); };
  ASSERT_EQ(hk.AddHotKey('K', true, true, false), 1) << hk.LastError();
  ASSERT_EQ(hk.AddHotKey(0x71, false, false, true), 2) << hk.LastError();  // Shift+F2
  hk.StartHotKeys(timers);
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return hk.Reporting(); }, 5000));
  OtherClient other;  // also reads the lock state
  ASSERT_NE(other.dpy, nullptr);

  struct Step {
    const char* toggle;  // a lock key to press first, or null
    bool capsOn, numOn;
  } steps[] = {{nullptr, false, false}, {"Caps_Lock", true, false}, {"Num_Lock", true, true},
               {"Caps_Lock", false, true}, {"Num_Lock", false, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "caps " << s.capsOn << " num " << s.numOn);
    if (s.toggle != nullptr) testutil::Run(std::string("xdotool key ") + s.toggle);
    unsigned locked = 0;
    ASSERT_TRUE(testutil::RunMainLoopUntil(
        [&] {
          locked = LockedMods(other.dpy);
          return ((locked & LockMask) != 0) == s.capsOn && ((locked & Mod2Mask) != 0) == s.numOn;
        },
        5000))
        << "locked modifiers " << locked;
    presses.clear();
    ASSERT_EQ(testutil::Run("xdotool key ctrl+alt+k"), 0);
    ASSERT_EQ(testutil::Run("xdotool key shift+F2"), 0);
    ASSERT_EQ(testutil::Run("xdotool key ctrl+k"), 0);  // not registered
    // A registered key after it: once that is in, a press of the key before
    // it would be in too.
    ASSERT_EQ(testutil::Run("xdotool key ctrl+alt+k"), 0);
    EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return presses.size() >= 3; }, 5000));
    EXPECT_EQ(presses, (std::vector<int32_t>{1000 + 'K', 2000 + 0x71, 1000 + 'K'}));
  }

  // Another client holds Ctrl+Shift+J: our grab fails with a reason and
  // leaves no entry.
  ASSERT_TRUE(other.GrabAll(XK_j, ControlMask | ShiftMask));
  EXPECT_EQ(hk.AddHotKey('J', true, false, true), -1);
  EXPECT_NE(hk.LastError().find("another program"), std::string::npos);
  EXPECT_EQ(hk.HotKeysCount(), 2);
  // Our keys are refused to the other client while we hold them ...
  EXPECT_FALSE(other.GrabAll(XK_k, ControlMask | Mod1Mask));
  // ... and free for it after ClsAllHotKey.
  EXPECT_FALSE(hk.ClsAllHotKey());
  EXPECT_EQ(hk.HotKeysCount(), 0);
  EXPECT_TRUE(other.GrabAll(XK_k, ControlMask | Mod1Mask));
  EXPECT_TRUE(other.GrabAll(XK_F2, ShiftMask));
  // Our refused attempt left nothing behind: the other client still has J
  // and we can take it once it lets go.
  XUngrabKey(other.dpy, AnyKey, AnyModifier, DefaultRootWindow(other.dpy));
  XSync(other.dpy, False);
  EXPECT_EQ(hk.AddHotKey('J', true, false, true), 1) << hk.LastError();
  EXPECT_TRUE(hk.DelHotKey('J', true, false, true));
  EXPECT_TRUE(other.GrabAll(XK_j, ControlMask | ShiftMask));
}

}  // namespace
